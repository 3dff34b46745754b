// One instance finds another: the test process publishes its main window
// (over a socket left by an ended process) and starts itself again as a
// second instance, which finds that window, brings it back and hands it a
// DDE command; the acknowledgement comes back to the second instance.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/user/instancewire.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr char kMainClass[] = "QyInstanceMain";
constexpr char kClientClass[] = "QyInstanceClient";
constexpr char kChildFlag[] = "QY_INSTANCE_CHILD";
constexpr size_t kLongCommand = 600;  // above the 520 characters the frame takes

std::string &received() {
  static std::string s;
  return s;
}
MSG &ack() {
  static MSG m;
  return m;
}

// The first instance's frame: takes the command and acknowledges it at once
// with the same block.
LRESULT CALLBACK mainProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DDE_EXECUTE) {
    UINT_PTR low = 0, high = 0;
    UnpackDDElParam(WM_DDE_EXECUTE, lp, &low, &high);
    HGLOBAL command = reinterpret_cast<HGLOBAL>(high);
    const char *text = static_cast<const char *>(GlobalLock(command));
    received().assign(text ? text : "", text ? strnlen(text, GlobalSize(command)) : 0);
    GlobalUnlock(command);
    PostMessageA(reinterpret_cast<HWND>(wp), WM_DDE_ACK, reinterpret_cast<WPARAM>(wnd),
                 ReuseDDElParam(lp, WM_DDE_EXECUTE, WM_DDE_ACK, DDE_FACK, high));
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

LRESULT CALLBACK clientProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DDE_ACK) {
    ack() = MSG{wnd, msg, wp, lp, 0, {}};
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

void registerClasses() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = mainProc;
  wc.lpszClassName = kMainClass;
  RegisterClassA(&wc);
  wc.lpfnWndProc = clientProc;
  wc.lpszClassName = kClientClass;
  RegisterClassA(&wc);
}

bool pumpUntil(const std::function<bool()> &done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    harness::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SingleInstance : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    registerClasses();
    // A folder of its own each time: a test that leaves its published
    // window keeps that socket's path served.
    static int run = 0;
    runtime = fs::path(testing::TempDir()) /
              ("qy_instance_" + std::to_string(getpid()) + "_" + std::to_string(++run));
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const char *old = getenv("XDG_RUNTIME_DIR");
    oldRuntime = old ? old : "";
    hadRuntime = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A home of its own: a refused runtime folder gives way to one made there.
    const char *home = getenv("HOME");
    oldHome = home ? home : "";
    fs::create_directories(runtime / "home");
    setenv("HOME", (runtime / "home").c_str(), 1);
    // This process's windows belong to display :7 (screen 0); children
    // started with DISPLAY naming it look there.
    const char *display = getenv("DISPLAY");
    oldDisplay = display ? display : "";
    hadDisplay = display != nullptr;
    setenv("DISPLAY", ":7", 1);
    UserSetInstanceDisplay(":7.0");
  }
  void TearDown() override {
    setenv("HOME", oldHome.c_str(), 1);
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    if (hadDisplay)
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
    fs::remove_all(runtime);
    harness::UserTest::TearDown();
  }

  // Runs this program again as a second instance, on a display, with the
  // child tests the filter names; its exit status (-1: it did not end).
  int runChild(const char *display, const char *filter) {
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filterArg = std::string("--gtest_filter=") + filter;
    char *argv[] = {self.data(), filterArg.data(), nullptr};
    setenv(kChildFlag, "1", 1);
    setenv("DISPLAY", display, 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
    unsetenv(kChildFlag);
    setenv("DISPLAY", ":7", 1);
    if (spawned != 0) return -1;
    int status = -1;
    if (!pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The main class's socket (its name carries the display too).
  fs::path mainSocket() const {
    for (const auto &entry : fs::directory_iterator(runtime)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("window-class-qyinstancemain", 0) == 0 && entry.is_socket())
        return entry.path();
    }
    return {};
  }

  // A connection to the socket as a peer makes it; -1 when refused.
  static int connectTo(const fs::path &path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return s;
    close(s);
    return -1;
  }

  // A find request as a second start sends it: length, head, class name.
  static void sendFind(int s) {
    const std::string cls = std::string(kMainClass) + '\0';
    struct {
      uint32_t op = 1, reserved = 0;
      uint64_t window = 0;
      int64_t arg = 0;
    } head;
    const uint32_t length = uint32_t(sizeof head + cls.size());
    ASSERT_EQ(send(s, &length, sizeof length, 0), ssize_t(sizeof length));
    ASSERT_EQ(send(s, &head, sizeof head, 0), ssize_t(sizeof head));
    ASSERT_EQ(send(s, cls.data(), cls.size(), 0), ssize_t(cls.size()));
  }

  // The main class's window, shown and published.
  static void publishMain(HWND *main) {
    *main = CreateWindowExA(0, kMainClass, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                            300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(*main);
    ASSERT_TRUE(UserPublishWindow(*main));
  }

  // A question about a window as a second start sends it: length, head.
  static constexpr uint32_t kOpIsIconic = 3;
  static void sendAsk(int s, uint32_t op, HWND window) {
    struct {
      uint32_t op, reserved = 0;
      uint64_t window;
      int64_t arg = 0;
    } head;
    head.op = op;
    head.window = reinterpret_cast<uintptr_t>(window);
    const uint32_t length = uint32_t(sizeof head);
    ASSERT_EQ(send(s, &length, sizeof length, 0), ssize_t(sizeof length));
    ASSERT_EQ(send(s, &head, sizeof head, 0), ssize_t(sizeof head));
  }

  fs::path runtime;
  std::string oldRuntime, oldDisplay, oldHome;
  bool hadRuntime = false, hadDisplay = false;
};

TEST_F(SingleInstance, SecondProcessFindsTheFirstAndHandsItsCommandOver) {
  // A socket left behind by an instance that ended: nobody listens.
  const fs::path socketPath = runtime / "window-class-qyinstancemain@%3A7";
  {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    close(s);
  }
  ASSERT_TRUE(fs::exists(socketPath));

  HWND main = CreateWindowExA(0, kMainClass, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
  HWND popup = CreateWindowExA(0, kMainClass, "Box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50,
                               200, 100, main, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main && popup);
  SetActiveWindow(popup);
  SetActiveWindow(main);
  ShowWindow(main, SW_MINIMIZE);
  harness::pump();
  ASSERT_TRUE(IsIconic(main));
  ASSERT_TRUE(UserPublishWindow(main));
  received().clear();
  // A peer announcing more than a request may hold is hung up on unheard.
  {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socketPath.c_str());
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    const uint32_t huge = 0x7FFFFFFF;
    ASSERT_EQ(send(s, &huge, sizeof huge, 0), static_cast<ssize_t>(sizeof huge));
    char c;
    EXPECT_EQ(recv(s, &c, 1, 0), 0);
    close(s);
  }

  // A start on another display (or none) finds nothing here and serves
  // the class there itself.
  EXPECT_EQ(runChild(":8", "SingleInstanceOtherDisplay.*"), 0);
  EXPECT_EQ(runChild("", "SingleInstanceOtherDisplay.*"), 0);
  EXPECT_TRUE(received().empty());
  // The second instance on this display (another screen of it): this
  // program again, running the child's test.
  EXPECT_EQ(runChild(":7.1", "SingleInstanceChild.*"), 0);

  EXPECT_EQ(received(), "[open(\"" + std::string(kLongCommand, 'x') + "\")]");
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(GetActiveWindow(), popup);
  DestroyWindow(main);
}

// A runtime folder too deep for a socket's name (108 bytes) does not lose
// the single instance, nor send it to a shared folder: the socket lies in
// that folder, named through a descriptor of it, and a second start (a
// process with descriptors of its own) finds the window there.
TEST_F(SingleInstance, ARuntimeFolderTooDeepForASocketNameStillServes) {
  const fs::path deep = runtime / std::string(120, 'd');
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  HWND main = nullptr;
  ASSERT_NO_FATAL_FAILURE(publishMain(&main));
  bool there = false;
  for (const auto &entry : fs::directory_iterator(deep))
    if (entry.path().filename().string().rfind("window-class-qyinstancemain", 0) == 0 &&
        entry.is_socket())
      there = true;
  EXPECT_TRUE(there);
  EXPECT_EQ(runChild(":7", "SingleInstanceFindingChild.*"), 0);
  DestroyWindow(main);
}

// Without a runtime folder the socket lies in a folder made for it under the
// home folder, never a shared one another user could take first. What is
// planted there (another user's folder, a link, a folder open to others) is
// not used: the check is off, and said so.
TEST_F(SingleInstance, WithoutARuntimeFolderAFolderOfTheHomeAloneIsUsed) {
  unsetenv("XDG_RUNTIME_DIR");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string leaf = std::string("window-classes@") + host;
  constexpr uid_t kOtherUser = 65534;
  enum Plant { kNothing, kOtherUsersFolder, kLinkToOurs, kOpenToOthers, kOtherUsersCache };
  const struct {
    Plant plant;
    bool usable;
  } rows[] = {{kNothing, true},
              {kOtherUsersFolder, false},
              {kLinkToOurs, false},
              {kOpenToOthers, false},
              {kOtherUsersCache, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(int(row.plant));
    const fs::path home = runtime / ("home" + std::to_string(int(row.plant)));
    const fs::path cache = home / ".cache", folder = cache / leaf;
    fs::create_directories(cache);
    if (row.plant == kOtherUsersFolder || row.plant == kOpenToOthers) {
      fs::create_directories(folder);
      // Closed to others but another user's; or ours but open to all.
      fs::permissions(folder, row.plant == kOpenToOthers ? fs::perms::all : fs::perms::owner_all);
      if (row.plant == kOtherUsersFolder && geteuid() == 0)
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
      else if (row.plant == kOtherUsersFolder)
        continue;  // only root can give a folder away
    } else if (row.plant == kLinkToOurs) {
      const fs::path ours = home / "ours";
      fs::create_directories(ours);
      fs::permissions(ours, fs::perms::owner_all);
      fs::create_directory_symlink(ours, folder);
    } else if (row.plant == kOtherUsersCache) {
      if (geteuid() != 0) continue;
      ASSERT_EQ(chown(cache.c_str(), kOtherUser, kOtherUser), 0);
    }
    setenv("HOME", home.c_str(), 1);
    const std::string path = user::wire::socketPath(kMainClass);
    if (!row.usable) {
      EXPECT_EQ(path, "");
      EXPECT_NE(UserInstanceFolderRefused(), "");
      continue;
    }
    EXPECT_EQ(path.rfind(folder.string() + "/window-class-qyinstancemain", 0), 0u) << path;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(publishMain(&main));
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(runChild(":7", "SingleInstanceFindingChild.*"), 0);
    DestroyWindow(main);
  }
}

// A runtime folder of this user's that lies in another user's folder, or is
// reached through a link, is not used: the other user could rename it away
// and put one of theirs there between two starts. The home's folder is used.
TEST_F(SingleInstance, ARuntimeFolderAnotherUserCouldSwapIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  constexpr uid_t kOtherUser = 65534;
  const fs::path others = runtime / "others", linked = runtime / "linked";
  fs::create_directories(others / "rt");
  fs::permissions(others / "rt", fs::perms::owner_all);
  ASSERT_EQ(chown(others.c_str(), kOtherUser, kOtherUser), 0);
  fs::create_directory_symlink(runtime, linked);
  // A refused folder is said once a process: each is tried in one of its own.
  for (const fs::path &folder : {others / "rt", linked / "others" / "rt", linked}) {
    SCOPED_TRACE(folder.string());
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(runChild(":7", "SingleInstanceHomeChild.*"), 0);
  }
  // The same folder named without the link is the user's and used.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(user::wire::socketPath(kMainClass).rfind(runtime.string() + "/window-class-", 0), 0u);
}

// A runtime folder of this user's beneath a folder that others may write to
// without the sticky bit is not used: another user could rename it away and
// put one of theirs in its place. With the sticky bit (as /tmp has it) it is.
// A refusal is said once a process: each start is a process of its own.
TEST_F(SingleInstance, ARuntimeFolderBeneathAFolderOpenToOthersWantsTheStickyBit) {
  const fs::path open = runtime / "open", folder = open / "rt";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  fs::permissions(open, fs::perms::all | fs::perms::sticky_bit);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  HWND main = nullptr;
  ASSERT_NO_FATAL_FAILURE(publishMain(&main));
  EXPECT_EQ(runChild(":7", "SingleInstanceFindingChild.*"), 0);
  // Without the sticky bit a start uses the home's folder and finds nothing.
  fs::permissions(open, fs::perms::all);
  EXPECT_EQ(runChild(":7", "SingleInstanceHomeChild.*"), 0);
  DestroyWindow(main);
}

// Run by the test above in a process of its own: the socket's folder is the
// one made under the home folder.
TEST(SingleInstanceHomeChild, KeepsTheSocketUnderTheHome) {
  if (!getenv(kChildFlag)) GTEST_SKIP() << "started by SingleInstance only";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string folder = std::string(getenv("HOME")) + "/.cache/window-classes@" + host;
  const std::string path = user::wire::socketPath(kMainClass);
  EXPECT_EQ(path.rfind(folder + "/window-class-qyinstancemain", 0), 0u) << path;
}

// Run by the tests above in a process of its own.
TEST(SingleInstanceFindingChild, FindsTheFirst) {
  if (!getenv(kChildFlag)) GTEST_SKIP() << "started by SingleInstance only";
  display::install(display::makeHeadless(DISPLAY_CONFIG{}));
  EXPECT_NE(FindWindowA(kMainClass, nullptr), nullptr);
}

// Run by the test above in a process of its own, on another display.
TEST(SingleInstanceOtherDisplay, FindsNothingAndServesItsOwn) {
  if (!getenv(kChildFlag)) GTEST_SKIP() << "started by SingleInstance only";
  display::install(display::makeHeadless(DISPLAY_CONFIG{}));
  registerClasses();
  EXPECT_EQ(FindWindowA(kMainClass, nullptr), nullptr);
  HWND mine = CreateWindowExA(0, kMainClass, "Mine", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  EXPECT_TRUE(UserPublishWindow(mine));
  DestroyWindow(mine);
}

// A peer that connects and says nothing holds the listener up a second at
// most: a second start behind it is answered well within its own wait.
TEST_F(SingleInstance, StalledPeersTimeOutWithinASecond) {
  HWND main = nullptr;
  ASSERT_NO_FATAL_FAILURE(publishMain(&main));
  const fs::path socketPath = mainSocket();
  ASSERT_FALSE(socketPath.empty());
  const int stalled = connectTo(socketPath);
  const int asking = connectTo(socketPath);
  ASSERT_TRUE(stalled >= 0 && asking >= 0);
  ASSERT_NO_FATAL_FAILURE(sendFind(asking));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pumpUntil([&] {
    char c;
    return recv(asking, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
  }));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  close(stalled);
  close(asking);
  DestroyWindow(main);
}

// A start that meets the class claimed by another (an instance still
// starting) knows it and cannot claim it too; the claim goes with its
// holder. The claimant's window then answers a find, an activation and a
// DDE command at once while its thread is busy, and carries them out when
// it is free.
TEST_F(SingleInstance, AClaimIsSeenAndABusyWindowStillAnswers) {
  const fs::path lock = runtime / "window-class-qyinstancemain@%3A7.lock";
  {
    // Another process's claim: a lock of another open file.
    const int other = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(UserIsInstanceClaimed(kMainClass));
    EXPECT_FALSE(UserClaimInstance(kMainClass));
    close(other);
  }
  EXPECT_FALSE(UserIsInstanceClaimed(kMainClass));
  ASSERT_TRUE(UserClaimInstance(kMainClass));
  EXPECT_TRUE(UserIsInstanceClaimed(kMainClass));
  UserPublishedWindow found;
  EXPECT_FALSE(UserFindPublishedWindow(kMainClass, &found));  // claimed, not yet shown

  HWND main = CreateWindowExA(0, kMainClass, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(main, SW_MINIMIZE);
  harness::pump();
  ASSERT_TRUE(UserPublishWindow(main));  // with the claim it holds
  received().clear();
  // This thread is busy (it pumps nothing) while a second start asks.
  using clock = std::chrono::steady_clock;
  clock::duration took[3]{};
  BOOL answered[3] = {};
  std::thread second([&] {
    const std::string command = "[open(\"/busy\")]";
    DWORD status = 1;
    auto start = clock::now();
    answered[0] = UserFindPublishedWindow(kMainClass, &found);
    took[0] = clock::now() - start;
    start = clock::now();
    answered[1] = UserActivatePublishedWindow(found);
    took[1] = clock::now() - start;
    start = clock::now();
    answered[2] = UserExecutePublishedDde(found, command.c_str(), command.size() + 1, 200, &status);
    took[2] = clock::now() - start;
    EXPECT_EQ(status, 0u);  // not acknowledged yet
  });
  second.join();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(answered[i]) << i;
    EXPECT_LT(took[i], std::chrono::milliseconds(1000)) << i;
  }
  EXPECT_TRUE(IsIconic(main));
  EXPECT_TRUE(pumpUntil([] { return !received().empty(); }));
  EXPECT_EQ(received(), "[open(\"/busy\")]");
  EXPECT_FALSE(IsIconic(main));
  DestroyWindow(main);
}

// The published window goes while a second start's request waits for its
// thread (busy ending, it takes no more requests): the request is let go as
// the window goes, and later starts find no instance to wait for.
TEST_F(SingleInstance, AWindowThatGoesLetsItsWaitingRequestGoAndIsFoundNoMore) {
  HWND main = nullptr;
  ASSERT_NO_FATAL_FAILURE(publishMain(&main));
  const fs::path socketPath = mainSocket();
  ASSERT_FALSE(socketPath.empty());
  const int asking = connectTo(socketPath);
  ASSERT_GE(asking, 0);
  // A question only the window's thread answers (a find is answered by the
  // listener itself); unpumped, it waits here for this thread.
  ASSERT_NO_FATAL_FAILURE(sendAsk(asking, kOpIsIconic, main));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the request never reached the thread";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  DestroyWindow(main);
  // Ended unanswered by the time the window is gone, not after the wait.
  char c;
  errno = 0;
  EXPECT_EQ(recv(asking, &c, 1, MSG_DONTWAIT), 0) << std::strerror(errno);
  close(asking);
  EXPECT_EQ(connectTo(socketPath), -1);
  UserPublishedWindow found;
  EXPECT_FALSE(UserFindPublishedWindow(kMainClass, &found));
  harness::pump();  // the request, abandoned, does nothing now
}

// A folder of sockets another user could reach is never used, and said so.
TEST_F(SingleInstance, AFolderOfAnotherUserIsSaidAndLeftAlone) {
  const fs::path planted = runtime / "planted";
  fs::create_directories(planted);
  // Another user's (root can give it away), else one open to everybody.
  if (geteuid() == 0)
    ASSERT_EQ(chown(planted.c_str(), 12345, 12345), 0);
  else
    fs::permissions(planted, fs::perms::all);
  setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
  HWND main = CreateWindowExA(0, kMainClass, "Main", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  testing::internal::CaptureStderr();
  UserPublishWindow(main);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(planted.string() + " is not a private folder of this user"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::is_empty(planted));
  // The process this start becomes (the first stage's workstation) keeps quiet.
  EXPECT_EQ(runChild(":7", "SingleInstanceToldChild.*"), 0);
  DestroyWindow(main);
}

// Run by the test above in a process of its own.
TEST(SingleInstanceToldChild, SaysNothingTheStartSaid) {
  if (!getenv(kChildFlag)) GTEST_SKIP() << "started by SingleInstance only";
  display::install(display::makeHeadless(DISPLAY_CONFIG{}));
  registerClasses();
  HWND main = CreateWindowExA(0, kMainClass, "Main", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  testing::internal::CaptureStderr();
  UserPublishWindow(main);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("is not a private folder"), std::string::npos) << said;
  DestroyWindow(main);
}

// Run by the test above in a process of its own.
TEST(SingleInstanceChild, FindsTheFirstAndHandsOver) {
  if (!getenv(kChildFlag)) GTEST_SKIP() << "started by SingleInstance only";
  display::install(display::makeHeadless(DISPLAY_CONFIG{}));
  registerClasses();

  HWND first = FindWindowA(kMainClass, nullptr);
  ASSERT_TRUE(first);
  EXPECT_FALSE(IsWindow(first));  // not a window of this process
  EXPECT_EQ(FindWindowA("qyinstancemain", "Main"), first);
  EXPECT_EQ(FindWindowA(kMainClass, "Another title"), nullptr);
  EXPECT_EQ(FindWindowA("NobodyServesThis", nullptr), nullptr);

  // What the application does to a previous instance.
  HWND popup = GetLastActivePopup(first);
  ASSERT_TRUE(popup);
  EXPECT_NE(popup, first);
  EXPECT_TRUE(IsIconic(first));
  EXPECT_TRUE(ShowWindow(first, SW_RESTORE));
  EXPECT_FALSE(IsIconic(first));
  EXPECT_TRUE(SetForegroundWindow(popup));

  // The class is served already: this instance cannot take it over.
  HWND mine = CreateWindowExA(0, kMainClass, "Mine", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  EXPECT_FALSE(UserPublishWindow(mine));

  // The command, longer than the frame takes itself, crosses whole.
  HWND client = CreateWindowExA(0, kClientClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  const std::string command = "[open(\"" + std::string(kLongCommand, 'x') + "\")]";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, command.size() + 1);
  std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
  GlobalUnlock(block);
  ASSERT_TRUE(PostMessageA(first, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client),
                           reinterpret_cast<LPARAM>(block)));
  ASSERT_TRUE(pumpUntil([] { return ack().message == WM_DDE_ACK; }));
  EXPECT_EQ(reinterpret_cast<HWND>(ack().wParam), first);
  UINT_PTR status = 0, handle = 0;
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, ack().lParam, &status, &handle));
  FreeDDElParam(WM_DDE_ACK, ack().lParam);
  EXPECT_EQ(status, DDE_FACK);
  EXPECT_EQ(reinterpret_cast<HGLOBAL>(handle), block);
  GlobalFree(block);

  // Above 64 KiB nothing is sent; nothing but DDE commands crosses.
  HGLOBAL big = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 70 * 1024);
  EXPECT_FALSE(PostMessageA(first, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client),
                            reinterpret_cast<LPARAM>(big)));
  GlobalFree(big);
  EXPECT_FALSE(PostMessageA(first, WM_CLOSE, 0, 0));
  DestroyWindow(client);
  DestroyWindow(mine);
}

}  // namespace
