# Start-up, memory, reply latency, waiting CPU and chart figures of the whole program; run
# by bench/perf-report, which prints them as one table (docs/performance.md).
if(WIN32 OR NOT TARGET tarvolin_window)
    return()
endif()

# The floor: the least a Qt Widgets program does to show one empty window.
add_executable(perf_floor_window perf_floor_window.cpp)
target_link_libraries(perf_floor_window PRIVATE Qt6::Widgets)

add_executable(perf_window perf_window.cpp)
target_link_libraries(perf_window PRIVATE tarvolin_window tarvolin_frame_builder)
target_include_directories(perf_window PRIVATE ${PROJECT_SOURCE_DIR})

# Watches an X server for a program's window to be mapped (xcb comes with Qt's X platform).
find_library(TARVOLIN_XCB_LIBRARY xcb)
find_path(TARVOLIN_XCB_INCLUDE xcb/xcb.h)
if(TARVOLIN_XCB_LIBRARY AND TARVOLIN_XCB_INCLUDE)
    add_executable(perf_startup perf_startup.cpp)
    target_include_directories(perf_startup PRIVATE ${TARVOLIN_XCB_INCLUDE})
    target_link_libraries(perf_startup PRIVATE ${TARVOLIN_XCB_LIBRARY})
endif()
