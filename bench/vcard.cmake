# PELVCARD's conversions on 1000 entries.
find_package(benchmark REQUIRED)
add_executable(bench_vcard ${CMAKE_CURRENT_SOURCE_DIR}/bench_vcard.cpp)
target_link_libraries(bench_vcard PRIVATE vcard benchmark::benchmark)
