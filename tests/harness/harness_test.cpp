// The test programs' harness: a whole run (tests/support/whole_run.sh) of a
// program with the project's main (tests/support/test_main.cpp) names each
// skip with its reason, fails in CI on a skip not by design, and fails when
// the program ends early, also after a case ran a child of the same program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool passed = false;
  std::string output;
};

// The probe's whole run with QY_PROBE and CI as given ("" leaves one unset).
Outcome wholeRun(const std::string &probe, const std::string &ci) {
  const fs::path log =
      fs::path(testing::TempDir()) / ("qy_harness_" + std::to_string(getpid()) + ".log");
  std::string command = "env -u QY_PROBE -u CI";
  if (!probe.empty()) command += " QY_PROBE=" + probe;
  if (!ci.empty()) command += " CI=" + ci;
  command += std::string(" sh '") + QY_WHOLE_RUN_SCRIPT + "' '" + QY_HARNESS_PROBE + "' >'" +
             log.string() + "' 2>&1";
  Outcome run;
  run.passed = std::system(command.c_str()) == 0;
  run.output = support::readFile(log.string());
  fs::remove(log);
  return run;
}

TEST(WholeRun, SkipsAreNamedAndFailOnlyInCi) {
  const struct {
    const char *probe, *ci;
    bool passes;
    const char *says;  // a line of the output, or ""
  } rows[] = {
      {"", "", true, ""},
      {"", "true", true, ""},
      {"skip", "", true, "qy-skip: Probe.SkipsWhenAsked: asked to skip ("},
      {"skip", "false", true, "qy-skip: Probe.SkipsWhenAsked: asked to skip ("},
      {"skip", "true", false, "qy-skip: Probe.SkipsWhenAsked FAILS in CI: asked to skip ("},
      // A case on the by-design list is by design for its reason only.
      {"skip-by-design", "true", true,
       "qy-skip: Probe.SkipsByDesign, by design (the harness's own by-design case): skipped "
       "by design ("},
      {"skip-by-design-otherwise", "true", false,
       "qy-skip: Probe.SkipsByDesign FAILS in CI: a tool is missing ("},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string("QY_PROBE=") + row.probe + " CI=" + row.ci);
    const Outcome run = wholeRun(row.probe, row.ci);
    EXPECT_EQ(run.passed, row.passes) << run.output;
    if (*row.says) EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    if (!*row.probe) EXPECT_EQ(run.output.find("qy-skip:"), std::string::npos) << run.output;
  }
}

// The child, a test program too, runs without the guard's file: were it
// handed the file, it would remove it at its end and the early end after it
// would pass.
TEST(WholeRun, AnEarlyEndAfterAChildRunFails) {
  const Outcome run = wholeRun("exit-after-child", "");
  EXPECT_FALSE(run.passed) << run.output;
  EXPECT_NE(run.output.find("before its run did"), std::string::npos) << run.output;
}

}  // namespace
