# The device link's latency and idle-CPU figures; a plain program, run by hand.
if(NOT WIN32 AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/link_bench.cpp)
    add_executable(link_bench link_bench.cpp)
    target_link_libraries(link_bench PRIVATE tarvolin_link tarvolin_frame_builder)
endif()
