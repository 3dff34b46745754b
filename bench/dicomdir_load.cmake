# Loading large DICOMDIRs read only (written by
# tests/support/make_big_dicomdir.py): records made straight from their
# items' bytes against records made through the dataset tree.
qy_bench(dicomdir_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicomdir_load_bench.cpp DEPS dicom)
target_compile_definitions(bench_dicomdir_load PRIVATE QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
