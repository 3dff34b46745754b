// Shared set-up of the settings tests: an installation root with a config
// folder (KORVENT_MM_ROOT_FOLDER) and a private user configuration folder
// (XDG_CONFIG_HOME), both in a scratch folder made before any test runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/files.h"

namespace settingsenv {

// The scratch root; config files go to root() + "/config".
const std::string &root();
std::string configFile(const std::string &name);

using support::readFile;
using support::writeFile;

// The program's registry key and its General section.
inline constexpr char kQyvu[] = "Software\\KORVENT\\Qyvu";
inline constexpr char kGeneral[] = "Software\\KORVENT\\Qyvu\\General";

// Points KORVENT_MM_ROOT_FOLDER elsewhere for one test.
struct RootOverride {
  std::string saved;
  explicit RootOverride(const std::string &folder) {
    const char *v = std::getenv("KORVENT_MM_ROOT_FOLDER");
    saved = v ? v : "";
    setenv("KORVENT_MM_ROOT_FOLDER", folder.c_str(), 1);
  }
  ~RootOverride() { setenv("KORVENT_MM_ROOT_FOLDER", saved.c_str(), 1); }
};

// A fresh folder below the scratch root.
std::string newFolder(const std::string &name);

}  // namespace settingsenv
