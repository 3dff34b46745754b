// The X11 presenter: one X window per top-level window, surfaces put with
// MIT-SHM where the server shares memory with us and with XPutImage
// otherwise, X input turned into the presenter's input events. One thread
// reads the connection; every Xlib call is made under the presenter's lock,
// so the window manager's calls and the reader never meet inside Xlib, and
// a call that read events off the connection wakes the reader for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/display/display.h"

namespace display {

class X11Presenter : public Presenter {
 public:
  // The X window showing a presenter window; 0 for none.
  virtual unsigned long xWindow(WindowId id) const = 0;
  // Whether surfaces go through shared memory; switching it off makes every
  // later put an XPutImage (benchmarks compare the two).
  virtual bool sharedMemory() const = 0;
  virtual void setSharedMemory(bool on) = 0;
  // Returns when the server has handled every request made so far.
  virtual void sync() = 0;
};

// Opens the display `name` (null: $DISPLAY) and makes a presenter of it;
// null with the reason in *why when there is no usable display (none
// reachable, or a visual other than true colour of depth 16, 24 or 32).
std::unique_ptr<X11Presenter> makeX11(const char *name, std::string *why);

// Start-up: installs the X11 presenter when a display is reachable. False
// with the reason in *why otherwise; the headless presenter stays.
bool startX11(std::string *why);

// The presenter in use when it is the X11 one, else null.
X11Presenter *x11();

// For tests only: called on a presenter's reader thread, outside the
// presenter's lock, each time the reader found no event queued and is about
// to sleep in poll for waitMs (-1: until something comes). A test stops the
// reader there to make other threads' calls happen before it sleeps. Null
// (the default): nothing is called.
using X11ReaderSleepHook = void (*)(const X11Presenter *presenter, int waitMs);
void setX11ReaderSleepHook(X11ReaderSleepHook hook);

// Input times, kept apart for their tests. The server stamps an input event
// when it happens; the reader may take it up much later on a busy machine,
// and two clicks read half a second apart would no longer make a double
// click. A stamp keeps the server's spacing since the last stamped event,
// on the presenter's clock, and is never later than when the event was
// read (a stamp that would be, or a server clock that went back, starts
// again from the reading time).
class X11InputClock {
 public:
  // serverTime: the event's X time (0: none); readAt: the presenter's clock
  // when the event was read.
  uint32_t stamp(unsigned long serverTime, uint32_t readAt);

 private:
  bool have_ = false;
  unsigned long lastServer_ = 0;
  uint32_t last_ = 0;
};

// Key translation, kept apart for its tests. The virtual key of a keysym
// (0: none) and whether it is an extended key.
struct X11Key {
  uint32_t vk = 0;
  bool extended = false;
};
X11Key x11KeyOf(unsigned long keysym);
// The character a keysym types (Unicode; 0: none).
uint32_t x11KeysymChar(unsigned long keysym);
// The UTF-8 bytes of a character; the count written (0 for none).
int x11Utf8(uint32_t ch, uint8_t out[4]);

}  // namespace display
