// The class library's window core: command targets with message maps,
// command-state objects (CCmdUI), CWnd over a window handle, the thread and
// application objects with the idle loop, the window device contexts, the
// wait cursor and CMenu over the menu data.
//
// Message maps: a class that handles messages declares DECLARE_MESSAGE_MAP()
// and lists its handlers between BEGIN_MESSAGE_MAP(class, base) and
// END_MESSAGE_MAP(). Each macro makes an entry whose thunk calls the
// handler through the class that lists it, so handlers keep their usual
// signatures and no member-pointer casts are needed. Commands and
// notifications name member functions as &Class::Handler.
//
// Ownership: a CWnd attached to a window is in the thread's permanent map
// until the window's WM_NCDESTROY, after which PostNcDestroy runs (objects
// that delete themselves do it there). FromHandle of a window nobody
// attached gives a temporary object that lives until the idle loop frees
// temporaries (never while a message is being handled).
#pragma once

#include <vector>

#include "platform/mfc/afx.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxgdi.h"
#include "platform/mfc/afxres.h"
#include "platform/mfc/atltypes.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/user/winuser.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CWinApp;
class CScrollBar;
class CDataExchange;
class CFrameWnd;
class CCommandLineInfo;
class CDocTemplate;
class CDocument;
struct CPrintInfo;
class CPrintDialog;
struct tagPDA;  // PRINTDLGA

// Messages of the class library itself.
#define WM_IDLEUPDATECMDUI 0x0363
// Sent to a window running a modal loop while its queue is empty (wParam
// MSGF_DIALOGBOX, lParam the idle count); TRUE asks for more.
#define WM_KICKIDLE 0x036A
// Reflected messages come back to the control at this offset.
#define WM_REFLECT_BASE 0xBC00
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
#define CN_UPDATE_COMMAND_UI_CODE 0xFFFFu

// A WM_NOTIFY on its way through command routing.
struct AFX_NOTIFY {
  LRESULT *pResult;
  NMHDR *pNMHDR;
};

// Filled by OnCmdMsg when only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget *pTarget;
};

// What a map entry's thunk receives.
struct AFX_DISPATCH {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT nID = 0;            // commands, notifications, update handlers
  void *pExtra = nullptr;  // CCmdUI*, AFX_NOTIFY*
  LRESULT *pResult = nullptr;
};
// TRUE when the handler took the message (the _EX forms may decline).
typedef BOOL (*AFX_THUNK)(CCmdTarget *target, AFX_DISPATCH &d);

enum AfxEntryKind : UINT {
  AfxEntry_End = 0,
  AfxEntry_Message,     // a window message (reflected ones included)
  AfxEntry_Registered,  // a message registered by name: *pRegistered
  AfxEntry_Command,     // WM_COMMAND, WM_NOTIFY and their reflections, update handlers
};

struct AFX_MSGMAP_ENTRY {
  UINT nKind;
  UINT nMessage;  // window message, or the message a command entry answers
  UINT nCode;     // notification code (its low word), or CN_UPDATE_COMMAND_UI_CODE
  UINT nID;
  UINT nLastID;
  const UINT *pRegistered;
  AFX_THUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP *GetThisMessageMap(); \
  const AFX_MSGMAP *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { AfxEntry_End, 0, 0, 0, 0, nullptr, nullptr }                                                \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// The object a thunk works on.
#define QY_THIS static_cast<ThisClass *>(t_)
#define QY_THUNK(body) [](CCmdTarget *t_, AFX_DISPATCH &d_) -> BOOL { body }
#define QY_MSG(msg, body) {AfxEntry_Message, msg, 0, 0, 0, nullptr, QY_THUNK(body)},
#define QY_CMD(msg, code, id, last, body) \
  {AfxEntry_Command, msg, (UINT)(WORD)(code), (UINT)(id), (UINT)(last), nullptr, QY_THUNK(body)},

// Commands, update handlers, control notifications and their ranges.
#define ON_COMMAND(id, memberFxn) \
  QY_CMD(WM_COMMAND, CN_COMMAND, id, id, (void)d_; (QY_THIS->*(memberFxn))(); return TRUE;)
#define ON_COMMAND_EX(id, memberFxn) \
  QY_CMD(WM_COMMAND, CN_COMMAND, id, id, return (QY_THIS->*(memberFxn))(d_.nID);)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  QY_CMD(WM_COMMAND, CN_COMMAND, id, idLast, (QY_THIS->*(memberFxn))(d_.nID); return TRUE;)
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
  QY_CMD(WM_COMMAND, CN_COMMAND, id, idLast, return (QY_THIS->*(memberFxn))(d_.nID);)
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                         \
  QY_CMD(WM_COMMAND, CN_UPDATE_COMMAND_UI_CODE, id, id,             \
         (QY_THIS->*(memberFxn))(static_cast<CCmdUI *>(d_.pExtra)); \
         return TRUE;)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)           \
  QY_CMD(WM_COMMAND, CN_UPDATE_COMMAND_UI_CODE, id, idLast,         \
         (QY_THIS->*(memberFxn))(static_cast<CCmdUI *>(d_.pExtra)); \
         return TRUE;)
#define ON_CONTROL(code, id, memberFxn) \
  QY_CMD(WM_COMMAND, code, id, id, (void)d_; (QY_THIS->*(memberFxn))(); return TRUE;)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
  QY_CMD(WM_COMMAND, code, id, idLast, (QY_THIS->*(memberFxn))(d_.nID); return TRUE;)
#define QY_NOTIFY_ARGS \
  static_cast<AFX_NOTIFY *>(d_.pExtra)->pNMHDR, static_cast<AFX_NOTIFY *>(d_.pExtra)->pResult
#define ON_NOTIFY(code, id, memberFxn) \
  QY_CMD(WM_NOTIFY, code, id, id, (QY_THIS->*(memberFxn))(QY_NOTIFY_ARGS); return TRUE;)
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
  QY_CMD(WM_NOTIFY, code, id, idLast, (QY_THIS->*(memberFxn))(d_.nID, QY_NOTIFY_ARGS); return TRUE;)
#define ON_NOTIFY_EX(code, id, memberFxn) \
  QY_CMD(WM_NOTIFY, code, id, id, return (QY_THIS->*(memberFxn))(d_.nID, QY_NOTIFY_ARGS);)
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn) \
  QY_CMD(WM_NOTIFY, code, id, idLast, return (QY_THIS->*(memberFxn))(d_.nID, QY_NOTIFY_ARGS);)
// Notifications a control handles itself, before its parent sees them.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                 \
  QY_CMD(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, (QY_THIS->*(memberFxn))(QY_NOTIFY_ARGS); \
         return TRUE;)
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) \
  QY_CMD(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, return (QY_THIS->*(memberFxn))(QY_NOTIFY_ARGS);)
#define ON_CONTROL_REFLECT(code, memberFxn)                                             \
  QY_CMD(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (void)d_; (QY_THIS->*(memberFxn))(); \
         return TRUE;)
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
  QY_CMD(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (void)d_; return (QY_THIS->*(memberFxn))();)
#define ON_WM_CTLCOLOR_REFLECT()                                                      \
  QY_MSG(WM_REFLECT_BASE + WM_CTLCOLOR,                                               \
         *d_.pResult = reinterpret_cast<LRESULT>(QY_THIS->CtlColor(                   \
             CDC::FromHandle(reinterpret_cast<const AFX_CTLCOLOR *>(d_.lParam)->hDC), \
             reinterpret_cast<const AFX_CTLCOLOR *>(d_.lParam)->nCtlType));           \
         return TRUE;)

// Any window message, and messages registered by name.
#define ON_MESSAGE(message, memberFxn) \
  QY_MSG(message, *d_.pResult = (QY_THIS->*(memberFxn))(d_.wParam, d_.lParam); return TRUE;)
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                  \
  {                                                                                         \
    AfxEntry_Registered, 0, 0, 0, 0, &(nMessageVariable),                                   \
        QY_THUNK(*d_.pResult = (QY_THIS->*(memberFxn))(d_.wParam, d_.lParam); return TRUE;) \
  }                                                                                         \
  ,

#include "platform/mfc/afxmsg_.h"

// --- command targets ---------------------------------------------------------

struct AFX_DISPMAP;
struct AFX_INTERFACEMAP;
struct IDispatch;
class AfxAutomation;

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override;

  // Automation (afxdisp.h). Once enabled, the object answers IDispatch from
  // its dispatch map, and the IIDs of its interface map with the same
  // interface. It counts references from 1 (its creator's); the last
  // release runs OnFinalRelease, which deletes it.
  void EnableAutomation();
  // Null until automation is enabled.
  IDispatch *GetIDispatch(BOOL bAddRef);
  static CCmdTarget *FromIDispatch(IDispatch *lpDispatch);
  DWORD InternalAddRef();
  DWORD InternalRelease();
  DWORD ExternalAddRef() { return InternalAddRef(); }
  DWORD ExternalRelease() { return InternalRelease(); }
  // `iid` is an IID.
  HRESULT ExternalQueryInterface(const void *iid, void **ppvObj);
  virtual void OnFinalRelease();
  static const AFX_DISPMAP *GetThisDispatchMap();
  virtual const AFX_DISPMAP *GetDispatchMap() const;
  static const AFX_INTERFACEMAP *GetThisInterfaceMap();
  virtual const AFX_INTERFACEMAP *GetInterfaceMap() const;

  // Looks the command up in the maps (most derived first) and runs it;
  // with handler info only reports whether a handler exists.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  static const AFX_MSGMAP *GetThisMessageMap();
  virtual const AFX_MSGMAP *GetMessageMap() const;

 protected:
  // The first entry of the maps for a window message; null when none.
  static const AFX_MSGMAP_ENTRY *FindMessageEntry(const AFX_MSGMAP *map, UINT message);

  LONG m_dwRef = 1;
  AfxAutomation *m_pAutomation = nullptr;  // owned; made by EnableAutomation
};

class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu *m_pMenu = nullptr;     // a menu's item at m_nIndex
  CMenu *m_pSubMenu = nullptr;  // the item opens this sub-menu
  CMenu *m_pParentMenu = nullptr;
  CWnd *m_pOther = nullptr;  // a control
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;

  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  // The handler passes the request on to the next target of the route.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target; without a handler and with the flag, disables.
  BOOL DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler);
};

// --- windows -------------------------------------------------------------------

// The handle of a window object that may be absent.
inline HWND AfxHwnd(const CWnd *pWnd);

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  HWND m_hWnd = nullptr;
  // The procedure the window had before the class library took it over
  // (controls of system classes); DefWindowProc passes messages to it.
  WNDPROC m_pfnSuper = nullptr;

  CWnd() = default;
  ~CWnd() override;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Places for SetWindowPos.
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;
  BOOL operator==(const CWnd &w) const { return m_hWnd == w.m_hWnd; }
  BOOL operator!=(const CWnd &w) const { return m_hWnd != w.m_hWnd; }

  // Handle maps.
  static CWnd *FromHandle(HWND h);
  static CWnd *FromHandlePermanent(HWND h);
  static void DeleteTempMap();
  BOOL Attach(HWND h);
  HWND Detach();
  // Takes an existing window over: PreSubclassWindow, then the window's
  // procedure becomes the class library's.
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
  HWND UnsubclassWindow();

  // Creation and destruction. A class with a Create or CreateEx of its own (a
  // control, a bar, a dialog, a frame) keeps these forms for itself and its
  // derived classes with a protected using-declaration: its callers make it
  // through its own, which sets it up as these would not.
  virtual BOOL PreCreateWindow(CREATESTRUCT &cs);
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                      const RECT &rect, CWnd *pParentWnd, UINT nID, void *pContext = nullptr);
  virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                        DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                        HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();
  virtual void PreSubclassWindow() {}
  // After the window's last message; objects that own themselves delete
  // themselves here.
  virtual void PostNcDestroy() {}

  // Messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The message being handled, passed to DefWindowProc.
  LRESULT Default();
  virtual BOOL PreTranslateMessage(MSG *pMsg);
  // From the message's window up through the parents (owners of popups) to
  // stop, each permanent object's PreTranslateMessage; TRUE when one took it.
  static BOOL WalkPreTranslateTree(HWND hWndStop, MSG *pMsg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  // A control's chance at what it sent its parent (reflection).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
  static BOOL ReflectLastMsg(HWND hWndChild, LRESULT *pResult = nullptr);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }
  // To every child (deep: their children too; only permanent: only windows
  // with an object, through its WindowProc).
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                BOOL bDeep = TRUE, BOOL bOnlyPerm = FALSE);

  // Tree.
  CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd *SetParent(CWnd *pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, AfxHwnd(pWndNewParent)));
  }
  CWnd *GetOwner() const;
  void SetOwner(CWnd *pOwnerWnd) { m_hWndOwner = AfxHwnd(pOwnerWnd); }
  CWnd *GetTopLevelParent() const;
  // The nearest frame above the window (afxframe.h); null when none.
  CFrameWnd *GetParentFrame() const;
  // The outermost frame: the MDI frame for a window in an MDI child.
  CFrameWnd *GetTopLevelFrame() const;
  // Lays the children with ids nIDFirst..nIDLast out along the edges
  // (WM_SIZEPARENT) and gives the rest to nIDLeftOver; with reposQuery
  // only fills lpRectParam with what is left. lpRectClient is the area to
  // share (the client rectangle when null).
  enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2 };
  void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = reposDefault,
                      LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr,
                      BOOL bStretch = TRUE);
  CWnd *GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  CWnd *GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID)); }
  BOOL IsChild(const CWnd *pWnd) const { return ::IsChild(m_hWnd, AfxHwnd(pWnd)); }
  static CWnd *GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd *WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
  static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd *GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  static CWnd *GetCapture() { return FromHandle(::GetCapture()); }
  static CWnd *GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  CWnd *SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  CWnd *SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

  // Styles, text, fonts, icons.
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  // Removes and adds style bits; nFlags (SWP_FRAMECHANGED ...) goes to
  // SetWindowPos when given. TRUE when the style changed.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  static BOOL ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
  static BOOL ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
  void SetWindowText(LPCTSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPTSTR lpszString, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszString, nMaxCount);
  }
  void GetWindowText(CString &rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void SetFont(CFont *pFont, BOOL bRedraw = TRUE);
  CFont *GetFont() const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  CMenu *GetMenu() const;
  BOOL SetMenu(CMenu *pMenu);
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  CMenu *GetSystemMenu(BOOL bRevert) const;

  // Geometry.
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
  void ScreenToClient(LPRECT lpRect) const;
  void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, AfxHwnd(pwndTo), lpPoint, nCount);
  }
  void MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, AfxHwnd(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
  }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  // The window rectangle around that client rectangle (styles, caption,
  // menu bar of a top-level window).
  enum AdjustType { adjustBorder = 0, adjustOutside = 1 };
  virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = adjustBorder);
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  BOOL GetWindowPlacement(WINDOWPLACEMENT *lpwndpl) const {
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
  }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT *lpwndpl) {
    return ::SetWindowPlacement(m_hWnd, lpwndpl);
  }
  // Centres on the alternate owner (else the parent or owner, else the work
  // area), kept inside the work area.
  void CenterWindow(CWnd *pAlternateOwner = nullptr);

  // Painting.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
  }
  void InvalidateRgn(CRgn *pRgn, BOOL bErase = TRUE) {
    ::InvalidateRgn(m_hWnd, HandleOf<HRGN>(pRgn), bErase);
  }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn *prgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, HandleOf<HRGN>(prgnUpdate), flags);
  }
  BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) {
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
  }
  void SetRedraw(BOOL bRedraw = TRUE) { ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0); }
  BOOL LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
  void UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
  CDC *GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC *GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC *pDC);
  CDC *BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
  void EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

  // Timers.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

  // Dialog data and modal loops (afxdlg.cpp).
  // Moves data between the members and the controls (TRUE: controls to
  // members, checked); FALSE when a check failed (its prompt was shown).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange *) {}
  // Runs messages until EndModalLoop (MLF_ flags); the result given to it.
  int RunModalLoop(DWORD dwFlags = 0);
  // Makes this window from a dialog template and runs it modally over the
  // parent (disabled meanwhile, enabled and active again before the window
  // is destroyed); the EndModalLoop result, -1 when it could not be made.
  INT_PTR RunModalIndirect(LPCDLGTEMPLATE lpTemplate, HWND hWndParent);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int nResult);
  BOOL IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageA(m_hWnd, lpMsg); }
  void CheckDlgButton(int nIDButton, UINT nCheck) {
    ::SendDlgItemMessageA(m_hWnd, nIDButton, BM_SETCHECK, nCheck, 0);
  }
  UINT IsDlgButtonChecked(int nIDButton) const {
    return static_cast<UINT>(::SendDlgItemMessageA(m_hWnd, nIDButton, BM_GETCHECK, 0, 0));
  }
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
  // The checked one of first..last; 0 when none is.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
  void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, CString &rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
  }
  UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
  }
  CWnd *GetNextDlgTabItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, AfxHwnd(pWndCtl), bPrevious));
  }
  CWnd *GetNextDlgGroupItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, AfxHwnd(pWndCtl), bPrevious));
  }

  // Handlers of the window messages (each passes the message on by default).
 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnMoving(UINT fwSide, LPRECT pRect);
  afx_msg void OnWindowPosChanging(WINDOWPOS *lpwndpos);
  afx_msg void OnWindowPosChanged(WINDOWPOS *lpwndpos);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *lpMMI);
  afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS *lpncsp);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
  afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg void OnKillFocus(CWnd *pNewWnd);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDblClk(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnMouseLeave();
  afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnNcRButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
  afx_msg void OnNcMButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnCaptureChanged(CWnd *pWnd);
  afx_msg void OnCancelMode();
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu *pMenu);
  afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnSysColorChange();
  afx_msg void OnSettingChange(UINT uFlags, LPCTSTR lpszSection);
  afx_msg void OnEnterSizeMove();
  afx_msg void OnExitSizeMove();
  afx_msg void OnParentNotify(UINT message, LPARAM lParam);
  afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
  afx_msg BOOL OnQueryNewPalette();
  afx_msg void OnPaletteChanged(CWnd *pFocusWnd);
  afx_msg UINT OnGetDlgCode();
  afx_msg BOOL OnQueryOpen();
  afx_msg void OnStyleChanged(int nStyleType, LPSTYLESTRUCT lpStyleStruct);

  // The window that owns a popup for command routing (SetOwner).
  HWND m_hWndOwner = nullptr;
  // WF_ flags (modal loops) and the result of the last one.
  UINT m_nFlags = 0;
  int m_nModalResult = 0;
  // Only for the position markers (wndTop ...): never attached.
  explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}

  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  friend void AfxCreationHook(HWND hWnd);
};

// Owner-drawn controls: WM_DRAWITEM and WM_MEASUREITEM reflected to the
// control object's DrawItem and MeasureItem (answered TRUE); false for any
// other message, which the caller passes on.
template <class Control>
bool AfxReflectOwnerDraw(Control *control, UINT message, LPARAM lParam, LRESULT *pResult) {
  if (message == WM_DRAWITEM)
    control->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  else if (message == WM_MEASUREITEM)
    control->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  else
    return false;
  if (pResult) *pResult = TRUE;
  return true;
}

inline HWND AfxHwnd(const CWnd *pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }
// The next window the thread creates is attached to the object (its
// procedure becomes the class library's); the unhook answers whether it was.
void AfxHookWindowCreate(CWnd *pWnd);
BOOL AfxUnhookWindowCreate();

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_SCROLLBAR, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE) {
    return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw);
  }
  void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
  }
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
  }
  void ShowScrollBar(BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
  BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH) {
    return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags);
  }
  BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE) {
    if (!lpScrollInfo) return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
    return TRUE;
  }
  BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) {
    if (!lpScrollInfo) return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
  }
  // The highest position the thumb can take (the page counted).
  int GetScrollLimit() {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, SB_CTL, &si)) return 0;
    return si.nMax - static_cast<int>(si.nPage > 0 ? si.nPage - 1 : 0);
  }
};

// The window procedure of every window that has a CWnd.
LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// A class with the class library's window procedure, named after its
// attributes ("Afx:..."), registered once.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                            HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
// The message the calling thread is handling (for Default and reflection).
const MSG *AfxGetCurrentMessage();

// --- device contexts of windows ----------------------------------------------------

class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  // BeginPaint; throws CResourceException when it fails.
  explicit CPaintDC(CWnd *pWnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd *pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd *pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// --- menus -------------------------------------------------------------------------

class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)
 public:
  HMENU m_hMenu = nullptr;
  CMenu() = default;
  // Destroys the menu it holds.
  ~CMenu() override;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  static CMenu *FromHandle(HMENU h);
  static CMenu *FromHandlePermanent(HMENU h);
  static void DeleteTempMap();
  BOOL Attach(HMENU h);
  HMENU Detach();
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                  LPCTSTR lpszNewItem = nullptr) {
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                  LPCTSTR lpszNewItem = nullptr) {
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
  }
  BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
  BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
  UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
  int GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
  }
  int GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const;
  CMenu *GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
  }
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
  }
  BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
  }
  BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE) {
    return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
  }
  BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE) {
    return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
  }
  BOOL InsertMenuItem(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE) {
    return ::InsertMenuItemA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
  }
  BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE) {
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
  }
  UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE) {
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
  }
  // The menu resource of that name or id from the resource modules.
  BOOL LoadMenu(LPCTSTR lpszResourceName);
  BOOL LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCE(nIDResource)); }
  // Tracks the menu as a popup owned by the window (see ::TrackPopupMenu).
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect = nullptr);
  BOOL TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd *pWnd, LPTPMPARAMS lptpm);
  // Owner-drawn items: the window owning a tracked menu passes WM_DRAWITEM
  // and WM_MEASUREITEM to the object attached to the item's menu.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
};

// The update pass a window runs on WM_INITMENUPOPUP: every item's update
// handler in the target's maps, in order; an item without one is disabled,
// an entry opening a sub-menu takes what its first item's handler sets (and
// is never disabled for want of one). The item count is read again after
// each handler, which may delete items.
void AfxUpdateMenuPopup(CMenu *pPopupMenu, CCmdTarget *pTarget);

// --- threads and the application --------------------------------------------------

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWnd *m_pMainWnd = nullptr;
  MSG m_msgCur{};

  CWinThread() = default;
  virtual BOOL InitInstance() { return FALSE; }
  // The message loop: idle processing while the queue is empty, then the
  // messages until WM_QUIT; the exit code.
  virtual int Run();
  virtual int ExitInstance();
  virtual BOOL PreTranslateMessage(MSG *pMsg);
  virtual BOOL PumpMessage();
  // Idle work by count: 0 updates command states; 1 frees temporary
  // objects (not while a handler runs). TRUE asks for more idle time.
  virtual BOOL OnIdle(LONG lCount);
  // Messages after which idle processing starts again (not a repeated mouse
  // move, not WM_PAINT).
  virtual BOOL IsIdleMessage(MSG *pMsg);
  virtual CWnd *GetMainWnd() { return m_pMainWnd; }

 protected:
  POINT m_ptCursorLast{-1, -1};
  UINT m_nMsgLast = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;
  LPCTSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  int m_nWaitCursorCount = 0;
  HCURSOR m_hcurWaitCursorRestore = nullptr;

  BOOL OnIdle(LONG lCount) override;
  // The main window is published first, so that a later instance of the
  // program finds it (FindWindow of its class) and hands over to it.
  int Run() override;
  // 1 begins a wait (the wait cursor shows until the matching -1), -1 ends
  // one, 0 shows the wait cursor again while one is under way.
  virtual void DoWaitCursor(int nCode);
  HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const {
    return UserStandardCursor(lpszCursorName);
  }
  HICON LoadStandardIcon(LPCTSTR lpszIconName) const { return UserStandardIcon(lpszIconName); }

  // Documents (afxframe.h). The application owns its templates.
  void AddDocTemplate(CDocTemplate *pTemplate);
  POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  CDocTemplate *GetNextDocTemplate(POSITION &pos) const {
    return static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
  }
  // The document of the template that matches the path best (an open one
  // with that path is activated); null when none could open it.
  virtual CDocument *OpenDocumentFile(LPCTSTR lpszFileName);
  virtual void CloseAllDocuments(BOOL bEndSession);
  virtual BOOL SaveAllModified();
  // The settings key "Software\<key>\<profile name>" (the application's name).
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  // No recent-file list is kept; nothing to load.
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  // The shell's file associations are not ours to change here: no-ops.
  void EnableShellOpen() {}
  void RegisterShellFileTypes(BOOL bCompat = FALSE) { (void)bCompat; }
  // "[open(\"path\")]" opens the file (OpenDocumentFile); TRUE when understood.
  virtual BOOL OnDDECommand(LPTSTR lpszCommand);
  // Each argument of the program's command line to the object's ParseParam.
  void ParseCommandLine(CCommandLineInfo &rCmdInfo);
  // Runs what the command line asked; FALSE ends the program.
  BOOL ProcessShellCommand(CCommandLineInfo &rCmdInfo);
  // The command line the program was started with (arguments after the
  // program's name), set by the program's entry.
  void SetCommandLineArguments(int argc, const char *const *argv);

  // Printing. The application's printer (device mode and names, global
  // blocks it owns) is kept between prints: the print dialog starts from it
  // and leaves its choice there, even when cancelled.
  virtual INT_PTR DoPrintDialog(CPrintDialog *pPD);
  // The application's printer into pd (hDevMode, hDevNames: still the
  // application's); FALSE when there is none.
  BOOL GetPrinterDeviceDefaults(struct tagPDA *pPrintDlg);
  // The default printer is taken when none was chosen (or bForceDefaults).
  void UpdatePrinterSelection(BOOL bForceDefaults);
  // ID_FILE_PRINT_SETUP, mapped by the application: the dialog choosing the
  // application's printer.
  afx_msg void OnFilePrintSetup();
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;

  LPCTSTR m_pszRegistryKey = nullptr;  // owned copy
  LPCTSTR m_pszProfileName = nullptr;  // owned copy
  int m_nCmdShow = SW_SHOWNORMAL;

 protected:
  // A new document of the first template.
  afx_msg void OnFileNew();
  // Closes the main window (and so the program).
  afx_msg void OnAppExit();
  DECLARE_MESSAGE_MAP()
  CPtrList m_templateList;  // CDocTemplate*, owned
  std::vector<CString> m_arguments;
  CString m_strRegistryKey, m_strProfileName;
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
void AfxPostQuitMessage(int nExitCode);

class CWaitCursor {
 public:
  CWaitCursor() { AfxGetApp()->DoWaitCursor(1); }
  ~CWaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
  void Restore() { AfxGetApp()->DoWaitCursor(0); }
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;
};

#include "platform/mfc/afxframe.h"
