// The main frame's services to the viewer and the study list: status
// messages, opening files, the bars' switches, the toolbar icons and the
// tiling of the child frames.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "platform/win/controls/imagelist.h"

#include "Sl/SLentry.h"
#include "app/QyMainFrame.h"
#include "app/QyMainFrameParts.h"
#include "app/QyChildWnd.h"
#include "app/QyWinDoc.h"
#include "app/QyWinView.h"
#include "base/BAappConfig.h"
#include "base/BAthread.h"
#include "base/MMfolders.h"
#include "graphics/GRsettings.h"
#include "platform/win/shell/shellapi.h"
#include "viewer/interact/MMdragLinks.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMpixelReader.h"
#include "ui/MultiMon.h"
#include "ui/QyUIColorGrid.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/render/MMirc.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/sync/MMiconPalettes.h"
#include "viewer/sync/MMmosaicBar.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMtileManager.h"
#include "viewer/views/MMview.h"
#include "viewer/views/MMviewMosaic.h"

// QySpawnReaped hands this to posix_spawn, so a started program inherits this process's
// environment variables as they stand at that moment.
extern char **environ;

namespace {

constexpr DWORD kBeepHz = 500, kBeepMs = 100;
constexpr UINT kCloseAllQuestion = 6007, kCloseAllCaption = 6006;
constexpr UINT kHelpFailed = 6613;
// "HelpFileName" of "MISC" in AppConfig.ini's entry table.
constexpr int kHelpFileEntry = 41;
constexpr char kHelpFileDefault[] = "Help.pdf";
// ShellExecute answers with a value above 32 when it succeeds; values up to and including 32 are
// error codes.
constexpr INT_PTR kShellErrorLast = 32;
constexpr int kMessagePane = 0;

// A bar's switch: the command and the bar (a toolbar slot, or a docking bar
// after the toolbars).
struct BarSwitch {
  UINT command;
  int32_t bar;
};
// Bar numbers below this (0 to 5) are toolbar slots. From 6 on they are docking bars, and barOf
// subtracts this value again to get the index into dockingBars.
constexpr int32_t kDocking = CQyMainFrame::kToolbarCount;
constexpr BarSwitch kBarSwitches[] = {
    {CQyMainFrame::kCmdStandardToolbar, CQyMainFrame::kToolbarStandard},
    {CQyMainFrame::kCmdDrawingToolbar, CQyMainFrame::kToolbarGraphic},
    {CQyMainFrame::kCmdProcessingToolbar, CQyMainFrame::kToolbarProcessing},
    {CQyMainFrame::kCmdMosaicToolbar, CQyMainFrame::kToolbarMosaic},
    {CQyMainFrame::kCmdMouseToolbar, CQyMainFrame::kToolbarMouse},
    {CQyMainFrame::kCmdAdvancedToolbar, CQyMainFrame::kToolbarAdvanced},
    {CQyMainFrame::kCmdWindowLevelBar, kDocking + CQyMainFrameParts::kWindowLevelBar},
    {CQyMainFrame::kCmdLutBar, kDocking + CQyMainFrameParts::kLutBar},
    {CQyMainFrame::kCmdMosaicBar, kDocking + CQyMainFrameParts::kMosaicBar},
};

// The tile-mode button's icons.
struct TileIcon {
  int32_t columns, rows;
  UINT icon;
};
// TileModeIcon searches these pairs for an exact match before it falls back to the grid icon, so a
// layout that needs its own picture belongs here. The pairs (0, 0) and (-1, -1) are the special
// layouts, not counts of cells.
constexpr TileIcon kTileIcons[] = {{0, 0, 6408}, {1, 1, 6437}, {1, 2, 6410},  {1, 3, 6411},
                                   {2, 1, 6409}, {3, 1, 6438}, {-1, -1, 6412}};
constexpr UINT kTileGridIcon = 6435;  // two or more columns and rows

// Where the drawing colour goes in the colour button's picture.
constexpr RECT kSwatch{10, 8, 20, 18}, kSwatchBig{20, 16, 40, 36};

constexpr UINT kSizeModeIcons[] = {6499, 6501, 6513};
constexpr UINT kLineWidthIcons[] = {6460, 6458, 6456};  // the last for any other index
constexpr UINT kArrowStyleIcons[] = {6473, 6475};
constexpr UINT kTextSizeIcons[] = {6467, 6465, 6463};

// N comes from the array itself, so a longer icon table needs no other change. An index outside
// the table takes the last icon: with three icons, 0 gives the first, while -1 and 7 both give the
// third.
template <size_t N>
UINT pick(const UINT (&icons)[N], int32_t index) {
  return icons[index >= 0 && static_cast<size_t>(index) < N ? static_cast<size_t>(index) : N - 1];
}

// The image index of command's button on bar; -1 without that button.
int buttonImage(CToolBar *bar, UINT command) {
  // The mask asks for the image alone, and without TBIF_BYINDEX the message looks the button up by
  // command identifier. A negative answer means that the bar has no such button.
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE;
  if (!bar || bar->SendMessage(TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0)
    return -1;
  // Special image values, such as those for a button without a picture, are negative too. They
  // become -1 here so that no caller uses them as an index into the image list.
  return info.iImage < 0 ? -1 : info.iImage;
}

// The module that holds the group icon is looked up first, because the resource may lie in another
// module than the program itself.
HICON loadGroupIcon(UINT id) {
  LPCSTR name = MAKEINTRESOURCEA(id);
  return ::LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
}

}  // namespace

// The beep does not depend on the status bar: without a bar window it still sounds and the text is
// dropped. The call names CStatusBar explicitly so that it goes to the base class and not to a
// version of the derived bar.
void CQyMainFrame::SetStatusMessage(UINT stringId, bool beep) {
  CString text;
  text.LoadString(stringId);
  if (beep) ::Beep(kBeepHz, kBeepMs);
  // The message pane stretches: it keeps its width whatever the text.
  if (m_parts->statusBar.GetSafeHwnd())
    m_parts->statusBar.CStatusBar::SetPaneText(kMessagePane, text);
}

int CQyMainFrame::OpenFile(const char *path) {
  SLmanagerOpenFile(m_pStudyList, path, 1);
  return 0;
}

// The retiling follows whatever the user did in the open step, so it also runs when no file was
// chosen.
void CQyMainFrame::OnFileOpen() {
  SLmanagerOpenFiles(m_pStudyList, this);
  TileChildWindows(-1, -1);
}

void CQyMainFrame::OnOpenSelection() {
  if (!m_pStudyList) return;
  if (SLmanagerIsVisible(m_pStudyList))
    SLmanagerHide(m_pStudyList);
  else
    SLmanagerShow(m_pStudyList);
}

// Checked while the list shows, however it was hidden (its close box too).
void CQyMainFrame::OnUpdateOpenSelection(CCmdUI *pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(SLmanagerIsVisible(m_pStudyList) ? 1 : 0);
}

void CQyMainFrame::OnScanMedia() {
  if (m_pStudyList) SLmanagerScanMedia(m_pStudyList);
}

// The screen of the active series window (-1: none is active).
int32_t CQyMainFrame::ActiveFrameScreen() {
  // The cast of a null pointer is null, so no active child and an active child of another class
  // both end in -1.
  auto *frame = dynamic_cast<CMMchildWnd *>(MDIGetActive());
  if (!frame) return -1;
  RECT r{};
  frame->GetWindowRect(&r);
  // The window's centre decides, so a frame lying across two screens belongs to just one. With two
  // screens 1920 wide side by side, a frame from 1800 to 2200 has its centre at 2000 and counts
  // for the second.
  return MultiMonScreenFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void CQyMainFrame::Retile() {
  const int32_t screen = ActiveFrameScreen();
  if (screen >= 0) {
    TileChildWindows(screen, -1);
    return;
  }
  for (int s = 0; s < MultiMonGetScreenCount(); ++s) TileChildWindows(s, -1);
}

// The Tile command shows every window: a screen whose fixed grid has fewer
// cells than the windows that go there is tiled in the automatic grid (the
// palette's choice of a grid retiles without this).
void CQyMainFrame::OnTile() {
  // With an active series window only its screen is looked at; with -1 every screen is. Retile
  // makes the same choice afterwards, so the layouts changed here belong to the screens that are
  // then tiled.
  const int32_t active = ActiveFrameScreen();
  for (int32_t s = 0; s < MultiMonGetScreenCount(); ++s) {
    if ((active >= 0 && s != active) || MMisFullTileMode(s)) continue;
    int32_t columns = -1, rows = -1;
    MMgetTileMode(&columns, &rows, s);
    if (columns < 1 || rows < 1) continue;  // free placement or no grid
    // A frame that is not tiled yet counts for every screen examined, since it may be placed
    // there, while a tiled frame counts only for its own screen.
    int32_t frames = 0;
    CWnd *client = GetMDIClientWnd();
    for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f))
      frames += !f->IsTiled() || f->GetTileScreen() == s;
    // A grid of 2 by 1 has two cells, so with three frames the screen goes to (0, 0), the
    // automatic grid. With two frames it keeps its grid.
    if (columns * rows < frames) SetTileLayout(s, 0, 0);
  }
  Retile();
}

// The bar's own visibility (its style), whether or not the frame shows.
static bool shown(CControlBar *bar) { return (bar->GetStyle() & WS_VISIBLE) != 0; }

static CControlBar *barOf(CQyMainFrameParts &p, UINT command) {
  for (const BarSwitch &s : kBarSwitches) {
    if (s.command != command) continue;
    // The toolbars are members of the parts object, so their address is never null, whereas a
    // docking bar is a pointer and may be. Either kind counts as absent until it has a window,
    // which is why callers need only test for null.
    CControlBar *bar = s.bar < kDocking ? &p.toolBars[s.bar] : p.dockingBars[s.bar - kDocking];
    return bar && bar->GetSafeHwnd() ? bar : nullptr;
  }
  return nullptr;
}

BOOL CQyMainFrame::OnToggleBar(UINT nID) {
  CControlBar *bar = barOf(*m_parts, nID);
  if (!bar) return TRUE;
  // The pictures are brought up to date only when the drawing bar is about to appear, and before
  // ShowControlBar, so that it comes up with the current colour, line width, arrow and text size.
  if (nID == kCmdDrawingToolbar && !shown(bar)) {
    UpdateColorSwatch();
    SetLineWidthIcon(m_nLineWidthIndex);
    SetArrowStyleIcon(m_nArrowStyle);
    SetTextSizeIcon(m_nTextSizeIndex);
  }
  ShowControlBar(bar, !shown(bar), TRUE);
  return TRUE;
}

void CQyMainFrame::OnUpdateToggleBar(CCmdUI *pCmdUI) {
  CControlBar *bar = barOf(*m_parts, pCmdUI->m_nID);
  // An absent bar shows unchecked.
  pCmdUI->Enable(TRUE);
  // The check follows the bar's own style, so it stays set while the whole frame is hidden or
  // minimised.
  pCmdUI->SetCheck(bar && shown(bar) ? 1 : 0);
}

// The annotation switches: mouse handling of annotations (checked while
// on), each new annotation on every image, the tool kept after a shape
// (checked while kept).
void CQyMainFrame::OnAnnotationMouse() { GRsetMouseDisabled(!GRgetMouseDisabled()); }
void CQyMainFrame::OnUpdateAnnotationMouse(CCmdUI *pCmdUI) {
  // The stored flag means disabled while the menu item means enabled, so the check is the inverse
  // of the flag.
  pCmdUI->SetCheck(GRgetMouseDisabled() ? 0 : 1);
}
void CQyMainFrame::OnAnnotationAllImages() { GRsetCreateForAllImages(!GRgetCreateForAllImages()); }
void CQyMainFrame::OnUpdateAnnotationAllImages(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(GRgetCreateForAllImages() ? 1 : 0);
}
void CQyMainFrame::OnDropToolAfterShape() { GRsetDropToolAfterShape(!GRgetDropToolAfterShape()); }
void CQyMainFrame::OnUpdateDropToolAfterShape(CCmdUI *pCmdUI) {
  // Inverted like the mouse switch: the flag says that the tool is dropped, the check says that it
  // is kept.
  pCmdUI->SetCheck(GRgetDropToolAfterShape() ? 0 : 1);
}

void CQyMainFrame::OnFocusMosaicBar() {
  CControlBar *bar = m_parts->dockingBars[CQyMainFrameParts::kMosaicBar];
  if (!bar || !bar->GetSafeHwnd()) return;
  // The bar is shown before it gets the focus, because a hidden window cannot usefully take
  // keyboard input.
  if (!shown(bar)) ShowControlBar(bar, TRUE, TRUE);
  bar->SetFocus();
}

// Sending the system command takes the same way as the title bar's minimise box, so handling
// attached to system commands also runs for the menu command.
void CQyMainFrame::OnMinimize() { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); }

// The steps depend on their order: the question comes before anything changes, the reads are
// cancelled before the windows that wait for them close, the localizer planes go once their views
// are closed, and the study list is refreshed last. A declined question returns with nothing
// touched.
bool CQyMainFrame::CloseAllAndRefresh(int32_t refresh, bool ask, bool refreshList) {
  if (ask) {
    CString text, caption;
    text.LoadString(kCloseAllQuestion);
    caption.LoadString(kCloseAllCaption);
    if (::MessageBoxA(GetSafeHwnd(), text, caption, MB_ICONINFORMATION | MB_OKCANCEL) != IDOK)
      return false;
  }
  // The wait cursor belongs to the application (none in a bare frame).
  const bool wait = AfxGetApp() != nullptr;
  if (wait) BeginWaitCursor();
  // The reader's lock is not held while the windows close: closing may run
  // a dialog's message loop.
  MMlockPixelReader();
  MMcancelAllPixelReads();
  MMunlockPixelReader();
  CloseAllSeriesWindows();
  DeleteLocalizerManager();  // no plane names a closed view
  // Only the value 1 asks for the full refresh; 0, 2 or any other number is passed on as 0.
  if (refreshList && m_pStudyList) SLmanagerRefresh(m_pStudyList, refresh == 1 ? 1 : 0);
  if (wait) EndWaitCursor();
  return true;
}

void CQyMainFrame::OnCloseSelection() { CloseAllAndRefresh(1, true, true); }

void CQyMainFrame::OnHelpFile() {
  char *root = MMgetRootFolder();
  if (!root) return;
  CString name;
  GetAppConfig()->GetString(name, kHelpFileEntry, kHelpFileDefault);
  // Only a file of the root folder itself: a name that climbs or descends
  // elsewhere is refused like a missing one.
  const bool plain = !name.IsEmpty() && name.FindOneOf("/\\") < 0 && name != "." && name != "..";
  char *path = plain ? MMjoinPath(root, name) : nullptr;
  std::free(root);
  // The code starts as "file not found", so a refused name, a failed path and a missing file all
  // end in the same message as an error from ShellExecute. Only a successful start replaces it
  // with a value above 32.
  INT_PTR code = SE_ERR_FNF;
  if (path && MMisRegularFile(path))
    code = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(GetSafeHwnd(), "open", path, nullptr, nullptr, SW_SHOWNORMAL));
  std::free(path);
  if (code > kShellErrorLast) return;
  CString format, text;
  format.LoadString(kHelpFailed);
  // The text of the string resource serves as the format and has to take exactly one int, the
  // error code.
  text.Format(format, static_cast<int>(code));
  ::MessageBoxA(GetSafeHwnd(), text, nullptr, MB_OK);
}

void CQyMainFrame::OnCloseDocuments() {
  if (CWinApp *app = AfxGetApp()) app->CloseAllDocuments(FALSE);
}

int32_t CQyMainFrame::SwapButtonIcon(int32_t slot, UINT command, UINT iconId) {
  CToolBar *bar = GetToolBar(slot);
  if (!bar || !iconId) return -1;
  const int32_t image = buttonImage(bar, command);
  if (image < 0) return -1;
  HIMAGELIST list = reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST));
  HICON icon = list ? loadGroupIcon(iconId) : nullptr;
  if (!icon) return -1;
  // The picture is replaced at its existing index, so the button itself needs no change. Any other
  // button of this list that uses the same index shows the new picture as well.
  const int replaced = ImageList_ReplaceIcon(list, image, icon);
  ::DestroyIcon(icon);
  if (replaced < 0) return -1;
  bar->SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
  bar->Invalidate(TRUE);
  return image;
}

UINT CQyMainFrame::TileModeIcon(int32_t columns, int32_t rows) {
  for (const TileIcon &t : kTileIcons)
    if (t.columns == columns && t.rows == rows) return t.icon;
  // Examples: (2, 1) is in the table and gives 6409, (3, 2) is not and gives the grid icon 6435,
  // and (4, 1) gives 0, on which SetTileModeButtonIcon leaves the button as it is.
  return columns >= 2 && rows >= 2 ? kTileGridIcon : 0;
}

void CQyMainFrame::SetTileModeButtonIcon(int32_t columns, int32_t rows) {
  const UINT icon = TileModeIcon(columns, rows);
  // Layouts that share an icon cause no second swap: going from (2, 2) to (3, 3) asks for 6435
  // both times and stops here.
  if (!icon || static_cast<int32_t>(icon) == m_nTileModeIcon) return;
  // The icon is remembered only after the swap worked. A call that came before the toolbar existed
  // therefore does not block a later one with the same layout.
  if (SwapButtonIcon(kToolbarStandard, kCmdTile, icon) >= 0)
    m_nTileModeIcon = static_cast<int32_t>(icon);
}

void CQyMainFrame::SetSizeModeButtonIcon(int32_t mode) {
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kSizeModeIcons))) return;
  const UINT icon = kSizeModeIcons[mode];
  if (static_cast<int32_t>(icon) == m_nSizeModeIcon) return;
  if (SwapButtonIcon(kToolbarStandard, kCmdSizeMode, icon) >= 0)
    m_nSizeModeIcon = static_cast<int32_t>(icon);
}

void CQyMainFrame::SetLineWidthIcon(int32_t index) {
  SwapButtonIcon(kToolbarGraphic, kCmdLineWidth, pick(kLineWidthIcons, index));
}

void CQyMainFrame::SetArrowStyleIcon(int32_t style) {
  // Any style other than 0 takes the second icon.
  SwapButtonIcon(kToolbarGraphic, kCmdArrowStyle, pick(kArrowStyleIcons, style == 0 ? 0 : 1));
}

void CQyMainFrame::SetTextSizeIcon(int32_t index) {
  SwapButtonIcon(kToolbarGraphic, kCmdTextSize, pick(kTextSizeIcons, index));
}

// The colour goes two steps: it is painted into the frame's own bitmap through a memory device
// context, then that bitmap replaces the button's picture in the toolbar's image list. Without the
// bitmap nothing is done; without the toolbar or the button only the bitmap changes.
void CQyMainFrame::UpdateColorSwatch() {
  CQyMainFrameParts &p = *m_parts;
  if (!p.colorSwatch.GetSafeHandle()) return;
  const bool big = QyGetMainFrameHooks().bigToolbars && QyGetMainFrameHooks().bigToolbars();
  // FillRect leaves out the right and bottom edge, so the small swatch covers 10 by 10 pixels and
  // the big one 20 by 20.
  RECT r = big ? RECT{kSwatchBig.left, kSwatchBig.top, kSwatchBig.right, kSwatchBig.bottom}
               : RECT{kSwatch.left, kSwatch.top, kSwatch.right, kSwatch.bottom};
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // The previous bitmap is kept so that it can be selected back before the context is deleted. The
  // swatch must be out of this context by the time ImageList_Replace reads it, since a bitmap can
  // be selected into only one context at a time.
  HGDIOBJ old = ::SelectObject(dc, p.colorSwatch.GetSafeHandle());
  HBRUSH brush = ::CreateSolidBrush(m_crDrawColor);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  CToolBar *bar = GetToolBar(kToolbarGraphic);
  if (!bar) return;
  const int image = buttonImage(bar, kCmdDrawColor);
  if (image < 0) return;
  HIMAGELIST list = reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST));
  if (list &&
      ImageList_Replace(list, image, static_cast<HBITMAP>(p.colorSwatch.GetSafeHandle()), nullptr))
    bar->Invalidate(TRUE);
}

void CQyMainFrame::ShowDrawingBar(bool show) {
  CToolBar *bar = GetToolBar(kToolbarGraphic);
  if (show) {
    UpdateColorSwatch();
    SetLineWidthIcon(m_nLineWidthIndex);
    SetArrowStyleIcon(m_nArrowStyle);
    SetTextSizeIcon(m_nTextSizeIndex);
  }
  if (bar) ShowControlBar(bar, show, TRUE);
}

// The pickers: 16 x 16 cells at most, 4 x 4 offered first.
constexpr int kPickerMax = 16, kPickerFirst = 4;

static POINT cursorPos() {
  POINT at{};
  ::GetCursorPos(&at);
  return at;
}

static void popupPicker(std::unique_ptr<CQyUIGridSizePicker> &picker, CWnd *owner, int message,
                        POINT at) {
  // The picker is made at the first use and then kept in the frame's parts. Its message is fixed
  // when it is made, which is why the view's picker and the frame's picker are two objects.
  if (!owner || !owner->GetSafeHwnd()) return;
  if (!picker)
    picker = std::make_unique<CQyUIGridSizePicker>(kPickerMax, kPickerMax, kPickerFirst,
                                                   kPickerFirst, MMgetMessage(message));
  if (picker->GetSafeHwnd()) return;  // open already
  // The kept picker is set back to 4 by 4 at each opening, so a size reached the last time does
  // not carry over.
  picker->SetInitialGrid(kPickerFirst, kPickerFirst);
  picker->Popup(owner, at.x, at.y);
}

void CQyMainFrame::ShowLayoutPickerForView(CWnd *view) {
  popupPicker(m_parts->viewLayoutPicker, view, kMMmsgViewMosaicCustomSet, cursorPos());
}

void CQyMainFrame::ShowLayoutPicker() { ShowGridSizePicker(cursorPos()); }

void CQyMainFrame::ShowGridSizePicker(POINT at) {
  popupPicker(m_parts->frameLayoutPicker, this, kMMmsgTileModeCustomSet, at);
}

// The screen argument runs from 0 to the screen count inclusive, where the count itself stands for
// every screen. The full-tile flag and the stored grid are written together each time, because
// other methods read both.
void CQyMainFrame::SetTileLayout(int32_t screen, int32_t columns, int32_t rows) {
  const int32_t n = MultiMonGetScreenCount();
  // Screens come from messages and menus: no index outside the tables.
  if (screen < 0 || screen > n) return;
  if (screen < n) {
    MMsetFullTileMode(columns == 0 && rows == 0, screen);
    MMsetTileMode(columns, rows, screen);
    return;
  }
  if (screen > n) return;
  for (int32_t i = 0; i < n; ++i) {
    // For every screen at once, (0, 0) does not mean the same everywhere. With three screens,
    // screen 0 goes to full-tile mode and screens 1 and 2 get a fixed grid of 1 by 1. Any other
    // layout is stored alike on each screen.
    if (columns != 0 || rows != 0) {
      MMsetFullTileMode(false, i);
      MMsetTileMode(columns, rows, i);
    } else if (i == 0) {
      MMsetFullTileMode(true, 0);
      MMsetTileMode(0, 0, 0);
    } else {
      MMsetFullTileMode(false, i);
      MMsetTileMode(1, 1, i);
    }
  }
}

// commands

namespace {

// Memory in use is shown in kilobytes up to this many, then in megabytes.
constexpr int64_t kMemoryKilobytesShown = 10240;

// The scanner program in the bin folder.
constexpr char kScannerProgram[] = "RuViriver";

// A series view keeps the current frame's slice position (keep) or 0.
void cacheSlicePosition(CView *view, bool keep) {
  // The walk over the documents also delivers views of other classes; the cast passes over them.
  if (auto *series = dynamic_cast<CQyWinView *>(view))
    series->CacheSlicePosition(keep ? TRUE : FALSE);
}

// Every view of every document of the application's templates.
template <typename Fn>
void forEachSeriesView(Fn fn) {
  // Fn gets every view of every open document, not just series views, so a caller that needs a
  // certain class has to cast. Without an application object nothing is visited.
  CWinApp *app = AfxGetApp();
  if (!app) return;
  for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
    CDocTemplate *tmpl = app->GetNextDocTemplate(t);
    for (POSITION d = tmpl ? tmpl->GetFirstDocPosition() : nullptr; d;) {
      CDocument *doc = tmpl->GetNextDoc(d);
      for (POSITION v = doc ? doc->GetFirstViewPosition() : nullptr; v;)
        if (CView *view = doc->GetNextView(v)) fn(view);
    }
  }
}

// Stack synchronisation "strict" (free false) or "free" (true): a switch
// that is on goes off; otherwise the other goes off, every view keeps its
// slice position (free) or forgets it (strict), and the switch goes on.
void switchStackMode(bool free) {
  const bool on = free ? CSynchroBase::IsStackFree() : CSynchroBase::IsStackStrict();
  auto set = [](bool which, BOOL value) {
    if (which)
      CSynchroBase::SetStackFree(value);
    else
      CSynchroBase::SetStackStrict(value);
  };
  if (on) {
    set(free, FALSE);
    return;
  }
  // The other mode goes off before this one goes on, so the two are not on together. Example: with
  // strict on, choosing free clears strict, lets each series view keep its slice position and then
  // sets free.
  if (free ? CSynchroBase::IsStackStrict() : CSynchroBase::IsStackFree()) set(!free, FALSE);
  // The views are prepared before the switch goes on, so that the mode starts with the positions
  // already kept or cleared.
  forEachSeriesView([free](CView *view) { cacheSlicePosition(view, free); });
  set(free, TRUE);
}

}  // namespace

void CQyMainFrame::OnSynchro() { CSynchroBase::SetEnabled(!CSynchroBase::IsEnabled()); }
void CQyMainFrame::OnUpdateSynchro(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(CSynchroBase::IsEnabled() ? 1 : 0);
}
void CQyMainFrame::OnStackStrict() { switchStackMode(false); }
void CQyMainFrame::OnUpdateStackStrict(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(CSynchroBase::IsStackStrict() ? 1 : 0);
}
void CQyMainFrame::OnStackFree() { switchStackMode(true); }
void CQyMainFrame::OnUpdateStackFree(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(CSynchroBase::IsStackFree() ? 1 : 0);
}

pid_t QyStartScanner() {
  // The folder and the joined path are both owned here and given back with free on every way out.
  char *bin = MMgetBinFolder();
  if (!bin) return -1;
  char *path = MMjoinPath(bin, kScannerProgram);
  std::free(bin);
  if (!path) return -1;
  // Only a regular file this user may run: no shell reads the name.
  const pid_t pid = MMisRegularFile(path) && ::access(path, X_OK) == 0 ? QySpawnReaped(path) : -1;
  std::free(path);
  return pid;
}

pid_t QySpawnReaped(const char *program) {
  // The program's path is also its argument zero, and the null ends the vector. The cast only
  // satisfies the parameter type of posix_spawn.
  char *argv[] = {const_cast<char *>(program), nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number directly, 0 meaning success. It takes program as a path
  // and does not search PATH.
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  // Reaped when it ends, whenever that is: no zombie is left behind.
  std::thread([pid] {
    // The thread holds its own copy of the process id, because the function has returned long
    // before the program ends. A wait interrupted by a signal is repeated; any other error ends
    // the loop.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

void CQyMainFrame::OnScanner() { QyStartScanner(); }

void CQyMainFrame::OnWorklist() {
  if (m_pStudyList) SLmanagerIsExtraCommandEnabled(m_pStudyList);
}
void CQyMainFrame::OnUpdateWorklist(CCmdUI *pCmdUI) {
  pCmdUI->Enable(m_pStudyList && SLmanagerIsExtraCommandEnabled(m_pStudyList) ? TRUE : FALSE);
}

void CQyMainFrame::OnImportFiles() {
  if (m_pStudyList) SLmanagerImportFiles(m_pStudyList);
}

void CQyMainFrame::ApplyTileLayout(int32_t columns, int32_t rows) {
  // The count is one past the last screen index, the value that SetTileLayout takes as every
  // screen.
  const int32_t all = MultiMonGetScreenCount();
  auto *view = dynamic_cast<CMMview *>(GetActiveChildView());
  // An active view that is not a viewer view counts as none, so the layout then goes to every
  // screen.
  if (!view || (columns == -1 && rows == -1)) {
    SetTileLayout(all, columns, rows);
    return;
  }
  const int32_t screen = view->GetFrameScreenIndex();
  // A frame off every configured screen stores nothing.
  if (screen >= 0 && screen < all) SetTileLayout(screen, columns, rows);
}

namespace {
// The screen point of point (frame client coordinates) when it lies on the
// visible MDI client (not on a bar, a child frame or a minimised frame).
bool onClient(CWnd *frame, CMMmdiClient *client, POINT point, POINT *at) {
  if (!client->GetSafeHwnd()) return false;
  *at = point;
  // After a true answer, at holds the point in screen coordinates, which the callers need for the
  // tile cells and for finding the screen.
  frame->ClientToScreen(at);
  return ::WindowFromPoint(*at) == client->m_hWnd;
}
}  // namespace

bool CQyMainFrame::CanDropAt(POINT point) {
  CMMmdiClient *client = &m_parts->mdiClient;
  POINT at{};
  if (!onClient(this, client, point, &at)) return false;
  int32_t cell = -1, screen = -1;
  // Only the yes or no matters here; DropAt works out the cell and the screen again when the drop
  // really happens.
  if (client->HitTestTileCell(at, &cell, &screen)) return true;
  return MMisFullTileMode(MultiMonScreenFromPoint(at.x, at.y)) != 0;
}

bool CQyMainFrame::DropAt(UINT_PTR object, UINT format, POINT point) {
  CMMmdiClient *client = &m_parts->mdiClient;
  POINT at{};
  // A drop outside the client is refused, like one on a minimised frame.
  if (!object || !onClient(this, client, point, &at)) return false;
  int32_t screen = MultiMonScreenFromPoint(at.x, at.y), cell = -1;
  // In full-tile mode there are no cells to hit, so cell stays -1 and the screen is the one under
  // the point. Otherwise the hit test fills in both, and a miss passes on -1 as no particular
  // cell.
  if (!MMisFullTileMode(screen) && !client->HitTestTileCell(at, &cell, &screen)) cell = -1;
  // The cell's screen comes from the client's table: keep it in range.
  if (screen < 0 || screen >= MultiMonGetScreenCount()) return false;
  switch (format) {
    case kDropView: {
      auto *view = dynamic_cast<CMMview *>(MMfindViewById(client, static_cast<int32_t>(object)));
      if (!view) return false;
      // The windows are tiled again only when the view's frame says that its cell was cleared. The
      // drop counts as accepted either way.
      if (view->ClearFrameTileCell()) TileChildWindows(screen, cell);
      return true;
    }
    case kDropStudyList:
      SLmanagerOpenSelected(reinterpret_cast<CSLmanager *>(object), cell, screen);
      return true;
    case kDropStudyListAlternate:
      SLmanagerOpenSelectedAlternate(reinterpret_cast<CSLmanager *>(object), cell, screen);
      return true;
    default:
      return false;
  }
}

void CQyMainFrame::MoveFramesToScreen(SLnode *series, int32_t screen) {
  auto *node = dynamic_cast<CMMseriesNode *>(series);
  // A null node, a node that is not a series and a series without an open document all end as a
  // null doc, so one test covers them.
  auto *doc = node ? dynamic_cast<CQyWinDoc *>(node->GetDocument()) : nullptr;
  if (!doc || screen < 0 || screen >= MultiMonGetScreenCount()) return;
  doc->MoveFramesToScreen(screen);
}

bool CQyMainFrame::OpenNode(SLnode *node) {
  return m_pStudyList && SLmanagerOpenNode(m_pStudyList, node);
}

void CQyMainFrame::UpdateContrastBars(float width, float center) {
  CQyMainFrameParts &p = *m_parts;
  // The bars come from a maker that can be replaced, so each is checked for its class. A missing
  // bar or one of another class is passed over, and the other bar is still updated.
  if (auto *wl =
          dynamic_cast<CMMwindowLevelBar *>(p.dockingBars[CQyMainFrameParts::kWindowLevelBar]))
    wl->SetFromImage(width, center);
  if (auto *lut = dynamic_cast<CMMlutCorrectionBar *>(p.dockingBars[CQyMainFrameParts::kLutBar]))
    lut->Update();
}

void CQyMainFrame::UpdateContrastBars(CMMwindowLevel *state, float width, float center) {
  auto *wl =
      dynamic_cast<CMMwindowLevelBar *>(m_parts->dockingBars[CQyMainFrameParts::kWindowLevelBar]);
  // The pointers are compared, not the values: two views with equal window values still have
  // separate states, and only the state on show may move the bar.
  if (state && wl && wl->GetState() == state) UpdateContrastBars(width, center);
}

void CQyMainFrame::ReleaseContrastBars(HWND view) {
  CQyMainFrameParts &p = *m_parts;
  if (auto *wl =
          dynamic_cast<CMMwindowLevelBar *>(p.dockingBars[CQyMainFrameParts::kWindowLevelBar]))
    wl->LetGoOfView(view);
  if (auto *lut = dynamic_cast<CMMlutCorrectionBar *>(p.dockingBars[CQyMainFrameParts::kLutBar]))
    lut->LetGoOfView(view);
}

void CQyMainFrame::InvalidateAllSeriesViews() {
  forEachSeriesView([](CView *view) {
    if (view->GetSafeHwnd()) view->Invalidate(TRUE);
  });
}

void CQyMainFrame::OnToolbarDropDown(NMHDR *pNMHDR, LRESULT *pResult) {
  const auto *nm = reinterpret_cast<const NMTOOLBARA *>(pNMHDR);
  *pResult = TBDDRET_DEFAULT;
  // The notification's idFrom is the toolbar and iItem the command of the button. The palette runs
  // modally, so this handler returns to the toolbar only after the choice has been made and
  // applied.
  DropDownPalette(static_cast<UINT>(nm->hdr.idFrom), static_cast<UINT>(nm->iItem));
}

void CQyMainFrame::DropDownPalette(UINT toolbarId, UINT command) {
  const int32_t slot = toolbarId == kStandardToolbarId  ? kToolbarStandard
                       : toolbarId == kGraphicToolbarId ? kToolbarGraphic
                                                        : -1;
  CToolBar *bar = GetToolBar(slot);
  if (!bar) return;
  RECT button{};
  // A zero answer means that the toolbar has no button for this command, so there is no place to
  // open a palette.
  if (!bar->SendMessage(TB_GETRECT, command, reinterpret_cast<LPARAM>(&button))) return;
  // The button's lower left corner, turned into screen coordinates, is where the palette opens.
  POINT below{button.left, button.bottom};
  bar->ClientToScreen(&below);
  const CPoint at(below);
  const BOOL big = QyGetMainFrameHooks().bigToolbars && QyGetMainFrameHooks().bigToolbars();
  int32_t value = 0;

  switch (command) {
    case kCmdDrawColor: {
      CQyUIColorGrid grid(at, this);
      COLORREF colour = 0;
      // A cancelled grid, or one closed without a colour, leaves the current colour and the button
      // as they were.
      if (grid.DoModal() != IDOK || !grid.GetChosenColor(&colour)) return;
      // The member is set first because UpdateColorSwatch paints from it. The command is posted,
      // not sent, so it runs after the toolbar's notification has returned and finds the new
      // colour in place.
      m_crDrawColor = colour;
      UpdateColorSwatch();
      GRsetCurrentColor(colour);
      PostMessage(WM_COMMAND, kCmdDrawColor);
      return;
    }
    case kCmdLineWidth:
    case kCmdArrowStyle:
    case kCmdTextSize: {
      std::unique_ptr<CMMiconPalette> palette;
      // This points at the member belonging to the command, so the three palettes share the code
      // that offers the present value and stores the new one. A cancelled palette returns before
      // the member is written.
      int32_t *setting = nullptr;
      if (command == kCmdLineWidth) {
        palette = std::make_unique<CMMlineWidthPalette>(at, big, this);
        setting = &m_nLineWidthIndex;
      } else if (command == kCmdArrowStyle) {
        palette = std::make_unique<CMMarrowStylePalette>(at, big, this);
        setting = &m_nArrowStyle;
      } else {
        palette = std::make_unique<CMMtextSizePalette>(at, big, this);
        setting = &m_nTextSizeIndex;
      }
      palette->SetChoice(*setting);
      if (palette->DoModal() != IDOK || !palette->GetChoice(&value)) return;
      *setting = value;
      if (command == kCmdLineWidth) {
        SetLineWidthIcon(value);
        GRsetLineWidthIndex(value);
      } else if (command == kCmdArrowStyle) {
        SetArrowStyleIcon(value);
        GRsetArrowStyle(value);
      } else {
        SetTextSizeIcon(value);
        GRsetTextSizeIndex(value);
      }
      PostMessage(WM_COMMAND, command);
      return;
    }
    case kCmdSizeMode: {
      auto *view = dynamic_cast<CMMview *>(GetActiveChildView());
      CIrc *tile = view ? view->GetCurrentTile() : nullptr;
      // The size mode belongs to a view's current tile, so without one there is nothing to
      // preselect and no palette opens.
      if (!tile) return;
      CMMchoiceDlg choice(at, big, this);
      choice.SetChoice(tile->GetZoomMode());
      if (choice.DoModal() != IDOK || !choice.GetChoice(&value)) return;
      view->SetZoomMode(value);
      return;
    }
    case kCmdTile: {
      int32_t columns0 = -1, rows0 = -1;
      // The palette is preselected from screen 0, even when the other screens store different
      // layouts.
      MMgetTileMode(&columns0, &rows0, 0);
      CMMtileModePalette palette(at, big, this);
      palette.SetChoice(columns0, rows0);
      int32_t columns = 0, rows = 0;
      if (palette.DoModal() != IDOK || !palette.GetChoice(&columns, &rows)) return;
      if (!TileChoiceChanges(columns, rows)) return;
      const int32_t n = MultiMonGetScreenCount();
      int32_t lastColumns = -1, lastRows = -1;
      // The last screen decides how far the choice reaches. If it stores (-1, -1), a choice of (2,
      // 1) goes to every screen; otherwise ApplyTileLayout stores it for the active view's screen,
      // or for all without an active view.
      MMgetTileMode(&lastColumns, &lastRows, n - 1);
      if (lastColumns == -1 && lastRows == -1)
        SetTileLayout(n, columns, rows);
      else
        ApplyTileLayout(columns, rows);
      Retile();
      return;
    }
    default:
      return;
  }
}

bool CQyMainFrame::TileChoiceChanges(int32_t columns, int32_t rows) {
  for (int32_t s = 0; s < MultiMonGetScreenCount(); ++s) {
    int32_t c = -1, r = -1;
    MMgetTileMode(&c, &r, s);
    if (c != columns || r != rows) return true;
    // Here c and r already equal the choice, so testing r is the same as testing rows. A screen in
    // full-tile mode makes any choice without a -1 count as a change, even when the stored numbers
    // match.
    if (MMisFullTileMode(s) && columns != -1 && r != -1) return true;
  }
  return false;
}

namespace {
// In the order a drop takes them.
constexpr UINT kDropFormats[] = {CQyMainFrame::kDropStudyList,
                                 CQyMainFrame::kDropStudyListAlternate, CQyMainFrame::kDropView};
}  // namespace

DROPEFFECT CQyFrameDropTarget::OnDragOver(CWnd *, COleDataObject *pDataObject, DWORD,
                                          CPoint point) {
  bool offered = false;
  for (UINT f : kDropFormats)
    offered |= pDataObject->IsDataAvailable(static_cast<CLIPFORMAT>(f)) != FALSE;
  // The position is tested only when one of the known formats is offered, so a foreign object is
  // refused wherever it is held.
  return offered && m_frame->CanDropAt(point) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

BOOL CQyFrameDropTarget::OnDrop(CWnd *, COleDataObject *pDataObject, DROPEFFECT, CPoint point) {
  // The first format on offer decides. If its data cannot be read or the drop is refused, the
  // later formats are not tried.
  for (UINT f : kDropFormats) {
    const auto format = static_cast<CLIPFORMAT>(f);
    if (!pDataObject->IsDataAvailable(format)) continue;
    // The returned memory belongs to this method. What is needed is copied out of it, and it is
    // freed before DropAt runs.
    HGLOBAL data = pDataObject->GetGlobalData(format);
    if (!data) return FALSE;
    UINT_PTR object = 0;
    bool read = false;
    if (f == CQyMainFrame::kDropView) {
      int32_t serial = 0;
      read = MMreadDropBlock(data, &serial);
      // Going through the unsigned 32-bit type keeps the upper half of the wider value clear, and
      // DropAt casts back to the same serial. A serial of 0 would be taken there as no object and
      // refused.
      object = static_cast<UINT_PTR>(static_cast<uint32_t>(serial));
    } else {
      CSLmanager *window = nullptr;
      read = MMreadDropBlock(data, &window);
      object = reinterpret_cast<UINT_PTR>(window);
    }
    ::GlobalFree(data);
    return read && m_frame->DropAt(object, f, point) ? TRUE : FALSE;
  }
  return FALSE;
}

void CQyViewCommandHost::ShowLayoutPickerForView(CMMviewMosaic *view) {
  m_frame->ShowLayoutPickerForView(view);
}
void CQyViewCommandHost::ShowDrawingBar() { m_frame->ShowDrawingBar(true); }
void CQyViewCommandHost::SetSizeModeButtonIcon(int32_t mode) {
  m_frame->SetSizeModeButtonIcon(mode);
}
void CQyViewCommandHost::ShowStatusMessage(UINT stringId) {
  m_frame->SetStatusMessage(stringId, false);
}

CControlBar *QyMakeViewerBar(CFrameWnd *frame, UINT templateId, UINT barId) {
  // The frame names its bars by their own templates; the viewer's bars
  // have theirs in the viewer's library.
  struct Row {
    UINT frameTemplate, barTemplate;
  };
  constexpr Row kBars[] = {{CQyMainFrame::kWindowLevelBarTemplate, IDD_MM_WINDOW_LEVEL_BAR},
                           {CQyMainFrame::kLutBarTemplate, IDD_MM_LUT_CORRECTION_BAR},
                           {CQyMainFrame::kMosaicBarTemplate, IDD_MM_NAVIGATION_BAR}};
  for (const Row &row : kBars) {
    if (row.frameTemplate != templateId) continue;
    std::unique_ptr<CQyUIDialogBar> bar;
    if (templateId == kBars[0].frameTemplate)
      bar = std::make_unique<CMMwindowLevelBar>();
    else if (templateId == kBars[1].frameTemplate)
      bar = std::make_unique<CMMlutCorrectionBar>();
    else
      bar = std::make_unique<CMMmosaicBar>();
    // Until the bar is released, the smart pointer owns it, so a failed creation deletes it on
    // return.
    if (!bar->Create(frame, row.barTemplate, WS_CHILD | WS_VISIBLE | CBRS_RIGHT | CBRS_BORDER_LEFT,
                     barId))
      return nullptr;
    // The bar deletes itself with its window from here on. The flag is set only after a successful
    // creation, directly before the pointer is given up, so that the bar never has two owners.
    bar->m_bAutoDelete = TRUE;
    return bar.release();
  }
  return nullptr;
}

void CQyMainFrame::UpdateMemoryPane() {
  CMMstatusBar &status = m_parts->statusBar;
  const int pane = status.GetSafeHwnd() ? status.CommandToIndex(kCmdMemoryStatus) : -1;
  if (pane < 0) return;
  // The counter is in bytes and the division drops the remainder. 10485760 bytes make 10240 and
  // show as 10240K, while 12582912 bytes make 12288 and show as 12.0M.
  const int64_t kilobytes = MMgetMemoryCounters().GetCounter(CMMmemoryCounters::kTotal) / 1024;
  CString size;
  if (kilobytes <= kMemoryKilobytesShown)
    size.Format("%lldK", static_cast<long long>(kilobytes));
  else
    size.Format("%.1fM", static_cast<double>(kilobytes) / 1024.0);
  CString format, text;
  // The pane's command identifier is also the identifier of its format string, which takes the
  // size as text first and the free percentage as an int second.
  format.LoadString(kCmdMemoryStatus);
  text.Format(format, static_cast<const char *>(size), static_cast<int>(BAgetFreeMemoryPercent()));
  status.SetPaneText(pane, text);
}

void CQyMainFrame::OnNewWindow() { NewWindow(nullptr); }

void CQyMainFrame::NewWindow(CView *view) {
  const bool wait = AfxGetApp() != nullptr;
  if (wait) BeginWaitCursor();
  CMDIChildWnd *active = MDIGetActive();
  CDocument *doc = nullptr;
  if (view)
    doc = view->GetDocument();
  else if (auto *child = dynamic_cast<CQyChildWnd *>(active))
    doc = child->GetActiveDocument();
  if (!doc) {
    // The wait cursor ends before the message box opens, so the user answers it with the normal
    // pointer.
    if (wait) EndWaitCursor();
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
    return;
  }
  auto *series = dynamic_cast<CQyWinDoc *>(doc);
  // A document of another class, or a series document without its image list, gives no template.
  // No window is then made, and the method just restores the cursor.
  CDocTemplate *tmpl = series && series->GetImageList() ? series->GetDocTemplate() : nullptr;
  CFrameWnd *made = tmpl ? tmpl->CreateNewFrame(series, active) : nullptr;
  if (made) {
    // The frame gets its initial update first, so its view is set up by the time it is fetched
    // below and the series is attached to it.
    tmpl->InitialUpdateFrame(made, series, TRUE);
    // The whole series from its first image, as the first window shows it.
    const int32_t option = 1;
    if (auto *shown = dynamic_cast<CQySeriesViewLink *>(made->GetActiveView()))
      shown->AttachSeries(series->GetImageList(), nullptr, option);
    // This comes after the attachment, when the new window's view already has its series. The
    // frame is then made active before all windows are tiled, so the tiling takes it in.
    series->ReattachImagesToLastView();
    ActivateChild(made);
    TileChildWindows(-1, -1);
  }
  if (wait) EndWaitCursor();
}
