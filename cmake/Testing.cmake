# pelnova_add_test(NAME SOURCES... LIBS... [GUI])
# GUI tests run on the offscreen platform (under Wine, as real windows on a display of their own);
# they get the leak suppressions for the one-time allocations of fontconfig and Qt's platform
# plugins.
function(pelnova_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8")
    if(T_GUI)
        list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
    endif()
    if(WIN32)
        # Under Wine each test has a display of its own (tests/win32/wine-run.sh): the widgets are
        # real Windows windows.
        set(env "QT_QPA_PLATFORM=windows")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
