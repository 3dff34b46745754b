qy_bench(gp SOURCES ${CMAKE_CURRENT_LIST_DIR}/gp_bench.cpp DEPS gp)
