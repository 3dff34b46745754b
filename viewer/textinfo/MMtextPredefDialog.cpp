/*
 * Lets the user edit a predefined pair's display choices on a working copy and writes them back
 * only on confirmation. Opening copies the three switches and makes an entry per element; the
 * dialog moves check marks between its list box and those entries, reading the rows before a
 * rebuild that must keep them. The saving pass of the data exchange collects everything and
 * confirms, then the series views are invalidated. Row numbers in the list box and entry numbers
 * must agree throughout, since marks travel by index.
 */
#include "viewer/textinfo/MMtextPredefDialog.h"

#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextInfoManager.h"
#include "platform/win/controls/dlgctl.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMdisplayHost.h"

namespace {
const char kTitleGap[] = "  ";
}

// Each entry points at an element inside the configuration itself, so the element list must stay
// unchanged while the choices are open; only the mark is a copy.
bool CMMtextInfoPredefChoices::Open(CMMtextInfoConfigPair *pair) {
  if (!pair || !pair->m_predefined) return false;
  CMMxmlConfig *config = MMgetTextInfoManager()->FindConfig(pair->GetName());
  if (!config) return false;
  m_config = config;
  showOrientations = config->showOrientation;
  showCalliper = config->showCalliper;
  showLocalizer = config->showLocalizer;
  m_entries.clear();
  m_hidden.clear();
  for (CMMxmlElement &e : config->elements) m_entries.push_back({&e, e.select != 0});
  return true;
}

// Elements hidden by the filter were unmarked when they left the list, so they are written as 0.
// ApplyPredefined comes last because it is handed the configuration with the new values.
bool CMMtextInfoPredefChoices::Confirm() {
  if (!m_config) return false;
  m_config->showOrientation = showOrientations != 0;
  m_config->showCalliper = showCalliper != 0;
  m_config->showLocalizer = showLocalizer != 0;
  for (const Entry &e : m_entries) e.element->select = e.marked ? 1 : 0;
  for (CMMxmlElement *e : m_hidden) e->select = 0;
  return MMgetTextInfoManager()->ApplyPredefined(*m_config) != FALSE;
}

std::string CMMtextInfoPredefChoices::GetTitleSuffix() const {
  return m_config ? kTitleGap + m_config->name : std::string();
}

bool CMMtextInfoPredefChoices::ShowsCalliperChoice() const {
  return m_config && m_config->HasCalliperBlock();
}

bool CMMtextInfoPredefChoices::ShowsLocalizerChoice() const {
  return m_config && m_config->HasLocalizerBlock();
}

const CMMxmlElement *CMMtextInfoPredefChoices::GetEntry(int i) const {
  return i >= 0 && i < GetEntryCount() ? m_entries[size_t(i)].element : nullptr;
}

bool CMMtextInfoPredefChoices::IsMarked(int i) const {
  return i >= 0 && i < GetEntryCount() && m_entries[size_t(i)].marked;
}

void CMMtextInfoPredefChoices::SetMarked(int i, bool marked) {
  if (i >= 0 && i < GetEntryCount()) m_entries[size_t(i)].marked = marked;
}

void CMMtextInfoPredefChoices::MarkAll(bool marked) {
  for (Entry &e : m_entries) e.marked = marked;
}

// Everything hidden returns first, so both settings start from the full list. With A and D marked
// and B and C not, turning it on lists A, D and hides C, B; turning it off then lists A, D, C, B.
void CMMtextInfoPredefChoices::SetOnlySelected(bool on) {
  for (CMMxmlElement *e : m_hidden) m_entries.push_back({e, false});
  m_hidden.clear();
  if (!on) return;
  // Walking backwards keeps the indexes still to visit valid after each erase.
  for (size_t i = m_entries.size(); i-- > 0;) {
    if (m_entries[i].marked) continue;
    m_hidden.push_back(m_entries[i].element);
    m_entries.erase(m_entries.begin() + long(i));
  }
}

// ---- dialog ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMMtextInfoPredefDialog, CDialog)
ON_COMMAND(IDC_MM_PREDEF_ONLY_SELECTED, &CMMtextInfoPredefDialog::OnOnlySelected)
ON_COMMAND(IDC_MM_PREDEF_CHECK_ALL, &CMMtextInfoPredefDialog::OnCheckAll)
ON_COMMAND(IDC_MM_PREDEF_UNCHECK_ALL, &CMMtextInfoPredefDialog::OnUncheckAll)
END_MESSAGE_MAP()

CMMtextInfoPredefDialog::CMMtextInfoPredefDialog(CWnd *parent)
    : CDialog(IDD_MM_TEXTINFO_PREDEF, parent) {}

BOOL CMMtextInfoPredefDialog::OnInitDialog() {
  // Must precede the base call, whose data exchange loads the check boxes from these choices.
  m_open = m_choices.Open(m_pair);
  const BOOL focus = CDialog::OnInitDialog();
  if (!m_open) return focus;
  if (CWnd *c = GetDlgItem(IDC_MM_PREDEF_CALLIPER))
    c->ShowWindow(m_choices.ShowsCalliperChoice() ? SW_SHOW : SW_HIDE);
  if (CWnd *c = GetDlgItem(IDC_MM_PREDEF_LOCALIZER))
    c->ShowWindow(m_choices.ShowsLocalizerChoice() ? SW_SHOW : SW_HIDE);
  CString title;
  GetWindowText(title);
  SetWindowText(title + m_choices.GetTitleSuffix().c_str());
  m_list.SetCheckStyle(BS_CHECKBOX);
  fillList();
  return focus;
}

void CMMtextInfoPredefDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_PREDEF_ELEMENTS, m_list);
  int orientations = m_choices.showOrientations, calliper = m_choices.showCalliper,
      localizer = m_choices.showLocalizer;
  DDX_Check(pDX, IDC_MM_PREDEF_ORIENTATIONS, orientations);
  DDX_Check(pDX, IDC_MM_PREDEF_CALLIPER, calliper);
  DDX_Check(pDX, IDC_MM_PREDEF_LOCALIZER, localizer);
  // The loading pass ends here, as does a save without an opened configuration; nothing is written
  // then.
  if (!pDX->m_bSaveAndValidate || !m_open) return;
  m_choices.showOrientations = orientations;
  m_choices.showCalliper = calliper;
  m_choices.showLocalizer = localizer;
  readMarks();
  m_choices.Confirm();
  // The series views refresh through the main frame (display host).
  MMgetDisplayHost()->InvalidateSeriesViews(nullptr);
}

void CMMtextInfoPredefDialog::readMarks() {
  for (int i = 0; i < m_choices.GetEntryCount() && i < m_list.GetCount(); ++i)
    m_choices.SetMarked(i, m_list.GetCheck(i) == BST_CHECKED);
}

// Discards the marks in the rows, so a caller that wants to keep the user's clicks runs readMarks
// first.
void CMMtextInfoPredefDialog::fillList() {
  m_list.ResetContent();
  for (int i = 0; i < m_choices.GetEntryCount(); ++i) {
    const int row = m_list.AddString(m_choices.GetEntry(i)->text.c_str());
    m_list.SetItemDataPtr(row, const_cast<CMMxmlElement *>(m_choices.GetEntry(i)));
    m_list.SetCheck(row, m_choices.IsMarked(i) ? BST_CHECKED : BST_UNCHECKED);
  }
}

void CMMtextInfoPredefDialog::OnOnlySelected() {
  readMarks();
  m_choices.SetOnlySelected(IsDlgButtonChecked(IDC_MM_PREDEF_ONLY_SELECTED) == BST_CHECKED);
  fillList();
}

// No readMarks is needed, as every listed mark is overwritten; entries hidden by the filter stay
// unmarked.
void CMMtextInfoPredefDialog::OnCheckAll() {
  m_choices.MarkAll(true);
  fillList();
}

void CMMtextInfoPredefDialog::OnUncheckAll() {
  m_choices.MarkAll(false);
  fillList();
}
