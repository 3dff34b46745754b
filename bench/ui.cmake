# The DIB section's hot paths: every displayed tile is drawn through it, and
# printing and export flip and convert whole pictures.
qy_bench(ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp DEPS ui)
