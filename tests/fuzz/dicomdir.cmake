qy_fuzz(dicomdir SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicomdir_fuzz.cpp DEPS dicom)
