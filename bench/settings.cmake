qy_bench(settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp DEPS win_registry)
