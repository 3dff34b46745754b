# Display-mode steps on a 3840 x 2160 2 x 2 view: a window/level step and a
# stack step from the move message to the painted surface, beside the render
# step alone.
qy_bench(display_modes SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_modes_bench.cpp DEPS viewer)
