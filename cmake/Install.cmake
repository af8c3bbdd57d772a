# `cmake --install` lays out one self-contained program folder: the programs, the stand-in dialer,
# the help file, the icon and a .desktop file, and a new book and settings only where none exist yet
# (the book lives beside the program, so a reinstall must never replace it).
install(TARGETS pelnova210 pelconv200 pelconv210 pelvcard pelnova-dialer RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/PELNOVA210HELP.hlp DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/pelnova.svg DESTINATION . RENAME pelnova210.svg)
install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(name pelnova210.dat OPTION.dat)
        if(EXISTS \"\${folder}/\${name}\")
            message(STATUS \"Kept: \${folder}/\${name}\")
        else()
            file(INSTALL \"${PROJECT_SOURCE_DIR}/resources/data/\${name}\" DESTINATION \"\${folder}\")
        endif()
    endforeach()
    set(PELNOVA_FOLDER \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/resources/pelnova210.desktop.in\" \"\${folder}/pelnova210.desktop\" @ONLY)
    message(STATUS \"Installing: \${folder}/pelnova210.desktop\")
")

set(CPACK_PACKAGE_NAME "pelnova210")
set(CPACK_PACKAGE_VENDOR "PELNOVA")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "TGZ")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME "pelnova210-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
include(CPack)
