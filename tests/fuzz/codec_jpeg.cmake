qy_fuzz(codec_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_jpeg_fuzz.cpp DEPS imagefile)
