// A test program for the harness's own tests (tests/harness): what its
// cases do is chosen by QY_PROBE.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char **environ;

namespace {

bool asked(const char *mode) {
  const char *probe = std::getenv("QY_PROBE");
  return probe && std::strcmp(probe, mode) == 0;
}

TEST(Probe, Runs) { SUCCEED(); }

TEST(Probe, SkipsWhenAsked) {
  if (asked("skip")) GTEST_SKIP() << "asked to skip";
}

// On the by-design list for its own reason only (tests/support/test_main.cpp).
TEST(Probe, SkipsByDesign) {
  if (asked("skip-by-design")) GTEST_SKIP() << "skipped by design";
  if (asked("skip-by-design-otherwise")) GTEST_SKIP() << "a tool is missing";
}

// Starts this program again as a child (its environment as this one's) and
// ends the run early once the child is over.
TEST(Probe, EndsAfterAChildWhenAsked) {
  if (!asked("exit-after-child")) return;
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=Probe.Runs";
  char *argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::exit(0);
}

}  // namespace
