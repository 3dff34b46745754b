// The information sheets' pages.
#include "Sl/SLinfoPages.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Sl/SLdate.h"
#include "Sl/SLinfoIds.h"
#include "Sl/SLinfoSheet.h"
#include "base/MMunits.h"
#include "base/MMutil.h"
#include "platform/mfc/afxdtctl.h"
#include "platform/mfc/afxres.h"

// Shows patient and study data in property pages and reads the user's edits back into page
// members. The base page runs each exchange through the derived page's ExchangeMembers, and raises
// m_inExchange meanwhile so that texts it sets itself do not count as edits. A change to a control
// that the page's ChangeMarkers lists sets m_modified. On apply, the page asks its owner sheet to
// validate and store, and records the result there. Derived OnInitDialog methods call the base
// first, since it creates the font and binds the controls they use, and then lock fields according
// to m_editable and m_sourceKind.
IMPLEMENT_DYNAMIC(CSLobjectInfoPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CSLpatientIdentification, CSLobjectInfoPage)
IMPLEMENT_DYNCREATE(CSLpatientMedical, CSLobjectInfoPage)
IMPLEMENT_DYNCREATE(CSLstudyIdentification, CSLobjectInfoPage)
IMPLEMENT_DYNCREATE(CSLstudyMigration, CSLobjectInfoPage)

namespace {

// The size of the system's page record, kept for the callers' sake.
constexpr UINT kPageRecordSize = 48;

// Runs `f` on the page's combo box of an id, when there is one.
template <class F>
void withCombo(CWnd *page, int id, F f) {
  // A template without this control is accepted: f does not run, so whatever it was to set keeps
  // its earlier value, such as the -1 in the unit handlers.
  HWND h = ::GetDlgItem(page->m_hWnd, id);
  if (!h) return;
  CComboBox combo;
  combo.Attach(h);
  f(combo);
  // The dialog owns the window. Without the detach, the destructor of the local CComboBox would
  // destroy the control on the page.
  combo.Detach();
}

}  // namespace

// Limits a text twice: on loading it tells the edit control how much may be typed, on saving it
// checks the length again and fails the exchange when the text is too long. With a limit of 16, a
// text of 16 characters passes and one of 17 fails.
void SLexchangeLimitedText(CDataExchange *dx, int id, CString &value, int limit) {
  // Must come first, because it also sets m_idLastControl, which the limit message below is sent
  // to.
  DDX_Text(dx, id, value);
  if (dx->Failed()) return;
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl)
      ::SendMessageA(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    return;
  }
  // EM_LIMITTEXT restrains only what the user enters, not text set by the program, so a loaded
  // value can still be over the limit here. By now value already holds the long text; Fail is what
  // tells the caller not to use it.
  if (value.GetLength() <= limit) return;
  CString message;
  message.LoadString(AFX_IDP_PARSE_STRING_SIZE);
  message.Replace("%1", std::to_string(limit).c_str());
  AfxMessageBox(message, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
  dx->Fail();
}

// Reads a whole text as one number, with blanks allowed around it, and gives 0 for null, empty or
// malformed text. " 12.5 " gives 12.5, "12 kg" gives 0 because of the rest after the number, and
// "1e3" gives 1000. The caller cannot tell a typed 0 from an unreadable text.
double SLreadNumber(const char *text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return 0;
  char *end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  double v = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Decimal numbers only: no "inf", "nan" or hexadecimal forms.
  if (!end || *end || errno == ERANGE || !std::isfinite(v) || std::strpbrk(text, "xXnNiI"))
    return 0;
  return v;
}

// --- the base -------------------------------------------------------------------------

CSLobjectInfoPage::CSLobjectInfoPage(UINT templateId)
    : CPropertyPage(templateId, 0, kPageRecordSize) {}

// Builds m_font from the dialog's own font, changing only the character set, so that names show in
// the configured script at the same size and face. Without a dialog font m_font stays empty and
// SetControlFont does nothing.
BOOL CSLobjectInfoPage::OnInitDialog() {
  if (HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))) {
    LOGFONT lf{};
    if (::GetObjectA(current, sizeof lf, &lf)) {
      lf.lfCharSet = MMgetFontCharacterSet(lf.lfCharSet);
      m_font.CreateFontIndirect(&lf);
    }
  }
  return CPropertyPage::OnInitDialog();
}

// Without an owner sheet there is nothing to store and the apply succeeds. A zero result from
// ValidateAndApply turns into FALSE, which refuses the apply; the sheet keeps the result in either
// case.
BOOL CSLobjectInfoPage::OnApply() {
  if (!CPropertyPage::OnApply()) return FALSE;
  if (!m_ownerSheet) return TRUE;
  int result = m_ownerSheet->ValidateAndApply();
  m_ownerSheet->SetLastApplyResult(result);
  return result ? TRUE : FALSE;
}

// A page that is not editable skips the saving direction, so its members keep what was loaded.
// Loading still runs, since it also binds the control members.
void CSLobjectInfoPage::DoDataExchange(CDataExchange *dx) {
  if (dx->m_bSaveAndValidate && !m_editable) return;
  m_inExchange = 1;
  CPropertyPage::DoDataExchange(dx);
  ExchangeMembers(dx);
  m_inExchange = 0;
}

void CSLobjectInfoPage::DisableControl(int id) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, FALSE);
}

// Read-only edits, unlike disabled ones, still let the user select and copy the text.
void CSLobjectInfoPage::SetEditReadOnly(int id) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::SendMessageA(h, EM_SETREADONLY, TRUE, 0);
}

// WM_SETFONT does not hand over the font: the control only refers to it, so m_font must stay alive
// as long as the control uses it.
void CSLobjectInfoPage::SetControlFont(int id) {
  HWND h = ::GetDlgItem(m_hWnd, id);
  if (h && m_font.GetSafeHandle())
    ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

// Walks the page's list up to its closing 0. A list without that 0 would be read past its end.
bool CSLobjectInfoPage::isMarker(int id) const {
  for (const int *m = ChangeMarkers(); *m; ++m)
    if (*m == id) return true;
  return false;
}

// Texts set while loading are not the user's changes: only changes outside
// an exchange mark the page.
BOOL CSLobjectInfoPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT code = HIWORD(wParam);
  if ((code == EN_CHANGE || code == BN_CLICKED) && !m_inExchange && isMarker(LOWORD(wParam)))
    m_modified = 1;
  return CPropertyPage::OnCommand(wParam, lParam);
}

// Takes date and time changes of marked controls itself and passes on everything else.
// OnDateTimeChange is called even during an exchange, so that dependent texts follow a loaded
// date, while m_modified is set only outside one.
BOOL CSLobjectInfoPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
  if (nm && nm->code == DTN_DATETIMECHANGE && isMarker(static_cast<int>(nm->idFrom))) {
    if (!m_inExchange) m_modified = 1;
    OnDateTimeChange(static_cast<int>(nm->idFrom), nm);
    if (result) *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnNotify(wParam, lParam, result);
}

// --- patient identification ------------------------------------------------------------

CSLpatientIdentification::CSLpatientIdentification()
    : CSLobjectInfoPage(IDD_SL_PATIENT_IDENTIFICATION) {
  // A default COleDateTime is a valid date, 30 December 1899, so the status is set to invalid to
  // mean that no birth date is known yet.
  m_birthDate.SetStatus(COleDateTime::invalid);
}

// The controls whose change marks the page as modified. A new editable field needs its id here,
// before the closing 0, or edits to it go unnoticed.
const int *CSLpatientIdentification::ChangeMarkers() const {
  static const int kMarkers[] = {IDC_SL_PATIENT_NAME,        IDC_SL_PATIENT_FIRST_NAME,
                                 IDC_SL_PATIENT_INSURANCE,   IDC_SL_PATIENT_MAIDEN_NAME,
                                 IDC_SL_PATIENT_MIDDLE_NAME, IDC_SL_PATIENT_ID,
                                 IDC_SL_PATIENT_PREFIX,      IDC_SL_PATIENT_SUFFIX,
                                 IDC_SL_PATIENT_ADDRESS,     IDC_SL_PATIENT_COUNTRY,
                                 IDC_SL_PATIENT_PHONE1,      IDC_SL_PATIENT_PHONE2,
                                 IDC_SL_PATIENT_MALE,        IDC_SL_PATIENT_FEMALE,
                                 IDC_SL_PATIENT_BIRTH_DATE,  0};
  return kMarkers;
}

// Order matters at the end: the age label is bound for OnInitDialog to use, and a failed exchange
// returns before the sex is touched, so m_sex keeps its earlier value.
void CSLpatientIdentification::ExchangeMembers(CDataExchange *dx) {
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_NAME, m_name, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_FIRST_NAME, m_firstName, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_INSURANCE, m_insurancePlanId, SL_LIMIT_ID);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_MAIDEN_NAME, m_maidenName, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_MIDDLE_NAME, m_middleName, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_ID, m_patientId, SL_LIMIT_ID);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_PREFIX, m_prefixName, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_SUFFIX, m_suffixName, SL_LIMIT_NAME);
  DDX_DateTimeCtrl(dx, IDC_SL_PATIENT_BIRTH_DATE, m_birthDate);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_ADDRESS, m_address, SL_LIMIT_ADDRESS);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_COUNTRY, m_country, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_PHONE1, m_phone1, SL_LIMIT_PHONE);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_PHONE2, m_phone2, SL_LIMIT_PHONE);
  DDX_Control(dx, IDC_SL_PATIENT_AGE, m_ageLabel);
  if (dx->Failed()) return;
  if (dx->m_bSaveAndValidate) {
    bool male = IsDlgButtonChecked(IDC_SL_PATIENT_MALE) == BST_CHECKED;
    bool female = IsDlgButtonChecked(IDC_SL_PATIENT_FEMALE) == BST_CHECKED;
    // One box alone gives M or F; both or neither give O. Loading O clears both boxes, so a page
    // saved without a choice shows the same again.
    m_sex = male && female ? 'O' : male ? 'M' : female ? 'F' : 'O';
  } else {
    ::CheckDlgButton(m_hWnd, IDC_SL_PATIENT_MALE, m_sex == "M" ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SL_PATIENT_FEMALE, m_sex == "F" ? BST_CHECKED : BST_UNCHECKED);
  }
}

BOOL CSLpatientIdentification::OnInitDialog() {
  CSLobjectInfoPage::OnInitDialog();
  if (m_ageLabel.m_hWnd) {
    // Keeps the template's label text apart, so that each later age is appended to the bare label
    // and not to a text that already ends in an age.
    m_ageLabel.GetWindowText(m_ageLabelText);
    m_ageLabel.SetWindowText(m_ageLabelText + SLformatAgeToday(m_birthDate));
  }
  static const int kNames[] = {IDC_SL_PATIENT_NAME,        IDC_SL_PATIENT_FIRST_NAME,
                               IDC_SL_PATIENT_MIDDLE_NAME, IDC_SL_PATIENT_MAIDEN_NAME,
                               IDC_SL_PATIENT_PREFIX,      IDC_SL_PATIENT_SUFFIX,
                               IDC_SL_PATIENT_ID,          IDC_SL_PATIENT_INSURANCE};
  // Three cases: a page that is not editable locks everything, an editable one with a nonzero
  // m_sourceKind locks only the maiden name and insurance here, and one with m_sourceKind zero
  // locks nothing.
  if (!m_editable) {
    for (int id : kNames) SetEditReadOnly(id);
    DisableControl(IDC_SL_PATIENT_BIRTH_DATE);
    DisableControl(IDC_SL_PATIENT_MALE);
    DisableControl(IDC_SL_PATIENT_FEMALE);
  } else if (m_sourceKind) {
    SetEditReadOnly(IDC_SL_PATIENT_MAIDEN_NAME);
    SetEditReadOnly(IDC_SL_PATIENT_INSURANCE);
  }
  // The contact fields are locked in both restricted cases, so they are handled once, apart from
  // the branches above.
  if (!m_editable || m_sourceKind) {
    for (int id : {IDC_SL_PATIENT_ADDRESS, IDC_SL_PATIENT_COUNTRY, IDC_SL_PATIENT_PHONE1,
                   IDC_SL_PATIENT_PHONE2})
      SetEditReadOnly(id);
  }
  for (int id : {IDC_SL_PATIENT_NAME, IDC_SL_PATIENT_FIRST_NAME, IDC_SL_PATIENT_INSURANCE,
                 IDC_SL_PATIENT_MAIDEN_NAME, IDC_SL_PATIENT_MIDDLE_NAME, IDC_SL_PATIENT_ADDRESS,
                 IDC_SL_PATIENT_COUNTRY})
    SetControlFont(id);
  return TRUE;
}

// A cleared date leaves the label's own text.
void CSLpatientIdentification::OnDateTimeChange(int id, const NMHDR *nm) {
  if (id != IDC_SL_PATIENT_BIRTH_DATE || !m_ageLabel.m_hWnd) return;
  // The cast holds because OnNotify calls this only for DTN_DATETIMECHANGE, whose record begins
  // with the NMHDR.
  const auto *change = reinterpret_cast<const NMDATETIMECHANGE *>(nm);
  CString text = m_ageLabelText;
  if (change->dwFlags == static_cast<DWORD>(GDT_VALID))
    text += SLformatAgeToday(AfxSystemTimeToOleDate(change->st));
  m_ageLabel.SetWindowText(text);
}

// --- patient medical ---------------------------------------------------------------------

CSLpatientMedical::CSLpatientMedical() : CSLobjectInfoPage(IDD_SL_PATIENT_MEDICAL) {}

const int *CSLpatientMedical::ChangeMarkers() const {
  static const int kMarkers[] = {IDC_SL_PATIENT_ALLERGIES, IDC_SL_PATIENT_STATE,
                                 IDC_SL_PATIENT_SPECIAL_NEEDS, IDC_SL_PATIENT_ALERTS, 0};
  return kMarkers;
}

// Allergies and alerts go through plain DDX_Text and have no length limit, unlike the two fields
// between them.
void CSLpatientMedical::ExchangeMembers(CDataExchange *dx) {
  DDX_Text(dx, IDC_SL_PATIENT_ALLERGIES, m_allergies);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_STATE, m_patientState, SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_PATIENT_SPECIAL_NEEDS, m_specialNeeds, SL_LIMIT_NAME);
  DDX_Text(dx, IDC_SL_PATIENT_ALERTS, m_alerts);
}

BOOL CSLpatientMedical::OnInitDialog() {
  CSLobjectInfoPage::OnInitDialog();
  if (!m_editable || m_sourceKind)
    for (int id : {IDC_SL_PATIENT_ALLERGIES, IDC_SL_PATIENT_STATE, IDC_SL_PATIENT_SPECIAL_NEEDS,
                   IDC_SL_PATIENT_ALERTS})
      SetEditReadOnly(id);
  return TRUE;
}

// --- study identification ----------------------------------------------------------------

const char *const SLstudyStatuses[] = {"CREATED", "SCHEDULED", "ARRIVED",  "CANCELLED",
                                       "STARTED", "COMPLETED", "VERIFIED", "REJECTED",
                                       "READ",    "REPORTED",  "CLOSED",   nullptr};

CSLstudyIdentification::CSLstudyIdentification() : CSLobjectInfoPage(IDD_SL_STUDY_IDENTIFICATION) {
  // Marks the date as not known, since the default value of COleDateTime counts as a real date.
  m_studyDate.SetStatus(COleDateTime::invalid);
}

const int *CSLstudyIdentification::ChangeMarkers() const {
  static const int kMarkers[] = {IDC_SL_STUDY_PROCEDURE,
                                 IDC_SL_STUDY_ID,
                                 IDC_SL_STUDY_ACCESSION,
                                 IDC_SL_STUDY_SPARE_EDIT,
                                 IDC_SL_STUDY_REQUESTING_PHYSICIAN,
                                 IDC_SL_STUDY_REQUESTING_SERVICE,
                                 IDC_SL_STUDY_HEIGHT,
                                 IDC_SL_STUDY_WEIGHT,
                                 IDC_SL_STUDY_DATE,
                                 IDC_SL_STUDY_TIME,
                                 0};
  return kMarkers;
}

// Exchanges the study's fields. m_studyTimeText is the stored form of the time and m_studyTime is
// derived from it on loading and turned back into it on saving. Weight and height are only read
// here; OnInitDialog fills them, because their units are not set until then.
void CSLstudyIdentification::ExchangeMembers(CDataExchange *dx) {
  SLexchangeLimitedText(dx, IDC_SL_STUDY_PROCEDURE, m_procedureDescription, SL_LIMIT_NAME);
  DDX_Control(dx, IDC_SL_STUDY_STATUS, m_statusList);
  SLexchangeLimitedText(dx, IDC_SL_STUDY_ID, m_studyId, SL_LIMIT_STUDY_ID);
  SLexchangeLimitedText(dx, IDC_SL_STUDY_ACCESSION, m_accessionNumber, SL_LIMIT_ACCESSION);
  if (!dx->m_bSaveAndValidate) {
    m_studyTime = SLparseTime(m_studyTimeText);
    // The picker always holds a time: one that does not parse shows as
    // midnight, which is what it is saved as.
    COleDateTime shown = m_studyTime;
    // Only the copy is set to midnight; m_studyTime itself keeps the status the parse gave it.
    if (shown.GetStatus() != COleDateTime::valid) shown.SetTime(0, 0, 0);
    DDX_DateTimeCtrl(dx, IDC_SL_STUDY_TIME, shown);
  } else {
    DDX_DateTimeCtrl(dx, IDC_SL_STUDY_TIME, m_studyTime);
  }
  if (dx->m_bSaveAndValidate && !dx->Failed()) {
    // Written with two digits each, so five past nine becomes "09:05:00".
    if (m_studyTime.GetStatus() == COleDateTime::valid)
      m_studyTimeText.Format("%02d:%02d:%02d", m_studyTime.GetHour(), m_studyTime.GetMinute(),
                             m_studyTime.GetSecond());
    else
      m_studyTimeText = "00:00:00";
  }
  DDX_DateTimeCtrl(dx, IDC_SL_STUDY_DATE, m_studyDate);
  SLexchangeLimitedText(dx, IDC_SL_STUDY_REQUESTING_PHYSICIAN, m_requestingPhysician,
                        SL_LIMIT_NAME);
  SLexchangeLimitedText(dx, IDC_SL_STUDY_REQUESTING_SERVICE, m_requestingService, SL_LIMIT_NAME);
  DDX_Text(dx, IDC_SL_STUDY_PATIENT_NAME, m_patientName);
  DDX_Text(dx, IDC_SL_STUDY_PATIENT_FIRST_NAME, m_patientFirstName);
  DDX_Text(dx, IDC_SL_STUDY_PATIENT_ID, m_patientId);
  if (!dx->m_bSaveAndValidate || dx->Failed()) return;
  // Typed numbers are clamped to the 32-bit range before they are truncated.
  auto clampTo32 = [](double v) {
    // Written as negated comparisons so that a NaN also ends here and never reaches the cast,
    // which is undefined for values out of range. An input of 3e9 gives 2147483647, and 70.9 gives
    // 70, as the cast drops the fraction.
    if (!(v > INT32_MIN)) return INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(v);
  };
  CString text;
  GetDlgItemText(IDC_SL_STUDY_WEIGHT, text);
  // The typed number is in m_weightUnit, the unit now shown, and is kept in whole grams. Text that
  // is not a number is stored as 0.
  m_weightGrams = clampTo32(MMconvertWeight(m_weightUnit, MM_GRAMS, SLreadNumber(text)));
  GetDlgItemText(IDC_SL_STUDY_HEIGHT, text);
  m_heightCentimeters =
      clampTo32(MMconvertHeight(m_heightUnit, MM_CENTIMETERS, SLreadNumber(text)));
}

BOOL CSLstudyIdentification::OnInitDialog() {
  CSLobjectInfoPage::OnInitDialog();
  if (m_statusList.m_hWnd) {
    m_statusList.ResetContent();
    // A status that matches no entry leaves this at 0, the first position in the list.
    int selected = 0;
    for (int i = 0; SLstudyStatuses[i]; ++i) {
      int at = m_statusList.AddString(SLstudyStatuses[i]);
      // The item data points at the static status string itself, which lives as long as the
      // program, so nothing needs to be freed with the list.
      m_statusList.SetItemDataPtr(at, const_cast<char *>(SLstudyStatuses[i]));
      if (m_statusId == SLstudyStatuses[i]) selected = i;
    }
    m_statusList.SetCurSel(selected);
  }
  // The exchange run by the base has already dropped the flag to 0, so it is raised again by hand
  // around these texts; otherwise their EN_CHANGE would mark an untouched page as modified.
  m_inExchange = 1;  // the unit texts below are the sheet's, not the user's
  m_weightUnit = MMgetWeightUnit();
  withCombo(this, IDC_SL_STUDY_WEIGHT_UNIT, [&](CComboBox &units) {
    MMfillWeightUnitCombo(&units);
    // The unit value serves as the list position, here and when a selection is read back, so the
    // combo's entries must stay in the order of the unit values.
    units.SetCurSel(m_weightUnit);
  });
  SetDlgItemText(
      IDC_SL_STUDY_WEIGHT,
      MMformatWeight(m_weightUnit, MMconvertWeight(MM_GRAMS, m_weightUnit, m_weightGrams)));
  m_heightUnit = MMgetHeightUnit();
  withCombo(this, IDC_SL_STUDY_HEIGHT_UNIT, [&](CComboBox &units) {
    MMfillHeightUnitCombo(&units);
    units.SetCurSel(m_heightUnit);
  });
  SetDlgItemText(IDC_SL_STUDY_HEIGHT,
                 MMformatHeight(m_heightUnit, MMconvertHeight(MM_CENTIMETERS, m_heightUnit,
                                                              m_heightCentimeters)));
  m_inExchange = 0;
  if (!m_editable) {
    for (int id : {IDC_SL_STUDY_PROCEDURE, IDC_SL_STUDY_ID, IDC_SL_STUDY_ACCESSION})
      SetEditReadOnly(id);
    DisableControl(IDC_SL_STUDY_DATE);
    DisableControl(IDC_SL_STUDY_TIME);
  }
  // The status has its own permission, separate from m_editable, so either can be locked while the
  // other is open.
  if (!m_statusEditable) DisableControl(IDC_SL_STUDY_STATUS);
  if (!m_editable || m_sourceKind) {
    for (int id : {IDC_SL_STUDY_REQUESTING_PHYSICIAN, IDC_SL_STUDY_REQUESTING_SERVICE,
                   IDC_SL_STUDY_HEIGHT, IDC_SL_STUDY_WEIGHT})
      SetEditReadOnly(id);
    DisableControl(IDC_SL_STUDY_HEIGHT_UNIT);
    DisableControl(IDC_SL_STUDY_WEIGHT_UNIT);
  }
  if (!m_patientAvailable) DisableControl(IDC_SL_STUDY_PATIENT_BUTTON);
  for (int id :
       {IDC_SL_STUDY_PROCEDURE, IDC_SL_STUDY_REQUESTING_PHYSICIAN, IDC_SL_STUDY_REQUESTING_SERVICE,
        IDC_SL_STUDY_PATIENT_NAME, IDC_SL_STUDY_PATIENT_FIRST_NAME})
    SetControlFont(id);
  return TRUE;
}

// Handles the unit combos and the patient button, whose ids are not change markers, and leaves the
// rest to the base, where edits are marked.
BOOL CSLstudyIdentification::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  if (code == CBN_SELCHANGE && id == IDC_SL_STUDY_WEIGHT_UNIT) {
    onWeightUnitChange();
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == IDC_SL_STUDY_HEIGHT_UNIT) {
    onHeightUnitChange();
    return TRUE;
  }
  if (code == BN_CLICKED && id == IDC_SL_STUDY_PATIENT_BUTTON) {
    onPatientButton();
    return TRUE;
  }
  return CSLobjectInfoPage::OnCommand(wParam, lParam);
}

// Every switch converts the number shown, so a round trip may lose a little.
void CSLstudyIdentification::onWeightUnitChange() {
  // The shown text is read and converted while m_weightUnit still names the old unit. Setting the
  // new unit first would make the conversion treat the old number as if it were already in the new
  // unit.
  CString text;
  GetDlgItemText(IDC_SL_STUDY_WEIGHT, text);
  int unit = -1;
  withCombo(this, IDC_SL_STUDY_WEIGHT_UNIT, [&](CComboBox &units) { unit = units.GetCurSel(); });
  // GetCurSel gives -1 without a selection, and unit stays -1 when the combo does not exist; both
  // leave the unit and the text as they are.
  if (unit < 0 || unit >= MM_UNIT_COUNT) return;
  double value = MMconvertWeight(m_weightUnit, unit, SLreadNumber(text));
  m_weightUnit = unit;
  MMsetWeightUnit(unit);
  SetDlgItemText(IDC_SL_STUDY_WEIGHT, MMformatWeight(unit, value));
}

// Works like onWeightUnitChange: the old unit is needed for the conversion, so m_heightUnit
// changes only after it.
void CSLstudyIdentification::onHeightUnitChange() {
  CString text;
  GetDlgItemText(IDC_SL_STUDY_HEIGHT, text);
  int unit = -1;
  withCombo(this, IDC_SL_STUDY_HEIGHT_UNIT, [&](CComboBox &units) { unit = units.GetCurSel(); });
  if (unit < 0 || unit >= MM_UNIT_COUNT) return;
  double value = MMconvertHeight(m_heightUnit, unit, SLreadNumber(text));
  m_heightUnit = unit;
  MMsetHeightUnit(unit);
  SetDlgItemText(IDC_SL_STUDY_HEIGHT, MMformatHeight(unit, value));
}

void CSLstudyIdentification::onPatientButton() {
  // The cast gives null both without an owner and for a sheet of another type, and the button then
  // does nothing.
  auto *sheet = dynamic_cast<CSLstudyInfoSheet *>(m_ownerSheet);
  if (!sheet || !m_patientAvailable) return;
  sheet->EditPatient();
  // Shows the page's patient members again once the edit is over. Only these three controls are
  // written, because a full loading exchange would replace unsaved input in the other fields with
  // the old member values.
  SetDlgItemText(IDC_SL_STUDY_PATIENT_NAME, m_patientName);
  SetDlgItemText(IDC_SL_STUDY_PATIENT_FIRST_NAME, m_patientFirstName);
  SetDlgItemText(IDC_SL_STUDY_PATIENT_ID, m_patientId);
}

// --- study migration ---------------------------------------------------------------------

CSLstudyMigration::CSLstudyMigration() : CSLobjectInfoPage(IDD_SL_STUDY_MIGRATION) {}

// The check box is the only control here whose change counts; the two texts do not mark the page.
const int *CSLstudyMigration::ChangeMarkers() const {
  static const int kMarkers[] = {IDC_SL_MIGRATION_NOW, 0};
  return kMarkers;
}

void CSLstudyMigration::ExchangeMembers(CDataExchange *dx) {
  DDX_Text(dx, IDC_SL_MIGRATION_TEXT1, m_migrationText1);
  DDX_Text(dx, IDC_SL_MIGRATION_TEXT2, m_migrationText2);
  DDX_Check(dx, IDC_SL_MIGRATION_NOW, m_migrateNow);
}

BOOL CSLstudyMigration::OnInitDialog() {
  CSLobjectInfoPage::OnInitDialog();
  // Disabling the box keeps it from being clicked, so a restricted page cannot be marked as
  // modified through it.
  if (!m_editable || m_sourceKind) DisableControl(IDC_SL_MIGRATION_NOW);
  return TRUE;
}
