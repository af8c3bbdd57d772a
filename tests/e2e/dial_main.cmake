add_test(NAME e2e_dial_main COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/dial_main.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set_tests_properties(e2e_dial_main PROPERTIES TIMEOUT 120)
