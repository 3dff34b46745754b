// A scratch installation for a test program: a temporary root with its
// "config" folder (KORVENT_MM_ROOT_FOLDER) and a private user configuration
// folder (XDG_CONFIG_HOME), made before anything reads either.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace support {

// The new root ("/tmp/<prefix>XXXXXX"), or empty when it cannot be made.
inline std::string makeScratchInstallation(const char *prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return std::string();
  std::filesystem::create_directories(tmpl + "/config");
  std::filesystem::create_directories(tmpl + "/xdg");
  setenv("KORVENT_MM_ROOT_FOLDER", tmpl.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmpl + "/xdg").c_str(), 1);
  return tmpl;
}

// A test program's scratch installation for its whole run, removed at
// the end: register one with ::testing::AddGlobalTestEnvironment.
class ScratchInstallation : public ::testing::Environment {
 public:
  explicit ScratchInstallation(const char *prefix) : m_prefix(prefix) {}
  void SetUp() override { m_root = makeScratchInstallation(m_prefix); }
  void TearDown() override {
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
  }

 private:
  const char *m_prefix;
  std::string m_root;
};

}  // namespace support
