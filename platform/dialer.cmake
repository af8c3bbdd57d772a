# The stand-in phone dialer: a program of its own that the dial command types into. Its window
# is a library too, so that its tests can drive it directly.
add_library(dialer_window STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/dialer/DialerWindow.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dialer/DialerWindow.h)
target_include_directories(dialer_window PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dialer_window PUBLIC Qt6::Widgets)

add_executable(pelnova-dialer ${CMAKE_CURRENT_SOURCE_DIR}/dialer/main.cpp)
target_link_libraries(pelnova-dialer PRIVATE dialer_window platform)
set_target_properties(pelnova-dialer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
