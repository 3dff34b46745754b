// The report tests' fixture: the report resource library in the chain, an
// owner window, a scratch folder made the temporary folder, the AppConfig
// entries of the formats as a test sets them, and the manager singleton
// made, loaded and released per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/BAappConfig.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"
#include "report/RPmanager.h"

namespace rptest {

namespace fs = std::filesystem;

// AppConfig entries of the configured formats (their table's order).
constexpr int kNbFormats = 8, kFormatName = 9, kFormatExtensions = 10, kFormatViewer = 11;
constexpr char kReportKey[] = "Software\\KORVENT\\Report";

inline std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string loadText(UINT id) {
  CString s;
  s.LoadString(id);
  return static_cast<const char *>(s);
}

class ReportTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    module_ = LoadLibraryA("RPres.DLL");
    ASSERT_NE(module_, nullptr);
    resources_ = new CDynLinkLibrary(module_, module_);
    char tmpl[] = "/tmp/qyrpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    tmp = dir + "/docs";
    clearUserSettings();
    setUser("General", "Tmp Folder", tmp.c_str());
    configure(0);
    owner = harness::make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    harness::pump();
  }
  void TearDown() override {
    // As the main frame ends it: the jobs deleted, then the reference.
    if (manager) {
      manager->Terminate();
      manager->Release();
    }
    manager = nullptr;
    harness::pump();
    clearUserSettings();
    clearConfig();
    delete resources_;
    FreeLibrary(module_);
    KernelSetModuleFileName(nullptr);
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
    harness::UserTest::TearDown();
  }

  // The singleton, initialised without a window (no box shown).
  CRPmanager *start(CWnd *ownerWnd = nullptr) {
    manager = CRPmanager::GetInstance();
    EXPECT_EQ(manager->Initialize(nullptr, ownerWnd), 1);
    return manager;
  }

  // AppConfig's [REPORTING] as this process reads it: count, then the
  // (name, extensions, viewer) of each sub-index.
  void configure(int count, std::initializer_list<std::array<const char *, 3>> formats = {}) {
    clearConfig();
    CAppConfig *c = GetAppConfig();
    c->intCache.SetAt(c->MakeCacheKey(kNbFormats, 0), reinterpret_cast<void *>(intptr_t(count)));
    int n = 1;
    for (const auto &f : formats) {
      c->textCache.SetAt(c->MakeCacheKey(kFormatName, n), f[0]);
      c->textCache.SetAt(c->MakeCacheKey(kFormatExtensions, n), f[1]);
      c->textCache.SetAt(c->MakeCacheKey(kFormatViewer, n), f[2]);
      ++n;
    }
    configured_ = n;
  }
  void clearConfig() {
    CAppConfig *c = GetAppConfig();
    c->intCache.RemoveKey(c->MakeCacheKey(kNbFormats, 0));
    for (int n = 1; n < configured_; ++n)
      for (int e : {kFormatName, kFormatExtensions, kFormatViewer})
        c->textCache.RemoveKey(c->MakeCacheKey(e, n));
  }

  static std::string keyOf(const char *sub) { return std::string(kReportKey) + "\\" + sub; }
  static void setUser(const char *sub, const char *name, const char *value) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    ASSERT_TRUE(root);
    root->SetString(keyOf(sub).c_str(), name, value);
  }
  static std::string getUser(const char *sub, const char *name) {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    CString v;
    if (!root || !root->GetString(keyOf(sub).c_str(), name, v)) return "<none>";
    return static_cast<const char *>(v);
  }
  static void clearUserSettings() {
    CSettingsKeyPtr root;
    GetSettingsManager()->OpenUserRoot(root);
    if (root) root->Delete(kReportKey, nullptr);
  }

  CWnd *ownerWnd() { return CWnd::FromHandle(owner); }

  std::string dir, tmp;
  HWND owner = nullptr;
  CRPmanager *manager = nullptr;

 private:
  HMODULE module_ = nullptr;
  CDynLinkLibrary *resources_ = nullptr;
  int configured_ = 1;
};

}  // namespace rptest
