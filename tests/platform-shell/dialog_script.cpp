/*
 * Sets up an owner window and a scratch folder tree, then drives modal dialogs from inside their
 * own message loop. An idle dialog sends its owner WM_ENTERIDLE, and the handler runs the next
 * entry of `steps`, so a test must fill `steps`, with `next` at 0, before it opens a dialog. The
 * list helpers read a box's rows through messages and turn a row's text into a screen point, where
 * the click is injected.
 */
#include "platform-shell/dialog_script.h"

#include <unistd.h>

#include <fstream>

#include "platform/win/controls/commctrl.h"

namespace fs = std::filesystem;
using namespace harness;

void DialogScriptTest::SetUp() {
  UserTest::SetUp();
  InitCommonControls();
  // The process id keeps test programs running at the same time out of each other's tree.
  root = fs::path(testing::TempDir()) / ("qy_dialogs_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "alpha");
  fs::create_directories(root / "beta" / "inner \xE2\x98\x85");
  fs::create_directories(root / ".hidden");
  std::ofstream(root / "file.txt") << "text";
  owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 700, 500);
  pump();
  handle(owner, WM_ENTERIDLE, [this](HWND, UINT, WPARAM w, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    if (w != MSGF_DIALOGBOX) return 0;
    HWND dlg = reinterpret_cast<HWND>(l);
    if (next < steps.size()) {
      // `next` moves on before the step runs, so an idle turn raised inside the step gets the
      // following one.
      steps[next++](dlg);
    } else {
      ADD_FAILURE() << "the script ran out with the dialog open";
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  });
}

void DialogScriptTest::TearDown() {
  // The handler holds `this`, so it is taken off before the fixture goes.
  handle(owner, WM_ENTERIDLE, nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
  UserTest::TearDown();
}

std::vector<std::string> rows(HWND wnd) {
  char cls[32] = "";
  GetClassNameA(wnd, cls, sizeof cls);
  bool combo = std::string(cls) == WC_COMBOBOXA;
  UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, len = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
       get = combo ? CB_GETLBTEXT : LB_GETTEXT;
  std::vector<std::string> out;
  for (LRESULT i = 0, n = SendMessageA(wnd, count, 0, 0); i < n; ++i) {
    // The length leaves out the terminator, which lands on the string's own.
    std::string t(static_cast<size_t>(SendMessageA(wnd, len, i, 0)), '\0');
    SendMessageA(wnd, get, i, reinterpret_cast<LPARAM>(t.data()));
    out.push_back(t);
  }
  return out;
}

std::string itemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  std::string t(static_cast<size_t>(GetWindowTextLengthA(item)), '\0');
  GetWindowTextA(item, t.data(), static_cast<int>(t.size() + 1));
  return t;
}

namespace {

POINT rowCentre(HWND dialog, int id, const std::string &text) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> r = rows(list);
  auto at = std::find(r.begin(), r.end(), text);
  EXPECT_NE(at, r.end()) << "no row " << text;
  RECT rc{};
  SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(at - r.begin()),
               reinterpret_cast<LPARAM>(&rc));
  POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(list, &p);
  return p;
}

}  // namespace

void clickRow(HWND dialog, int id, const std::string &text) {
  POINT p = rowCentre(dialog, id, text);
  advance(2000);  // never the second half of an earlier click's double click
  click(p.x, p.y);
}

void doubleClickRow(HWND dialog, int id, const std::string &text) {
  POINT p = rowCentre(dialog, id, text);
  advance(2000);
  // With no advance between them, the two clicks pair up as a double click.
  click(p.x, p.y);
  click(p.x, p.y);
}
