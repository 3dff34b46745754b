# Parsing throughput of our Part 10 reader against DCMTK's on the same files.
find_package(DCMTK QUIET)
if(DCMTK_FOUND)
  qy_bench(dicom_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicom_parse_bench.cpp DEPS dicom DCMTK::dcmdata)
endif()
