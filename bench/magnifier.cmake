# The magnifying glass: one drag step over a 2 x 2 mosaic of CT tiles.
qy_bench(magnifier SOURCES ${CMAKE_CURRENT_LIST_DIR}/magnifier_bench.cpp DEPS viewer)
