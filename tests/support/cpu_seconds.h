// The processor time this process has spent (every thread, user and system),
// in seconds: what a test bounds when it asks that work be quick. Unlike the
// wall clock it does not grow when other work on the machine takes the cores.
#pragma once

#include <time.h>

namespace support {

inline double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace support
