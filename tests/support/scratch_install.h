// Scratch folders for a test program: a temporary root holding a private
// user configuration folder (XDG_CONFIG_HOME) and, as asked, an
// installation (KORVENT_MM_ROOT_FOLDER) and a home (HOME), made before
// anything reads them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace support {

// What the root stands in for besides the user configuration ("xdg").
struct ScratchParts {
  bool installation = true;  // the root itself, with its "config" folder
  bool home = false;         // its "home" folder
};

// The new root ("/tmp/<prefix>XXXXXX"), or empty when it cannot be made.
inline std::string makeScratch(const char *prefix, ScratchParts parts = {}) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return std::string();
  std::filesystem::create_directories(tmpl + "/xdg");
  setenv("XDG_CONFIG_HOME", (tmpl + "/xdg").c_str(), 1);
  if (parts.installation) {
    std::filesystem::create_directories(tmpl + "/config");
    setenv("KORVENT_MM_ROOT_FOLDER", tmpl.c_str(), 1);
  }
  if (parts.home) {
    std::filesystem::create_directories(tmpl + "/home");
    setenv("HOME", (tmpl + "/home").c_str(), 1);
  }
  return tmpl;
}

// A test program's scratch folders for its whole run, removed at the end:
// register one with ::testing::AddGlobalTestEnvironment.
class Scratch : public ::testing::Environment {
 public:
  explicit Scratch(const char *prefix, ScratchParts parts = {})
      : m_prefix(prefix), m_parts(parts) {}
  void SetUp() override {
    m_root = makeScratch(m_prefix, m_parts);
    ASSERT_FALSE(m_root.empty()) << "no scratch folder for " << m_prefix;
  }
  void TearDown() override {
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
  }

 private:
  const char *m_prefix;
  ScratchParts m_parts;
  std::string m_root;
};

}  // namespace support
