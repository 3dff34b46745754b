/*
 * Writes elapsed-time marks to standard error, measured from one shared origin that whichever call
 * comes first sets exactly once.
 */
#include "base/BAtraceTimes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::once_flag g_originOnce;
Clock::time_point g_origin;

void setOrigin() { g_origin = Clock::now(); }

}  // namespace

bool BAtraceTimesOn() {
  static const bool on = std::getenv(kBAtraceTimesSwitch) != nullptr;
  return on;
}

void BAtraceTimesStart() {
  if (BAtraceTimesOn()) std::call_once(g_originOnce, setOrigin);
}

void BAtraceTime(const char *what) {
  if (!BAtraceTimesOn()) return;
  // Without an earlier BAtraceTimesStart the first mark sets the origin itself, so its own time
  // comes out near 0.000.
  std::call_once(g_originOnce, setOrigin);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_origin).count();
  // One call per line: lines of two threads do not mix.
  std::fprintf(stderr, "qy-time %.3f %s\n", ms, what ? what : "");
}
