# Norm tables over the benchmarks' large file: building one, and an examination's standing.
if(NOT TARGET tarvolin_bench_database)
    return()
endif()
add_executable(norms_bench norms_bench.cpp)
target_link_libraries(norms_bench PRIVATE tarvolin_bench_database tarvolin_report benchmark::benchmark)
