qy_fuzz(toolbar_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbar_layout_fuzz.cpp DEPS ui)
