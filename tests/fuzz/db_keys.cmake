qy_fuzz(db_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_keys_fuzz.cpp DEPS db)
