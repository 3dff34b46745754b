# What a loaded directory record costs in heap bytes and allocations, and
# the time to read a DICOMDIR of one large series.
qy_bench(dicomdir_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicomdir_records_bench.cpp DEPS dicom)
target_compile_definitions(bench_dicomdir_records PRIVATE QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
