// The edit control: single-line and multi-line text with a selection, a
// caret drawn by the control, read-only and length limits. Offsets are byte
// offsets into the UTF-8 text; caret moves and deletions step over whole
// characters. Changes send EN_UPDATE before the display changes and
// EN_CHANGE after, SetWindowText included. Lines of a multi-line edit end
// at "\r\n" (a bare "\n" also breaks) and, without ES_AUTOHSCROLL, wrap at
// the width after a space (within a word when it alone is wider); a
// single-line edit without ES_AUTOHSCROLL takes no more than fits. Cut,
// copy and paste go through the clipboard as CF_TEXT in the process's code
// page, by message, by Ctrl+X/C/V and by Shift+Delete, Ctrl+Insert and
// Shift+Insert.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/globalmem.h"

namespace controls {
namespace {

constexpr size_t kDefaultLimit = 30000;  // the classic single-line default
constexpr size_t kMaxLimit = 0x7FFFFFFE;
constexpr int kMargin = 1;  // pixels between the client edge and the text

struct Edit {
  std::string text;
  size_t caret = 0;   // the moving end of the selection
  size_t anchor = 0;  // the fixed end
  int scrollX = 0;    // pixels scrolled off to the left
  int firstLine = 0;  // multi-line: the top visible line
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool tracking = false;  // mouse captured to extend the selection
  HFONT font = nullptr;
  std::string pending;  // the first bytes of a character typed byte by byte
  std::string undoText;
  size_t undoCaret = 0;
  bool canUndo = false;
};

bool isLead(unsigned char c) { return (c & 0xC0) != 0x80; }

size_t nextChar(const std::string &s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && !isLead(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}
size_t prevChar(const std::string &s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && !isLead(static_cast<unsigned char>(s[i]))) --i;
  return i;
}
// The nearest character boundary at or before i.
size_t snap(const std::string &s, size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && !isLead(static_cast<unsigned char>(s[i]))) --i;
  return i;
}
// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t sequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

bool multiLine(HWND wnd) { return (styleOf(wnd) & ES_MULTILINE) != 0; }
bool wraps(HWND wnd) {
  DWORD style = styleOf(wnd);
  return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
}
// Without ES_AUTOHSCROLL a single line never scrolls: input must fit.
bool fixedWidth(HWND wnd) { return !(styleOf(wnd) & (ES_MULTILINE | ES_AUTOHSCROLL)); }

// Words are runs of anything but blanks and line breaks.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\r' || c == '\n'; }
bool isWordChar(char c) { return !isBlank(c) && !isBreak(c); }

// Ctrl+Right: past the rest of the word and the blanks after it; a line
// break is a stop of its own.
size_t nextWord(const std::string &s, size_t i) {
  if (i >= s.size()) return s.size();
  if (s.compare(i, 2, "\r\n") == 0) return i + 2;
  if (isBreak(s[i])) return i + 1;
  while (i < s.size() && isWordChar(s[i])) ++i;
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}
// Ctrl+Left: back over blanks to the start of the word before.
size_t prevWord(const std::string &s, size_t i) {
  if (i == 0) return 0;
  if (i >= 2 && s.compare(i - 2, 2, "\r\n") == 0) return i - 2;
  if (isBreak(s[i - 1])) return i - 1;
  while (i > 0 && isBlank(s[i - 1])) --i;
  while (i > 0 && isWordChar(s[i - 1])) --i;
  return i;
}
// The word (or run of blanks) a double click at pos selects.
std::pair<size_t, size_t> wordAt(const std::string &s, size_t pos) {
  if (pos >= s.size() || isBreak(s[pos])) {
    if (pos == 0 || !isWordChar(s[pos - 1])) return {pos, pos};
    --pos;
  }
  bool (*same)(char) = isBlank(s[pos]) ? isBlank : isWordChar;
  size_t a = pos, b = pos;
  while (a > 0 && same(s[a - 1])) --a;
  while (b < s.size() && same(s[b])) ++b;
  return {a, b};
}
bool readOnly(HWND wnd) { return (styleOf(wnd) & ES_READONLY) != 0; }

// A line: [begin, end) of the text, without its break; soft when it wraps
// into the next line (which then begins at its end).
struct Line {
  size_t begin, end;
  bool soft = false;
};

std::vector<Line> linesOf(const std::string &s) {
  std::vector<Line> out;
  size_t begin = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n') continue;
    size_t end = (i > begin && s[i - 1] == '\r') ? i - 1 : i;
    out.push_back({begin, end});
    begin = i + 1;
  }
  out.push_back({begin, s.size()});
  return out;
}

// A position where a line wraps belongs to the next line.
size_t lineOf(const std::vector<Line> &lines, size_t pos) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (pos < lines[i].end || (pos == lines[i].end && !lines[i].soft)) return i;
  return lines.size() - 1;
}

// What is drawn for a stretch of text: itself, or stars for a password.
std::string shown(HWND wnd, const std::string &s) {
  if (!(styleOf(wnd) & ES_PASSWORD)) return s;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i = nextChar(s, i)) ++n;
  return std::string(n, '*');
}

// A DC of the control with its font selected, for measuring.
class Measure {
 public:
  Measure(HWND wnd, Edit *e) : wnd_(wnd), dc_(GetDC(wnd)) {
    old_ = SelectObject(dc_, fontOr(e->font));
    ascii_.fill(-1);
  }
  ~Measure() {
    SelectObject(dc_, old_);
    ReleaseDC(wnd_, dc_);
  }
  Measure(const Measure &) = delete;
  Measure &operator=(const Measure &) = delete;
  int width(HWND wnd, const std::string &s) const {
    std::string t = shown(wnd, s);
    SIZE sz{};
    GetTextExtentPoint32A(dc_, t.c_str(), static_cast<INT>(t.size()), &sz);
    return sz.cx;
  }
  int lineHeight() const {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    return std::max<int>(1, tm.tmHeight);
  }
  // One character's width (ASCII remembered: wrapping measures every one).
  int charWidth(HWND wnd, const std::string &s, size_t i, size_t n) const {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (n - i == 1 && c < 0x80) {
      if (ascii_[c] < 0) ascii_[c] = width(wnd, s.substr(i, 1));
      return ascii_[c];
    }
    return width(wnd, s.substr(i, n - i));
  }

 private:
  HWND wnd_;
  HDC dc_;
  HGDIOBJ old_;
  mutable std::array<int, 128> ascii_;
};

int textWidth(HWND wnd) {
  RECT r;
  GetClientRect(wnd, &r);
  return r.right - r.left - 2 * kMargin;
}

// The lines as shown: the text's own, wrapped at the width when the edit wraps.
std::vector<Line> layoutOf(HWND wnd, Edit *e, const Measure &m) {
  std::vector<Line> hard = linesOf(e->text);
  int width = textWidth(wnd);
  if (!wraps(wnd) || width <= 0) return hard;
  const std::string &s = e->text;
  std::vector<Line> out;
  for (const Line &l : hard) {
    size_t start = l.begin, afterBlank = std::string::npos;
    int x = 0;
    for (size_t i = l.begin; i < l.end;) {
      size_t n = nextChar(s, i);
      int w = m.charWidth(wnd, s, i, n);
      // Blanks may hang past the edge; anything else wraps, after the last
      // blank when there is one on the line.
      if (x + w > width && i > start && !isBlank(s[i])) {
        size_t cut = afterBlank != std::string::npos && afterBlank > start ? afterBlank : i;
        out.push_back({start, cut, true});
        start = cut;
        afterBlank = std::string::npos;
        x = 0;
        for (size_t j = start; j < i; j = nextChar(s, j))
          x += m.charWidth(wnd, s, j, nextChar(s, j));
        continue;
      }
      x += w;
      if (isBlank(s[i])) afterBlank = n;
      i = n;
    }
    out.push_back({start, l.end, false});
  }
  return out;
}

// The caret's x in text coordinates (before scrolling).
int xOf(HWND wnd, Edit *e, const Measure &m, size_t pos) {
  auto lines = layoutOf(wnd, e, m);
  const Line &l = lines[lineOf(lines, pos)];
  return m.width(wnd, e->text.substr(l.begin, pos - l.begin));
}

// The character boundary of a line nearest to x (text coordinates).
size_t posAtX(HWND wnd, Edit *e, const Measure &m, const Line &l, int x) {
  size_t best = l.begin;
  int prevW = 0;
  for (size_t i = l.begin; i < l.end;) {
    size_t n = nextChar(e->text, i);
    int w = m.width(wnd, e->text.substr(l.begin, n - l.begin));
    if (x < (prevW + w) / 2) return i;
    best = n;
    prevW = w;
    i = n;
  }
  // Past the end of a wrapped line: before its last character, not at the
  // next line's start.
  if (l.soft && best == l.end && best > l.begin) best = prevChar(e->text, best);
  return best;
}

void scrollToCaret(HWND wnd, Edit *e) {
  RECT r;
  GetClientRect(wnd, &r);
  Measure m(wnd, e);
  int width = r.right - r.left - 2 * kMargin;
  int x = xOf(wnd, e, m, e->caret);
  if (x - e->scrollX > width - 1) e->scrollX = x - width + 1;
  if (x < e->scrollX) e->scrollX = x;
  if (e->scrollX < 0) e->scrollX = 0;
  if (wraps(wnd)) e->scrollX = 0;
  if (multiLine(wnd)) {
    auto lines = layoutOf(wnd, e, m);
    int line = static_cast<int>(lineOf(lines, e->caret));
    int visible = std::max(1, (r.bottom - r.top) / m.lineHeight());
    if (line < e->firstLine) e->firstLine = line;
    if (line >= e->firstLine + visible) e->firstLine = line - visible + 1;
  }
}

void redraw(HWND wnd, Edit *e) {
  scrollToCaret(wnd, e);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Replaces the selection by `with`: the one path every change takes.
// False when nothing could change (read-only refused by the caller, or the
// limit leaves no room).
bool replaceSelection(HWND wnd, Edit *e, std::string with, bool undoable) {
  size_t a = std::min(e->caret, e->anchor), b = std::max(e->caret, e->anchor);
  size_t room = e->limit > e->text.size() - (b - a) ? e->limit - (e->text.size() - (b - a)) : 0;
  if (with.size() > room) {
    with.resize(snap(with, room));
    command(wnd, EN_MAXTEXT);
  }
  if (fixedWidth(wnd) && !with.empty()) {
    // As many characters as fit beside the text that stays.
    Measure m(wnd, e);
    int room = textWidth(wnd) - m.width(wnd, e->text.substr(0, a) + e->text.substr(b));
    size_t keep = 0;
    for (size_t i = 0; i < with.size();) {
      size_t n = nextChar(with, i);
      room -= m.charWidth(wnd, with, i, n);
      if (room < 0) break;
      keep = i = n;
    }
    if (keep < with.size()) {
      with.resize(keep);
      command(wnd, EN_MAXTEXT);
    }
  }
  if (with.empty() && a == b) return false;
  if (undoable) {
    e->undoText = e->text;
    e->undoCaret = e->caret;
    e->canUndo = true;
  }
  e->text.replace(a, b - a, with);
  e->caret = e->anchor = a + with.size();
  e->modified = true;
  command(wnd, EN_UPDATE);
  redraw(wnd, e);
  command(wnd, EN_CHANGE);
  return true;
}

void select(HWND wnd, Edit *e, size_t anchor, size_t caret) {
  e->anchor = snap(e->text, anchor);
  e->caret = snap(e->text, caret);
  redraw(wnd, e);
}

void moveCaret(HWND wnd, Edit *e, size_t to) {
  bool extend = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  select(wnd, e, extend ? e->anchor : to, to);
}

size_t verticalMove(HWND wnd, Edit *e, int delta) {
  Measure m(wnd, e);
  auto lines = layoutOf(wnd, e, m);
  int x = xOf(wnd, e, m, e->caret);
  long line = static_cast<long>(lineOf(lines, e->caret)) + delta;
  line = std::clamp<long>(line, 0, static_cast<long>(lines.size()) - 1);
  return posAtX(wnd, e, m, lines[static_cast<size_t>(line)], x);
}

// The characters Ctrl with a letter types.
constexpr unsigned char kCtrlA = 1, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26;

// The selection to the clipboard as CF_TEXT. A password edit gives nothing
// away, and an empty selection leaves the clipboard as it was.
bool copySelection(HWND wnd, Edit *e) {
  size_t a = std::min(e->caret, e->anchor), b = std::max(e->caret, e->anchor);
  if (a == b || (styleOf(wnd) & ES_PASSWORD)) return false;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, b - a + 1);
  char *bytes = mem ? static_cast<char *>(GlobalLock(mem)) : nullptr;
  if (!bytes) {
    if (mem) GlobalFree(mem);
    return false;
  }
  e->text.copy(bytes, b - a, a);
  bytes[b - a] = '\0';
  GlobalUnlock(mem);
  bool handed = false;
  if (OpenClipboard(wnd)) {
    EmptyClipboard();
    handed = SetClipboardData(CF_TEXT, mem) != nullptr;  // the clipboard owns it now
    CloseClipboard();
  }
  if (!handed) GlobalFree(mem);
  return handed;
}

// The clipboard's text in place of the selection, undoable, within the
// limit; a single-line edit takes it up to its first line break.
void paste(HWND wnd, Edit *e) {
  if (readOnly(wnd) || !OpenClipboard(wnd)) return;
  std::string text;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (const char *bytes = static_cast<const char *>(GlobalLock(mem))) {
      text.assign(bytes, strnlen(bytes, GlobalSize(mem)));  // never past the block
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  if (!multiLine(wnd)) text.resize(std::min(text.size(), text.find_first_of("\r\n")));
  if (!text.empty()) replaceSelection(wnd, e, text, true);
}

void cut(HWND wnd, Edit *e) {
  if (!readOnly(wnd) && copySelection(wnd, e)) replaceSelection(wnd, e, "", true);
}

void keyDown(HWND wnd, Edit *e, WPARAM vk) {
  std::vector<Line> lines;
  {
    Measure m(wnd, e);
    lines = layoutOf(wnd, e, m);
  }
  const Line &l = lines[lineOf(lines, e->caret)];
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (vk) {
    case VK_LEFT: {
      size_t a = std::min(e->caret, e->anchor);
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (ctrl)
        moveCaret(wnd, e, prevWord(e->text, e->caret));
      else
        moveCaret(wnd, e, !shift && e->caret != e->anchor ? a : prevChar(e->text, e->caret));
      break;
    }
    case VK_RIGHT: {
      size_t b = std::max(e->caret, e->anchor);
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (ctrl)
        moveCaret(wnd, e, nextWord(e->text, e->caret));
      else
        moveCaret(wnd, e, !shift && e->caret != e->anchor ? b : nextChar(e->text, e->caret));
      break;
    }
    case VK_HOME:
      moveCaret(wnd, e, ctrl ? 0 : l.begin);
      break;
    case VK_END: {
      // A wrapped line ends before the blank it wrapped after.
      size_t end = l.soft && l.end > l.begin && isBlank(e->text[l.end - 1]) ? l.end - 1 : l.end;
      moveCaret(wnd, e, ctrl ? e->text.size() : end);
      break;
    }
    case VK_UP:
    case VK_DOWN:
      if (multiLine(wnd)) moveCaret(wnd, e, verticalMove(wnd, e, vk == VK_UP ? -1 : 1));
      break;
    case VK_INSERT:
      if (ctrl)
        copySelection(wnd, e);
      else if (GetKeyState(VK_SHIFT) & 0x8000)
        paste(wnd, e);
      break;
    case VK_DELETE:
      if (readOnly(wnd)) break;
      if (GetKeyState(VK_SHIFT) & 0x8000) {
        cut(wnd, e);
        break;
      }
      if (e->caret == e->anchor) {
        // A line break "\r\n" goes as one.
        size_t n = nextChar(e->text, e->caret);
        if (e->text.compare(e->caret, 2, "\r\n") == 0) n = e->caret + 2;
        e->anchor = n;
      }
      replaceSelection(wnd, e, "", true);
      break;
  }
}

void typeChar(HWND wnd, Edit *e, unsigned char c) {
  switch (c) {
    case kCtrlA:
      select(wnd, e, 0, e->text.size());
      return;
    case kCtrlC:
      copySelection(wnd, e);
      return;
    case kCtrlV:
      paste(wnd, e);
      return;
    case kCtrlX:
      cut(wnd, e);
      return;
    case kCtrlZ:
      SendMessageA(wnd, EM_UNDO, 0, 0);
      return;
    default:
      break;
  }
  if (readOnly(wnd)) return;
  if (c == '\b') {
    if (e->caret == e->anchor) {
      size_t p = prevChar(e->text, e->caret);
      if (e->caret >= 2 && e->text.compare(e->caret - 2, 2, "\r\n") == 0) p = e->caret - 2;
      e->anchor = p;
    }
    replaceSelection(wnd, e, "", true);
    return;
  }
  if (c == '\r' || c == '\n') {
    if (multiLine(wnd)) replaceSelection(wnd, e, "\r\n", true);
    return;
  }
  if (c < 0x20 && c != '\t') return;
  if (c == '\t' && !multiLine(wnd)) return;
  // UTF-8 comes a byte at a time: gather a whole character first.
  if (c >= 0x80) {
    if (isLead(c)) e->pending.clear();
    e->pending.push_back(static_cast<char>(c));
    if (e->pending.size() < sequenceLength(static_cast<unsigned char>(e->pending[0]))) return;
  } else {
    e->pending.assign(1, static_cast<char>(c));
  }
  std::string ch;
  ch.swap(e->pending);
  DWORD style = styleOf(wnd);
  if ((style & ES_NUMBER) && !(ch.size() == 1 && std::isdigit(static_cast<unsigned char>(ch[0]))))
    return;
  if (ch.size() == 1) {
    if (style & ES_UPPERCASE)
      ch[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ch[0])));
    if (style & ES_LOWERCASE)
      ch[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(ch[0])));
  }
  replaceSelection(wnd, e, ch, true);
}

size_t hit(HWND wnd, Edit *e, LPARAM lp) {
  Measure m(wnd, e);
  auto lines = layoutOf(wnd, e, m);
  size_t line = 0;
  if (multiLine(wnd)) {
    int y = GET_Y_LPARAM(lp) - kMargin;
    long l = e->firstLine + (y < 0 ? -1 : y / m.lineHeight());
    line = static_cast<size_t>(std::clamp<long>(l, 0, static_cast<long>(lines.size()) - 1));
  }
  return posAtX(wnd, e, m, lines[line], GET_X_LPARAM(lp) - kMargin + e->scrollX);
}

void paint(HWND wnd, Edit *e, HDC dc, const RECT &) {
  RECT r;
  GetClientRect(wnd, &r);
  bool plain = readOnly(wnd) || !IsWindowEnabled(wnd);
  HBRUSH back = ctlColor(wnd, dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                         plain ? COLOR_BTNFACE : COLOR_WINDOW);
  FillRect(dc, &r, back);
  HGDIOBJ oldFont = SelectObject(dc, fontOr(e->font));
  if (!IsWindowEnabled(wnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  COLORREF ink = GetTextColor(dc);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int lh = std::max<int>(1, tm.tmHeight);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, r.left + kMargin, r.top, r.right - kMargin, r.bottom);
  size_t a = std::min(e->caret, e->anchor), b = std::max(e->caret, e->anchor);
  bool showSel = e->focused || (styleOf(wnd) & ES_NOHIDESEL);
  auto width = [&](size_t from, size_t to) {
    std::string t = shown(wnd, e->text.substr(from, to - from));
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<INT>(t.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  std::vector<Line> lines;
  {
    Measure m(wnd, e);
    lines = layoutOf(wnd, e, m);
  }
  int y = r.top + kMargin;
  for (size_t i = static_cast<size_t>(e->firstLine); i < lines.size() && y < r.bottom; ++i) {
    const Line &l = lines[i];
    int x0 = r.left + kMargin - e->scrollX;
    // Three runs: before, inside and after the selection.
    size_t cuts[4] = {l.begin, std::clamp(a, l.begin, l.end), std::clamp(b, l.begin, l.end), l.end};
    int x = x0;
    for (int run = 0; run < 3; ++run) {
      if (cuts[run + 1] <= cuts[run]) continue;
      std::string t = shown(wnd, e->text.substr(cuts[run], cuts[run + 1] - cuts[run]));
      int w = width(cuts[run], cuts[run + 1]);
      bool sel = run == 1 && showSel;
      if (sel) {
        RECT hl{x, y, x + w, y + lh};
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, ink);
      }
      TextOutA(dc, x, y, t.c_str(), static_cast<INT>(t.size()));
      x += w;
    }
    if (e->focused && a == b && lineOf(lines, e->caret) == i) {
      int cx = x0 + width(l.begin, e->caret);
      RECT caret{cx, y, cx + 1, y + lh};
      FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    if (!multiLine(wnd)) break;
    y += lh;
  }
  SelectObject(dc, oldFont);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Edit *e = state<Edit>(wnd);
  if (!e && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, e, paint, &common)) return common;
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
      return 0;
    }
    case WM_SETTEXT:
      e->text = lp ? reinterpret_cast<LPCSTR>(lp) : "";
      e->caret = e->anchor = 0;
      e->scrollX = 0;
      e->firstLine = 0;
      e->modified = false;
      e->canUndo = false;
      command(wnd, EN_UPDATE);
      redraw(wnd, e);
      command(wnd, EN_CHANGE);
      return TRUE;
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      size_t n = snap(e->text, std::min(e->text.size(), static_cast<size_t>(wp - 1)));
      std::copy_n(e->text.data(), n, reinterpret_cast<char *>(lp));
      reinterpret_cast<char *>(lp)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->text.size());
    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wp);
      scrollToCaret(wnd, e);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e->font);
    case WM_GETDLGCODE:
      return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS |
             (multiLine(wnd) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      e->focused = true;
      InvalidateRect(wnd, nullptr, TRUE);
      command(wnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      e->pending.clear();
      InvalidateRect(wnd, nullptr, TRUE);
      command(wnd, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != wnd) SetFocus(wnd);
      auto [a, b] = wordAt(e->text, hit(wnd, e, lp));
      select(wnd, e, a, b);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != wnd) SetFocus(wnd);
      size_t at = hit(wnd, e, lp);
      select(wnd, e, (wp & MK_SHIFT) ? e->anchor : at, at);
      SetCapture(wnd);
      e->tracking = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->tracking) select(wnd, e, e->anchor, hit(wnd, e, lp));
      return 0;
    case WM_LBUTTONUP:
      if (e->tracking) {
        e->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      e->tracking = false;
      return 0;
    case WM_KEYDOWN:
      keyDown(wnd, e, wp);
      return 0;
    case WM_CHAR:
      typeChar(wnd, e, static_cast<unsigned char>(wp));
      return 0;
    case EM_GETSEL: {
      auto a = static_cast<DWORD>(std::min(e->caret, e->anchor));
      auto b = static_cast<DWORD>(std::max(e->caret, e->anchor));
      if (wp) *reinterpret_cast<DWORD *>(wp) = a;
      if (lp) *reinterpret_cast<DWORD *>(lp) = b;
      return static_cast<LRESULT>(MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
      auto start = static_cast<INT>(wp), end = static_cast<INT>(lp);
      if (start == -1) {  // no selection: the caret stays
        select(wnd, e, e->caret, e->caret);
        return 0;
      }
      size_t n = e->text.size();
      size_t s = start < 0 ? n : std::min(static_cast<size_t>(start), n);
      size_t t = end < 0 ? n : std::min(static_cast<size_t>(end), n);
      select(wnd, e, s, t);
      return 0;
    }
    case EM_REPLACESEL:
      replaceSelection(wnd, e, lp ? reinterpret_cast<LPCSTR>(lp) : "", wp != 0);
      return 0;
    case EM_GETRECT: {
      if (!lp) return 0;
      auto *r = reinterpret_cast<RECT *>(lp);
      GetClientRect(wnd, r);
      InflateRect(r, -kMargin, -kMargin);
      return 0;
    }
    case EM_GETMODIFY:
      return e->modified;
    case EM_SETMODIFY:
      e->modified = wp != 0;
      return 0;
    case EM_GETLINECOUNT: {
      Measure m(wnd, e);
      return static_cast<LRESULT>(layoutOf(wnd, e, m).size());
    }
    case EM_LIMITTEXT:
      e->limit = wp == 0 ? kMaxLimit : std::min(static_cast<size_t>(wp), kMaxLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
    case EM_SETREADONLY: {
      DWORD style = wp ? styleOf(wnd) | ES_READONLY : styleOf(wnd) & ~ES_READONLY;
      SetWindowLongA(wnd, GWL_STYLE, static_cast<LONG>(style));
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_CANUNDO:
      return e->canUndo;
    case WM_UNDO:
    case EM_UNDO: {
      if (!e->canUndo) return FALSE;
      std::string now = e->text;
      size_t nowCaret = e->caret;
      e->text = e->undoText;
      e->caret = e->anchor = snap(e->text, e->undoCaret);
      e->undoText = now;
      e->undoCaret = nowCaret;
      e->modified = true;
      command(wnd, EN_UPDATE);
      redraw(wnd, e);
      command(wnd, EN_CHANGE);
      return TRUE;
    }
    case WM_CLEAR:
      if (!readOnly(wnd)) replaceSelection(wnd, e, "", true);
      return 0;
    case WM_COPY:
      copySelection(wnd, e);
      return 0;
    case WM_CUT:
      cut(wnd, e);
      return 0;
    case WM_PASTE:
      paste(wnd, e);
      return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerEdit() { registerClass(WC_EDIT, proc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM); }

}  // namespace controls
