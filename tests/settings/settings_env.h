// Shared set-up of the settings tests: an installation root with a config
// folder (KORVENT_MM_ROOT_FOLDER) and a private user configuration folder
// (XDG_CONFIG_HOME), both in a scratch folder made before any test runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace settingsenv {

// The scratch root; config files go to root() + "/config".
const std::string &root();
std::string configFile(const std::string &name);

inline void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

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
