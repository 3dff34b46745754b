# Presenting a full-screen surface on an X server, with MIT-SHM and with XPutImage.
qy_bench(x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_bench.cpp DEPS win_display_x11)
