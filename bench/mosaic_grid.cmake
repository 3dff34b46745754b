# The mosaic tile grid: re-arranging and phase arrangement of a large series.
qy_bench(mosaic_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/mosaic_grid_bench.cpp DEPS viewer)
