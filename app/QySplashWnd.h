// The start-up picture: a top-most window over the main window, centred on
// it, until it is clicked (or the main window goes). Bitmap 1004 (8 bits,
// its own colour table) on a palette display, else 1003, both from the
// executable. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mfc/afxwin.h"

class CSplashWindow : public CWnd {
 public:
  enum : UINT { kTrueColourBitmap = 1003, kPaletteBitmap = 1004 };

  CSplashWindow() = default;
  // Loads the picture and makes the window, owned by frame; false when the
  // picture does not load or the window cannot be made.
  BOOL Create(CWnd *frame);
  // The splash window on screen, or null.
  static CSplashWindow *Current();

 protected:
  using CWnd::Create;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  // The palette display's painting from the executable's 1004.
  void PaintWithPalette(CDC &dc);
  // Loads the picture into m_bitmap; false when it does not load.
  BOOL LoadPicture();

  CBitmap m_bitmap;
  BITMAP m_size{};
};

// Shows the splash over frame when start-up allows it and none is shown.
void ShowSplash(CWnd *frame);

// A logical palette from a packed DIB of bytes bytes (header, colour table,
// pixels): one entry per colour of a bitmap of 8 bits or fewer (the
// header's colours-used count when set), at most 256 and no more than the
// block holds. Null (count 0) without colour table. count may be null.
HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER *info, size_t bytes, int32_t *count);
