# The X11 desktop here; the Win32 one runs under Wine in tests/win32.
if(NOT WIN32)
pelnova_add_test(test_desktop SOURCES test_desktop.cpp LIBS platform_desktop storage)

# Without the Windows build, the cross compiler at least proves that it builds for Windows.
add_test(NAME win32_desktop_cross_compile
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/win32/cross-compile.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/test_win32_desktop.exe)
set_tests_properties(win32_desktop_cross_compile PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
