# Read by CTest before it runs any test (TEST_INCLUDE_FILES of tests/): what
# every test process and the programs it starts inherit, so that no answer
# depends on the host's fonts, font configuration or locale.
set(ENV{FONTCONFIG_FILE} "${CMAKE_CURRENT_LIST_DIR}/fonts.conf")
set(ENV{LC_ALL} "C.UTF-8")
