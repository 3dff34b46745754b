// The program's application object: it runs the whole start-up in
// InitInstance (another instance, screens, window class, command line, OLE,
// read-only settings, resource bundles, viewer start-up, main frame and its
// window, study list, the DICOMDIR to open) and releases what start-up
// acquired in ExitInstance. One global instance (the program's entry makes
// it); UI thread only.
//
// No silent failure: a start that fails writes one line on standard error
// naming the cause ("qyvu: ...") and the program ends with status 1.
#pragma once

#include <functional>
#include <string>

#include "app/QyHandOver.h"
#include "platform/mfc/afxwin.h"

class CQyMainFrame;
class CDynLinkLibrary;

// The command line: "-DicomDir <path>" (the last plain parameter after it,
// with no other switch between), "-RegServer" and "-UnRegServer" (both only
// suppress the splash window). A plain parameter naming a DICOMDIR file
// (any case) or a folder holding one is taken as the DicomDir path too;
// every other parameter goes to the platform's parser. Switches begin with
// "-" ("/" begins a path).
class CQyCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast) override;

  BOOL m_bDicomDirPending = FALSE;
  CString m_strDicomDir;
  BOOL m_bRegServer = FALSE;
  BOOL m_bUnRegServer = FALSE;
};

// The first folder holding a regular file "DICOMDIR" among the prefixes of
// root split at each '/' after the first character, shortest first, trying
// only prefixes on the same file system as root (a mount point plays the
// drive); empty when none. deviceOf answers a path's file system (false
// when it cannot be had); null: the real one.
using QyDeviceOf = bool (*)(const char *path, unsigned long long *device);
std::string QyFindFirstDicomDirOnPath(const char *root, QyDeviceOf deviceOf = nullptr);

// Start-up's error line: "qyvu: " and the message on standard error, once
// per run (the first cause is the one that counts); later calls write
// nothing. True when this call wrote it.
bool QyStartupError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Forgets that a line was written (tests).
void QyResetStartupError(void);

// The display: the X server of $DISPLAY. Without one, false with the line
// naming xvfb-run in *why. The platform's headless screen only when the
// environment asks for it ("QY_DISPLAY=headless", tests' child processes).
bool QyStartDisplay(std::string *why);
// Whether the display in use is the platform's headless screen (a headless
// run's, a test's): no one is at it.
bool QyDisplayIsHeadless(void);

// The splash window's switch from the command line (the splash itself is a
// later shell part's; nothing shows it yet).
void SetSplashEnabled(BOOL enabled);
BOOL IsSplashEnabled(void);
// The executable's instance handle and "QyUIres.DLL"'s, as start-up
// recorded them (null before).
HINSTANCE QyGetExecutableInstance(void);
HMODULE QyGetUIresModule(void);

// Switches the module's resources to the executable's own for its scope
// (when start-up recorded the instance), or to the module's instance
// unconditionally; the previous resource handle comes back at the end.
class CResourceScope {
 public:
  CResourceScope();
  explicit CResourceScope(bool moduleInstance);
  ~CResourceScope();
  CResourceScope(const CResourceScope &) = delete;
  CResourceScope &operator=(const CResourceScope &) = delete;

 private:
  HINSTANCE m_previous;
};

// The call-window-return hook that centres each dialog of the main window
// (or without parent) on the screen under the mouse cursor when it gets
// WM_INITDIALOG. Negative codes go to the next hook; others answer 0.
LRESULT CALLBACK CenterDialogHookProc(int code, WPARAM wParam, LPARAM lParam);
// Installs it for this thread (the handle, or null) and removes it.
HHOOK QyInstallCenterHook(void);
void QyRemoveCenterHook(HHOOK hook);

// "MultInst" of the local user root's "General": TRUE when set and not 0.
BOOL IsMultiInstanceAllowed(void);
// Restores window when minimised and brings its last active popup (or the
// window) to the front; window may be another instance's.
void ActivatePreviousInstance(HWND window);
// Hands the previous instance the open command "[open("path")]" for path
// (DDE execute) and waits for its acknowledgement; TRUE when accepted.
// FALSE, with nothing sent, for a path holding `")`, which the command
// cannot carry. why, when given, receives the reason of a refusal (null
// when nothing answered).
BOOL QyHandPathToInstance(HWND window, const char *path, const char **why = nullptr);
// The refusal (kQyDdeAck*) of an open command whose path the running
// instance would not open, told to the sender before the command runs; 0 for
// any other command and for a DICOMDIR, its folder or a DICOM file.
uint32_t QyOpenCommandRefusal(const char *command);
// "CompanyInfo" = 105 in the current user's "Software\KORVENT\Qyvu" when that
// key exists (straight to the registry; it is not created).
void WriteCompanyInfo(void);

// Start-up steps that later shell parts fill in; each does nothing until
// one is set: the series document templates, and the splash window.
using QyAppStep = void (*)(CWinApp *app);
void QySetRegisterTemplatesStep(QyAppStep step);
void QySetShowSplashStep(QyAppStep step);

class CQyWinApp : public CWinApp {
  DECLARE_DYNAMIC(CQyWinApp)
 public:
  CQyWinApp();
  ~CQyWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // When another instance serves the main window (and the settings allow
  // one instance only): brings it to the front, hands it the command line's
  // path and says so on standard output; true then, and this start ends.
  // Needs only the command line: the entry calls it before the display.
  bool HandOverToPreviousInstance();
  // Marks the first idle time (start-up done, the first paints made) under
  // the trace switch.
  BOOL OnIdle(LONG lCount) override;
  // Opens a DICOMDIR (or its folder) in the study list, or hands another
  // existing file to the study list's open-file entry; tells a path that
  // opens nothing, with why (TellNotShown). Always null: no document is made
  // here.
  CDocument *OpenDocumentFile(LPCTSTR lpszFileName) override;

  BOOL RegisterMainWindowClass();
  // then: what follows once the patients are listed (see OpenDicomDir).
  void OpenFirstDicomDirOnPath(const std::function<void()> &then = {});
  CQyMainFrame *GetMainFrame() const { return m_pMainFrame; }
  // The status the program ends with when InitInstance fails: 1, or 0 when
  // another instance took over.
  int GetStartupExitCode() const { return m_nStartupExitCode; }

  CString m_strAppTitle;
  HHOOK m_hCenterHook = nullptr;
  int32_t m_bClassRegistered = 0;

 protected:
  afx_msg void OnFileOpen();
  afx_msg void OnAppAbout();
  DECLARE_MESSAGE_MAP()

 private:
  bool LoadResourceLibraries();
  // Opens the DICOMDIR and tells what its open did not show; then runs
  // once the patients are listed, inside whatever loop the user opened
  // meanwhile (a menu opened at the start), never only once it ends.
  void OpenDicomDir(const char *folder, const std::function<void()> &then = {});
  void OpenListed(const std::string &folder, const std::function<void()> &then);
  // What an open did not show, and why (a path it could not open, what a
  // DICOMDIR's read left out): one line on standard error, and once in the
  // window unless no one is at the screen (the headless display, an
  // automation or registration start), where no box may wait for an answer.
  void TellNotShown(const CString &text);
  // No folder of this user's alone holds the single instance's socket:
  // every start runs on its own, and the user is told (TellNotShown).
  void TellNoSingleInstance();
  void ReleaseResourceLibraries();

  CQyMainFrame *m_pMainFrame = nullptr;  // the main window's object once created
  CDynLinkLibrary *m_libraries[7] = {};
  bool m_bViewerStarted = false;
  bool m_bIdleMarked = false;
  bool m_bUnattended = false;  // see TellStartFailure
  int m_nStartupExitCode = 1;
};
