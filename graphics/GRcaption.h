// Caption texts (type 9): presentation-state text laid out in a box given
// by two image corners, so box and text turn and mirror with the view, with
// an optional leader line to an anchor point. The model is an open polyline
// (points 0 and 1 the first corner, 2 the opposite corner, 3 the anchor);
// the text is drawn over a one-pixel shadow in the inverse colour.
#pragma once

#include <string>

#include "graphics/GRpoly.h"
#include "graphics/GRtext.h"

// Caption flag bits.
enum : BYTE {
  GRcaptionFit = 2,  // the font is scaled to fit the box
  GRcaptionFlagsInitial = 4,
};

// Horizontal alignment of the text.
enum { GRjustifyLeft = 0, GRjustifyCentre = 1, GRjustifyRight = 2 };

// How the text frame lies in the window, from the first corner A towards
// the opposite corner B.
enum {
  GRcaptionUpright = 0,        // B right of and below A
  GRcaptionClockwise = 1,      // B left of (or level with) and below A
  GRcaptionAnticlockwise = 2,  // B right of and above (or level with) A
  GRcaptionHalfTurn = 3,
};

// Limits of a fitted caption font's height.
enum { GRcaptionMinHeight = 8, GRcaptionMaxHeight = 36 };

class CGRcoreCaptionText : public CGRcorePoly, public GRtextStyle {
  DECLARE_DYNCREATE(CGRcoreCaptionText)
 public:
  enum { CornerA = 1, CornerB = 2, Anchor = 3 };
  explicit CGRcoreCaptionText(COLORREF color = RGB(255, 0, 0), int points = 0);

  int GetType() override { return GRshapeCaptionText; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  BOOL SetColor(COLORREF color) override;
  void SetTextSize(int points) override { storeTextSize(*this, points); }
  BOOL CopyFrom(CGRcore *other) override;

  void SetText(LPCSTR text) { storeText(*this, text); }
  // Set directly by the presentation-state import: no notification, no
  // redraw.
  BYTE GetCaptionFlags() const { return m_captionFlags; }
  void SetCaptionFlags(BYTE flags) { m_captionFlags = flags; }
  int GetJustification() const { return m_justification; }
  void SetJustification(int justification) { m_justification = justification; }

  BYTE m_captionFlags = GRcaptionFlagsInitial;
  int32_t m_justification = GRjustifyLeft;
};

class CGRuiCaptionText : public CGRuiPolyLine {
  DECLARE_DYNCREATE(CGRuiCaptionText)
 public:
  BOOL Draw(CDC *dc) override;
  // Drawn over the whole box, so any part of it repaints the text.
  BOOL IntersectsRect(const RECT &r) override;
  BOOL AttachWithFont(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush,
                      const LOGFONTA &font);

  // The world transform and the text rectangle (in the text's frame) of the
  // box A-B; one of the GRcaption turn codes. Needs three points.
  int TextFrame(XFORM &xform, CRect &text) const;

  CFont m_font;
  // What the last Draw did: the fitted font height (0: the model's font) and
  // the leader line in window coordinates.
  int m_fittedHeight = 0;
  BOOL m_hasLeader = FALSE;
  CPoint m_leaderStart{0, 0};
  CPoint m_leaderEnd{0, 0};

 private:
  CGRcoreCaptionText *caption() const { return static_cast<CGRcoreCaptionText *>(m_core); }
};
