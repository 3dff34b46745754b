// Leak checks hold for the project's code only: a library's leak at its own
// start (fontconfig under a long HOME) passes, a block of ours dropped fails
// the run with LeakSanitizer's report, also one made through fontconfig,
// whatever environment starts the program: each run here gets one built
// anew, with no sanitizer options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  int status = -1;
  std::string output;
};

ProbeRun runProbe(const fs::path &folder, const std::vector<std::string> &environment) {
  const std::string log = (folder / "probe.log").string();
  std::vector<std::string> env = environment;
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = QY_LEAK_PROBE;
  char *argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ProbeRun run;
  pid_t pid = 0;
  const bool spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

TEST(LeakCheck, FailsForOurLeakOnlyWithAnyHomeAndNoOptions) {
#ifndef QY_ADDRESS_SANITIZER
  GTEST_SKIP() << "not a sanitized build";
#endif
  const fs::path base = fs::path(testing::TempDir()) / ("qy_leaks_" + std::to_string(getpid()));
  // Deep enough that fontconfig's start leaks (a CI runner's clone lies as deep).
  const fs::path deep = base / std::string(100, 'd') / std::string(100, 'e');
  fs::create_directories(deep);
  struct Row {
    const char *what;
    fs::path home;
    const char *plant;    // QY_PLANTED_LEAK, or none
    const char *named;    // what the report must name, for a planted leak
    const char *options;  // LSAN_OPTIONS, or none
  } rows[] = {
      {"library start, long HOME", deep, nullptr, nullptr, nullptr},
      {"library start, long HOME, suppressions listed", deep, nullptr, nullptr,
       "print_suppressions=1"},
      {"our leak, short HOME", base, "1", "qyPlantedLeak", nullptr},
      {"our leak, long HOME", deep, "1", "qyPlantedLeak", nullptr},
      // A pattern of ours never destroyed: the report's stack runs through
      // fontconfig, and nothing may let it pass.
      {"our fontconfig pattern, short HOME", base, "fontconfig", "in FcPatternCreate", nullptr},
      {"our fontconfig pattern, long HOME", deep, "fontconfig", "in FcPatternCreate", nullptr},
  };
  for (const Row &r : rows) {
    std::vector<std::string> env{"HOME=" + r.home.string(),
                                 "XDG_CONFIG_HOME=" + (r.home / "config").string()};
    if (r.plant) env.push_back(std::string("QY_PLANTED_LEAK=") + r.plant);
    if (r.options) env.push_back(std::string("LSAN_OPTIONS=") + r.options);
    const ProbeRun run = runProbe(base, env);
    const bool reported = run.output.find("ERROR: LeakSanitizer") != std::string::npos;
    if (r.plant) {
      EXPECT_NE(run.status, 0) << r.what << "\n" << run.output;
      EXPECT_TRUE(reported) << r.what << "\n" << run.output;
      EXPECT_NE(run.output.find(r.named), std::string::npos) << r.what << "\n" << run.output;
    } else {
      EXPECT_EQ(run.status, 0) << r.what << "\n" << run.output;
      EXPECT_FALSE(reported) << r.what << "\n" << run.output;
      EXPECT_NE(run.output.find(".ttf"), std::string::npos) << r.what << "\n" << run.output;
    }
    // Nothing is suppressed: the library's start is kept out of the check
    // around its one call, not matched by an entry.
    EXPECT_EQ(run.output.find("Suppressions used"), std::string::npos) << r.what << "\n"
                                                                       << run.output;
  }
  fs::remove_all(base);
}

}  // namespace
