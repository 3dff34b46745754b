// The program's command line: arguments parsed into a CCommandLineInfo and
// the shell command it asks for; the DDE open command; the settings key.
#include "platform/mfc/afxwin.h"

namespace {
// Switches begin with this; "/" begins a path, as on this system.
constexpr char kSwitch = '-';
}  // namespace

// ParseLast runs after the argument has been stored, so its final decision also sees the last
// argument.
void CCommandLineInfo::ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast) {
  if (bFlag)
    ParseParamFlag(lpszParam);
  else
    ParseParamNotFlag(lpszParam);
  ParseLast(bLast);
}

// The switch arrives without its leading dash. A later command switch replaces an earlier one, and
// a switch matching none of these names changes nothing.
void CCommandLineInfo::ParseParamFlag(const char *pszParam) {
  CString p = pszParam;
  // Shell switches keep their case; automation switches do not.
  if (p == "pt")
    m_nShellCommand = FilePrintTo;
  else if (p == "p")
    m_nShellCommand = FilePrint;
  else if (p == "dde")
    m_nShellCommand = FileDDE;
  else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0)
    m_nShellCommand = AppUnregister;
  else if (p.CompareNoCase("Register") == 0 || p.CompareNoCase("Regserver") == 0)
    m_nShellCommand = AppRegister;
  else if (p.CompareNoCase("Embedding") == 0) {
    m_bRunEmbedded = TRUE;
    m_bShowSplash = FALSE;
  } else if (p.CompareNoCase("Automation") == 0) {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  }
}

// Names fill the slots by order of arrival. With "-pt a.txt P D Q" the file is a.txt, the printer
// P, the driver D and the port Q. The last three are taken only once FilePrintTo is set, so "-pt"
// must come before the printer name; otherwise surplus names are dropped.
void CCommandLineInfo::ParseParamNotFlag(const char *pszParam) {
  if (m_strFileName.IsEmpty())
    m_strFileName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
    m_strPrinterName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
    m_strDriverName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
    m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast) {
  if (!bLast) return;
  // Only FileNew turns into an open: "a.txt" alone gives FileOpen, while "-p a.txt" stays
  // FilePrint.
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

// Counting starts at 1 because argv[0] is the program's own name. A second call replaces the
// earlier list.
void CWinApp::SetCommandLineArguments(int argc, const char *const *argv) {
  m_arguments.clear();
  for (int i = 1; argv && i < argc; ++i)
    if (argv[i]) m_arguments.emplace_back(argv[i]);
}

// With no arguments the loop never runs, ParseLast is not reached and rCmdInfo keeps the values it
// came with.
void CWinApp::ParseCommandLine(CCommandLineInfo &rCmdInfo) {
  for (size_t i = 0; i < m_arguments.size(); ++i) {
    const char *arg = m_arguments[i];
    BOOL flag = arg[0] == kSwitch;
    rCmdInfo.ParseParam(flag ? arg + 1 : arg, flag, i + 1 == m_arguments.size());
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo &rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // The message map gets the first chance, and OnFileNew runs only if no handler there returns
      // TRUE. The qualified call bypasses an overriding OnCmdMsg.
      if (!CCmdTarget::OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileNothing:
      // DDE commands come as messages to the main window.
      return TRUE;
    default:
      // Printing from the shell and (un)registering end the program.
      return FALSE;
  }
}

// Accepts text such as [open("a.txt")], matching the prefix without regard to case. The prefix is
// 7 characters long and the closing quote is found at 12, so Mid(7, 5) yields a.txt. TRUE means
// the command was understood; the result of the open is not passed on.
BOOL CWinApp::OnDDECommand(LPTSTR lpszCommand) {
  static const char kOpen[] = "[open(\"";
  // sizeof counts the terminating zero, which is not part of the prefix.
  constexpr int kOpenLength = sizeof kOpen - 1;
  CString command = lpszCommand ? lpszCommand : "";
  if (command.Left(kOpenLength).CompareNoCase(kOpen) != 0) return FALSE;
  int end = command.Find("\")", kOpenLength);
  if (end < 0) return FALSE;
  CString path = command.Mid(kOpenLength, end - kOpenLength);
  if (path.IsEmpty()) return FALSE;
  OpenDocumentFile(path);
  return TRUE;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
  // This points into the string's own buffer, so it has to be set again whenever m_strRegistryKey
  // changes.
  m_pszRegistryKey = m_strRegistryKey;
  // The settings of this program sit below its name.
  if (m_pszAppName)
    m_strProfileName = m_pszAppName;
  else if (!m_strProfileName.LoadString(AFX_IDS_APP_TITLE))
    m_strProfileName.Empty();
  m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  SetRegistryKey(key);
}

void CWinApp::LoadStdProfileSettings(UINT) {}
