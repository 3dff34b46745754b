// The wire between instances of the program (instance.cpp serves it and
// asks through it): the socket a window class is published on for a
// display, and one request with its answer. Nothing here needs a window or
// the display, so a process without windows of its own (the program's first
// stage) can find another instance and hand it a command.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/win/types.h"

namespace user::wire {

constexpr size_t kMaxRequest = 64 * 1024;  // body bytes of one request
constexpr int kAnswerWaitMs = 5000;        // for the window's thread to answer
constexpr int kRequestWaitMs = 1000;       // for a peer's request: a stalled one holds up no other
constexpr int kAckWaitMs = 30000;          // for a DDE acknowledgement
constexpr char kLockSuffix[] = ".lock";
constexpr mode_t kPrivateFile = 0600;

enum class Op : uint32_t {
  Find = 1,        // payload: class, NUL, title (with hasTitle in arg)
  LastPopup = 2,   //
  IsIconic = 3,    //
  Show = 4,        // arg: the show command
  Foreground = 5,  //
  DdeExecute = 6,  // payload: the command block; answered twice: taken, then the acknowledgement
  Activate = 7,    // answered when taken; carried out when the window's thread is free
};

// On the wire, little-endian as the machine is: a 32-bit body length, then
// the body. Requests: op, window, arg, payload. Answers: result, window.
struct RequestHead {
  uint32_t op;
  uint32_t reserved;
  uint64_t window;  // the handle value in the serving process
  int64_t arg;
};
struct Answer {
  int64_t result;
  uint64_t window;
};

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd &&o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd &operator=(Fd &&o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd();
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// The socket of the class on this process's display; empty when no private
// folder can be had or the name is too long.
std::string socketPath(const char *className);
sockaddr_un addressOf(const std::string &path);
bool samePeerUser(int fd);
bool recvAll(int fd, void *data, size_t size, int ms);
bool sendAnswer(int fd, int64_t result, uint64_t window);
// One answer, waiting at most `ms`.
bool recvAnswer(int fd, Answer *a, int ms);
// A connection to the instance serving `path`, of this user.
Fd connectTo(const std::string &path);
bool sendRequest(int fd, Op op, uint64_t window, int64_t arg, const void *payload, size_t size);
// One request and its answer; false when the other side is gone or silent.
bool ask(const std::string &path, Op op, uint64_t window, int64_t arg, Answer *a,
         const void *payload = nullptr, size_t size = 0);

}  // namespace user::wire

// A top-level window another instance of the program published
// (UserPublishWindow), as a process without windows of its own reaches it.
struct UserPublishedWindow {
  std::string socket;
  uint64_t window = 0;  // its handle in the serving process
};
// The window published for the class on this display (UserSetInstanceDisplay).
BOOL UserFindPublishedWindow(LPCSTR className, UserPublishedWindow *found);
// As a second instance activates the first: its last active popup to the
// front, the window restored when minimised. Answered at once, carried out
// when the window's thread is free.
BOOL UserActivatePublishedWindow(const UserPublishedWindow &window);
// Whether a process holds the class's claim on this display
// (UserClaimInstance, kept by the window published after it): an instance
// starting, or serving.
BOOL UserIsInstanceClaimed(LPCSTR className);
// The folder the single-instance sockets would be kept in when no folder of
// this user's alone could be had (the runtime folder is not, and none could be
// made under the home folder): every start then runs on its own. Empty while
// every look found one.
std::string UserInstanceFolderRefused(void);
// WM_DDE_EXECUTE of the command block (its terminator included) from a
// client that waits up to waitMs for the acknowledgement; *status is the
// acknowledgement's status (0 when none came). FALSE when the command was
// not taken at all. Taken at once while the window lives, however busy its
// thread.
BOOL UserExecutePublishedDde(const UserPublishedWindow &window, const void *command, size_t size,
                             int waitMs, DWORD *status);
