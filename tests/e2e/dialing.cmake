# The dial command against the real stand-in dialer, with real keystrokes under Xvfb.
add_executable(test_dial_e2e ${CMAKE_CURRENT_LIST_DIR}/dial_e2e.cpp)
target_link_libraries(test_dial_e2e PRIVATE dialing Qt6::Test)
target_compile_definitions(test_dial_e2e PRIVATE DIALER_PROGRAM="$<TARGET_FILE:pelnova-dialer>")
add_dependencies(test_dial_e2e pelnova-dialer)
add_test(NAME e2e_dialing COMMAND ${WITH_XVFB} $<TARGET_FILE:test_dial_e2e>)
set_tests_properties(e2e_dialing PROPERTIES
    ENVIRONMENT "LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    TIMEOUT 300)

# The same under a window manager: framed windows, activation asked of the manager.
add_test(NAME e2e_dialing_wm COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_LIST_DIR}/dial-with-wm.sh $<TARGET_FILE:test_dial_e2e>)
set_tests_properties(e2e_dialing_wm PROPERTIES
    ENVIRONMENT "LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    SKIP_RETURN_CODE 77 TIMEOUT 300)
