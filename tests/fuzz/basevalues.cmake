qy_fuzz(basevalues SOURCES ${CMAKE_CURRENT_LIST_DIR}/basevalues_fuzz.cpp DEPS base)
