// The rubber band by injected input, queued before tracking begins (the
// button already down): what it returns, and what it draws and erases.
#include "harness.h"
#include "platform/mfc/afxtracker.h"

using namespace harness;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

COLORREF pixel(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

// Records, after each drawing, whether the band's corner is inverted.
class WatchedTracker : public CRectTracker {
 public:
  std::vector<CRect> changes;
  std::vector<bool> cornerInverted;
  void DrawTrackerRect(LPCRECT r, CWnd *clip, CDC *dc, CWnd *w) override {
    CRectTracker::DrawTrackerRect(r, clip, dc, w);
    CRect n(r);
    n.NormalizeRect();
    if (!n.IsRectEmpty()) cornerInverted.push_back(GetPixel(dc->m_hDC, n.left, n.top) != kWhite);
  }
  void OnChangedRect(const CRect &) override { changes.push_back(m_rect); }
};

class TrackerTest : public UserTest {
 protected:
  HWND wnd = nullptr;
  CWnd cwnd;
  WatchedTracker tracker;
  POINT origin{};  // the client area's top left on the screen

  void SetUp() override {
    UserTest::SetUp();
    wnd = make("Band", WS_POPUP | WS_VISIBLE, 10, 10, 200, 150);
    cwnd.Attach(wnd);
    UpdateWindow(wnd);
    ClientToScreen(wnd, &origin);
  }
  void TearDown() override {
    cwnd.Detach();
    UserTest::TearDown();
  }
  // Injected at a client point.
  void at(void (*act)(int, int, display::MouseButton), int x, int y,
          display::MouseButton b = display::MouseButton::Left) {
    act(origin.x + x, origin.y + y, b);
  }
  void moveTo(int x, int y) { move(origin.x + x, origin.y + y); }
  // The button goes down at the start before the rest is queued.
  void press() {
    at(down, 60, 20);
    pump();
  }
  BOOL track(BOOL allowInvert = TRUE) {
    return tracker.TrackRubberBand(&cwnd, CPoint(60, 20), allowInvert);
  }
  // Every pixel the band could have touched is white again.
  void expectErased() {
    for (int y = 0; y < 150; y += 1)
      for (int x : {10, 30, 59, 60, 99, 100}) ASSERT_EQ(pixel(wnd, x, y), kWhite) << x << "," << y;
  }
};

TEST_F(TrackerTest, ReleaseGivesTheNormalisedRectangle) {
  press();
  moveTo(100, 60);
  moveTo(30, 80);  // left of the start: inverted
  at(up, 30, 80);
  EXPECT_TRUE(track());
  EXPECT_EQ(tracker.m_rect, CRect(30, 20, 60, 80));
  EXPECT_EQ(tracker.changes, (std::vector<CRect>{CRect(60, 20, 100, 60), CRect(60, 20, 30, 80)}));
  EXPECT_EQ(tracker.cornerInverted, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(GetCapture(), nullptr);
  expectErased();
}

TEST_F(TrackerTest, WithoutInversionTheBandStaysRightOfAndBelowTheStart) {
  press();
  moveTo(30, 80);   // held at the start's left
  moveTo(100, 90);  // a proper band
  at(up, 100, 10);  // held at the start's top: no height left
  EXPECT_FALSE(track(FALSE));
  EXPECT_EQ(tracker.changes, (std::vector<CRect>{CRect(60, 20, 60, 80), CRect(60, 20, 100, 90),
                                                 CRect(60, 20, 100, 20)}));
}

TEST_F(TrackerTest, EscapeRightButtonOrAnEmptyBandGiveFalse) {
  struct Case {
    const char *name;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"escape", [] { key(VK_ESCAPE); }},
      {"right button",
       [this] {
         at(down, 90, 90, display::MouseButton::Right);
         at(up, 90, 90, display::MouseButton::Right);
       }},
      {"empty", [this] { at(up, 60, 50); }},  // no width
  };
  for (const Case &c : cases) {
    tracker = WatchedTracker();
    press();
    moveTo(100, 60);
    moveTo(60, 50);
    c.end();
    at(up, 60, 50);
    EXPECT_FALSE(track()) << c.name;
    EXPECT_EQ(GetCapture(), nullptr) << c.name;
    pump();  // the rest of the input goes to the window
    expectErased();
  }
}

}  // namespace
