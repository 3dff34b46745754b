// The information sheets.
#include "Sl/SLinfoSheet.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBpipe.h"
#include "Ob_db/Db/DBsql.h"
#include "Sl/SLconnection.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdate.h"
#include "Sl/SLfields.h"
#include "Sl/SLinfoIds.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "base/BAtext.h"
#include "dicom/MMdisplayText.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"

// Runs the modal sheets for one patient or one study: copies record fields into page members, lays
// out the buttons, and for patients writes edited members back and passes the record to its
// connection. The constructor stores the record, takes references, sets the caption and either
// fills identifiers of a new record or completes a database one. The mode must be set before
// DoModal, because FillPages derives the pages' editable flag from it and then adds the pages.
// Patient edits go through ValidateAndApply, Apply and runInSource, where a connection code of 0
// becomes a result of 1. Record access is wrapped in an SLdatabaseScope for the record's source
// id.
IMPLEMENT_DYNAMIC(CSLobjectInfoSheet, CPropertySheet)
IMPLEMENT_DYNAMIC(CSLpatientInfoSheet, CSLobjectInfoSheet)
IMPLEMENT_DYNAMIC(CSLstudyInfoSheet, CSLobjectInfoSheet)

const char SL_DETAILS_VARIABLE[] = "MM_DISPLAY_INFO_LEVEL";
const char SL_DETAILS_MARKER[] = "VaduZudid";

namespace {

constexpr char kDetailsCode[] = "7319";
constexpr double kDetailsMarkerAge = 86400.0;  // seconds: one day
constexpr char kTempDicomDir[] = "{DicomDir Temp}";
constexpr int kTempCaptionCut = 3;
// Room a button's text needs besides its width.
constexpr int kButtonTextMargin = 8;
constexpr int32_t kTelephoneCount = 2;

// Record field ids the sheets read and write.
constexpr int32_t IoNinsurancePlanID = OB_FIELD(20, 10);
constexpr int32_t IoNmaidenName = OB_FIELD(20, 6);
constexpr int32_t IoNpatientAddress = OB_FIELD(20, 12);
constexpr int32_t IoNcountryOfResidence = OB_FIELD(20, 13);
constexpr int32_t IoNspecialNeeds = OB_FIELD(20, 23);
constexpr int32_t IoNpatientState = OB_FIELD(20, 24);
constexpr int32_t IoNnbPatientTelephoneNumbers = OB_FIELD(20, 27);
constexpr int32_t IoNpatientTelephoneNumbers = OB_FIELD(20, 28);
constexpr int32_t IoNnbMedicalAlerts = OB_FIELD(20, 33);
constexpr int32_t IoNmedicalAlerts = OB_FIELD(20, 34);
constexpr int32_t IoNnbContrastAllergies = OB_FIELD(20, 35);
constexpr int32_t IoNcontrastAllergies = OB_FIELD(20, 36);
constexpr int32_t IoNdicomInstanceUID = OB_FIELD(4, 0);
constexpr int32_t IoNstudyWeightGrams = OB_FIELD(21, 52);
constexpr int32_t IoNstudySize = OB_FIELD(2, 0);

// The wait cursor while a connection works.
class WaitCursor {
 public:
  // SetCursor returns the cursor it replaces, so the destructor can put that one back on every way
  // out of the scope, early returns included.
  WaitCursor() : m_old(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(m_old); }

 private:
  HCURSOR m_old;
};

// Texts pass through display or person on the way to a page and through stored on the way back. A
// field converted in only one direction would change each time the sheet is applied.
CString display(DBobject *r, int32_t id) { return MMtextForDisplay(SLgetTextField(r, id)); }
CString person(DBobject *r, int32_t id) { return MMpersonNameForDisplay(display(r, id)); }
CString stored(const CString &text) { return MMtextForDicom(text, 0); }

// The lines of a multiple-value field joined with "\r\n".
CString joinedLines(patientOB *p, int32_t id) {
  // The id must be the medical alerts or the contrast allergies: the count below is read from the
  // alerts' count field for the first and from the allergies' count field for any other id.
  char **lines = nullptr;
  OBpatientVaGet(p, id, &lines, 0);
  int32_t count = 0;
  OBpatientVaGet(p, id == IoNmedicalAlerts ? IoNnbMedicalAlerts : IoNnbContrastAllergies, &count,
                 0);
  // The count is read separately from the array, so it may be positive although no array came
  // back. Zero keeps the join and the free from walking a null pointer.
  if (!lines) count = 0;
  char *joined = BAjoinLines(lines, count);
  // The CString takes its own copy here, which is why the joined buffer can be freed on the next
  // line.
  CString text = joined ? joined : "";
  std::free(joined);
  OBfreeTextArray(lines, count);
  return MMtextForDisplay(text);
}

}  // namespace

// The environment variable is tested first and decides alone when it matches; otherwise the marker
// file does. A missing file means off. With the limit of 86400 seconds, a file last accessed 3600
// seconds ago switches the mode on and one accessed 90000 seconds ago does not.
bool SLisDetailsMode() {
  if (const char *level = std::getenv(SL_DETAILS_VARIABLE))
    if (!std::strcmp(level, SL_DETAILS_MARKER) || !std::strcmp(level, kDetailsCode)) return true;
  struct stat st {};
  if (::stat(SL_DETAILS_MARKER, &st) != 0) return false;
  return std::difftime(std::time(nullptr), st.st_atime) < kDetailsMarkerAge;
}

// --- the base ---------------------------------------------------------------------------

CSLobjectInfoSheet::CSLobjectInfoSheet(CWnd *parent)
    : CPropertySheet("", parent, 0), m_parentWindow(parent) {}

// Null has three causes: no record, no registry, or a source id the registry does not know.
// Callers treat them alike.
SLconnection *CSLobjectInfoSheet::GetRecordConnection(DBobject *record) const {
  SLconnectionRegistry *registry = SLgetConnectionRegistry();
  return record && registry ? registry->FindBySourceId(record->sourceId) : nullptr;
}

// Reads m_record, so SetRecord has to run first. Without a connection the caption is the format
// filled with an empty name.
void CSLobjectInfoSheet::SetCaptionFrom(unsigned templateId) {
  CString format = SLloadString(templateId);
  CString caption;
  caption.Format(format, "");
  if (SLconnection *connection = GetRecordConnection(m_record)) {
    CString name = connection->GetDisplayName();
    // For this connection name the caption stays the one made with an empty name, less its last
    // three bytes. A caption of three bytes or fewer is left whole, and the branch below is
    // skipped because it tests for a different name.
    if (name == kTempDicomDir && caption.GetLength() > kTempCaptionCut)
      caption = caption.Left(caption.GetLength() - kTempCaptionCut);
    else if (name != kTempDicomDir)
      caption.Format(format, static_cast<const char *>(name));
  }
  SetTitle(caption);
  m_psh.nStartPage = 0;
  // Leaves the standard Apply button out of the sheet, so it is closed with OK or Cancel.
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

// FillPages must come first because it adds the pages that GetPage reads. Only page 0 learns its
// owner sheet, as the apply step is started from the first page.
INT_PTR CSLobjectInfoSheet::DoModal() {
  if (!FillPages()) return IDCANCEL;
  if (auto *first = dynamic_cast<CSLobjectInfoPage *>(GetPage(0))) first->m_ownerSheet = this;
  return CPropertySheet::DoModal();
}

BOOL CSLobjectInfoSheet::OnInitDialog() {
  BOOL result = CPropertySheet::OnInitDialog();
  CWnd *ok = GetDlgItem(IDOK);
  CWnd *cancel = GetDlgItem(IDCANCEL);
  // Without both buttons there is nothing to measure, and the layout fields keep their zero
  // values.
  if (!ok || !cancel) return result;
  RECT okRect, cancelRect;
  ok->GetWindowRect(&okRect);
  ScreenToClient(&okRect);
  cancel->GetWindowRect(&cancelRect);
  ScreenToClient(&cancelRect);
  // From here on left and right mean positions, not particular buttons, so the gap comes out
  // positive in either order.
  bool okLeft = okRect.left <= cancelRect.left;
  RECT left = okLeft ? okRect : cancelRect;
  RECT right = okLeft ? cancelRect : okRect;
  m_buttonGap = right.left - left.right;
  RECT client;
  GetClientRect(&client);
  if (CWnd *help = GetDlgItem(IDHELP)) {
    RECT helpRect;
    help->GetWindowRect(&helpRect);
    ScreenToClient(&helpRect);
    if (helpRect.right <= client.right) {
      // The hidden Help button's place goes to the two others.
      if (helpRect.left >= right.right) {
        // Example: OK spans 100 to 175, Cancel 181 to 256, Help 262 to 337. The gap is 6 and the
        // shift 6 + 75 = 81, so OK moves to 181 to 256 and Cancel takes Help's old place at 262 to
        // 337.
        int shift = m_buttonGap + (helpRect.right - helpRect.left);
        ::OffsetRect(&left, shift, 0);
        ::OffsetRect(&right, shift, 0);
      }
      // Once moved, Cancel is on the right and OK on the left, whatever their order was before.
      cancel->MoveWindow(&right);
      ok->MoveWindow(&left);
    }
    help->ShowWindow(SW_HIDE);
  }
  // These three values feed CreateButton and AddButton, so they are taken after the shift.
  // Continuing the example with a client width of 347: the next button ends at 181 - 6 = 175, and
  // the margin is 347 - 337 = 10.
  m_nextButtonRight = left.left - m_buttonGap;
  m_rightMargin = client.right - right.right - client.left;
  m_leftButtonRect = left;
  cancel->SetWindowText(SLloadString(IDS_SL_SHEET_CLOSE));
  if (m_mode == kModeView) {
    ok->ShowWindow(SW_HIDE);
    // With OK hidden its place is free, so the first added button may end one gap before the
    // remaining button: 262 - 6 = 256 in the example.
    m_nextButtonRight = right.left - m_buttonGap;
  } else {
    ok->SetWindowText(SLloadString(IDS_SL_SHEET_OK));
  }
  return result;
}

// Places the button at the left edge, using the right margin as its distance, with the height and
// width of the left standard button. The object is allocated here and belongs to the caller, who
// must delete it.
CButton *CSLobjectInfoSheet::CreateButton(int id, const char *text) {
  auto *button = new CButton;
  RECT r = m_leftButtonRect;
  int width = r.right - r.left;
  r.left = m_rightMargin;
  r.right = r.left + width;
  if (!button->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r, this,
                      static_cast<UINT>(id))) {
    delete button;
    return nullptr;
  }
  // A new button does not take over the dialog font by itself. The same font is selected into the
  // device context below, since measuring with another one would give a wrong width.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (font) button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  RECT measured{0, 0, 0, 0};
  ::DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
  // The previous font goes back before the context is released, so the sheet's font is not left
  // selected in it.
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  int textWidth = measured.right - measured.left;
  // Widens the button only when the text does not fit. At a width of 75 the text may take 67: a
  // text of 60 keeps 75, a text of 80 gives 88.
  if (textWidth > width - kButtonTextMargin)
    button->MoveWindow(r.left, r.top, textWidth + kButtonTextMargin, r.bottom - r.top);
  return button;
}

// Relies on the positions computed in OnInitDialog, so it may be called only after the base
// version has run. The width is read back from the window because CreateButton may have enlarged
// it.
CButton *CSLobjectInfoSheet::AddButton(int id, const char *text) {
  CButton *button = CreateButton(id, text);
  if (!button) return nullptr;
  RECT r;
  button->GetWindowRect(&r);
  ScreenToClient(&r);
  int width = r.right - r.left;
  button->MoveWindow(m_nextButtonRight - width, r.top, width, r.bottom - r.top);
  // Each call moves the limit leftwards for the next one. With the limit at 175, a width of 75 and
  // a gap of 6, the button starts at 100 and the next one ends at 94.
  m_nextButtonRight = m_nextButtonRight - width - m_buttonGap;
  return button;
}

// --- patient sheet ----------------------------------------------------------------------

CSLpatientInfoSheet::CSLpatientInfoSheet(patientOB *record, bool isNew, CWnd *parent)
    : CSLobjectInfoSheet(parent) {
  SetPatient(record, isNew);
}

// Gives back the reference SetPatient took, with the record's source as current database, and
// deletes the button object that AddButton allocated.
CSLpatientInfoSheet::~CSLpatientInfoSheet() {
  if (m_patient) {
    SLdatabaseScope scope(m_patient->sourceId);
    OBpatientFree(m_patient);
  }
  delete m_newStudyButton;
}

// The record and caption are set even for a null record; m_patient then stays null, and FillPages
// shows empty pages that cannot be edited.
int CSLpatientInfoSheet::SetPatient(patientOB *record, bool isNew) {
  SetRecord(record);
  SetCaptionFrom(IDS_SL_PATIENT_SHEET_CAPTION);
  if (!record) return -1;
  m_patient = record;
  DBaddReference(record);
  SLdatabaseScope scope(record->sourceId);
  bool database = DBgetSourceKind(record->sourceId) == 0;
  if (isNew) {
    char id[SL_FIELD_BUFFER] = "";
    OBpatientVaGet(record, IoNpatientID, id, 0);
    // An id the caller has already put in the record is kept; only an empty one is generated.
    if (!id[0]) {
      if (database) {
        DBgetDicomUID(id);
      } else {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        // Outside the database the id is the local time: 5 March 2024, 14:07:09 gives
        // "240305-140709". Its resolution is one second.
        std::snprintf(id, sizeof id, "%02d%02d%02d-%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      }
    }
    OBpatientVaSet(record, IoNpatientID, id, 0);
  } else if (database) {
    // Only existing database records are completed; a record from another source kind is shown
    // with the fields it already has.
    OBpatientComplete(record);
  }
  return 0;
}

bool CSLpatientInfoSheet::FillPages() {
  CSLpatientIdentification &id = m_identification;
  CSLpatientMedical &med = m_medical;
  int32_t editable = 0, sourceKind = 0;
  if (patientOB *p = m_patient) {
    SLdatabaseScope scope(p->sourceId);
    id.m_name = person(p, IoNfamilyName);
    id.m_firstName = person(p, IoNfirstName);
    // Insurance plan id, sex and birth date are read without the display conversion, and Apply
    // likewise writes them without the stored conversion.
    id.m_insurancePlanId = SLgetTextField(p, IoNinsurancePlanID);
    id.m_maidenName = person(p, IoNmaidenName);
    id.m_middleName = person(p, IoNmiddleName);
    id.m_patientId = display(p, IoNpatientID);
    id.m_prefixName = display(p, IoNprefixName);
    id.m_suffixName = display(p, IoNsuffixName);
    id.m_address = display(p, IoNpatientAddress);
    id.m_country = display(p, IoNcountryOfResidence);
    char phone[SL_FIELD_BUFFER];
    for (int i = 0; i < kTelephoneCount; ++i) {
      // Cleared before each read and again on failure, so a missing second number shows as empty
      // instead of repeating the first.
      phone[0] = 0;
      if (OBpatientGetFromArray(p, IoNpatientTelephoneNumbers, i, phone, 0) != 0) phone[0] = 0;
      (i == 0 ? id.m_phone1 : id.m_phone2) = MMtextForDisplay(phone);
    }
    id.m_birthDate = SLparseDate(SLgetTextField(p, IoNpatientBirthDate));
    id.m_sex = SLgetTextField(p, IoNsex);
    // The medical members are filled even when the page is not added below. Apply writes them in
    // any case, so leaving them empty here would erase those fields in the record.
    med.m_allergies = joinedLines(p, IoNcontrastAllergies);
    med.m_patientState = display(p, IoNpatientState);
    med.m_specialNeeds = display(p, IoNspecialNeeds);
    med.m_alerts = joinedLines(p, IoNmedicalAlerts);
    editable = m_mode != kModeView;
    sourceKind = DBgetSourceKind(p->sourceId);
  }
  id.m_editable = med.m_editable = editable;
  id.m_sourceKind = med.m_sourceKind = sourceKind;
  AddPage(&id);
  if (sourceKind == 0) AddPage(&med);
  if (IsDetailsMode()) {
    m_secret.m_record = m_patient;
    AddPage(&m_secret);
  }
  return true;
}

BOOL CSLpatientInfoSheet::OnInitDialog() {
  // The base version has to run first: it computes the position that AddButton uses.
  BOOL result = CSLobjectInfoSheet::OnInitDialog();
  SLconnection *connection = GetRecordConnection(m_patient);
  if (m_mode != kModeView && connection && connection->CanInsert(SL_STUDY) && m_showNewStudyButton)
    m_newStudyButton = AddButton(IDC_SL_NEW_STUDY_BUTTON, SLloadString(IDS_SL_NEW_STUDY));
  return result;
}

BOOL CSLpatientInfoSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_SL_NEW_STUDY_BUTTON && HIWORD(wParam) == BN_CLICKED &&
      m_newStudyButton) {
    // Cleared so that a result from an earlier attempt cannot count as success of this one.
    m_lastApplyResult = 0;
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    // Acts as a click on OK. SendMessage returns only after the click was handled, so the apply
    // result can be read on the next line; a posted message would be handled too late.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    m_newStudyRequested = m_lastApplyResult;
    return TRUE;
  }
  return CSLobjectInfoSheet::OnCommand(wParam, lParam);
}

// A page in the middle of an exchange gives 0, which keeps the sheet open. Edit mode asks before
// saving, and only if a page was modified; answering No returns 1 without writing to the record.
// New mode applies without asking.
int CSLpatientInfoSheet::ValidateAndApply() {
  if (m_mode == kModeView) return 1;
  if (m_identification.m_inExchange || m_medical.m_inExchange) return 0;
  if (m_mode == kModeEdit) {
    if (!m_identification.m_modified && !m_medical.m_modified) return 1;
    int answer = ::MessageBoxA(m_hWnd, SLloadString(IDS_SL_SAVE_PATIENT),
                               SLloadString(IDS_SL_QUESTION_CAPTION), MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES) return 1;
  }
  return Apply();
}

// Writes the pages into the record first and then, if wanted, hands the record to its source. When
// the source refuses it, the result is 0 but the record already holds the new values.
int CSLpatientInfoSheet::Apply() {
  patientOB *p = m_patient;
  if (!p) return 0;
  {
    SLdatabaseScope scope(p->sourceId);
    CSLpatientIdentification &id = m_identification;
    CSLpatientMedical &med = m_medical;
    // The converted texts are kept in named variables because the set call below receives bare
    // pointers into them, which must stay valid until it returns.
    CString name = stored(id.m_name), first = stored(id.m_firstName),
            middle = stored(id.m_middleName), maiden = stored(id.m_maidenName),
            prefix = stored(id.m_prefixName), suffix = stored(id.m_suffixName),
            patientId = stored(id.m_patientId), address = stored(id.m_address),
            country = stored(id.m_country), needs = stored(med.m_specialNeeds),
            state = stored(med.m_patientState);
    CString phones[kTelephoneCount] = {stored(id.m_phone1), stored(id.m_phone2)};
    const char *phoneTexts[kTelephoneCount] = {phones[0], phones[1]};
    CString birth = SLformatDateValue(id.m_birthDate);
    int32_t allergyCount = 0, alertCount = 0;
    char **allergies = BAsplitLines(stored(med.m_allergies), &allergyCount);
    char **alerts = BAsplitLines(stored(med.m_alerts), &alertCount);
    // The arguments are pairs of field id and value ended by a 0; an array value is followed by
    // its element count. The casts are required, since a CString object cannot stand in for a char
    // pointer in a variable argument list. Each count field is passed beside its array so that the
    // two agree.
    OBpatientVaSet(
        p, IoNfamilyName, static_cast<const char *>(name), IoNfirstName,
        static_cast<const char *>(first), IoNmiddleName, static_cast<const char *>(middle),
        IoNmaidenName, static_cast<const char *>(maiden), IoNprefixName,
        static_cast<const char *>(prefix), IoNsuffixName, static_cast<const char *>(suffix),
        IoNpatientID, static_cast<const char *>(patientId), IoNinsurancePlanID,
        static_cast<const char *>(id.m_insurancePlanId), IoNpatientBirthDate,
        static_cast<const char *>(birth), IoNsex, static_cast<const char *>(id.m_sex),
        IoNpatientAddress, static_cast<const char *>(address), IoNcountryOfResidence,
        static_cast<const char *>(country), IoNnbPatientTelephoneNumbers, kTelephoneCount,
        IoNpatientTelephoneNumbers, phoneTexts, kTelephoneCount, IoNspecialNeeds,
        static_cast<const char *>(needs), IoNpatientState, static_cast<const char *>(state),
        IoNnbContrastAllergies, allergyCount, IoNcontrastAllergies, allergies, allergyCount,
        IoNnbMedicalAlerts, alertCount, IoNmedicalAlerts, alerts, alertCount, 0);
    OBfreeTextArray(allergies, allergyCount);
    OBfreeTextArray(alerts, alertCount);
  }
  // Without this flag the changes stay in the record and count as applied.
  if (!m_applyToSource) return 1;
  WaitCursor wait;
  if (m_mode == kModeNew) return InsertIntoSource();
  if (m_mode == kModeEdit) return UpdateInSource();
  return 1;
}

int CSLpatientInfoSheet::runInSource(bool insert) {
  if (!m_patient) return 0;
  SLdatabaseScope scope(m_patient->sourceId);
  SLconnection *connection = GetRecordConnection(m_patient);
  // Without a connection the record itself is the only store.
  if (!connection) return 1;
  int code = insert ? connection->InsertPatient(m_patient, m_hWnd)
                    : connection->UpdatePatient(m_patient, m_hWnd);
  // Connections report 0 for success and the sheet reports 1, so the value is turned round here:
  // code 0 gives 1, any other code gives 0.
  return code ? 0 : 1;
}

int CSLpatientInfoSheet::InsertIntoSource() { return runInSource(true); }
int CSLpatientInfoSheet::UpdateInSource() { return runInSource(false); }

// --- study sheet ------------------------------------------------------------------------

CSLstudyInfoSheet::CSLstudyInfoSheet(studyOB *record, bool isNew, CWnd *parent)
    : CSLobjectInfoSheet(parent) {
  SetStudy(record, isNew);
}

// Both references are given back separately. After DetachRecord the study is skipped, while the
// patient's reference is still released.
CSLstudyInfoSheet::~CSLstudyInfoSheet() {
  if (m_study) {
    SLdatabaseScope scope(m_study->sourceId);
    OBstudyFree(m_study);
  }
  if (m_patient) {
    SLdatabaseScope scope(m_patient->sourceId);
    OBpatientFree(m_patient);
  }
}

// A study without a patient is refused with -1 before any reference is taken. The caption is set
// by then, but m_study stays null and the page appears empty and read-only.
int CSLstudyInfoSheet::SetStudy(studyOB *record, bool isNew) {
  SetRecord(record);
  SetCaptionFrom(IDS_SL_STUDY_SHEET_CAPTION);
  if (!record || !record->patient) return -1;
  m_study = record;
  m_patient = record->patient;
  DBaddReference(m_study);
  DBaddReference(m_patient);
  SLdatabaseScope scope(record->sourceId);
  bool database = DBgetSourceKind(record->sourceId) == 0;
  if (isNew) {
    char accession[SL_FIELD_BUFFER] = "", date[SL_FIELD_BUFFER] = "", time[SL_FIELD_BUFFER] = "",
         uid[SL_FIELD_BUFFER] = "";
    OBstudyVaGet(record, IoNaccessionNumber, accession, IoNstudyDate, date, IoNstudyTime, time,
                 IoNstudyInstanceUID, uid, 0);
    // The study's UID is chosen in order: its own field, then the instance UID field, then a newly
    // made one. The result is written to both fields so that they match.
    if (!uid[0]) OBstudyVaGet(record, IoNdicomInstanceUID, uid, 0);
    if (!date[0]) SLgetTodayDate(date);
    if (!time[0]) SLgetCurrentTime(time);
    if (!uid[0]) std::snprintf(uid, sizeof uid, "%s", DBcreateDicomUID());
    // An empty accession number is filled only for a database source; for other kinds it stays
    // empty.
    if (database && !accession[0]) DBgetDicomUID(accession);
    OBstudyVaSet(record, IoNaccessionNumber, accession, IoNstudyDate, date, IoNstudyTime, time,
                 IoNdicomInstanceUID, uid, IoNstudyInstanceUID, uid, 0);
  } else if (database) {
    OBstudyComplete(record);
  }
  return 0;
}

// As in the patient sheet, the record is read only if there is one; otherwise the flags stay 0.
// The status id, time text, weight and height are taken without the display conversion.
bool CSLstudyInfoSheet::FillPages() {
  CSLstudyIdentification &id = m_identification;
  int32_t editable = 0, sourceKind = 0;
  if (studyOB *s = m_study) {
    SLdatabaseScope scope(s->sourceId);
    id.m_procedureDescription = display(s, IoNprocedureDesc);
    id.m_statusId = SLgetTextField(s, IoNstudyStatusID);
    id.m_studyId = display(s, IoNstudyID);
    id.m_accessionNumber = display(s, IoNaccessionNumber);
    id.m_studyDate = SLparseDate(SLgetTextField(s, IoNstudyDate));
    id.m_studyTimeText = SLgetTextField(s, IoNstudyTime);
    id.m_requestingPhysician = display(s, IoNrequestingPhysician);
    id.m_requestingService = display(s, IoNrequestingService);
    id.m_weightGrams = SLgetIntField(s, IoNstudyWeightGrams);
    id.m_heightCentimeters = SLgetIntField(s, IoNstudySize);
    if (m_patient) {
      id.m_patientName = person(m_patient, IoNfamilyName);
      id.m_patientFirstName = person(m_patient, IoNfirstName);
      id.m_patientId = display(m_patient, IoNpatientID);
    }
    editable = m_mode != kModeView;
    sourceKind = DBgetSourceKind(s->sourceId);
  }
  id.m_patientAvailable = m_study && m_patient;
  id.m_editable = m_migration.m_editable = editable;
  id.m_sourceKind = m_migration.m_sourceKind = sourceKind;
  AddPage(&id);
  if (IsDetailsMode()) {
    m_secret.m_record = m_study;
    AddPage(&m_secret);
  }
  return true;
}

// The patient sheet starts in view mode and is switched to editing only if this sheet is not
// view-only and the connection allows patient updates. Both sheets work on the same patient
// record.
INT_PTR CSLstudyInfoSheet::EditPatient() {
  if (!m_study || !m_patient) return IDCANCEL;
  CSLpatientInfoSheet sheet(m_patient, false, this);
  SLconnection *connection = GetRecordConnection(m_patient);
  if (connection && connection->CanUpdate(SL_PATIENT) &&
      (m_mode == kModeNew || m_mode == kModeEdit))
    sheet.SetMode(kModeEdit);
  sheet.SetShowNewStudyButton(0);
  INT_PTR result = sheet.DoModal();
  // After OK the names and id are read again from the shared record, since the study page holds
  // copies. Only the page's members are refreshed here, not its controls.
  if (result == IDOK) {
    SLdatabaseScope scope(m_patient->sourceId);
    m_identification.m_patientName = person(m_patient, IoNfamilyName);
    m_identification.m_patientFirstName = person(m_patient, IoNfirstName);
    m_identification.m_patientId = display(m_patient, IoNpatientID);
  }
  return result;
}

// A failing connection ends the method with 0 before any migration. With no connection the insert
// is skipped and migration is still tried; the outcome of Migrate does not alter the returned 1.
int CSLstudyInfoSheet::InsertIntoSource() {
  if (!m_study) return 0;
  SLdatabaseScope scope(m_study->sourceId);
  SLconnection *connection = GetRecordConnection(m_study);
  if (connection && connection->InsertStudy(m_study, m_hWnd)) return 0;
  Migrate();
  return 1;
}

int CSLstudyInfoSheet::UpdateInSource() {
  if (!m_study) return 0;
  SLdatabaseScope scope(m_study->sourceId);
  SLconnection *connection = GetRecordConnection(m_study);
  if (connection && connection->UpdateStudy(m_study, m_hWnd)) return 0;
  Migrate();
  return 1;
}

int CSLstudyInfoSheet::Migrate() {
  if (!m_study) return 0;
  // Only source kind 0 can migrate. Any other kind is itself the return value, so a kind of 3
  // returns 3 without migrating; for kind 0 the page's migrate flag decides.
  if (int kind = DBgetSourceKind(m_study->sourceId)) return kind;
  return m_migration.m_migrateNow ? DBmigrateStudy(m_study, 1) : 0;
}
