# The tile render step: LUT resizing and the offset lookup, against copy bandwidth.
qy_bench(render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp DEPS gp)
