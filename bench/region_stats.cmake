# Statistics inside a drawn shape: a 1000 x 1000 ellipse on a 2048 x 2048
# unsigned 16-bit frame, region mask included.
qy_bench(region_stats SOURCES ${CMAKE_CURRENT_LIST_DIR}/region_stats_bench.cpp DEPS viewer)
