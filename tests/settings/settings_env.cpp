/*
 * Builds the scratch installation that the settings tests share and removes it after the last one.
 * A global test environment creates the folder, writes the user and machine default files into its
 * config folder, and has the settings manager load both before any test can move the root
 * elsewhere. The path functions build on g_root, which is empty until that set-up has run, so they
 * are of use from within tests and not from static initializers.
 */
#include "settings_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/BAsettingsManager.h"
#include "support/scratch_install.h"

namespace settingsenv {

namespace {

std::string g_root;

// The user defaults file the manager reads once per process.
const char kUserXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings>
  <section name="Software">
    <section name="KORVENT">
      <section name="Qyvu">
        <section name="General">
          <value name="MultInst" type="dword">1</value>
          <value name="FromFile" type="string">file</value>
          <value name="Hidden" type="dword">10</value>
        </section>
        <section name="Copy">
          <value name="a" type="dword">1</value>
          <section name="Inner">
            <value name="b" type="string">two</value>
            <section name="Deepest">
              <value name="c" type="binary">0aff</value>
            </section>
          </section>
        </section>
      </section>
    </section>
  </section>
</settings>
)";

const char kMachineXml[] = R"(<settings><section name="Software"><section name="KORVENT">
  <value name="Machine" type="dword">7</value></section></section></settings>)";

// Runs once around all tests of the program, not once for each test.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = support::makeScratch("qysettings");
    // Stops here without a scratch folder, as the paths below would otherwise start at "/config".
    ASSERT_FALSE(g_root.empty());
    writeFile(configFile("HKEY_CURRENT_USER.reg.xml"), kUserXml);
    writeFile(configFile("HKEY_LOCAL_MACHINE.reg.xml"), kMachineXml);
    // Made now, while the files are where the manager looks.
    GetSettingsManager()->GetUserXmlKey();
    GetSettingsManager()->GetMachineXmlKey();
  }
  void TearDown() override {
    // Taking the error code keeps a failed removal from throwing at the end of the run.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};

// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the object and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string &root() { return g_root; }
std::string configFile(const std::string &name) { return g_root + "/config/" + name; }

// Whatever an earlier call left under the same name is deleted, so one test must not ask twice for
// a folder it still uses.
std::string newFolder(const std::string &name) {
  std::string f = g_root + "/" + name;
  std::filesystem::remove_all(f);
  std::filesystem::create_directories(f);
  return f;
}

}  // namespace settingsenv
