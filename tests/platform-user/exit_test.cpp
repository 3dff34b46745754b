// The window manager at the program's end: a presenter's reader thread keeps
// delivering input while the static destructors run (the X11 presenter is
// never stopped), so whatever takes that input must outlive them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/display/display.h"
#include "platform/win/user/winuser.h"

namespace {

constexpr UINT kLateKey = VK_F9;
constexpr int kLateKeyLost = 3;
constexpr SHORT kKeyIsDown = static_cast<SHORT>(0x8000);

// Input arriving after every static the window manager made is destroyed.
void deliverAtTheVeryEnd() {
  display::InputEvent e;
  e.kind = display::InputKind::KeyDown;
  e.vk = kLateKey;
  display::deliverInput(e);
  if (!(GetAsyncKeyState(kLateKey) & kKeyIsDown)) std::_Exit(kLateKeyLost);
}

LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

TEST(WindowManagerExit, InputDuringStaticDestructionIsTaken) {
  // A fresh process: its first window is made after the handler below is
  // registered, so the handler runs after that window's statics are gone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(deliverAtTheVeryEnd);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = "ExitTestPlain";
        RegisterClassExA(&wc);
        HWND w = CreateWindowExA(0, "ExitTestPlain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        if (w) DestroyWindow(w);
        std::exit(w ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
