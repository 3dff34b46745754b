// Windows: creation and destruction with their messages, classes, geometry
// and non-client sizes, z-order, parents and owners, styles.
#include "harness.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

class WindowTest : public UserTest {};

TEST_F(WindowTest, CreateShowActivateDestroyInDocumentedOrder) {
  HWND f = make("F", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  ASSERT_TRUE(f);
  EXPECT_EQ(log().lines, (Lines{"F:WM_GETMINMAXINFO", "F:WM_NCCREATE", "F:WM_NCCALCSIZE",
                                "F:WM_CREATE", "F:WM_SIZE", "F:WM_MOVE"}));
  log().clear();
  ShowWindow(f, SW_SHOW);
  EXPECT_EQ(log().essential(), (Lines{"F:WM_SHOWWINDOW", "F:WM_ACTIVATEAPP", "F:WM_NCACTIVATE",
                                      "F:WM_ACTIVATE", "F:WM_SETFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), f);
  EXPECT_EQ(GetFocus(), f);
  log().clear();
  pump();
  EXPECT_EQ(log().only({WM_NCPAINT, WM_ERASEBKGND, WM_PAINT}),
            (Lines{"F:WM_PAINT", "F:WM_NCPAINT", "F:WM_ERASEBKGND"}));
  log().clear();
  DestroyWindow(f);
  EXPECT_EQ(log().essential(), (Lines{"F:WM_NCACTIVATE", "F:WM_ACTIVATE", "F:WM_ACTIVATEAPP",
                                      "F:WM_KILLFOCUS", "F:WM_DESTROY", "F:WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(f));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

}  // namespace
