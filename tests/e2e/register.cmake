add_test(NAME e2e_register COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/register.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set_tests_properties(e2e_register PROPERTIES TIMEOUT 120)
