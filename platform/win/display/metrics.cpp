/*
 * Answers queries for system metrics, system parameters and system colours. Sizes of the classic
 * look are constants shared by GetSystemMetrics and SystemParametersInfoA, so a change to one
 * reaches both. Screen, work area and mouse values are read from the display configuration on each
 * call, so a new configuration takes effect at once. An unknown metric or colour gives 0, whereas
 * a refused parameter query sets the last error and returns FALSE.
 */
#include "platform/win/display/metrics.h"

#include <cstring>

#include "platform/win/display/display.h"
#include "platform/win/kernel/error.h"

namespace {

// The non-client sizes of the classic look; the metrics below derive from them.
constexpr INT kBorder = 1, kScroll = 16, kCaption = 18, kSmCaptionWidth = 12, kSmCaptionHeight = 14,
              kMenu = 18;
constexpr INT kFixedFrame = 3, kSizeFrame = 4, kEdge = 2, kIcon = 32, kSmallIcon = 16;
// A negative height asks for the height of the characters rather than of the cell: 8 * 96 / 72 is
// 10.67, rounded to 11.
constexpr LONG kUiFontHeight = -11;  // 8 points at 96 dpi
constexpr LONG kNormal = 400, kBold = 700;

// The fields not set here stay zero, which asks for default width, character set and quality.
LOGFONTA uiFont(LONG weight) {
  LOGFONTA lf{};
  lf.lfHeight = kUiFontHeight;
  lf.lfWeight = weight;
  std::strcpy(lf.lfFaceName, "Tahoma");
  return lf;
}

// Indexed by the COLOR_ constants, so the order is fixed: 5 is the window and 15 the button face.
// The unused slot at 25 keeps the entries after it in place.
const COLORREF kSysColors[SYSCOLOR_COUNT] = {
    RGB(212, 208, 200),  // scroll bar
    RGB(58, 110, 165),   // desktop
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3-D dark shadow
    RGB(212, 208, 200),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(181, 181, 181),  // (unused slot)
    RGB(0, 0, 128),      // hot-tracked item
    RGB(166, 202, 240),  // active caption gradient
    RGB(192, 192, 192),  // inactive caption gradient
    RGB(10, 36, 106),    // menu highlight
    RGB(212, 208, 200),  // menu bar
};

}  // namespace

INT GetSystemMetrics(INT index) {
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  // The default work area gives 1280 by 994.
  const INT workW = c.workArea.right - c.workArea.left, workH = c.workArea.bottom - c.workArea.top;
  switch (index) {
    case SM_CXSCREEN:
    // There is one monitor, so the virtual screen is the same size as the screen.
    case SM_CXVIRTUALSCREEN:
      return c.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return c.height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return kScroll;
    case SM_CYCAPTION:
      // The caption metric includes a border line, 18 + 1 = 19, as do the menu bar (19) and the
      // small caption (15).
      return kCaption + kBorder;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kFixedFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return kIcon;
    case SM_CYMENU:
      return kMenu + kBorder;
    case SM_CXFULLSCREEN:
      return workW;
    case SM_CYFULLSCREEN:
      // The client height of a maximized window: the work area less its caption, by default 994 -
      // 19 = 975.
      return workH - (kCaption + kBorder);
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXSIZE:
      return kCaption;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return kMenu;
    case SM_CYSIZE:
      return kCaption;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizeFrame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return c.doubleClickSize;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return c.dragSize;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CMOUSEBUTTONS:
      return c.mouseButtons;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kEdge;
    case SM_CXMINSPACING:
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINSPACING:
    case SM_CYMINIMIZED:
      return 24;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return kSmallIcon;
    case SM_CYSMCAPTION:
      return kSmCaptionHeight + kBorder;
    case SM_CXSMSIZE:
      return kSmCaptionWidth;
    case SM_CYSMSIZE:
      return kSmCaptionHeight;
    case SM_ARRANGE:
      return 8;
    case SM_CXMAXTRACK:
      // The largest tracking size lets the frame and edge lie outside the screen on both sides:
      // 1280 + 2 * (4 + 2) = 1292 by default.
      return c.width + 2 * (kSizeFrame + kEdge);
    case SM_CYMAXTRACK:
      return c.height + 2 * (kSizeFrame + kEdge);
    case SM_CXMAXIMIZED:
      // A maximized window overhangs the work area by its sizing frame on each side: 1280 + 2 * 4
      // = 1288 wide and 994 + 8 = 1002 high by default.
      return workW + 2 * kSizeFrame;
    case SM_CYMAXIMIZED:
      return workH + 2 * kSizeFrame;
    case SM_NETWORK:
      return 3;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    default:
      // The last error is not set, so a caller cannot tell an unknown index from a metric that is
      // zero.
      return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT) {
  // Every action handled below writes through data, so null is refused before the action is looked
  // at. The last parameter is ignored.
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA: {
      DISPLAY_CONFIG c;
      DisplayGetConfig(&c);
      *static_cast<RECT *>(data) = c.workArea;
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      *static_cast<LOGFONTA *>(data) = uiFont(kNormal);
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto *m = static_cast<NONCLIENTMETRICSA *>(data);
      // The caller must fill in cbSize before the call; param may be 0 or the same size. A
      // mismatch leaves the switch for the error path below with nothing written.
      if (m->cbSize != sizeof(NONCLIENTMETRICSA) ||
          (param != 0 && param != sizeof(NONCLIENTMETRICSA)))
        break;
      m->iBorderWidth = kBorder;
      m->iScrollWidth = kScroll;
      m->iScrollHeight = kScroll;
      m->iCaptionWidth = kCaption;
      // These heights leave out the border line: 18 here, where SM_CYCAPTION answers 19.
      m->iCaptionHeight = kCaption;
      m->lfCaptionFont = uiFont(kBold);
      m->iSmCaptionWidth = kSmCaptionWidth;
      m->iSmCaptionHeight = kSmCaptionHeight;
      m->lfSmCaptionFont = uiFont(kNormal);
      m->iMenuWidth = kMenu;
      m->iMenuHeight = kMenu;
      m->lfMenuFont = uiFont(kNormal);
      m->lfStatusFont = uiFont(kNormal);
      m->lfMessageFont = uiFont(kNormal);
      return TRUE;
    }
    default:
      break;
  }
  // Reached by an unknown action and by a failed size check alike.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

COLORREF GetSysColor(INT index) {
  // Index 0 is a valid colour, so the lower bound includes it. The fallback 0 is also black, the
  // value of several real entries, so the result does not reveal a bad index.
  return index >= 0 && index < SYSCOLOR_COUNT ? kSysColors[index] : 0;
}
