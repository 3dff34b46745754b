// Cycles the frames of a bitmap strip (16 pixels wide each) through a
// window's small icon, and gives the window its own icon back afterwards.
// The frame icons it makes are its own: each is destroyed once replaced,
// and Restore destroys the last. The first icon replaced after Create,
// Restore or Reset (the window's own, or none) is remembered, never
// destroyed here, and given back by Restore. UI thread only.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CQyUIAnimatedIcon {
 public:
  static constexpr int kFrameWidth = 16;

  CQyUIAnimatedIcon() = default;
  ~CQyUIAnimatedIcon() = default;
  CQyUIAnimatedIcon(const CQyUIAnimatedIcon &) = delete;
  CQyUIAnimatedIcon &operator=(const CQyUIAnimatedIcon &) = delete;

  // False for a count of 0 or less (nothing changes). Otherwise true, even
  // when the strip cannot be loaded (stepping then does nothing).
  BOOL Create(UINT bitmapId, int frameCount, COLORREF mask);
  // Shows the current frame as the window's small icon and moves on when
  // `advance` is set. With `keep` the icon replaced is handed to the caller
  // (who destroys it, unless it is the remembered one); else null.
  HICON Step(CWnd *wnd, BOOL advance, BOOL keep);
  // Gives the window `icon`, or the remembered one when null (nothing when
  // no step ever showed a frame), and forgets the remembered icon. A frame icon it replaces (or one left behind by a
  // window already gone) is destroyed and answered as null; else the icon
  // replaced.
  HICON Restore(CWnd *wnd, HICON icon);
  // Forgets the remembered icon and deletes the frames.
  void Reset();

  int GetCurrentFrame() const { return m_current; }

 private:
  CImageList m_frames;
  int m_current = -1;
  int m_count = -99;
  HICON m_remembered = nullptr;
  BOOL m_haveRemembered = FALSE;
  // The frame icon the window shows now, owned here.
  HICON m_shown = nullptr;
};
