# Desktop automation for the dial command: X11 through libxdo here, Win32 on Windows.
add_library(platform_desktop STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/Desktop.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Desktop.h)
target_include_directories(platform_desktop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_desktop PUBLIC Qt6::Core PRIVATE storage)

if(WIN32)
    target_sources(platform_desktop PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/DesktopWin32.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/win32/Win32Desktop.cpp ${CMAKE_CURRENT_SOURCE_DIR}/win32/Win32Desktop.h
        ${CMAKE_CURRENT_SOURCE_DIR}/win32/TitleMatch.h)
    target_link_libraries(platform_desktop PRIVATE user32 shell32 ole32 uuid)
else()
    # libxdo ships no pkg-config file.
    find_path(XDO_INCLUDE_DIR xdo.h REQUIRED)
    find_library(XDO_LIBRARY xdo REQUIRED)
    find_package(X11 REQUIRED)
    target_sources(platform_desktop PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DesktopX11.cpp)
    target_include_directories(platform_desktop PRIVATE ${XDO_INCLUDE_DIR})
    target_link_libraries(platform_desktop PRIVATE ${XDO_LIBRARY} X11::X11)
endif()
