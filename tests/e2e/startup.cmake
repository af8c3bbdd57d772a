add_test(NAME e2e_startup COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/startup.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set_tests_properties(e2e_startup PROPERTIES TIMEOUT 120)
