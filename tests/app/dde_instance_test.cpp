// DDE commands from a second process: the frame published under the main
// window's class runs a command of 519 characters, and its answer tells the
// sender that one of 520 was too long and that one sent while the frame was
// disabled (a modal dialog open) or while a read in steps showed its wait
// dialog was dropped, and which of the two.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QyDdeCommand.h"
#include "app/QyWinApp.h"
#include "frame_fixture.h"
#include "platform/win/display/display.h"
#include "ui/QyUIWaitDialog.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr char kChildFlag[] = "QY_DDE_SENDER_OUT";
constexpr char kLengthsVar[] = "QY_DDE_SENDER_LENGTHS";

// The command of n characters both sides build.
std::string command(size_t n) { return std::string(n, 'c'); }

struct RecordingApp : CWinApp {
  std::vector<std::string> commands;
  BOOL OnDDECommand(LPTSTR text) override {
    commands.push_back(text);
    return TRUE;
  }
};

bool pumpUntil(const std::function<bool()> &done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    harness::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class DdeInstance : public apptest::FrameTest {
 protected:
  void SetUp() override {
    apptest::FrameTest::SetUp();
    // A folder of its own each time: a window once published keeps serving
    // its socket's path for the rest of the process.
    static int run = 0;
    runtime = fs::path(testing::TempDir()) /
              ("qy_dde_" + std::to_string(getpid()) + "_" + std::to_string(++run));
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const char *old = getenv("XDG_RUNTIME_DIR");
    hadRuntime = old != nullptr;
    if (old) oldRuntime = old;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    apptest::FrameTest::TearDown();
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
  }
  // Runs this program again as the sender of commands of these lengths;
  // the outcome of each, in order.
  std::vector<std::string> send(const std::string &lengths) {
    const std::string out = (runtime / "outcomes").string();
    fs::remove(out);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=DdeSenderChild.*";
    char *argv[] = {self.data(), filter.data(), nullptr};
    setenv(kChildFlag, out.c_str(), 1);
    setenv(kLengthsVar, lengths.c_str(), 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
    unsetenv(kChildFlag);
    unsetenv(kLengthsVar);
    if (spawned != 0) return {};
    int status = -1;
    // The frame answers from this thread's loop while the sender waits.
    EXPECT_TRUE(pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> outcomes;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) outcomes.push_back(line);
    return outcomes;
  }

  fs::path runtime;
  std::string oldRuntime;
  bool hadRuntime = false;
};

TEST_F(DdeInstance, SecondProcessCommandsRunUpTo519CharactersAndNotWhileDisabledOrReading) {
  RecordingApp app;
  ASSERT_TRUE(create());
  ASSERT_TRUE(UserPublishWindow(frame->GetSafeHwnd()));
  using Lines = std::vector<std::string>;
  const std::string ran = std::to_string(static_cast<int>(QyDdeOutcome::kRan));
  const std::string tooLong = std::to_string(static_cast<int>(QyDdeOutcome::kTooLong));
  const std::string dropped = std::to_string(static_cast<int>(QyDdeOutcome::kDropped));
  const std::string reading = std::to_string(static_cast<int>(QyDdeOutcome::kReading));
  const std::string stillReading = "it is still reading; start again when the read has ended";

  EXPECT_EQ(send("519 520 1"), (Lines{ran, tooLong, ran}));
  EXPECT_EQ(app.commands, (Lines{command(519), command(1)}));

  // A path handed over as a second instance does: taken, or refused with
  // the reason.
  const std::string image = (runtime / "image.dcm").string();
  std::ofstream(image) << std::string(128, '\0') << "DICM";
  app.commands.clear();
  EXPECT_EQ(send("path=" + image), (Lines{"taken"}));
  EXPECT_EQ(app.commands, (Lines{"[open(\"" + image + "\")]"}));
  app.commands.clear();
  frame->EnableWindow(FALSE);
  EXPECT_EQ(send("12 path=" + image), (Lines{dropped, "a dialog is open there"}));
  EXPECT_TRUE(app.commands.empty());
  frame->EnableWindow(TRUE);
  {
    // A series read in steps behind its wait dialog: the frame is enabled,
    // the records read must stay.
    CQyUIWaitDialog wait(nullptr, "0 of 100000", FALSE);
    EXPECT_EQ(send("12 path=" + image), (Lines{reading, stillReading}));
    // A question opened over the read is what the user answers first; a
    // path refused for itself is refused for that.
    frame->EnableWindow(FALSE);
    EXPECT_EQ(send("path=" + image + " path=" + (runtime / "missing").string()),
              (Lines{"a dialog is open there", "it does not exist"}));
    frame->EnableWindow(TRUE);
  }
  EXPECT_TRUE(app.commands.empty());
  // Paths the instance would refuse are refused to the sender, who says why.
  const std::string fifo = (runtime / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(send("path=" + (runtime / "missing").string() + " path=" + fifo + " path=/etc/passwd"),
            (Lines{"it does not exist", "it is not a regular file",
                   "it is neither a DICOMDIR nor a DICOM file"}));
  EXPECT_TRUE(app.commands.empty());
}

// Run by the test above in a process of its own.
TEST(DdeSenderChild, SendsItsCommands) {
  const char *out = getenv(kChildFlag);
  if (!out) GTEST_SKIP() << "started by DdeInstance only";
  display::install(display::makeHeadless(DISPLAY_CONFIG{}));
  HWND first = FindWindowA("KVT_MM_MAINFRM", nullptr);
  ASSERT_TRUE(first);
  std::ofstream file(out);
  std::istringstream lengths(getenv(kLengthsVar) ? getenv(kLengthsVar) : "");
  for (std::string word; lengths >> word;) {
    if (word.rfind("path=", 0) == 0) {
      const char *why = nullptr;
      const BOOL taken = QyHandPathToInstance(first, word.substr(5).c_str(), &why);
      file << (taken ? "taken" : why ? why : "no answer") << "\n";
      continue;
    }
    const size_t n = std::stoul(word);
    file << static_cast<int>(QySendDdeCommand(first, command(n).c_str())) << "\n";
  }
}

}  // namespace
