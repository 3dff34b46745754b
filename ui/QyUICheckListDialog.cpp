/*
 * Keeps heap-allocated entries in step with the rows of a check list box. Each row's item data
 * points to its entry, and the pointer list holds the entries in the same order, so the results
 * can be read once the window is gone. OnInitDialog builds the rows from the entries added before,
 * the handlers copy radio and check state back into them, and DoDataExchange makes the last copy
 * when the dialog is accepted. The radio buttons serve one row at a time, the one in m_currentRow.
 */
#include "ui/QyUICheckListDialog.h"

#include <new>

#include "ui/QyUIresIds.h"

namespace {

enum { kChoice0 = 0, kChoice1 = 1, kChoice2 = 2 };

}  // namespace

BEGIN_MESSAGE_MAP(CQyUICheckListDialog, CDialog)
ON_LBN_SELCHANGE(IDC_QYUI_CHECK_LIST, &CQyUICheckListDialog::OnSelChangeList)
ON_CONTROL(BN_CLICKED, IDC_QYUI_CHECK_UP, &CQyUICheckListDialog::OnMoveUp)
ON_CONTROL(BN_CLICKED, IDC_QYUI_CHECK_DOWN, &CQyUICheckListDialog::OnMoveDown)
ON_CONTROL(BN_CLICKED, IDC_QYUI_CHECK_ON, &CQyUICheckListDialog::OnCheck)
ON_CONTROL(BN_CLICKED, IDC_QYUI_CHECK_OFF, &CQyUICheckListDialog::OnUncheck)
END_MESSAGE_MAP()

CQyUICheckListDialog::CQyUICheckListDialog(CWnd *parent) : CDialog(IDD_QYUI_CHECK_LIST, parent) {}

CQyUICheckListDialog::~CQyUICheckListDialog() {
  // CPtrList stores bare pointers, so the entries are deleted by hand before the nodes go.
  for (POSITION pos = m_entries.GetHeadPosition(); pos;)
    delete static_cast<Entry *>(m_entries.GetNext(pos));
  m_entries.RemoveAll();
  DestroyWindow();
}

int32_t CQyUICheckListDialog::AddEntry(uint32_t id, const char *text, int32_t choice,
                                       int32_t checked) {
  Entry *e = new (std::nothrow) Entry;
  if (!e) return 0;
  e->m_id = id;
  e->m_text = text;
  e->m_choice = choice;
  e->m_checked = checked;
  m_entries.AddTail(e);
  return 1;
}

// The index counts unchecked entries too, so an answer can be passed back as previous. With checks
// 1, 0, 1 the calls with -1, 0 and 2 answer 0, 2 and -1. Either pointer may be null, and both
// targets stay untouched at the end.
int32_t CQyUICheckListDialog::GetNextChecked(int32_t previous, uint32_t *id,
                                             int32_t *choice) const {
  int32_t index = 0;
  for (POSITION pos = m_entries.GetHeadPosition(); pos; index++) {
    const Entry *e = static_cast<const Entry *>(m_entries.GetNext(pos));
    if (index <= previous || !e->m_checked) continue;
    if (id) *id = e->m_id;
    if (choice) *choice = e->m_choice;
    return index;
  }
  return -1;
}

void CQyUICheckListDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_QYUI_CHECK_LIST, m_list);
  if (!pDX->m_bSaveAndValidate) return;
  // The selected row's choice may still stand in the radio buttons alone, so it is stored before
  // the boxes of all rows. Without a selection the row is -1 and nothing is stored for it.
  storeRow(m_list.GetCurSel());
  storeChecks();
  for (POSITION pos = m_entries.GetHeadPosition(); pos;)
    if (static_cast<Entry *>(m_entries.GetNext(pos))->m_checked) return;
  AfxMessageBox(IDS_QYUI_CHECK_NONE, MB_ICONWARNING);
  // Fail throws, which abandons the save and leaves the dialog open.
  pDX->Fail();
}

BOOL CQyUICheckListDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_list; no row can be inserted before that.
  CDialog::OnInitDialog();
  int row = 0;
  for (POSITION pos = m_entries.GetHeadPosition(); pos; row++)
    insertRow(row, static_cast<Entry *>(m_entries.GetNext(pos)));
  // SetCurSel sends no LBN_SELCHANGE, so the radio buttons and m_currentRow are set by hand. With
  // no entries m_currentRow stays -1.
  if (Entry *first = rowEntry(0)) {
    showChoice(first->m_choice);
    m_list.SetCurSel(0);
    m_currentRow = 0;
  }
  return TRUE;
}

// Answers null for a row out of range, so callers may pass GetCurSel's -1 straight in.
CQyUICheckListDialog::Entry *CQyUICheckListDialog::rowEntry(int row) const {
  if (row < 0 || row >= m_list.GetCount()) return nullptr;
  DWORD_PTR data = m_list.GetItemData(row);
  return data == static_cast<DWORD_PTR>(LB_ERR) ? nullptr : reinterpret_cast<Entry *>(data);
}

void CQyUICheckListDialog::showChoice(int32_t choice) {
  int on;
  switch (choice) {
    case kChoice0:
      on = IDC_QYUI_CHOICE_0;
      break;
    case kChoice1:
      on = IDC_QYUI_CHOICE_1;
      break;
    case kChoice2:
      on = IDC_QYUI_CHOICE_2;
      break;
    default:
      return;
  }
  for (int id : {IDC_QYUI_CHOICE_0, IDC_QYUI_CHOICE_1, IDC_QYUI_CHOICE_2})
    CheckDlgButton(id, id == on ? BST_CHECKED : BST_UNCHECKED);
}

int32_t CQyUICheckListDialog::readChoice() const {
  if (IsDlgButtonChecked(IDC_QYUI_CHOICE_1) == BST_CHECKED) return kChoice1;
  if (IsDlgButtonChecked(IDC_QYUI_CHOICE_2) == BST_CHECKED) return kChoice2;
  // Also the answer when no radio button is checked.
  return kChoice0;
}

void CQyUICheckListDialog::storeRow(int row) {
  Entry *e = rowEntry(row);
  if (!e) return;
  e->m_choice = readChoice();
  e->m_checked = m_list.GetCheck(row) == BST_CHECKED ? 1 : 0;
}

void CQyUICheckListDialog::storeChecks() {
  for (int row = 0; row < m_list.GetCount(); row++)
    if (Entry *e = rowEntry(row)) e->m_checked = m_list.GetCheck(row) == BST_CHECKED ? 1 : 0;
}

// The list box has already moved its selection when this arrives, but the radio buttons still show
// the choice of the row left behind. Going from row 0 to row 2 therefore stores row 0 first, then
// sets m_currentRow to 2 and shows that entry's choice.
void CQyUICheckListDialog::OnSelChangeList() {
  if (m_currentRow >= 0) storeRow(m_currentRow);
  m_currentRow = m_list.GetCurSel();
  if (Entry *e = rowEntry(m_currentRow)) showChoice(e->m_choice);
}

void CQyUICheckListDialog::setChecked(int32_t checked) {
  int row = m_list.GetCurSel();
  Entry *e = rowEntry(row);
  if (!e) return;
  // Entry and box change together, so a later storeChecks reads the same value back.
  e->m_checked = checked;
  m_list.SetCheck(row, checked ? BST_CHECKED : BST_UNCHECKED);
  showChoice(e->m_choice);
}

void CQyUICheckListDialog::OnCheck() { setChecked(1); }
void CQyUICheckListDialog::OnUncheck() { setChecked(0); }

void CQyUICheckListDialog::OnMoveUp() {
  int row = m_list.GetCurSel();
  if (m_list.GetCount() < 2 || row <= 0) return;
  swapRows(row, row - 1);
}

void CQyUICheckListDialog::OnMoveDown() {
  int row = m_list.GetCurSel();
  if (m_list.GetCount() < 2 || row < 0 || row >= m_list.GetCount() - 1) return;
  swapRows(row, row + 1);
}

void CQyUICheckListDialog::insertRow(int row, Entry *entry) {
  int at = m_list.InsertString(row, entry->m_text);
  // Errors come back as negative numbers; there is then no row to attach the entry to.
  if (at < 0) return;
  m_list.SetCheck(at, entry->m_checked ? BST_CHECKED : BST_UNCHECKED);
  m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(entry));
}

// Row a is the selected one; afterwards its entry stands in row b, selected
// and current, so a check or choice made next is stored for it.
void CQyUICheckListDialog::swapRows(int a, int b) {
  if (a == b) return;
  // The rows are rebuilt from the entries below, so state not stored by now would be lost.
  storeRow(a);
  storeChecks();
  Entry *ea = rowEntry(a);
  Entry *eb = rowEntry(b);
  if (!ea || !eb) return;
  POSITION pa = m_entries.Find(ea);
  POSITION pb = m_entries.Find(eb);
  if (!pa || !pb) return;
  int low = a < b ? a : b;
  int high = a < b ? b : a;
  Entry *lowEntry = a < b ? ea : eb;
  Entry *highEntry = a < b ? eb : ea;
  // The rows about to be deleted let go of their entries, which live on and move to the new rows.
  m_list.SetItemData(a, 0);
  m_list.SetItemData(b, 0);
  // The order keeps both indexes valid. Rows A, B with low 0 and high 1 become B, then B B after
  // the insert, B again after deleting row 1, and finally B, A.
  m_list.DeleteString(low);
  insertRow(low, highEntry);
  m_list.DeleteString(high);
  insertRow(high, lowEntry);
  // The nodes stay and their pointers are exchanged, which keeps the list in row order for
  // GetNextChecked.
  m_entries.SetAt(pa, eb);
  m_entries.SetAt(pb, ea);
  m_list.SetCurSel(b);
  m_currentRow = b;
  showChoice(ea->m_choice);
}
