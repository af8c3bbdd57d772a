# The converter window's place on a real X server under a window manager, which frames it.
add_test(NAME e2e_converter_placement_wm
    COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_LIST_DIR}/dial-with-wm.sh $<TARGET_FILE:test_converterwindow> placement)
set_tests_properties(e2e_converter_placement_wm PROPERTIES
    ENVIRONMENT "LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    SKIP_RETURN_CODE 77 TIMEOUT 300)
