# The DICOM connection over a 20,000-image DICOMDIR: reading it, listing
# patients and studies, and the images of a 5,000-image series.
qy_bench(dicomdir_connection SOURCES ${CMAKE_CURRENT_LIST_DIR}/dicomdir_connection_bench.cpp
         DEPS Sl)
