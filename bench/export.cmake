# tarvolin-export over the records benchmark's files: throughput and peak memory of the real
# process, for a small and a large file.
if(NOT TARGET tarvolin-export OR NOT TARGET tarvolin_bench_database)
    return()
endif()
add_executable(export_bench export_bench.cpp)
target_compile_definitions(export_bench PRIVATE
                           TARVOLIN_EXPORT="$<TARGET_FILE:tarvolin-export>")
target_link_libraries(export_bench PRIVATE tarvolin_bench_database benchmark::benchmark)
add_dependencies(export_bench tarvolin-export)
