add_executable(e2e-type ${CMAKE_CURRENT_LIST_DIR}/type_text.cpp)
target_link_libraries(e2e-type PRIVATE platform_desktop)
add_test(NAME e2e_register
    COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/register.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} $<TARGET_FILE:e2e-type>)
