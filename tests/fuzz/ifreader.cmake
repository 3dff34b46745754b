qy_fuzz(ifreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/ifreader_fuzz.cpp DEPS imagefile objects)
target_compile_definitions(fuzz_ifreader PRIVATE QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
