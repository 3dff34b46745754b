// The application object's start-up and shut-down over the main frame.
#include "app/QyWinApp.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBfiles.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLentry.h"
#include "Sl/SLmedia.h"
#include "Sl/SLresources.h"
#include "app/QyAboutDlg.h"
#include "app/QyChildWnd.h"
#include "app/QyMainFrame.h"
#include "app/QySplashWnd.h"
#include "app/QySeriesDocTemplate.h"
#include "app/QyWinDoc.h"
#include "app/QyViewerSettings.h"
#include "base/BAappConfig.h"
#include "base/BAnetFile.h"
#include "base/BAregistrySettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/BAtraceTimes.h"
#include "base/MMfolders.h"
#include "graphics/GRsettings.h"
#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/instancewire.h"
#include "ui/MultiMon.h"
#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUIstartValues.h"
#include "viewer/startup/MMviewerStartup.h"

IMPLEMENT_DYNAMIC(CQyWinApp, CWinApp)

namespace {

constexpr char kRegistryKey[] = "KORVENT";
constexpr char kAppTitle[] = "CD-ROM";
// Told when no folder of the user's alone can hold the single instance's socket.
const std::string kNoPrivateFolder =
    "Only one instance of the program should run, but no folder of yours alone could be had for "
    "it: ";
constexpr char kNoPrivateFolderWhy[] =
    " belongs to another user or is open to others. Every start now runs on its own.";
constexpr char kProfileKeyFormat[] = "Software\\%s\\%s";
constexpr UINT kIdsOleInitFailed = 101;
constexpr UINT kIdiApplication = 128;
constexpr int kDicomDirPatientPKEntry = 24;  // AppConfig "QUERY" "DicomDirPatientPK"
constexpr int kDicomDirPatientPKDefault = 2;

// The resource libraries in load order; the platform's resource chain
// searches them in this order.
enum ResourceLibrary {
  kQyMMres,
  kQyUIres,
  kSLres,
  kGRextRes,
  kMMres,
  kRPres,
  kMMres2,
  kLibraryCount
};
constexpr const char *kLibraryNames[kLibraryCount] = {"QyMMres.DLL",  "QyUIres.DLL", "SLres.DLL",
                                                      "GRextRes.DLL", "MMres.DLL",   "RPres.DLL",
                                                      "MMres2.DLL"};
AFX_EXTENSION_MODULE libraryModules[kLibraryCount];

HINSTANCE executableInstance = nullptr;
HMODULE uiResModule = nullptr;
QyAppStep registerTemplatesStep = QyRegisterSeriesTemplates;
QyAppStep showSplashStep = nullptr;

// What the main frame reaches of the application's parts.
void loadViewerSettings() { LoadViewerSettings(); }
bool bigToolbars() { return GetBigToolbars() != FALSE; }
bool workspaceColor() { return GetWorkspaceColor() != FALSE; }
void mainWindowNotCreated(const char *cause) {
  QyStartupError("the main window could not be created: %s", cause);
}

void installFrameHooks() {
  QyMainFrameHooks hooks = QyGetMainFrameHooks();
  hooks.loadViewerSettings = loadViewerSettings;
  hooks.bigToolbars = bigToolbars;
  hooks.workspaceColor = workspaceColor;
  hooks.screenPixelSizeY = GetScreenPixelSizeY;
  hooks.startupError = mainWindowNotCreated;
  // viewer child frame: the tile manager places only series frames
  hooks.seriesFrameClass = RUNTIME_CLASS(CQyChildWnd);
  // series documents
  hooks.loadDocumentSettings = CQyWinDoc::LoadSettings;
  hooks.saveDocumentSettings = CQyWinDoc::SaveSettings;
  QySetMainFrameHooks(hooks);
  QySetDockingBarMaker(QyMakeViewerBar);  // commands
  if (!showSplashStep) showSplashStep = [](CWinApp *app) { ShowSplash(app->m_pMainWnd); };
}

// The folder the resource libraries are sought in: the program's.
std::string programFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, n < sizeof path ? n : 0);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

}  // namespace

HINSTANCE QyGetExecutableInstance(void) { return executableInstance; }
HMODULE QyGetUIresModule(void) { return uiResModule; }
void QySetRegisterTemplatesStep(QyAppStep step) { registerTemplatesStep = step; }
void QySetShowSplashStep(QyAppStep step) { showSplashStep = step; }

CResourceScope::CResourceScope() : m_previous(AfxGetResourceHandle()) {
  if (executableInstance) AfxSetResourceHandle(executableInstance);
}

CResourceScope::CResourceScope(bool) : m_previous(AfxGetResourceHandle()) {
  AfxSetResourceHandle(GetModuleHandleA(nullptr));
}

CResourceScope::~CResourceScope() { AfxSetResourceHandle(m_previous); }

BEGIN_MESSAGE_MAP(CQyWinApp, CWinApp)
ON_COMMAND(ID_FILE_OPEN, &CQyWinApp::OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, &CQyWinApp::OnAppAbout)
END_MESSAGE_MAP()

CQyWinApp::CQyWinApp() : CWinApp(nullptr) {}

CQyWinApp::~CQyWinApp() = default;

BOOL CQyWinApp::RegisterMainWindowClass() {
  if (m_bClassRegistered) return TRUE;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(kIdiApplication), RT_GROUP_ICON),
                       MAKEINTRESOURCEA(kIdiApplication));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = kQyMainWindowClass;
  if (!RegisterClassA(&wc)) return FALSE;
  m_bClassRegistered = 1;
  return TRUE;
}

bool CQyWinApp::HandOverToPreviousInstance() {
  QySetInstanceDisplay();
  HWND previous = FindWindowA(kQyMainWindowClass, nullptr);
  // Nobody shows the window: this start claims the class for the window it
  // publishes once started, unless another start has claimed it and is
  // still coming up; then it waits for that one's window and hands over.
  const auto claimed = [] { return UserClaimInstance(kQyMainWindowClass) != FALSE; };
  if (!previous &&
      (claimed() || IsMultiInstanceAllowed() ||
       !QyAwaitStartingInstance(
           [&] { return (previous = FindWindowA(kQyMainWindowClass, nullptr)) != nullptr; },
           claimed)))
    return false;
  if (IsMultiInstanceAllowed()) return false;
  CQyCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  const CString &given =
      !cmdInfo.m_strDicomDir.IsEmpty() ? cmdInfo.m_strDicomDir : cmdInfo.m_strFileName;
  const std::string path = QyWholePath(static_cast<const char *>(given));
  const char *why = nullptr;
  bool taken = false;
  // The instance may be starting (its window's thread answers, and its
  // commands run, once its start is over) or showing a box: this start is
  // told at once where its path went.
  const bool said = QySendSayingIfBusy(path, [&] {
    ActivatePreviousInstance(previous);
    taken = !path.empty() && QyHandPathToInstance(previous, path.c_str(), &why);
  });
  // No answer in time: the command waits in the instance's queue, unless the
  // instance has ended meanwhile.
  if (said && !path.empty() && !taken && why == QyRefusalReason(QyDdeOutcome::kNoAnswer) &&
      FindWindowA(kQyMainWindowClass, nullptr)) {
    QySayNotAnswered(path);
    return true;
  }
  if (taken) BAtraceTime("handed over");
  QySayHandedOver(path, taken, why);
  return true;
}

bool CQyWinApp::LoadResourceLibraries() {
  for (int i = 0; i < kLibraryCount; ++i) {
    HMODULE module = LoadLibraryA(kLibraryNames[i]);
    if (!module) {
      const DWORD why = GetLastError();
      const char *what = why == ERROR_MOD_NOT_FOUND   ? "was not found in"
                         : why == ERROR_ACCESS_DENIED ? "cannot be read in"
                                                      : "is damaged in";
      QyStartupError("the resource bundle %s %s %s", kLibraryNames[i], what,
                     programFolder().c_str());
      return false;
    }
    if (!AfxInitExtensionModule(libraryModules[i], module)) {
      QyStartupError("the resource bundle %s in %s was refused", kLibraryNames[i],
                     programFolder().c_str());
      return false;
    }
    m_libraries[i] = new CDynLinkLibrary(libraryModules[i]);
    if (i == kGRextRes) GRinitLibrary();
    if (i == kQyUIres) uiResModule = module;
  }
  return true;
}

void CQyWinApp::ReleaseResourceLibraries() {
  for (int i = kLibraryCount - 1; i >= 0; --i) {
    if (!libraryModules[i].hModule) continue;
    HMODULE module = libraryModules[i].hModule;
    AfxTermExtensionModule(libraryModules[i], TRUE);
    m_libraries[i] = nullptr;
    FreeLibrary(module);
  }
  uiResModule = nullptr;
}

BOOL CQyWinApp::InitInstance() {
  m_nStartupExitCode = 1;
  // Read here rather than before the program's entry: the registry and the
  // display are only ready now.
  MultiMonLoadSettings();
  QyUIinitStartValues();

  BAtraceTime("settings read");
  // 1. Another instance serves the main window class.
  if (HandOverToPreviousInstance()) {
    m_nStartupExitCode = 0;
    return FALSE;
  }
  // 2. Dialogs centred on the screen under the cursor.
  if (MultiMonIsMultiScreen()) m_hCenterHook = QyInstallCenterHook();
  // 3.
  if (!RegisterMainWindowClass()) {
    QyStartupError("the main window class could not be registered");
    return FALSE;
  }
  // 4.
  CQyCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  m_bUnattended = QyDisplayIsHeadless() || cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated ||
                  cmdInfo.m_bRegServer || cmdInfo.m_bUnRegServer;
  // 5.
  if (!AfxOleInit()) {
    AfxMessageBox(kIdsOleInitFailed, MB_OK, 0);
    QyStartupError("OLE could not be initialised");
    return FALSE;
  }
  // 6. The settings stay read-only for the whole run.
  SetRegistryKey(kRegistryKey);
  CSettingsManager *settings = GetSettingsManager();
  settings->SetReadOnly(TRUE);
  // The settings' .reg exchange asks through the platform's dialogs.
  SetSettingsFileDialog(nullptr);
  // 7.
  DBsetDicomDirPatientPK(
      GetAppConfig()->GetInt(kDicomDirPatientPKEntry, kDicomDirPatientPKDefault));
  // 8.
  SetSplashEnabled(cmdInfo.m_bShowSplash);
  // 9. (10: the foreground lock time-out is not a setting of this system.)
  AfxEnableControlContainer();
  AfxInitRichEdit2();
  // 11.
  executableInstance = GetModuleHandleA(nullptr);
  m_hInstance = executableInstance;
  AfxSetResourceHandle(executableInstance);
  // 12. (File mappings read the granularity on first use.)
  DBinitSystem();
  // 13.
  if (!LoadResourceLibraries()) return FALSE;
  BAtraceTime("resource libraries");
  // 14.
  settings->SetReadOnly(TRUE);
  // 15.
  LoadStdProfileSettings(0);
  // The viewer's process-wide objects, before the frame that uses them.
  if (!MMviewerStartup()) {
    QyStartupError("the viewer could not start");
    return FALSE;
  }
  m_bViewerStarted = true;
  BAtraceTime("viewer started");
  // The medium named at the start is read while the windows are built; its
  // listing (step 24) takes the read.
  if (cmdInfo.m_bDicomDirPending && !cmdInfo.m_strDicomDir.IsEmpty()) {
    std::string folder;
    if (QyClassifyDicomDirPath(cmdInfo.m_strDicomDir, &folder) != QyDicomDirPath::kNone)
      SLbeginEarlyDicomDirRead(folder.c_str());
  }
  // 16.
  installFrameHooks();
  m_pMainFrame = new CQyMainFrame;
  // 17.
  if (registerTemplatesStep) registerTemplatesStep(this);
  // 18.
  m_strAppTitle = kAppTitle;
  // 19. The frame deletes itself when its window goes (a failed creation
  // included).
  HICON bigIcon = static_cast<HICON>(
      LoadImageA(executableInstance, MAKEINTRESOURCEA(kIdiApplication), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  HICON smallIcon = static_cast<HICON>(
      LoadImageA(executableInstance, MAKEINTRESOURCEA(kIdiApplication), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!m_pMainFrame->BuildTitleAndMenus(WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr,
                                        nullptr, bigIcon, smallIcon)) {
    QyStartupError("the main window could not be created");
    m_pMainFrame = nullptr;
    if (bigIcon) DestroyIcon(bigIcon);
    if (smallIcon) DestroyIcon(smallIcon);
    return FALSE;
  }
  m_pMainWnd = m_pMainFrame;
  BAtraceTime("main frame built");
  // Published now, not once started: a second start is answered at once
  // whatever box this start shows; what it hands over waits for the start.
  m_pMainFrame->HoldHandedCommands(true);
  ::UserPublishWindow(m_pMainFrame->GetSafeHwnd());
  // 20.
  m_pMainFrame->ShowWindow(MultiMonIsMultiScreen() ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  RECT work{};
  MultiMonGetWorkArea(&work, FALSE);
  m_pMainFrame->MoveWindow(&work, TRUE);
  if (showSplashStep) showSplashStep(this);
  m_pMainFrame->Invalidate();
  m_pMainFrame->UpdateWindow();
  BAtraceTime("main frame shown");
  // 21. No drive lock: the kernel already keeps a mounted disc in its drive.
  m_pMainFrame->OpenProgramDrive();
  // 22.
  if (m_pMainFrame->PostCreate() == -1) {
    QyStartupError("the study list or the report manager could not be created");
    return FALSE;
  }
  BAtraceTime("study list created");
  // 23. Only opening a file and DDE pass; the default new file makes nothing.
  if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen &&
      cmdInfo.m_nShellCommand != CCommandLineInfo::FileDDE)
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
  ProcessShellCommand(cmdInfo);
  // 24. The start is over once the medium is listed: a menu the user opens
  // meanwhile holds none of what follows.
  auto started = [this] {
    BAtraceTime("DICOMDIR opened");
    SLdropEarlyDicomDirRead();  // a start that listed nothing
    // 25.
    WriteCompanyInfo();
    TellNoSingleInstance();
    if (m_pMainFrame) m_pMainFrame->HoldHandedCommands(false);
  };
  if (cmdInfo.m_bDicomDirPending && !cmdInfo.m_strDicomDir.IsEmpty())
    OpenDicomDir(cmdInfo.m_strDicomDir, started);
  else
    OpenFirstDicomDirOnPath(started);
  m_nStartupExitCode = 0;
  return TRUE;
}

BOOL CQyWinApp::OnIdle(LONG lCount) {
  if (!m_bIdleMarked) {
    m_bIdleMarked = true;
    BAtraceTime("first idle");
  }
  return CWinApp::OnIdle(lCount);
}

namespace {

// Why a path named at the start opens nothing: it does not exist, it is a
// folder without a DICOMDIR, or a file that is not one.
CString whyNothingOpens(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0)
    return SLformatString(IDS_SL_FILE_NOT_OPENED, {path, SLopenFailureReason(errno)});
  if (S_ISDIR(st.st_mode)) {
    const int error = SLdicomDirError(path);
    return SLformatString(IDS_SL_DICOMDIR_NOT_READ,
                          {path, SLopenFailureReason(error ? error : ENOENT)});
  }
  return SLformatString(IDS_SL_FILE_NOT_OPENED, {path, SLloadString(IDS_SL_REASON_NOT_DICOMDIR)});
}

}  // namespace

void CQyWinApp::TellNoSingleInstance() {
  const std::string folder = UserInstanceFolderRefused();
  if (folder.empty() || IsMultiInstanceAllowed()) return;
  TellNotShown(CString((kNoPrivateFolder + folder + kNoPrivateFolderWhy).c_str()));
}

void CQyWinApp::TellNotShown(const CString &text) {
  if (text.IsEmpty()) return;
  std::string line = static_cast<const char *>(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::fprintf(stderr, "qyvu: %s\n", line.c_str());
  std::fflush(stderr);
  if (m_bUnattended || !m_pMainFrame) return;
  // The picture of the start is top-most: it would hide the box.
  if (CSplashWindow *splash = CSplashWindow::Current()) splash->DestroyWindow();
  // The study list, when it shows, owns the box: it is what the box is
  // about, and it cannot take the keyboard from the box meanwhile.
  CSLmanager *studyList = m_pMainFrame->GetStudyList();
  HWND owner =
      SLmanagerIsVisible(studyList) ? SLmanagerGetHandle(studyList) : m_pMainFrame->GetSafeHwnd();
  ::MessageBoxA(owner, text, SLloadString(IDS_SL_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
}

void CQyWinApp::OpenDicomDir(const char *path, const std::function<void()> &then) {
  std::string folder;
  if (QyClassifyDicomDirPath(path, &folder) == QyDicomDirPath::kNone) {
    TellNotShown(whyNothingOpens(path));
    if (then) then();
    return;
  }
  OpenListed(folder, then);
}

void CQyWinApp::OpenFirstDicomDirOnPath(const std::function<void()> &then) {
  char *root = MMgetRootFolder();
  const std::string folder = root ? QyFindFirstDicomDirOnPath(root) : std::string();
  std::free(root);
  if (folder.empty()) {
    if (then) then();
    return;
  }
  OpenListed(folder, then);
}

void CQyWinApp::OpenListed(const std::string &folder, const std::function<void()> &then) {
  CSLmanager *studyList = m_pMainFrame ? m_pMainFrame->GetStudyList() : nullptr;
  SLmanagerOpenDicomDir(studyList, folder.c_str(), [&] {
    TellNotShown(SLmanagerGetOpenMessage(studyList));
    if (then) then();
  });
}

CDocument *CQyWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (!lpszFileName || !*lpszFileName) return nullptr;
  if (QyClassifyDicomDirPath(lpszFileName, nullptr) != QyDicomDirPath::kNone) {
    OpenDicomDir(lpszFileName);
  } else {
    // The study list opens no single file in this system (its open answers
    // without opening): a path that names no DICOMDIR is told.
    if (MMisRegularFile(lpszFileName) && m_pMainFrame) m_pMainFrame->OpenFile(lpszFileName);
    TellNotShown(whyNothingOpens(lpszFileName));
  }
  return nullptr;
}

void CQyWinApp::OnFileOpen() {
  if (m_pMainFrame) m_pMainFrame->OnFileOpen();
}

void CQyWinApp::OnAppAbout() { QyShowAboutBox(m_strAppTitle); }

int CQyWinApp::ExitInstance() {
  CString profileKey;
  profileKey.Format(kProfileKeyFormat, m_pszRegistryKey ? m_pszRegistryKey : "",
                    m_pszProfileName ? m_pszProfileName : "");
  CopyToolbarStateToUser(profileKey);
  SLdropEarlyDicomDirRead();
  netfreeAll();
  DBfreeDirectoryCache();
  QyRemoveCenterHook(m_hCenterHook);
  m_hCenterHook = nullptr;
  if (m_bClassRegistered) {
    UnregisterClassA(kQyMainWindowClass, GetModuleHandleA(nullptr));
    m_bClassRegistered = 0;
  }
  m_pMainFrame = nullptr;
  if (m_bViewerStarted) {
    MMviewerExit();
    m_bViewerStarted = false;
  }
  GRexitLibrary();
  // series documents: the templates (and their menus) end with the run.
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate *>(m_templateList.RemoveHead());
  ReleaseResourceLibraries();
  return CWinApp::ExitInstance();
}
