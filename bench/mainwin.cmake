# The main window's list on a full book (offscreen platform).
add_executable(bench_mainwin ${CMAKE_CURRENT_LIST_DIR}/bench_mainwin.cpp)
target_link_libraries(bench_mainwin PRIVATE mainwin benchmark::benchmark)
