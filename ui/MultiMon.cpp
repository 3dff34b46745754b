#include "ui/MultiMon.h"

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"

HDC MultiMonGetDC(void) { return GetDC(nullptr); }

void MultiMonReleaseDC(HDC dc) { ReleaseDC(nullptr, dc); }

BOOL MultiMonGetWorkArea(RECT *rect, BOOL wholeScreen) {
  if (!rect) return TRUE;
  if (wholeScreen)
    SetRect(rect, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  else
    SystemParametersInfoA(SPI_GETWORKAREA, 0, rect, 0);
  return TRUE;
}

namespace {
BOOL highDefScreen = FALSE;
}  // namespace

BOOL MultiMonIsHighDef(void) { return highDefScreen; }

void MultiMonSetHighDef(BOOL highDef) { highDefScreen = highDef ? TRUE : FALSE; }
