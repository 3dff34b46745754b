// The print target choice: the list's targets with their kinds' icons, the
// current one selected; OK needs a chosen target.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"

class CMMprintTarget;
class CMMprintTargetList;

class CMMprintTargetDlg : public CDialog {
 public:
  explicit CMMprintTargetDlg(CWnd *parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  CMMprintTargetList *m_list = nullptr;  // given before DoModal, not owned
  CMMprintTarget *m_chosen = nullptr;    // read after it
  CListCtrl m_targets;
};
