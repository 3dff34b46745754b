# Every executable of a sanitized build carries the suite's sanitizer options
# and tests/support/lsan.supp's leak suppressions: a program the tests start
# with an environment of their own (a scenario's second instance, a child
# started with execve) reports and exits as under scripts/test.sh, and a
# library's leak at its own initialisation never fails a run.
#
# intercept_tls_get_addr=0: this toolchain's LeakSanitizer faults scanning the
# thread storage of loaded libraries ("Tracer caught signal 11").
set(QY_ASAN_DEFAULTS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
set(QY_UBSAN_DEFAULTS "print_stacktrace=1:halt_on_error=1")
# A suppressed library leak leaves the program's output as it is without one.
set(QY_LSAN_DEFAULTS "print_suppressions=0")
set(_supp ${PROJECT_SOURCE_DIR}/tests/support/lsan.supp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_supp})
file(READ ${_supp} QY_LSAN_SUPPRESSIONS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp.in
               ${PROJECT_BINARY_DIR}/sanitizer_defaults.cpp @ONLY)
add_library(qy_sanitizer_defaults OBJECT ${PROJECT_BINARY_DIR}/sanitizer_defaults.cpp)
# Executables only: a static library would carry a second copy.
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:qy_sanitizer_defaults>")
