// The application object started in process on the headless screen, as
// the program's entry does: the bundles beside the program, an installation
// root holding the toolbar layout, a runtime folder of its own and fresh
// settings hives. start() runs InitInstance with the given arguments;
// finish() ends a start the way the entry does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/QyWinApp.h"
#include "app_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/kernel/module.h"
#include "ui/MultiMon.h"

namespace apptest {

class ProgramInProcess : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    // The bundles lie beside the program; the installation root holds the
    // toolbar layout, the predefined text information and the pseudo-colour
    // tables.
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    for (const char *name : {"KORVENT_MM_ROOT_FOLDER", "XDG_RUNTIME_DIR"})
      if (const char *value = getenv(name)) saved[name] = value;
    std::filesystem::create_directories(s.path("root/etc"));
    for (const auto &file : std::filesystem::directory_iterator(QY_PROGRAM_DIR "/etc")) {
      const std::filesystem::path name = file.path().filename();
      if (name == "toolbars.xml" || name == "image_infos.xml" || name == "lut.ini" ||
          name.extension() == ".lut")
        std::filesystem::copy_file(file.path(), s.path("root/etc/" + name.string()));
    }
    setenv("KORVENT_MM_ROOT_FOLDER", (s.path("root") + "/").c_str(), 1);
    // Each test's instance is found in a runtime folder of its own.
    std::filesystem::create_directories(s.path("run"));
    std::filesystem::permissions(s.path("run"), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", s.path("run").c_str(), 1);
    hives.emplace(s);
    QyResetStartupError();
  }
  void TearDown() override {
    finish();
    MultiMonSetScreenCount(1);
    GetSettingsManager()->SetReadOnly(FALSE);
    hives.reset();
    KernelSetModuleFileName(nullptr);
    for (const char *name : {"KORVENT_MM_ROOT_FOLDER", "XDG_RUNTIME_DIR"})
      if (saved.count(name))
        setenv(name, saved[name].c_str(), 1);
      else
        unsetenv(name);
    harness::UserTest::TearDown();
  }
  void screens(int width, DWORD count) {
    DISPLAY_CONFIG c;
    c.width = width;
    c.height = 1024;
    c.workArea = RECT{0, 0, width, 994};
    ASSERT_TRUE(DisplayConfigure(&c));
    apptest::Hives::setDword(HKEY_LOCAL_MACHINE, "Software\\KORVENT\\Qyvu\\MultiMon",
                             "NumberOfScreens", count);
  }
  // Ends a start as the program's entry does.
  void finish() {
    if (!started) return;
    started = false;
    if (CWnd *main = app.m_pMainWnd) main->DestroyWindow();
    harness::pump();
    app.ExitInstance();
  }
  bool start(const std::vector<const char *> &args = {}) {
    std::vector<const char *> argv{"qyvu"};
    argv.insert(argv.end(), args.begin(), args.end());
    app.SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
    started = true;
    return app.InitInstance() != FALSE;
  }
  apptest::Scratch s;
  std::optional<apptest::Hives> hives;
  CQyWinApp app;
  bool started = false;
  std::map<std::string, std::string> saved;
};

}  // namespace apptest
