// Text boxes (type 8): a text in a box whose top-left corner is anchored at
// an image point and whose size is kept in window pixels, so the text stays
// readable at every zoom. Users draw the box and type into an edit control
// opened over it (CGRtextEdit); measurements fill program-placed boxes that
// fit their text and stay inside the tile. Texts are UTF-8.
#pragma once

#include <string>

#include "graphics/GRframe.h"
#include "graphics/GRpointShape.h"
#include "platform/mfc/afxcmn.h"

// The system's icon-title font with its height set for a size in points on
// the screen (-MulDiv(points, LOGPIXELSY, 72)).
LOGFONTA GRtextFont(int points);
// Character height of a size in points on the screen, as a LOGFONT height.
LONG GRtextHeight(int points);
// Deletes the font and creates it from the record.
BOOL GRmakeFont(CFont &font, const LOGFONTA &logFont);

// Text flag bits.
enum : BYTE {
  GRtextKeepInside = 1,  // with GRtextFit: the box is kept inside the tile
  GRtextFit = 2,         // the box takes the size of the text
  GRtextEditable = 4,    // the user may open the editor
  GRtextFlagsInitial = GRtextEditable,
};

// Hit code of an editable box placed by the program: a double click opens
// it, a press never selects it.
enum { GRtextHitEditable = 4 };

// DrawText format of a text box: word break, expand tabs, no prefix.
enum : UINT { GRtextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX };

class CGRuiText;
class CGRtextEdit;

// A new twin of a text shape with its font, or null (the twin deleted)
// when it cannot be attached.
template <class Twin>
CGRui *GRmakeTextTwin(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush,
                      const LOGFONTA &font) {
  Twin *twin = new Twin;
  if (!twin->AttachWithFont(core, frame, pen, brush, font)) {
    delete twin;
    return nullptr;
  }
  return twin;
}

// What text boxes and captions hold beside their geometry: the text's
// colour, a box size in window pixels, its font (ANSI record) and the text.
class GRtextStyle {
 public:
  enum { InitialBoxWidth = 20, InitialBoxHeight = 10 };
  GRtextStyle(COLORREF color, int points) : m_textColor(color), m_font(GRtextFont(points)) {}
  const std::string &GetText() const { return m_text; }
  void GetLogFont(LOGFONTA &out) const { out = m_font; }

  COLORREF m_textColor;
  int32_t m_boxWidth = InitialBoxWidth;
  int32_t m_boxHeight = InitialBoxHeight;
  LOGFONTA m_font;
  std::string m_text;

 protected:
  // The steps of the shapes' setters: the text (null as empty), the font
  // height for a size in points, each telling the shape's observers and
  // owner (code 5); a new size also re-makes every twin's font.
  void storeText(CGRcore &shape, LPCSTR text);
  void storeTextSize(CGRcore &shape, int points);
  void copyStyle(const GRtextStyle &other) { *this = other; }
};

class CGRcoreText : public CGRcorePoint, public GRtextStyle {
  DECLARE_DYNCREATE(CGRcoreText)
 public:
  explicit CGRcoreText(COLORREF color = RGB(255, 0, 0), int points = 0);
  // An edit still open on one of the twins is dropped first.
  ~CGRcoreText() override;

  int GetType() override { return GRshapeText; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  BOOL SetColor(COLORREF color) override;
  void SetTextSize(int points) override { storeTextSize(*this, points); }
  BOOL CopyFrom(CGRcore *other) override;

  // The twins show the text at their next paint.
  void SetText(LPCSTR text) { storeText(*this, text); }
  // Set directly: no notification, no redraw.
  BYTE GetTextFlags() const { return m_textFlags; }
  void SetTextFlags(BYTE flags) { m_textFlags = flags; }
  BOOL IsEditable() const { return (m_textFlags & GRtextEditable) != 0; }
  BOOL IsFitted() const { return (m_textFlags & GRtextFit) != 0; }

  BYTE m_textFlags = GRtextFlagsInitial;
};

class CGRuiText : public CGRui {
  DECLARE_DYNCREATE(CGRuiText)
 public:
  // Ends an open edit first: the typed text is kept while the shape lives
  // on (its frame or key went) and dropped when the shape is being deleted.
  ~CGRuiText() override;

  int GetHandleCount() override { return CGRtracker::HandleCount; }
  int GetPointCount() override { return CGRtracker::HandleCount; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  // Nothing while editing: the editor is asked to paint itself again.
  BOOL Draw(CDC *dc) override;
  // While editing, the editor's area counts too.
  BOOL IntersectsRect(const RECT &r) override;
  int DrawHandles(CDC *dc) override;
  // Inside the box: 15 for a box drawn by the user, 4 for an editable one
  // placed by the program, else 0.
  int HitTest(int x, int y, int *inside) override;
  BOOL BeginEdit(CWnd *view, UINT flags, int x, int y) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL FixDegenerate() override { return FitBox(); }
  BOOL UpdateBounds() override { return FALSE; }
  BOOL BuildRegion() override { return FALSE; }

  BOOL AttachWithFont(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush,
                      const LOGFONTA &font);
  BOOL SetFont(const LOGFONTA &font);
  // Width and height of the text in the twin's font on dc: lines broken as
  // DrawText breaks them, the widest line and the sum of the line heights.
  CSize MeasureText(CDC *dc);
  // The normalised rectangle becomes the bounds; TRUE when they changed.
  BOOL SetBounds(const RECT &r);
  BOOL FitBox();
  void KeepInsideTile();
  // A label of the program moves to the first place inside the tile clear
  // of the frame's other labels and kept-clear areas; it stays where it is
  // when there is none.
  void KeepClearOfOthers();
  void traceLabelBox(const CRect &box);
  BOOL OpenEditor(CWnd *view);
  // FALSE when the twin did not outlive the change (the owner, told of the
  // text, may delete the shape).
  BOOL ApplyEditedText(LPCSTR text, const RECT &r, CWnd *view);
  // The editor ended: the twin's text is drawn again.
  void EditorEnded() {
    m_editor = nullptr;
    m_editing = 0;
  }
  // Ends an open edit on behalf of the twin (keeping or dropping the text).
  void DropEditor(BOOL keep);
  CGRtextEdit *GetEditor() const { return m_editor; }
  BOOL IsEditing() const { return m_editing != 0; }

  int32_t m_fitGuard = 0;
  int32_t m_handle = 4;
  CFont m_font;
  int32_t m_editing = 0;
  int32_t m_outline = 0;
  GRlife m_life;

 private:
  CGRcoreText *text() const { return static_cast<CGRcoreText *>(m_core); }
  // |font height| of the twin's font (the realised cell height for a
  // height of 0).
  int fontHeight();
  CGRtextEdit *m_editor = nullptr;
  // The font was made for a whole-layout paint's tile extent.
  bool m_scaledFont = false;
};

// The in-place editor: a multi-line edit control over the box, a child of
// the view's parent frame. It ends once (Return, focus lost, deactivation
// keep the text; Escape drops it), destroys its window and deletes itself
// after the window's last message.
class CGRtextEdit : public CEdit {
  DECLARE_DYNAMIC(CGRtextEdit)
 public:
  BOOL Create(CGRuiText *twin, const RECT &rect, LPCSTR text, CWnd *view, CGRuiManager *frame,
              CFont *font);
  BOOL PreTranslateMessage(MSG *msg) override;
  void EndEdit(BOOL keep);
  // The control's window rectangle in the view's client coordinates.
  BOOL GetAreaInView(CRect &area) const;
  // The twin is being destroyed: ends the edit without it.
  void TwinGone(BOOL keep);
  CGRuiText *GetTwin() const { return m_twin; }

  // Editors open now plus one: the next editor's control id.
  static int NextControlId();

  CGRuiText *m_twin = nullptr;
  HWND m_view = nullptr;  // a handle: the view's object may be a temporary one
  CGRuiManager *m_frame = nullptr;

 protected:
  void PostNcDestroy() override;
  afx_msg void OnDestroy();
  afx_msg void OnKillFocus(CWnd *newWnd);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  // The text changed: the control grows to show all of it.
  afx_msg void OnTextChanged();
  DECLARE_MESSAGE_MAP()

 private:
  // Applies or drops the text, gives the twin back its drawing, and with
  // destroy the window; the first call only.
  void finish(BOOL keep, bool destroy);
  bool m_ended = false;
  bool m_window = false;
};
