// The main of every test program. Beside GoogleTest's own it
// - keeps the early-exit guard's file (TEST_PREMATURE_EXIT_FILE, set by
//   tests/support/whole_run.sh) to itself: the variable is taken out of the
//   environment before any case runs, so a program a case starts (itself
//   again, for one) cannot remove the file at its own end and hide an early
//   exit of this run;
// - names every skipped case with its reason once more after the run, each
//   on a line of its own beginning "qy-skip:" (scripts/test.sh gathers them
//   from the CTest log);
// - in CI (CI set, as the CI runner sets it), where scripts/setup.sh has
//   installed every tool and file the tests use, fails the run on a skip
//   that is not one by design (kSkipsByDesign: a case and the one reason
//   it skips for by design).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Cases that skip in a whole run by design; "Suite.*" names a whole suite.
// Each is by design only for the one reason it names (its skip's message
// begins with `says`): the same case skipping for any other reason (a tool
// missing in the run it is there for) fails in CI like any other skip.
struct SkipByDesign {
  const char *test;
  const char *says;
  const char *why;
};
constexpr char kStartedBySingleInstance[] = "started by SingleInstance only";
constexpr SkipByDesign kSkipsByDesign[] = {
    // Cases that run only as the child another case starts with their name.
    {"SingleInstanceChild.*", kStartedBySingleInstance,
     "the single-instance cases' second instance"},
    {"SingleInstanceFindingChild.*", kStartedBySingleInstance,
     "the single-instance cases' second instance"},
    {"SingleInstanceHomeChild.*", kStartedBySingleInstance,
     "the single-instance cases' second instance"},
    {"SingleInstanceOtherDisplay.*", kStartedBySingleInstance,
     "the single-instance cases' instance on another display"},
    {"SingleInstanceToldChild.*", kStartedBySingleInstance,
     "the single-instance cases' second instance"},
    {"DdeSenderChild.*", "started by DdeInstance only", "the hand-over cases' sender"},
    // Runs on an X server of its own, in the program's second run
    // (platform_frame_xvfb24): only the whole run, without one, skips it.
    {"WorkstationTest.SameFrameThroughAnXServer", "no X display",
     "runs on its own X server (platform_frame_xvfb24)"},
    // The harness's own row (tests/harness): by design for its reason only.
    {"Probe.SkipsByDesign", "skipped by design", "the harness's own by-design case"},
};

const SkipByDesign *byDesign(const std::string &name, const std::string &message) {
  for (const SkipByDesign &s : kSkipsByDesign) {
    const std::string_view pattern = s.test;
    const bool named =
        pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*"
            ? name.compare(0, pattern.size() - 1, pattern.substr(0, pattern.size() - 1)) == 0
            : name == pattern;
    if (named && message.compare(0, std::strlen(s.says), s.says) == 0) return &s;
  }
  return nullptr;
}

// The CI runner sets CI (to "true"); "0" or "false" is a run outside it.
bool inCi() {
  const char *ci = std::getenv("CI");
  return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

struct Skip {
  std::string test;
  std::string reason;  // the skip's message and where it was given
  const SkipByDesign *design;
};

class SkipRecorder : public testing::EmptyTestEventListener {
 public:
  std::vector<Skip> skips;

  void OnTestEnd(const testing::TestInfo &info) override {
    const testing::TestResult &result = *info.result();
    if (!result.Skipped()) return;
    Skip skip{std::string(info.test_suite_name()) + "." + info.name(), {}, nullptr};
    std::string message;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult &part = result.GetTestPartResult(i);
      if (!part.skipped()) continue;
      message = part.message();
      skip.reason = message.empty() ? "no reason given" : message;
      if (part.file_name())
        skip.reason +=
            std::string(" (") + part.file_name() + ":" + std::to_string(part.line_number()) + ")";
    }
    skip.design = byDesign(skip.test, message);
    skips.push_back(skip);
  }
};

}  // namespace

int main(int argc, char **argv) {
  std::string guard;
  if (const char *file = std::getenv("TEST_PREMATURE_EXIT_FILE")) guard = file;
  unsetenv("TEST_PREMATURE_EXIT_FILE");
  testing::InitGoogleTest(&argc, argv);
  auto *recorder = new SkipRecorder;  // the listener list owns it
  testing::UnitTest::GetInstance()->listeners().Append(recorder);
  if (!guard.empty()) {
    if (std::FILE *f = std::fopen(guard.c_str(), "w")) std::fclose(f);
  }
  int status = RUN_ALL_TESTS();
  const bool ci = inCi();
  int unexpected = 0;
  for (const Skip &s : recorder->skips) {
    if (s.design) {
      std::printf("qy-skip: %s, by design (%s): %s\n", s.test.c_str(), s.design->why,
                  s.reason.c_str());
    } else {
      ++unexpected;
      std::printf("qy-skip: %s%s: %s\n", s.test.c_str(), ci ? " FAILS in CI" : "",
                  s.reason.c_str());
    }
  }
  if (ci && unexpected > 0) {
    std::printf(
        "qy-skip: %d case(s) skipped in CI, where scripts/setup.sh installs every tool "
        "and file the tests use, and not by design (tests/support/test_main.cpp)\n",
        unexpected);
    status = 1;
  }
  std::fflush(stdout);
  // Removed last: an early exit anywhere before this is caught.
  if (!guard.empty()) std::remove(guard.c_str());
  return status;
}
