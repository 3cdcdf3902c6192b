# The store's figures beside raw SQLite (Google Benchmark); its large file is generated
# once into the build folder.
if(NOT TARGET tarvolin_records)
    return()
endif()
find_package(SQLite3 REQUIRED)
add_executable(records_bench records_bench.cpp)
target_include_directories(records_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(records_bench PRIVATE TARVOLIN_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
target_link_libraries(records_bench PRIVATE tarvolin_records tarvolin_frame_builder SQLite::SQLite3
                      benchmark::benchmark)
