// Child frames and the MDI client: cells, screen maximise, captions,
// cycling, hit tests and look-ups, on one to three screens.
#include "frames_fixture.h"
#include "platform/win/display/metrics.h"
#include "ui/MultiMon.h"
#include "viewer/sync/MMdisplaySession.h"

using namespace framestest;

namespace {

bool same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string str(const RECT &r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

}  // namespace

TEST_F(FramesTest, Smoke) {
  makeMain(1);
  FakeFrame *a = addFrame("A", RECT{0, 0, 100, 100}, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(zOrder().size(), 1u);
  EXPECT_EQ(a->GetMdiClient(), &client);
}
