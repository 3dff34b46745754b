/*
 * Gives the viewer tests one scratch installation for the whole run and clean settings for each
 * test. A global googletest environment makes the folder, starts the viewer and deletes the folder
 * at the end, and the path helpers build on its root. A test calls freshSettings before it writes
 * its own configuration and leaveSettings when it is done; both drop the cached values.
 */
#include "viewer_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/MMutil.h"
#include "platform/win/registry/registry.h"
#include "base/BAappConfig.h"
#include "support/scratch_install.h"
#include "ui/MultiMon.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/startup/MMviewerStartup.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

namespace viewerenv {

namespace {

// Empty until Environment::SetUp has run, so paths must not be built during static initialisation.
std::string g_root;

// The user defaults layer: a contrast configuration the hive does not hold.
const char kUserXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings>
  <section name="Software"><section name="KORVENT"><section name="Qyvu">
  </section></section></section>
</settings>
)";

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = support::makeScratch("qyviewer");
    ASSERT_FALSE(g_root.empty());
    // After the installation: the default blocks' fonts read the settings.
    ASSERT_TRUE(MMviewerStartup());
    writeFile(configFile("HKEY_CURRENT_USER.reg.xml"), kUserXml);
    GetSettingsManager()->GetUserXmlKey();
    GetSettingsManager()->GetMachineXmlKey();
  }
  void TearDown() override {
    resetCaches();
    MMviewerExit();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(g_root, ec);
  }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string &root() { return g_root; }
std::string configFile(const std::string &name) { return g_root + "/config/" + name; }

void writeFile(const std::string &path, const std::string &bytes) {
  // Binary mode writes the bytes unchanged, and the folder must already exist.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string newFolder(const std::string &name) {
  std::string f = g_root + "/" + name;
  std::filesystem::remove_all(f);
  std::filesystem::create_directories(f);
  return f;
}

void resetCaches() {
  MMresetContrastShortcutConfigs();
  MMresetLutCorrectionConfigs();
  MMfreePaletteCache();
  MMresetLutCatalog();
  MMfreeTextInfoConfigs();
  MMresetFontCharacterSet();
  // The installation's values as read with an earlier test's defaults.
  GetAppConfig()->intCache.RemoveAll();
  GetAppConfig()->textCache.RemoveAll();
  MultiMonSetHighDef(FALSE);
}

void freshSettings(CSettingsKeyPtr &user) {
  // A null subkey empties the whole hive.
  RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr);
  GetSettingsManager()->SetReadOnly(FALSE);
  GetSettingsManager()->OpenUserRoot(user);
  resetCaches();
}

void leaveSettings() {
  // Undoes a read-only state that a test may have set.
  GetSettingsManager()->SetReadOnly(FALSE);
  resetCaches();
}

}  // namespace viewerenv
