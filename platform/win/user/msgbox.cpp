/*
 * Answers message boxes and beeps from scripted replies and records them for a later reader.
 * MessageBoxA takes a queued answer if there is one; otherwise it runs a modal dialog built from a
 * template or, on the headless display with dialogs not asked for, replies with a cancelling
 * answer and counts the box as unscripted. Beeps are recorded without a sound. One mutex guards
 * the shared scripts, records and counters, and it is released while a dialog runs.
 */
#include "platform/win/user/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/display/display.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/muldiv.h"
#include "platform/win/user/window.h"

namespace {

struct Recorder {
  std::mutex lock;
  std::deque<INT> answers;
  size_t beeps = 0;
  std::vector<USER_PROMPT> records;
  size_t unscripted = 0;
  bool shown = false;  // unscripted boxes are shown as dialogs
};

// Created on first use and never deleted, so it can still be used while other statics are
// destroyed at exit.
Recorder &recorder() {
  static auto *r = new Recorder();
  return *r;
}

// What a box answers when nobody scripted it: its cancelling button.
INT cancelAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    // This type has no Cancel button, so Abort stands in. In a shown dialog buttonsOf gives it
    // escape 0 instead, and the user must choose.
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

// The buttons of a box type, left to right, and the one Escape and the
// caption's close button answer (0: neither works).
struct BoxButtons {
  std::vector<std::pair<INT, const char *>> buttons;
  INT escape = 0;
};

BoxButtons buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}, 0};
    case MB_YESNOCANCEL:
      return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_YESNO:
      return {{{IDYES, "&Yes"}, {IDNO, "&No"}}, 0};
    case MB_RETRYCANCEL:
      return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    default:
      return {{{IDOK, "OK"}}, IDOK};
  }
}

// Layout of a box in dialog units.
constexpr SHORT kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 6;
constexpr SHORT kMaxTextWidth = 240, kMinTextWidth = 60;
constexpr WORD kBoxPointSize = 8;
constexpr char kBoxFace[] = "MS Sans Serif";
constexpr INT kTextId = 0xFFFF;
// The static control's style that shows "&" as it is (SS_NOPREFIX).
constexpr DWORD kStaticNoPrefix = 0x00000080u;

// The dialog manager turns Escape into IDCANCEL even when the box has no such button, and the
// stored "escape" value decides what that means: an OK box answers IDOK, a Yes/No box has 0 and
// stays open.
INT_PTR boxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetPropA(dlg, "escape", reinterpret_cast<HANDLE>(lp));
    // The focus starts on the default button.
    LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    if (HWND b = GetDlgItem(dlg, LOWORD(def)); b && HIWORD(def) == DC_HASDEFID) {
      SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(b), TRUE);
      // FALSE tells the dialog manager that the focus is already set; after TRUE it would set the
      // focus itself.
      return FALSE;
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    INT id = LOWORD(wp);
    if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) {
      id = static_cast<INT>(reinterpret_cast<INT_PTR>(GetPropA(dlg, "escape")));
      if (!id) return TRUE;
    }
    RemovePropA(dlg, "escape");
    EndDialog(dlg, id);
    return TRUE;
  }
  return FALSE;
}

// Shows the box as a modal dialog over its owner and answers its button.
INT runBox(HWND owner, const std::string &text, const std::string &caption, UINT type) {
  BoxButtons b = buttonsOf(type);
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  t.caption = caption;
  t.pointSize = kBoxPointSize;
  t.faceName = kBoxFace;
  // The text's size in dialog units, wrapped at the widest a box allows.
  LOGFONTA lf{};
  // 8 points at 96 dots per inch: 8 * 96 / 72 = 10.67, rounded to 11. The minus sign asks for
  // character height, not cell height.
  lf.lfHeight = -MulDiv(kBoxPointSize, 96, 72);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kBoxFace);
  HFONT font = CreateFontIndirectA(&lf);
  LONG ux = 8, uy = 16;
  user::fontBaseUnits(font, &ux, &uy);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  // A dialog unit is a quarter of ux across and an eighth of uy down. With ux = 6 the limit of 240
  // units is 360 pixels, and a text measured at 100 pixels becomes 67 units, plus 1 against
  // rounding down.
  RECT r{0, 0, MulDiv(kMaxTextWidth, ux, 4), 0};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  SHORT tw = static_cast<SHORT>(
      std::clamp<LONG>(MulDiv(r.right, 4, ux) + 1, kMinTextWidth, kMaxTextWidth));
  SHORT th = static_cast<SHORT>(std::clamp<LONG>(MulDiv(r.bottom, 8, uy) + 1, 8, 400));
  SHORT n = static_cast<SHORT>(b.buttons.size());
  SHORT rowWidth = n * kButtonWidth + (n - 1) * kButtonGap;
  // Three buttons take 3 * 50 + 2 * 6 = 162 units, so with a short text the box is 162 + 14 = 176
  // wide and its buttons start at x = 7.
  SHORT width = std::max<SHORT>(tw, rowWidth) + 2 * kMargin;
  t.cx = width;
  t.cy = kMargin + th + kMargin + kButtonHeight + kMargin;
  DIALOG_TEMPLATE_ITEM label;
  label.id = kTextId;
  label.className.name = "Static";
  label.text.name = text;
  label.style = WS_VISIBLE | kStaticNoPrefix;
  label.x = kMargin;
  label.y = kMargin;
  label.cx = tw;
  label.cy = th;
  t.items.push_back(label);
  // MB_DEFBUTTON2 is 0x100, giving index 1. An index past the last button, such as the second of
  // an OK box, falls back to the first.
  UINT defIndex = (type & MB_DEFMASK) >> 8;
  if (defIndex >= b.buttons.size()) defIndex = 0;
  SHORT x = static_cast<SHORT>((width - rowWidth) / 2);
  for (size_t i = 0; i < b.buttons.size(); ++i) {
    DIALOG_TEMPLATE_ITEM bt;
    bt.id = b.buttons[i].first;
    bt.className.name = "Button";
    bt.text.name = b.buttons[i].second;
    bt.style = WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0u) |
               (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    bt.x = x;
    bt.y = kMargin + th + kMargin;
    bt.cx = kButtonWidth;
    bt.cy = kButtonHeight;
    x = static_cast<SHORT>(x + kButtonWidth + kButtonGap);
    t.items.push_back(bt);
  }
  INT_PTR answer = DialogBoxIndirectParamA(nullptr, &t, owner, boxProc, b.escape);
  // A dialog that could not be created returns 0 or -1; the caller still gets an answer that fits
  // the box type.
  return answer > 0 ? static_cast<INT>(answer) : cancelAnswer(type);
}

// With QY_MENU_TRACE set, each box shown writes its caption and text (each
// line of it) to standard error, as the menus and toolbars write theirs:
// what a user is told can be read back by a driver.
void traceBox(const USER_PROMPT &p) {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  std::string text = p.text;
  std::replace(text.begin(), text.end(), '\n', '|');
  std::fprintf(stderr, "qyvu-box: %s: %s\n", p.caption.c_str(), text.c_str());
  std::fflush(stderr);
}

void recordBeep(UINT type, DWORD frequency) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  USER_PROMPT p;
  p.kind = USER_PROMPT::Kind::Beep;
  p.type = type;
  p.frequency = frequency;
  p.scripted = r.beeps > 0;
  if (p.scripted) {
    --r.beeps;
  } else {
    ++r.unscripted;
    std::fprintf(stderr, "MessageBeep: an unscripted beep\n");
  }
  r.records.push_back(p);
}

}  // namespace

INT MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The box is modal: whoever holds the capture lets go first.
  if (HWND c = GetCapture()) SendMessageA(c, WM_CANCELMODE, 0, 0);
  Recorder &r = recorder();
  std::unique_lock<std::mutex> g(r.lock);
  USER_PROMPT p;
  p.owner = owner;
  p.text = text ? text : "";
  p.caption = caption ? caption : "Error";
  p.type = type;
  // A script wins over showing a dialog, and its answer is returned as it stands, whatever buttons
  // the type has.
  p.scripted = !r.answers.empty();
  if (p.scripted) {
    p.answer = r.answers.front();
    r.answers.pop_front();
  } else if (r.shown || std::string(display::current().name()) != "headless") {
    // The dialog dispatches messages, and a handler that opens another box or beeps would deadlock
    // on this non-recursive mutex. A box nested in this way is recorded before the outer one.
    g.unlock();
    traceBox(p);
    p.shown = true;
    p.answer = runBox(owner, p.text, p.caption, type);
    g.lock();
  } else {
    p.answer = cancelAnswer(type);
    ++r.unscripted;
    std::fprintf(stderr, "MessageBox: an unscripted box \"%s\": \"%s\"\n", p.caption.c_str(),
                 p.text.c_str());
  }
  r.records.push_back(p);
  return p.answer;
}

BOOL MessageBeep(UINT type) {
  recordBeep(type, 0);
  return TRUE;
}

BOOL Beep(DWORD frequency, DWORD) {
  recordBeep(0, frequency);
  return TRUE;
}

void UserShowMessageBoxes(BOOL show) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  r.shown = show != FALSE;
}

void UserScriptMessageBox(INT answer) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  r.answers.push_back(answer);
}

void UserScriptBeep(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  ++r.beeps;
}

// Swaps the records out under the lock, so the next take starts empty; queued scripts and the
// unscripted count stay.
std::vector<USER_PROMPT> UserTakePrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<USER_PROMPT> out;
  out.swap(r.records);
  return out;
}

size_t UserUnscriptedPrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  return r.unscripted;
}

// Also turns off showing boxes as dialogs, so UserShowMessageBoxes has to be called again after a
// reset.
void UserResetPrompts(void) {
  Recorder &r = recorder();
  std::lock_guard<std::mutex> g(r.lock);
  r.answers.clear();
  r.beeps = 0;
  r.records.clear();
  r.unscripted = 0;
  r.shown = false;
}
