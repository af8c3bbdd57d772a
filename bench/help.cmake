# The help viewer's reading of a help file, well-formed and malformed.
add_executable(bench_help ${CMAKE_CURRENT_LIST_DIR}/bench_help.cpp)
target_link_libraries(bench_help PRIVATE platform_help benchmark::benchmark)
