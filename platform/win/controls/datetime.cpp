// The date-time picker. The value lives as a SYSTEMTIME that is always a
// real date (or time); stepping a field keeps it one, so a day beyond the
// month's end is pulled back when the month or year changes.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/win/controls/control.h"
#include "platform/win/controls/datetime.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Runs the picker as one window procedure over a DateTime record. proc lets commonMessage create,
// paint and free the record, then routes clicks, keys and get or set messages to the helpers. User
// edits go through step or toggle to changed, which repaints and notifies the parent, while
// setTime only repaints. paint and click both take field positions from fieldEdges, so what is
// drawn and what is hit agree. Dates are validated or pulled back into range before use, which the
// day table's indexing relies on.
constexpr int kBox = 13;    // the check box's side
constexpr int kPad = 3;     // inner margin
constexpr int kFields = 3;  // year-month-day or hour:minute:second

struct DateTime {
  HFONT font = nullptr;
  // Saturday, 1 January 2000: the weekday comes before the day in SYSTEMTIME.
  SYSTEMTIME st{2000, 1, 6, 1, 0, 0, 0, 0};
  bool checked = true;
  int field = 0;  // the field the arrow keys step
};

// DTS_TIMEFORMAT has two bits, one of them DTS_UPDOWN, so the whole mask is compared; a plain
// non-zero test would take a date picker with DTS_UPDOWN for a time picker.
bool isTime(HWND wnd) { return (styleOf(wnd) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }
bool hasNone(HWND wnd) { return (styleOf(wnd) & DTS_SHOWNONE) != 0; }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}
// 0 = Sunday (Zeller's congruence on the Gregorian calendar).
WORD dayOfWeek(int y, int m, int d) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m < 3) {
    m += 12;
    --y;
  }
  // For 1 January 2000, y is 1999 and m is 13: 1 + 36 + 1999 + 499 - 19 + 4 = 2520, which leaves
  // 0, Saturday; the next line turns that into 6.
  int h = (d + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 = Saturday
  return static_cast<WORD>((h + 6) % 7);
}

constexpr int kMinYear = 1601, kMaxYear = 9999;

bool validDate(const SYSTEMTIME &t) {
  // The month is tested before daysIn is called, since daysIn indexes its table with m - 1 and has
  // no check of its own.
  return t.wYear >= kMinYear && t.wYear <= kMaxYear && t.wMonth >= 1 && t.wMonth <= 12 &&
         t.wDay >= 1 && t.wDay <= daysIn(t.wYear, t.wMonth);
}
bool validTime(const SYSTEMTIME &t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The three field texts, in display order, and their separator.
std::string fieldText(HWND wnd, const SYSTEMTIME &t, int i) {
  char b[8];
  if (isTime(wnd)) {
    const int v[] = {t.wHour, t.wMinute, t.wSecond};
    std::snprintf(b, sizeof b, "%02d", v[i]);
  } else if (i == 0) {
    std::snprintf(b, sizeof b, "%04d", t.wYear);
  } else {
    std::snprintf(b, sizeof b, "%02d", i == 1 ? t.wMonth : t.wDay);
  }
  return b;
}
const char *separator(HWND wnd) { return isTime(wnd) ? ":" : "-"; }

int textLeft(HWND wnd) { return kPad + (hasNone(wnd) ? kBox + kPad : 0); }

// Left edges of the fields and the text's right edge, as drawn with `dc`.
void fieldEdges(HWND wnd, DateTime *s, HDC dc, int edges[kFields + 1]) {
  // The control's font must already be selected in dc. With 7-pixel digits, a 4-pixel dash and no
  // check box, a date's edges are 3, 35, 53 and 67.
  int x = textLeft(wnd);
  SIZE sz{};
  for (int i = 0; i < kFields; ++i) {
    edges[i] = x;
    std::string f = fieldText(wnd, s->st, i);
    GetTextExtentPoint32A(dc, f.c_str(), static_cast<INT>(f.size()), &sz);
    x += sz.cx;
    if (i + 1 < kFields) {
      GetTextExtentPoint32A(dc, separator(wnd), 1, &sz);
      x += sz.cx;
    }
  }
  edges[kFields] = x;
}

// Call this after the record is updated. The parent's handler runs inside notify and may destroy
// the window, and the record with it, so neither this nor its callers touch s afterwards. When
// unchecked, n.st stays zeroed.
void changed(HWND wnd, DateTime *s) {
  NMDATETIMECHANGE n{};
  n.dwFlags = s->checked ? GDT_VALID : GDT_NONE;
  if (s->checked) n.st = s->st;
  InvalidateRect(wnd, nullptr, TRUE);
  notify(wnd, &n.nmhdr, DTN_DATETIMECHANGE);
}

// Steps the selected field by `delta`, wrapping within its range.
void step(HWND wnd, DateTime *s, int delta) {
  SYSTEMTIME &t = s->st;
  auto wrap = [](int v, int lo, int hi) {
    // The remainder of a negative number is negative in C++, hence the added span. January stepped
    // down gives v = 0: -1 % 12 + 12 = 11, so the result is 1 + 11 = 12.
    return lo + ((v - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1);
  };
  if (isTime(wnd)) {
    // Fields don't carry: minute 59 stepped up becomes 0 and the hour stays as it was.
    WORD *f[] = {&t.wHour, &t.wMinute, &t.wSecond};
    const int hi[] = {23, 59, 59};
    *f[s->field] = static_cast<WORD>(wrap(*f[s->field] + delta, 0, hi[s->field]));
  } else {
    if (s->field == 0) t.wYear = static_cast<WORD>(wrap(t.wYear + delta, kMinYear, kMaxYear));
    if (s->field == 1) t.wMonth = static_cast<WORD>(wrap(t.wMonth + delta, 1, 12));
    if (s->field == 2)
      t.wDay = static_cast<WORD>(wrap(t.wDay + delta, 1, daysIn(t.wYear, t.wMonth)));
    // 31 January stepped up a month becomes 28 February, or 29 in a leap year; stepping back
    // doesn't restore the 31.
    if (t.wDay > daysIn(t.wYear, t.wMonth)) t.wDay = static_cast<WORD>(daysIn(t.wYear, t.wMonth));
    t.wDayOfWeek = dayOfWeek(t.wYear, t.wMonth, t.wDay);
  }
  changed(wnd, s);
}

void toggle(HWND wnd, DateTime *s) {
  s->checked = !s->checked;
  changed(wnd, s);
}

void paint(HWND wnd, DateTime *s, HDC dc, const RECT &) {
  RECT r;
  GetClientRect(wnd, &r);
  bool enabled = IsWindowEnabled(wnd) != FALSE;
  FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  // The font goes in before tm and the field edges are measured, as both depend on it.
  HGDIOBJ oldFont = SelectObject(dc, fontOr(s->font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int top = (r.bottom - r.top - tm.tmHeight) / 2;
  if (hasNone(wnd)) {
    int y = (r.bottom - r.top - kBox) / 2;
    RECT box{kPad, y, kPad + kBox, y + kBox};
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    if (s->checked) drawCheckMark(dc, box);
  }
  int edges[kFields + 1];
  fieldEdges(wnd, s, dc, edges);
  // Without this, TextOutA would fill each text's background over the highlight.
  SetBkMode(dc, TRANSPARENT);
  bool live = enabled && s->checked;
  bool focused = GetFocus() == wnd;
  for (int i = 0; i < kFields; ++i) {
    std::string f = fieldText(wnd, s->st, i);
    bool selected = live && focused && i == s->field;
    if (selected) {
      SIZE sz{};
      GetTextExtentPoint32A(dc, f.c_str(), static_cast<INT>(f.size()), &sz);
      RECT h{edges[i], top, edges[i] + sz.cx, top + tm.tmHeight};
      FillRect(dc, &h, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetTextColor(dc, GetSysColor(!live      ? COLOR_GRAYTEXT
                                 : selected ? COLOR_HIGHLIGHTTEXT
                                            : COLOR_WINDOWTEXT));
    TextOutA(dc, edges[i], top, f.c_str(), static_cast<INT>(f.size()));
    if (i + 1 < kFields) {
      SIZE sz{};
      // The separator starts where its field's text ends; edges[i + 1] already lies beyond it.
      GetTextExtentPoint32A(dc, f.c_str(), static_cast<INT>(f.size()), &sz);
      SetTextColor(dc, GetSysColor(live ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      TextOutA(dc, edges[i] + sz.cx, top, separator(wnd), 1);
    }
  }
  SelectObject(dc, oldFont);
}

void click(HWND wnd, DateTime *s, int x) {
  SetFocus(wnd);
  // The check box's zone ends at 3 + 13 + 3 = 19, exactly where textLeft puts the first field.
  if (hasNone(wnd) && x < kPad + kBox + kPad) return toggle(wnd, s);
  if (!s->checked) return;
  HDC dc = GetDC(wnd);
  // A DC from GetDC doesn't carry the control's font, so it is selected here to measure the same
  // widths as paint.
  HGDIOBJ old = SelectObject(dc, fontOr(s->font));
  int edges[kFields + 1];
  fieldEdges(wnd, s, dc, edges);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  // Going from the right, the first edge at or before x wins, so a separator belongs to the field
  // on its left. With edges 3, 35 and 53, x = 33 picks field 0; x = 1 leaves the selection alone.
  for (int i = kFields - 1; i >= 0; --i)
    if (x >= edges[i]) {
      s->field = i;
      break;
    }
  InvalidateRect(wnd, nullptr, TRUE);
}

void keyDown(HWND wnd, DateTime *s, WPARAM vk) {
  // Tested before the checked guard, or Space could clear the box but never tick it again.
  if (vk == VK_SPACE && hasNone(wnd)) return toggle(wnd, s);
  if (!s->checked) return;
  switch (vk) {
    case VK_LEFT:
      // Adding kFields - 1 steps back without going negative: field 0 goes to (0 + 2) % 3 = 2.
      s->field = (s->field + kFields - 1) % kFields;
      InvalidateRect(wnd, nullptr, TRUE);
      return;
    case VK_RIGHT:
      s->field = (s->field + 1) % kFields;
      InvalidateRect(wnd, nullptr, TRUE);
      return;
    case VK_UP:
      return step(wnd, s, 1);
    case VK_DOWN:
      return step(wnd, s, -1);
  }
}

LRESULT getTime(HWND wnd, DateTime *s, SYSTEMTIME *out) {
  if (!out) return GDT_ERROR;
  // An unchecked picker leaves *out untouched.
  if (!s->checked && hasNone(wnd)) return GDT_NONE;
  *out = s->st;
  return GDT_VALID;
}

LRESULT setTime(HWND wnd, DateTime *s, WPARAM flag, const SYSTEMTIME *in) {
  if (static_cast<int>(flag) == GDT_NONE) {
    if (!hasNone(wnd)) return FALSE;
    // st is kept, so ticking the box later brings the old value back.
    s->checked = false;
  } else {
    // Both halves must be valid whatever the style: a time picker refuses a zeroed date too.
    if (static_cast<int>(flag) != GDT_VALID || !in || !validDate(*in) || !validTime(*in))
      return FALSE;
    s->st = *in;
    s->st.wDayOfWeek = dayOfWeek(in->wYear, in->wMonth, in->wDay);
    s->checked = true;
  }
  InvalidateRect(wnd, nullptr, TRUE);
  return TRUE;
}

LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  DateTime *s = state<DateTime>(wnd);
  LRESULT result = 0;
  if (commonMessage(wnd, msg, wp, lp, s, paint, &result)) {
    // commonMessage takes s by reference, so it already points to the new record here.
    if (msg == WM_NCCREATE && s) {
      // Today, as the control starts on Windows.
      SYSTEMTIME now{};
      time_t t = time(nullptr);
      struct tm lt {};
      localtime_r(&t, &lt);
      now.wYear = static_cast<WORD>(lt.tm_year + 1900);
      now.wMonth = static_cast<WORD>(lt.tm_mon + 1);
      now.wDay = static_cast<WORD>(lt.tm_mday);
      now.wHour = static_cast<WORD>(lt.tm_hour);
      now.wMinute = static_cast<WORD>(lt.tm_min);
      now.wSecond = static_cast<WORD>(lt.tm_sec);
      now.wDayOfWeek = static_cast<WORD>(lt.tm_wday);
      // localtime_r may report second 60, which validTime refuses; the record then keeps its
      // default.
      if (validDate(now) && validTime(now)) s->st = now;
    }
    return result;
  }
  // Messages can arrive before WM_NCCREATE or after WM_NCDESTROY, when there is no record.
  if (!s) return DefWindowProcA(wnd, msg, wp, lp);
  switch (msg) {
    case WM_GETDLGCODE:
      // Asks a dialog to pass the arrow keys on rather than move the focus with them.
      return DLGC_WANTARROWS;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a second click soon after is a click too
      click(wnd, s, static_cast<SHORT>(LOWORD(lp)));
      return 0;
    case WM_KEYDOWN:
      keyDown(wnd, s, wp);
      return 0;
    case DTM_GETSYSTEMTIME:
      return getTime(wnd, s, reinterpret_cast<SYSTEMTIME *>(lp));
    case DTM_SETSYSTEMTIME:
      return setTime(wnd, s, wp, reinterpret_cast<const SYSTEMTIME *>(lp));
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

// CS_DBLCLKS makes a quick second press arrive as WM_LBUTTONDBLCLK, which proc treats as a click.
void registerDateTimePicker() { registerClass(DATETIMEPICK_CLASSA, proc, CS_DBLCLKS, IDC_ARROW); }

}  // namespace controls
