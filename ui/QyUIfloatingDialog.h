// A modeless dialog that floats in a small frame of its own, with a caption,
// above the application's windows.
//
// Ownership: the box owns the frame: it makes the frame on first use and
// destroys the frame's window (which deletes the frame object) when it docks
// back: at OnOK, OnCancel, the dialog's destruction and the box's deletion.
// The frame only refers to the box; each unlinks the other before it goes,
// so neither ever holds a pointer to a deleted object and every window and
// object is destroyed once. Docking back re-hosts the dialog under the
// frame's owner window.
#pragma once

#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxwin.h"

class CQyUIFloatingDialogFrame;

class CQyUIFloatingDialogBox : public CDialog {
  DECLARE_DYNCREATE(CQyUIFloatingDialogBox)
 public:
  CQyUIFloatingDialogBox() = default;
  ~CQyUIFloatingDialogBox() override;

  // Makes the frame at point (screen) when there is none yet, then the
  // dialog from its template inside it, and fits the frame around the
  // dialog. Nothing is shown. FALSE without a frame or a dialog.
  BOOL CreateFloating(UINT nIDTemplate, CWnd *pParentWnd, CPoint point, DWORD dwStyle,
                      DWORD dwExStyle);
  // The command goes to the frame (when there is one), then to the dialog.
  BOOL ShowWindow(int nCmdShow);
  // The frame's caption; ignored without a frame window.
  void SetTitle(LPCTSTR lpszTitle);

  void OnOK() override;
  void OnCancel() override;
  // Asked by the frame: bForce FALSE before it closes (TRUE lets it), TRUE
  // when it goes while still linked (the box forgets it and closes the dialog).
  virtual BOOL Close(BOOL bForce);
  // The frame's new client size, before the frame's own size handling.
  virtual void OnFrameSize(UINT nType, int cx, int cy);
  virtual void DockBack();
  // Moves and sizes the frame so that its client area covers the dialog's.
  virtual void FitFrame();

  CQyUIFloatingDialogFrame *m_pFrame = nullptr;

 protected:
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  friend class CQyUIFloatingDialogFrame;
};

class CQyUIFloatingDialogFrame : public CMiniFrameWnd {
  DECLARE_DYNCREATE(CQyUIFloatingDialogFrame)
 public:
  CQyUIFloatingDialogFrame() = default;
  ~CQyUIFloatingDialogFrame() override;

  // A frame object with its 1 x 1 popup window at (x, y) owned by pOwner;
  // null when either cannot be made.
  static CQyUIFloatingDialogFrame *CreateFloatingFrame(int x, int y, DWORD dwStyle, DWORD dwExStyle,
                                                       CWnd *pOwner);
  void SetDialog(CQyUIFloatingDialogBox *pBox) { m_pBox = pBox; }
  void PostNcDestroy() override;

  CQyUIFloatingDialogBox *m_pBox = nullptr;
  // Set from the frame's WM_DESTROY on: its children are going with it.
  BOOL m_bDestroying = FALSE;

 protected:
  BOOL m_bDeleteWithWindow = FALSE;
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
