// Kept free of the windowing, drawing and display code: the program's first
// stage links this file and must load none of their libraries.
#include "app/QyHandOver.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

QyDdeOutcome QyDdeOutcomeOf(uint32_t status) {
  if (status & kQyDdeAckRan) return QyDdeOutcome::kRan;
  if (status & kQyDdeAckDropped) return QyDdeOutcome::kDropped;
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
  if (!UserFindPublishedWindow(kQyMainWindowClass, &previous)) return false;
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
  const bool sent = UserExecutePublishedDde(previous, command.c_str(), command.size() + 1,
                                            kAcknowledgementWaitMs, &status);
  const QyDdeOutcome outcome = sent ? QyDdeOutcomeOf(status) : QyDdeOutcome::kNoAnswer;
  if (outcome == QyDdeOutcome::kRan) BAtraceTime("handed over");
  QySayHandedOver(path, outcome == QyDdeOutcome::kRan, QyRefusalReason(outcome));
  return true;
}
