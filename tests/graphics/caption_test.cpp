// Caption texts: the text frame of each turn, the fitted font's limits, the
// inverse shadow and the leader line from the text to its anchor.
#include <algorithm>
#include <string>

#include "graphics/GRcaption.h"
#include "grfixture.h"
#include "platform/win/gdi/userdraw.h"

using namespace grtest;

namespace {

const int kWidth = 300, kHeight = 260;

// Image 100 x 50 shown at zoom 2 at (50, 50) in the tile (0, 0, 300, 260).
class Captions : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    arrange(0);
  }
  void arrange(int orientation) {
    a.orientation = orientation;
    bool swap = GRorientationSwapsAxes(orientation);
    place(a, {0, 0, kWidth, kHeight}, {50, 50, 50 + (swap ? 100 : 200), 50 + (swap ? 200 : 100)});
    ASSERT_TRUE(layout());
  }
  // A caption as the presentation-state import builds it: corners and the
  // optional anchor in image pixels.
  CGRcoreCaptionText *caption(GRpoint a0, GRpoint b0, const char *text, int justification = 0,
                              const GRpoint *anchor = nullptr, BYTE fit = 0,
                              COLORREF color = RGB(255, 255, 255)) {
    GRviewKeyList k;
    k.AddTail(keyOf(a));
    auto *c = static_cast<CGRcoreCaptionText *>(
        mgr->CreateShape(GRshapeCaptionText, k, FALSE, FALSE, a0.x, a0.y));
    c->AddPoint(b0);
    c->SetText(text);
    c->SetTextSize(9);
    c->SetCaptionFlags((c->GetCaptionFlags() & ~4) | fit);
    c->SetColor(color);
    c->SetJustification(justification);
    if (anchor) c->AddPoint(*anchor);
    c->RedrawOtherTwins(nullptr);
    return c;
  }
  CGRuiCaptionText *twinOf(CGRcore *c) { return static_cast<CGRuiCaptionText *>(twin(c, a)); }
  std::vector<uint32_t> paint(COLORREF background = RGB(128, 128, 128)) {
    return renderFrames(*mgr, kWidth, kHeight, 0, background);
  }
  static uint32_t rgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
};

CPoint mapped(const XFORM &x, int u, int v) {
  return CPoint(static_cast<int>(u * x.eM11 + v * x.eM21 + x.eDx),
                static_cast<int>(u * x.eM12 + v * x.eM22 + x.eDy));
}

TEST_F(Captions, TheTextFrameTurnsWithTheViewAndCoversTheBox) {
  struct Row {
    int orientation, turn;
  };
  // Image corners (10, 5) and (60, 25): a 100 x 40 window box at zoom 2.
  const Row rows[] = {{0, GRcaptionUpright},
                      {3, GRcaptionClockwise},
                      {4, GRcaptionHalfTurn},
                      {5, GRcaptionAnticlockwise}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.orientation);
    arrange(r.orientation);
    CGRcoreCaptionText *c = caption({10, 5}, {60, 25}, "Caption");
    CGRuiCaptionText *t = twinOf(c);
    POINT A = t->m_points[1], B = t->m_points[2];
    CRect box(A.x, A.y, B.x, B.y);
    box.NormalizeRect();
    XFORM x;
    CRect text;
    EXPECT_EQ(t->TextFrame(x, text), r.turn);
    // The text rectangle keeps the image's proportions: 100 wide, 40 high.
    EXPECT_EQ(text.Size(), CSize(100, 40));
    // Its corners land on the box's corners.
    CPoint p = mapped(x, text.left, text.top), q = mapped(x, text.right, text.bottom);
    CRect onScreen(p, q);
    onScreen.NormalizeRect();
    EXPECT_EQ(onScreen, box);
    // The text's start (its top-left) is at the first corner A.
    EXPECT_EQ(p, CPoint(A));
    // All ink of the text lies in the box.
    std::vector<uint32_t> px = paint(RGB(0, 0, 0));
    int ink = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int xx = 0; xx < kWidth; ++xx)
        if (px[y * kWidth + xx] == 0xFFFFFF) {
          ++ink;
          EXPECT_TRUE(CRect(box).PtInRect(CPoint(xx, y))) << xx << "," << y;
        }
    EXPECT_GT(ink, 20);
    mgr->RemoveShape(c);
  }
}

TEST_F(Captions, TheFittedFontStaysWithin8And36) {
  struct Row {
    const char *text;
    GRpoint b;
    int low, high;  // fitted height
  };
  const Row rows[] = {
      {"A long caption text in a very small box", {14, 7}, 8, 8},
      {"Hi", {100, 50}, 36, 36},
      {"Medium text", {60, 20}, 9, 35},
      {"", {60, 20}, 0, 0},           // no text: the model's font
      {"Empty box", {10, 20}, 0, 0},  // zero width
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    CGRcoreCaptionText *c = caption({10, 5}, r.b, r.text, 0, nullptr, GRcaptionFit);
    paint();
    EXPECT_GE(twinOf(c)->m_fittedHeight, r.low);
    EXPECT_LE(twinOf(c)->m_fittedHeight, r.high);
    mgr->RemoveShape(c);
  }
}

TEST_F(Captions, TheShadowIsTheInverseColourOnePixelDownRight) {
  for (COLORREF color : {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 200, 0)}) {
    SCOPED_TRACE(color);
    CGRcoreCaptionText *c = caption({10, 5}, {90, 40}, "Shadow", 0, nullptr, 0, color);
    std::vector<uint32_t> px = paint();
    const uint32_t ink = rgb(color), shade = 0xFFFFFF ^ ink;
    int inked = 0, shaded = 0;
    for (int y = 0; y + 1 < kHeight; ++y)
      for (int x = 0; x + 1 < kWidth; ++x) {
        uint32_t v = px[y * kWidth + x];
        if (v == shade) ++shaded;
        if (v != ink) continue;
        ++inked;
        // Below-right of every text pixel: text or its shadow.
        uint32_t d = px[(y + 1) * kWidth + x + 1];
        EXPECT_TRUE(d == ink || d == shade) << x << "," << y;
      }
    EXPECT_GT(inked, 20);
    EXPECT_GT(shaded, 10);
    mgr->RemoveShape(c);
  }
}

TEST_F(Captions, TheLeaderStartsAtTheTextAndEndsOnTheAnchor) {
  // Window box (70, 60) - (170, 100); one line of text at its top.
  struct Row {
    int justification;
    GRpoint anchor;
    int x;  // expected start x
    const char *side;
  };
  const Row rows[] = {
      {GRjustifyLeft, {40, 45}, 70, "below"},   {GRjustifyCentre, {40, 45}, 120, "below"},
      {GRjustifyRight, {40, 45}, 170, "below"}, {GRjustifyLeft, {40, 0}, 70, "above"},
      {GRjustifyRight, {95, 2}, 170, "above"},  {GRjustifyCentre, {99, 8}, 120, "level"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.justification << " " << r.side);
    CGRcoreCaptionText *c = caption({10, 5}, {60, 25}, "Label", r.justification, &r.anchor);
    paint();
    CGRuiCaptionText *t = twinOf(c);
    ASSERT_TRUE(t->m_hasLeader);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, t->m_font.m_hObject);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const std::string side = r.side;
    const int y = side == "below" ? 60 + tm.tmHeight : side == "above" ? 60 : 60 + tm.tmHeight / 2;
    EXPECT_EQ(t->m_leaderStart, CPoint(r.x, y));
    EXPECT_EQ(t->m_leaderEnd, CPoint(t->m_points[3]));
    mgr->RemoveShape(c);
  }
  // Without an anchor no leader.
  CGRcoreCaptionText *plain = caption({10, 5}, {60, 25}, "Label");
  paint();
  EXPECT_FALSE(twinOf(plain)->m_hasLeader);
}

TEST_F(Captions, TheLeaderEndsOnTheAnchorInEveryOrientation) {
  const GRpoint anchor{80, 45};
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    arrange(o);
    CGRcoreCaptionText *c =
        caption({10, 5}, {50, 20}, "Lead", GRjustifyLeft, &anchor, 0, RGB(255, 255, 255));
    std::vector<uint32_t> px = paint(RGB(0, 0, 0));
    CGRuiCaptionText *t = twinOf(c);
    POINT end;
    mgr->GetFrame(keyOf(a))->ImageToView(anchor.x, anchor.y, 100, 50, end);
    EXPECT_EQ(t->m_leaderEnd, CPoint(end));
    // The start lies on the box's edge or inside it.
    POINT A = t->m_points[1], B = t->m_points[2];
    CRect box(A.x, A.y, B.x, B.y);
    box.NormalizeRect();
    box.InflateRect(0, 0, 1, 1);
    EXPECT_TRUE(box.PtInRect(t->m_leaderStart));
    // The line is drawn up to the anchor: a neighbour of the anchor is lit.
    bool lit = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int x = end.x + dx, y = end.y + dy;
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && px[y * kWidth + x] == 0xFFFFFF)
          lit = true;
      }
    EXPECT_TRUE(lit);
    mgr->RemoveShape(c);
  }
}

TEST_F(Captions, StyleCopyAndHits) {
  CGRcoreCaptionText *c = caption({10, 5}, {60, 25}, "Copy me", GRjustifyRight);
  EXPECT_EQ(c->GetType(), GRshapeCaptionText);
  EXPECT_FALSE(c->IsComplete());
  EXPECT_EQ(c->GetCaptionFlags(), 0);
  takeNotices();
  c->SetColor(RGB(0, 255, 0));  // incomplete: nobody hears of it
  EXPECT_TRUE(takeNotices().empty());
  EXPECT_EQ(c->m_textColor, RGB(0, 255, 0));
  // Placed by the program: never hit.
  int inside = -1;
  EXPECT_EQ(twinOf(c)->HitTest(120, 70, &inside), 0);
  EXPECT_FALSE(twinOf(c)->BeginEdit(&wnd, 0, 120, 70));
  CGRcoreCaptionText copy;
  ASSERT_TRUE(copy.CopyFrom(c));
  EXPECT_TRUE(copy.IsComplete());
  EXPECT_EQ(copy.GetText(), "Copy me");
  EXPECT_EQ(copy.m_textColor, RGB(0, 255, 0));
  EXPECT_EQ(copy.m_font.lfHeight, GRtextHeight(9));
  EXPECT_EQ(copy.GetPointCount(), 3);
  EXPECT_EQ(copy.GetJustification(), GRjustifyRight);
  CGRcore *made = mgr->NewShape(GRshapeCaptionText);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(), GRshapeCaptionText);
  delete made;
}

}  // namespace
