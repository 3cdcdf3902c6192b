# Stations saving into one server that is restarted under them (records_load): it
# runs whole with the tests (label load), which check every examination, and again in
# bench/perf-report, whose Release build gives the figures.
if(WIN32 OR NOT TARGET tarvolin_records OR NOT TARVOLIN_RECORDS_WITH_POSTGRES)
    return()
endif()
if(NOT TARGET tarvolin_test_postgres)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/tests-support)
endif()
add_executable(records_load records_load.cpp)
target_include_directories(records_load PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(records_load PRIVATE tarvolin_records tarvolin_frame_builder
                      tarvolin_test_postgres)
target_compile_definitions(records_load
                           PRIVATE TARVOLIN_STATION="$<TARGET_FILE:tarvolin_test_station>")
add_dependencies(records_load tarvolin_test_station)
if(TARVOLIN_TESTS)
    add_test(NAME records_load
             COMMAND records_load --stations 8 --examinations 500 --stimuli 100 --restarts 2)
    # Among the longest tests: started first, so that a parallel run does not end on it alone.
    set_tests_properties(records_load PROPERTIES LABELS "load;postgres" TIMEOUT 1200 COST 100)
endif()
