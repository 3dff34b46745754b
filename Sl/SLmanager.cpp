#include "Sl/SLmanager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Sl/SLconnection.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLdesktopScopes.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfileReader.h"
#include "Sl/SLmedia.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLwindowIds.h"
#include "base/BAappConfig.h"
#include "base/BAmd5.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/BAtraceTimes.h"
#include "objects/OBhub.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/sync.h"
#include "ui/MultiMon.h"
#include "ui/QyUIIconMenu.h"
#include "ui/QyUITreeList.h"

namespace {

constexpr const char *kImageLevelValue = "Image Level";
constexpr const char *kDialogSizeValue = "Dialog Size";
constexpr char kSizeSeparator = '^';
// The size when "Dialog Size" is not two numbers.
constexpr int kFallbackHeight = 350;
constexpr int kFallbackWidth = 450;
// AppConfig "PatientKey" of the section "DISPLAY".
constexpr int kPatientKeyEntry = 31;
constexpr int kTabImageWidth = 16;
constexpr int kTabImageGrow = 48;
constexpr COLORREF kTabImageMask = RGB(255, 0, 255);
constexpr int kDesktopTabImage = 2;
constexpr int kMargin = 5;
constexpr int kTopLineHeight = 2;
constexpr int kTopLineSpace = 3;
// The modal loop shows the window when idle and sends no idle messages.
constexpr DWORD kModalFlags = MLF_SHOWONIDLE | MLF_NOIDLEMSG;

SLdicomConnectionOpener &opener() {
  static SLdicomConnectionOpener o;
  return o;
}

bool openUserRoot(CSettingsKeyPtr &root) {
  GetSettingsManager()->OpenUserRoot(root);
  return (bool)root;
}

DBobject *firstChild(DBobject *record, int32_t type) {
  DBobject **head = record ? SLgetChildListHead(record, type) : nullptr;
  return head ? *head : nullptr;
}

int clamp(int value, int low, int high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

}  // namespace

void SLsetDicomConnectionOpener(SLdicomConnectionOpener o) { opener() = std::move(o); }

SLconnection *SLopenDicomConnection(const char *folder, HWND window) {
  if (!folder) return nullptr;
  if (opener()) return opener()(folder, window);
  return SLgetConnectionRegistry()->AddDicomConnection(folder);
}

BEGIN_MESSAGE_MAP(CSLmanager, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_NOTIFY(TCN_SELCHANGE, IDC_SL_TAB, &CSLmanager::OnTabChange)
END_MESSAGE_MAP()

CSLmanager::CSLmanager(CWnd *parent) : CDialog(IDD_SL_MANAGER, parent) {
  SLtrackLiveWindow(this, true);
}

CSLmanager::~CSLmanager() {
  SLtrackLiveWindow(this, false);
  m_media.clear();
  delete m_desktop;
  m_desktop = nullptr;
  ReleaseDesktopSettings(m_settings);
  if (m_registry) {
    m_registry->RemoveListener(this, &CSLmanager::onRegistryEvent);
    m_registry->Release();
  }
  if (m_iconMenu) {
    m_iconMenu->DestroyMenu();
    delete m_iconMenu;
  }
  if (GetSafeHwnd()) DestroyWindow();
  if (m_icon) DestroyIcon(m_icon);
}

BOOL CSLmanager::Create(CWnd *parent, bool positioned) {
  m_positioned = positioned;
  // The dialog's menu comes from the module that holds its template.
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(AfxFindResourceHandle(MAKEINTRESOURCEA(IDD_SL_MANAGER), RT_DIALOG));
  const BOOL made = CDialog::Create(IDD_SL_MANAGER, parent);
  AfxSetResourceHandle(previous);
  return made;
}

int CSLmanager::OnCreate(LPCREATESTRUCT create) {
  if (CDialog::OnCreate(create) == -1) return -1;
  m_desktop = new (std::nothrow) SLdesktop(this);
  if (!m_desktop) return -1;
  if (!m_desktop->Create(IDD_SL_DESKTOP, this)) {
    delete m_desktop;
    m_desktop = nullptr;
    return -1;
  }
  return 0;
}

void CSLmanager::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SL_TAB, m_tab);
}

// --- settings ---------------------------------------------------------------------------

int32_t CSLmanager::ReadImageLevel() {
  CSettingsKeyPtr root;
  DWORD value = 0;
  if (!openUserRoot(root) || !root->GetDWORD(SL_SETTINGS_KEY, kImageLevelValue, value))
    return kLevel1;
  return value == kLevel1 || value == kLevel2 || value == kLevel4 ? static_cast<int32_t>(value)
                                                                  : kLevel1;
}

SIZE CSLmanager::ReadDialogSize(const RECT &area) {
  const int areaHeight = area.bottom - area.top;
  const int areaWidth = area.right - area.left;
  SIZE size{areaWidth * 3 / 4, areaHeight * 3 / 4};
  CSettingsKeyPtr root;
  std::string text;
  if (openUserRoot(root) && root->GetString(SL_SETTINGS_KEY, kDialogSizeValue, text)) {
    char *pieces[3] = {};
    int count = 3;
    SLsplitText(text.c_str(), kSizeSeparator, pieces, &count);
    char *end[2] = {};
    long height = count == 2 ? std::strtol(pieces[0], &end[0], 10) : 0;
    long width = count == 2 ? std::strtol(pieces[1], &end[1], 10) : 0;
    const bool numbers =
        count == 2 && end[0] != pieces[0] && !*end[0] && end[1] != pieces[1] && !*end[1];
    size = numbers ? SIZE{static_cast<LONG>(clamp(static_cast<int>(width), kMinSize, 1 << 20)),
                          static_cast<LONG>(clamp(static_cast<int>(height), kMinSize, 1 << 20))}
                   : SIZE{kFallbackWidth, kFallbackHeight};
    for (int i = 0; i < count && i < 3; ++i) std::free(pieces[i]);
  }
  size.cx = clamp(size.cx, kMinSize, areaWidth > kMinSize ? areaWidth : kMinSize);
  size.cy = clamp(size.cy, kMinSize, areaHeight > kMinSize ? areaHeight : kMinSize);
  return size;
}

void CSLmanager::setLevel(int32_t level) {
  if (m_imageLevel == level) return;
  m_imageLevel = level;
  if (CMenu *levels = findLevelMenu()) checkLevelItems(levels);
  CSettingsKeyPtr root;
  if (openUserRoot(root)) root->SetDWORD(SL_SETTINGS_KEY, kImageLevelValue, level);
}

// The first popup of the menu's second popup.
CMenu *CSLmanager::findLevelMenu() {
  HMENU bar = m_iconMenu ? m_iconMenu->GetSafeHmenu() : ::GetMenu(m_hWnd);
  if (!bar) return nullptr;
  HMENU view = ::GetSubMenu(bar, 1);
  if (!view) return nullptr;
  for (int i = 0, n = ::GetMenuItemCount(view); i < n; ++i)
    if (HMENU sub = ::GetSubMenu(view, i)) return CMenu::FromHandle(sub);
  return nullptr;
}

void CSLmanager::checkLevelItems(CMenu *levels) {
  const struct {
    UINT command;
    int32_t bit;
  } items[] = {{ID_SL_LEVEL_2, kLevel2}, {ID_SL_LEVEL_1, kLevel1}, {ID_SL_LEVEL_4, kLevel4}};
  for (const auto &item : items)
    ::CheckMenuItem(levels->GetSafeHmenu(), item.command,
                    MF_BYCOMMAND | ((m_imageLevel & item.bit) ? MF_CHECKED : MF_UNCHECKED));
}

int32_t CSLmanager::GetTabKind(int position) const {
  if (position < 0 || position >= 3 || m_tabKinds[position] == kTabNone) return kTabDesktop;
  return m_tabKinds[position];
}

// --- initialisation and layout ----------------------------------------------------------

BOOL CSLmanager::OnInitDialog() {
  bool ok = CDialog::OnInitDialog() != FALSE;
  if (ok) {
    m_icon = static_cast<HICON>(LoadIconA(SLgetResourceModule(), MAKEINTRESOURCEA(IDI_SL_MANAGER)));
    if (m_icon) SetIcon(m_icon, FALSE);
    m_settings = GetDesktopSettings();
    m_registry = SLgetConnectionRegistry();
    if (m_registry) {
      m_registry->AddUser();
      m_registry->AddListener(this, &CSLmanager::onRegistryEvent);
      m_registry->Start(1, this);
    }
  }
  // The menu: level marks set, then handed to the icon menu (the window
  // shows no menu bar).
  HMENU menu = ::GetMenu(m_hWnd);
  bool menuOk = false;
  if (menu) {
    m_imageLevel = ReadImageLevel();
    if (CMenu *levels = findLevelMenu()) {
      checkLevelItems(levels);
      ::SetMenu(m_hWnd, nullptr);
      m_iconMenu = new CQyUIIconMenu(nullptr);
      m_iconMenu->Attach(menu);
      m_iconMenu->MakeOwnerDraw(m_iconMenu);
      m_iconMenu->LoadToolBarIcons(IDR_SL_MENU_ICONS);
      menuOk = true;
    }
  }
  if (m_tabImages.Create(IDB_SL_TAB_IMAGES, kTabImageWidth, kTabImageGrow, kTabImageMask))
    m_tab.SetImageList(&m_tabImages);

  bool result = false;
  if (ok && menuOk && m_desktop && m_desktop->Initialize(this)) {
    m_tab.InsertItem(0, SLloadString(IDS_SL_TAB_DESKTOP), kDesktopTabImage);
    m_tabKinds[0] = kTabDesktop;
    m_desktop->Deactivate();
    placeWindow();
    layout();
    result = true;
  }
  if (m_settings) m_settings->GetSearchType();
  showDesktopTab();
  DBsetPatientCacheKeyMode(GetAppConfig()->GetInt(kPatientKeyEntry, 0));
  return result ? TRUE : FALSE;
}

void CSLmanager::placeWindow() {
  RECT area{};
  MultiMonGetWorkArea(&area, FALSE);
  const SIZE size = ReadDialogSize(area);
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_positioned && GetSystemMetrics(SM_CMONITORS) >= 2)
    MultiMonCenterWindow(this, -1, FALSE);
  else
    CenterWindow();
}

void CSLmanager::layout() {
  if (!m_tab.GetSafeHwnd()) return;
  RECT r;
  GetClientRect(&r);
  if (CWnd *line = GetDlgItem(IDC_SL_TOP_LINE)) {
    line->MoveWindow(r.left, r.top, r.right - r.left, kTopLineHeight);
    r.top += kTopLineSpace;
  }
  RECT tab{r.left + kMargin, r.top + kMargin, r.right - kMargin, r.bottom - kMargin};
  m_tab.MoveWindow(&tab);
  if (!m_desktop || !m_desktop->GetSafeHwnd()) return;
  RECT item{};
  m_tab.GetItemRect(0, &item);
  const int row = item.bottom - item.top;
  RECT desk{tab.left + kMargin, tab.top + row + kMargin, tab.right - kMargin, tab.bottom - kMargin};
  m_desktop->MoveTo(desk);
}

void CSLmanager::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  layout();
}

void CSLmanager::OnDestroy() {
  m_closing = true;
  CDialog::OnDestroy();
}

void CSLmanager::showDesktopTab() {
  if (m_tab.GetSafeHwnd()) m_tab.SetCurSel(0);
  if (m_desktop && m_desktop->GetSafeHwnd()) m_desktop->Activate();
  if (m_hWnd) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}

void CSLmanager::showNormally() {
  if (!m_positioned) CenterWindow();
  ShowWindow(SW_SHOWNORMAL);
}

void CSLmanager::OnTabChange(NMHDR *, LRESULT *result) {
  showDesktopTab();
  if (result) *result = 0;
}

void CSLmanager::OnInitMenuPopup(CMenu *popup, UINT index, BOOL system) {
  CDialog::OnInitMenuPopup(popup, index, system);
}

void CSLmanager::OnOK() {
  if (GetTabKind(m_tab.GetSafeHwnd() ? m_tab.GetCurSel() : 0) == kTabDesktop && m_desktop)
    m_desktop->OnOK();
}

void CSLmanager::OnCancel() {
  ShowWindow(SW_HIDE);
  if (m_modal) EndModalLoop(0);
}

BOOL CSLmanager::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_SL_CLOSE:
      OnCancel();
      return TRUE;
    case ID_SL_LEVEL_1:
      setLevel(kLevel1);
      return TRUE;
    case ID_SL_LEVEL_2:
      setLevel(kLevel2);
      return TRUE;
    case ID_SL_LEVEL_4:
      setLevel(kLevel4);
      return TRUE;
    case ID_SL_OPEN_FILES:
    case ID_SL_IMPORT_FILES:
      // No connection of this system opens or imports files.
      return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CSLmanager::onRegistryEvent(void *context, SLconnectionRegistry *, SLregistryEvent *event) {
  auto *self = static_cast<CSLmanager *>(context);
  if (!event || event->code != SLregistryEvent::kConnectionChanged || !event->connection ||
      event->connection->GetKind() != 3 || !self->m_iconMenu)
    return;
  HMENU file = ::GetSubMenu(self->m_iconMenu->GetSafeHmenu(), 0);
  const UINT state = event->connection->IsActive() ? MF_ENABLED : MF_GRAYED;
  if (file) {
    ::EnableMenuItem(file, ID_SL_OPEN_FILES, MF_BYCOMMAND | state);
    ::EnableMenuItem(file, ID_SL_IMPORT_FILES, MF_BYCOMMAND | state);
  }
}

// --- showing ----------------------------------------------------------------------------

bool CSLmanager::IsVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

bool CSLmanager::Show() {
  if (!IsVisible()) {
    layout();
    showNormally();
  }
  return true;
}

bool CSLmanager::Hide() {
  if (IsVisible()) ShowWindow(SW_HIDE);
  if (CWnd *parent = GetParent()) parent->UpdateWindow();
  return true;
}

bool CSLmanager::Refresh(bool show, const std::function<void()> &whenShown) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (show && m_settings && m_settings->GetNewSelectA() && !IsVisible()) {
    layout();
    showNormally();
  }
  for (Medium &m : m_media) {
    m.identity.clear();
    m.shown = false;
  }
  // The old list's series close once the new list shows.
  if (m_desktop) {
    m_desktop->PostponeRemovals();
    m_desktop->Clear();
  }
  forgetCut(nullptr);
  if (m_hWnd) SetWindowText(caption());
  auto shown = [&] {
    if (m_settings) m_settings->GetSearchType();
    showDesktopTab();
    if (m_desktop) m_desktop->FinishRemovals();
    SetCursor(previous);
    if (whenShown) whenShown();
  };
  if (m_currentConnection)
    ShowConnectionPatients(m_currentConnection, shown);
  else
    shown();
  return true;
}

bool CSLmanager::OpenDicomDir(const char *folder,
                              const std::function<void(bool opened)> &whenOpened) {
  m_openMessage = CString();
  // A series read in steps answers the user meanwhile; the records it reads
  // go with the medium it would replace.
  if (m_desktop && m_desktop->IsReadingSeries()) {
    m_openMessage = SLformatString(IDS_SL_BUSY_READING_SERIES, {folder});
    if (whenOpened) whenOpened(false);
    return false;
  }
  SLconnection *connection = SLopenDicomConnection(folder, m_hWnd);
  if (!connection) {
    const int error = SLdicomDirError(folder);
    m_openMessage = SLformatString(IDS_SL_DICOMDIR_NOT_READ,
                                   {folder, SLopenFailureReason(error ? error : ENOENT)});
    if (whenOpened) whenOpened(false);
    return false;
  }
  m_currentConnection = connection;
  // The listing reads the DICOMDIR without a box (no one may be at the
  // screen of a start): what it could not read, or left out, is the
  // caller's to tell.
  m_openingForCaller = true;
  bool opened = false;
  Refresh(true, [&] {
    m_openingForCaller = false;
    // A read stopped because the program is closing is no failure to tell;
    // one that ran out of memory has told so in the listing's notice.
    if (m_lastListCode != 0 && connection->GetLastErrorCode() != SL_ERR_DICOMDIR_STOPPED &&
        !connection->GetLastErrorText().IsEmpty())
      m_openMessage = connection->GetLastErrorText();
    opened = m_lastListCode == 0;
    if (whenOpened) whenOpened(opened);
  });
  return opened;
}

std::string CSLmanager::GetMediumIdentity(const std::string &folder) {
  const std::string path = SLfindDicomDir(folder.c_str());
  FILE *file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  BAmd5 md5(file);
  std::fclose(file);
  return md5.hex_digest();
}

bool CSLmanager::ScanMedia() {
  std::vector<std::string> candidates;
  for (const std::string &folder : SLlistMedia())
    if (!SLfindDicomDir(folder.c_str()).empty()) candidates.push_back(folder);
  if (candidates.empty()) {
    ::MessageBoxA(m_hWnd, SLloadString(IDS_SL_NO_MEDIUM), SLloadString(IDS_SL_ERROR_CAPTION),
                  MB_OK | MB_ICONWARNING);
    return false;
  }
  for (const std::string &folder : candidates) {
    size_t index = m_media.size();
    for (size_t i = 0; i < m_media.size(); ++i)
      if (m_media[i].folder == folder) index = i;
    const std::string identity = GetMediumIdentity(folder);
    if (index < m_media.size()) {
      Medium &m = m_media[index];
      if (m.shown && identity != m.identity) {
        m.shown = false;
        if (m_desktop) m_desktop->HideConnectionPatients(m.connection);
        forgetCut(m.connection);
        m.connection->Reopen(m_hWnd);
      }
      m.identity = identity;
    } else {
      SLconnection *connection = SLopenDicomConnection(folder.c_str(), m_hWnd);
      if (!connection) return false;
      m_media.push_back(Medium{connection, folder, identity, false});
    }
    showNormally();
    showDesktopTab();
    Medium &m = m_media[index];
    if (!m.shown) {
      m.shown = true;
      ShowConnectionPatients(m.connection);
    }
  }
  return true;
}

// --- patients ---------------------------------------------------------------------------

bool CSLmanager::AddPatient(DBobject *patient, bool show) {
  if (!m_desktop) return false;
  const bool added = m_desktop->ShowPatientRecord(patient, show, false);
  // A listing shows its patients a few times a second, not each one.
  if (added && !m_listing) showDesktopTab();
  return added;
}

namespace {

// How often a long listing shows what it has and answers the user.
constexpr ULONGLONG kListingBreakMs = 150;
// Patients of one medium listed at most: each takes several kilobytes with
// its studies, series and nodes, and a quarter of a million ran the program
// out of memory. Only these are made: the search keeps the first of them
// as it reads.
constexpr int32_t kMaxPatientsListed = 25000;
// Between the window's caption and what it adds.
constexpr const char *kCaptionNoteSeparator = " - ";

}  // namespace

bool CSLmanager::ShowConnectionPatients(SLconnection *connection,
                                        const std::function<void()> &whenListed) {
  if (!connection || m_listing) {
    if (whenListed) whenListed();
    return false;
  }
  // A medium of many patients keeps the program answering: the window can
  // be used (and closed, which ends the listing) while its DICOMDIR is read
  // and its patients come. The read, the search and the listing are one
  // task in steps; what follows them runs when the last step has, inside
  // whatever loop the user opened meanwhile.
  m_listing = true;
  UserEnterModalLoop(m_hWnd);
  DBobject *list = nullptr;
  int32_t count = 0;
  // Memory running out while a medium is read or listed ends the listing
  // with a message, never the program.
  bool outOfMemory = false;
  std::unique_ptr<SLbusyWindow> wait;
  bool first = true;
  // The panes' rows and scroll bars are painted at the breaks, not for
  // each patient: a medium of many patients paid a repaint of both panes
  // per patient.
  std::unique_ptr<CQyUITreeListRowBatch> held;
  // Each patient listed becomes the open one, whose studies fill the lower
  // pane: only the last one's are shown at a break, so only they get rows.
  std::unique_ptr<CQyUITreeListDetailHold> detail;
  // The wait cursor stays between the breaks: each patient's reads would
  // otherwise set it and take it back, a round trip to the display each.
  std::unique_ptr<sldesktop::WaitCursor> waiting;
  auto holdPanes = [&] {
    if (m_desktop && m_desktop->GetTreeList()) {
      held = std::make_unique<CQyUITreeListRowBatch>(*m_desktop->GetTreeList());
      detail = std::make_unique<CQyUITreeListDetailHold>(*m_desktop->GetTreeList());
    }
    waiting = std::make_unique<sldesktop::WaitCursor>();
  };
  auto releasePanes = [&] {
    detail.reset();  // its rows come while the panes are still held
    held.reset();
    waiting.reset();
  };
  // The read goes first, on its own (a DICOMDIR not read yet): no box or
  // wait dialog of its own at a listing, whose caller tells what failed.
  enum class Phase { kRead, kSearch, kList };
  Phase phase = connection->BeginLoad(nullptr) ? Phase::kRead : Phase::kSearch;
  int readCode = 0;
  auto endRead = [&] {
    readCode = connection->EndLoad(nullptr);
    BAtraceTime("DICOMDIR read");
    phase = Phase::kSearch;
  };
  auto search = [&] {
    int code = readCode;
    if (code == 0) {
      try {
        code = connection->SearchFirstPatients(kMaxPatientsListed, &list, &count, m_hWnd);
      } catch (const std::bad_alloc &) {
        outOfMemory = true;
        code = SL_ERR_NO_MEMORY;
      }
    }
    // A listing that brought patients is a listing, whatever it noted on the
    // way; one that brought none and says why is a DICOMDIR not read.
    m_lastListCode = list ? 0 : code;
    BAtraceTime("patients searched");
    phase = Phase::kList;
    if (!list) return;
    wait = std::make_unique<SLbusyWindow>(m_hWnd, IDS_SL_LISTING_PATIENTS, true);
    holdPanes();
  };
  auto step = [&]() -> bool {
    if (phase == Phase::kRead) {
      if (connection->StepLoad()) return true;
      endRead();
      return true;  // the user is answered between the read and the search
    }
    if (phase == Phase::kSearch) search();
    if (!list) return false;
    if (!waiting) holdPanes();
    const ULONGLONG begun = ::GetTickCount64();
    while (DBobject *record = list) {
      list = record->next;
      if (list) list->previous = nullptr;
      record->next = record->previous = nullptr;
      if (outOfMemory) {
        OBobjectFree(record);
        continue;
      }
      try {
        patientOB *cached = SLcachePatient(static_cast<patientOB *>(record));
        if (!cached) continue;
        AddPatient(cached, true);
        DBfreeObject(cached);
      } catch (const std::bad_alloc &) {
        outOfMemory = true;
        continue;
      }
      if (first) {
        BAtraceTime("first patient listed");
        first = false;
        releasePanes();
        showDesktopTab();
        return true;
      }
      if (::GetTickCount64() - begun >= kListingBreakMs) {
        releasePanes();
        showDesktopTab();
        return true;
      }
    }
    return false;
  };
  auto finish = [&](bool stopped) {
    if (phase != Phase::kList) {
      // Stopped before the search: no listing, whatever the read gave.
      if (phase == Phase::kRead) endRead();
      m_lastListCode = readCode ? readCode : SL_ERR_DICOMDIR_STOPPED;
    }
    const bool listing = wait != nullptr;
    // A listing stopped early forgets the patients not listed.
    SLfreeRecordList(&list);
    // What shows the listing ends: the last patients painted, the wait box
    // and cursor gone.
    releasePanes();
    if (listing) {
      if (!first) showDesktopTab();
      wait.reset();
      BAtraceTime("patients listed");
    }
    m_listing = false;
    if (!stopped) tellListed(connection, count, outOfMemory);
    if (whenListed) whenListed();
  };
  SLrunInSteps(step, finish);
  // A close held meanwhile goes out once the loops the user opened end.
  UserLeaveModalLoop(m_hWnd);
  return true;
}

void CSLmanager::tellListed(SLconnection *connection, int32_t count, bool outOfMemory) {
  // What the read left out and what the listing did, in one box.
  CString notice = connection->TakeReadNotice();
  // The box says it once; the title keeps saying it while the list is cut.
  forgetCut(connection);
  if (count > kMaxPatientsListed) {
    const CString cut =
        SLformatString(IDS_SL_PATIENTS_CUT,
                       {std::to_string(kMaxPatientsListed).c_str(), std::to_string(count).c_str()});
    m_cutNotes.emplace_back(connection, cut);
    if (!notice.IsEmpty()) notice += "\n";
    notice += cut;
  }
  SetWindowText(caption());
  if (outOfMemory) {
    char text[SL_ERROR_TEXT_SIZE];
    SLformatError(text, SL_ERR_NO_MEMORY);
    if (!notice.IsEmpty()) notice += "\n";
    notice += text;
  }
  if (m_openingForCaller)
    m_openMessage = notice;
  else if (!notice.IsEmpty())
    ::MessageBoxA(m_hWnd, notice, SLloadString(IDS_SL_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
}

void CSLmanager::SetCaption(const CString &text) {
  m_caption = text;
  SetWindowText(caption());
}

CString CSLmanager::caption() const {
  CString text = m_caption.IsEmpty() ? SLloadString(IDS_SL_WINDOW_CAPTION) : m_caption;
  for (const auto &[connection, note] : m_cutNotes) {
    text += kCaptionNoteSeparator;
    text += note;
  }
  return text;
}

void CSLmanager::forgetCut(SLconnection *connection) {
  std::erase_if(m_cutNotes,
                [&](const auto &cut) { return !connection || cut.first == connection; });
}

void CSLmanager::ShowPatientList(DBobject **list) {
  if (!list) return;
  while (DBobject *record = *list) {
    *list = record->next;
    if (*list) (*list)->previous = nullptr;
    record->next = record->previous = nullptr;
    DBobject *image = firstChild(firstChild(firstChild(record, DB_Study), DB_Series), DB_Image);
    if (!image) {
      DBfreeObject(record);  // passed over: the list's reference goes too
      continue;
    }
    const CString key = SLgetObjectKeyText(image);
    if (ShowImageByKeyText(key, SLdesktop::kAnySource)) {
      DBfreeObject(record);
      continue;
    }
    patientOB *cached = SLcachePatient(static_cast<patientOB *>(record));
    if (!cached) continue;
    AddPatient(cached, false);
    DBfreeObject(cached);
  }
}

void CSLmanager::SetNodeFactory(SLnodeFactory *factory) {
  if (m_desktop) m_desktop->SetNodeFactory(factory);
}

SLnode *CSLmanager::FindNode(int32_t serial) {
  return m_desktop ? m_desktop->FindNode(serial) : nullptr;
}
bool CSLmanager::ShowNode(int32_t serial) { return m_desktop && m_desktop->ShowNode(serial); }
bool CSLmanager::RemoveNode(SLnode *node) { return m_desktop && m_desktop->RemoveNode(node); }
void CSLmanager::MarkNodeFailed(SLnode *node, bool repaint) {
  if (m_desktop) m_desktop->MarkFailed(node, repaint);
}
SLnode *CSLmanager::ShowImageByKeyText(const char *keyText, int32_t sourceId) {
  return m_desktop ? m_desktop->ShowImageByKeyText(keyText, sourceId) : nullptr;
}

void CSLmanager::SetReportingEnabled(bool on) {
  m_reporting = on;
  if (m_desktop) m_desktop->SetReportingEnabled(on);
}

// --- picking ----------------------------------------------------------------------------

bool CSLmanager::PickNode(int32_t objectType, unsigned captionId) {
  if (!m_hWnd || !m_desktop || m_modal) return false;
  SetWindowText(SLloadString(captionId));
  m_pickType = objectType;
  m_desktop->ShowLevel(objectType);
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  const bool disabled = owner && ::IsWindowEnabled(owner);
  if (disabled) ::EnableWindow(owner, FALSE);
  EnableWindow(TRUE);
  if (!IsVisible()) showNormally();
  m_modal = true;
  m_modalResult = 0;
  RunModalLoop(kModalFlags);
  m_modal = false;
  if (owner) {
    ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
  SLnode *node = m_desktop->GetCurrentNode();
  const bool picked = m_modalResult != 0 && node && node->GetObjectType() == objectType &&
                      node->GetRecord() != nullptr;
  SetWindowText(caption());
  return picked;
}

void CSLmanager::EndModal(int result) {
  m_modalResult = result;
  if (result) ShowWindow(SW_HIDE);
  if (m_modal) EndModalLoop(result);
}

bool CSLmanager::SelectStudy(studyOB **study) {
  if (!study) return false;
  *study = nullptr;
  if (!PickNode(DB_Study, IDS_SL_PICK_STUDY)) return false;
  auto *record = static_cast<studyOB *>(m_desktop->GetCurrentNode()->GetRecord());
  DBaddReference(record);
  if (record->patient) DBaddReference(record->patient);
  *study = record;
  return true;
}
