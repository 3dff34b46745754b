// The viewer's settings dialogs under test: an empty writable user hive, an
// owner window the modal script runs over, and injected clicks on items.
#pragma once

#include <gtest/gtest.h>

#include "interact_fixture.h"
#include "platform/win/controls/commctrl.h"
#include "viewer_env.h"

namespace viewertest {

class SettingsDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    InitCommonControls();
    viewerenv::freshSettings(user);
    owner = harness::make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    harness::pump();
  }
  void TearDown() override {
    viewerenv::leaveSettings();
    WindowTest::TearDown();
  }
  // A DWORD under path, or 0xDEAD when absent.
  DWORD stored(const char *path, const char *name) {
    DWORD v = 0xDEAD;
    user->GetDWORD(path, name, v);
    return v;
  }
  // A click near the left end of an item (where a box's check is).
  static void clickItem(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    harness::click(r.left + 4, (r.top + r.bottom) / 2);
    harness::pump();
  }
  static bool checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
  static bool enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }

  CSettingsKeyPtr user;
  HWND owner = nullptr;
};

}  // namespace viewertest
