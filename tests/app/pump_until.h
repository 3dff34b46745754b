// Pumps the main thread of an in-process program (the background reader's
// notices come as posted messages) until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform-user/harness.h"

namespace apptest {

// Pumps until done, then once more; false when the limit passed first.
inline bool pumpUntil(const std::function<bool()> &done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    harness::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  harness::pump();
  return true;
}

}  // namespace apptest
