# The Windows zip: one folder holding the three programs, the help file and the book and settings
# of a new installation. Installing is unzipping it into a folder the user can write to.
install(TARGETS pelnova210 pelconv200 pelconv210 RUNTIME DESTINATION .)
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
