# The study list's tree on a large study: expanding, collapsing, selecting
# all images and repainting the detail pane.
qy_bench(treelist SOURCES ${CMAKE_CURRENT_LIST_DIR}/treelist_bench.cpp DEPS ui)
