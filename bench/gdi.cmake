# The drawing core's hot paths: painting a view's picture and its texts.
qy_bench(gdi SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp DEPS win_gdi win_display)
