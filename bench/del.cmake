# The delete dialog's delete path on a full book (offscreen platform).
find_package(benchmark REQUIRED)
add_executable(bench_del ${CMAKE_CURRENT_SOURCE_DIR}/bench_del.cpp)
target_link_libraries(bench_del PRIVATE dialogs benchmark::benchmark)
