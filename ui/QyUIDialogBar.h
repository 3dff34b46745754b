// A dialog bar that fills its controls from its data once, right after
// creation (through the registered message "WM_INITDIALOGBAR" it posts
// itself), and hands keyboard messages straight to its controls, Enter and
// Escape included, without dialog navigation. UI thread only.
#pragma once

#include "platform/mfc/afxext.h"

class CQyUIDialogBar : public CDialogBar {
  DECLARE_DYNAMIC(CQyUIDialogBar)
 public:
  CQyUIDialogBar();
  ~CQyUIDialogBar() override = default;

  BOOL PreTranslateMessage(MSG *pMsg) override;
  // Called once after the controls received the data; the base does nothing.
  virtual void OnInitDialogBar();

  // The value of "WM_INITDIALOGBAR" for the run.
  static UINT InitMessage();

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg LRESULT OnInitDialogBarMessage(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
