// The program itself in child processes: what a start without display, with
// a bundle or "toolbars.xml" missing, or beside another instance does, and
// that a whole headless run (start, loop, close) ends with status 0, clean
// under the sanitizers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "support/files.h"

extern char **environ;

namespace {

// The socket of a headless instance of the main window class.
constexpr char kHeadlessSocket[] = "run/window-class-kvt_mm_mainfrm@headless";

namespace fs = std::filesystem;

// The program as started (its first stage) and the workstation it starts.
const std::string kProgram = QY_PROGRAM_DIR "/qyvu";
const std::string kWorkstation = QY_PROGRAM_DIR "/qyvu-workstation";
const char *const kBundles[] = {"QyMMres.DLL", "QyUIres.DLL", "SLres.DLL", "GRextRes.DLL",
                                "MMres.DLL",   "RPres.DLL",   "MMres2.DLL"};
// A run that has not ended by then is stuck.
constexpr auto kRunLimit = std::chrono::seconds(120);

using support::readFile;

// One run of the program: its environment is ours with `set` set and
// `unset` removed; output goes to files in the scratch folder.
class Child {
 public:
  Child(const apptest::Scratch &s, const std::string &name, const std::string &program,
        const std::vector<std::string> &args, const std::map<std::string, std::string> &set,
        const std::vector<std::string> &unset = {}, const std::string &folder = std::string())
      : out_(s.path(name + ".out")), err_(s.path(name + ".err")) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string key = var.substr(0, var.find('='));
      bool drop = set.count(key) > 0;
      for (const auto &u : unset) drop = drop || u == key;
      if (!drop) env.push_back(var);
    }
    for (const auto &[k, v] : set) env.push_back(k + "=" + v);
    std::vector<char *> envp, argv;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { kill(SIGKILL); }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // The exit status; -1 when it did not end in time (then it is killed) or
  // ended by a signal.
  int wait() {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > end) {
        kill(SIGKILL);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }
  std::string out() const { return readFile(out_); }
  std::string err() const { return readFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

// The program's own lines ("qyvu: ...") of a standard error; the modules'
// diagnostics ("Function: message") are left out.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> v;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);)
    if (l.rfind("qyvu: ", 0) == 0) v.push_back(l);
  return v;
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    fs::create_directories(s.path("xdg"));
    fs::create_directories(s.path("run"));
    fs::permissions(s.path("run"), fs::perms::owner_all);
    fs::create_directories(s.path("empty"));
  }
  // A headless run in the scratch folder's own registry and runtime folder.
  std::map<std::string, std::string> headless(bool closeWhenStarted = true) const {
    std::map<std::string, std::string> env{{"QY_DISPLAY", "headless"},
                                           {"XDG_CONFIG_HOME", s.path("xdg")},
                                           {"XDG_RUNTIME_DIR", s.path("run")},
                                           {"KORVENT_MM_ROOT_FOLDER", QY_PROGRAM_DIR "/"}};
    if (closeWhenStarted) env["QY_CLOSE_WHEN_STARTED"] = "1";
    return env;
  }
  // "MultInst" in the children's user hive.
  void setMultInst(DWORD value) {
    const std::string hive = s.path("xdg/korvent/HKEY_CURRENT_USER.reg");
    fs::create_directories(fs::path(hive).parent_path());
    GetSettingsManager();
    RegSetHiveFileA(HKEY_CURRENT_USER, hive.c_str());
    apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\General", "MultInst",
                             value);
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
  }
  // Waits until an instance serves the main window class in our runtime folder.
  bool waitForInstance(Child &first) const {
    const std::string socketPath = s.path(kHeadlessSocket);
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < end && first.running()) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
      const bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the child's standard error names text `times` times.
  static bool waitForOutput(Child &c, const std::string &text, int times) {
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < end && c.running()) {
      const std::string err = c.err();
      int found = 0;
      for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
        ++found;
      if (found >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  apptest::Scratch s;
};

TEST_F(ProgramTest, WithoutDisplayOneLineNamingXvfbRun) {
  struct Row {
    const char *what;
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
  } rows[] = {
      {"DISPLAY unset", {}, {"DISPLAY", "QY_DISPLAY"}},
      {"DISPLAY naming no server", {{"DISPLAY", ":97"}}, {"QY_DISPLAY"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Child c(s, "nodisplay", kProgram, {}, r.set, r.unset);
    EXPECT_EQ(c.wait(), 1);
    const auto err = lines(c.err());
    // Nothing but that line.
    EXPECT_EQ(c.err(), err.empty() ? "" : err[0] + "\n");
    ASSERT_EQ(err.size(), 1u) << c.err();
    EXPECT_NE(err[0].find("xvfb-run"), std::string::npos) << err[0];
    EXPECT_EQ(c.out(), "");
  }
}

TEST_F(ProgramTest, MissingBundleEndsWithItsLine) {
  // The program's copy in a folder of its own, beside every bundle but one.
  const std::string folder = s.path("install");
  fs::create_directories(folder);
  const std::string program = folder + "/qyvu";
  for (const std::string &file : {kProgram, kWorkstation}) {
    const std::string copy = folder + "/" + fs::path(file).filename().string();
    if (link(file.c_str(), copy.c_str()) != 0) fs::copy_file(file, copy);
  }
  for (const char *b : kBundles)
    if (std::strcmp(b, "MMres2.DLL") != 0)
      fs::create_symlink(QY_PROGRAM_DIR "/" + std::string(b), folder + "/" + b);
  Child c(s, "bundle", program, {}, headless());
  EXPECT_EQ(c.wait(), 1);
  const auto err = lines(c.err());
  ASSERT_EQ(err.size(), 1u) << c.err();
  EXPECT_NE(err[0].find("MMres2.DLL"), std::string::npos) << err[0];
  EXPECT_NE(err[0].find(folder), std::string::npos) << err[0];
}

TEST_F(ProgramTest, MissingToolbarLayoutEndsWithItsLine) {
  auto env = headless();
  env["KORVENT_MM_ROOT_FOLDER"] = s.path("empty") + "/";
  Child c(s, "toolbars", kProgram, {}, env);
  EXPECT_EQ(c.wait(), 1);
  const auto err = lines(c.err());
  ASSERT_EQ(err.size(), 1u) << c.err();
  EXPECT_NE(err[0].find("toolbars.xml"), std::string::npos) << err[0];
}

TEST_F(ProgramTest, WholeHeadlessRunEndsWithStatusZero) {
  Child c(s, "run", kProgram, {}, headless());
  EXPECT_EQ(c.wait(), 0) << c.err();
  // The database layer's start-up line only ("MemoryMutex: <address>").
  const std::string err = c.err();
  EXPECT_EQ(err.rfind("MemoryMutex: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A start records the program's brand in the user's settings only when the
// value there differs: a file that holds it already keeps its bytes and
// time, a changed file keeps its CR LF line ends and the rest, and a file
// that may not be written leaves the start silent.
TEST_F(ProgramTest, AStartWritesTheSettingsFileOnlyWhenTheBrandDiffers) {
  const std::string folder = s.path("xdg/korvent"), hive = folder + "/HKEY_CURRENT_USER.reg";
  const auto text = [](DWORD brand) {
    char value[16];
    std::snprintf(value, sizeof value, "%08x", brand);
    return std::string(
               "REGHIVE2\r\n\r\n[0:HKEY_CURRENT_USER]\r\n[1:Software]\r\n[2:KORVENT]\r\n"
               "[3:Qyvu]\r\n\"Note\"=\"kept\"\r\n\"CompanyInfo\"=dword:") +
           value + "\r\n";
  };
  const struct {
    DWORD brand;
    bool readOnly, written;
  } rows[] = {{105, false, false}, {7, false, true}, {7, true, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << row.brand << (row.readOnly ? " read only" : ""));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove(hive);
    std::ofstream(hive, std::ios::binary) << text(row.brand);
    if (row.readOnly) {
      fs::permissions(hive, fs::perms::owner_read);
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    struct stat before {};
    ASSERT_EQ(stat(hive.c_str(), &before), 0);
    Child c(s, "brand", kProgram, {}, headless());
    EXPECT_EQ(c.wait(), 0) << c.err();
    const std::string err = c.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // "MemoryMutex: ..." only
    const std::string saved = readFile(hive);
    struct stat after {};
    ASSERT_EQ(stat(hive.c_str(), &after), 0);
    if (row.written) {
      EXPECT_NE(saved.find("\r\n\"CompanyInfo\"=dword:00000069\r\n"), std::string::npos) << saved;
      EXPECT_NE(saved.find("\r\n\"Note\"=\"kept\"\r\n"), std::string::npos) << saved;
      for (size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1))
        EXPECT_EQ(saved[at - 1], '\r') << saved;
    } else {
      EXPECT_EQ(saved, text(row.brand));
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    fs::permissions(folder, fs::perms::owner_all);
  }
}

// What a start cannot open (an empty DICOMDIR, a folder without one, a file
// that is not one, a path that does not exist) is told with its reason; a
// headless start has no one at the screen: it opens no box, runs through and
// says so in one line on standard error.
TEST_F(ProgramTest, WhatTheStartCannotOpenIsOneLineWithItsReason) {
  fs::create_directories(s.path("medium"));
  fs::create_directories(s.path("nothing"));
  std::ofstream(s.path("medium/DICOMDIR")) << "";
  std::ofstream(s.path("notes.txt")) << "not DICOM";
  // A DICOMDIR that is no regular file, and one this user may not read
  // (root reads it whatever its mode: that row then only opens it).
  fs::create_directories(s.path("fifo"));
  ASSERT_EQ(mkfifo(s.path("fifo/DICOMDIR").c_str(), 0600), 0);
  fs::create_directories(s.path("locked"));
  std::ofstream(s.path("locked/DICOMDIR")) << "";
  fs::permissions(s.path("locked/DICOMDIR"), fs::perms::none);
  const bool mayReadAll = geteuid() == 0;
  const struct {
    std::string given, line;
  } cases[] = {
      {s.path("fifo"),
       "The DICOMDIR of " + s.path("fifo") + " cannot be read: it is not a regular file."},
      {s.path("locked"), "The DICOMDIR of " + s.path("locked") + " cannot be read: " +
                             (mayReadAll ? "the file is empty." : "permission denied.")},
      {s.path("medium/DICOMDIR"),
       "The DICOMDIR of " + s.path("medium") + " cannot be read: the file is empty."},
      {s.path("nothing"),
       "The DICOMDIR of " + s.path("nothing") + " cannot be read: it does not exist."},
      {s.path("notes.txt"),
       "The file " + s.path("notes.txt") + " cannot be opened: it is not a DICOMDIR."},
      {s.path("gone"), "The file " + s.path("gone") + " cannot be opened: it does not exist."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    Child child(s, "unreadable", kProgram, {c.given}, headless());
    EXPECT_EQ(child.wait(), 0) << child.err();
    const auto err = lines(child.err());
    ASSERT_EQ(err.size(), 1u) << child.err();
    EXPECT_EQ(err[0], "qyvu: " + c.line);
    EXPECT_EQ(child.err().find("MessageBox"), std::string::npos) << child.err();
  }
}

TEST_F(ProgramTest, SecondInstanceHandsOverUnlessMultInst) {
  // An empty DICOMDIR: the first instance says so on standard error, which
  // shows that the path reached it.
  fs::create_directories(s.path("media"));
  std::ofstream(s.path("media/DICOMDIR")) << "";
  Child first(s, "first", kProgram, {}, headless(false));
  ASSERT_TRUE(waitForInstance(first)) << first.err();
  int handedOver = 0;

  // A folder without a DICOMDIR is refused to the second start, with why.
  fs::create_directories(s.path("nothing"));
  {
    Child second(s, "refused", kProgram, {s.path("nothing")}, headless());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_NE(second.out().find("did not take " + s.path("nothing") +
                                ": it is neither a DICOMDIR nor a DICOM file"),
              std::string::npos)
        << second.out();
  }
  // A path the open command cannot carry says so.
  fs::create_directories(s.path("a\")b"));
  for (const std::string &program : {kProgram, kWorkstation}) {
    Child second(s, "unsendable", program, {s.path("a\")b")}, headless());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_NE(second.out().find("did not take " + s.path("a\")b") +
                                ": its name holds \"), which a hand-over cannot carry\n"),
              std::string::npos)
        << second.out();
  }

  // "MultInst" absent (and 0): the second hands its path over and ends,
  // from the program's first stage and from the workstation started alone.
  for (const auto &[value, program] : {std::pair{-1, kProgram}, std::pair{0, kProgram},
                                       std::pair{-1, kWorkstation}, std::pair{0, kWorkstation}}) {
    SCOPED_TRACE(testing::Message() << value << " " << program);
    if (value >= 0) setMultInst(static_cast<DWORD>(value));
    // Given relative to its own folder, the path reaches the first whole.
    Child second(s, "second", program, {value < 0 ? "media" : s.path("media")}, headless(), {},
                 value < 0 ? s.root : std::string());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_NE(second.out().find("another instance is running"), std::string::npos) << second.out();
    EXPECT_NE(second.out().find("opens " + s.path("media")), std::string::npos) << second.out();
    EXPECT_TRUE(first.running());
    // The first got the path (after its acknowledgement).
    EXPECT_TRUE(waitForOutput(first, s.path("media"), ++handedOver)) << first.err();
  }
  // One instance per display: a start on another display (here one naming
  // no server, or none) hands nothing over and starts as any other.
  for (const char *display : {":97", ""}) {
    auto env = headless();
    env.erase("QY_DISPLAY");
    env["DISPLAY"] = display;
    Child second(s, "undisplayed", kProgram, {s.path("media")}, env);
    EXPECT_EQ(second.wait(), 1) << second.err();
    EXPECT_EQ(second.out().find("another instance"), std::string::npos) << second.out();
    EXPECT_NE(second.err().find("xvfb-run"), std::string::npos) << second.err();
  }
  // (Both ended before a hand-over could have been on its way.)
  const std::string firstErr = first.err();
  int paths = 0;
  for (size_t at = firstErr.find(s.path("media")); at != std::string::npos;
       at = firstErr.find(s.path("media"), at + 1))
    ++paths;
  EXPECT_EQ(paths, handedOver) << firstErr;
  // With 1 the second starts as any other (and, told to, closes).
  setMultInst(1);
  Child third(s, "third", kProgram, {}, headless());
  EXPECT_EQ(third.wait(), 0) << third.err();
  EXPECT_EQ(third.out().find("another instance"), std::string::npos) << third.out();
  EXPECT_TRUE(first.running());
  first.kill(SIGKILL);
}

// The first stage loads no library of the display, drawing or fonts: a
// second start hands over without them.
TEST_F(ProgramTest, TheFirstStageLoadsNoDisplayOrDrawingLibrary) {
  // The loader lists what it would load and stops (what ldd shows).
  Child c(s, "libraries", kProgram, {}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
  EXPECT_EQ(c.wait(), 0) << c.err();
  const std::string loaded = c.out();
  EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
  for (const char *library :
       {"libX11", "libXext", "libxcb", "libfreetype", "libfontconfig", "libpng", "libexpat"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in\n" << loaded;
  // The workstation does load them.
  Child w(s, "workstation", kWorkstation, {}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
  EXPECT_EQ(w.wait(), 0) << w.err();
  EXPECT_NE(w.out().find("libX11"), std::string::npos) << w.out();
}

TEST_F(ProgramTest, KilledInstanceLeavesNoOneToHandOverTo) {
  Child first(s, "first", kProgram, {}, headless(false));
  ASSERT_TRUE(waitForInstance(first)) << first.err();
  first.kill(SIGKILL);
  // Its socket is still there; nobody answers it.
  EXPECT_TRUE(fs::exists(s.path(kHeadlessSocket)));
  Child second(s, "second", kProgram, {}, headless());
  EXPECT_EQ(second.wait(), 0) << second.err();
  EXPECT_EQ(second.out().find("another instance"), std::string::npos) << second.out();
}

}  // namespace
