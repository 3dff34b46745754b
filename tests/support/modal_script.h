// A modal dialog driven by a script: each time its queue runs dry over the
// owner (WM_ENTERIDLE) the next step runs with the dialog's window, and the
// dialog is cancelled when the steps run out.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform-user/harness.h"
#include "platform/mfc/afxdlg.h"

namespace testsupport {

inline INT_PTR runModal(HWND owner, CDialog &dlg, std::vector<std::function<void(HWND)>> steps) {
  size_t next = 0;
  harness::handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    HWND box = reinterpret_cast<HWND>(l);
    if (next < steps.size())
      steps[next++](box);
    else
      dlg.EndDialog(IDCANCEL);
    return 0;
  });
  INT_PTR r = dlg.DoModal();
  harness::handle(owner, WM_ENTERIDLE, nullptr);
  EXPECT_EQ(next, steps.size());
  return r;
}

}  // namespace testsupport
