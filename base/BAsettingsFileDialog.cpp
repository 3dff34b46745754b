// The platform's file dialogs for the settings' .reg import and export, in a
// file of their own: only a program that installs them links the dialogs.
#include "base/BAregistrySettingsKey.h"
#include "platform/mfc/afxdlgs.h"

namespace {

// Over the active window.
class PlatformFileDialog final : public ISettingsFileDialog {
 public:
  bool Ask(const SettingsFileDialogRequest &request, CString &chosenPath) override {
    CFileDialog dlg(request.open, request.defaultExt, nullptr, request.flags, request.filter,
                    CWnd::FromHandle(::GetActiveWindow()));
    dlg.m_ofn.lpstrInitialDir = request.initialFolder;
    dlg.m_ofn.nFilterIndex = 1;
    if (dlg.DoModal() != IDOK) return false;
    chosenPath = dlg.GetPathName();
    return true;
  }
  void BeginWaitCursor() override {
    if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(1);
  }
  void EndWaitCursor() override {
    if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(-1);
  }
};

PlatformFileDialog g_platformDialog;

}  // namespace

void SetSettingsFileDialog(ISettingsFileDialog *dialog) {
  InstallSettingsFileDialog(dialog ? dialog : &g_platformDialog);
}
