# The program's files: a folder name that is not valid text; two programs on one book; the end
# of the program by a signal.
add_test(NAME e2e_folder_name
    COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/folder-name.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set_tests_properties(e2e_folder_name PROPERTIES TIMEOUT 120)
add_test(NAME e2e_sigterm
    COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/sigterm.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} $<TARGET_FILE:e2e-type>)
set_tests_properties(e2e_sigterm PROPERTIES TIMEOUT 120)
add_test(NAME e2e_two_programs
    COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/two-programs.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} $<TARGET_FILE:e2e-type>)
set_tests_properties(e2e_two_programs PROPERTIES TIMEOUT 180)
