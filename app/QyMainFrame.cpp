/*
 * Builds, runs and takes down the application's MDI main window. BuildTitleAndMenus makes the
 * window, and OnCreate runs inside that call: it builds the bars, starts the pixel reader and, as
 * its last act, publishes the frame as shell, display host and view command host. PostCreate then
 * adds the study list and the report manager, which need the finished window. Closing goes through
 * PrepareToClose, which empties the MDI client once, and OnDestroy, which releases everything in
 * an order set by who uses whom. File-level hooks, set before the window is made, supply the
 * optional parts, and the bars and flags live in m_parts.
 */
#include "app/QyMainFrame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Sl/SLentry.h"
#include "app/QyMainFrameParts.h"
#include "base/BAthread.h"
#include "base/MMfolders.h"
#include "graphics/GRsettings.h"
#include "report/RPmanager.h"
#include "report/RPreportNode.h"
#include "platform/win/com/objbase.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/MMpalette.h"
#include "ui/MultiMon.h"
#include "ui/QyUItoolbarNames.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMopenOptions.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer/views/MMtileManager.h"
#include "viewer/views/MMview.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

constexpr char kMainWindowClass[] = "KVT_MM_MAINFRM";
constexpr UINT kFrameResource = 128;
constexpr UINT kStatusBarId = 59393;
// The status bar's panes: the message, the reader's state icon, two
// indicators of the viewer and the platform's three key indicators.
constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_SEPARATOR, 38158, 38182, 59137, 59138, 59139};
// In pixels. It replaces the width that SetIndicators worked out from the pane's text.
constexpr int kIndicatorPaneWidth = 16;
constexpr UINT kSwatchBitmap = 6002, kBigSwatchBitmap = 6006;

// Menu pruning: the commands this system does not offer.
constexpr int kRemovedTopMenu = 2;
// Deleted from the bar's submenu 0; the next list is deleted from submenu 1.
constexpr UINT kRemovedFromFirst[] = {CQyMainFrame::kCmdImportFiles, CQyMainFrame::kCmdScanner,
                                      CQyMainFrame::kCmdExportStudy, CQyMainFrame::kCmdBurnCd,
                                      CQyMainFrame::kCmdDicomConsole};
constexpr UINT kRemovedFromSecond[] = {CQyMainFrame::kCmdDrawingToolbar,
                                       CQyMainFrame::kCmdMemoryDetails, CQyMainFrame::kCmdMinimize,
                                       CQyMainFrame::kCmdShowAllFrames};
// Where the toolbars' context menus copy their items from (one screen,
// several screens).
constexpr int kToolbarMenuIndex = 1, kToolbarMenuIndexMulti = 0;
constexpr int kToolbarMenuDrop = 4, kToolbarMenuLastKept = 999;
constexpr int kToolbarMenuNormal = 3, kToolbarMenuNormalMulti = 2;

// Buttons with a drop-down arrow.
constexpr UINT kStandardDropDowns[] = {38183, 38159};
constexpr UINT kGraphicDropDowns[] = {38048, 38149, 38146, 38138};
// The study navigation buttons and their icons (slideshow on, off).
constexpr UINT kDisplayPrevious = 38196, kDisplayNext = 38197;
// The first index is 1 with the slideshow on and 0 with it off, the second is 0 for previous and 1
// for next. With the slideshow on, previous gets 6714 and next gets 6713.
constexpr UINT kSlideshowIcons[2][2] = {{6716, 6717}, {6714, 6713}};

// The docking bars: template, control-bar id, title string.
struct DockingBarRow {
  UINT templateId;
  UINT barId;
  UINT title;
};
// A row's index is also the bar's index in the parts' dockingBars, so the rows must keep their
// order and number.
constexpr DockingBarRow kDockingBars[CQyMainFrameParts::kDockingBarCount] = {
    {CQyMainFrame::kWindowLevelBarTemplate, CQyMainFrame::kWindowLevelBarId, 6073},
    {CQyMainFrame::kLutBarTemplate, CQyMainFrame::kLutBarId, 6074},
    {CQyMainFrame::kMosaicBarTemplate, CQyMainFrame::kMosaicBarId, 6076}};

// Colour-depth warning: caption and the three lines.
constexpr UINT kWarningCaption = 6006;
// Joined in this order, with a line break between them, into one message box text.
constexpr UINT kDepthWarningLines[] = {6008, 6009, 6010};

// While null, PostCreate takes the report manager from CRPmanager::GetInstance.
QyReportManagerGetter g_reportGetter = nullptr;
// While null, OnCreate makes no docking bars and the frame is still created.
QyDockingBarMaker g_dockingBarMaker = nullptr;
// Each function here may be null, and its users test it before the call.
QyMainFrameHooks g_hooks;

// An id that no resource library holds gives an empty string, not a failure.
CString loadString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// AfxFindResourceHandle also searches the extension libraries. The result is null when no module
// has the bitmap; otherwise the caller owns the handle.
HBITMAP loadBitmap(UINT id) {
  LPCSTR name = MAKEINTRESOURCEA(id);
  return ::LoadBitmapA(AfxFindResourceHandle(name, RT_BITMAP), name);
}

// "Software\<registry key>\<profile name>", the toolbars' settings key.
CString profileKey() {
  CWinApp *app = AfxGetApp();
  // MFC leaves m_pszRegistryKey null until the application calls SetRegistryKey, and a null must
  // not reach the %s below, so the fixed subkey serves then.
  if (!app || !app->m_pszRegistryKey || !app->m_pszProfileName) return QYUI_TOOLBAR_SUBKEY;
  CString key;
  key.Format("Software\\%s\\%s", app->m_pszRegistryKey, app->m_pszProfileName);
  return key;
}

// Deletes every item of the command from popup.
void deleteCommands(HMENU popup, const UINT *ids, size_t count) {
  // By command id, so a deletion does not shift what the next one finds. An id that the menu lacks
  // only makes that call fail, which is ignored.
  for (size_t i = 0; i < count; ++i) ::DeleteMenu(popup, ids[i], MF_BYCOMMAND);
}

// One line on standard error naming why the window was not made; -1.
int refuse(const char *cause) {
  // The hook, when set, replaces the line on standard error. The -1 is what a WM_CREATE handler
  // returns to stop the creation, so OnCreate can return this call directly.
  if (g_hooks.startupError)
    g_hooks.startupError(cause);
  else
    std::fprintf(stderr, "CQyMainFrame: %s\n", cause);
  return -1;
}

// The extended creation context: what OnCreate needs beyond the platform's.
struct QyCreateContext : CCreateContext {
  // Called once from OnCreate, after the bars are docked and before COM and the pixel reader
  // start. May be null.
  CQyMainFrame::CreateCallback callback = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
};

// The context BuildTitleAndMenus hands to the window it is making; OnCreate
// reads it from here, not from the creation record, which may come from
// elsewhere (one frame is made at a time, on the UI thread).
const QyCreateContext *g_creating = nullptr;

}  // namespace

// Has to come before PostCreate, which reads the getter once.
void QySetReportManagerGetter(QyReportManagerGetter getter) { g_reportGetter = getter; }
// Has to come before the window is made, since OnCreate alone makes docking bars.
void QySetDockingBarMaker(QyDockingBarMaker maker) { g_dockingBarMaker = maker; }
// Copies the whole set, so hooks left empty in the argument clear earlier ones. OnCreate reads
// several of them once; setting those later has no effect on a window already made.
void QySetMainFrameHooks(const QyMainFrameHooks &hooks) { g_hooks = hooks; }
const QyMainFrameHooks &QyGetMainFrameHooks() { return g_hooks; }
UINT QyGetCinePeriod() { return CMMcinePlayer::kPeriodMs; }

// One pass keeps a separator only after an ordinary item, then drops the one that may remain at
// the end. For example separator, A, separator, separator, B, separator becomes A, separator, B.
void QyRemoveRedundantSeparators(HMENU popup) {
  if (!popup) return;
  bool previousWasSeparator = true;  // a leading separator goes
  // The item count is read again on each turn because deletions shrink the menu.
  for (int i = 0; i < ::GetMenuItemCount(popup);) {
    // For an item that opens a submenu, GetMenuState returns the submenu's item count in the high
    // byte. A submenu of 8 items gives 0x0800, which is the MF_SEPARATOR bit, so without the
    // GetSubMenu test a real submenu would be deleted.
    const bool separator =
        (::GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0 &&
        !::GetSubMenu(popup, i);
    if (separator && previousWasSeparator) {
      ::DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
      // The index stays: the following item has just moved into this position.
      continue;
    }
    previousWasSeparator = separator;
    ++i;
  }
  // At most one separator can be left at the end, as runs are already reduced to one. The count is
  // tested because the flag is still true for a menu that is empty or held nothing but separators.
  const int count = ::GetMenuItemCount(popup);
  if (count > 0 && previousWasSeparator)
    ::DeleteMenu(popup, static_cast<UINT>(count - 1), MF_BYPOSITION);
}

// m_window is set by PostCreate and cleared by OnDestroy before the list goes, so a lookup outside
// that span gives null.
SLnode *CQyStudyListLink::FindNodeBySerial(int32_t serial) {
  return m_window ? SLmanagerFindNode(m_window, serial) : nullptr;
}

void CQyStudyListLink::RefreshNode(SLnode *node) {
  if (m_window && node) SLmanagerRefreshNode(m_window, node);
}

// In the map below, ON_REGISTERED_MESSAGE keeps the address of each message id, so g_MMmessages
// must be filled before messages are dispatched, not before this table is built. An MDI frame
// offers a command to its active child first, so a view's own handler wins over the entries here;
// that is why OnUpdateDisabled can grey a command that a view enables.
IMPLEMENT_DYNAMIC(CQyMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CQyMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_SYSCOLORCHANGE()
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgPixelRead], &CQyMainFrame::OnPixelRead)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgPixelReadState], &CQyMainFrame::OnPixelReadState)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgCloseOtherPatients], &CQyMainFrame::OnCloseOtherPatients)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgTileModeCustomSet], &CQyMainFrame::OnTileModeCustomSet)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgShowActiveSeries], &CQyMainFrame::OnShowActiveSeries)
ON_MESSAGE(WM_DDE_EXECUTE, &CQyMainFrame::OnDdeExecute)
// timers and messages
ON_WM_SYSCOMMAND()
ON_WM_QUERYNEWPALETTE()
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgPseudoColorChanged], &CQyMainFrame::OnPseudoColorChanged)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgNewWindow], &CQyMainFrame::OnNewWindowMessage)
ON_COMMAND(kCmdDisplayNext, &CQyMainFrame::OnDisplayNext)
ON_COMMAND(kCmdDisplayPrevious, &CQyMainFrame::OnDisplayPrevious)
ON_UPDATE_COMMAND_UI(kCmdDisplayNext, &CQyMainFrame::OnUpdateDisplayNext)
ON_UPDATE_COMMAND_UI(kCmdDisplayPrevious, &CQyMainFrame::OnUpdateDisplayPrevious)
// end of timers and messages
ON_UPDATE_COMMAND_UI(kCmdMemoryStatus, &CQyMainFrame::OnUpdateMemoryStatus)
// Commands a view handles while it is active: disabled without one.
ON_UPDATE_COMMAND_UI(kCmdStatistics, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdHistogram, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdComposePage, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdTimeActivity, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdFullScreen, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdShowAllFrames, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdDicomConsole, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdMemoryDetails, &CQyMainFrame::OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kCmdImportFiles, &CQyMainFrame::OnUpdateDisabled)
// Commands that stay enabled and do nothing here.
ON_COMMAND(kCmdSpareA, &CQyMainFrame::OnNothing)
ON_COMMAND(kCmdMprMip, &CQyMainFrame::OnNothing)
ON_COMMAND(kCmdOrthoView, &CQyMainFrame::OnNothing)
ON_COMMAND(kCmdSpareB, &CQyMainFrame::OnNothing)
ON_COMMAND(kCmdSpareC, &CQyMainFrame::OnNothing)
ON_COMMAND(kCmdFusion, &CQyMainFrame::OnNothing)
ON_COMMAND_RANGE(kCmdNoActionFirst, kCmdNoActionLast, &CQyMainFrame::OnNothingRange)
ON_COMMAND(kCmdAnnotationMouse, &CQyMainFrame::OnAnnotationMouse)
ON_UPDATE_COMMAND_UI(kCmdAnnotationMouse, &CQyMainFrame::OnUpdateAnnotationMouse)
ON_COMMAND(kCmdAnnotationAllImages, &CQyMainFrame::OnAnnotationAllImages)
ON_UPDATE_COMMAND_UI(kCmdAnnotationAllImages, &CQyMainFrame::OnUpdateAnnotationAllImages)
ON_COMMAND(kCmdDropToolAfterShape, &CQyMainFrame::OnDropToolAfterShape)
ON_UPDATE_COMMAND_UI(kCmdDropToolAfterShape, &CQyMainFrame::OnUpdateDropToolAfterShape)
ON_COMMAND(kCmdFocusMosaicBar, &CQyMainFrame::OnFocusMosaicBar)
ON_COMMAND(kCmdMinimize, &CQyMainFrame::OnMinimize)
ON_COMMAND(kCmdCloseDocuments, &CQyMainFrame::OnCloseDocuments)
ON_COMMAND(kCmdCloseSelection, &CQyMainFrame::OnCloseSelection)
ON_COMMAND(kCmdHelpIndex, &CQyMainFrame::OnHelpFile)
ON_COMMAND(kCmdHelpFinder, &CQyMainFrame::OnHelpFile)
ON_COMMAND(kCmdHelp, &CQyMainFrame::OnHelpFile)
ON_COMMAND(kCmdHelpUsing, &CQyMainFrame::OnHelpFile)
ON_COMMAND(ID_FILE_OPEN, &CQyMainFrame::OnFileOpen)
ON_COMMAND(kCmdOpenSelection, &CQyMainFrame::OnOpenSelection)
ON_UPDATE_COMMAND_UI(kCmdOpenSelection, &CQyMainFrame::OnUpdateOpenSelection)
ON_COMMAND(kCmdScanMedia, &CQyMainFrame::OnScanMedia)
ON_COMMAND(kCmdTile, &CQyMainFrame::OnTile)
// The bars' switches (QyMainFrameCmds.cpp holds their table).
ON_COMMAND_EX(kCmdStandardToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdDrawingToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdProcessingToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdMosaicToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdMouseToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdAdvancedToolbar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdWindowLevelBar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdLutBar, &CQyMainFrame::OnToggleBar)
ON_COMMAND_EX(kCmdMosaicBar, &CQyMainFrame::OnToggleBar)
ON_UPDATE_COMMAND_UI(kCmdStandardToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdDrawingToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdProcessingToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdMosaicToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdMouseToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdAdvancedToolbar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdWindowLevelBar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdLutBar, &CQyMainFrame::OnUpdateToggleBar)
ON_UPDATE_COMMAND_UI(kCmdMosaicBar, &CQyMainFrame::OnUpdateToggleBar)
// localizer
ON_COMMAND(kCmdLocalizerCurrent, &CQyMainFrame::OnLocalizerCurrent)
ON_COMMAND(kCmdLocalizerFirstLast, &CQyMainFrame::OnLocalizerFirstLast)
ON_COMMAND(kCmdLocalizerAll, &CQyMainFrame::OnLocalizerAll)
ON_UPDATE_COMMAND_UI(kCmdLocalizerCurrent, &CQyMainFrame::OnUpdateLocalizerCurrent)
ON_UPDATE_COMMAND_UI(kCmdLocalizerFirstLast, &CQyMainFrame::OnUpdateLocalizerFirstLast)
ON_UPDATE_COMMAND_UI(kCmdLocalizerAll, &CQyMainFrame::OnUpdateLocalizerAll)
// commands
ON_COMMAND(kCmdSynchro, &CQyMainFrame::OnSynchro)
ON_UPDATE_COMMAND_UI(kCmdSynchro, &CQyMainFrame::OnUpdateSynchro)
ON_COMMAND(kCmdStackStrict, &CQyMainFrame::OnStackStrict)
ON_UPDATE_COMMAND_UI(kCmdStackStrict, &CQyMainFrame::OnUpdateStackStrict)
ON_COMMAND(kCmdStackFree, &CQyMainFrame::OnStackFree)
ON_UPDATE_COMMAND_UI(kCmdStackFree, &CQyMainFrame::OnUpdateStackFree)
ON_COMMAND(kCmdScanner, &CQyMainFrame::OnScanner)
ON_COMMAND(kCmdWorklist, &CQyMainFrame::OnWorklist)
ON_UPDATE_COMMAND_UI(kCmdWorklist, &CQyMainFrame::OnUpdateWorklist)
ON_COMMAND(kCmdImportFiles, &CQyMainFrame::OnImportFiles)
ON_COMMAND(kCmdNewWindow, &CQyMainFrame::OnNewWindow)
ON_NOTIFY(TBN_DROPDOWN, kStandardToolbarId, &CQyMainFrame::OnToolbarDropDown)
ON_NOTIFY(TBN_DROPDOWN, kGraphicToolbarId, &CQyMainFrame::OnToolbarDropDown)
END_MESSAGE_MAP()

CQyMainFrame::CQyMainFrame() : m_parts(std::make_unique<CQyMainFrameParts>(this)) {}

// Each registration is withdrawn only if it still names this frame, so one made since by another
// object stays. OnDestroy does the same earlier; this covers a frame that goes without passing
// through it. m_parts is still alive here, as members are destroyed after this body.
CQyMainFrame::~CQyMainFrame() {
  if (MMgetShell() == this) MMsetShell(nullptr);
  if (MMgetDisplayHost() == this) MMsetDisplayHost(nullptr);
  if (MMgetViewCommandHost() == &m_parts->viewCommandHost) MMsetViewCommandHost(nullptr);
}

BOOL CQyMainFrame::PreCreateWindow(CREATESTRUCT &cs) {
  cs.lpszClass = kMainWindowClass;
  // Without this bit MFC does not add the active document's name to the caption.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
  // The frame's own erase (after a menu change, say) must not paint over a
  // series view that has painted already: nothing would paint it again.
  cs.style |= WS_CLIPCHILDREN;
  // One screen keeps the ordinary framed window. Below, the style is replaced as a whole, so
  // nothing set earlier survives and WS_CLIPCHILDREN has to be named again.
  if (!MultiMonIsMultiScreen()) return TRUE;
  // Several screens: one captionless window over the whole work area.
  cs.style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
  RECT work{};
  MultiMonGetWorkArea(&work, FALSE);
  cs.x = work.left;
  cs.y = work.top;
  // Width and height are differences, because the work area may start at a negative coordinate:
  // left -1920 and right 1920 give x -1920 and cx 3840.
  cs.cx = work.right - work.left;
  cs.cy = work.bottom - work.top;
  return TRUE;
}

// The resource id passed in is ignored: the frame is made from kFrameResource whatever the caller
// names.
BOOL CQyMainFrame::LoadFrame(UINT, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
  return BuildTitleAndMenus(dwDefaultStyle, pParentWnd, pContext, nullptr, nullptr, nullptr);
}

// Makes the window, then prunes its menu and sets the toolbars' menu source. After FALSE the frame
// object no longer exists, so it must come from new and the caller must drop its pointer.
BOOL CQyMainFrame::BuildTitleAndMenus(DWORD style, CWnd *parent, CCreateContext *context,
                                      CreateCallback callback, HICON bigIcon, HICON smallIcon) {
  QyCreateContext extended;
  // Copies the platform's part alone; the three added fields are set from the arguments.
  if (context) static_cast<CCreateContext &>(extended) = *context;
  extended.callback = callback;
  extended.bigIcon = bigIcon;
  extended.smallIcon = smallIcon;
  // Without its menu the frame cannot be made: say which resource is missing.
  LPCSTR menuName = MAKEINTRESOURCEA(kFrameResource);
  if (!::FindResourceA(AfxFindResourceHandle(menuName, RT_MENU), menuName, RT_MENU)) {
    refuse("the main menu (128) is in no resource library (QyMMres.DLL)");
    PostNcDestroy();  // as after a failed LoadFrame: the frame is gone
    return FALSE;
  }
  g_creating = &extended;
  // WM_CREATE is sent before this returns, so OnCreate has run, and read g_creating, by the next
  // line. The context is a local, so the pointer is valid only during this call.
  const BOOL loaded = CMDIFrameWnd::LoadFrame(kFrameResource, style, parent, &extended);
  // OnCreate clears it too, but it may never have run if the window failed early.
  g_creating = nullptr;
  // A frame that failed is gone (deleted with its window): nothing to prune.
  if (!loaded) return FALSE;

  // LoadFrame took m_strTitle from the frame's string resource; this shows it alone, without a
  // document name.
  SetWindowText(m_strTitle);
  HMENU bar = m_hMenuDefault;
  if (bar) {
    ::DeleteMenu(bar, kRemovedTopMenu, MF_BYPOSITION);
    // The top menu at position 2 is already gone. Positions 0 and 1 lie before it and keep their
    // numbers; removing a menu in front of them would shift both.
    HMENU first = ::GetSubMenu(bar, 0);
    deleteCommands(first, kRemovedFromFirst, std::size(kRemovedFromFirst));
    // Deleted commands can leave separators side by side or at either end.
    QyRemoveRedundantSeparators(first);
    HMENU second = ::GetSubMenu(bar, 1);
    deleteCommands(second, kRemovedFromSecond, std::size(kRemovedFromSecond));
    QyRemoveRedundantSeparators(second);
    DrawMenuBar();
  }
  const bool multi = MultiMonIsMultiScreen() != FALSE;
  SetToolbarMenuSource(this, multi ? kToolbarMenuIndexMulti : kToolbarMenuIndex, kToolbarMenuDrop,
                       kToolbarMenuLastKept, multi ? kToolbarMenuNormalMulti : kToolbarMenuNormal);
  return loaded;
}

// Runs inside LoadFrame. Each refusal returns -1, which makes the window creation fail. The order
// matters: the base class makes the MDI client, the toolbars need the layout file, docking needs
// finished bars, and the global registrations come after the last step that can refuse.
int CQyMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  const QyCreateContext *context = g_creating;
  // Taken once, so a window made later during this call cannot pick up the same context.
  g_creating = nullptr;
  CQyMainFrameParts &p = *m_parts;

  // No ejection library is loaded: the kernel locks a mounted medium.
  GRsetViewKeyCallback(MMviewKeyCallback);
  LoadSettings();
  if (CMDIFrameWnd::OnCreate(lpcs) == -1) return refuse("the frame window cannot be made");
  // Only possible after the base OnCreate, which makes the client window and fills
  // m_hWndMDIClient.
  if (!m_hWndMDIClient || !p.mdiClient.SubclassWindow(m_hWndMDIClient))
    return refuse("the MDI client cannot be subclassed");

  // Without the hook the small images are used. The same choice picks the colour swatch and every
  // toolbar's resource.
  const bool big = g_hooks.bigToolbars && g_hooks.bigToolbars();
  if (HBITMAP swatch = loadBitmap(big ? kBigSwatchBitmap : kSwatchBitmap))
    p.colorSwatch.Attach(swatch);
  else
    return refuse("the drawing-colour bitmap is missing from the resource libraries");

  if (!p.statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId))
    return refuse("the status bar cannot be made");
  p.statusBar.SetBarStyle(p.statusBar.GetBarStyle() | CBRS_BORDER_TOP);
  if (!p.statusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
    return refuse("the status bar's indicators cannot be set");
  {
    UINT id, paneStyle;
    int width;
    // Read first and written back, so the pane keeps its id and style and only its width changes.
    p.statusBar.GetPaneInfo(CMMstatusBar::kIndicatorPane, id, paneStyle, width);
    p.statusBar.SetPaneInfo(CMMstatusBar::kIndicatorPane, id, paneStyle, kIndicatorPaneWidth);
  }
  UpdateMemoryPane();  // commands: never the bare format, even before the first idle pass

  if (!p.layout.Load()) {
    // Both strings belong to the caller and are freed once Format has copied them. Either may be
    // null, hence the replacement words.
    char *config = MMgetConfigFolder(), *etc = MMgetEtcFolder();
    CString cause;
    cause.Format("toolbars.xml is missing or unreadable (sought in %s, then %s)",
                 config ? config : "no config folder", etc ? etc : "no etc folder");
    std::free(config);
    std::free(etc);
    return refuse(cause);
  }
  const CString key = profileKey();
  // The slot indexes both the table row and the bar object, so the two must stay in the same
  // order.
  for (int slot = 0; slot < kToolbarCount; ++slot) {
    const QYUI_MAIN_TOOLBAR &row = QyUImainToolbars[slot];
    const CToolbarLayoutEntry *entry = p.layout.Find(row.name);
    // A skipped toolbar never gets a window. Code that uses a bar must therefore test GetSafeHwnd,
    // as the drop-down setup below and GetToolBar do.
    if (!entry) continue;  // not in the layout file: this toolbar is absent
    CCustomToolBar &bar = p.toolBars[slot];
    if (!CreateCustomToolBar(&bar, this, row.barId, big ? row.largeResource : row.smallResource,
                             key, row.valueName, entry, row.names)) {
      CString cause;
      cause.Format("the toolbar \"%s\" (resource %u) cannot be made", row.name,
                   big ? row.largeResource : row.smallResource);
      return refuse(cause);
    }
    bar.SetWindowText(loadString(row.titleString));
  }
  if (p.toolBars[kToolbarStandard].GetSafeHwnd())
    for (UINT id : kStandardDropDowns) p.toolBars[kToolbarStandard].SetDropDownButton(id);
  if (p.toolBars[kToolbarGraphic].GetSafeHwnd())
    for (UINT id : kGraphicDropDowns) p.toolBars[kToolbarGraphic].SetDropDownButton(id);
  // Reduced to exactly 0 or 1, since it serves as an index into kSlideshowIcons.
  const int slideshow = MMgetSlideshowEnabled() ? 1 : 0;
  SwapButtonIcon(kToolbarStandard, kDisplayPrevious, kSlideshowIcons[slideshow][0]);
  SwapButtonIcon(kToolbarStandard, kDisplayNext, kSlideshowIcons[slideshow][1]);

  // The maker is tested in the loop condition: without one no bar is made and OnCreate carries on.
  // With one, a null result refuses the window.
  for (int i = 0; i < CQyMainFrameParts::kDockingBarCount && g_dockingBarMaker; ++i) {
    CControlBar *bar = g_dockingBarMaker(this, kDockingBars[i].templateId, kDockingBars[i].barId);
    if (!bar) return refuse("a docking bar cannot be made");
    p.dockingBars[i] = bar;
    bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    bar->ShowWindow(SW_HIDE);
    bar->EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    bar->SetWindowText(loadString(kDockingBars[i].title));
  }
  // Creates the frame's dock bars, so it has to precede DockToolbar and DockControlBar.
  EnableDocking(CBRS_ALIGN_ANY);
  // Has to follow EnableDocking, which sets this member to MFC's own mini frame class and would
  // overwrite the choice.
  m_pFloatingFrameClass = RUNTIME_CLASS(CQyUIMenuMiniDockFrameWnd);
  // Holds addresses, not ownership. Toolbars that the layout file left out are entered too,
  // although they have no window.
  CMapStringToOb byName;
  for (int slot = 0; slot < kToolbarCount; ++slot)
    byName.SetAt(QyUImainToolbars[slot].name, &p.toolBars[slot]);
  p.layout.DockToolbar(this, byName);
  for (CControlBar *bar : p.dockingBars)
    if (bar) DockControlBar(bar, AFX_IDW_DOCKBAR_RIGHT);

  // In full tile mode both stay 0, and the button gets the icon for 0 by 0.
  int32_t columns = 0, rows = 0;
  if (!MMisFullTileMode(0)) MMgetTileMode(&columns, &rows, 0);
  SetTileModeButtonIcon(columns, rows);

  if (context && context->callback) context->callback(this);
  // S_FALSE, COM already initialised on this thread, counts as success and also needs its
  // CoUninitialize. A failure must not be balanced, so OnDestroy goes by this flag.
  p.comStarted = SUCCEEDED(CoInitialize(nullptr));
  if (g_hooks.registerViewClass) g_hooks.registerViewClass();
  if (context) {
    if (context->bigIcon) SetIcon(context->bigIcon, TRUE);
    if (context->smallIcon) SetIcon(context->smallIcon, FALSE);
  }
  CheckColorDepth();

  // The last step that can refuse the window. The flag below is set after success, so OnDestroy
  // never stops a reader that did not start.
  if (!MMstartPixelReader(GetSafeHwnd()))
    return refuse("the background pixel reader does not start");
  p.readerStarted = true;
  GRsetCurrentColor(m_crDrawColor);
  GRsetLineWidthIndex(m_nLineWidthIndex);
  GRsetArrowStyle(m_nArrowStyle);
  GRsetTextSizeIndex(m_nTextSizeIndex);
  MMloadTextInfoConfigPairs(MMgetTextInfoConfigs());
  MMloadTextInfoConfigPairs(MMgetPrinterTextInfoConfigs());

  p.dropRegistered = p.dropTarget.Register(this) != FALSE;
  // A window refused above never gets this far, so these globals do not point at a frame that
  // failed to build.
  MMsetShell(this);
  MMsetDisplayHost(this);
  MMsetViewCommandHost(&p.viewCommandHost);  // commands
  if (g_hooks.seriesFrameClass) MMsetSeriesFrameClass(g_hooks.seriesFrameClass);
  return 0;
}

// Warns for depths from 9 to 23 bits on a display without palette. A 16-bit screen gives 16 * 1 =
// 16 and warns; 8, 24 and 32 do not. Without a screen DC the depth counts as 0 and nothing is
// shown.
void CQyMainFrame::CheckColorDepth() {
  if (MMisPaletteDevice()) return;
  HDC dc = ::GetDC(nullptr);
  const int bits = dc ? ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES) : 0;
  if (dc) ::ReleaseDC(nullptr, dc);
  if (bits <= 8 || bits >= 24) return;
  CString text;
  for (UINT id : kDepthWarningLines) {
    if (!text.IsEmpty()) text += "\n";
    text += loadString(id);
  }
  ::MessageBoxA(GetSafeHwnd(), text, loadString(kWarningCaption), MB_ICONWARNING);
}

// The display mode may have changed along with the colours, so the depth is tested again.
void CQyMainFrame::OnSysColorChange() {
  CMDIFrameWnd::OnSysColorChange();
  CheckColorDepth();
}

// Needs the finished window, as the study list is made with this frame as its owner. Returns 0, or
// -1 at the first failure; what was made until then stays in the members, and OnDestroy releases
// it.
int CQyMainFrame::PostCreate() {
  CQyMainFrameParts &p = *m_parts;
  if (!SLmanagerCreate(&m_pStudyList, this, 1) || !m_pStudyList) return -1;
  // report documents: text rows open through the report manager
  MMsetNodeCreator(DB_Text, RPnewReportNode);
  SLmanagerSetNodeFactory(m_pStudyList, &p.nodeFactory);
  // The link gets its window before it is published, so whoever finds it can use it at once.
  p.studyListLink.m_window = m_pStudyList;
  MMsetStudyListLink(&p.studyListLink);
  if (!SLmanagerIsExtraCommandEnabled(m_pStudyList) && m_hMenuDefault)
    ::DeleteMenu(m_hMenuDefault, kCmdWorklist, MF_BYCOMMAND);
  // Whatever this gives, OnDestroy calls Terminate and then Release on it once, even when
  // Initialize fails below.
  m_pReportManager = g_reportGetter ? g_reportGetter() : CRPmanager::GetInstance();
  if (!m_pReportManager) return -1;
  if (m_pReportManager->Initialize(m_pStudyList, this) != 1) return -1;
  SLmanagerSetReportingEnabled(m_pStudyList, 1);
  return 0;
}

HANDLE CQyMainFrame::OpenProgramDrive() { return nullptr; }

// Has to run while the views exist, so both closing routines call it before any window goes. Child
// frames whose active view is missing or of another class are skipped by the cast.
void CQyMainFrame::StoreViewStates() {
  CWnd *client = CWnd::FromHandle(m_hWndMDIClient);
  if (!client) return;
  for (CMMchildWnd *frame = MMnextChildFrame(client, nullptr); frame;
       frame = MMnextChildFrame(client, frame))
    if (auto *view = dynamic_cast<CMMview *>(frame->GetActiveView())) view->StoreFrameWindows();
}

void CQyMainFrame::CloseAllSeriesWindows() {
  StoreViewStates();
  if (CWinApp *app = AfxGetApp()) app->CloseAllDocuments(FALSE);
  // Whatever the templates left: a close message to each child frame.
  if (CWnd *client = CWnd::FromHandle(m_hWndMDIClient)) {
    HWND child = ::GetWindow(client->GetSafeHwnd(), GW_CHILD);
    while (child) {
      // Taken before the close message: SendMessage returns after the child has handled it, and by
      // then the child may be destroyed and its place in the window order lost.
      HWND next = ::GetWindow(child, GW_HWNDNEXT);
      ::SendMessageA(child, WM_CLOSE, 0, 0);
      child = next;
    }
  }
}

// Reached from OnClose and from DestroyWindow, and does its work once. View states are stored
// first, then pending reads are cancelled, and only then do the windows go. The reader's lock
// covers the cancelling alone and is released before the windows' own handlers run.
void CQyMainFrame::PrepareToClose() {
  if (m_bClosePrepared) return;
  StoreViewStates();
  MMlockPixelReader();
  MMcancelAllPixelReads();
  MMunlockPixelReader();
  CloseAllSeriesWindows();
  ShowWindow(SW_HIDE);
  if (CWinApp *app = AfxGetApp()) app->CloseAllDocuments(FALSE);
  m_bClosePrepared = 1;
}

void CQyMainFrame::OnClose() {
  // Drops a second close that arrives while the first is still sending messages. It is static, not
  // a member, because the base OnClose normally destroys the window and the frame deletes itself
  // with it; the reset at the end must not touch the object.
  static bool closing = false;
  if (closing) return;
  closing = true;
  // No OLE object ever holds this application: it may always exit.
  PrepareToClose();
  CMDIFrameWnd::OnClose();
  closing = false;
}

// Covers a destruction that did not start with a close message. On the way from OnClose the work
// is already done and PrepareToClose returns at once.
BOOL CQyMainFrame::DestroyWindow() {
  PrepareToClose();
  return CMDIFrameWnd::DestroyWindow();
}

// Users go before what they use: the bars' contents and the report manager before the study list,
// and the drop target before COM. Flags and pointers are reset on the way, so a part that never
// started is skipped.
void CQyMainFrame::OnDestroy() {
  CQyMainFrameParts &p = *m_parts;
  // The bars are destroyed after this window: what they hold goes before
  // the study list and its records.
  ReleaseContrastBars(nullptr);
  // WM_DESTROY reaches the parent before its children are destroyed, so the bars still have their
  // windows here.
  SaveSettings();
  MMexitTileModes();
  EndTimers();  // timers and messages: the reader is not left paused
  if (p.readerStarted) MMstopPixelReader();
  p.readerStarted = false;
  MMfreeTextInfoConfigs();
  // Comes before the study list is destroyed, since Initialize was given that list.
  if (m_pReportManager) {
    m_pReportManager->Terminate();
    m_pReportManager->Release();
    m_pReportManager = nullptr;
  }
  GRclearClipboard();
  // The link is withdrawn, and its window cleared, before the list is destroyed. Someone who still
  // holds the link then gets null from FindNodeBySerial, not a call on a dead window.
  if (MMgetStudyListLink() == &p.studyListLink) MMsetStudyListLink(nullptr);
  p.studyListLink.m_window = nullptr;
  if (m_pStudyList) SLmanagerDestroy(m_pStudyList);
  m_pStudyList = nullptr;
  if (p.activityTimer) KillTimer(p.activityTimer);
  p.activityTimer = 0;
  for (auto *picker : {&p.viewLayoutPicker, &p.frameLayoutPicker}) {
    // The window is destroyed while its object is still whole, so the picker's own class handles
    // the last messages; the object is freed after that.
    if (*picker && (*picker)->GetSafeHwnd()) (*picker)->DestroyWindow();
    picker->reset();
  }
  if (p.dropRegistered) p.dropTarget.Revoke();
  p.dropRegistered = false;
  if (MMgetShell() == this) MMsetShell(nullptr);
  if (MMgetDisplayHost() == this) MMsetDisplayHost(nullptr);
  if (MMgetViewCommandHost() == &p.viewCommandHost) MMsetViewCommandHost(nullptr);  // commands
  // Balances the CoInitialize of OnCreate, and only if that one succeeded.
  if (p.comStarted) CoUninitialize();
  p.comStarted = false;
  CMDIFrameWnd::OnDestroy();
}

// Gives null for an unknown serial and for a view of another class.
CMMview *CQyMainFrame::FindView(int32_t serial) {
  return dynamic_cast<CMMview *>(MMfindViewById(CWnd::FromHandle(m_hWndMDIClient), serial));
}

// Without the hook the result is 0, so a caller must test it before dividing by it.
float CQyMainFrame::GetScreenPixelSizeY() {
  return g_hooks.screenPixelSizeY ? g_hooks.screenPixelSizeY() : 0.0f;
}

bool CQyMainFrame::GetWorkspaceColor() {
  return g_hooks.workspaceColor && g_hooks.workspaceColor();
}

// Repaints at once, not at the next paint message: UpdateWindow has the view draw before the loop
// moves on. Passing the view that has just drawn itself as except saves it a second painting; null
// leaves no view with a window out.
void CQyMainFrame::InvalidateSeriesViews(HWND except) {
  CWnd *client = CWnd::FromHandle(m_hWndMDIClient);
  if (!client) return;
  for (CMMchildWnd *frame = MMnextChildFrame(client, nullptr); frame;
       frame = MMnextChildFrame(client, frame)) {
    CView *view = frame->GetActiveView();
    if (!view || view->GetSafeHwnd() == except) continue;
    view->Invalidate(TRUE);
    view->UpdateWindow();
  }
}

// A caller passes null for each setting it does not want.
void CQyMainFrame::GetCopySettings(int32_t *allFrames, int32_t *windowInfo, int32_t *frameInfo) {
  if (allFrames) *allFrames = m_bCopyAllFrames;
  if (windowInfo) *windowInfo = m_bCopyWindowInfo;
  if (frameInfo) *frameInfo = m_bCopyFrameInfo;
}

// Null when no child window is open.
CView *CQyMainFrame::GetActiveChildView() {
  CMDIChildWnd *child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

// Sent to the client, not to the child, because the MDI client does the switch and deactivates the
// former child.
void CQyMainFrame::ActivateChild(CWnd *frame) {
  if (frame && m_hWndMDIClient)
    ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame->GetSafeHwnd()),
                   0);
}

// In screen coordinates. The rectangle is emptied first, so it is never left unset when there is
// no client window.
void CQyMainFrame::GetMDIClientRect(RECT *rect) {
  if (!rect) return;
  *rect = RECT{};
  if (m_hWndMDIClient) ::GetWindowRect(m_hWndMDIClient, rect);
}

CStatusBar *CQyMainFrame::GetStatusBar() {
  return m_parts->statusBar.GetSafeHwnd() ? &m_parts->statusBar : nullptr;
}

CToolBar *CQyMainFrame::GetToolBar(int32_t slot) {
  // Null for a slot out of range and for a toolbar that the layout file left out.
  if (slot < 0 || slot >= kToolbarCount || !m_parts->toolBars[slot].GetSafeHwnd()) return nullptr;
  return &m_parts->toolBars[slot];
}

CWnd *CQyMainFrame::GetMDIClientWnd() {
  return m_parts->mdiClient.GetSafeHwnd() ? &m_parts->mdiClient : nullptr;
}

// MFC asks for command states when idle, so the memory pane is brought up to date then without a
// timer of its own.
void CQyMainFrame::OnUpdateMemoryStatus(CCmdUI *pCmdUI) {
  pCmdUI->Enable(TRUE);
  UpdateMemoryPane();
}

// Shared by the commands that only a view can carry out; it is reached when the active view has no
// update handler for them.
void CQyMainFrame::OnUpdateDisabled(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
