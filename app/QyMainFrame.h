// The program's main window: the MDI frame that owns the subclassed MDI
// client, the customisable toolbars, the viewer's docking bars, the status
// bar, the study-list window, the report manager and the viewer's node
// factory. It is the viewer's shell (MMshell) and display host. The
// application object builds it, creates its window (BuildTitleAndMenus),
// then runs PostCreate; closing the window stops the pixel reader and
// releases what OnCreate and PostCreate made. UI thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/QyLocalizerLines.h"
#include "platform/mfc/afxwin.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMdisplayHost.h"

class CControlBar;
class CMMlocalizerManager;
class CRPmanager;
class CQyMainFrameParts;
class CSLmanager;
class CStatusBar;
class CToolBar;

// The report manager as the main frame keeps it: made (one reference more)
// in the post-create step, initialised with the study list and the frame,
// terminated and released at shut-down. Tests may hand the frame another.
using QyReportManagerGetter = CRPmanager *(*)();
// Null restores the report manager's own singleton (CRPmanager::GetInstance).
void QySetReportManagerGetter(QyReportManagerGetter getter);

// The viewer's docking bars (window/level, LUT correction, mosaic), made by
// the bars' module as children of frame; each deletes itself with its
// window (m_bAutoDelete). Without a maker the frame has none; a maker that
// answers null fails the frame's creation.
using QyDockingBarMaker = CControlBar *(*)(CFrameWnd *frame, UINT templateId, UINT barId);
void QySetDockingBarMaker(QyDockingBarMaker maker);
// commands
// The viewer's bars for the frame's templates of the window/level, LUT
// correction and mosaic navigation bars; null for another template or when it cannot be made.
CControlBar *QyMakeViewerBar(CFrameWnd *frame, UINT templateId, UINT barId);

// The mouse modes' settings as the frame loads and saves them: "WL",
// "Roaming", "Zoom" and "Stack Navigation" below the settings root.
struct QyModeSettings {
  uint32_t wlFlags = 30;
  int32_t wlSizeValue = 256;   // 256..1024
  int32_t wlAcceleration = 4;  // 1..7, as the other accelerations
  int32_t roamingFlags = 1;
  int32_t zoomFlags = 1;
  int32_t zoomAcceleration = 4;
  int32_t stackFlags = 1;
  int32_t stackAcceleration = 4;
};

class CQyMainFrame;
// What the frame reaches in parts of the shell built elsewhere; each unset
// one does nothing (or answers no).
struct QyMainFrameHooks {
  // The viewer-wide settings of the screens (read before anything else).
  void (*loadViewerSettings)() = nullptr;
  // "Big Toolbars", "WorkspaceColor" and "Screen Pixel Size Y" of those
  // settings.
  bool (*bigToolbars)() = nullptr;
  bool (*workspaceColor)() = nullptr;
  float (*screenPixelSizeY)() = nullptr;
  // The series document's settings.
  void (*loadDocumentSettings)() = nullptr;
  void (*saveDocumentSettings)() = nullptr;
  // Registers the viewer windows' class (cursor 6001).
  void (*registerViewClass)() = nullptr;
  // The application's series child frame class.
  CRuntimeClass *seriesFrameClass = nullptr;
  // Reports why the window could not be made (one line of start-up's);
  // unset, the frame writes the cause on standard error itself.
  void (*startupError)(const char *cause) = nullptr;
};
void QySetMainFrameHooks(const QyMainFrameHooks &hooks);
const QyMainFrameHooks &QyGetMainFrameHooks();
// The cine timer's period in milliseconds.
UINT QyGetCinePeriod();
// Deletes the separators of popup that are first, last or follow another.
void QyRemoveRedundantSeparators(HMENU popup);

// commands
// Starts "RuViriver" of the bin folder when it is a regular file this user
// may run; its process id, or -1.
pid_t QyStartScanner();
// Starts program from its own argument vector, without waiting; a thread
// reaps it when it ends. Its process id, or -1.
pid_t QySpawnReaped(const char *program);
// timers and messages
// What the activity animation asks of the series windows; unset, the
// application's child frames and views are asked (tests set their own).
struct QyActivityHooks {
  // Whether window is a series child frame whose active view shows a
  // series with an image file still open.
  bool (*isFrameLoading)(CWnd *window) = nullptr;
  // Tells each viewer view of the frame's document that its activity
  // display starts (1) or ends (2).
  void (*setProgressActive)(CWnd *frame, int32_t state) = nullptr;
};
void QySetActivityHooks(const QyActivityHooks &hooks);
// end of timers and messages

class CQyMainFrame : public CMDIFrameWnd, public MMshell, public CMMdisplayHost {
  DECLARE_DYNAMIC(CQyMainFrame)
 public:
  // While the program starts, a command handed over by another start is
  // kept (it is answered as taken at once) and carried out when the start
  // ends, whatever box the start shows meanwhile.
  void HoldHandedCommands(bool hold);

  // Called once OnCreate has built the bars, with the frame.
  using CreateCallback = void (*)(CQyMainFrame *frame);

  // The toolbars, by slot.
  enum Toolbar : int32_t {
    kToolbarStandard = 0,
    kToolbarGraphic = 1,
    kToolbarProcessing = 2,
    kToolbarMosaic = 3,
    kToolbarMouse = 4,
    kToolbarAdvanced = 5,
    kToolbarCount = 6
  };

  // Commands the frame handles itself.
  enum : UINT {
    kCmdOpenSelection = 38024,
    kCmdScanMedia = 38195,
    kCmdWorklist = 38156,
    kCmdTile = 38183,
    kCmdSizeMode = 38159,
    kCmdDrawColor = 38048,
    kCmdLineWidth = 38149,
    kCmdArrowStyle = 38146,
    kCmdTextSize = 38138,
    kCmdMemoryStatus = 38182,
    kCmdAnnotationMouse = 38083,
    kCmdAnnotationAllImages = 38084,
    kCmdDropToolAfterShape = 38089,
    kCmdFocusMosaicBar = 38080,
    kCmdMinimize = 38161,
    kCmdCloseDocuments = 38135,
    kCmdCloseSelection = 38025,
    // The help commands: each opens the help file.
    kCmdHelpIndex = 57667,
    kCmdHelpFinder = 57669,
    kCmdHelp = 57670,
    kCmdHelpUsing = 57671,
    kCmdNoActionFirst = 39001,  // enabled, nothing to do in the frame
    kCmdNoActionLast = 39128,
  };

  // commands
  enum : UINT {
    // Handled by an active view; the frame disables them without one.
    kCmdImportFiles = 38033,
    kCmdStatistics = 38125,
    kCmdHistogram = 38126,
    kCmdComposePage = 38147,
    kCmdTimeActivity = 38148,
    kCmdFullScreen = 38150,
    kCmdShowAllFrames = 38151,
    kCmdDicomConsole = 38179,
    kCmdMemoryDetails = 38181,
    // Commands of tools this system does not have: enabled, no action.
    kCmdSpareA = 6441,
    kCmdMprMip = 38070,
    kCmdOrthoView = 38127,
    kCmdSpareB = 38130,
    kCmdSpareC = 38131,
    kCmdFusion = 38190,
    // Menu items of tools this system does not have: the menus drop them.
    kCmdExportStudy = 38069,
    kCmdBurnCd = 38157,
    kCmdFreeRotation = 38046,
    // The bars' switches.
    kCmdStandardToolbar = 38129,
    kCmdDrawingToolbar = 38088,
    kCmdProcessingToolbar = 38186,
    kCmdMosaicToolbar = 38188,
    kCmdMouseToolbar = 38185,
    kCmdAdvancedToolbar = 38128,
    kCmdWindowLevelBar = 38078,
    kCmdLutBar = 38079,
    kCmdMosaicBar = 38081,
    // Synchronisation, the scanner, a second window on a series.
    kCmdSynchro = 38054,
    kCmdStackStrict = 38165,
    kCmdStackFree = 38169,
    kCmdScanner = 38175,
    kCmdNewWindow = 57648,
    // Localizer lines: the current plane, the first and last, all.
    kCmdLocalizerCurrent = 38189,
    kCmdLocalizerFirstLast = 38174,
    kCmdLocalizerAll = 38172,
  };
  // The viewer's docking bars: the frame's dialog templates for them and
  // their control-bar ids.
  enum : UINT { kWindowLevelBarTemplate = 6015, kLutBarTemplate = 6016, kMosaicBarTemplate = 6024 };
  enum : UINT { kWindowLevelBarId = 59398, kLutBarId = 59399, kMosaicBarId = 59400 };
  // The toolbars whose buttons drop a palette down.
  enum : UINT { kStandardToolbarId = 59401, kGraphicToolbarId = 59396 };
  // Private clipboard formats dropped on the MDI client.
  enum : UINT { kDropView = 514, kDropStudyListAlternate = 524, kDropStudyList = 525 };

  CQyMainFrame();
  ~CQyMainFrame() override;

  // --- creation (the application object's steps) ---
  // BuildTitleAndMenus without callback and icons.
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
  // Loads the frame from resource 128 with its title, prunes the menu of
  // the commands this system does not offer and tells the toolbars where
  // their context menus come from. The platform's LoadFrame result; the
  // pruning runs only when it succeeded. On FALSE the frame object is
  // deleted (as a failed window deletes its frame) and the cause was
  // reported (QyMainFrameHooks::startupError).
  BOOL BuildTitleAndMenus(DWORD style, CWnd *parent, CCreateContext *context,
                          CreateCallback callback, HICON bigIcon, HICON smallIcon);
  // Creates the study-list window and the report manager: 0, or -1 when
  // either fails.
  int PostCreate();
  // No drive is opened or locked here: always null.
  HANDLE OpenProgramDrive();

  // --- services ---
  // The string's text in the status bar's message pane, after a 500 Hz
  // beep of 100 ms when beep is set.
  void SetStatusMessage(UINT stringId, bool beep) override;
  // Hands path to the study list's open-file entry; 0.
  int OpenFile(const char *path);
  // The file-open command (the application object routes 57601 here).
  void OnFileOpen();
  // The study-list window, null before PostCreate and after OnDestroy.
  CSLmanager *GetStudyList() const { return m_pStudyList; }
  // PrepareToClose, then the window goes.
  BOOL DestroyWindow() override;
  // Stops the reader's work and closes every series window; once.
  void PrepareToClose();
  // Views store their windows, the application closes its documents, and
  // every child frame left gets a close message.
  void CloseAllSeriesWindows();
  // After asking (string 6007, when ask) closes every series window with
  // the reader's work cancelled, then refreshes the study list (when
  // refreshList; a full refresh for refresh 1). False when the user
  // declined.
  bool CloseAllAndRefresh(int32_t refresh, bool ask, bool refreshList);
  // Lets each viewer view store its frames' window values.
  void StoreViewStates();
  // Reads and writes the frame's settings (mouse modes, copy settings,
  // overlay switch, open options, tile layouts ...).
  void LoadSettings();
  void SaveSettings();

  // --- toolbar icons ---
  // Replaces the image of command's button on toolbar slot with the group
  // icon iconId; the image index replaced (0 included), -1 when the bar,
  // the button or the icon is missing.
  int32_t SwapButtonIcon(int32_t slot, UINT command, UINT iconId);
  // The tile-mode button's icon for (columns, rows); 0 for none.
  static UINT TileModeIcon(int32_t columns, int32_t rows);
  // Size mode 0, 1, 2 of the size-mode button.
  void SetSizeModeButtonIcon(int32_t mode);
  // Shows (refreshing its colour and palette buttons) or hides the drawing
  // toolbar.
  void ShowDrawingBar(bool show);
  // Paints the drawing colour into the colour button's picture.
  void UpdateColorSwatch();
  // The drawing toolbar's palette buttons from the current settings.
  void SetLineWidthIcon(int32_t index);
  void SetArrowStyleIcon(int32_t style);
  void SetTextSizeIcon(int32_t index);
  // The grid pickers at the mouse cursor: one for a view's mosaic (the
  // view gets "WM_QYVU_VIEWMOSAICCUSTOM_SET"), one for the tile layout (the
  // frame gets "WM_QYVU_TILEMODECUSTOM_SET").
  void ShowLayoutPickerForView(CWnd *view);
  void ShowLayoutPicker();
  // Stores the tile layout of screen (the configured screen count: every
  // screen); (0, 0) is the full tile. The viewer's shell interface fixes
  // the order of the arguments: screen first.
  void SetTileLayout(int32_t screen, int32_t columns, int32_t rows) override;
  // The tile layout picker at a screen point.
  void ShowGridSizePicker(POINT at) override;

  // --- MMshell ---
  HWND GetMainWindow() override { return GetSafeHwnd(); }
  bool IsClosingAllDocuments() override { return m_bClosingAllDocuments != 0; }
  void SetClosingAllDocuments(bool closing) { m_bClosingAllDocuments = closing ? 1 : 0; }
  void TileChildWindows(int32_t screen, int32_t position) override;
  void SetTileModeButtonIcon(int32_t columns, int32_t rows) override;
  void RequestCloseOtherPatients(SLnode *patient, bool remove) override;
  CSLmanager *GetStudyListManager() override { return m_pStudyList; }
  void ShowStudyList() override;
  CMMview *FindView(int32_t serial) override;
  // --- series documents ---
  // An empty child frame of the last template 131 (prompt without one),
  // activated unless a frame with a view lies above it. Screen and position
  // are the tiling's.
  MMseriesFrame *OpenEmptySeriesFrame(int32_t screen, int32_t position) override;
  // The series' document by the best series template, in the node's frame.
  MMseriesDocument *OpenSeriesDocument(MMseriesFrame *frame, SLnode *seriesNode) override;
  // A series' study read completely: the study slideshow's timer.
  void ArmStudySlideshow() override { ArmSlideshowTimer(); }
  // --- end of series documents ---
  // Cine: the frame's timer 1 plays every listed view.
  UINT_PTR StartCine(HWND view, int32_t divisor) override;
  bool StopCine(HWND view) override;
  bool ChangeCineRate(HWND view, int32_t delta) override;

  // --- timers and messages ---
  // The frame's timers.
  enum : UINT_PTR { kTimerCine = 1, kTimerActivity = 2, kTimerRestore = 11, kTimerSlideshow = 13 };
  // Study navigation: the previous and next series (the latter also starts
  // and stops the slideshow).
  enum : UINT { kCmdDisplayPrevious = 38196, kCmdDisplayNext = 38197 };
  // Bit 0 of the activity flags: the reader is busy.
  enum : uint8_t { kActivityReader = 1 };
  // The view's cine divisor plus delta within 1..7; false when the view
  // plays no cine.
  bool ChangeCineSpeed(HWND view, int32_t delta);
  // Sets flags and starts the activity timer (2) when it is not running.
  void StartActivity(uint8_t flags);
  // Lets frame show the activity animation in its small icon (bitmap 6401
  // when alternate, else 6297), while it is loading; the frame animated
  // before gets its icon back.
  void SetAnimatedFrame(CWnd *frame, bool alternate);
  // Ends the animation when frame is the animated one.
  void StopAnimation(CWnd *frame);
  // Whether window is a series window still reading its images.
  bool IsFrameLoading(CWnd *window);
  // The animated frame, null once its window has gone.
  CWnd *GetAnimatedFrame();
  // Starts the slideshow timer (13) while the slideshow runs.
  void ArmSlideshowTimer();
  bool IsSlideshowRunning() const { return m_bSlideshow != 0; }
  // Study navigation, as the commands run them.
  LRESULT DisplayNext();
  void DisplayPrevious();
  // --- end of timers and messages ---

  // --- CMMdisplayHost ---
  bool GetShowOverlay() override { return m_bShowOverlay != 0; }
  float GetScreenPixelSizeY() override;
  bool GetWorkspaceColor() override;
  void InvalidateSeriesViews(HWND except) override;
  void GetCopySettings(int32_t *allFrames, int32_t *windowInfo, int32_t *frameInfo) override;

  // commands
  // Stores (columns, rows) for the screen of the active view's frame, or
  // for every screen without an active view; (-1, -1) always for every
  // screen.
  void ApplyTileLayout(int32_t columns, int32_t rows);
  // Whether a drop at point (frame client coordinates) lands on a tile cell
  // of the MDI client or on a screen in full-tile mode.
  virtual bool CanDropAt(POINT point);
  // Hands a dropped object to the cell under point: for kDropView the
  // view's serial number, for the study-list formats the study-list
  // window. False for another format, no object or a point off the
  // visible MDI client.
  virtual bool DropAt(UINT_PTR object, UINT format, POINT point);
  void MoveFramesToScreen(SLnode *series, int32_t screen) override;
  // Whether the study list opened node.
  bool OpenNode(SLnode *node);
  // The window/level bar takes (width, center) of the image a view drags;
  // the LUT-correction bar refreshes.
  void UpdateContrastBars(float width, float center);
  // The same for a drag of state, only while the bars show that state (an
  // idle pass may not yet have moved them to the dragged view).
  void UpdateContrastBars(CMMwindowLevel *state, float width, float center) override;
  // A view's window goes (null: the frame itself): the contrast bars let go
  // of what they show of it at once, before its images can go.
  void ReleaseContrastBars(HWND view);
  // Repaints every view of every series window.
  void InvalidateAllSeriesViews();
  // The memory pane: the viewer's pixel memory and the free share.
  void UpdateMemoryPane();
  // A second window on the series of view (null: of the active child
  // frame), tiled with the others; the command-failure prompt without a
  // series document there.
  void NewWindow(CView *view);
  // Opens the palette under the button that dropped it down and applies
  // the choice.
  void DropDownPalette(UINT toolbarId, UINT command);
  // Whether a tile-mode palette's choice differs from what some screen
  // stores.
  bool TileChoiceChanges(int32_t columns, int32_t rows);

  // The active view of the active child frame, or null.
  CView *GetActiveChildView();

  // localizer
  // The reference-line manager, made on first use; null without memory.
  CMMlocalizerManager *GetLocalizerManager();
  // Deletes it (every series window closed, the frame going).
  void DeleteLocalizerManager();
  QyLocalizerSwitches GetLocalizerSwitches() const;
  // Each flips its switch (commands 38189, 38174, 38172). Turned off, the
  // switch's planes go (the views showing them redrawn); turned on, the
  // active series view publishes its planes again.
  void ToggleLocalizerCurrent();
  void ToggleLocalizerFirstLast();
  void ToggleLocalizerAll();
  int32_t m_bLocalizerCurrent = 0;
  int32_t m_bLocalizerFirstLast = 0;
  int32_t m_bLocalizerAll = 0;
  afx_msg void OnLocalizerCurrent() { ToggleLocalizerCurrent(); }
  afx_msg void OnLocalizerFirstLast() { ToggleLocalizerFirstLast(); }
  afx_msg void OnLocalizerAll() { ToggleLocalizerAll(); }
  afx_msg void OnUpdateLocalizerCurrent(CCmdUI *pCmdUI) { pCmdUI->SetCheck(m_bLocalizerCurrent); }
  afx_msg void OnUpdateLocalizerFirstLast(CCmdUI *pCmdUI) {
    pCmdUI->SetCheck(m_bLocalizerFirstLast);
  }
  afx_msg void OnUpdateLocalizerAll(CCmdUI *pCmdUI) { pCmdUI->SetCheck(m_bLocalizerAll); }
  // end localizer
  // Makes frame the active child (WM_MDIACTIVATE to the MDI client).
  void ActivateChild(CWnd *frame);
  // The MDI client's window rectangle (empty without one).
  void GetMDIClientRect(RECT *rect);

  // The status bar, the toolbars and the MDI client (null before OnCreate).
  CStatusBar *GetStatusBar();
  CToolBar *GetToolBar(int32_t slot);
  CWnd *GetMDIClientWnd();

  QyModeSettings m_modes;

  // --- drawing settings read by the drawing bar and the views ---
  COLORREF m_crDrawColor = 255;
  int32_t m_nLineWidthIndex = 0;
  int32_t m_nArrowStyle = 0;
  int32_t m_nTextSizeIndex = 0;
  int32_t m_bShowOverlay = 1;
  int32_t m_bCopyAllFrames = 1;
  int32_t m_bCopyWindowInfo = 1;
  int32_t m_bCopyFrameInfo = 1;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSysColorChange();
  afx_msg LRESULT OnPixelRead(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPixelReadState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCloseOtherPatients(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTileModeCustomSet(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnShowActiveSeries(WPARAM wParam, LPARAM lParam);
  afx_msg void OnOpenSelection();
  afx_msg void OnUpdateOpenSelection(CCmdUI *pCmdUI);
  afx_msg void OnScanMedia();
  afx_msg void OnTile();
  // Tiles the active series window's screen, else every screen, as stored.
  void Retile();
  int32_t ActiveFrameScreen();
  afx_msg BOOL OnToggleBar(UINT nID);
  afx_msg void OnUpdateToggleBar(CCmdUI *pCmdUI);
  afx_msg void OnUpdateMemoryStatus(CCmdUI *pCmdUI);
  afx_msg void OnUpdateDisabled(CCmdUI *pCmdUI);
  afx_msg void OnAnnotationMouse();
  afx_msg void OnUpdateAnnotationMouse(CCmdUI *pCmdUI);
  afx_msg void OnAnnotationAllImages();
  afx_msg void OnUpdateAnnotationAllImages(CCmdUI *pCmdUI);
  afx_msg void OnDropToolAfterShape();
  afx_msg void OnUpdateDropToolAfterShape(CCmdUI *pCmdUI);
  afx_msg void OnFocusMosaicBar();
  afx_msg void OnMinimize();
  afx_msg void OnCloseDocuments();
  afx_msg void OnCloseSelection();
  afx_msg void OnHelpFile();
  afx_msg void OnNothing() {}
  afx_msg void OnNothingRange(UINT) {}
  afx_msg LRESULT OnDdeExecute(WPARAM wParam, LPARAM lParam);
  // commands
  afx_msg void OnSynchro();
  afx_msg void OnUpdateSynchro(CCmdUI *pCmdUI);
  afx_msg void OnStackStrict();
  afx_msg void OnUpdateStackStrict(CCmdUI *pCmdUI);
  afx_msg void OnStackFree();
  afx_msg void OnUpdateStackFree(CCmdUI *pCmdUI);
  afx_msg void OnScanner();
  afx_msg void OnWorklist();
  afx_msg void OnUpdateWorklist(CCmdUI *pCmdUI);
  afx_msg void OnImportFiles();
  afx_msg void OnNewWindow();
  afx_msg void OnToolbarDropDown(NMHDR *pNMHDR, LRESULT *pResult);
  // timers and messages
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg BOOL OnQueryNewPalette();
  afx_msg LRESULT OnPseudoColorChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnNewWindowMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDisplayNext();
  afx_msg void OnDisplayPrevious();
  afx_msg void OnUpdateDisplayNext(CCmdUI *pCmdUI);
  afx_msg void OnUpdateDisplayPrevious(CCmdUI *pCmdUI);
  // Kills the timers and ends the animation and the reading pause (the
  // frame is going).
  void EndTimers();
  // end of timers and messages
  DECLARE_MESSAGE_MAP()

  // The colour-depth warning on a 16-bit display.
  void CheckColorDepth();

 private:
  friend class CQyMainFrameParts;
  std::unique_ptr<CQyMainFrameParts> m_parts;  // bars, client, drop target, timers
  CSLmanager *m_pStudyList = nullptr;
  CRPmanager *m_pReportManager = nullptr;
  int32_t m_bClosePrepared = 0;
  int32_t m_nSizeModeIcon = 0;
  int32_t m_nTileModeIcon = 0;
  int32_t m_bClosingAllDocuments = 0;
  // timers and messages
  UINT_PTR m_nRestoreTimer = 0;    // timer 11 while minimised
  UINT_PTR m_nSlideshowTimer = 0;  // timer 13 while armed
  int32_t m_bSlideshow = 0;
  int32_t m_bReaderBusy = 0;
  CWnd *m_pAnimatedFrame = nullptr;  // the child frame whose icon animates
  bool m_bHoldDde = false;
  std::vector<std::pair<WPARAM, LPARAM>> m_heldDde;  // WM_DDE_EXECUTE kept while starting
  // end of timers and messages
  // localizer
  struct LocalizerManagerDelete {
    void operator()(CMMlocalizerManager *manager) const;
  };
  std::unique_ptr<CMMlocalizerManager, LocalizerManagerDelete> m_pLocalizerManager;
  void republishLocalizerPlanes();
  // end localizer
};
