#include "platform/win/user/instancewire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/user/winuser.h"

namespace user::wire {

namespace {

constexpr char kSocketPrefix[] = "window-class-";
constexpr char kDisplaySeparator = '@';
// The folder made under the home folder when there is no runtime folder of
// this user: beneath its cache folder, one per host (a home may be shared).
constexpr char kHomeCache[] = ".cache";
constexpr char kOwnFolderPrefix[] = "window-classes@";
constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kOthersWrite = 022;
constexpr mode_t kOthersAny = 077;
// A short name of a folder held open, for a path too long for a socket's.
constexpr char kDescriptorAlias[] = "/proc/self/fd/";
// The owner of the system's folders (/, /run, /tmp).
constexpr uid_t kSystemUser = 0;

// --- socket names -------------------------------------------------------------

// Whether the folder open on fd is this user's, a folder, and reached by no
// other user beyond what `others` allows.
bool ownFolder(int fd, mode_t others) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & others) == 0;
}

// Whether the folder open on fd may lie on the way to the sockets' folder:
// no other user can rename what it holds and put a folder of theirs in its
// place. It is this user's or the system's, and open to others' writing only
// with the sticky bit (as /tmp is).
bool safeOnTheWay(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_uid == getuid() || st.st_uid == kSystemUser) &&
         ((st.st_mode & kOthersWrite) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The folder at an absolute path, opened part by part from the root without
// following a link, every folder on the way safe; -1 otherwise. A runtime
// folder inside another user's folder could be swapped for theirs between
// two starts, and the second would not find the first.
int openAlongSafeWay(const char *path) {
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string whole = path;
  size_t from = 0;
  while (fd >= 0 && from < whole.size()) {
    size_t end = whole.find('/', from);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(from, end - from);
    from = end + 1;
    if (part.empty() || part == ".") continue;
    int next = -1;
    if (part != ".." && safeOnTheWay(fd))
      next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// The folder `leaf` beneath the folder open on `parent`, made when missing;
// never a link. -1 when it cannot be had or is not of `others` form.
int openOwn(int parent, const char *leaf, mode_t others) {
  if (mkdirat(parent, leaf, kPrivateDir) != 0 && errno != EEXIST) return -1;
  const int fd = openat(parent, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && !ownFolder(fd, others)) {
    close(fd);
    return -1;
  }
  return fd;
}

// What was said, kept in the environment: the first stage of a start says it
// and then becomes the workstation, which must not say it again.
constexpr char kToldVariable[] = "QY_FOLDERS_TOLD";

// Said once a start: a folder of sockets that another user could reach
// (planted, or open to others) is never used.
void sayNotPrivate(const std::string &folder, bool off) {
  static std::once_flag once[2];
  std::call_once(once[off ? 1 : 0], [&] {
    const std::string line = folder + (off ? "\n1" : "\n0") + "\n";
    const char *told = getenv(kToldVariable);
    std::string all = told ? told : "";
    if (all.find(line) != std::string::npos) return;
    std::fprintf(stderr, "UserPublishWindow: %s is not a private folder of this user%s\n",
                 folder.c_str(), off ? ": the single-instance check is off" : "; another is used");
    setenv(kToldVariable, (all + line).c_str(), 1);
  });
}

// The folder last refused when none private could be had (the check off).
struct Refused {
  std::mutex lock;
  std::string folder;
};
Refused &refused() {
  static Refused r;
  return r;
}

// Descriptors of the folders whose sockets are named through an alias: kept
// open for the process's life, as a name made from one may be in use.
struct Held {
  std::mutex lock;
  std::vector<std::pair<dev_t, ino_t>> ids;
  std::vector<int> fds;
};
Held &held() {
  static Held h;
  return h;
}

// A descriptor of the folder open on fd that stays open; fd is closed.
int keepOpen(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  Held &h = held();
  std::lock_guard<std::mutex> g(h.lock);
  for (size_t i = 0; i < h.ids.size(); ++i)
    if (h.ids[i] == std::make_pair(st.st_dev, st.st_ino)) {
      close(fd);
      return h.fds[i];
    }
  h.ids.emplace_back(st.st_dev, st.st_ino);
  h.fds.push_back(fd);
  return fd;
}

struct Folder {
  std::string path;
  int fd = -1;  // open on it while the name is chosen
};

// The folder of the sockets, of this user alone: the runtime folder, else one
// made under the home folder. Never a shared one: a name another user can
// take first would switch the single instance off. Empty when none can be had.
Folder socketFolder() {
  Folder f;
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    f.fd = openAlongSafeWay(runtime);
    if (ownFolder(f.fd, kOthersAny)) {
      f.path = runtime;
      return f;
    }
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    sayNotPrivate(runtime, false);
  }
  const char *home = getenv("HOME");
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  const std::string leaf = kOwnFolderPrefix + std::string(host);
  std::string path = home && home[0] == '/' ? std::string(home) + "/" + kHomeCache : std::string();
  if (!path.empty()) {
    // The home folder may be a link; below it nothing is followed.
    const int homeFd = open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int cacheFd =
        ownFolder(homeFd, kOthersWrite) ? openOwn(homeFd, kHomeCache, kOthersWrite) : -1;
    f.fd = cacheFd >= 0 ? openOwn(cacheFd, leaf.c_str(), kOthersAny) : -1;
    if (homeFd >= 0) close(homeFd);
    if (cacheFd >= 0) close(cacheFd);
    path += "/" + leaf;
    if (f.fd >= 0) {
      f.path = path;
      return f;
    }
  }
  if (path.empty()) path = "$HOME/" + std::string(kHomeCache) + "/" + leaf;
  sayNotPrivate(path, true);
  Refused &r = refused();
  std::lock_guard<std::mutex> g(r.lock);
  r.folder = path;
  return f;
}

// A display name without its screen number: ":1.0" and ":1" are one display.
std::string displayOnly(const char *display) {
  std::string d = display ? display : "";
  const size_t colon = d.rfind(':');
  const size_t dot = d.rfind('.');
  if (colon != std::string::npos && dot != std::string::npos && dot > colon + 1 &&
      dot + 1 < d.size() && d.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    d.resize(dot);
  return d;
}

// The display the windows of this process are published for (set once at
// start-up, before any window is); unset: $DISPLAY.
struct InstanceDisplay {
  std::mutex lock;
  bool set = false;
  std::string name;
};

InstanceDisplay &instanceDisplay() {
  static InstanceDisplay d;
  return d;
}

std::string currentDisplay() {
  InstanceDisplay &d = instanceDisplay();
  std::lock_guard<std::mutex> g(d.lock);
  return d.set ? d.name : displayOnly(getenv("DISPLAY"));
}

// Anything but letters, digits, '_', '-' and '.' is written as %XX; letters
// in lower case (class names compare without regard to case).
void appendEncoded(std::string *name, const std::string &text, bool lower) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      *name += static_cast<char>(lower ? std::tolower(c) : c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      *name += hex;
    }
  }
}

// --- whole records --------------------------------------------------------------

bool sendAll(int fd, const void *data, size_t size) {
  const auto *p = static_cast<const uint8_t *>(data);
  while (size) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sendRecord(int fd, const void *body, size_t size) {
  const uint32_t len = static_cast<uint32_t>(size);
  return sendAll(fd, &len, sizeof len) && sendAll(fd, body, size);
}

}  // namespace

Fd::~Fd() {
  if (fd >= 0) close(fd);
}

// One socket per class and display: a start on another display neither
// finds nor takes over the windows of this one.
std::string socketPath(const char *className) {
  if (!className || !*className) return std::string();
  std::string leaf = kSocketPrefix;
  appendEncoded(&leaf, className, true);
  const std::string display = currentDisplay();
  if (!display.empty()) {
    leaf += kDisplaySeparator;
    appendEncoded(&leaf, display, false);
  }
  const auto fits = [](const std::string &name) {
    return name.size() + sizeof kLockSuffix <= sizeof(sockaddr_un{}.sun_path);
  };
  Folder folder = socketFolder();
  if (folder.fd < 0) return std::string();
  std::string path = folder.path + "/" + leaf;
  // Too deep for a socket's name: reached through the descriptor held open.
  if (!fits(path)) {
    const int fd = keepOpen(folder.fd);
    folder.fd = -1;
    path = fd >= 0 ? kDescriptorAlias + std::to_string(fd) + "/" + leaf : std::string();
  }
  if (folder.fd >= 0) close(folder.fd);
  return fits(path) ? path : std::string();
}

sockaddr_un addressOf(const std::string &path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

bool samePeerUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Waits at most `ms` in all.
bool recvAll(int fd, void *data, size_t size, int ms) {
  auto *p = static_cast<uint8_t *>(data);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sendAnswer(int fd, int64_t result, uint64_t window) {
  Answer a{result, window};
  return sendRecord(fd, &a, sizeof a);
}

bool recvAnswer(int fd, Answer *a, int ms) {
  uint32_t len = 0;
  return recvAll(fd, &len, sizeof len, ms) && len == sizeof *a && recvAll(fd, a, sizeof *a, ms);
}

Fd connectTo(const std::string &path) {
  Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return Fd();
  sockaddr_un a = addressOf(path);
  if (connect(s.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || !samePeerUser(s.fd))
    return Fd();
  return s;
}

bool sendRequest(int fd, Op op, uint64_t window, int64_t arg, const void *payload, size_t size) {
  if (size > kMaxRequest - sizeof(RequestHead)) return false;
  std::vector<uint8_t> body(sizeof(RequestHead) + size);
  RequestHead h{static_cast<uint32_t>(op), 0, window, arg};
  std::memcpy(body.data(), &h, sizeof h);
  if (size) std::memcpy(body.data() + sizeof h, payload, size);
  return sendRecord(fd, body.data(), body.size());
}

bool ask(const std::string &path, Op op, uint64_t window, int64_t arg, Answer *a,
         const void *payload, size_t size) {
  Fd s = connectTo(path);
  return s.fd >= 0 && sendRequest(s.fd, op, window, arg, payload, size) &&
         recvAnswer(s.fd, a, kAnswerWaitMs + 1000);
}

}  // namespace user::wire

void UserSetInstanceDisplay(LPCSTR display) {
  user::wire::InstanceDisplay &d = user::wire::instanceDisplay();
  std::lock_guard<std::mutex> g(d.lock);
  d.set = true;
  d.name = user::wire::displayOnly(display);
}

BOOL UserFindPublishedWindow(LPCSTR className, UserPublishedWindow *found) {
  using namespace user::wire;
  const std::string path = socketPath(className);
  if (path.empty() || !found) return FALSE;
  std::string payload = className;
  payload += '\0';
  Answer a{};
  if (!ask(path, Op::Find, 0, 0, &a, payload.data(), payload.size()) || !a.result || !a.window)
    return FALSE;
  found->socket = path;
  found->window = a.window;
  return TRUE;
}

BOOL UserActivatePublishedWindow(const UserPublishedWindow &window) {
  using namespace user::wire;
  Answer a{};
  return ask(window.socket, Op::Activate, window.window, 0, &a) && a.result ? TRUE : FALSE;
}

BOOL UserIsInstanceClaimed(LPCSTR className) {
  using namespace user::wire;
  const std::string path = socketPath(className);
  if (path.empty()) return FALSE;
  // A shared lock: two starts looking at once do not see each other.
  Fd lock(open((path + kLockSuffix).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (lock.fd < 0) return FALSE;
  if (flock(lock.fd, LOCK_SH | LOCK_NB) == 0) return FALSE;
  return errno == EWOULDBLOCK ? TRUE : FALSE;
}

BOOL UserExecutePublishedDde(const UserPublishedWindow &window, const void *command, size_t size,
                             int waitMs, DWORD *status) {
  using namespace user::wire;
  if (status) *status = 0;
  Fd s = connectTo(window.socket);
  Answer taken{}, ack{};
  if (s.fd < 0 || !sendRequest(s.fd, Op::DdeExecute, window.window, 0, command, size) ||
      !recvAnswer(s.fd, &taken, kAnswerWaitMs + 1000) || !taken.result)
    return FALSE;
  if (recvAnswer(s.fd, &ack, waitMs) && status) *status = static_cast<DWORD>(ack.result);
  return TRUE;
}

std::string UserInstanceFolderRefused(void) {
  user::wire::Refused &r = user::wire::refused();
  std::lock_guard<std::mutex> g(r.lock);
  return r.folder;
}
