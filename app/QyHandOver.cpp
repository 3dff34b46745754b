// Kept free of the windowing, drawing and display code: the program's first
// stage links this file and must load none of their libraries.
#include "app/QyHandOver.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Sl/SLmedia.h"
#include "app/QyViewerSettings.h"
#include "base/BAtraceTimes.h"
#include "base/MMfolders.h"
#include "platform/win/registry/registry.h"
#include "platform/win/user/instancewire.h"
#include "platform/win/user/winuser.h"

namespace {

constexpr char kDicomDirName[] = "DICOMDIR";
// The command line's switches that decide the path (as CQyCommandLineInfo
// reads them): "-DicomDir <path>"; the two below leave a pending DicomDir
// path pending.
constexpr char kSwitchDicomDir[] = "DicomDir";
constexpr char kSwitchRegServer[] = "RegServer";
constexpr char kSwitchUnRegServer[] = "UnRegServer";
constexpr char kSwitch = '-';

// The environment switch that gives tests the headless screen.
constexpr char kDisplaySwitch[] = "QY_DISPLAY";
constexpr char kDisplayHeadless[] = "headless";

// The user defaults the settings store falls back to.
constexpr char kUserDefaultsFile[] = "HKEY_CURRENT_USER.reg.xml";
// How long a second start waits for the running instance's acknowledgement.
constexpr int kAcknowledgementWaitMs = 10000;
// A start that has to wait says so after this long.
constexpr auto kTellAfter = std::chrono::milliseconds(500);
// How long a start waits for an instance that is starting (reading its
// media, or showing a box at start-up); how often it looks.
constexpr auto kStartingWait = std::chrono::seconds(120);
constexpr auto kStartingLook = std::chrono::milliseconds(50);

// Says a line on standard output unless what it waits for came first.
class SayIfLate {
 public:
  explicit SayIfLate(std::string line)
      : line_(std::move(line)), thread_([this] {
          std::unique_lock<std::mutex> g(lock_);
          if (!wake_.wait_for(g, kTellAfter, [this] { return done_; })) {
            std::fputs(line_.c_str(), stdout);
            std::fflush(stdout);
            said_ = true;
          }
        }) {}
  ~SayIfLate() { stop(); }
  // Whether the line was said; nothing is said after this.
  bool stop() {
    {
      std::lock_guard<std::mutex> g(lock_);
      done_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return said_;
  }

 private:
  std::string line_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false, said_ = false;
  std::thread thread_;
};

}  // namespace

QyDdeOutcome QyDdeOutcomeOf(uint32_t status) {
  if (status & kQyDdeAckRan) return QyDdeOutcome::kRan;
  if (status & kQyDdeAckDropped)
    return status & kQyDdeAckReading ? QyDdeOutcome::kReading : QyDdeOutcome::kDropped;
  if (status & kQyDdeAckTooLong) return QyDdeOutcome::kTooLong;
  if (status & kQyDdeAckMissing) return QyDdeOutcome::kMissing;
  if (status & kQyDdeAckNotRegular) return QyDdeOutcome::kNotRegular;
  if (status & kQyDdeAckNotDicom) return QyDdeOutcome::kNotDicom;
  return QyDdeOutcome::kNoAnswer;
}

QyDicomDirPath QyClassifyDicomDirPath(const char *path, std::string *folder) {
  struct stat st {};
  if (!path || !*path || stat(path, &st) != 0) return QyDicomDirPath::kNone;
  if (S_ISDIR(st.st_mode)) {
    if (SLfindDicomDir(path).empty()) return QyDicomDirPath::kNone;
    if (folder) *folder = path;
    return QyDicomDirPath::kFolder;
  }
  const char *slash = std::strrchr(path, '/');
  const char *base = slash ? slash + 1 : path;
  if (!S_ISREG(st.st_mode) || strcasecmp(base, kDicomDirName) != 0) return QyDicomDirPath::kNone;
  if (folder) {
    // The folder of the file; "/" for a DICOMDIR in the root, "." for a bare name.
    const std::string whole = path;
    if (!slash)
      folder->assign(1, '.');
    else
      *folder = whole.substr(0, slash == path ? 1 : static_cast<size_t>(slash - path));
  }
  return QyDicomDirPath::kFile;
}

void QySetInstanceDisplay(void) {
  const char *wanted = std::getenv(kDisplaySwitch);
  // A headless run has a display of its own name; else the X display.
  if (wanted && std::strcmp(wanted, kDisplayHeadless) == 0)
    UserSetInstanceDisplay(kDisplayHeadless);
}

std::string QyOpenCommand(const char *path) {
  // The open command ends at the first quote and parenthesis: a path holding
  // them would arrive cut short, naming another file.
  if (!path || !*path || std::strstr(path, kQyDdeOpenEnd)) return std::string();
  return std::string(kQyDdeOpenStart) + path + kQyDdeOpenEnd + "]";
}

std::string QyHandOverPath(const std::vector<std::string> &arguments) {
  std::string dicomDir, fileName;
  bool pending = false;
  for (const std::string &arg : arguments) {
    if (!arg.empty() && arg[0] == kSwitch) {
      const char *name = arg.c_str() + 1;
      if (strcasecmp(name, kSwitchRegServer) == 0 || strcasecmp(name, kSwitchUnRegServer) == 0)
        continue;
      pending = strcasecmp(name, kSwitchDicomDir) == 0;
    } else if (pending) {
      dicomDir = arg;
    } else if (QyClassifyDicomDirPath(arg.c_str(), nullptr) != QyDicomDirPath::kNone) {
      dicomDir = arg;
      pending = true;
    } else if (fileName.empty()) {
      fileName = arg;
    }
  }
  return dicomDir.empty() ? fileName : dicomDir;
}

std::string QyWholePath(const std::string &path) {
  if (path.empty()) return path;
  char *whole = realpath(path.c_str(), nullptr);
  if (!whole) return path;
  std::string out = whole;
  std::free(whole);
  return out;
}

const char *QyRefusalReason(QyDdeOutcome outcome) {
  switch (outcome) {
    case QyDdeOutcome::kDropped:
      return "a dialog is open there";
    case QyDdeOutcome::kReading:
      return "it is still reading; start again when the read has ended";
    case QyDdeOutcome::kTooLong:
      return "the path is too long";
    case QyDdeOutcome::kMissing:
      return "it does not exist";
    case QyDdeOutcome::kNotRegular:
      return "it is not a regular file";
    case QyDdeOutcome::kNotDicom:
      return "it is neither a DICOMDIR nor a DICOM file";
    case QyDdeOutcome::kNoAnswer:
      return "it did not answer";
    case QyDdeOutcome::kRan:
      break;
  }
  return nullptr;
}

bool QyAwaitStartingInstance(const std::function<bool()> &published,
                             const std::function<bool()> &gone) {
  SayIfLate say("qyvu: another instance is starting on this display; this start waits for it\n");
  const auto end = std::chrono::steady_clock::now() + kStartingWait;
  while (std::chrono::steady_clock::now() < end) {
    if (published()) return true;
    if (gone()) return false;
    std::this_thread::sleep_for(kStartingLook);
  }
  std::printf(
      "qyvu: the instance starting on this display has not come up in %d s; this start "
      "runs on its own\n",
      int(std::chrono::duration_cast<std::chrono::seconds>(kStartingWait).count()));
  std::fflush(stdout);
  return false;
}

bool QySendSayingIfBusy(const std::string &path, const std::function<void()> &send) {
  SayIfLate busy(path.empty() ? std::string("qyvu: another instance is running but busy; it "
                                            "comes to the front when it is free\n")
                              : "qyvu: another instance is running but busy; it was handed " +
                                    path + " and answers when it is free\n");
  send();
  return busy.stop();
}

void QySayHandedOver(const std::string &path, bool taken, const char *why) {
  if (path.empty())
    std::printf("qyvu: another instance is running; it was brought to the front\n");
  else if (taken)
    std::printf("qyvu: another instance is running; it was brought to the front and opens %s\n",
                path.c_str());
  else
    std::printf(
        "qyvu: another instance is running; it was brought to the front but did not take %s%s%s\n",
        path.c_str(), why ? ": " : "", why ? why : "");
  std::fflush(stdout);
}

void QySayNotAnswered(const std::string &path) {
  // The command stays in the instance's queue: it runs it once it is free,
  // and drops it without a word if a box or a read holds it then or it
  // refuses the path.
  std::printf(
      "qyvu: another instance has not answered yet; it takes up %s when it is free, and opens it "
      "then unless a box or a read holds it or it cannot read it\n",
      path.c_str());
  std::fflush(stdout);
}

QyMultiInstance QyReadMultiInstanceFirst(void) {
  // The user's own value wins over the installation's user defaults, as in
  // the store; a value the user's store lacks comes from those defaults,
  // which this stage does not read. (The workstation writes the value back
  // at every start, so the defaults leave this stage unsure only before the
  // user's first start.)
  const auto fromDefaults = []() {
    char *defaults = MMfindConfigFile(kUserDefaultsFile);
    if (!defaults) return QyMultiInstance::kNotAllowed;
    std::free(defaults);
    return QyMultiInstance::kUnsure;
  };
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kQyGeneralSettingsPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return fromDefaults();
  // As the store reads a DWORD: of that type, its first four bytes.
  DWORD type = 0, size = 0, value = 0;
  std::vector<BYTE> bytes;
  bool read = RegQueryValueExA(key, kQyMultiInstanceValue, nullptr, &type, nullptr, &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && size >= sizeof value;
  if (read) {
    bytes.resize(size);
    read = RegQueryValueExA(key, kQyMultiInstanceValue, nullptr, &type, bytes.data(), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size >= sizeof value;
  }
  RegCloseKey(key);
  if (!read) return fromDefaults();
  std::memcpy(&value, bytes.data(), sizeof value);
  return value != 0 ? QyMultiInstance::kAllowed : QyMultiInstance::kNotAllowed;
}

bool QyHandOverFirst(const std::vector<std::string> &arguments) {
  QySetInstanceDisplay();
  UserPublishedWindow previous;
  const auto find = [&] { return UserFindPublishedWindow(kQyMainWindowClass, &previous) != FALSE; };
  // An instance that is starting has claimed the class but shows no window
  // yet: the start waits for it rather than become a second one.
  if (!find() &&
      (!UserIsInstanceClaimed(kQyMainWindowClass) ||
       QyReadMultiInstanceFirst() != QyMultiInstance::kNotAllowed ||
       !QyAwaitStartingInstance(find, [] { return !UserIsInstanceClaimed(kQyMainWindowClass); })))
    return false;
  if (QyReadMultiInstanceFirst() != QyMultiInstance::kNotAllowed) return false;
  UserActivatePublishedWindow(previous);
  const std::string path = QyWholePath(QyHandOverPath(arguments));
  if (path.empty()) {
    QySayHandedOver(path, false, nullptr);
    return true;
  }
  const std::string command = QyOpenCommand(path.c_str());
  if (command.empty()) {
    QySayHandedOver(path, false, kQyUnsendableReason);
    return true;
  }
  DWORD status = 0;
  bool sent = false;
  const bool said = QySendSayingIfBusy(path, [&] {
    sent = UserExecutePublishedDde(previous, command.c_str(), command.size() + 1,
                                   kAcknowledgementWaitMs, &status);
  });
  // Taken but not answered in time: the command waits in its queue. An
  // instance that ended meanwhile reads the same, so the start looks again.
  if (said && sent && status == 0) {
    UserPublishedWindow still;
    if (UserFindPublishedWindow(kQyMainWindowClass, &still)) {
      QySayNotAnswered(path);
      return true;
    }
    sent = false;
  }
  const QyDdeOutcome outcome = sent ? QyDdeOutcomeOf(status) : QyDdeOutcome::kNoAnswer;
  if (outcome == QyDdeOutcome::kRan) BAtraceTime("handed over");
  QySayHandedOver(path, outcome == QyDdeOutcome::kRan, QyRefusalReason(outcome));
  return true;
}
