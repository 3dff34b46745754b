qy_fuzz(resources SOURCES ${CMAKE_CURRENT_LIST_DIR}/resources_fuzz.cpp DEPS mfc win_gdi win_kernel)
