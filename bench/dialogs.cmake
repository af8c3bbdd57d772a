# The change dialog on a full book: opening it, and a change that moves an entry across the list.
find_package(benchmark REQUIRED)
add_executable(bench_henkou ${CMAKE_CURRENT_LIST_DIR}/bench_henkou.cpp)
target_link_libraries(bench_henkou PRIVATE benchmark::benchmark dialogs Qt6::Widgets)
