qy_bench(stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp DEPS base)
