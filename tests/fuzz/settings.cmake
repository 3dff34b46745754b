qy_fuzz(settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp DEPS base)
