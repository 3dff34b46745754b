// The rich edit control, read-only in one font: its text wraps at words
// inside a one-pixel inset, on a background colour of its own. Typed input
// is ignored. Every character format (default, selection, all) sets the one
// format of the whole text; its size is in twips.
#include <algorithm>
#include <cstring>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"
#include "platform/win/controls/richedit.h"

namespace controls {
namespace {

// Draws a block of text with a font that is rebuilt from a stored CHARFORMATA. WM_NCCREATE fills
// that format through start; later EM_SETCHARFORMAT and WM_SETFONT both go through setFormat,
// which merges the change and calls makeFont, so format and font stay in step. paint reads the
// font, the colours and the window's text afresh, so a handler that changes one of them has only
// to invalidate the window.
constexpr int kInset = 1;
constexpr LONG kTwipsPerInch = 1440;
constexpr LONG kDefaultHeight = 200;  // 10 points
constexpr const char *kDefaultFace = "Arial";

struct RichEdit {
  CHARFORMATA format{};
  bool systemBackground = true;
  COLORREF background = 0;
  HFONT font = nullptr;  // made from the format; owned
};

// Asks the screen's device context for its vertical resolution, and falls back to 96 when the
// answer is not positive, because WM_SETFONT divides by the result.
LONG logPixelsY() {
  HDC dc = GetDC(nullptr);
  LONG dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

void makeFont(RichEdit *re) {
  if (re->font) DeleteObject(re->font);
  LOGFONTA lf{};
  // Twips become pixels, rounded to the nearest: 200 twips at 96 dpi give (200 * 96 + 720) / 1440
  // = 13. The minus sign asks for a character height rather than a cell height, and the minimum of
  // 1 avoids 0, which would mean a default size.
  lf.lfHeight =
      -std::max<LONG>(1, (re->format.yHeight * logPixelsY() + kTwipsPerInch / 2) / kTwipsPerInch);
  lf.lfWeight = (re->format.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (re->format.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (re->format.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (re->format.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = re->format.bCharSet;
  memcpy(lf.lfFaceName, re->format.szFaceName, LF_FACESIZE);
  lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  re->font = CreateFontIndirectA(&lf);
}

void start(RichEdit *re) {
  CHARFORMATA &f = re->format;
  f.cbSize = sizeof f;
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_FACE |
             CFM_COLOR | CFM_CHARSET;
  f.dwEffects = CFE_AUTOCOLOR;
  f.yHeight = kDefaultHeight;
  // Copies at most LF_FACESIZE - 1 bytes; the last byte stays zero from the format's
  // initialisation and ends the name.
  strncpy(f.szFaceName, kDefaultFace, LF_FACESIZE - 1);
  makeFont(re);
}

// Takes what the mask names of a caller's format (its size checked first).
BOOL setFormat(RichEdit *re, const CHARFORMATA *in) {
  if (!in || in->cbSize != sizeof(CHARFORMATA)) return FALSE;
  CHARFORMATA &f = re->format;
  constexpr DWORD kEffects[] = {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT};
  constexpr DWORD kMasks[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT};
  // The two tables pair up by index. An effect changes only if its mask bit is set: CFM_BOLD with
  // no effect bits turns bold off and leaves italic as it was.
  for (size_t k = 0; k < std::size(kMasks); ++k)
    if (in->dwMask & kMasks[k])
      f.dwEffects = (f.dwEffects & ~kEffects[k]) | (in->dwEffects & kEffects[k]);
  // The automatic colour flag travels with the colour mask, so giving a colour without
  // CFE_AUTOCOLOR switches the text from the system colour to crTextColor.
  if (in->dwMask & CFM_COLOR) {
    f.dwEffects = (f.dwEffects & ~CFE_AUTOCOLOR) | (in->dwEffects & CFE_AUTOCOLOR);
    f.crTextColor = in->crTextColor;
  }
  // A height of zero or less is passed over and the old size stays, though the call still
  // succeeds; larger ones are capped at 32760 twips.
  if ((in->dwMask & CFM_SIZE) && in->yHeight > 0)
    f.yHeight = std::min<LONG>(in->yHeight, 1638 * 20);
  if (in->dwMask & CFM_FACE) {
    memcpy(f.szFaceName, in->szFaceName, LF_FACESIZE);
    f.szFaceName[LF_FACESIZE - 1] = '\0';
  }
  if (in->dwMask & CFM_CHARSET) f.bCharSet = in->bCharSet;
  makeFont(re);
  return TRUE;
}

void paint(HWND wnd, RichEdit *re, HDC dc, const RECT &) {
  RECT c;
  GetClientRect(wnd, &c);
  // The system brush is shared and must not be deleted; the one made for an own colour is deleted
  // right after the fill.
  HBRUSH back =
      re->systemBackground ? GetSysColorBrush(COLOR_WINDOW) : CreateSolidBrush(re->background);
  FillRect(dc, &c, back);
  if (!re->systemBackground) DeleteObject(back);
  HGDIOBJ old = SelectObject(dc, re->font ? re->font : fontOr(nullptr));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, (re->format.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT)
                                                          : re->format.crTextColor);
  std::string text = textOf(wnd);
  RECT r = c;
  InflateRect(&r, -kInset, -kInset);
  DrawTextA(dc, text.c_str(), static_cast<INT>(text.size()), &r,
            DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  RichEdit *re = state<RichEdit>(wnd);
  if (!re && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  // The font has to go before commonMessage sees WM_NCDESTROY, while re can still be read.
  if (msg == WM_NCDESTROY && re->font) {
    DeleteObject(re->font);
    re->font = nullptr;
  }
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, re, paint, &common)) {
    // start needs the state to exist, so it runs after commonMessage has dealt with WM_NCCREATE.
    if (msg == WM_NCCREATE) start(re);
    return common;
  }
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT: {
      // The font's face and size become the format.
      LOGFONTA lf{};
      // A null or unreadable font leaves the format as it is. Otherwise only the font's
      // description is taken, so the caller's handle is neither kept nor deleted here.
      if (!wp || !GetObjectA(reinterpret_cast<HGDIOBJ>(wp), sizeof lf, &lf)) return 0;
      CHARFORMATA f{};
      f.cbSize = sizeof f;
      f.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
      // The reverse of makeFont's sum: a height of -13 at 96 dpi gives 13 * 1440 / 96 = 195 twips,
      // which makeFont turns back into 13 pixels. A height of 0 gives 0, which setFormat ignores.
      f.yHeight = std::abs(lf.lfHeight) * kTwipsPerInch / logPixelsY();
      f.dwEffects = (lf.lfWeight >= FW_BOLD ? CFE_BOLD : 0u) | (lf.lfItalic ? CFE_ITALIC : 0u);
      memcpy(f.szFaceName, lf.lfFaceName, LF_FACESIZE);
      setFormat(re, &f);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT:
      // This is the control's own font, not the handle given with WM_SETFONT, and the next format
      // change deletes it.
      return reinterpret_cast<LRESULT>(re->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_CHAR:
    case WM_KEYDOWN:
      return 0;  // read-only
    case EM_SETREADONLY:
      return TRUE;  // always read-only
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
      return 0;
    case EM_SETBKGNDCOLOR: {
      // The answer is the colour shown until now, so the system colour is looked up if that was in
      // use. A non-zero wParam goes back to it.
      COLORREF old = re->systemBackground ? GetSysColor(COLOR_WINDOW) : re->background;
      re->systemBackground = wp != 0;
      re->background = static_cast<COLORREF>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case EM_SETCHARFORMAT: {
      BOOL ok = setFormat(re, reinterpret_cast<const CHARFORMATA *>(lp));
      if (ok) InvalidateRect(wnd, nullptr, TRUE);
      return ok;
    }
    case EM_GETCHARFORMAT: {
      auto *out = reinterpret_cast<CHARFORMATA *>(lp);
      // The caller must set cbSize first, as for setting a format; a mismatch leaves its buffer
      // untouched.
      if (!out || out->cbSize != sizeof(CHARFORMATA)) return 0;
      *out = re->format;
      return static_cast<LRESULT>(out->dwMask);
    }
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerRichEdit() {
  registerClass(RICHEDIT_CLASSA, proc, CS_PARENTDC, IDC_IBEAM);
  registerClass(RICHEDIT_CLASS10A, proc, CS_PARENTDC, IDC_IBEAM);
}

}  // namespace controls
