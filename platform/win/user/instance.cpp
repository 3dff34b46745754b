// One instance of the program finds another. A process publishes a
// top-level window under its class name: it listens on a Unix socket named
// after the class and the display, in $XDG_RUNTIME_DIR or else in a private
// folder of the user. FindWindow in another process of the same user connects there and
// gets a handle that stands for the published window; the few calls a
// second instance makes on it travel as requests and are carried out on
// the window's thread, inside its message loop.
//
// Safety: both ends check the peer's user (SO_PEERCRED); a request is at
// most 64 KiB; a lock file held for the listener's life tells a live
// listener from a socket left by an ended process, which is replaced, and
// settles two processes starting at once. The lock may be taken before the
// window exists (UserClaimInstance): a start meeting it held waits for the
// window instead of serving the class itself. A find and the requests whose
// answer does not need the window (activation, a DDE command taken) are
// answered by the listener at once: a busy window's thread holds up no start.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/instancewire.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

using namespace wire;

constexpr auto kProxyLife = std::chrono::seconds(60);
constexpr int kLockAttempts = 3;
// Handles standing for windows of another process, far above local ones.
constexpr uintptr_t kRemoteFirst = uintptr_t{0x7E} << 40, kRemoteStep = 4;

// --- handles standing for other processes' windows ------------------------------

struct Remote {
  // A window of the instance serving `path` (the value it knows it by).
  std::string path;
  uint64_t window = 0;
  // Or, in the serving process, the instance that sent a DDE command: its
  // acknowledgement goes back over `fd`, and `command` is our copy of it.
  int fd = -1;
  HGLOBAL command = nullptr;
  std::chrono::steady_clock::time_point made;
};

struct Remotes {
  std::mutex lock;
  std::map<uintptr_t, Remote> byHandle;
  uintptr_t next = kRemoteFirst;
};

Remotes &remotes() {
  static Remotes r;
  return r;
}

void dropProxy(Remote &r) {
  if (r.fd >= 0) close(r.fd);
  if (r.command) GlobalFree(r.command);
  r.fd = -1;
  r.command = nullptr;
}

HWND addRemote(Remote r) {
  Remotes &rs = remotes();
  std::lock_guard<std::mutex> g(rs.lock);
  // The same window found again keeps its handle.
  if (r.fd < 0)
    for (auto &kv : rs.byHandle)
      if (kv.second.fd < 0 && kv.second.path == r.path && kv.second.window == r.window)
        return reinterpret_cast<HWND>(kv.first);
  // Senders that never heard back are let go after a while.
  const auto now = std::chrono::steady_clock::now();
  for (auto it = rs.byHandle.begin(); it != rs.byHandle.end();)
    if (it->second.fd >= 0 && now - it->second.made > kProxyLife) {
      dropProxy(it->second);
      it = rs.byHandle.erase(it);
    } else {
      ++it;
    }
  r.made = now;
  const uintptr_t h = rs.next;
  rs.next += kRemoteStep;
  rs.byHandle[h] = std::move(r);
  return reinterpret_cast<HWND>(h);
}

bool findRemote(HWND wnd, Remote *out) {
  Remotes &rs = remotes();
  std::lock_guard<std::mutex> g(rs.lock);
  auto it = rs.byHandle.find(reinterpret_cast<uintptr_t>(wnd));
  if (it == rs.byHandle.end()) return false;
  *out = it->second;
  return true;
}

// --- the asking side ------------------------------------------------------------

// A request about a window another instance serves; the answer's result,
// 0 when it cannot be had.
int64_t askAbout(HWND wnd, Op op, int64_t arg, uint64_t *window = nullptr) {
  Remote r;
  Answer a{};
  if (!findRemote(wnd, &r) || r.fd >= 0 || !ask(r.path, op, r.window, arg, &a)) return 0;
  if (window) *window = a.window;
  return a.result;
}

// --- the serving side -----------------------------------------------------------

HWND localHandle(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
uint64_t valueOf(HWND h) { return reinterpret_cast<uintptr_t>(h); }

class Server {
 public:
  ~Server() { stop(); }

  // claimed: the lock this process took already, if it did.
  bool start(const std::string &path, HWND wnd, Fd claimed) {
    // Whoever holds the lock serves the class; a socket without it is left
    // from an ended process.
    Fd lockFd = claimed.fd >= 0 ? std::move(claimed) : takeLock(path);
    if (lockFd.fd < 0) return false;
    unlink(path.c_str());
    Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un a = addressOf(path);
    if (s.fd < 0 || bind(s.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        chmod(path.c_str(), kPrivateFile) != 0 || listen(s.fd, SOMAXCONN) != 0)
      return false;
    if (pipe2(wake_, O_CLOEXEC) != 0) return false;
    path_ = path;
    lock_ = std::move(lockFd);
    listen_ = std::move(s);
    window_ = wnd;
    thread_ = GetCurrentThreadId();
    reader_ = std::thread([this] { serve(); });
    return true;
  }

  void setWindow(HWND wnd) {
    std::lock_guard<std::mutex> g(mutex_);
    window_ = wnd;
    thread_ = GetCurrentThreadId();
  }

  // The lock of the class's socket, or none when another process holds it.
  // A start looking (UserIsInstanceClaimed) holds it shared for a moment.
  static Fd takeLock(const std::string &path) {
    Fd lockFd(open((path + kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                   kPrivateFile));
    if (lockFd.fd < 0) return Fd();
    for (int attempt = 0; flock(lockFd.fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
      if (errno != EWOULDBLOCK || attempt == kLockAttempts) return Fd();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lockFd;
  }

  bool serves(HWND wnd) {
    std::lock_guard<std::mutex> g(mutex_);
    return window_ == wnd;
  }

 private:
  void stop() {
    if (!reader_.joinable()) return;
    {
      // A request waiting for the window's thread is let go: that thread
      // is the one stopping us (its window went, or the process ends).
      std::lock_guard<std::mutex> g(signal_->lock);
      signal_->stopping = true;
    }
    signal_->changed.notify_all();
    const char c = 0;
    (void)!write(wake_[1], &c, 1);
    reader_.join();
    close(wake_[0]);
    close(wake_[1]);
    unlink(path_.c_str());
  }

  void serve() {
    for (;;) {
      pollfd fds[2] = {{listen_.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      Fd c(accept4(listen_.fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (c.fd < 0 || !samePeerUser(c.fd)) continue;
      handle(std::move(c));
    }
  }

  // One request: read here, carried out on the window's thread (answered
  // here when it can be).
  void handle(Fd c) {
    uint32_t len = 0;
    if (!recvAll(c.fd, &len, sizeof len, kRequestWaitMs) || len < sizeof(RequestHead) ||
        len > kMaxRequest)
      return;
    auto job = std::make_shared<Job>();
    job->body.resize(len);
    if (!recvAll(c.fd, job->body.data(), len, kRequestWaitMs)) return;
    job->signal = signal_;
    DWORD thread;
    {
      std::lock_guard<std::mutex> g(mutex_);
      job->published = window_;
      thread = thread_;
    }
    RequestHead h;
    std::memcpy(&h, job->body.data(), sizeof h);
    const auto op = static_cast<Op>(h.op);
    if (answerHere(*job, h, c.fd)) return;
    if (op == Op::Activate || op == Op::DdeExecute) {
      // Taken now while the window lives, carried out when its thread comes
      // to it; a DDE command's acknowledgement follows on the connection.
      const bool taken = get(job->published) != nullptr;
      sendAnswer(c.fd, taken ? 1 : 0, 0);
      if (!taken) return;
      if (op == Op::DdeExecute) job->fd = c.release();
      runOnThread(thread, [job] { carryOut(*job); });
      return;
    }
    job->fd = c.release();
    runOnThread(thread, [job] { carryOut(*job); });
    bool answered;
    {
      std::unique_lock<std::mutex> g(signal_->lock);
      signal_->changed.wait_for(g, std::chrono::milliseconds(kAnswerWaitMs),
                                [&] { return job->finished || signal_->stopping; });
      answered = job->finished;
    }
    std::lock_guard<std::mutex> g(job->lock);
    if (!answered) job->abandoned = true;
    if (job->fd >= 0) {
      if (answered) sendAnswer(job->fd, job->result, job->window);
      close(job->fd);
      job->fd = -1;
    }
  }

  // Tells the listener that a request was carried out, or that it stops.
  struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
  };

  struct Job {
    ~Job() {
      if (fd >= 0) close(fd);
    }
    std::vector<uint8_t> body;
    HWND published = nullptr;
    std::mutex lock;
    int fd = -1;  // taken over by a DDE sender's stand-in
    bool abandoned = false;
    int64_t result = 0;
    uint64_t window = 0;
    std::shared_ptr<Signal> signal;
    bool finished = false;  // under signal->lock
  };

  // A find by class alone, answered by the listener: true when answered.
  static bool answerHere(const Job &job, const RequestHead &h, int fd) {
    if (static_cast<Op>(h.op) != Op::Find || h.arg) return false;
    const size_t size = job.body.size() - sizeof h;
    const char *payload = reinterpret_cast<const char *>(job.body.data() + sizeof h);
    const std::string cls(payload, strnlen(payload, size));
    WindowPtr top = get(job.published);
    const bool found = top && !top->parent && ascii::equalNoCase(top->cls->name, cls);
    sendAnswer(fd, found ? 1 : 0, found ? valueOf(job.published) : 0);
    return true;
  }

  // On the window's thread.
  static void carryOut(Job &job) {
    std::unique_lock<std::mutex> g(job.lock);
    if (job.abandoned) return;
    RequestHead h;
    std::memcpy(&h, job.body.data(), sizeof h);
    const uint8_t *payload = job.body.data() + sizeof h;
    const size_t size = job.body.size() - sizeof h;
    HWND wnd = localHandle(h.window);
    // Only the published window and the windows it owns are reachable.
    WindowPtr w = get(wnd);
    WindowPtr top = get(job.published);
    bool reachable = w && top && !w->parent;
    if (reachable && w != top) {
      reachable = false;
      for (Window *o = w->owner; o; o = o->owner)
        if (o == top.get()) reachable = true;
    }
    switch (static_cast<Op>(h.op)) {
      case Op::Find: {
        const std::string cls(reinterpret_cast<const char *>(payload),
                              strnlen(reinterpret_cast<const char *>(payload), size));
        const size_t at = cls.size() + 1;
        const std::string title =
            at < size ? std::string(reinterpret_cast<const char *>(payload) + at, size - at)
                      : std::string();
        if (top && ascii::equalNoCase(top->cls->name, cls) && (!h.arg || top->text == title)) {
          job.result = 1;
          job.window = valueOf(job.published);
        }
        break;
      }
      case Op::LastPopup:
        if (reachable) {
          job.window = valueOf(GetLastActivePopup(wnd));
          job.result = 1;
        }
        break;
      case Op::IsIconic:
        job.result = reachable && IsIconic(wnd);
        break;
      case Op::Show:
        job.result = reachable && ShowWindow(wnd, static_cast<INT>(h.arg));
        break;
      case Op::Foreground:
        job.result = reachable && SetForegroundWindow(wnd);
        break;
      case Op::Activate:
        // As a second instance activates the first: its last active popup
        // to the front, the window restored when minimised.
        if (reachable) {
          HWND popup = GetLastActivePopup(wnd);
          if (IsIconic(wnd)) ShowWindow(wnd, SW_RESTORE);
          SetForegroundWindow(popup ? popup : wnd);
        }
        break;
      case Op::DdeExecute: {
        if (!reachable) break;
        HGLOBAL command = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
        if (!command) break;
        std::memcpy(GlobalLock(command), payload, size);
        GlobalUnlock(command);
        // The acknowledgement follows the answer on the same connection,
        // which the sender's stand-in now owns.
        Remote sender;
        sender.fd = job.fd;
        sender.command = command;
        job.fd = -1;
        HWND proxy = addRemote(std::move(sender));
        if (!PostMessageA(wnd, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(proxy),
                          reinterpret_cast<LPARAM>(command)))
          remotePost(proxy, WM_DDE_ACK, 0, PackDDElParam(WM_DDE_ACK, 0, 0));
        break;
      }
    }
    g.unlock();
    {
      std::lock_guard<std::mutex> done(job.signal->lock);
      job.finished = true;
    }
    job.signal->changed.notify_all();
  }

  std::string path_;
  Fd lock_, listen_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  HWND window_ = nullptr;
  DWORD thread_ = 0;
  std::thread reader_;
  std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
};

struct Servers {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Server>> byPath;
  // Locks taken before their window is published.
  std::map<std::string, Fd> claims;
};

Servers &servers() {
  static Servers s;
  return s;
}

}  // namespace

void withdrawPublished(HWND wnd) {
  std::unique_ptr<Server> gone;
  {
    Servers &s = servers();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.byPath.begin(); it != s.byPath.end(); ++it)
      if (it->second->serves(wnd)) {
        gone = std::move(it->second);
        s.byPath.erase(it);
        break;
      }
  }
  // Stopped outside the table's lock: the listener may be reading a peer.
  gone.reset();
}

bool isRemote(HWND wnd) { return reinterpret_cast<uintptr_t>(wnd) >= kRemoteFirst; }

HWND remoteFind(LPCSTR className, LPCSTR windowName) {
  const std::string path = socketPath(className);
  if (path.empty()) return nullptr;
  std::string payload = className;
  payload += '\0';
  if (windowName) payload += windowName;
  Answer a{};
  if (!ask(path, Op::Find, 0, windowName ? 1 : 0, &a, payload.data(), payload.size()) ||
      !a.result || !a.window)
    return nullptr;
  Remote r;
  r.path = path;
  r.window = a.window;
  return addRemote(std::move(r));
}

BOOL remoteIsIconic(HWND wnd) { return askAbout(wnd, Op::IsIconic, 0) ? TRUE : FALSE; }
BOOL remoteShowWindow(HWND wnd, INT cmd) { return askAbout(wnd, Op::Show, cmd) ? TRUE : FALSE; }
BOOL remoteSetForeground(HWND wnd) { return askAbout(wnd, Op::Foreground, 0) ? TRUE : FALSE; }

HWND remoteLastActivePopup(HWND wnd) {
  uint64_t popup = 0;
  Remote r;
  if (!askAbout(wnd, Op::LastPopup, 0, &popup) || !popup || !findRemote(wnd, &r)) return nullptr;
  if (popup == r.window) return wnd;
  Remote p;
  p.path = r.path;
  p.window = popup;
  return addRemote(std::move(p));
}

BOOL remotePost(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Remote r;
  if (!findRemote(wnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (r.fd >= 0) {
    // An acknowledgement for the instance that sent a command: its status
    // goes back, the stand-in and our copy of the command go.
    if (msg != WM_DDE_ACK) return FALSE;
    UINT_PTR status = 0, command = 0;
    UnpackDDElParam(WM_DDE_ACK, lParam, &status, &command);
    FreeDDElParam(WM_DDE_ACK, lParam);
    Remote gone;
    {
      Remotes &rs = remotes();
      std::lock_guard<std::mutex> g(rs.lock);
      auto it = rs.byHandle.find(reinterpret_cast<uintptr_t>(wnd));
      if (it == rs.byHandle.end()) return FALSE;
      gone = it->second;
      rs.byHandle.erase(it);
    }
    sendAnswer(gone.fd, static_cast<int64_t>(status), 0);
    dropProxy(gone);
    return TRUE;
  }
  if (msg != WM_DDE_EXECUTE) return FALSE;
  // A command for the other instance: the block's bytes go over; its
  // acknowledgement comes back to the sending window with our block.
  HGLOBAL command = reinterpret_cast<HGLOBAL>(lParam);
  HWND client = reinterpret_cast<HWND>(wParam);
  const SIZE_T size = GlobalSize(command);
  const void *bytes = GlobalLock(command);
  if (!bytes) return FALSE;
  Fd s = connectTo(r.path);
  bool sent = s.fd >= 0 && sendRequest(s.fd, Op::DdeExecute, r.window, 0, bytes, size);
  GlobalUnlock(command);
  Answer a{};
  if (!sent || !recvAnswer(s.fd, &a, kAnswerWaitMs + 1000) || !a.result) return FALSE;
  std::thread([fd = s.release(), client, wnd, command] {
    Fd owned(fd);
    Answer ack{};
    if (recvAnswer(owned.fd, &ack, kAckWaitMs))
      PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(wnd),
                   PackDDElParam(WM_DDE_ACK, static_cast<UINT_PTR>(ack.result),
                                 reinterpret_cast<UINT_PTR>(command)));
  }).detach();
  return TRUE;
}

}  // namespace user

BOOL UserPublishWindow(HWND wnd) {
  user::WindowPtr w = user::mine(wnd);
  if (!w || w->parent) return FALSE;
  const std::string path = user::socketPath(w->cls->name.c_str());
  if (path.empty()) return FALSE;
  user::Servers &s = user::servers();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byPath.find(path);
  if (it != s.byPath.end()) {
    it->second->setWindow(wnd);
    return TRUE;
  }
  auto server = std::make_unique<user::Server>();
  user::wire::Fd claimed;
  auto claim = s.claims.find(path);
  if (claim != s.claims.end()) {
    claimed = std::move(claim->second);
    s.claims.erase(claim);
  }
  if (!server->start(path, wnd, std::move(claimed))) return FALSE;
  s.byPath[path] = std::move(server);
  return TRUE;
}

BOOL UserClaimInstance(LPCSTR className) {
  const std::string path = user::socketPath(className);
  if (path.empty()) return TRUE;  // no single instance to wait for
  user::Servers &s = user::servers();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.byPath.count(path) || s.claims.count(path)) return TRUE;
  user::wire::Fd lock = user::Server::takeLock(path);
  if (lock.fd < 0) return FALSE;
  s.claims[path] = std::move(lock);
  return TRUE;
}
