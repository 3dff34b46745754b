# qy_library(<target> [DEPS libs...])
# One static library from every .cpp/.c in the current folder. The folder's
# parent is the include root, so code includes "base/BAstream.h".
function(qy_library target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  qy_precompile_standard_headers(${target})
endfunction()

# Precompiled standard headers. Half of a sanitized library file's compile
# time went to parsing the standard headers it includes; they are parsed once
# per build instead. A precompiled header holds only for the flags it was
# made with, so the libraries share one (qy_pch_library) and the test
# programs another (qy_pch_tests, with GoogleTest); a file with flags of its
# own sets SKIP_PRECOMPILE_HEADERS. The test build uses them (scripts/test.sh);
# the release build does not, so it still checks that every file includes
# what it uses.
option(QY_PCH "Precompile the standard headers the sources share" OFF)
set(QY_PCH_HEADERS <algorithm> <array> <atomic> <condition_variable> <cstdint> <cstring>
    <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view>
    <thread> <unordered_map> <utility> <vector>)
function(qy_precompile_standard_headers target)
  if(NOT QY_PCH)
    return()
  endif()
  if(NOT TARGET qy_pch_library)
    add_library(qy_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    target_precompile_headers(qy_pch_library PRIVATE ${QY_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM qy_pch_library)
endfunction()

# Test programs compile their sources in batches (one translation unit per
# QY_TEST_UNITY_BATCH files of a folder): a sanitized test file spends most of
# its time generating the inline GoogleTest and library code it uses, which a
# batch generates once. File-local names (anonymous namespaces, statics) must
# then differ between the files of one folder; a file that needs its own may
# compile alone (qy_test_alone).
option(QY_TEST_UNITY "Compile the test programs' sources in batches" ON)
set(QY_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch")
# Test programs link with lld where it is installed: a third of the default
# linker's time on the large sanitized programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QY_HAVE_LLD)

# The compile flags of a test program (and of the test programs' precompiled
# header, which must match them).
function(_qy_test_compile target)
  target_link_libraries(${target} PRIVATE qy_test_main GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    QY_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Sanitized test code is compiled unoptimised: at -O1 the instrumented
  # assertion macros take three times as long to compile, and the run time is
  # spent in the libraries under test, which keep the build's level.
  # The test code itself is lighter instrumented: AddressSanitizer still
  # checks its every access, but not its own globals (their registration at
  # each start was half of a program's start-up), and UndefinedBehaviorSanitizer
  # checks the libraries under test, not the assertions (a third of a test
  # file's compile time).
  if(QY_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined
      $<$<CXX_COMPILER_ID:GNU>:--param=asan-globals=0>)
  endif()
  # Linked at a fixed address a test program skips the millions of
  # relocations a sanitized position-independent program applies at every
  # start (half its start-up time; some tests start their own program again).
  target_link_options(${target} PRIVATE -no-pie)
  if(QY_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
  if(QY_TEST_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QY_TEST_UNITY_BATCH})
    # GCC spares the main file from -Wsubobject-linkage but not the files a
    # batch includes, so every TEST_F whose fixture sits in its file's
    # anonymous namespace warns there: its class, at namespace scope, derives
    # from the file-local fixture. Each such class is still defined once in
    # the program, as it is without batches: nothing to mend.
    target_compile_options(${target} PRIVATE
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# A whole test program's run fails when the program ends before the run does.
set(QY_WHOLE_RUN ${PROJECT_SOURCE_DIR}/tests/support/whole_run.sh)

# qy_test(<module> [DEPS libs...]) — one GoogleTest executable test_<module>
# from every .cpp in the current tests/<module> folder.
function(qy_test module)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${module} ${_src})
  target_link_libraries(test_${module} PRIVATE ${A_DEPS})
  _qy_test_compile(test_${module})
  if(QY_PCH)
    if(NOT TARGET qy_pch_tests)
      add_executable(qy_pch_tests ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
      _qy_test_compile(qy_pch_tests)
      target_precompile_headers(qy_pch_tests PRIVATE ${QY_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(test_${module} REUSE_FROM qy_pch_tests)
  endif()
  qy_schedule_long_tests()
  # The whole program in one process, its tests in a random order (the seed
  # is printed first): a test must not lean on what another left behind, nor
  # on a fresh process. One sanitized process per case cost half the suite's
  # time in starts and exit scans; one case alone runs with
  # --gtest_filter=Suite.Case.
  add_test(NAME shuffled.${module}
    COMMAND ${QY_WHOLE_RUN} $<TARGET_FILE:test_${module}> --gtest_shuffle)
  set_tests_properties(shuffled.${module} PROPERTIES LABELS shuffled
    ENVIRONMENT "QY_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# qy_schedule_long_tests() — at the end of the calling folder, gives each
# of its tests added with add_test a COST and a share of the processors by
# its labels, unless the test names its own. qy_test calls it; a folder that
# adds tests of its own without qy_test calls it once.
# COST: a fresh build has no timings of earlier runs, so CTest starts tests in
# COST order: the long ones first, while the short ones keep the cores busy to
# the end, instead of one core working through a long test alone at the
# finish. The whole test programs come first: they are the longest.
# PROCESSORS: scripts/test.sh runs two tests per core. A scenario or an
# end-to-end run waits on the program and its X server most of its time and
# takes one slot, half a core; every other test computes all its time and
# takes QY_TEST_SLOTS_PER_CORE slots, a whole core.
set(QY_TEST_COST_shuffled 400)
set(QY_TEST_COST_e2e 300)
set(QY_TEST_COST_scenario 200)
set(QY_TEST_COST_xvfb 100)
set(QY_TEST_COST_OTHER 20)
set(QY_TEST_SLOTS_PER_CORE 2)
set(QY_TEST_WAITING_LABELS scenario e2e)
function(qy_schedule_long_tests)
  get_property(_scheduled DIRECTORY PROPERTY QY_LONG_TESTS_SCHEDULED)
  if(NOT _scheduled)
    set_property(DIRECTORY PROPERTY QY_LONG_TESTS_SCHEDULED ON)
    cmake_language(DEFER CALL _qy_cost_tests)
  endif()
endfunction()
function(_qy_cost_tests)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test ${_tests})
    get_test_property(${_test} LABELS _labels)
    get_test_property(${_test} PROCESSORS _slots)
    if(NOT _slots)
      set(_slots ${QY_TEST_SLOTS_PER_CORE})
      foreach(_label ${QY_TEST_WAITING_LABELS})
        if(_label IN_LIST _labels)
          set(_slots 1)
        endif()
      endforeach()
      set_tests_properties(${_test} PROPERTIES PROCESSORS ${_slots})
    endif()
    get_test_property(${_test} COST _cost)
    if(_cost)
      continue()
    endif()
    set(_cost ${QY_TEST_COST_OTHER})
    foreach(_label e2e scenario xvfb shuffled)
      if(_label IN_LIST _labels AND QY_TEST_COST_${_label} GREATER _cost)
        set(_cost ${QY_TEST_COST_${_label}})
      endif()
    endforeach()
    set_tests_properties(${_test} PROPERTIES COST ${_cost})
  endforeach()
endfunction()

# qy_test_alone(<files...>) — test sources of the current folder that keep
# their own translation unit in a batched build (their file-local names clash
# with another file's).
function(qy_test_alone)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qy_bench(<name> SOURCES files... DEPS libs...)
function(qy_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# qy_fuzz(<name> SOURCES files... DEPS libs...)
# With QY_FUZZ a libFuzzer target fuzz_<name>; in the normal build the same
# entry point under a main that replays the committed seeds of
# tests/fuzz/seeds/<name>, one test, so that an input found once stays fixed.
function(qy_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(QY_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME fuzz_seeds.${name} COMMAND fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
    qy_schedule_long_tests()
  endif()
endfunction()

# qy_compile_resources(OUTPUT <file> SOURCES <.rsrc files...> [CPP <symbol>] [REGISTER_PROGRAM])
# Runs the resource compiler (tools/rescomp.py) at build time: a resource
# bundle, or with CPP a C++ source embedding the bundle as <symbol> (and,
# with REGISTER_PROGRAM, handing it to the kernel as the program's own
# resources). Include names resolve against the source's folder and the
# project root; every file read is a dependency.
find_program(QY_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
function(qy_compile_resources)
  cmake_parse_arguments(A "REGISTER_PROGRAM" "OUTPUT;CPP" "SOURCES" ${ARGN})
  get_filename_component(_name ${A_OUTPUT} NAME)
  set(_dep ${CMAKE_CURRENT_BINARY_DIR}/${_name}.d)
  set(_args -o ${A_OUTPUT} -I ${PROJECT_SOURCE_DIR} --depfile ${_dep})
  if(A_CPP)
    list(APPEND _args --cpp ${A_CPP})
  endif()
  if(A_REGISTER_PROGRAM)
    list(APPEND _args --register-program)
  endif()
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${QY_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/rescomp.py ${_args} ${A_SOURCES}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/rescomp.py ${A_SOURCES}
    DEPFILE ${_dep}
    COMMENT "Compiling resources ${_name}"
    VERBATIM)
endfunction()
