# The view's paint: one full double-buffered repaint of a 4 x 4 mosaic on a
# 3840 x 2160 view, beside one BitBlt of that size.
qy_bench(view_paint SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_paint_bench.cpp DEPS viewer)
