qy_bench(resize SOURCES ${CMAKE_CURRENT_LIST_DIR}/resize_bench.cpp DEPS gp)
