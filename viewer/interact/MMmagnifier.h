// The magnifying glass: a small resizable child window of a mosaic view that
// shows the view's mosaic enlarged 2 to 8 times around the point under it.
// Dragging anywhere in it moves it; its right-click popup picks the factor or
// closes it. UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"

class CDIBlayout;

// Commands of the glass: its popup's close item and factors (id = base +
// factor), and the view's open-or-close command.
enum : UINT {
  ID_MM_MAGNIFIER_CLOSE = 101,
  ID_MM_MAGNIFIER_ZOOM_BASE = 100,
  ID_MM_MAGNIFIER_TOGGLE = 38006,
};

// What the glass reads of its parent view. The parent window given to
// CMMmagnifierWnd::Create must implement it.
class CMMmagnifierSource {
 public:
  virtual ~CMMmagnifierSource() = default;
  // The view's layout bitmap; null without one.
  virtual CDIBlayout *GetMagnifierLayout() = 0;
  // Where the layout's bitmap lies in the view's client area.
  virtual POINT GetMagnifierLayoutOffset() { return POINT{0, 0}; }
  // After the user moved, sized or zoomed the glass.
  virtual void OnMagnifierChanged() {}
};

class CMMmagnifierWnd : public CWnd {
 public:
  static constexpr int32_t kMinZoom = 2, kMaxZoom = 8;
  // Smallest window side, and the step of its width.
  static constexpr int32_t kMinSide = 8, kWidthStep = 4;
  static constexpr UINT kChildId = 0xE900;
  static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_THICKFRAME;

  CMMmagnifierWnd();
  ~CMMmagnifierWnd() override;
  CMMmagnifierWnd(const CMMmagnifierWnd &) = delete;
  CMMmagnifierWnd &operator=(const CMMmagnifierWnd &) = delete;

  // parent must implement CMMmagnifierSource (creation fails otherwise).
  BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT &rect, CWnd *parent,
              UINT id, void *context = nullptr) override;
  // Renders the enlarged copy of the parent's mosaic anew (after a window or
  // level change, say). 1, or 0 when it failed: the parent is then asked once
  // to close the glass (command 38006 posted).
  int32_t Refresh();

  int32_t GetZoom() const { return m_zoom; }
  // 0, factor kept, outside kMinZoom..kMaxZoom; else the factor and a refresh.
  int32_t SetZoom(int32_t factor);
  POINT GetCenter() const { return m_center; }
  CDIBlayout *GetLayout() const { return m_layout; }
  // The centre for a window rectangle (parent client coordinates): its middle,
  // kept where the enlarged part stays inside the parent's client area.
  POINT ComputeCenter(const RECT &window) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg void OnCloseGlass();
  afx_msg void OnZoom(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  void onWindowPosChanging(WINDOWPOS *pos);
  void showZoomMenu(POINT screen);
  void askToClose();
  // The client size of a window of that size with the glass's styles, width
  // rounded up to kWidthStep.
  SIZE clientSizeFor(int32_t width, int32_t height) const;

  POINT m_center{0, 0};
  CDIBlayout *m_layout = nullptr;  // owned
  int32_t m_zoom = kMinZoom;
  bool m_movedOrSized = false;
  bool m_closeAsked = false;
  CMMmagnifierSource *m_source = nullptr;
};
