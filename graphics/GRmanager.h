// The annotations of one displayed document: model shapes in image pixel
// coordinates, one frame per displayed image (view key), the drawing tool
// and the owner window that hears of every created, changed and deleted
// shape. Shared by reference count between a view and its tiles.
#pragma once

#include <functional>

#include "graphics/GRframe.h"

using GRframeMap = CMap<GRviewKey, const GRviewKey &, CGRframe *, CGRframe *>;
using GRplacementMap = CMap<GRviewKey, const GRviewKey &, GRframeGeometry, const GRframeGeometry &>;

// Manager flag bits.
enum { GRmanagerClipped = 1, GRmanagerObserverAllImages = 2 };

class CGRcoreGroup;

class CGRmanager : public CObject {
  DECLARE_DYNCREATE(CGRmanager)
 public:
  CGRmanager();
  ~CGRmanager() override;

  void AddRef() { ++m_refs; }
  // Deletes the manager at 0; the new count.
  int Release();
  int SetOwner(CWnd *owner, int imageWidth, int imageHeight);
  HWND GetOwner() const { return m_owner; }
  // The owner window while it exists.
  HWND LiveOwner() const;

  void SelectTool(int code, BOOL toggle);
  void SelectMeasureTool(int code, GRshapeObserver *observer, BOOL allImages);
  int GetPendingMeasureKind();
  void DropPendingMeasure(BOOL deleteIt);
  int GetTool() const { return m_tool; }

  virtual CGRcore *NewShape(int code);
  virtual BOOL CloneShapes(CObList &source, CObList &destination);
  CGRcore *CreateShape(int code, const GRviewKeyList &keys, BOOL allImages, BOOL byUser, double x,
                       double y);
  CGRui *CreateShapeAtMouse(CGRframe *frame, int x, int y);
  void RemoveShape(CGRcore *shape);
  void RemoveAllShapes(CWnd *toInvalidate);
  void RemoveFromShapeList(CGRcore *shape);
  void AppendShape(CGRcore *shape);
  BOOL GetShapes(CObList &list);
  void NotifyAllShapes(int code);
  int CountShapesWithMeasureKind(int kind);

  void SetViewKeys(const GRviewKeyList &keys);
  void SetViewKeysAndSync(const GRviewKeyList &keys);
  BOOL UpdateFrames(const GRplacementMap &placements);
  BOOL CreateFrame(const GRviewKey &key, const RECT &tile, const RECT &image);
  BOOL AddAllShapesToFrame(CGRframe *frame);
  BOOL AddShapeToOtherFrames(CGRcore *shape, CGRframe *except);
  void DrawFrames(CDC *dc, const RECT &update);
  // Each frame's labels keep clear of those areas that meet its tile.
  void SetLabelKeepClear(const std::vector<RECT> &areas);
  int GetActiveOrientation();
  int GetSelectionCount();
  void GetSelectedShapes(CObList &list);
  int CloneForView(CGRmanager *source, const GRviewKey &key, CWnd *owner);

  // Editing commands over the shapes selected in the active frame (most
  // recently selected first); the apply operations use the current drawing
  // settings and do nothing without an active frame.
  void ApplyColorToSelection();
  void ApplyLineWidthToSelection();
  void ApplyTextSizeToSelection();
  void ApplyArrowStyleToSelection();
  BOOL GroupSelection();
  void UngroupSelection();
  // Empties the shape clipboard, then copies the selection into it.
  BOOL CopySelection();
  void BringSelectionToFront();
  void SendSelectionToBack();
  // Directions as the active frame shows them: 1 counter-clockwise or top
  // to bottom, 2 clockwise or left to right. TRUE without an active frame;
  // FALSE without a selection or when a shape refused.
  virtual BOOL RotateSelection(int direction);
  virtual BOOL MirrorSelection(int direction);
  // Restricts the selected shapes to the active frame's image (single) or
  // spreads them over every image of the view; shapes with observers stay.
  void SetSelectionSingleImage(BOOL single);
  // A group of the shapes free of observers that can join the first of
  // them, in the shape list and shown in every frame; null when none.
  CGRcoreGroup *MakeGroup(CObList &shapes);

  virtual int SelectAtPoint(CWnd *wnd, UINT flags, int x, int y);
  virtual int OnRButtonUp(CWnd *wnd, UINT flags, int x, int y);
  virtual int OnLButtonDown(CWnd *wnd, UINT flags, int x, int y);
  virtual int ActivateFrameAt(CWnd *wnd, int x, int y);
  virtual int OnLButtonUp(CWnd *wnd, UINT flags, int x, int y);
  virtual int OnLButtonDblClk(CWnd *wnd, UINT flags, int x, int y);
  virtual int OnMouseMove(CWnd *wnd, UINT flags, int x, int y);
  virtual int CancelOperation(CWnd *wnd);
  virtual int OnSetCursor(CWnd *wnd);
  virtual int DeleteSelection(CWnd *wnd);

  // The active frame, the frame of a key, and its drag state.
  CGRframe *GetActiveFrame() const { return m_active; }
  CGRframe *GetFrame(const GRviewKey &key) const;
  int GetDragState() const;
  void SetDragState(int state);

  // Capture for the owner and clip the cursor to the image rectangle
  // (screen coordinates); only the taker releases both.
  void CaptureMouse(const RECT &image);
  void ReleaseMouse();
  // Asks every shape's twins to re-sync and redraw; code 1 first when an
  // orientation changed.
  void RefreshAllShapes(BOOL orientationChanged);
  void InvalidateWindow(const RECT *r, BOOL erase);

  int m_refs = 1;
  int m_flags = 0;
  HWND m_owner = nullptr;
  CObList m_shapes{10};
  CGRframe *m_active = nullptr;
  GRviewKeyList m_keys{10};
  GRframeMap m_frames{10};
  int m_tool = GRshapeNone;
  int m_paintExtent = 0;
  int m_paintPenWidth = 0;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  GRshapeObserver *m_observer = nullptr;

 private:
  enum Route { RouteSelect, RouteDown, RouteDblClk, RouteUp, RouteMove, RouteRUp };
  int route(Route kind, CWnd *wnd, UINT flags, int x, int y);
  CGRframe *frameAt(int x, int y) const;
  void forgetActive();
  // Deletes the frames whose keys `which` accepts.
  void deleteFrames(const std::function<bool(const GRviewKey &)> &which);
  void releaseObserver();
  bool m_captured = false;
};
