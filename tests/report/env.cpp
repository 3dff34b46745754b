// A private installation folder, user store and home for every report test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/qyrpenvXXXXXX";
    const char *p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    root_ = p;
    std::filesystem::create_directories(root_ + "/config");
    std::filesystem::create_directories(root_ + "/xdg");
    std::filesystem::create_directories(root_ + "/home");
    setenv("KORVENT_MM_ROOT_FOLDER", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::string root_;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
