/*
 * Treats the primary screen as a row of equal vertical slices, one per configured screen, and
 * places windows and points on them. The screen count and the HighDef flag are the only state;
 * MultiMonLoadSettings or the setters change them and the other functions read them. Slices are
 * calculated from the system metrics on each call, so a new count applies at once, but windows
 * already placed do not move.
 */
#include "ui/MultiMon.h"

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/registry/registry.h"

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

namespace {

// Screens are vertical slices of the primary screen; until the screen
// configuration is read at start-up there is one, the whole primary screen.
// A configuration may name up to 16 screens, but the tile tables of the
// child frames hold 8.
constexpr int kMaxConfiguredScreens = 16;
constexpr int kMaxScreens = 8;
// Stays within 1..8 on every path that sets it, which keeps the division in screenSlice away from
// zero.
int screenCount = 1;

constexpr char kMultiMonKey[] = "Software\\KORVENT\\Qyvu\\MultiMon";
constexpr char kDualScreen[] = "DualScreen";
constexpr char kNumberOfScreens[] = "NumberOfScreens";
constexpr char kHighDef[] = "HighDef";

// A value of another type or size counts as absent, so callers use the output only after true.
bool readDword(HKEY key, const char *name, DWORD *value) {
  DWORD type = 0, size = sizeof *value;
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

RECT screenSlice(int screen) {
  // The division rounds down: 1920 over 7 screens gives slices of 274, and the last 2 columns
  // belong to none.
  const int width = GetSystemMetrics(SM_CXSCREEN) / screenCount;
  return RECT{screen * width, 0, (screen + 1) * width, GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

int MultiMonGetScreenCount(void) { return screenCount; }

void MultiMonSetScreenCount(int count) {
  if (count >= 1 && count <= kMaxConfiguredScreens)
    screenCount = count < kMaxScreens ? count : kMaxScreens;
}

void MultiMonLoadSettings(void) {
  // The user's key is opened only when the machine's cannot be; values are not merged from both.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMultiMonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS &&
      RegOpenKeyExA(HKEY_CURRENT_USER, kMultiMonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  DWORD value = 0;
  if (readDword(key, kDualScreen, &value)) screenCount = value ? 2 : 1;
  // The limit is tested while the value is unsigned, before the cast to int. A 0 passes here but
  // is turned down by the setter, so the result of DualScreen stands.
  if (readDword(key, kNumberOfScreens, &value) && value <= kMaxConfiguredScreens)
    MultiMonSetScreenCount(static_cast<int>(value));
  if (readDword(key, kHighDef, &value)) MultiMonSetHighDef(value != 0);
  RegCloseKey(key);
}

BOOL MultiMonIsMultiScreen(void) { return screenCount > 1; }

BOOL MultiMonGetScreenRect(int screen, RECT *rect) {
  if (screen < 0 || screen >= screenCount || !rect) return FALSE;
  *rect = screenSlice(screen);
  return TRUE;
}

BOOL MultiMonGetMonitorRect(int screen, RECT *rect) { return MultiMonGetScreenRect(screen, rect); }

int MultiMonScreenFromPoint(int x, int y) {
  int found = 0;
  for (int i = 0; i < screenCount; ++i) {
    const RECT r = screenSlice(i);
    // There is no early exit, so the last match wins: with two slices of 960, x = 960 lies in both
    // and gives screen 1.
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) found = i;
  }
  return found;
}

void MultiMonCenterWindow(CWnd *wnd, int screen, BOOL force) {
  if (!wnd || !wnd->GetSafeHwnd() || screen >= screenCount) return;
  if (screen < 0) screen = 0;
  const RECT slice = screenSlice(screen);
  RECT r;
  wnd->GetWindowRect(&r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  CFrameWnd *frame = wnd->GetParentFrame();
  if (!frame) {
    // The size is kept and only the position changes. Halving the sum once rounds differently from
    // the separate halves below: width 301 on a slice 0..1000 starts at 349 here and at 350 there.
    wnd->MoveWindow((slice.left + slice.right + r.left - r.right) / 2,
                    (slice.top + slice.bottom + r.top - r.bottom) / 2, width, height, TRUE);
  } else if (force || frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) {
    wnd->MoveWindow((slice.left + slice.right) / 2 - width / 2,
                    (slice.top + slice.bottom) / 2 - height / 2, width, height, FALSE);
  } else {
    wnd->CenterWindow();
  }
}
