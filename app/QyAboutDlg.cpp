/*
 * Shows the About box and works out what it depends on: the executable's version and the company
 * whose texts and pictures appear. QyShowAboutBox reads the version, formats it into one line and
 * runs CAboutDialog modally. The dialog's OnInitDialog settles the company id, looks up its row of
 * resource ids and fills the controls. The two links are edit controls that paint themselves and
 * handle their own clicks. The company id, the open flag and the link cursor are process-wide and
 * have no lock.
 */
#include "app/QyAboutDlg.h"

#include <cstdio>

#include "app/QyWinApp.h"
#include "base/BAappConfig.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxctrls.h"
#include "platform/win/controls/richedit.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/version.h"
#include "platform/win/registry/registry.h"
#include "platform/win/shell/intshcut.h"
#include "platform/win/shell/shellapi.h"

namespace {

// Strings of the box.
constexpr UINT kIdVersionName = 138, kIdNotice = 10010, kIdTitlePrefix = 10014,
               kIdBuildLabel = 10015, kIdPrereleaseLabel = 10018;
constexpr UINT kIdProgramIcon = 128;
constexpr UINT kLinkCursor = 10027;
// Controls of template 10040.
constexpr int kMailLink = 10076, kWebLink = 10075, kNoticeStatic = 10092, kIconStatic = 10068,
              kPictureA = 10088, kPictureB = 10087, kVersionText = 10074, kTextA = 10090,
              kTextB = 10089, kNoticeEdit = 10078, kTitleEdit = 10077;
// "CompanyInfo" of "DISPLAY" in AppConfig.ini's entry table.
constexpr int kCompanyInfoEntry = 29;
constexpr char kSettingsKey[] = "Software\\KORVENT\\Qyvu";
constexpr char kCompanyValue[] = "CompanyInfo";
constexpr char kPictureLibrary[] = "QyUIres.DLL";
// The rich edits' face and height (twips).
constexpr char kRichFace[] = "Arial";
constexpr LONG kRichHeight = 144;

// What one company shows: its strings and the pictures of "QyUIres.DLL".
struct Company {
  // Rows are filled by position, web before mail: row 103 has web string 10033 and mail string
  // 10032. Texts, web and mail are string ids and the pictures are bitmap ids, so one number can
  // serve both: 10064 is a picture for 106 and a text for 107.
  int32_t id;
  UINT textA, textB, web, mail, pictureA, pictureB;
};
constexpr Company kCompanies[] = {
    {103, 10030, 10031, 10033, 10032, 10072, 10087},
    {104, 10051, 10052, 10053, 10054, 10071, 10096},
    {105, 10058, 10057, 10055, 10056, 10072, 10017},
    {106, 10062, 10060, 10061, 10059, 10071, 10064},
    {107, 10064, 10065, 10063, 10063, 10071, 10066},
};
// Any other id: the neutral texts, with the notice shown.
constexpr Company kOtherCompany = {0, 10028, 10029, 10017, 10016, 10069, 10070};

int32_t g_companyId = 0;
bool g_aboutOpen = false;
HCURSOR g_linkCursor = nullptr;

// *known tells the caller whether the notice has to be shown. Id 1, the fallback of
// SelectCompanyInfo, has no row and so yields the neutral texts.
const Company &companyOf(int32_t id, bool *known) {
  for (const Company &c : kCompanies)
    if (c.id == id) {
      *known = true;
      return c;
    }
  *known = false;
  return kOtherCompany;
}

bool loadString(CString &s, UINT id) { return s.LoadString(id) != FALSE && !s.IsEmpty(); }

bool readCompanyValue(HKEY hive, DWORD *value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof *value;
  // A REG_SZ of up to four bytes would be copied as well, so type and size are checked after the
  // call; *value is meaningful only when this returns true.
  const bool ok = RegQueryValueExA(key, kCompanyValue, nullptr, &type,
                                   reinterpret_cast<BYTE *>(value), &size) == ERROR_SUCCESS &&
                  type == REG_DWORD && size == sizeof *value;
  RegCloseKey(key);
  return ok;
}

HINSTANCE executable() {
  HINSTANCE own = QyGetExecutableInstance();
  return own ? own : GetModuleHandleA(nullptr);
}

}  // namespace

int32_t QyGetCompanyId() { return g_companyId; }
void QySetCompanyId(int32_t id) { g_companyId = id; }
bool QyIsAboutBoxOpen() { return g_aboutOpen; }

void SelectCompanyInfo() {
  const int configured = GetAppConfig()->GetInt(kCompanyInfoEntry, 0);
  if (configured != 0) {
    g_companyId = configured;
    return;
  }
  DWORD value = 0;
  // A DWORD of 0 counts as found: the id stays 0, the neutral texts appear and the next box reads
  // the settings again.
  if (readCompanyValue(HKEY_LOCAL_MACHINE, &value) || readCompanyValue(HKEY_CURRENT_USER, &value))
    g_companyId = static_cast<int32_t>(value);
  else
    g_companyId = 1;
}

HCURSOR LoadResourceCursor(UINT id) {
  LPCSTR name = MAKEINTRESOURCEA(id);
  return ::LoadCursorA(AfxFindResourceHandle(name, RT_GROUP_CURSOR), name);
}

bool GetOwnFileVersion(int32_t *major, int32_t *minor, int32_t *build, int32_t *prerelease) {
  HINSTANCE module = executable();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void *block = loaded ? ::LockResource(loaded) : nullptr;
  if (!block) return false;
  VS_FIXEDFILEINFO *info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block, "\\", reinterpret_cast<LPVOID *>(&info), &length) || !info ||
      length < sizeof *info)
    return false;
  *major = HIWORD(info->dwFileVersionMS);
  *minor = LOWORD(info->dwFileVersionMS);
  *build = HIWORD(info->dwFileVersionLS);
  *prerelease = (info->dwFileFlags & VS_FF_PRERELEASE) ? LOWORD(info->dwFileVersionLS) : -1;
  return true;
}

// For 3, 2, 15 and 4 the line is the name, "  3.2", then the build label with 15 and the
// prerelease label with 4, each after two spaces. A build of 0 is left out; a prerelease of 0
// shows its label without a number, and -1 shows nothing.
CString QyFormatVersionLine(bool known, int32_t major, int32_t minor, int32_t build,
                            int32_t prerelease) {
  CString name, line;
  name.LoadString(kIdVersionName);
  if (!known) return name;
  line.Format("%s  %d.%d", static_cast<const char *>(name), major, minor);
  CString label, number;
  if (build > 0) {
    label.LoadString(kIdBuildLabel);
    number.Format("%d", build);
    line += "  " + label + number;
  }
  if (prerelease >= 0) {
    label.LoadString(kIdPrereleaseLabel);
    line += "  " + label;
    if (prerelease > 0) {
      number.Format("%d", prerelease);
      line += number;
    }
  }
  return line;
}

void QyShowAboutBox(const char *appTitle) {
  if (g_aboutOpen) return;
  CResourceScope scope;
  // Set before DoModal, which runs its own message loop: a second request can arrive there and has
  // to return at the check above.
  g_aboutOpen = true;
  HICON icon = ::LoadIconA(executable(), MAKEINTRESOURCEA(kIdProgramIcon));
  int32_t major = 0, minor = 0, build = 0, prerelease = -1;
  const bool known = GetOwnFileVersion(&major, &minor, &build, &prerelease);
  const CString version = QyFormatVersionLine(known, major, minor, build, prerelease);
  CString title;
  title.LoadString(kIdTitlePrefix);
  title += appTitle ? appTitle : "";
  CAboutDialog dialog(version, title, icon);
  dialog.DoModal();
  if (icon) ::DestroyIcon(icon);
  g_aboutOpen = false;
}

// --- the link control ---

BEGIN_MESSAGE_MAP(CHyperlinkEdit, CEdit)
ON_WM_SETCURSOR()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CHyperlinkEdit::SetLink(const char *target, const char *text, BOOL autoSize) {
  m_bAutoSize = autoSize ? 1 : 0;
  m_strTarget = target ? target : "";
  SetText(text);
}

void CHyperlinkEdit::SetText(const char *text) {
  m_strText = text ? text : "";
  if (!GetSafeHwnd()) return;
  SetWindowText(m_strText);
  if (m_bAutoSize) {
    // The DC starts with the system font, so the control's font is selected for measuring. Only
    // the width changes; the rectangle is converted because a child window is placed in its
    // parent's client coordinates.
    CClientDC dc(this);
    CFont *old = dc.SelectObject(GetFont());
    const CSize size = dc.GetTextExtent(m_strText);
    dc.SelectObject(old);
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    if (r.Width() != size.cx)
      SetWindowPos(nullptr, r.left, r.top, size.cx, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!g_linkCursor) g_linkCursor = LoadResourceCursor(kLinkCursor);
}

BOOL CHyperlinkEdit::OnSetCursor(CWnd *, UINT, UINT) {
  if (!g_linkCursor) g_linkCursor = LoadResourceCursor(kLinkCursor);
  ::SetCursor(g_linkCursor);
  // TRUE ends the handling here; otherwise the edit would set its own cursor again.
  return TRUE;
}

BOOL CHyperlinkEdit::OnEraseBkgnd(CDC *pDC) {
  Default();
  CRect r;
  GetClientRect(&r);
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CHyperlinkEdit::OnPaint() {
  CPaintDC dc(this);
  CFont *base = GetFont();
  CFont underlined;
  LOGFONTA lf{};
  if (m_bUnderline && base && base->GetLogFont(&lf)) {
    lf.lfUnderline = TRUE;
    underlined.CreateFontIndirect(&lf);
  }
  CFont *old = dc.SelectObject(underlined.GetSafeHandle() ? &underlined : base);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crLink);
  dc.TextOut(0, 0, m_strText);
  // The old font goes back before underlined is destroyed, since a font still selected into a DC
  // must not be deleted.
  dc.SelectObject(old);
}

// Tries the shell's Internet Shortcut object first, and ShellExecuteA only if creating it, setting
// the address or invoking it fails. The default handling is not called, so a click places no caret
// and selects no text. With an empty target a click does nothing.
void CHyperlinkEdit::OnLButtonDown(UINT, CPoint) {
  if (m_strTarget.IsEmpty()) return;
  HWND parent = GetParent() ? GetParent()->GetSafeHwnd() : nullptr;
  IUniformResourceLocatorA *url = nullptr;
  bool opened = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IUniformResourceLocator, reinterpret_cast<void **>(&url))) &&
      url) {
    if (SUCCEEDED(url->SetURL(m_strTarget, IURL_SETURL_FL_GUESS_PROTOCOL))) {
      URLINVOKECOMMANDINFOA info{};
      info.dwcbSize = sizeof info;
      info.dwFlags = IURL_INVOKECOMMAND_FL_ALLOW_UI;
      info.hwndParent = parent;
      info.pcszVerb = "open";
      opened = SUCCEEDED(url->InvokeCommand(&info));
    }
    url->Release();
  }
  // Nothing is reported when neither opens it.
  if (!opened) ::ShellExecuteA(parent, "open", m_strTarget, nullptr, nullptr, SW_SHOWNORMAL);
}

// --- the dialog ---

CAboutDialog::CAboutDialog(const char *versionLine, const char *titleLine, HICON icon)
    : CDialog(IDD, nullptr), m_strVersion(versionLine), m_strTitle(titleLine), m_hIcon(icon) {}

void CAboutDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kMailLink, m_mailLink);
  DDX_Control(pDX, kWebLink, m_webLink);
  DDX_Control(pDX, kNoticeStatic, m_notice);
  DDX_Control(pDX, kIconStatic, m_icon);
  DDX_Control(pDX, kPictureA, m_pictureA);
  DDX_Control(pDX, kPictureB, m_pictureB);
  DDX_Control(pDX, kNoticeEdit, m_noticeEdit);
  DDX_Control(pDX, kTitleEdit, m_titleEdit);
  DDX_Text(pDX, kVersionText, m_strVersion);
  DDX_Text(pDX, kTextA, m_strTextA);
  DDX_Text(pDX, kTextB, m_strTextB);
  DDX_Text(pDX, kTitleEdit, m_strTitle);
  DDX_Text(pDX, kNoticeEdit, m_strNotice);
}

BOOL CAboutDialog::OnInitDialog() {
  // The base call runs the first data exchange, which attaches the control members; they can't be
  // used before it. The strings loaded below reach the controls only with the UpdateData(FALSE)
  // further down.
  CDialog::OnInitDialog();
  if (g_companyId == 0) SelectCompanyInfo();
  bool known = false;
  const Company &c = companyOf(g_companyId, &known);
  loadString(m_strTextA, c.textA);
  loadString(m_strTextB, c.textB);
  // Finds the library only if it is already loaded. Without it no bitmap is found under these ids
  // and the statics stay as the template made them.
  HMODULE pictures = GetModuleHandleA(kPictureLibrary);
  struct Picture {
    CStatic *control;
    CBitmap *bitmap;
    UINT id;
  };
  for (const Picture &p : {Picture{&m_pictureA, &m_bitmapA, c.pictureA},
                           Picture{&m_pictureB, &m_bitmapB, c.pictureB}}) {
    if (HBITMAP bitmap = ::LoadBitmapA(pictures, MAKEINTRESOURCEA(p.id))) {
      p.bitmap->Attach(bitmap);
      p.control->SetBitmap(bitmap);
    }
  }
  if (known)
    m_notice.ShowWindow(SW_HIDE);
  else
    loadString(m_strNotice, kIdNotice);
  UpdateData(FALSE);

  CString address, text, target;
  if (loadString(address, c.web)) {
    text.Format("https://%s", static_cast<const char *>(address));
    m_webLink.SetLink(text, text, FALSE);
  }
  if (loadString(address, c.mail)) {
    target.Format("mailto:%s", static_cast<const char *>(address));
    text.Format("Email : %s", static_cast<const char *>(address));
    m_mailLink.SetLink(target, text, FALSE);
  }
  CHARFORMAT format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_FACE | CFM_SIZE;
  // Twips are twentieths of a point, so 144 is 7.2 points; dwMask limits the change to face and
  // height.
  format.yHeight = kRichHeight;
  std::snprintf(format.szFaceName, sizeof format.szFaceName, "%s", kRichFace);
  for (CRichEditCtrl *edit : {&m_noticeEdit, &m_titleEdit}) {
    edit->SetBackgroundColor(FALSE, ::GetSysColor(COLOR_BTNFACE));
    edit->SetDefaultCharFormat(format);
  }
  if (m_hIcon) m_icon.SetIcon(m_hIcon);
  return TRUE;
}
