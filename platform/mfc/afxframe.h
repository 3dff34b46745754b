// Frames, documents and views (included by afxwin.h).
//
// A frame window (CFrameWnd) holds control bars along its edges and one
// client window in the rest: a view, or the MDI client of a CMDIFrameWnd.
// A document (CDocument) owns no windows; its views (CView) show it, each
// inside a frame. Document templates (CDocTemplate) make documents, frames
// and views together from runtime classes and share one resource id for
// the menu, accelerators, icon and the "\n"-separated document strings.
//
// Commands (WM_COMMAND and their CCmdUI updates) go to the active view,
// its document, the document's template, the view's frame, the MDI frame
// and the application, in that order; the first handler takes them.
//
// Ownership: frames and views delete themselves when their windows go
// (PostNcDestroy); a document whose m_bAutoDelete is set deletes itself
// when its last view goes or when it is closed; the application deletes
// its templates, which delete their documents.
#pragma once

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CControlBar;
class CMDIFrameWnd;
class CMDIChildWnd;
class CPrintDialog;
class CPreviewView;

// Messages among frames, bars and views.
// A bar's parent asks it for its place (lParam AFX_SIZEPARENTPARAMS*).
#define WM_SIZEPARENT 0x0361
// wParam a string id, or lParam a text: shown in the status bar's pane 0.
#define WM_SETMESSAGESTRING 0x0362
// A view's first update after its frame was made (OnInitialUpdate).
#define WM_INITIALUPDATE 0x0364

// What RepositionBars hands each bar: the rectangle still free (bars take
// their edge of it and shrink it) and the total size wanted when only
// asked (bStretch FALSE).
struct AFX_SIZEPARENTPARAMS {
  RECT rect;
  SIZE sizeTotal;
  BOOL bStretch;
};

// Frame styles (low bits of the window style, which frames do not pass on).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// Mini frames: small caption, own-style borders.
#define MFS_SYNCACTIVE 0x00000100L    // the caption is active while the owner is
#define MFS_4THICKFRAME 0x00000200L   // sizable, but not by its corners
#define MFS_THICKFRAME 0x00000400L    // sizable borders
#define MFS_MOVEFRAME 0x00000800L     // dragging the border moves the frame
#define MFS_BLOCKSYSMENU 0x00001000L  // the caption opens no system menu

// What a frame's OnCreateClient and CreateView make a view from.
struct CCreateContext {
  CRuntimeClass *m_pNewViewClass = nullptr;  // null: no view
  CDocument *m_pCurrentDoc = nullptr;
  CDocTemplate *m_pNewDocTemplate = nullptr;  // for frames made by a template
  CView *m_pLastView = nullptr;
  CFrameWnd *m_pCurrentFrame = nullptr;
};

// --- frame windows ---------------------------------------------------------------------

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 protected:
  using CWnd::Create;

 public:
  static const CRect rectDefault;

  CFrameWnd();
  ~CFrameWnd() override;

  // Makes the frame (a menu resource of that name, when given, becomes its
  // menu); the client window comes from OnCreateClient with the context.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
              DWORD dwStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, const RECT &rect = rectDefault,
              CWnd *pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
              CCreateContext *pContext = nullptr);
  // Makes the frame with the menu, icon, accelerators and title (the
  // string's first "\n" part) of the resource id.
  virtual BOOL LoadFrame(UINT nIDResource,
                         DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr);
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
  void PostNcDestroy() override;
  // The table translated for this frame: the active document's, else the
  // frame's own.
  virtual HACCEL GetDefaultAccelerator();

  // Client and views.
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext);
  // A view of the context's class with that id; null when it cannot be made.
  CWnd *CreateView(CCreateContext *pContext, UINT nID = AFX_IDW_PANE_FIRST);
  CView *GetActiveView() const { return m_pViewActive; }
  // The view takes part in command routing; notified views hear
  // OnActivateView (the old one losing, the new one gaining).
  void SetActiveView(CView *pViewNew, BOOL bNotify = TRUE);
  virtual CDocument *GetActiveDocument();
  // The frame whose view is active: this one, or the MDI frame's active child.
  virtual CFrameWnd *GetActiveFrame() { return this; }
  // Sends every view its OnInitialUpdate once, makes the first view active
  // and shows the frame when asked.
  virtual void InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible);
  virtual void ActivateFrame(int nCmdShow = -1);

  // Layout: bars take their edges (WM_SIZEPARENT), the client the rest.
  // Entered again while it runs, it returns at once.
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  void DelayRecalcLayout(BOOL bNotify = TRUE);
  // The part of the client area no bar holds.
  void GetClientRectWithoutBars(LPRECT lpRect);

  // Titles.
  void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }
  CString GetTitle() const { return m_strTitle; }
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
  virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
  HMENU GetDefaultMenu() const { return m_hMenuDefault; }

  // Prompts: the first "\n" part of the command's string goes to pane 0 of
  // the status bar (AFX_IDW_STATUS_BAR); the idle message when none.
  virtual void GetMessageString(UINT nID, CString &rMessage) const;
  void SetMessageText(LPCTSTR lpszText);
  void SetMessageText(UINT nID);
  virtual CWnd *GetMessageBar();

  // Asked before the frame closes; the documents' SaveModified.
  virtual BOOL CanCloseFrame() { return TRUE; }

  // Control bars (their code is with the bars).
  void EnableDocking(DWORD dwDockStyle);
  void DockControlBar(CControlBar *pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  void FloatControlBar(CControlBar *pBar, CPoint point, DWORD dwStyle);
  void ShowControlBar(CControlBar *pBar, BOOL bShow, BOOL bDelay);
  CControlBar *GetControlBar(UINT nID);
  void AddControlBar(CControlBar *pBar);
  void RemoveControlBar(CControlBar *pBar);
  // WM_FLOATSTATUS to the popups this frame owns.
  void NotifyFloatingWindows(DWORD dwFlags);

  CPtrList m_listControlBars;  // CControlBar*, not owned
  // The class of the frames bars float in (CMiniDockFrameWnd when null).
  CRuntimeClass *m_pFloatingFrameClass = nullptr;
  HMENU m_hMenuDefault = nullptr;  // owned
  HACCEL m_hAccelTable = nullptr;  // owned
  UINT m_nIDHelp = 0;              // the resource id it was loaded from
  // Menu items without an update or command handler are disabled.
  BOOL m_bAutoMenuEnable = TRUE;
  // ":n" when the document shows in several frames; 0 for none.
  int m_nWindow = 0;
  CString m_strTitle;
  BOOL m_bInRecalcLayout = FALSE;
  enum IdleFlags { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
  UINT m_nIdleFlags = 0;
  // The command whose prompt shows (menu fly-by), 0 for the idle message.
  UINT m_nIDTracking = 0;
  UINT m_nIDLastMessage = 0;

 protected:
  CView *m_pViewActive = nullptr;
  CString m_strTipText;  // the last tool tip's text, pointed at by its answer

  // Creation after the window exists: the client, then the layout.
  int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext *pContext);
  // The view, its document and template, then the frame itself.
  BOOL RouteToViewAndFrame(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);
  void BringToTop(int nCmdShow);

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  // A modal box's loop ran dry: the status bar reads its panes again (the
  // lock keys' state changes while a box is up too).
  afx_msg void OnEnterIdle(UINT nWhy, CWnd *pWho);
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  afx_msg BOOL OnToolTipText(UINT nID, NMHDR *pNMHDR, LRESULT *pResult);
  DECLARE_MESSAGE_MAP()

  friend class CView;
  friend class CWinApp;
};

// A small-caption frame (palettes, floating bars): a tool window whose
// window rectangle follows from its client rectangle as any framed window's.
class CMiniFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMiniFrameWnd)
 public:
  CMiniFrameWnd() = default;
  BOOL Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT &rect,
              CWnd *pParentWnd = nullptr, UINT nID = 0);
  // The window's rectangle form, with the title kept; it takes the place of
  // the same form of the window class (the coordinate form stays protected).
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle,
                const RECT &rect, CWnd *pParentWnd = nullptr, UINT nID = 0,
                LPVOID lpParam = nullptr);
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;

 protected:
  using CWnd::CreateEx;
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  // MFS_SYNCACTIVE: the caption follows the owner's activation.
  afx_msg LRESULT OnFloatStatus(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
// Sent by an owner to its synchronised mini frames (wParam FS_ flags).
#define WM_FLOATSTATUS 0x036D
#define FS_ACTIVATE 0x0004
#define FS_DEACTIVATE 0x0008
#define FS_SYNCACTIVE 0x0100

// The MDI frame: its client window is the MDI client (a real "MDICLIENT"
// that callers may subclass through m_hWndMDIClient).
class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  HWND m_hWndMDIClient = nullptr;

  CMDIFrameWnd() = default;
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
  // The MDI client with the Window menu; the children's ids from nIDFirst.
  virtual BOOL CreateClient(LPCREATESTRUCT lpcs, CMenu *pWindowMenu);
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  HACCEL GetDefaultAccelerator() override;
  CFrameWnd *GetActiveFrame() override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void OnUpdateFrameMenu(HMENU hMenuAlt) override;
  void RecalcLayout(BOOL bNotify = TRUE) override;
  // The popup of the menu bar whose items end in the Window commands.
  virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

  CMDIChildWnd *MDIGetActive(BOOL *pbMaximized = nullptr) const;
  void MDIActivate(CWnd *pWndActivate);
  void MDINext();
  void MDIPrev();
  void MDIMaximize(CWnd *pWnd);
  void MDIRestore(CWnd *pWnd);
  void MDITile();
  void MDITile(int nType);
  void MDICascade();
  void MDIIconArrange();
  // Puts the menu (and the Window popup) into the bar; the old menu.
  CMenu *MDISetMenu(CMenu *pFrameMenu, CMenu *pWindowMenu);

 protected:
  afx_msg void OnUpdateMDIWindowCmd(CCmdUI *pCmdUI);
  afx_msg BOOL OnMDIWindowCmd(UINT nID);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

// An MDI child frame: made inside the MDI frame's client; its document's
// template lends it the menu and accelerators shown while it is active.
class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  HMENU m_hMenuShared = nullptr;    // the template's, not owned
  HACCEL m_hAccelShared = nullptr;  // the template's, not owned

  CMDIChildWnd() = default;
  ~CMDIChildWnd() override;
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                      DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                      const RECT &rect = rectDefault, CMDIFrameWnd *pParentWnd = nullptr,
                      CCreateContext *pContext = nullptr);
  BOOL LoadFrame(UINT nIDResource,
                 DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW |
                                        FWS_ADDTOTITLE,
                 CWnd *pParentWnd = nullptr, CCreateContext *pContext = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
  BOOL DestroyWindow() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ActivateFrame(int nCmdShow = -1) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  // The menu the MDI frame shows while this child is (bActive) or is no
  // longer active; hWndActivate the child taking over.
  virtual void OnUpdateFrameMenu(BOOL bActive, CWnd *pActivateWnd, HMENU hMenuAlt);
  // While active, the MDI frame's bar shows that menu.
  void OnUpdateFrameMenu(HMENU hMenuAlt) override;
  CMDIFrameWnd *GetMDIFrame() const;

  void MDIDestroy();
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();

  // Hidden while it was the last active child: the MDI frame reports no
  // active child until it shows again.
  BOOL m_bPseudoInactive = FALSE;

 protected:
  // The icon LoadFrame loaded (a copy of the resource's: this frame's to
  // free once its window is gone).
  HICON m_hLoadedIcon = nullptr;

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *pDeactivateWnd);
  afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

// --- documents and views ------------------------------------------------------------------

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  ~CDocument() override;

  const CString &GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString &GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
  // A menu and accelerators of the document's own (null: the frame's).
  virtual HMENU GetDefaultMenu() { return nullptr; }
  virtual HACCEL GetDefaultAccelerator() { return nullptr; }

  // Views: the document does not own them; they add and remove themselves.
  void AddView(CView *pView);
  void RemoveView(CView *pView);
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView *GetNextView(POSITION &rPosition) const {
    return static_cast<CView *>(m_viewList.GetNext(rPosition));
  }
  // Every view but the sender hears OnUpdate with the hint.
  void UpdateAllViews(CView *pSender, LPARAM lHint = 0L, CObject *pHint = nullptr);
  virtual void OnChangedViewList();
  // The frames' titles follow the document's.
  void UpdateFrameCounts();

  // Life cycle.
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  // Destroys the frames of the views, empties the document and deletes it
  // when m_bAutoDelete is set.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // TRUE when the document may close (not modified here: nothing to save).
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd *pFrame);
  virtual void PreCloseFrame(CFrameWnd *) {}

  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

 protected:
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate *m_pDocTemplate = nullptr;
  CPtrList m_viewList;
  BOOL m_bModified = FALSE;

  // File > Close: the document closes with every frame of it, when it may.
  afx_msg void OnFileClose();
  DECLARE_MESSAGE_MAP()

  friend class CDocTemplate;
};

// --- printing ----------------------------------------------------------------------
// One print or preview run: the print dialog (owned), the pages, the page
// being printed and where on it the view draws (logical units of the
// printer device context after OnPrepareDC).
struct CPrintInfo {
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo &) = delete;
  CPrintInfo &operator=(const CPrintInfo &) = delete;

  void SetMinPage(UINT nMinPage);
  void SetMaxPage(UINT nMaxPage);
  UINT GetMinPage() const;
  UINT GetMaxPage() const;
  UINT GetFromPage() const;
  UINT GetToPage() const;

  CPrintDialog *m_pPD;
  BOOL m_bDirect = FALSE;           // the application's printer without a dialog
  BOOL m_bPreview = FALSE;          // drawn for print preview, not printed
  BOOL m_bContinuePrinting = TRUE;  // OnPrepareDC clears it to end the pages
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;
  CString m_strPageDesc;
};

// What print preview changed in the frame, put back when it ends.
struct CPrintPreviewState {
  CView *pViewActiveOld = nullptr;
  HWND hWndPane = nullptr;  // the frame's client window, hidden meanwhile
  std::vector<CControlBar *> barsHidden;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;

  CDocument *GetDocument() const { return m_pDocument; }
  CFrameWnd *GetParentFrame() const;

  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
  void PostNcDestroy() override;

  virtual void OnDraw(CDC *pDC) = 0;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint);
  // bActivate: this view becomes (or stops being) the frame's active view.
  virtual void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView);
  virtual void OnActivateFrame(UINT nState, CFrameWnd *pFrameWnd);

  // Printing. OnPreparePrinting sets the pages and calls DoPreparePrinting
  // (FALSE cancels); OnBeginPrinting and OnEndPrinting bracket the pages
  // (OnEndPrinting always, once OnBeginPrinting ran); per page OnPrepareDC
  // (which may end the pages) and OnPrint (OnDraw by default).
  virtual BOOL OnPreparePrinting(CPrintInfo *pInfo);
  virtual void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo);
  virtual void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo = nullptr);
  virtual void OnPrint(CDC *pDC, CPrintInfo *pInfo);
  virtual void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo);
  // The print dialog, or for direct printing and preview the application's
  // printer; TRUE with a printer device context in pInfo->m_pPD.
  BOOL DoPreparePrinting(CPrintInfo *pInfo);
  // Preview ends (the preview's Close, Escape or Print): the frame as it was.
  virtual void OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT point, CPreviewView *pView);
  // The preview view of the frame's class replaces the frame's client and
  // bars until it ends; FALSE when it could not start.
  BOOL DoPrintPreview(UINT nIDResource, CView *pPrintView, CRuntimeClass *pPreviewViewClass,
                      CPrintPreviewState *pState);

  // Commands the application maps: ID_FILE_PRINT and ID_FILE_PRINT_DIRECT
  // (the application's printer, no dialog) to OnFilePrint,
  // ID_FILE_PRINT_PREVIEW to OnFilePrintPreview.
  afx_msg void OnFilePrint();
  afx_msg void OnFilePrintPreview();

 protected:
  CDocument *m_pDocument = nullptr;

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
  BOOL m_bInitialUpdateDone = FALSE;

  friend class CDocument;
  friend class CFrameWnd;
};

// The print preview: the page the printing view draws, scaled to fit, on a
// grey field, with Print, Next page, Previous page and Close buttons along
// the top. Close and Escape end the preview; Print ends it and prints.
class CPreviewView : public CView {
  DECLARE_DYNCREATE(CPreviewView)
 public:
  CPreviewView();
  ~CPreviewView() override;

  // Takes the printing view and its run; FALSE without a printer.
  BOOL SetPrintView(CView *pPrintView, CPrintInfo *pInfo);
  void OnDraw(CDC *pDC) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  // Where the page shows, client coordinates.
  CRect GetPageRect() const;
  UINT GetCurrentPage() const { return m_pPreviewInfo ? m_pPreviewInfo->m_nCurPage : 0; }
  // Ends the preview: the printing view's OnEndPrintPreview puts the frame
  // back; this window goes.
  void ClosePreview();

  CPrintPreviewState *m_pPreviewState = nullptr;  // owned
  CView *m_pPrintView = nullptr;
  CPrintInfo *m_pPreviewInfo = nullptr;  // owned
  CDC m_dcPrint;                         // the printer's page, drawn for each showing

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnPreviewClose();
  afx_msg void OnPreviewPrint();
  afx_msg void OnNextPage();
  afx_msg void OnPrevPage();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  DECLARE_MESSAGE_MAP()
  void layoutButtons();
  void updateButtons();
  void renderPage();
  BOOL m_bRendered = FALSE;
};

// Ends the print preview showing the view's pages, if one does.
void EndPreviewOf(CView *pPrintView);

// --- document templates -----------------------------------------------------------------------

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen
  };

  ~CDocTemplate() override;

  // Reads the strings, menu and accelerators of the resource id (when the
  // application adds the template).
  virtual void LoadTemplate();
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument *GetNextDoc(POSITION &rPos) const = 0;
  virtual void AddDocument(CDocument *pDoc);
  virtual void RemoveDocument(CDocument *pDoc);
  // The "\n" part of the resource string; FALSE when empty.
  virtual BOOL GetDocString(CString &rString, DocStringIndex index) const;
  // How well the template takes the path: an open document with that path,
  // the path's extension matching filterExt, or any file.
  virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument *&rpDocMatch);
  virtual CDocument *CreateNewDocument();
  virtual CFrameWnd *CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther);
  virtual void InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible = TRUE);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL bEndSession);
  virtual CDocument *OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument *pDocument) = 0;

  UINT GetResourceID() const { return m_nIDResource; }

  UINT m_nIDResource;
  CRuntimeClass *m_pDocClass;
  CRuntimeClass *m_pFrameClass;
  CRuntimeClass *m_pViewClass;
  CString m_strDocStrings;
  BOOL m_bAutoDelete = TRUE;

 protected:
  CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
               CRuntimeClass *pViewClass);
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                    CRuntimeClass *pViewClass);
  ~CMultiDocTemplate() override;

  void LoadTemplate() override;
  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument *GetNextDoc(POSITION &rPos) const override {
    return static_cast<CDocument *>(m_docList.GetNext(rPos));
  }
  void AddDocument(CDocument *pDoc) override;
  void RemoveDocument(CDocument *pDoc) override;
  // A new document in a new frame; with a path, opened from it.
  CDocument *OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  // "<docName><n>" with n counting the untitled documents.
  void SetDefaultTitle(CDocument *pDocument) override;

  HMENU m_hMenuShared = nullptr;   // owned
  HACCEL m_hAccelTable = nullptr;  // owned
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
};

// --- command lines -----------------------------------------------------------------------------

class CCommandLineInfo : public CObject {
 public:
  enum {
    FileNew,
    FileOpen,
    FilePrint,
    FilePrintTo,
    FileDDE,
    AppRegister,
    AppUnregister,
    FileNothing = -1
  };
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;
  // One argument: a switch (its leading "-" removed) or a parameter.
  virtual void ParseParam(LPCTSTR lpszParam, BOOL bFlag, BOOL bLast);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;

 protected:
  void ParseParamFlag(const char *pszParam);
  void ParseParamNotFlag(const char *pszParam);
  void ParseLast(BOOL bLast);
};

// A new object of the runtime class when it is a T; null otherwise (an
// object of another class is deleted).
template <class T>
T *AfxCreateObjectAs(CRuntimeClass *pClass) {
  CObject *object = pClass ? pClass->CreateObject() : nullptr;
  T *typed = dynamic_cast<T *>(object);
  if (!typed) delete object;
  return typed;
}

// Part iSubString of the text cut at chSep; FALSE (and empty) past the last.
BOOL AfxExtractSubString(CString &rString, LPCTSTR lpszFullString, int iSubString,
                         char chSep = '\n');
