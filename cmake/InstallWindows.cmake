# The Windows zip: one folder holding the programs (PELVCARD twice: the window, and pelvcard.com for
# the command line), the help file, the book and settings of a new installation, and PELVCARD's
# reading dictionary in dic/ with MeCab's and IPADIC's licences. Installing is unzipping it into a
# folder the user can write to.
install(TARGETS pelnova210 pelconv200 pelconv210 pelvcard pelvcard_console RUNTIME DESTINATION .)
install(FILES ${PELNOVA_MECAB_FILES} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/dic/mecabrc DESTINATION dic)
install(FILES ${PELNOVA_WIN_TOOLCHAIN}/mecab/share/COPYING.MeCab.txt DESTINATION licences RENAME MeCab.txt)
install(FILES /usr/share/doc/mecab-ipadic-utf8/copyright DESTINATION licences RENAME IPADIC.txt)
foreach(name libphonenumber abseil protobuf)
    install(FILES ${PELNOVA_WIN_TOOLCHAIN}/phonenumber/share/LICENSE.${name}.txt DESTINATION licences
            RENAME ${name}.txt)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/PELNOVA210HELP.hlp
              ${PROJECT_SOURCE_DIR}/resources/data/pelnova210.dat
              ${PROJECT_SOURCE_DIR}/resources/data/OPTION.dat
        DESTINATION .)

set(CPACK_PACKAGE_NAME "pelnova210")
set(CPACK_PACKAGE_VENDOR "PELNOVA")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "ZIP")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME "pelnova210-${PROJECT_VERSION}-win64")
set(CPACK_STRIP_FILES ON)
include(CPack)
