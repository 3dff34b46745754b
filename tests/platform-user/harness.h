// What the window-manager suites share: a fixture that starts every test
// from a clean headless screen with a virtual clock and checks afterwards
// that no window, menu or unscripted box or beep is left; a window class
// whose procedure records the messages it gets; and injected input.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/display/display.h"
#include "platform/win/user/msgbox.h"
#include "platform/win/user/winuser.h"

namespace harness {

// The name of a message ("WM_CREATE"), or its number in hex.
std::string messageName(UINT msg);

// Every message a recording window gets, as "name:WM_X", in order; the
// handlers a test sets answer in place of DefWindowProc.
struct Log {
  std::vector<std::string> lines;
  std::vector<MSG> msgs;
  void clear() {
    lines.clear();
    msgs.clear();
  }
  // Only the lines of these messages.
  std::vector<std::string> only(std::initializer_list<UINT> kinds) const;
  // Lines without the chatter every action brings (hit tests, cursor
  // requests, non-client painting, position changes...).
  std::vector<std::string> essential() const;
};

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool &handled)>;

// The recording class "Recorder" (CS_DBLCLKS, arrow cursor, white background)
// and "RecorderNoDbl" without CS_DBLCLKS.
void registerClasses();
Log &log();
// Names a window for the log; windows made by make() are named.
void name(HWND wnd, const std::string &n);
std::string nameOf(HWND wnd);
// A handler for one window and message (0: every message).
void handle(HWND wnd, UINT msg, Handler h);

HWND make(const std::string &n, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr,
          DWORD exStyle = 0, const char *cls = "Recorder", UINT_PTR id = 0);

// Runs what is waiting (posted, input, paint, due timers) until nothing is.
void pump();
// Moves the virtual clock.
void advance(uint32_t ms);

// Injected input (screen coordinates).
void move(int x, int y);
void down(int x, int y, display::MouseButton b = display::MouseButton::Left);
void up(int x, int y, display::MouseButton b = display::MouseButton::Left);
void click(int x, int y, display::MouseButton b = display::MouseButton::Left);
void wheel(int x, int y, int delta);
void keyDown(UINT vk);
void keyUp(UINT vk);
void key(UINT vk);
void text(const char *utf8);

// Destroys the thread's top-level windows (with their children).
void destroyTopLevelWindows();

class UserTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  LONG menusAtStart = 0;
};

}  // namespace harness
