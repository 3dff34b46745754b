# Laying out and painting the text overlay of a 16-tile view (every stack or
# cine step lays the view out again).
qy_bench(textoverlay SOURCES ${CMAKE_CURRENT_LIST_DIR}/textoverlay_bench.cpp DEPS viewer)
