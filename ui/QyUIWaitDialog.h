// A modeless request to wait, shown over a visible parent while a long
// operation runs. Every instance alive is counted, with or without a
// window, so the main frame can ask whether such an operation is under way.
// Its owner constructs and destroys it. UI thread only.
#pragma once

#include "platform/mfc/afxdlg.h"

class CQyUIWaitDialog : public CDialog {
 public:
  // Shows the dialog with the text when the parent exists and is visible.
  CQyUIWaitDialog(CWnd *parent, LPCTSTR text, BOOL centerOnParent);
  ~CQyUIWaitDialog() override;
  CQyUIWaitDialog(const CQyUIWaitDialog &) = delete;
  CQyUIWaitDialog &operator=(const CQyUIWaitDialog &) = delete;

  // With a window: the new text (null keeps it), shown at once; centred and
  // shown the first time, without taking the keyboard or coming above what
  // shows over it since.
  void SetText(LPCTSTR text);
  BOOL OnInitDialog() override;
  static BOOL IsAnyOpen();

 private:
  void Show();
  void Center();

  BOOL m_centerOnParent;
};
