qy_fuzz(codec_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_bmp_fuzz.cpp DEPS imagefile)
