// A modal dialog choosing entries from a list, putting them in order and
// giving each a three-way choice (0, 1 or 2). The caller adds the entries,
// runs the dialog and reads back the checked entries in their new order;
// the entries outlive the window.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"

class CQyUICheckListDialog : public CDialog {
 public:
  struct Entry {
    virtual ~Entry() = default;
    uint32_t m_id = 0;
    CString m_text;
    int32_t m_choice = 0;
    int32_t m_checked = 0;
  };

  explicit CQyUICheckListDialog(CWnd *parent);
  ~CQyUICheckListDialog() override;

  // Appends an entry (before the dialog runs); 1, or 0 out of memory.
  int32_t AddEntry(uint32_t id, const char *text, int32_t choice, int32_t checked);
  // The index of the next checked entry after previous (-1 to start), in
  // the current order, with its identifier and choice; -1 when none is left.
  int32_t GetNextChecked(int32_t previous, uint32_t *id, int32_t *choice) const;

  CCheckListBox m_list;
  CPtrList m_entries;  // of Entry, owned, in row order
  int32_t m_currentRow = -1;

 protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnSelChangeList();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  afx_msg void OnCheck();
  afx_msg void OnUncheck();
  DECLARE_MESSAGE_MAP()

 private:
  Entry *rowEntry(int row) const;
  void showChoice(int32_t choice);
  int32_t readChoice() const;
  // The row's choice from the radio buttons and its check box into its entry.
  void storeRow(int row);
  // Every row's check box into its entry.
  void storeChecks();
  void setChecked(int32_t checked);
  void insertRow(int row, Entry *entry);
  void swapRows(int a, int b);
};
