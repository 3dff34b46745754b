# The study list listing a DICOMDIR of many patients (one study, series and
# image each): the patients searched, sorted and each one listed and opened.
qy_bench(study_list_listing SOURCES ${CMAKE_CURRENT_LIST_DIR}/study_list_listing_bench.cpp DEPS Sl)
target_compile_definitions(bench_study_list_listing PRIVATE QY_PROGRAM_DIR="${QY_PROGRAM_DIR}")
add_dependencies(bench_study_list_listing qy_resource_libraries)
