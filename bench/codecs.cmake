# Decoding throughput of our codecs against DCMTK's decoders on the same frames.
find_package(DCMTK QUIET)
if(DCMTK_FOUND)
  qy_bench(codecs SOURCES ${CMAKE_CURRENT_LIST_DIR}/codecs_bench.cpp DEPS imagefile DCMTK::dcmjpeg DCMTK::dcmdata)
endif()
