# The mosaic view's paint: a full repaint of a 3840 x 2160 4 x 4 view from
# its rendered bitmap, beside one BitBlt of that size.
qy_bench(mosaic_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/mosaic_view_bench.cpp DEPS viewer)
