# Frames of a CT series, ours (dataset frames and image reader) against
# DCMTK's on the same files: headers, native, JPEG lossless and RLE frames.
find_package(DCMTK QUIET)
if(DCMTK_FOUND)
  qy_bench(frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/frames_bench.cpp
           DEPS imagefile objects DCMTK::dcmjpeg DCMTK::dcmdata)
endif()
