# Reading DICOMDIRs whose records chain one below the other far deeper than
# a file set goes (written by tests/support/make_big_dicomdir.py).
qy_bench(dicomdir_chain SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicomdir_chain_bench.cpp DEPS dicom)
target_compile_definitions(bench_dicomdir_chain PRIVATE QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
