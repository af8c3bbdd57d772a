# The stand-in phone dialer: a program of its own that the dial command types into.
add_executable(pelnova-dialer
    ${CMAKE_CURRENT_SOURCE_DIR}/dialer/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dialer/DialerWindow.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dialer/DialerWindow.h)
target_link_libraries(pelnova-dialer PRIVATE platform Qt6::Widgets)
set_target_properties(pelnova-dialer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
