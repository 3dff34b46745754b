// Global memory freed while the program ends: an object made before any
// block (the application object of a program, holding its printer's
// blocks) frees them in its destructor, after every function-local static
// made later is gone. The blocks must still be found and freed then; the
// check runs at exit, so a refusal ends the program with a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win/kernel/globalmem.h"

namespace {

struct HeldUntilExit {
  HGLOBAL moveable = nullptr, fixed = nullptr;
  ~HeldUntilExit() {
    const bool refused = (moveable && GlobalFree(moveable) != nullptr) ||
                         (fixed && GlobalFree(fixed) != nullptr);
    if (refused) {
      std::fprintf(stderr, "GlobalFree refused a live block at exit\n");
      std::_Exit(EXIT_FAILURE);
    }
  }
};

// Made before main, so before the first block.
HeldUntilExit gHeld;

}  // namespace

TEST(GlobalMemory, BlocksHeldByAnObjectMadeBeforeThemAreFreedAtExit) {
  gHeld.moveable = GlobalAlloc(GHND, 124);
  gHeld.fixed = GlobalAlloc(GPTR, 15);
  ASSERT_NE(gHeld.moveable, nullptr);
  ASSERT_NE(gHeld.fixed, nullptr);
  EXPECT_EQ(GlobalSize(gHeld.moveable), 124u);
  EXPECT_NE(GlobalLock(gHeld.moveable), nullptr);
  EXPECT_FALSE(GlobalUnlock(gHeld.moveable));
}
