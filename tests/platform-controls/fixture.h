// The controls suites' fixture: the window-manager fixture with the control
// classes registered and a recording parent for their notices.
#pragma once

#include <string>
#include <vector>

#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "support/golden.h"
#include "support/screen_pixels.h"

namespace ctltest {

// The screen's top-left w x h pixels against the committed golden picture
// of that name.
inline void expectScreenGolden(int w, int h, const std::string &name) {
  auto screen = display::current().compose();
  std::vector<uint32_t> crop(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      crop[static_cast<size_t>(y) * w + x] =
          screen->pixels[static_cast<size_t>(y) * screen->width + x];
  testsupport::expectGolden(crop.data(), w, h,
                            std::string(QY_TEST_DATA) + "/platform-controls/" + name, name);
}

class ControlTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    harness::registerClasses();
    InitCommonControls();
    parent = harness::make("P", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
    harness::pump();
    harness::log().clear();
  }

  // A control at the back of its siblings, so that they run in creation
  // order as a dialog's do (tab order, radio groups).
  HWND child(LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int cx, int cy, int id) {
    HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return h;
  }

  // The WM_COMMAND notices the parent got, as (id, code) pairs.
  std::vector<std::pair<int, int>> commands() const {
    std::vector<std::pair<int, int>> out;
    for (const MSG &m : harness::log().msgs)
      if (m.hwnd == parent && m.message == WM_COMMAND)
        out.emplace_back(LOWORD(m.wParam), HIWORD(m.wParam));
    return out;
  }

  HWND parent = nullptr;
};

using support::rgbOf;
using support::screenPixel;

}  // namespace ctltest
