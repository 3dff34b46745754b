# The tile render step: LUT resizing and lookups against copy bandwidth and,
# where DCMTK is installed, against DCMTK's window/level and scaling.
find_package(DCMTK CONFIG QUIET)
if(DCMTK_FOUND AND TARGET DCMTK::dcmimgle)
  qy_bench(render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp
           ${CMAKE_CURRENT_LIST_DIR}/render_dcmtk.cpp DEPS gp DCMTK::dcmimgle DCMTK::dcmdata)
  target_compile_definitions(bench_render PRIVATE QY_BENCH_DCMTK=1)
else()
  qy_bench(render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp DEPS gp)
endif()
