#include "ui/QyUIWaitDialog.h"

#include "ui/MultiMon.h"
#include "ui/QyUIresIds.h"

namespace {

int g_open = 0;
// The first screen.
constexpr int kFirstScreen = -1;

}  // namespace

CQyUIWaitDialog::CQyUIWaitDialog(CWnd *parent, LPCTSTR text, BOOL centerOnParent)
    : m_centerOnParent(centerOnParent) {
  if (parent && parent->GetSafeHwnd() && parent->IsWindowVisible()) {
    Create(IDD_QYUI_WAIT, parent);
    // Never activated: a desktop stacks it with the parent's boxes.
    ModifyStyleEx(0, WS_EX_NOACTIVATE);
    SetText(text);
  }
  ++g_open;
}

CQyUIWaitDialog::~CQyUIWaitDialog() {
  if (GetSafeHwnd()) {
    DestroyWindow();
    Detach();
  }
  if (g_open > 0) --g_open;
}

BOOL CQyUIWaitDialog::IsAnyOpen() { return g_open != 0; }

void CQyUIWaitDialog::Center() {
  if (m_centerOnParent)
    CenterWindow();
  else
    MultiMonCenterWindow(this, kFirstScreen, FALSE);
}

void CQyUIWaitDialog::Show() {
  // Shown once and never activated: the keys stay with the window the user
  // works in, and a box the program opens later stands above this one (a
  // new text does not raise it again).
  if (!IsWindowVisible()) {
    Center();
    ShowWindow(SW_SHOWNOACTIVATE);
  }
  UpdateWindow();
}

void CQyUIWaitDialog::SetText(LPCTSTR text) {
  if (!GetSafeHwnd()) return;
  if (text) SetDlgItemText(IDC_QYUI_WAIT_TEXT, text);
  Show();
}

BOOL CQyUIWaitDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  Center();
  return TRUE;
}
