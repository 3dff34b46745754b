// The application object's start-up helpers that need no main frame: the
// command line, the DICOMDIR on the program's path, the dialog-centring
// hook, another instance, the error line and the display.
#include <strings.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/QyWinApp.h"
#include "app/QyDdeCommand.h"
#include "base/BAsettingsManager.h"
#include "base/BAstream.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtree.h"
#include "base/MMfolders.h"
#include "platform/win/display/display.h"
#include "platform/win/display/x11/x11.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/registry/registry.h"
#include "app/QyViewerSettings.h"
#include "Sl/SLmedia.h"
#include "ui/MultiMon.h"

namespace {

constexpr char kDicomDirName[] = "DICOMDIR";
constexpr char kSwitchDicomDir[] = "DicomDir";
constexpr char kSwitchRegServer[] = "RegServer";
constexpr char kSwitchUnRegServer[] = "UnRegServer";

// Everything start-up says begins with the program's name.
constexpr char kProgramName[] = "qyvu";

// The environment switch that gives tests the headless screen.
constexpr char kDisplaySwitch[] = "QY_DISPLAY";
constexpr char kDisplayHeadless[] = "headless";

// A dialog whose WM_INITDIALOG answered this keeps its place.
constexpr LRESULT kDialogPlacedItself = 2;

constexpr char kSettingsRootPath[] = "Software\\KORVENT\\Qyvu";
constexpr char kCompanyInfo[] = "CompanyInfo";
constexpr DWORD kCompanyInfoBrand = 105;

// Groups a DICOM dataset without preamble starts with.
constexpr unsigned kMetaGroup = 0x0002, kIdentifyingGroup = 0x0008;

HHOOK centerHook = nullptr;
BOOL splashEnabled = TRUE;
bool startupErrorWritten = false;

// Answers false when stat fails, so a path that can't be examined has no file system to compare
// and QyFindFirstDicomDirOnPath passes it over.
bool realDevice(const char *path, unsigned long long *device) {
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  *device = static_cast<unsigned long long>(st.st_dev);
  return true;
}

}  // namespace

// --- the command line ------------------------------------------------------------

void CQyCommandLineInfo::ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast) {
  // The empty string only serves the comparisons and the path test here; the base class still
  // receives the pointer as it came.
  const char *param = lpszParam ? lpszParam : "";
  if (bFlag) {
    if (strcasecmp(param, kSwitchRegServer) == 0) {
      m_bRegServer = TRUE;
      // Both registration switches turn the splash off here, and InitInstance later passes the
      // flag to SetSplashEnabled.
      m_bShowSplash = FALSE;
      return;
    }
    if (strcasecmp(param, kSwitchUnRegServer) == 0) {
      m_bUnRegServer = TRUE;
      m_bShowSplash = FALSE;
      return;
    }
    if (strcasecmp(param, kSwitchDicomDir) == 0) {
      m_bDicomDirPending = TRUE;
      return;
    }
  } else if (m_bDicomDirPending) {
    // The pending flag stays set, so a further plain parameter replaces this one: "-DicomDir /a
    // /b" ends with "/b".
    m_strDicomDir = param;
    return;
  } else if (QyClassifyDicomDirPath(param, nullptr) != QyDicomDirPath::kNone) {
    // A DICOMDIR or its folder named plainly is the DicomDir path.
    m_strDicomDir = param;
    m_bDicomDirPending = TRUE;
    return;
  }
  // A parameter that reaches the platform's parser ends the wait for a path. InitInstance opens
  // m_strDicomDir only while the flag is still set, so a path followed by such a switch is not
  // opened from there.
  m_bDicomDirPending = FALSE;
  CCommandLineInfo::ParseParam(lpszParam, bFlag, bLast);
}

// --- the DICOMDIR on the program's path -----------------------------------------

std::string QyFindFirstDicomDirOnPath(const char *root, QyDeviceOf deviceOf) {
  if (!root || !*root) return std::string();
  if (!deviceOf) deviceOf = realDevice;
  std::string folder = root;
  // The closing slash makes root itself the last prefix tried: "/media/cd" becomes "/media/cd/"
  // and yields "/media", then "/media/cd". The search starts at index 1, so "/" alone yields no
  // prefix.
  if (folder.back() != '/') folder += '/';
  unsigned long long rootDevice = 0;
  if (!deviceOf(folder.c_str(), &rootDevice)) return std::string();
  for (size_t p = folder.find('/', 1); p != std::string::npos; p = folder.find('/', p + 1)) {
    const std::string prefix = folder.substr(0, p);
    unsigned long long device = 0;
    // Skips rather than stops, because the outer prefixes come first and may lie on another file
    // system. With a disc mounted at "/media/cd" and root "/media/cd/app", "/media" is passed over
    // and "/media/cd" is still tried.
    if (!deviceOf(prefix.c_str(), &device) || device != rootDevice) continue;
    const std::string file = prefix + "/" + kDicomDirName;
    if (MMisRegularFile(file.c_str())) return prefix;
  }
  return std::string();
}

// --- start-up's messages and the display -----------------------------------------

bool QyStartupError(const char *format, ...) {
  // When the frame has already reported a cause through its startupError hook, InitInstance's more
  // general line after it is dropped here.
  if (startupErrorWritten) return false;
  startupErrorWritten = true;
  std::fprintf(stderr, "%s: ", kProgramName);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return true;
}

void QyResetStartupError(void) { startupErrorWritten = false; }

bool QyDisplayIsHeadless(void) {
  return std::strcmp(display::current().name(), kDisplayHeadless) == 0;
}

bool QyStartDisplay(std::string *why) {
  const char *wanted = std::getenv(kDisplaySwitch);
  if (wanted && std::strcmp(wanted, kDisplayHeadless) == 0) {
    // The display is initialised before the headless screen is asked for; the clock is switched
    // only if there is one.
    DisplayInit();
    // A whole run: its timers keep real time.
    if (display::HeadlessPresenter *screen = display::headless()) screen->setVirtualClock(false);
    return true;
  }
  std::string reason;
  // DisplayInit runs only after the X connection is made, so a false return leaves the display
  // uninitialised and reason holds the cause.
  if (display::startX11(&reason)) {
    DisplayInit();
    return true;
  }
  if (why)
    *why = "no usable X display (" + reason +
           "); set DISPLAY, or run it under a virtual one: xvfb-run scripts/run.sh";
  return false;
}

// --- process-wide values ------------------------------------------------------------

void SetSplashEnabled(BOOL enabled) { splashEnabled = enabled ? TRUE : FALSE; }
BOOL IsSplashEnabled(void) { return splashEnabled; }

// --- the dialog-centring hook --------------------------------------------------------

LRESULT CALLBACK CenterDialogHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(centerHook, code, wParam, lParam);
  const auto *record = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
  // This hook type runs after the window procedure has returned, so lResult already holds the
  // dialog's own answer to WM_INITDIALOG.
  if (!record || record->message != WM_INITDIALOG || record->lResult == kDialogPlacedItself)
    return 0;
  CWnd *main = AfxGetMainWnd();
  HWND mainWnd = main ? main->GetSafeHwnd() : nullptr;
  if (!mainWnd) return 0;
  HWND parent = GetParent(record->hwnd);
  // For a top-level dialog GetParent gives its owner, so a box opened from another dialog stays
  // where it is.
  if (parent && parent != mainWnd) return 0;
  POINT cursor{};
  // Without a cursor position the dialog goes to screen 0.
  const int screen = GetCursorPos(&cursor) ? MultiMonScreenFromPoint(cursor.x, cursor.y) : 0;
  RECT slice{};
  if (!MultiMonGetScreenRect(screen, &slice)) return 0;
  RECT r{};
  GetWindowRect(record->hwnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // Only the position changes. On a screen spanning 1920 to 3840, a dialog 400 wide gets left =
  // 2880 - 200 = 2680.
  MoveWindow(record->hwnd, (slice.left + slice.right) / 2 - width / 2,
             (slice.top + slice.bottom) / 2 - height / 2, width, height, TRUE);
  return 0;
}

HHOOK QyInstallCenterHook(void) {
  // Kept in centerHook as well as returned, because the hook procedure needs the handle for
  // CallNextHookEx. The hook covers the calling thread only, so dialogs of other threads are not
  // moved.
  centerHook =
      SetWindowsHookExA(WH_CALLWNDPROCRET, CenterDialogHookProc, nullptr, GetCurrentThreadId());
  return centerHook;
}

void QyRemoveCenterHook(HHOOK hook) {
  if (!hook) return;
  UnhookWindowsHookEx(hook);
  if (hook == centerHook) centerHook = nullptr;
}

// --- another instance ---------------------------------------------------------------

BOOL IsMultiInstanceAllowed(void) {
  // Reads the store at each call instead of using g_bMultiInstance, since
  // HandOverToPreviousInstance asks before the main frame has loaded the viewer settings.
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenLocalUserRoot(root);
  return QyReadMultiInstance(root.Get());
}

void ActivatePreviousInstance(HWND window) {
  // The popup may be a modal box that has disabled the window, so it is preferred for the
  // foreground. A minimised window is restored first, as SetForegroundWindow does not do that.
  HWND popup = GetLastActivePopup(window);
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(popup ? popup : window);
}

BOOL QyHandPathToInstance(HWND window, const char *path, const char **why) {
  if (why) *why = nullptr;
  const std::string command = QyOpenCommand(path);
  // An empty command for a non-empty path means the path could not be put into one; a null window
  // or an empty path gives no reason.
  if (window && path && *path && command.empty() && why) *why = kQyUnsendableReason;
  if (!window || command.empty()) return FALSE;
  const QyDdeOutcome outcome = QySendDdeCommand(window, command.c_str());
  if (why) *why = QyRefusalReason(outcome);
  // Anything but kRan is FALSE, even a missing answer, after which the command may still run;
  // HandOverToPreviousInstance tells that case apart by the reason.
  return outcome == QyDdeOutcome::kRan;
}

uint32_t QyOpenCommandRefusal(const char *command) {
  constexpr size_t kStart = sizeof kQyDdeOpenStart - 1;
  if (!command || strncasecmp(command, kQyDdeOpenStart, kStart) != 0) return 0;
  // The path ends at the first end mark, so one containing that mark would be cut short.
  const char *end = std::strstr(command + kStart, kQyDdeOpenEnd);
  if (!end) return 0;
  const std::string path(command + kStart, static_cast<size_t>(end - command - kStart));
  if (path.empty() || QyClassifyDicomDirPath(path.c_str(), nullptr) != QyDicomDirPath::kNone)
    return 0;
  struct stat st {};
  // Any stat failure counts as missing, including a folder on the way that may not be searched.
  if (stat(path.c_str(), &st) != 0) return kQyDdeAckMissing;
  // A folder here holds no DICOMDIR (one that does was taken above).
  if (S_ISDIR(st.st_mode)) return kQyDdeAckNotDicom;
  // Tested before opening, since opening a named pipe for reading could block until a writer
  // appears.
  if (!S_ISREG(st.st_mode)) return kQyDdeAckNotRegular;
  // A DICOM file: the preamble's mark, or a bare dataset starting with a
  // group the files begin with.
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  if (!s) return kQyDdeAckNotRegular;
  bool dicom = DCODtestDICM(s) == DCOD_OK;
  uint8_t head[2];
  // The preamble test has moved the read position, so the stream is rewound. A file shorter than
  // two bytes fails the read and is refused as not DICOM.
  if (!dicom && s->seek(s, 0, 0) == 0 && BAreadExact(s, head, sizeof head)) {
    // The group number is stored low byte first: bytes 08 00 give 0x0008.
    const unsigned group = unsigned(head[0]) | unsigned(head[1]) << 8;
    dicom = group == kMetaGroup || group == kIdentifyingGroup;
  }
  s->close(s);
  return dicom ? 0u : uint32_t{kQyDdeAckNotDicom};
}

void WriteCompanyInfo(void) {
  HKEY key = nullptr;
  // Opens without creating, so a missing key ends the function quietly. The registry is used
  // directly because InitInstance has made the settings manager read-only by then.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsRootPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  const DWORD brand = kCompanyInfoBrand;
  RegSetValueExA(key, kCompanyInfo, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&brand),
                 sizeof brand);
  RegCloseKey(key);
}
