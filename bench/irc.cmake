# The tile renderer in steady state, after window changes, over a cine pass
# and over a 4K mosaic, each against the engine step inside it and, where
# DCMTK is installed, against DCMTK.
find_package(DCMTK CONFIG QUIET)
if(DCMTK_FOUND AND TARGET DCMTK::dcmimgle)
  qy_bench(irc SOURCES ${CMAKE_CURRENT_LIST_DIR}/irc_bench.cpp
           ${CMAKE_CURRENT_LIST_DIR}/render_dcmtk.cpp DEPS viewer DCMTK::dcmimgle DCMTK::dcmdata)
  target_compile_definitions(bench_irc PRIVATE QY_BENCH_DCMTK=1)
else()
  qy_bench(irc SOURCES ${CMAKE_CURRENT_LIST_DIR}/irc_bench.cpp DEPS viewer)
endif()
