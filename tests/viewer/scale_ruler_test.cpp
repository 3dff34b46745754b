// The scale ruler: its segment, interval rounding, tick positions on every
// side and reversed, the label, the tick limit and pen widths, as pixels.
#include <gtest/gtest.h>

#include "irc_fixture.h"
#include "platform-gdi/canvas.h"
#include "viewer/render/MMscaleRuler.h"

namespace {

const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kWhite = RGB(255, 255, 255);

CMMscaleRuler ruler(int32_t side, float spacing) {
  CMMscaleRuler r;
  r.majorCount = 4;
  r.colour = kWhite;
  r.side = side;
  r.columns = r.rows = 512;
  r.columnSpacing = r.rowSpacing = spacing;
  r.valid = 1;
  return r;
}

TEST(ScaleRuler, Segment) {
  struct Case {
    int32_t x;
    bool xp;
    int32_t y;
    bool yp;
    int32_t side;
    RECT out;
  } cases[] = {
      {10, true, 90, true, MM_RULER_BOTTOM, {30, 199, 190, 199}},
      {-12, false, 5, false, MM_RULER_RIGHT, {198, 15, 198, 215}},
      {4, false, 10, true, MM_RULER_LEFT, {14, 31, 14, 199}},
      {50, true, 0, false, MM_RULER_TOP, {110, 10, 110, 10}},
      {7, false, 8, false, 9, {17, 18, 10, 10}},
  };
  for (const Case &c : cases) {
    RECT r = {10, 10, 210, 220};
    MMrulerSegment(r, c.x, c.xp, c.y, c.yp, c.side);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST(ScaleRuler, IntervalRounding) {
  struct Case {
    int32_t length;
    float spacing;
    int16_t interval;
  } cases[] = {
      {400, 0.5f, 50},  // 50 mm
      {376, 0.5f, 50},  // 47 rounds up
      {360, 0.5f, 40},  // 45 rounds down
      {24, 0.5f, 50},   // 3 gives 0: the interval stays
      {4000, 1.0f, 1000},
  };
  for (const Case &c : cases) {
    CMMscaleRuler r = ruler(MM_RULER_TOP, c.spacing);
    r.spacingAlong = c.spacing;
    r.AdjustInterval(0, 0, c.length, 0, 1.0f);
    EXPECT_EQ(r.interval, c.interval) << c.length;
  }
}

TEST(ScaleRuler, TicksEveryIntervalAndLabel) {
  Canvas canvas(440, 80, kGrey);
  CMMscaleRuler r = ruler(MM_RULER_TOP, 0.5f);
  r.Draw(canvas.dc(), 10, 30, 410, 30, 1.0f, nullptr, 1280, 1024);
  EXPECT_EQ(r.interval, 50);
  // Major ticks every 100 pixels, 20 long, downwards; minor ticks 10 long
  // every 20 pixels between them.
  for (int x : {10, 110, 210, 310, 410}) {
    EXPECT_EQ(canvas.at(x, 30 + 19), kWhite) << x;
    EXPECT_NE(canvas.at(x + 50, 30 + 19), kWhite) << x;
  }
  for (int x : {30, 50, 70, 90, 330, 390}) {
    EXPECT_EQ(canvas.at(x, 30 + 9), kWhite) << x;
    EXPECT_NE(canvas.at(x, 30 + 15), kWhite) << x;
  }
  // The line, with its black shadow one pixel down-right.
  EXPECT_EQ(canvas.at(255, 30), kWhite);
  EXPECT_EQ(canvas.at(255, 31), RGB(0, 0, 0));
  // "20cm" left of the first tick's base: something white there.
  RECT label;
  CMMscaleRuler again = ruler(MM_RULER_TOP, 0.5f);
  again.DrawLabel(canvas.dc(), POINT{200, 40}, 5, nullptr, &label);
  EXPECT_EQ(label.right, 200);
  EXPECT_GT(label.right - label.left, 10);
  bool white = false;
  for (int y = 0; y < 80 && !white; ++y)
    for (int x = 0; x < 10 && !white; ++x) white = canvas.at(x, y) == kWhite;
  EXPECT_TRUE(white);
}

TEST(ScaleRuler, ReversedRunsFromTheFarEnd) {
  Canvas canvas(60, 440, kGrey);
  CMMscaleRuler r = ruler(MM_RULER_LEFT, 0.5f);
  r.Draw(canvas.dc(), 20, 410, 20, 10, 1.0f, nullptr, 800, 600);
  EXPECT_EQ(r.reversed, 1);
  // Side 4 reversed: ticks from the bottom end upwards, mirrored to the
  // other side of the line.
  for (int y : {410, 310, 210, 110, 10}) EXPECT_EQ(canvas.at(20 + 19, y), kWhite) << y;
  EXPECT_NE(canvas.at(20 + 19, 360), kWhite);
  EXPECT_NE(canvas.at(20 - 5, 310), kWhite);
}

TEST(ScaleRuler, NothingWithoutSpacingOrSecondTick) {
  Canvas canvas(100, 40, kGrey);
  CMMscaleRuler r = ruler(MM_RULER_TOP, 0.5f);
  r.valid = 0;
  r.Draw(canvas.dc(), 0, 10, 90, 10, 1.0f, nullptr, 800, 600);
  CMMscaleRuler shortOne = ruler(MM_RULER_TOP, 0.5f);
  shortOne.majorCount = 0;  // keeps the 50 mm interval: 100 pixels
  shortOne.Draw(canvas.dc(), 0, 10, 90, 10, 1.0f, nullptr, 800, 600);
  EXPECT_EQ(canvas.count(kGrey), 100 * 40);
  shortOne.Draw(nullptr, 0, 10, 90, 10, 1.0f, nullptr, 800, 600);
}

// Only a calibrated frame's sizes make a scale: an uncalibrated one answers
// 1 mm per pixel, which would label its ruler in false centimetres.
TEST(ScaleRuler, OnlyOnCalibratedFrames) {
  for (int32_t calibrated : {0, 1}) {
    irctest::IrcFrame frame(200, 100, {});
    frame.calibrated = calibrated;
    CMMscaleRuler r;
    r.SetFromFrame(&frame);
    EXPECT_EQ(r.valid, calibrated);
    Canvas canvas(220, 40, kGrey);
    r.side = MM_RULER_TOP;
    r.majorCount = 4;
    r.colour = kWhite;
    r.Draw(canvas.dc(), 0, 10, 200, 10, 1.0f, nullptr, 800, 600);
    EXPECT_EQ(canvas.count(kGrey) == 220 * 40, !calibrated) << calibrated;
  }
}

TEST(ScaleRuler, AtMostAHundredMajorTicksAndWidePens) {
  Canvas canvas(40, 40, kGrey);
  CMMscaleRuler r = ruler(MM_RULER_TOP, 1.0f);
  r.majorCount = 0;
  r.interval = 1;
  r.spacingAlong = 1.0;
  EXPECT_EQ(r.DrawTicks(canvas.dc(), 0, 5, 100000, 5, 1.0f, nullptr, 800, 600), 100);
  EXPECT_EQ(MMpenWidthFor(1280, 1024), 1);
  EXPECT_EQ(MMpenWidthFor(2048, 2048), 2);
  EXPECT_EQ(MMpenWidthFor(4096, 4096), 3);
  EXPECT_EQ(MMpenWidthFor(4096, 2047), 1);
}

}  // namespace
