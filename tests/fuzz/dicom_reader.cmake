qy_fuzz(dicom_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicom_reader_fuzz.cpp DEPS imagefile)
