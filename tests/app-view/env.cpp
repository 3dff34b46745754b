// A private user store for the view's tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/qyviewenvXXXXXX";
    const char *p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    folder_ = p;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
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
