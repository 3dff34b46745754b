// A private user store for the shell's tests: the frame reads and writes
// its settings there, not in the user's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/qyappenvXXXXXX";
    const char *p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    folder_ = p;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    // The report manager keeps its documents under the home folder.
    setenv("HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
