// What the suites on a real X server share: the X11 presenter started once
// a suite, a second connection standing for another program, and a skip
// when there is no display. A display named but not reached fails: skipping
// then would pass every test untried.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win/display/x11/x11.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>

class X11Suite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    why_.clear();
    if (getenv("DISPLAY") && display::startX11(&why_)) started_ = true;
    if (started_) other_ = XOpenDisplay(nullptr);
    if (started_ && !other_) why_ = "the second connection was refused";
  }
  static void TearDownTestSuite() {
    if (other_) XCloseDisplay(other_);
    other_ = nullptr;
    // The X11 presenter stops (its reader, its shared memory, its connection).
    if (started_) display::install(display::makeHeadless(DISPLAY_CONFIG{}));
    started_ = false;
  }
  // True when the suite runs on a server; else the test is skipped.
  static bool onServer() { return started_ && other_; }
  // Why the server named by DISPLAY was not reached (empty: no DISPLAY).
  static std::string unreached() { return getenv("DISPLAY") ? why_ : std::string(); }

  static inline bool started_ = false;
  static inline Display *other_ = nullptr;  // another program's connection
  static inline std::string why_;
};
