# A CT series loaded through the image nodes and the background reader,
# against the decoder's own rate on the same files.
qy_bench(load SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_bench.cpp DEPS viewer)
target_include_directories(bench_load PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_load PRIVATE QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
