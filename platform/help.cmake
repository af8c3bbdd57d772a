add_library(platform_help STATIC ${CMAKE_CURRENT_SOURCE_DIR}/HelpViewer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HelpViewer.h)
target_include_directories(platform_help PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_help PUBLIC Qt6::Widgets PRIVATE storage)
