# The store's figures beside raw SQLite (Google Benchmark); its large file is generated
# once into the build folder, by a small library the report's benchmark shares.
if(NOT TARGET tarvolin_records)
    return()
endif()
find_package(SQLite3 REQUIRED)
add_library(tarvolin_bench_database STATIC BenchDatabase.cpp)
target_include_directories(tarvolin_bench_database PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(tarvolin_bench_database
                           PRIVATE TARVOLIN_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
target_link_libraries(tarvolin_bench_database PUBLIC tarvolin_records tarvolin_frame_builder
                      SQLite::SQLite3)

add_executable(records_bench records_bench.cpp)
target_link_libraries(records_bench PRIVATE tarvolin_bench_database benchmark::benchmark)

# The large file's path for benchmarks of the whole program (bench/perf-report).
add_executable(bench_database bench_database.cpp)
target_link_libraries(bench_database PRIVATE tarvolin_bench_database)
