qy_fuzz(codec_rle SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_rle_fuzz.cpp DEPS imagefile)
