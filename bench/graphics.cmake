# Annotation shapes under the mouse: a long free-hand curve drawn point by
# point in one and in sixteen frames, and hover hit tests over many shapes.
qy_bench(graphics SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_bench.cpp DEPS graphics)
