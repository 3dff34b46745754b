// What the viewer suites share: a scratch installation (config folder,
// private user configuration) made before any test runs, and a settings
// fixture that starts every test from an empty user hive, writable, with
// every once-only configuration cache forgotten.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/BAsettingsManager.h"

namespace viewerenv {

// The user store's key of the "Full" predefined text-information choice.
inline constexpr char kFullTextInfoChoices[] = "Software\\KORVENT\\Qyvu\\TextInfoPreDefCfg\\Full";

// The scratch root; its "config" folder is the installation's.
const std::string &root();
std::string configFile(const std::string &name);
void writeFile(const std::string &path, const std::string &bytes);
// A fresh folder below the scratch root.
std::string newFolder(const std::string &name);

// Every cache of the contrast and text classes forgotten (a new run).
void resetCaches();

// An empty, writable user and machine hive, the caches forgotten; user
// opened on the user root.
void freshSettings(CSettingsKeyPtr &user);
// Writable again, the caches forgotten.
void leaveSettings();

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { freshSettings(user); }
  void TearDown() override { leaveSettings(); }
  CSettingsKeyPtr user;
};

}  // namespace viewerenv
