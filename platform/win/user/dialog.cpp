// The dialog manager: dialogs from templates, their modal loop, keyboard
// navigation among their controls and the by-id helpers.
#include "platform/win/user/dialog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/muldiv.h"
#include "platform/win/user/window.h"

namespace {

// The dialog manager's record of one dialog, behind its private window
// bytes; made when the dialog is created, deleted at WM_NCDESTROY.
struct Dialog {
  // This is the font handed to the dialog and its controls through WM_SETFONT, and also the one
  // measured for unitX and unitY.
  HFONT font = nullptr;
  // True for a font created from the template, which WM_NCDESTROY then deletes. The stock system
  // font is shared and stays false here.
  bool ownFont = false;
  LONG unitX = 8, unitY = 16;  // base units: average width and height of the font
  INT defId = 0;               // DM_SETDEFID (0: none)
  // Set by EndDialog and polled by modalLoop. It can already be true when WM_INITDIALOG returns,
  // and then the dialog is not shown.
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;   // focus to give back on reactivation
  // Points at a local of DialogBoxIndirectParamA, which clears it once the loop is over.
  UserModal *modal = nullptr;  // run by DialogBox: its modal time (its owners disabled)
};

// The record pointer sits just past the program's DWLP_USER slot: with 8-byte pointers at 16 + 8 =
// 24, ending at 32, exactly DLGWINDOWEXTRA.
constexpr INT kDialogRecord = DWLP_USER + static_cast<INT>(sizeof(LONG_PTR));
static_assert(kDialogRecord + sizeof(LONG_PTR) <= DLGWINDOWEXTRA);

// The control classes of a template's ordinal class names.
constexpr WORD kClassButton = 0x80, kClassEdit = 0x81, kClassStatic = 0x82, kClassListBox = 0x83,
               kClassScrollBar = 0x84, kClassComboBox = 0x85;

// The edit control's select-text message (EM_SETSEL): a control that
// answers DLGC_HASSETSEL has its text selected when tabbed to.
constexpr UINT kSelectText = 0x00B1;

// fontBaseUnits passes the length 52 as a literal and divides by it, so the two have to change
// together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Null for anything that is not a dialog, while the window is still being created, and again once
// WM_NCDESTROY has cleared the slot. Fetch it anew after sending a message, since a handler may
// destroy the dialog and the record with it.
Dialog *record(HWND dlg) {
  if (user::WindowPtr w = user::get(dlg); !w || w->extra.size() < DLGWINDOWEXTRA) return nullptr;
  return reinterpret_cast<Dialog *>(GetWindowLongPtrA(dlg, kDialogRecord));
}

}  // namespace

// Base units of a font: the average width over the 52 letters, rounded to
// nearest, and the height.
void user::fontBaseUnits(HFONT font, LONG *unitX, LONG *unitY) {
  // The outputs are also inputs: if measuring fails, the caller's values stay as the fallback, so
  // they must be initialised first.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  TEXTMETRICA tm{};
  // An alphabet 390 pixels wide gives 390 / 26 = 15 and (15 + 1) / 2 = 8, which is 7.5 rounded up
  // in integer arithmetic.
  if (GetTextExtentPoint32A(dc, kAlphabet, 52, &size) && GetTextMetricsA(dc, &tm)) {
    *unitX = (size.cx / 26 + 1) / 2;
    *unitY = tm.tmHeight;
  }
  // The font must be out of the DC before the DC goes, because its owner may delete the font
  // later.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Sizes are multiplied by these units, so a zero would collapse the dialog's rectangles to
  // nothing.
  if (*unitX <= 0) *unitX = 1;
  if (*unitY <= 0) *unitY = 1;
}

namespace {

// Runs before each dialog is created; once the class exists, the lookup succeeds and nothing more
// is done. cbWndExtra reserves the bytes that record() insists on.
void registerDialogClass() {
  WNDCLASSA wc{};
  if (GetClassInfoA(nullptr, WC_DIALOG, &wc)) return;
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProcA;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
  wc.lpszClassName = WC_DIALOG;
  RegisterClassA(&wc);
}

// A name wins over an ordinal. An unknown ordinal gives an empty string, which createDialog
// replaces with WC_DIALOG for the dialog itself but not for its items.
std::string controlClass(const RESOURCE_REF &ref) {
  if (!ref.name.empty()) return ref.name;
  switch (ref.ordinal) {
    case kClassButton:
      return "Button";
    case kClassEdit:
      return "Edit";
    case kClassStatic:
      return "Static";
    case kClassListBox:
      return "ListBox";
    case kClassScrollBar:
      return "ScrollBar";
    case kClassComboBox:
      return "ComboBox";
  }
  return std::string();
}

// With a message the control can answer for that particular key; without one it describes itself
// in general.
UINT dlgCode(HWND ctl, const MSG *msg = nullptr) {
  return static_cast<UINT>(
      SendMessageA(ctl, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// True for a push button in either look, default or plain, and false for null.
bool isPushButton(HWND ctl) {
  return ctl && (dlgCode(ctl) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

bool usable(HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w); }

// The controls in tab order: children front to back, the controls of a
// child that holds controls of its own (WS_EX_CONTROLPARENT) in its place.
void tabOrder(HWND parent, std::vector<HWND> *out, int depth = 0) {
  // Plain controls are listed even when hidden or disabled; GetNextDlgTabItem filters them
  // afterwards.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Beyond 16 levels a container is listed as a single control instead of being entered, which
    // bounds the recursion.
    if ((GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && depth < 16) {
      // A hidden or disabled container drops out together with the controls inside it.
      if (usable(c)) tabOrder(c, out, depth + 1);
    } else {
      out->push_back(c);
    }
  }
}

// The window the default look belongs to when focus is not on a push button.
HWND defaultButton(HWND dlg) {
  // Null when no default id is set or no control carries that id, so callers have to test the
  // result.
  Dialog *d = record(dlg);
  if (d && d->defId) return GetDlgItem(dlg, d->defId);
  return nullptr;
}

// Sends BM_SETSTYLE just when the button reports the opposite look. This avoids needless repaints
// and leaves alone controls that are not push buttons.
void setLook(HWND button, bool def) {
  if (!button) return;
  UINT code = dlgCode(button);
  if (def && (code & DLGC_UNDEFPUSHBUTTON))
    SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  else if (!def && (code & DLGC_DEFPUSHBUTTON))
    SendMessageA(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// Moves the default look as focus goes from one control to another: a
// focused push button looks default, otherwise the dialog's default button.
void moveDefaultLook(HWND dlg, HWND from, HWND to) {
  // With OK as the default, moving from an edit control to Cancel takes the look from OK and gives
  // it to Cancel; moving back to the edit control reverses both.
  HWND def = defaultButton(dlg);
  bool fromPush = isPushButton(from), toPush = isPushButton(to);
  if (toPush) {
    if (from && fromPush && from != to) setLook(from, false);
    if (def && def != to) setLook(def, false);
    setLook(to, true);
  } else {
    // A push button losing focus keeps the look if it is itself the default button.
    if (fromPush && from != def) setLook(from, false);
    if (def) setLook(def, true);
  }
}

// Focus to a control as the dialog manager gives it: the default look
// follows and an edit control's text is selected.
void dialogFocus(HWND dlg, HWND ctl) {
  if (!ctl) return;
  HWND from = GetFocus();
  // Focus coming from another window, or from the dialog itself, leaves no control whose look has
  // to be undone.
  if (from && !IsChild(dlg, from)) from = nullptr;
  moveDefaultLook(dlg, from, ctl);
  // Remembered so that WM_SETFOCUS can return here when the dialog itself receives focus.
  if (Dialog *d = record(dlg)) d->savedFocus = ctl;
  SetFocus(ctl);
  // The range 0 to -1 selects the whole text, so typing replaces it.
  if (dlgCode(ctl) & DLGC_HASSETSEL) SendMessageA(ctl, kSelectText, 0, -1);
}

// Null also when the dialog window itself has the focus, because a window is not its own child.
HWND focusedControl(HWND dlg) {
  HWND f = GetFocus();
  return f && IsChild(dlg, f) ? f : nullptr;
}

// A dialog inside a dialog (DS_CONTROL) counts as a control of its parent:
// navigation, Enter and Escape belong to the outermost such dialog.
HWND navigatingDialog(HWND dlg) {
  // Climbs while the parent is a dialog too; a DS_CONTROL dialog placed in an ordinary window does
  // its own navigating.
  for (int depth = 0; depth < 16 && (GetWindowLongA(dlg, GWL_STYLE) & DS_CONTROL); ++depth) {
    HWND parent = GetParent(dlg);
    if (!parent || !record(parent)) break;
    dlg = parent;
  }
  return dlg;
}

// A disabled button blocks the command, but a missing one does not: Escape still sends IDCANCEL,
// with a null control handle, to a dialog that has no Cancel button.
void clickButton(HWND dlg, INT id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// Builds the record and font first, because the window's size depends on the font, then the
// window, the controls, WM_INITDIALOG and finally the showing. Until the record is stored in the
// window bytes this function must free it on failure; afterwards WM_NCDESTROY does, so d is
// dangling once IsWindow(dlg) is false.
HWND createDialog(HINSTANCE instance, LPCDLGTEMPLATEA t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  registerDialogClass();
  auto *d = new Dialog;
  if (t->pointSize) {
    LOGFONTA lf{};
    // A negative height asks for character height rather than cell height. At 96 dots per inch, 8
    // points give 8 * 96 / 72 = 10.67, rounded to 11.
    lf.lfHeight = -MulDiv(t->pointSize, 96, 72);
    lf.lfWeight = t->weight;
    lf.lfItalic = t->italic;
    lf.lfCharSet = t->charSet;
    // A face name too long for the fixed array is cut off and still terminated.
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", t->faceName.c_str());
    d->font = CreateFontIndirectA(&lf);
    d->ownFont = d->font != nullptr;
  }
  if (!d->font) d->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  user::fontBaseUnits(d->font, &d->unitX, &d->unitY);

  // Created hidden; t->style still holds the flag and is consulted again at the end.
  DWORD style = t->style & ~WS_VISIBLE;
  DWORD exStyle = t->exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // An embedded dialog becomes a frameless child, and WS_EX_CONTROLPARENT makes tabOrder list its
  // controls among those of the parent.
  if (style & DS_CONTROL) {
    style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
    exStyle |= WS_EX_CONTROLPARENT;
  }
  bool child = (style & WS_CHILD) != 0;
  HWND owner = parent;
  // An owner has to be a top-level window, so a child passed as parent stands for its root window.
  if (!child && owner) owner = GetAncestor(owner, GA_ROOT);

  // The record is not attached to a window yet, so MapDialogRect cannot be used and its scaling is
  // repeated here.
  RECT r{t->x, t->y, t->x + t->cx, t->y + t->cy};
  r.left = MulDiv(r.left, d->unitX, 4);
  r.right = MulDiv(r.right, d->unitX, 4);
  r.top = MulDiv(r.top, d->unitY, 8);
  r.bottom = MulDiv(r.bottom, d->unitY, 8);
  HMENU menu = nullptr;
  // A child has no menu: in CreateWindowExA that argument is then the control id.
  if (!child && (t->menu.ordinal || !t->menu.name.empty()))
    menu = LoadMenuA(
        instance, t->menu.name.empty() ? MAKEINTRESOURCEA(t->menu.ordinal) : t->menu.name.c_str());
  // The template's size is that of the client area, so the frame is added around it. The position
  // is taken from r, which makes the template's x and y the outer corner.
  RECT frame = r;
  AdjustWindowRectEx(&frame, style, menu != nullptr, exStyle);
  int cx = frame.right - frame.left, cy = frame.bottom - frame.top;
  int x = r.left, y = r.top;
  if (!child) {
    if (style & DS_CENTER) {
      RECT area{};
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
      // Centres on the owner when it can be seen, otherwise on the work area. In an area from 0 to
      // 1000, a width of 300 gives x = 350.
      if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
      x = area.left + ((area.right - area.left) - cx) / 2;
      y = area.top + ((area.bottom - area.top) - cy) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      // Without DS_ABSALIGN the template's position counts from the owner's client corner; with
      // it, or with no owner, from the screen's.
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
  }
  std::string cls = controlClass(t->className);
  if (cls.empty()) cls = WC_DIALOG;
  HWND dlg = CreateWindowExA(exStyle, cls.c_str(), t->caption.c_str(), style, x, y, cx, cy,
                             child ? parent : owner, child ? nullptr : menu, instance, nullptr);
  if (!dlg) {
    // No window took over the menu, so it is destroyed here.
    if (menu) DestroyMenu(menu);
    if (d->ownFont) DeleteObject(d->font);
    delete d;
    return nullptr;
  }
  if (user::WindowPtr w = user::get(dlg); !w || w->extra.size() < DLGWINDOWEXTRA) {
    // A class of the template's own without the dialog's bytes.
    DestroyWindow(dlg);
    // The record was not stored in the window, so WM_NCDESTROY could not free it.
    if (d->ownFont) DeleteObject(d->font);
    delete d;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // From here the window owns the record. The procedure is set after creation, so it does not see
  // WM_CREATE; WM_SETFONT is the first message sent to it from here.
  SetWindowLongPtrA(dlg, kDialogRecord, reinterpret_cast<LONG_PTR>(d));
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
  if (!IsWindow(dlg)) return nullptr;

  for (const DIALOG_TEMPLATE_ITEM &item : t->items) {
    std::string icls = controlClass(item.className);
    std::string text = item.text.name;
    // A numeric text is passed as a string such as "#12", the usual way to name a resource by
    // number.
    if (text.empty() && item.text.ordinal) text = '#' + std::to_string(item.text.ordinal);
    RECT ir{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dlg, &ir);
    HWND ctl = CreateWindowExA(
        item.exStyle | WS_EX_NOPARENTNOTIFY, icls.c_str(), text.c_str(), item.style | WS_CHILD,
        ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, dlg,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    // Creating a control can run handlers that destroy the dialog, and d with it, so this test
    // comes before d is used again.
    if (!IsWindow(dlg)) return nullptr;
    if (!ctl) {
      // DS_NOFAILCREATE skips a control that cannot be created; without it the whole dialog is
      // given up.
      if (t->style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    SendMessageA(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
    // The first default push button with a nonzero id wins; later ones do not replace it.
    if (!d->defId && (dlgCode(ctl) & DLGC_DEFPUSHBUTTON)) d->defId = item.id;
  }

  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer asks the dialog manager to set the focus; zero means the handler has placed
  // it itself.
  if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    first = GetNextDlgTabItem(dlg, nullptr, FALSE);  // the handler may have changed them
    if (first) dialogFocus(dlg, first);
  }
  if (!IsWindow(dlg)) return nullptr;
  // A dialog ended during WM_INITDIALOG stays hidden.
  if ((t->style & WS_VISIBLE) && !record(dlg)->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  return dlg;
}

// The modal loop of the dialog manager: runs until EndDialog, telling the
// owner each time the queue runs dry.
INT_PTR modalLoop(HWND dlg, HWND owner) {
  // Allows one WM_ENTERIDLE per dry spell of the queue; a message other than WM_PAINT arms it
  // again.
  bool idle = true;
  for (;;) {
    // Looked up on each turn, because the message just dispatched may have destroyed the dialog.
    Dialog *d = record(dlg);
    if (!d || d->ended) break;
    MSG msg;
    // Peeks without removing, just to learn whether the queue is empty; GetMessageA below does the
    // taking and the waiting.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // A modal dialog appears here even if its template lacks WS_VISIBLE, since its owner is
      // disabled and waiting for it.
      if (!IsWindowVisible(dlg)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
      }
      if (idle && owner && !(GetWindowLongA(dlg, GWL_STYLE) & DS_NOIDLEMSG))
        SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
      idle = false;
      // The owner's WM_ENTERIDLE handler may have ended or destroyed the dialog, so look again
      // before blocking.
      d = record(dlg);
      if (!d || d->ended) break;
    }
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // WM_QUIT is meant for the outer message loop, so it is posted again with its exit code.
      PostQuitMessage(static_cast<INT>(msg.wParam));
      break;
    }
    if (msg.message != WM_PAINT) idle = true;
    if (!IsDialogMessageA(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  Dialog *d = record(dlg);
  // A dialog destroyed without surviving to this point has no record left, which gives -1.
  return d ? d->result : -1;
}

}  // namespace

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND parent,
                                DLGPROC proc, LPARAM param) {
  return createDialog(instance, dialog, parent, proc, param);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  // A local is enough: createDialog keeps no pointer to the template.
  DIALOG_TEMPLATE t;
  if (!LoadDialogTemplate(instance, name, &t)) return nullptr;
  return CreateDialogIndirectParamA(instance, &t, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND owner,
                                DLGPROC proc, LPARAM param) {
  // The root is taken so that the whole top-level window is disabled, not just a child of it.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  // Whoever holds the capture lets go first.
  if (HWND c = GetCapture()) SendMessageA(c, WM_CANCELMODE, 0, 0);
  HWND dlg = createDialog(instance, dialog, owner, proc, param);
  if (!dlg) return -1;
  Dialog *d = record(dlg);
  // Read before the loop because WM_INITDIALOG may already have called EndDialog; the loop is then
  // skipped and this result returned.
  INT_PTR result = d->result;
  // The owners are disabled once the dialog has taken the activation, as
  // Windows does; the frame's dialogs disable them first, as MFC's do.
  UserModal time(owner, dlg);
  if (!d->ended) {
    // Lets EndDialog enable the owners before it hides the dialog.
    d->modal = &time;
    UserEnterModalLoop(dlg);
    result = modalLoop(dlg, owner);
    UserLeaveModalLoop(dlg);
    // The dialog may be gone by now. If it is not, the pointer to the local must not outlive this
    // function.
    if ((d = record(dlg))) d->modal = nullptr;
  }
  // The owners are enabled before the window is destroyed, so that activation can return to them.
  // EndDialog may have called End already, so End has to accept a second call.
  time.End();
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DIALOG_TEMPLATE t;
  if (!LoadDialogTemplate(instance, name, &t)) return -1;
  return DialogBoxIndirectParamA(instance, &t, owner, proc, param);
}

// Marks and hides the dialog without destroying it: DialogBoxIndirectParamA destroys a modal one
// after its loop, while a modeless one is left to its creator.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Dialog *d = record(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  // The owner gets activation back (before the dialog goes), and the loop
  // wakes to see the end.
  HWND owner = GetWindow(dialog, GW_OWNER);
  // Must come before the hiding: a disabled owner could not take the activation, and another
  // window would get it. Skipped if the dialog is not active, so focus is not pulled from
  // elsewhere.
  if (d->modal && owner && GetActiveWindow() == dialog) d->modal->End();
  ShowWindow(dialog, SW_HIDE);
  // Without a message in the queue, the modal loop would stay blocked in GetMessageA and miss the
  // ended flag.
  PostMessageA(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// The dialog procedure sees a message first; a nonzero return means handled, and zero falls
// through to the default handling below.
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared beforehand, so a handler that sets no result yields 0 rather than that of an earlier
    // message.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(dlg, msg, wp, lp);
    if (r) {
      // For these messages the procedure's return value is itself the answer, such as a brush or
      // an item index; the others answer through DWLP_MSGRESULT.
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_INITDIALOG:
          return r;
      }
      // The handler may have destroyed the dialog, and its window bytes with it.
      return IsWindow(dlg) ? GetWindowLongPtrA(dlg, DWLP_MSGRESULT) : 0;
    }
  }
  // Fetched after the procedure has run, since that may have destroyed the dialog; the cases below
  // allow for null.
  Dialog *d = record(dlg);
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;  // no procedure: focus the first tab stop
    case WM_CLOSE:
      // The caption's close button and Alt+F4: Cancel, when it can be pressed.
      clickButton(dlg, IDCANCEL);
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d ? d->font : nullptr);
    case DM_GETDEFID:
      // The high word tells a real id from none: id 1 is returned as 0x534B0001.
      return d && d->defId ? MAKELONG(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      if (!d) return FALSE;
      // The old button is looked up before defId changes and the new one after.
      HWND old = defaultButton(dlg);
      d->defId = static_cast<INT>(wp);
      HWND now = defaultButton(dlg);
      HWND focus = focusedControl(dlg);
      // A focused push button holds the default look, so the change shows once focus moves off it.
      if (!isPushButton(focus)) {
        if (old != now) setLook(old, false);
        setLook(now, true);
      }
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND focus = focusedControl(dlg);
      // A nonzero low word of lp means wp is the control's handle; otherwise wp is a direction,
      // nonzero for backwards.
      HWND to = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(dlg, focus, wp != 0);
      dialogFocus(dlg, to);
      return 0;
    }
    case WM_ACTIVATE:
      if (d && LOWORD(wp) == WA_INACTIVE) {
        // Saved on deactivation because focus may have moved without going through dialogFocus, by
        // a mouse click for instance.
        if (HWND f = focusedControl(dlg)) d->savedFocus = f;
      }
      return DefWindowProcA(dlg, msg, wp, lp);
    case WM_SETFOCUS: {
      // The saved control may have been destroyed or moved elsewhere since, so it is checked
      // before use; failing that, the first tab stop gets the focus.
      HWND to = d && d->savedFocus && IsWindow(d->savedFocus) && IsChild(dlg, d->savedFocus)
                    ? d->savedFocus
                    : GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (to) dialogFocus(dlg, to);
      return 0;
    }
    case WM_NCDESTROY:
      if (d) {
        // Cleared before the delete, so that record() returns null for anything that arrives
        // later.
        SetWindowLongPtrA(dlg, kDialogRecord, 0);
        if (d->ownFont) DeleteObject(d->font);
        delete d;
      }
      return DefWindowProcA(dlg, msg, wp, lp);
  }
  return DefWindowProcA(dlg, msg, wp, lp);
}

BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
  // Messages posted to the thread have no window, and the caller has to handle them.
  if (!msg || !record(dlg) || !msg->hwnd) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  dlg = navigatingDialog(dlg);
  if (msg->message == WM_KEYDOWN) {
    // Asked of the window the key was sent to, with the message itself, so a control can claim one
    // key and leave the rest.
    UINT code = dlgCode(msg->hwnd, msg);
    bool all = (code & DLGC_WANTALLKEYS) != 0;
    HWND focus = focusedControl(dlg);
    switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch passes the key to TranslateMessage and DispatchMessageA below, so the
        // control receives it.
        if (all || (code & DLGC_WANTTAB)) break;
        dialogFocus(dlg, GetNextDlgTabItem(dlg, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (all || (code & DLGC_WANTARROWS) || !focus) break;
        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        // Arrows stay within the group and wrap around it. The key counts as taken even when there
        // is nowhere to go.
        HWND to = GetNextDlgGroupItem(dlg, focus, back);
        if (to && to != focus) {
          dialogFocus(dlg, to);
          UINT toCode = dlgCode(to);
          // Automatic radio buttons are clicked as focus reaches them, so the selection follows
          // the arrows; other controls just get the focus.
          if ((toCode & DLGC_RADIOBUTTON) &&
              (GetWindowLongA(to, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageA(to, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        if (all) break;
        // Enter presses the focused push button, else the dialog's default id, else IDOK.
        INT id = IDOK;
        if (focus && (dlgCode(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
          id = GetDlgCtrlID(focus);
        } else if (LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0); HIWORD(def) == DC_HASDEFID) {
          id = LOWORD(def);
        }
        clickButton(dlg, id);
        return TRUE;
      }
      case VK_ESCAPE:
        if (all) break;
        clickButton(dlg, IDCANCEL);
        return TRUE;
    }
  } else if (msg->message == WM_CHAR) {
    // The characters of the keys the dialog took never reach the control.
    UINT code = dlgCode(msg->hwnd, msg);
    // 0x1B is the Escape character; a control that wants all keys or characters still receives
    // these three.
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) &&
        (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B))
      return TRUE;
  }
  // The message is dispatched here, so a caller that gets TRUE must not dispatch it again.
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dlg, LPRECT r) {
  Dialog *d = record(dlg);
  if (!d || !r) return FALSE;
  // Edges are scaled rather than sizes, so neighbouring controls meet without gaps. With unitX 7,
  // x = 5 and a width of 10 give edges 8.75 and 26.25, rounded to 9 and 26: 17 pixels wide, where
  // scaling the width alone gives 18.
  r->left = MulDiv(r->left, d->unitX, 4);
  r->right = MulDiv(r->right, d->unitX, 4);
  r->top = MulDiv(r->top, d->unitY, 8);
  r->bottom = MulDiv(r->bottom, d->unitY, 8);
  return TRUE;
}

LONG GetDialogBaseUnits(void) {
  // Fallback values, kept if the font cannot be measured.
  LONG x = 8, y = 16;
  user::fontBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &x, &y);
  return MAKELONG(x, y);
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  if (!IsWindow(dlg)) return nullptr;
  std::vector<HWND> order;
  tabOrder(dlg, &order);
  if (order.empty()) return nullptr;
  int n = static_cast<int>(order.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (order[i] == ctl) at = i;
  int step = previous ? -1 : 1;
  // With no starting control, the search begins just outside the list: of 3 controls, forwards
  // from -1 tries index 0 first, backwards from 3 tries index 2.
  int start = at < 0 ? (previous ? n : -1) : at;
  for (int k = 1; k <= n; ++k) {
    // The second addition of n corrects a negative remainder: going back from 0 of 3 gives -1,
    // then 2. At k == n the starting control itself is tried.
    HWND c = order[((start + step * k) % n + n) % n];
    if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && usable(c)) return c;
  }
  // No tab stop is usable, so the focus stays where it was, or null comes back for a null start.
  return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  if (!IsWindow(dlg)) return nullptr;
  // Without a starting control inside the dialog there is no group, so the tab order decides.
  if (!ctl || !IsChild(dlg, ctl)) return GetNextDlgTabItem(dlg, nullptr, previous);
  HWND parent = GetParent(ctl);
  std::vector<HWND> sibs;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sibs.push_back(c);
  int n = static_cast<int>(sibs.size()), at = 0;
  for (int i = 0; i < n; ++i)
    if (sibs[i] == ctl) at = i;
  // The group: from the nearest WS_GROUP at or before the control to the
  // next WS_GROUP after it.
  int first = at;
  while (first > 0 && !(GetWindowLongA(sibs[first], GWL_STYLE) & WS_GROUP)) --first;
  int last = at;
  while (last + 1 < n && !(GetWindowLongA(sibs[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  int size = last - first + 1;
  for (int k = 1; k < size; ++k) {
    // Wraps within the group: for one spanning 2 to 4, forwards from 4 gives 2 + (2 + 1) % 3 = 2.
    // WS_TABSTOP is not required here.
    int i = first + ((at - first + (previous ? -k : k)) % size + size) % size;
    if (usable(sibs[i])) return sibs[i];
  }
  return ctl;
}

BOOL SetDlgItemTextA(HWND dlg, INT id, LPCSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, INT id, LPSTR text, INT size) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    // Leaves the caller an empty string rather than an untouched buffer.
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, text, size));
}

BOOL SetDlgItemInt(HWND dlg, INT id, UINT value, BOOL isSigned) {
  // The same bits read either way: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
  std::string s = isSigned ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
  return SetDlgItemTextA(dlg, id, s.c_str());
}

UINT GetDlgItemInt(HWND dlg, INT id, BOOL *translated, BOOL isSigned) {
  // Set first, so the early returns below report failure; without this flag a failure looks like a
  // real 0.
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  int len = GetWindowTextLengthA(c);
  std::string s(static_cast<size_t>(len) + 1, '\0');
  GetWindowTextA(c, s.data(), len + 1);
  // The reported length may exceed the text actually copied, so the string is cut at its
  // terminator.
  s.resize(std::strlen(s.c_str()));
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return 0;
  s = s.substr(b, e - b + 1);
  bool neg = s[0] == '-';
  // Refuses a minus sign for an unsigned read, anything but digits after the sign, and a sign
  // standing alone; "12a" therefore fails instead of giving 12.
  if ((neg && !isSigned) ||
      s.find_first_not_of("0123456789", (neg || s[0] == '+') ? 1 : 0) != std::string::npos ||
      s.size() == ((neg || s[0] == '+') ? 1u : 0u))
    return 0;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like a new one.
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno == ERANGE) return 0;
  if (isSigned ? (v < INT_MIN || v > INT_MAX) : (v > static_cast<long long>(UINT_MAX))) return 0;
  if (translated) *translated = TRUE;
  // A negative number comes back as its unsigned bit pattern, -5 as 4294967291, and the caller
  // casts it to INT.
  return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageA(HWND dlg, INT id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  // A missing control gives 0, which cannot be told from a control that answers 0.
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}
