// The toolbar's customise dialog and the saved record of its buttons.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/toolbar_internal.h"

namespace controls {
namespace {

// A button the owner offers (TBN_GETBUTTONINFO), with its text.
struct Offer {
  TBBUTTON button{};
  std::string text;
};

// The size handed to the owner as cchText. A text that fills the buffer completely is still
// usable, because its length is measured with strnlen rather than by looking for a terminator.
constexpr size_t kOfferText = 128;  // the text buffer handed to the owner
constexpr int kMostOffers = 4096;   // an owner that never says "no more"
constexpr const char *kSeparatorText = "Separator";

// Asks the owner for the buttons it offers, in its order.
std::vector<Offer> offers(HWND wnd, const Toolbar *t) {
  std::vector<Offer> out;
  // The index counts up from 0 until the owner answers zero, so a refusal at index 3 leaves three
  // offers. The bound ends the loop for an owner that keeps answering yes.
  for (int i = 0; i < kMostOffers; ++i) {
    char buf[kOfferText] = {};
    NMTOOLBARA nm{};
    nm.iItem = i;
    nm.pszText = buf;
    nm.cchText = static_cast<INT>(sizeof buf);
    if (!notifyOwner(wnd, t, &nm.hdr, TBN_GETBUTTONINFOA)) break;
    Offer o;
    o.button = nm.tbButton;
    // The owner may fill the buffer to its end without a terminator.
    o.text.assign(buf, strnlen(buf, sizeof buf));
    out.push_back(std::move(o));
  }
  return out;
}

// --- the customise dialog ---------------------------------------------------------

struct Session {
  // Kept as a handle rather than a Toolbar pointer: the owner runs its own code in the notices and
  // may destroy the toolbar while the dialog is open.
  HWND toolbar = nullptr;
  std::vector<Offer> offered;
  std::vector<TBBUTTON> atStart;  // for Reset
};

// Looks the state up anew from the handle, giving null once the toolbar is gone. The dialog's
// handlers start with this call and do nothing on null.
Toolbar *bar(const Session *s) {
  return IsWindow(s->toolbar) ? state<Toolbar>(s->toolbar) : nullptr;
}

std::string textOfButton(const Session *s, const TBBUTTON &b) {
  if (b.fsStyle & TBSTYLE_SEP) return kSeparatorText;
  // An offer with an empty text is passed over, so a button the owner left unnamed is listed by
  // number, for example "Command 105".
  for (const Offer &o : s->offered)
    if (o.button.idCommand == b.idCommand && !o.text.empty()) return o.text;
  return "Command " + std::to_string(b.idCommand);
}

// Separators are left out of the comparison, since their idCommand does not name a command and
// could equal a real one.
bool onBar(const Toolbar *t, INT id) {
  return std::any_of(t->buttons.begin(), t->buttons.end(), [&](const TBBUTTON &b) {
    return !(b.fsStyle & TBSTYLE_SEP) && b.idCommand == id;
  });
}

// Item data of the available list: the offer's index, or -1 for the separator.
void fillLists(HWND dlg, const Session *s, int selCurrent) {
  const Toolbar *t = bar(s);
  if (!t) return;
  HWND avail = GetDlgItem(dlg, IDC_TBCUST_AVAILABLE);
  HWND cur = GetDlgItem(dlg, IDC_TBCUST_CURRENT);
  SendMessageA(avail, LB_RESETCONTENT, 0, 0);
  SendMessageA(cur, LB_RESETCONTENT, 0, 0);
  // The separator row is added whatever is on the bar, so a user can insert as many separators as
  // wanted.
  LRESULT row = SendMessageA(avail, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kSeparatorText));
  SendMessageA(avail, LB_SETITEMDATA, static_cast<WPARAM>(row), -1);
  for (size_t i = 0; i < s->offered.size(); ++i) {
    const TBBUTTON &b = s->offered[i].button;
    if ((b.fsStyle & TBSTYLE_SEP) || onBar(t, b.idCommand)) continue;
    row =
        SendMessageA(avail, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOfButton(s, b).c_str()));
    SendMessageA(avail, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(i));
  }
  for (const TBBUTTON &b : t->buttons)
    SendMessageA(cur, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOfButton(s, b).c_str()));
  SendMessageA(avail, LB_SETCURSEL, 0, 0);
  int n = static_cast<int>(t->buttons.size());
  // The inner max keeps the clamp's bounds in order for an empty bar. After deleting row 4 of five
  // buttons, n is 4 and the wanted row 4 becomes 3, the new last row.
  SendMessageA(cur, LB_SETCURSEL,
               static_cast<WPARAM>(std::clamp(selCurrent, 0, std::max(n - 1, 0))), 0);
}

// Gives LB_ERR, which is negative, when no row is selected. Callers test for that before using it
// as an index.
int currentSel(HWND dlg) {
  return static_cast<int>(SendDlgItemMessageA(dlg, IDC_TBCUST_CURRENT, LB_GETCURSEL, 0, 0));
}

void changed(Session *s) {
  Toolbar *t = bar(s);
  if (!t) return;
  NMHDR hdr{};
  notifyOwner(s->toolbar, t, &hdr, TBN_TOOLBARCHANGE);
}

void addSelected(HWND dlg, Session *s) {
  Toolbar *t = bar(s);
  if (!t) return;
  HWND avail = GetDlgItem(dlg, IDC_TBCUST_AVAILABLE);
  LRESULT row = SendMessageA(avail, LB_GETCURSEL, 0, 0);
  if (row < 0) return;
  // The list box hands item data back as an LRESULT. Read as a signed value, the separator's -1
  // stays negative and is told apart from offer index 0.
  auto which =
      static_cast<INT_PTR>(SendMessageA(avail, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
  TBBUTTON b{};
  if (which < 0) {
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_SEP;
    b.iString = -1;
  } else if (which < static_cast<INT_PTR>(s->offered.size())) {
    b = s->offered[static_cast<size_t>(which)].button;
  } else {
    return;
  }
  // Before the selected button of the bar, or at its end.
  int at = currentSel(dlg);
  if (at < 0) at = static_cast<int>(t->buttons.size());
  NMTOOLBARA nm{};
  nm.iItem = at;
  nm.tbButton = b;
  // The owner can refuse by answering zero, and the bar is then left as it was. The notice carries
  // the position and the button about to be inserted.
  if (!notifyOwner(s->toolbar, t, &nm.hdr, TBN_QUERYINSERT)) return;
  SendMessageA(s->toolbar, TB_INSERTBUTTONA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&b));
  changed(s);
  // The new button took row at, pushing the formerly selected one to at + 1. Selecting that one
  // again means repeated adds line up in the order they were made: adding X then Y before C gives
  // X, Y, C.
  fillLists(dlg, s, at + 1);
}

void removeSelected(HWND dlg, Session *s) {
  Toolbar *t = bar(s);
  int at = currentSel(dlg);
  // The selection is checked against the live button count as well as for -1, since the owner can
  // change the bar between two clicks.
  if (!t || at < 0 || at >= static_cast<int>(t->buttons.size())) return;
  NMTOOLBARA nm{};
  nm.iItem = at;
  nm.tbButton = t->buttons[static_cast<size_t>(at)];
  if (!notifyOwner(s->toolbar, t, &nm.hdr, TBN_QUERYDELETE)) return;
  SendMessageA(s->toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(at), 0);
  changed(s);
  fillLists(dlg, s, at);
}

// A move is a delete followed by an insert at the target index, without TBN_QUERYDELETE or
// TBN_QUERYINSERT. Moves past either end are ignored.
void moveSelected(HWND dlg, Session *s, int by) {
  Toolbar *t = bar(s);
  int at = currentSel(dlg);
  int to = at + by;
  if (!t || at < 0 || to < 0 || to >= static_cast<int>(t->buttons.size())) return;
  // Copied before the delete, which removes the element from the bar. The target needs no
  // correction for the shift: in A B C D, moving C from 2 to 3 first leaves A B D, and inserting
  // at 3 gives A B D C.
  TBBUTTON b = t->buttons[static_cast<size_t>(at)];
  SendMessageA(s->toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(at), 0);
  SendMessageA(s->toolbar, TB_INSERTBUTTONA, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(&b));
  changed(s);
  fillLists(dlg, s, to);
}

void reset(HWND dlg, Session *s) {
  Toolbar *t = bar(s);
  if (!t) return;
  // Writes the vector directly instead of sending toolbar messages, so the hot index, which may
  // now mean another button, has to be cleared and layout() called by hand. atStart is copied, not
  // moved, so Reset can be used again.
  t->buttons = s->atStart;
  t->hot = -1;
  layout(s->toolbar, t);
  NMHDR hdr{};
  notifyOwner(s->toolbar, t, &hdr, TBN_RESET);
  changed(s);
  fillLists(dlg, s, 0);
}

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = reinterpret_cast<Session *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      // The Session pointer arrives as the dialog's init parameter and is stored for the later
      // commands. Messages that come before this find null in DWLP_USER, which WM_COMMAND tests
      // for.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      fillLists(dlg, reinterpret_cast<Session *>(lp), 0);
      return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      switch (LOWORD(wp)) {
        case IDC_TBCUST_ADD:
          addSelected(dlg, s);
          return TRUE;
        case IDC_TBCUST_REMOVE:
          removeSelected(dlg, s);
          return TRUE;
        case IDC_TBCUST_UP:
          moveSelected(dlg, s, -1);
          return TRUE;
        case IDC_TBCUST_DOWN:
          moveSelected(dlg, s, 1);
          return TRUE;
        case IDC_TBCUST_RESET:
          reset(dlg, s);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // Closing by button, Escape or the caption ends the same way: edits were applied to the
          // toolbar as they were made, so there is nothing left to commit or to undo.
          EndDialog(dlg, IDOK);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

DIALOG_TEMPLATE_ITEM item(INT id, const char *cls, const char *text, DWORD style, SHORT x, SHORT y,
                          SHORT cx, SHORT cy) {
  DIALOG_TEMPLATE_ITEM it;
  it.id = id;
  it.className.name = cls;
  it.text.name = text;
  it.style = WS_VISIBLE | style;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  return it;
}

DIALOG_TEMPLATE customizeTemplate() {
  // LBS_SORT is deliberately absent from the styles: sorted rows would no longer match the button
  // indexes that the remove and move handlers take from the selection.
  constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
  constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  t.caption = "Customize Toolbar";
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.cx = 330;
  t.cy = 150;
  // Item order is the tab order, and a label's mnemonic moves the focus to the next control that
  // can take it. Each list therefore has to follow its label directly.
  t.items = {
      item(-1, "Static", "A&vailable toolbar buttons:", 0, 4, 5, 110, 8),
      item(IDC_TBCUST_AVAILABLE, "ListBox", "", kList, 4, 17, 110, 125),
      item(IDC_TBCUST_ADD, "Button", "&Add ->", kPush, 120, 40, 50, 14),
      item(IDC_TBCUST_REMOVE, "Button", "<- &Remove", kPush, 120, 60, 50, 14),
      item(-1, "Static", "&Toolbar buttons:", 0, 176, 5, 94, 8),
      item(IDC_TBCUST_CURRENT, "ListBox", "", kList, 176, 17, 94, 125),
      item(IDCANCEL, "Button", "&Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 276, 17, 50, 14),
      item(IDC_TBCUST_RESET, "Button", "R&eset", kPush, 276, 35, 50, 14),
      item(IDC_TBCUST_UP, "Button", "Move &Up", kPush, 276, 70, 50, 14),
      item(IDC_TBCUST_DOWN, "Button", "Move &Down", kPush, 276, 88, 50, 14),
  };
  return t;
}

// --- the saved record ----------------------------------------------------------------
//
// Little-endian: "QTBR", version (u16), entry size (u16), count (u32), the
// record's whole length (u32); then per button: command (i32), separator
// width (i32), style (u8), state (u8), two zero bytes.

constexpr char kMagic[4] = {'Q', 'T', 'B', 'R'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
// Must equal what encode() writes per button: 4 + 4 + 1 + 1 + 2 = 12 bytes. A change to the layout
// also affects the offsets in decode() and ToolbarRecordCommands().
constexpr uint16_t kEntrySize = 12;
constexpr uint32_t kMostButtons = 10000;
// 16 + 10000 * 12 = 120016 bytes, the upper limit for a record, also used to bound the registry
// read.
constexpr size_t kMostSaved = kHeaderSize + size_t{kMostButtons} * kEntrySize;
// What a restored button keeps from the record; the rest comes from the offer.
constexpr BYTE kSavedState = TBSTATE_HIDDEN | TBSTATE_WRAP;

// Writes byte by byte, low byte first, so the record does not depend on the machine's byte order:
// 0x1234 becomes 34 12.
void put16(std::vector<uint8_t> &o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &o, uint32_t v) {
  put16(o, static_cast<uint16_t>(v));
  put16(o, static_cast<uint16_t>(v >> 16));
}
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }

std::vector<uint8_t> encode(const Toolbar *t) {
  std::vector<uint8_t> o(kMagic, kMagic + 4);
  put16(o, kVersion);
  put16(o, kEntrySize);
  put32(o, static_cast<uint32_t>(t->buttons.size()));
  // The length covers the header too: two buttons give 16 + 2 * 12 = 40. frame() compares it with
  // the real size to detect a cut or padded record.
  put32(o, static_cast<uint32_t>(kHeaderSize + t->buttons.size() * kEntrySize));
  for (const TBBUTTON &b : t->buttons) {
    put32(o, static_cast<uint32_t>(b.idCommand));
    // For a separator iBitmap holds its width, which is worth saving. For other buttons it is an
    // image index, which decode() takes from the known button instead, so zero is written.
    put32(o, static_cast<uint32_t>((b.fsStyle & TBSTYLE_SEP) ? b.iBitmap : 0));
    o.push_back(b.fsStyle);
    o.push_back(b.fsState);
    put16(o, 0);
  }
  return o;
}

// The number of entries of a well-framed record, or false.
bool frame(const uint8_t *p, size_t size, uint32_t *count) {
  if (!p || size < kHeaderSize || size > kMostSaved) return false;
  if (std::memcmp(p, kMagic, 4) != 0 || get16(p + 4) != kVersion || get16(p + 6) != kEntrySize)
    return false;
  *count = get32(p + 8);
  // The count is bounded before it is multiplied, and the stored length, the actual size and the
  // size computed from the count must agree. Three buttons need exactly 52 bytes. After this the
  // entries can be read without further bounds checks.
  return *count <= kMostButtons && get32(p + 12) == size &&
         size == kHeaderSize + size_t{*count} * kEntrySize;
}

// The buttons a record names, or false for a damaged record.
bool decode(HWND wnd, const Toolbar *t, const uint8_t *p, size_t size, std::vector<TBBUTTON> *out) {
  uint32_t count = 0;
  if (!frame(p, size, &count)) return false;
  // The toolbar's own buttons come first, so for a command found both on the bar and among the
  // offers the bar's version wins the search below.
  std::vector<TBBUTTON> known = t->buttons;
  for (const Offer &o : offers(wnd, t)) known.push_back(o.button);
  out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = p + kHeaderSize + size_t{i} * kEntrySize;
    auto id = static_cast<INT>(get32(e));
    auto width = static_cast<INT>(get32(e + 4));
    BYTE style = e[8], st = e[9];
    if (get16(e + 10) != 0) return false;
    if (style & TBSTYLE_SEP) {
      if (width < 0 || width > SHRT_MAX) return false;
      TBBUTTON b{};
      b.iBitmap = width;
      b.idCommand = id;
      b.fsStyle = TBSTYLE_SEP;
      // A separator is rebuilt from the record alone: it is enabled, and from the saved state
      // takes just the hidden and wrap bits.
      b.fsState = static_cast<BYTE>(TBSTATE_ENABLED | (st & kSavedState));
      b.iString = -1;
      out->push_back(b);
      continue;
    }
    auto it = std::find_if(known.begin(), known.end(), [&](const TBBUTTON &k) {
      return !(k.fsStyle & TBSTYLE_SEP) && k.idCommand == id;
    });
    if (it == known.end()) continue;  // a command this toolbar no longer offers
    TBBUTTON b = *it;
    // Swaps in the saved hidden and wrap bits and keeps the known button's others. A known state
    // of enabled plus wrap with a saved state of hidden becomes enabled plus hidden.
    b.fsState = static_cast<BYTE>((b.fsState & ~kSavedState) | (st & kSavedState));
    out->push_back(b);
  }
  return true;
}

bool restore(HWND wnd, Toolbar *t, const uint8_t *p, size_t size) {
  // Decoded into a separate vector, so a damaged record leaves the toolbar's buttons untouched.
  std::vector<TBBUTTON> buttons;
  if (!decode(wnd, t, p, size, &buttons)) return false;
  if (!IsWindow(wnd)) return false;  // the owner's answers destroyed it
  t->buttons = std::move(buttons);
  t->hot = -1;
  layout(wnd, t);
  return true;
}

// The class name is compared before the state is fetched, because state<Toolbar> would otherwise
// read another control's data as a Toolbar.
Toolbar *toolbarOf(HWND wnd) {
  char cls[64] = {};
  if (!IsWindow(wnd) || !GetClassNameA(wnd, cls, sizeof cls) ||
      std::strcmp(cls, TOOLBARCLASSNAMEA) != 0)
    return nullptr;
  return state<Toolbar>(wnd);
}

}  // namespace

void customize(HWND wnd, Toolbar *t) {
  Session s;
  s.toolbar = wnd;
  s.atStart = t->buttons;
  NMHDR hdr{};
  notifyOwner(wnd, t, &hdr, TBN_BEGINADJUST);
  if (!IsWindow(wnd)) return;
  s.offered = offers(wnd, t);
  DIALOG_TEMPLATE tpl = customizeTemplate();
  // The call is modal and returns after the dialog has closed, so the Session and the template can
  // live on this stack frame.
  DialogBoxIndirectParamA(nullptr, &tpl, GetAncestor(wnd, GA_ROOT), dialogProc,
                          reinterpret_cast<LPARAM>(&s));
  Toolbar *now = bar(&s);
  if (!now) return;
  NMHDR end{};
  notifyOwner(wnd, now, &end, TBN_ENDADJUST);
}

LRESULT saveRestore(HWND wnd, Toolbar *t, bool save, const TBSAVEPARAMSA *where) {
  if (!where || !where->hkr || !where->pszSubKey) return FALSE;
  if (save) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(where->hkr, where->pszSubKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return FALSE;
    std::vector<uint8_t> bytes = encode(t);
    LONG rc = RegSetValueExA(key, where->pszValueName, 0, REG_BINARY, bytes.data(),
                             static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(where->hkr, where->pszSubKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0, size = 0;
  // Asks for type and size without data first, so that a value of another type or above kMostSaved
  // is turned down before memory is set aside for it.
  LONG rc = RegQueryValueExA(key, where->pszValueName, nullptr, &type, nullptr, &size);
  std::vector<uint8_t> bytes;
  if (rc == ERROR_SUCCESS && type == REG_BINARY && size <= kMostSaved) {
    bytes.resize(size);
    rc = RegQueryValueExA(key, where->pszValueName, nullptr, &type, bytes.data(), &size);
    // The value may have shrunk between the two queries, and the second one reports the real size.
    // If it grew instead, the query fails and nothing is restored.
    bytes.resize(std::min<size_t>(size, bytes.size()));
  } else {
    rc = ERROR_INVALID_DATA;
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return FALSE;
  return restore(wnd, t, bytes.data(), bytes.size());
}

}  // namespace controls

// An empty result means the window is not a toolbar. A toolbar without buttons still gives the
// 16-byte header.
std::vector<uint8_t> ToolbarSaveBytes(HWND toolbar) {
  controls::Toolbar *t = controls::toolbarOf(toolbar);
  return t ? controls::encode(t) : std::vector<uint8_t>{};
}

BOOL ToolbarRestoreBytes(HWND toolbar, const uint8_t *data, size_t size) {
  controls::Toolbar *t = controls::toolbarOf(toolbar);
  return t && controls::restore(toolbar, t, data, size);
}

// Needs no toolbar, since it reads just the record. Commands come out in bar order, duplicates and
// hidden buttons included and separators left out. On a badly framed record the caller's vector
// stays unchanged.
BOOL ToolbarRecordCommands(const uint8_t *data, size_t size, std::vector<int> *commands) {
  uint32_t count = 0;
  if (!commands || !controls::frame(data, size, &count)) return FALSE;
  commands->clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = data + controls::kHeaderSize + size_t{i} * controls::kEntrySize;
    if (!(e[8] & TBSTYLE_SEP)) commands->push_back(static_cast<int>(controls::get32(e)));
  }
  return TRUE;
}
