/*
 * Lays out and draws a caption in a box spanned by two points, turned in right-angle steps by how
 * the second corner lies from the first. The model keeps the style and text and creates an
 * on-screen twin that owns the GDI font. Draw gets a transform and an untransformed rectangle from
 * TextFrame, lets GDI turn the text, and works out the leader line in that same unturned frame.
 * The leader is drawn only once the transform is reset, because its ends are already window
 * coordinates.
 */
#include "graphics/GRcaption.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/GRmanager.h"

IMPLEMENT_DYNCREATE(CGRcoreCaptionText, CGRcorePoly)
IMPLEMENT_DYNCREATE(CGRuiCaptionText, CGRuiPolyLine)

namespace {

// DrawText formats of a caption (with the justification): drawing without
// clipping, and measuring.
const UINT kDrawFormat = DT_NOCLIP | DT_EXPANDTABS | DT_NOPREFIX;
const UINT kMeasureFormat = kDrawFormat | DT_CALCRECT;

COLORREF inverse(COLORREF c) {
  return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

XFORM makeXform(float m11, float m12, float m21, float m22, float dx, float dy) {
  XFORM x;
  x.eM11 = m11;
  x.eM12 = m12;
  x.eM21 = m21;
  x.eM22 = m22;
  x.eDx = dx;
  x.eDy = dy;
  return x;
}

CPoint mapPoint(const XFORM &x, int u, int v) {
  return CPoint(static_cast<int>(std::lround(u * x.eM11 + v * x.eM21 + x.eDx)),
                static_cast<int>(std::lround(u * x.eM12 + v * x.eM22 + x.eDy)));
}

// The transforms here are turns by right angles: their inverse is exact.
CPoint unmapPoint(const XFORM &x, POINT p) {
  // The determinant is 1 for all four transforms TextFrame builds, so the division loses nothing.
  const double det = static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
  const double px = p.x - x.eDx, py = p.y - x.eDy;
  return CPoint(static_cast<int>(std::lround((px * x.eM22 - py * x.eM21) / det)),
                static_cast<int>(std::lround((py * x.eM11 - px * x.eM12) / det)));
}

}  // namespace

// --- CGRcoreCaptionText -------------------------------------------------------------

CGRcoreCaptionText::CGRcoreCaptionText(COLORREF color, int points)
    : CGRcorePoly(color, 1, 0), GRtextStyle(color, points) {
  m_brush.lbStyle = BS_HOLLOW;
}

CGRui *CGRcoreCaptionText::CreateUI(CGRframe *frame) {
  return GRmakeTextTwin<CGRuiCaptionText>(this, frame, &m_pen, &m_brush, m_font);
}

BOOL CGRcoreCaptionText::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  // The font is rebuilt before the base call receives the redraw flag, so a repaint made there
  // already uses it.
  if (auto *t = DYNAMIC_DOWNCAST(CGRuiCaptionText, twin)) GRmakeFont(t->m_font, m_font);
  return CGRcore::ApplyStyleToUI(twin, redraw);
}

BOOL CGRcoreCaptionText::SetColor(COLORREF color) {
  m_textColor = color;
  return CGRcorePoly::SetColor(color);
}

BOOL CGRcoreCaptionText::CopyFrom(CGRcore *other) {
  // A null source or one of another class gives FALSE before any caption field changes.
  auto *source = DYNAMIC_DOWNCAST(CGRcoreCaptionText, other);
  if (!source || !CGRcorePoly::CopyFrom(other)) return FALSE;
  m_captionFlags = source->m_captionFlags;
  copyStyle(*source);
  // A copy in another view keeps its alignment.
  m_justification = source->m_justification;
  return TRUE;
}

// --- CGRuiCaptionText ---------------------------------------------------------------

BOOL CGRuiCaptionText::AttachWithFont(CGRcore *core, CGRframe *frame, const LOGPEN *pen,
                                      const LOGBRUSH *brush, const LOGFONTA &font) {
  return CGRui::Attach(core, frame, pen, brush) && GRmakeFont(m_font, font);
}

BOOL CGRuiCaptionText::IntersectsRect(const RECT &r) {
  CRect bounds, meet;
  GetBoundsWithPen(bounds);
  // IntersectRect finds nothing for a rectangle without width or height. Bounds running from 10 to
  // 10 become 10 to 11 and can be hit.
  bounds.InflateRect(0, 0, 1, 1);
  return meet.IntersectRect(&bounds, &r);
}

// Example: A (100,50) and B (60,150) give centre (80,100), w 40, h 100 and the clockwise case. The
// text rectangle is (30,80)-(130,120), and with offsets 180 and 20 its top left maps to (100,50),
// which is A, and its bottom right to (60,150), which is B.
int CGRuiCaptionText::TextFrame(XFORM &xform, CRect &text) const {
  const POINT a = m_points[CGRcoreCaptionText::CornerA];
  const POINT b = m_points[CGRcoreCaptionText::CornerB];
  const int cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const int w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
  CRect box(a.x, a.y, b.x, b.y);
  box.NormalizeRect();
  // The sides are swapped about the same centre. Right and bottom are left and top plus the full
  // size, so an odd side such as 5 does not shrink to 4.
  const CRect turned(cx - h / 2, cy - w / 2, cx - h / 2 + h, cy - w / 2 + w);
  const bool right = b.x > a.x, below = b.y > a.y;
  const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
  int turn;
  if (right && below) {
    xform = makeXform(1, 0, 0, 1, 0, 0);
    text = box;
    turn = GRcaptionUpright;
  } else if (below) {  // (u, v) -> (-v, u) about the centre
    xform = makeXform(0, 1, -1, 0, fx + fy, fy - fx);
    text = turned;
    turn = GRcaptionClockwise;
  } else if (right) {  // (u, v) -> (v, -u)
    xform = makeXform(0, -1, 1, 0, fx - fy, fy + fx);
    text = turned;
    turn = GRcaptionAnticlockwise;
  } else {
    xform = makeXform(-1, 0, 0, -1, 2 * fx, 2 * fy);
    text = box;
    turn = GRcaptionHalfTurn;
  }
  text.NormalizeRect();
  return turn;
}

BOOL CGRuiCaptionText::Draw(CDC *dc) {
  CGRcoreCaptionText *model = caption();
  if (!dc || !model || !model->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  // Cleared before the point-count return, so a caption without a box keeps no results of an
  // earlier drawing.
  m_fittedHeight = 0;
  m_hasLeader = FALSE;
  if (GetPointCount() <= CGRcoreCaptionText::CornerB) return TRUE;  // no box yet
  const HDC h = dc->m_hDC;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  CFont *oldFont = dc->SelectObject(&m_font);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  const COLORREF oldColor = dc->GetTextColor();

  XFORM xform;
  CRect rect;
  TextFrame(xform, rect);
  // World transforms work only in advanced mode, and GDI refuses to leave that mode until the
  // transform is identity again, hence the order of the two resets below.
  const int oldGraphicsMode = ::SetGraphicsMode(h, GM_ADVANCED);
  ::SetWorldTransform(h, &xform);

  const std::string &text = model->m_text;
  const int length = static_cast<int>(text.size());
  const UINT justify = static_cast<UINT>(model->m_justification);
  // Declared at this level because the drawing and the leader measurement below still use it while
  // it is selected.
  CFont fitted;
  if (model->m_captionFlags & GRcaptionFit) {
    CRect measured = rect;
    dc->DrawText(text.c_str(), length, &measured, justify | kMeasureFormat);
    // The tighter direction decides. Text of 400x60 in a 200x40 box gives r = 2, so a height of 24
    // becomes 12; small text is enlarged, up to the upper limit.
    const double r = std::max(static_cast<double>(measured.Width()) / rect.Width(),
                              static_cast<double>(measured.Height()) / rect.Height());
    // An empty text or box gives 0, infinity or NaN: the model's font stays.
    if (std::isfinite(r) && r > 0) {
      LOGFONTA lf = model->m_font;
      const double height = std::trunc(std::abs(lf.lfHeight) / r + 0.5);
      lf.lfHeight = static_cast<LONG>(
          std::clamp(height, double(GRcaptionMinHeight), double(GRcaptionMaxHeight)));
      // If creation fails, m_font stays selected and the fitted height stays 0.
      if (fitted.CreateFontIndirect(&lf)) {
        dc->SelectObject(&fitted);
        m_fittedHeight = lf.lfHeight;
      }
    }
  }

  CRect shadow = rect;
  // The offset is in the text's frame, so a clockwise caption has its shadow down and to the left
  // in the window.
  shadow.OffsetRect(1, 1);
  dc->SetTextColor(inverse(model->m_textColor));
  dc->DrawText(text.c_str(), length, &shadow, justify | kDrawFormat);
  dc->SetTextColor(model->m_textColor);
  CRect drawn = rect;
  dc->DrawText(text.c_str(), length, &drawn, justify | kDrawFormat);

  if (GetPointCount() > CGRcoreCaptionText::Anchor) {
    const POINT anchor = m_points[CGRcoreCaptionText::Anchor];
    // Measured again because fitting may have changed the font; only the top and bottom are used.
    CRect extent = rect;
    dc->DrawText(text.c_str(), length, &extent, justify | kMeasureFormat);
    // The start in the text's frame, then through the transform; the line
    // ends on the anchor's own window position.
    const CPoint p = unmapPoint(xform, anchor);
    int sx = rect.left;
    if (model->m_justification == GRjustifyRight)
      sx = rect.right;
    else if (model->m_justification == GRjustifyCentre)
      sx = (rect.left + rect.right) / 2;
    // With text from 80 to 110, an anchor at 140 starts the line at 110, one at 60 starts it at
    // 80, and one level with the text starts it at the middle, 95.
    int sy = (extent.top + extent.bottom) / 2;
    if (p.y > extent.bottom)
      sy = extent.bottom;
    else if (p.y < extent.top)
      sy = extent.top;
    m_leaderStart = mapPoint(xform, sx, sy);
    m_leaderEnd = anchor;
    m_hasLeader = TRUE;
  }

  ::ModifyWorldTransform(h, nullptr, MWT_IDENTITY);
  ::SetGraphicsMode(h, oldGraphicsMode);
  if (m_hasLeader) {
    dc->MoveTo(m_leaderStart);
    dc->LineTo(m_leaderEnd);
  }
  dc->SetTextColor(oldColor);
  if (oldBrush) dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
  if (oldFont) dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
  return TRUE;
}
