qy_bench(gp_reduce SOURCES ${CMAKE_CURRENT_LIST_DIR}/gp_reduce_bench.cpp DEPS gp)
