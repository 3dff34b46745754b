# The study-list window over a DICOMDIR whose patient has a 5,000-image
# series: showing that series and refreshing the patient.
qy_bench(study_list_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/study_list_window_bench.cpp DEPS Sl)
target_compile_definitions(bench_study_list_window PRIVATE QY_PROGRAM_DIR="${QY_PROGRAM_DIR}")
add_dependencies(bench_study_list_window qy_resource_libraries)
