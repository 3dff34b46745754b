// The settings store's .reg import and export through the platform's own
// file dialogs (no scripted seam installed), driven by injected input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/BAregistrySettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/MMfolders.h"
#include "platform-shell/dialog_script.h"
#include "settings_env.h"

using namespace harness;

namespace {

using settingsenv::kGeneral;
using settingsenv::kQyvu;

// Starts each test with an empty user registry and the platform's own file dialogs. The steps of a
// test then operate the open or save dialog while the export or import call waits for it.
class SettingsFileDialogs : public DialogScriptTest {
 protected:
  void SetUp() override {
    DialogScriptTest::SetUp();
    // A null sub-key empties the user root itself, so nothing an earlier test stored can show
    // through.
    RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
    GetSettingsManager()->SetReadOnly(FALSE);
    GetSettingsManager()->OpenUserRoot(user);
    SetSettingsFileDialog(nullptr);  // the platform's dialogs
    // The string is the caller's to free, so it is copied first. Trailing slashes are cut because
    // the dialog shows the folder without them; a lone "/" stays.
    char *folder = MMgetConfigFolder();
    config = folder;
    std::free(folder);
    while (config.size() > 1 && config.back() == '/') config.pop_back();
  }
  void type(HWND dlg, const char *name) {
    HWND edit = GetDlgItem(dlg, FILEDLG_NAME);
    // Moves the focus to the name field, since the typed text and the Return key go to whichever
    // control has it.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    text(name);
    key(VK_RETURN);
  }
  CSettingsKeyPtr user;
  std::string config;
};

TEST_F(SettingsFileDialogs, ExportAndImportAskInTheConfigurationFolder) {
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Kept", 5));
  std::string shownFolder, caption;
  std::vector<std::string> types;
  steps = {[&](HWND d) {
    shownFolder = itemText(d, FILEDLG_FOLDER);
    types = rows(GetDlgItem(d, FILEDLG_TYPES));
    char c[32] = "";
    GetWindowTextA(d, c, sizeof c);
    caption = c;
    type(d, "saved settings");  // "reg" added: the name has no extension
  }};
  ASSERT_TRUE(user->ExportWithDialog(kQyvu, "All (*.*)|*.*|"));
  EXPECT_EQ(shownFolder, config);
  EXPECT_EQ(caption, "Save As");
  EXPECT_EQ(types, (std::vector<std::string>{"All (*.*)", "Registration Files (*.reg)"}));
  std::string file = config + "/saved settings.reg";
  EXPECT_FALSE(settingsenv::readFile(file).empty());  // read back by the import below

  // Changes one value and adds another after the export, so the import has to restore the first
  // and remove the second.
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Kept", 6));
  ASSERT_TRUE(user->SetDWORD(kGeneral, "Later", 1));
  steps = {[&](HWND d) {
    caption = [&] {
      char c[32] = "";
      GetWindowTextA(d, c, sizeof c);
      return std::string(c);
    }();
    type(d, "saved settings.reg");
  }};
  // A new list of steps has been set, so the position in it goes back to the start.
  next = 0;
  ASSERT_TRUE(user->ImportWithDialog(kQyvu, nullptr));
  EXPECT_EQ(caption, "Open");
  DWORD d = 0;
  EXPECT_TRUE(user->GetDWORD(kGeneral, "Kept", d));
  EXPECT_EQ(d, 5u);
  EXPECT_FALSE(user->OwnGetDWORD(kGeneral, "Later", d));  // the key was replaced

  // Cancelled: nothing imported.
  steps = {[](HWND) { key(VK_ESCAPE); }};
  next = 0;
  EXPECT_FALSE(user->ImportWithDialog(kQyvu, nullptr));
}

}  // namespace
