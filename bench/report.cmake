# The report's figures (Google Benchmark): a report written as a PDF file, and the reference
# group over the records benchmark's large file.
if(NOT TARGET tarvolin_report OR NOT TARGET tarvolin_bench_database)
    return()
endif()
add_executable(report_bench report_bench.cpp)
target_link_libraries(report_bench PRIVATE tarvolin_report tarvolin_bench_database
                      benchmark::benchmark)
