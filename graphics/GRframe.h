// A frame: one image as displayed in one tile of a view. CGRuiManager keeps
// the twins shown there (drawing order, selection) and the placement;
// CGRframe adds the window/image transforms of the eight display
// orientations and the mouse state machine.
#pragma once

#include <vector>

#include "graphics/GRui.h"

// Placement of one view key: tile (clip and hit area) and image rectangle
// (where the whole image lies), window coordinates.
struct GRframeGeometry {
  RECT tile;
  RECT image;
};

// Converts a window coordinate computed in floating point: a value within
// 1e-6 of an integer is that integer, then it is truncated toward zero and
// saturated to the int range (non-finite values give 0).
int GRtoWindow(double v);

// Orientations 3, 5, 6 and 7 show the image's x along the window's y.
bool GRorientationSwapsAxes(int orientation);

// Tools shown with the tool cursor: 1 to 14 except the caption text.
BOOL GRtoolHasCursor(int tool);

class CGRuiManager : public CObject {
  DECLARE_DYNCREATE(CGRuiManager)
 public:
  ~CGRuiManager() override;

  virtual void ImageToView(double x, double y, int width, int height, POINT &out);
  virtual void ImageDeltaToView(double dx, double dy, int width, int height, POINT &out);
  virtual void ViewToImage(int x, int y, int width, int height, double &outX, double &outY);
  virtual void ViewDeltaToImage(POINT delta, int width, int height, double &outX, double &outY);
  virtual void InvalidateObject(CGRui *twin);
  virtual void InvalidateRect(const RECT &r);
  virtual void RemoveObject(CGRui *twin);

  BOOL SetPlacement(const RECT &tile, const RECT &image, const GRviewKey &key);
  void SetGeometry(const RECT &tile, const RECT &image, int orientation);
  BOOL TileContains(int x, int y) const;
  BOOL IntersectsTile(const RECT &r) const;
  void AppendObject(CGRui *twin);
  void AddObject(CGRui *twin, BOOL select);
  void Select(CGRui *twin, BOOL notify, BOOL extend);
  BOOL ClearSelection();
  BOOL DeleteSelection();
  void RemoveAndDelete(CGRui *twin);
  void Deselect(CGRui *twin);
  BOOL IsSelected(CGRui *twin) const;
  CGRui *GetFirstSelected() const;
  int GetSelectionCount() const { return static_cast<int>(m_selection.GetCount()); }
  void RemoveAll();
  // Hit tests forgive a miss by a few window pixels (exact hits first).
  int HitTestObjects(int x, int y, CGRui *&twin);
  // The selected shape whose handle is at (x, y) (index and kind of the
  // handle) or the shape hit there (kind GRkindInside); null when none.
  CGRui *PickHandleOrObject(int x, int y, int *index, int *kind);
  CGRui *FindHandleOrObject(int x, int y, int &kind);
  void GetSelectedShapes(CObList &list) const;
  CGRui *FindTwinOfShape(CGRcore *core) const;
  void BringToFront(const CObList &cores);
  void SendToBack(const CObList &cores);
  void SetSelectionColor(COLORREF color);
  void SetSelectionLineWidth(int width);
  void SetSelectionTextSize(int points);
  void SetSelectionArrowStyle(int style);
  void DrawObjects(CDC *dc, const RECT &update);

  // Area a twin covers on screen: with handles when selected, else with its
  // pen.
  CRect AreaOf(CGRui *twin);
  // Areas the program's labels keep clear of (window coordinates, such as
  // the view's calliper); a change lays the twins out again at the next
  // paint.
  void SetKeepClear(const std::vector<CRect> &areas);
  std::vector<CRect> m_keepClear;

  CRect m_tile{0, 0, 0, 0};
  CRect m_image{0, 0, 0, 0};
  BOOL m_geometryChanged = FALSE;
  int m_orientation = 0;
  GRviewKey m_key;
  CObList m_objects{10};
  CObList m_selection{10};

 private:
  // Exactly at (x, y): the first shape whose hit code is not 0 (and the
  // code), and the selected shape with a handle there.
  CGRui *objectAt(int x, int y, int &code);
  CGRui *handleAt(int x, int y, int *index, int *kind);
};

// Drag states.
enum {
  GRdragIdle = 0,
  GRdragCreate = 1,
  GRdragMove = 2,
  GRdragPoint = 3,
  GRdragHorizontal = 4,
  GRdragVertical = 5,
  GRdragDiagonalDown = 6,
  GRdragDiagonalUp = 7,
  GRdragSpecial = 8,
};

class CGRframe : public CGRuiManager {
  DECLARE_DYNCREATE(CGRframe)
 public:
  ~CGRframe() override;

  void ImageToView(double x, double y, int width, int height, POINT &out) override;
  void ImageDeltaToView(double dx, double dy, int width, int height, POINT &out) override;
  void ViewToImage(int x, int y, int width, int height, double &outX, double &outY) override;
  void ViewDeltaToImage(POINT delta, int width, int height, double &outX, double &outY) override;
  void InvalidateObject(CGRui *twin) override;
  void InvalidateRect(const RECT &r) override;
  void RemoveObject(CGRui *twin) override;

  BOOL Init(CGRmanager *manager, const RECT &tile, const RECT &image, const GRviewKey &key);

  // Mouse entry points; non-zero when consumed. Without an image size or
  // with an empty image rectangle nothing is consumed.
  int OnLButtonDown(UINT flags, int x, int y);
  int OnLButtonUp(UINT flags, int x, int y);
  int OnMouseMove(UINT flags, int x, int y);
  int OnLButtonDblClk(CWnd *view, UINT flags, int x, int y);
  int OnRButtonUp(UINT flags, int x, int y);
  int OnButtonPress(UINT flags, int x, int y);
  int Cancel();
  int CancelOrDelete();
  BOOL SetDragCursor();

  void SetDragState(int state);
  int GetDragState() const { return m_drag; }
  // Back to idle without notifying and without touching the shapes; the
  // capture and the cursor clip are released.
  void AbandonDrag();

  BOOL CreateShapeAt(int x, int y);
  BOOL SelectAt(int x, int y, BOOL extend);
  BOOL MoveSelectionTo(int x, int y);
  BOOL ResizeStep(int x, int y);
  BOOL CancelResize();
  void SetStateCursor(int state);
  BOOL UpdateHoverCursor(int x, int y);
  // The image size is known and the image rectangle is not empty.
  BOOL IsUsable() const;

  CGRmanager *m_manager = nullptr;
  int m_drag = GRdragIdle;
  CPoint m_press{0, 0};
  CPoint m_last{0, 0};
  int m_handle = -1;
  BOOL m_changed = FALSE;
  int m_kind = GRkindNone;

 private:
  CPoint clampToTile(int x, int y) const;
  // Ends a creation: idle, then each selected twin fixes a degenerate shape
  // and, with an event, tells its core.
  void endDrag(int event, BOOL onlyWhenChanged);
  // A shape the user made, moved or resized in this frame.
  void shapeChanged(CGRui *twin);
  // One creation step of twin, its area painted again before and after.
  BOOL dragTwin(CGRui *twin, CWnd *owner, int x, int y, int phase, UINT flags);
};
