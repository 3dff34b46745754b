#include "Sl/SLconnection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLchangeSummary.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdate.h"
#include "Sl/SLfields.h"
#include "Sl/SLfileReader.h"
#include "Sl/SLidentity.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLselectionList.h"
#include "base/BAtraceTimes.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFimageInfo.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"
#include "ui/QyUIWaitDialog.h"
#include "ui/QyUIresIds.h"

namespace {

// Resource strings of the warnings.
enum : uint32_t {
  IDS_SL_TOO_MANY = 3002,
  IDS_SL_WARNING_CAPTION = 3046,
};

// Busy-window strings of the changes.
enum : uint32_t {
  IDS_SL_BUSY_READ_IMAGES = 3011,  // "... %d of %d ..."
  IDS_SL_READ_STOPPED = 3016,      // "... %d of %d images were read."
  IDS_SL_BUSY_DELETE_PATIENT = 3232,
  IDS_SL_BUSY_DELETE_STUDY = 3233,
  IDS_SL_BUSY_DELETE_SERIES = 3234,
  IDS_SL_BUSY_DELETE_IMAGE = 3235,
  IDS_SL_BUSY_INSERT_PATIENT = 3236,
  IDS_SL_BUSY_INSERT_STUDY = 3237,
  IDS_SL_BUSY_INSERT_SERIES = 3238,
  IDS_SL_BUSY_INSERT_IMAGE = 3239,
  IDS_SL_BUSY_UPDATE_PATIENT = 3240,
  IDS_SL_BUSY_UPDATE = 3241,
  IDS_SL_BUSY_DELETE_TEXT = 3245,
  IDS_SL_BUSY_INSERT_TEXT = 3416,
  IDS_SL_BUSY_UPDATE_TEXT = 3419,
};

// Status flags: a null record, and the bound above which nothing is read.
constexpr int32_t kStatusNoRecord = 1024;
constexpr int32_t kStatusReadLimit = 1024;

// The text fields completed by GetTexts.
constexpr int32_t kTextFormatField = OB_FIELD(49, 0);
constexpr int32_t kTextTypeField = OB_FIELD(48, 4);
constexpr int32_t kTextStatusField = OB_FIELD(48, 5);

// Sorts a record list in place with sort, which orders the list's records
// stably: equal records keep the delivered order.
template <typename Sort>
void sortList(DBobject **list, int32_t count, Sort sort) {
  if (!list || !*list || count <= 0) return;
  std::vector<DBobject *> items;
  items.reserve(size_t(count));
  for (DBobject *r = *list; r; r = r->next) items.push_back(r);
  sort(items);
  for (DBobject *r : items) r->next = r->previous = nullptr;
  SLmakeRecordList(list, items.data(), static_cast<int>(items.size()));
}

// Studies by their patients, those of one patient newest first.
bool studyLess(DBobject *a, DBobject *b) {
  DBobject *pa = a->objectType == DB_Study ? static_cast<studyOB *>(a)->patient : nullptr;
  DBobject *pb = b->objectType == DB_Study ? static_cast<studyOB *>(b)->patient : nullptr;
  if (pa && pb) {
    int c = SLcompareRecords(&pa, &pb);
    if (c) return c < 0;
  }
  return SLcompareStudiesNewestFirst(a, b) < 0;
}

// The base's answer to a list query: no records.
int noRecords(DBobject **list, int32_t *count) {
  *list = nullptr;
  *count = 0;
  return 0;
}

int32_t listLength(DBobject *list) { return list ? OBlistCount(list) : 0; }

// Links every member of a list to its parent.
void linkChildren(DBobject *parent, DBobject *list) {
  for (DBobject *r = list; r; r = r->next) SLlinkRecords(parent, r);
}

// Takes one record out of a list, relinking its neighbours.
void unlinkMember(DBobject **head, DBobject *record) {
  if (record->previous) record->previous->next = record->next;
  if (record->next) record->next->previous = record->previous;
  if (*head == record) *head = record->next;
  record->next = record->previous = nullptr;
}

// Frees the patients that a failed study search delivered with its studies.
void freeStudyPatients(DBobject *list) {
  for (DBobject *r = list; r; r = r->next) {
    if (r->objectType != DB_Study) continue;
    auto *study = static_cast<studyOB *>(r);
    if (study->patient) {
      patientOB *patient = study->patient;
      study->patient = nullptr;
      OBobjectFree(patient);
    }
  }
}

}  // namespace

// --- busy window, database scope ---------------------------------------------------

namespace {
// The busy windows in scope, oldest first.
std::vector<SLbusyWindow *> &busyWindows() {
  static std::vector<SLbusyWindow *> open;
  return open;
}
}  // namespace

SLbusyWindow::SLbusyWindow(HWND window, uint32_t stringId, bool keepsText)
    : m_keepsText(keepsText) {
  if (!window || !stringId) return;
  CString text = SLloadString(stringId);
  std::vector<SLbusyWindow *> &open = busyWindows();
  if (::IsWindowVisible(window)) {
    // The innermost one that shows a dialog decides.
    for (auto b = open.rbegin(); b != open.rend(); ++b) {
      SLbusyWindow *host = (*b)->m_host ? (*b)->m_host : *b;
      CQyUIWaitDialog *shown = host->m_dialog;
      if (!shown || !shown->GetSafeHwnd()) continue;
      if (host->m_window == window && shown->IsWindowVisible()) {
        if (host->m_keepsText) {
          m_window = window;
          open.push_back(this);
          return;
        }
        m_host = host;
        shown->GetDlgItemText(IDC_QYUI_WAIT_TEXT, m_previousText);
        shown->SetText(text);
      }
      break;
    }
  }
  if (!m_host) m_dialog = new CQyUIWaitDialog(CWnd::FromHandle(window), text, TRUE);
  m_window = window;
  open.push_back(this);
}

SLbusyWindow::~SLbusyWindow() { EndBusy(); }

void SLbusyWindow::EndBusy() {
  std::vector<SLbusyWindow *> &open = busyWindows();
  auto self = std::find(open.begin(), open.end(), this);
  if (self == open.end()) return;
  self = open.erase(self);
  if (m_host) {
    // A later one on the same dialog shows now: it brings back our previous
    // text when it ends; else the host's dialog shows it again.
    auto later =
        std::find_if(self, open.end(), [&](SLbusyWindow *b) { return b->m_host == m_host; });
    if (later != open.end())
      (*later)->m_previousText = m_previousText;
    else if (m_host->m_dialog && m_host->m_dialog->GetSafeHwnd())
      m_host->m_dialog->SetText(m_previousText);
    m_host = nullptr;
  }
  // Ended before ones over it: the oldest of them keeps the dialog, as its
  // own would stay on the screen.
  SLbusyWindow *heir = nullptr;
  for (SLbusyWindow *b : open) {
    if (b->m_host != this) continue;
    if (heir) {
      b->m_host = heir;
      continue;
    }
    heir = b;
    heir->m_host = nullptr;
    heir->m_dialog = m_dialog;
    m_dialog = nullptr;
  }
  delete m_dialog;
  m_dialog = nullptr;
}

void SLbusyWindow::SetText(const CString &text) {
  CQyUIWaitDialog *shown = m_host ? m_host->m_dialog : m_dialog;
  if (shown && shown->GetSafeHwnd()) shown->SetText(text);
}

SLdatabaseScope::SLdatabaseScope(int32_t sourceId)
    : m_previous(DBsetCurrentDatabase(static_cast<int16_t>(sourceId))) {}

SLdatabaseScope::~SLdatabaseScope() { DBsetCurrentDatabase(m_previous); }

// --- construction, identity, state ------------------------------------------------

SLconnection::SLconnection(int32_t kind, int32_t sourceId) : m_sourceId(sourceId), m_kind(kind) {}

SLconnection::~SLconnection() { forgetShownRecords(); }

int32_t SLconnection::GetSourceId() { return m_sourceId; }
int32_t SLconnection::GetKind() { return m_kind; }
int32_t SLconnection::GetConfigKind() { return 0; }
CString SLconnection::GetName() { return m_name; }
CString SLconnection::GetDisplayName() { return GetName(); }

bool SLconnection::SetName(const char *name) {
  m_name = name ? name : "";
  return true;
}

SLconnectionConfig *SLconnection::GetConfig() { return nullptr; }
int SLconnection::Open(int, HWND window) { return ReportError(window, SL_ERR_OPEN_FAILED); }
int SLconnection::Reopen(HWND, const std::function<void(int code)> &whenRead) {
  if (whenRead) whenRead(0);
  return 0;
}

int SLconnection::Close() {
  m_connected = false;
  return 0;
}

void SLconnection::SetConnected() { m_connected = true; }
bool SLconnection::IsConnected() { return m_connected; }

bool SLconnection::SetActive(bool value) {
  const bool old = m_active;
  if (m_connected) return old;
  m_active = value;
  if (old != value) {
    if (SLconnectionRegistry *registry = SLfindConnectionRegistry()) registry->NotifyChanged(this);
  }
  return old;
}

bool SLconnection::IsActive() { return m_active; }

// --- capabilities -------------------------------------------------------------------

bool SLconnection::LoadsStudiesAtOnce() { return false; }
bool SLconnection::OpensImagesAtOnce() { return false; }
bool SLconnection::AllowsStudyKeyWithoutPatient() { return false; }
bool SLconnection::CanCompleteSubtree() { return false; }
bool SLconnection::ListsSeriesImagesAtOnce() { return true; }

bool SLconnection::IsDisplayableModality(const char *modality) {
  static const char *const kHidden[] = {"KO", "KO_OLD", "PR", "SR"};
  const char *m = modality ? modality : "";
  for (const char *hidden : kHidden)
    if (std::strcmp(m, hidden) == 0) return false;
  return true;
}

void SLconnection::SetBatchMode(bool) {}
CString SLconnection::GetDescription() { return CString(); }
bool SLconnection::CanInsert(int32_t) { return false; }
bool SLconnection::CanUpdate(int32_t) { return false; }
bool SLconnection::CanDelete(int32_t) { return false; }
bool SLconnection::CanRecordCommand1(DBobject *) { return false; }
bool SLconnection::CanRecordCommand2(DBobject *, bool) { return false; }
bool SLconnection::CanEditContent(int32_t) { return true; }
bool SLconnection::CanChangeStatus(int32_t) { return false; }
bool SLconnection::CanTag(int32_t) { return false; }
SLconnectionNotifier *SLconnection::CreateNotifier() { return new SLconnectionNotifier; }
bool SLconnection::KeepsOrder() { return false; }
bool SLconnection::PreservesListedValues() { return true; }
int32_t SLconnection::GetStatusFlags(DBobject *record) { return record ? 0 : kStatusNoRecord; }
char *SLconnection::GetRecordKey(DBobject *record) {
  return record ? DBgetObjectCacheKey(record) : nullptr;
}
int SLconnection::RunConnectionCommand(HWND) { return 0; }
void SLconnection::ReleaseNodeObject(SLnode *) {}

// --- errors ---------------------------------------------------------------------------

int SLconnection::ReportError(HWND window, int code, SLerrorArgs args) {
  char text[SL_ERROR_TEXT_SIZE];
  SLformatError(text, code, args);
  SetLastError(code, text);
  return SLshowError(window, code, text);
}

int SLconnection::ReportObjectError(HWND window, int code, DBobject *record) {
  CString description = SLdescribeRecord(record, "  ");
  return ReportError(window, code, {description});
}

void SLconnection::SetLastError(int code, const char *text) {
  m_lastErrorCode = code;
  m_lastErrorText = text ? text : "";
}

void SLconnection::ShowTooManyWarning(HWND window, int count) {
  if (!window) return;
  char text[SL_ERROR_TEXT_SIZE];
  CString format = SLloadString(IDS_SL_TOO_MANY);
  std::snprintf(text, sizeof text, "%d", count);
  // The count is the format's only conversion; it is filled by the error
  // formatter's rules, never by printf over a resource text.
  CString message = format;
  int at = message.Find("%d");
  if (at >= 0) message = message.Left(at) + text + message.Mid(at + 2);
  MessageBoxA(window, message, SLloadString(IDS_SL_WARNING_CAPTION), MB_TASKMODAL | MB_ICONWARNING);
}

bool SLconnection::Owns(const DBobject *record) const {
  return record && static_cast<int32_t>(record->sourceId) == m_sourceId;
}

int SLconnection::ownerCheck(const DBobject *record, SLcheck check, HWND window) {
  if (Owns(record)) return 0;
  return ReportError(window, SL_ERR_FOREIGN_RECORD, {SL_CONNECTION_MODULE, int{check}});
}

// --- searches -------------------------------------------------------------------------

int SLconnection::SearchPatients(const void *criteria, DBobject **list, int32_t *count,
                                 HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *list = nullptr;
  *count = 0;
  int code = DoSearchPatients(criteria, list, count, window);
  if (code) {
    SLfreeRecordList(list);
    *count = 0;
    return code;
  }
  if (!KeepsOrder()) sortList(list, *count, SLsortRecords);
  return 0;
}

int SLconnection::SearchFirstPatients(int32_t most, DBobject **list, int32_t *count, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *list = nullptr;
  *count = 0;
  const int code = DoSearchFirstPatients(most, list, count, window);
  if (code) {
    SLfreeRecordList(list);
    *count = 0;
  }
  return code;
}

int SLconnection::SearchStudies(const void *criteria, DBobject **list, int32_t *count,
                                HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *list = nullptr;
  *count = 0;
  int code = DoSearchStudies(criteria, list, count, window);
  if (code) {
    freeStudyPatients(*list);
    SLfreeRecordList(list);
    *count = 0;
    return code;
  }
  if (!KeepsOrder())
    sortList(list, *count, [](std::vector<DBobject *> &items) {
      std::stable_sort(items.begin(), items.end(), studyLess);
    });
  return 0;
}

int SLconnection::Fetch(void *a, void *b, void *c) {
  SLdatabaseScope scope(m_sourceId);
  return DoFetch(a, b, c);
}

// --- children -------------------------------------------------------------------------

int SLconnection::getChildren(DBobject *parent, int32_t childType, DBobject **list, int32_t *count,
                              HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *list = nullptr;
  *count = 0;
  if (!parent)
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_MODULE, int{SL_CHECK_NO_PARENT}});
  if (int code = ownerCheck(parent, SL_CHECK_OWNER_PARENT, window)) return code;
  DBobject **cached = SLgetChildListHead(parent, childType);
  if (cached && *cached) {
    *list = *cached;
    *count = listLength(*list);
    *cached = nullptr;
  } else {
    int code = 0;
    switch (childType) {
      case DB_Study:
        code = DoGetStudies(parent, list, count, window);
        break;
      case DB_Series:
        code = DoGetSeries(parent, list, count, window);
        break;
      case DB_Image:
        code = DoGetImages(parent, list, count, window);
        break;
      case DB_KeyImageNote:
        code = DoGetKeyImageNotes(parent, list, count, window);
        break;
      case DB_Text:
        code = DoGetTexts(parent, list, count, window);
        break;
    }
    if (code) {
      if (cached) SLfreeRecordList(cached);
      SLfreeRecordList(list);
      *count = 0;
      return code;
    }
  }
  if (!KeepsOrder()) {
    if (*count == 0) return 0;
    sortList(list, *count, SLsortRecords);
  }
  if (*count > 0) linkChildren(parent, *list);
  if (childType == DB_Series) {
    for (DBobject *r = *list; r;) {
      DBobject *next = r->next;
      if (!IsDisplayableModality(SLgetTextField(r, IoNseriesModality))) {
        unlinkMember(list, r);
        OBobjectFree(r);
        --*count;
      }
      r = next;
    }
  }
  if (childType == DB_Text) {
    struct Default {
      int32_t field;
      const char *value;
    };
    static const Default kDefaults[] = {
        {kTextFormatField, "ASCII"}, {kTextTypeField, "REPORT"}, {kTextStatusField, "CREATED"}};
    for (DBobject *r = *list; r; r = r->next) {
      if (r->objectType != DB_Text) continue;
      for (const Default &d : kDefaults)
        if (SLgetTextField(r, d.field).IsEmpty())
          OBtextVaSet(static_cast<textOB *>(r), d.field, d.value, 0);
    }
  }
  return 0;
}

int SLconnection::GetKeyImageNotes(DBobject *series, DBobject **list, int32_t *count, HWND window) {
  return getChildren(series, DB_KeyImageNote, list, count, window);
}
int SLconnection::GetTexts(DBobject *study, DBobject **list, int32_t *count, HWND window) {
  return getChildren(study, DB_Text, list, count, window);
}
int SLconnection::GetImages(DBobject *series, DBobject **list, int32_t *count, HWND window) {
  return getChildren(series, DB_Image, list, count, window);
}
int SLconnection::GetSeries(DBobject *study, DBobject **list, int32_t *count, HWND window) {
  return getChildren(study, DB_Series, list, count, window);
}
int SLconnection::GetStudies(DBobject *patient, DBobject **list, int32_t *count, HWND window) {
  return getChildren(patient, DB_Study, list, count, window);
}

// --- base do-operations -----------------------------------------------------------------

int SLconnection::DoSearchPatients(const void *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoSearchFirstPatients(int32_t most, DBobject **list, int32_t *count,
                                        HWND window) {
  DBobject *all = nullptr;
  if (int code = DoSearchPatients(nullptr, &all, count, window)) {
    SLfreeRecordList(&all);
    return code;
  }
  SLfirstPatients first(most, KeepsOrder());
  while (DBobject *record = all) {
    all = record->next;
    record->next = record->previous = nullptr;
    first.Offer(static_cast<patientOB *>(record));
  }
  *count = first.Deliver(list);
  return 0;
}

int SLconnection::DoSearchStudies(const void *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoFetch(void *, void *, void *) { return 0; }
int SLconnection::DoGetKeyImageNotes(DBobject *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoGetTexts(DBobject *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoGetImages(DBobject *series, DBobject **list, int32_t *count, HWND) {
  *list = nullptr;
  *count = 0;
  if (DBobject **cached = SLgetChildListHead(series, DB_Image)) SLfreeRecordList(cached);
  return 0;
}
int SLconnection::DoGetSeries(DBobject *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoGetStudies(DBobject *, DBobject **list, int32_t *count, HWND) {
  return noRecords(list, count);
}
int SLconnection::DoLoadKeyImageNote(DBobject *, HWND) { return -1; }

int SLconnection::DoInsertText(textOB *text, const char *, HWND window) {
  return ReportObjectError(window, SL_ERR_INSERT_TEXT, text);
}
int SLconnection::DoInsertImage(imageOB *image, HWND window) {
  return ReportObjectError(window, SL_ERR_INSERT_IMAGE, image);
}
int SLconnection::DoInsertSeries(seriesOB *series, HWND window) {
  return ReportObjectError(window, SL_ERR_INSERT_SERIES, series);
}
int SLconnection::DoInsertStudy(studyOB *study, HWND window) {
  return ReportObjectError(window, SL_ERR_INSERT_STUDY, study);
}
int SLconnection::DoInsertPatient(patientOB *patient, HWND window) {
  return ReportObjectError(window, SL_ERR_INSERT_PATIENT, patient);
}
int SLconnection::DoUpdateText(textOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"UPDATE REPORT"});
}
int SLconnection::DoUpdateImage(imageOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"UPDATE IMAGE"});
}
int SLconnection::DoUpdateStudy(studyOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"UPDATE STUDY"});
}
int SLconnection::DoUpdatePatient(patientOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"UPDATE PATIENT"});
}
int SLconnection::DoDeleteText(textOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"DELETE TEXT"});
}
int SLconnection::DoDeleteImage(imageOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"DELETE IMAGE"});
}
int SLconnection::DoDeleteSeries(seriesOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"DELETE SERIES"});
}
int SLconnection::DoDeleteStudy(studyOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"DELETE STUDY"});
}
int SLconnection::DoDeletePatient(patientOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"DELETE PATIENT"});
}
int SLconnection::DoChangeReportStatus(textOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"CHANGE REPORT STATUS"});
}
int SLconnection::DoChangeStudyStatus(studyOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"CHANGE STUDY STATUS"});
}
int SLconnection::DoTagImage(int32_t, imageOB *, int32_t, int32_t, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"TAG IMAGE"});
}
int SLconnection::DoUntagImage(imageOB *, HWND window) {
  return ReportError(window, SL_ERR_NOT_SUPPORTED, {"TAG IMAGE"});
}
int SLconnection::DoGetTextByKey(DBobject *, const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
}
int SLconnection::DoGetImageByKey(DBobject *, const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
}
int SLconnection::DoGetSeriesByKey(DBobject *, const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
}
int SLconnection::DoGetStudyByKey(DBobject *, const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
}
int SLconnection::DoGetPatientByKey(const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
}
int SLconnection::DoLock(HWND) { return 0; }
int SLconnection::DoAddFile(imageOB *, const char *path, HWND window) {
  return ReportError(window, SL_ERR_UPDATE_STORE, {path});
}
int SLconnection::DoUnlock(HWND) { return 0; }
int SLconnection::DoGetRecordFilePath(DBobject *, CString &path, bool *, bool *, HWND) {
  path.Empty();
  return 0;
}
int SLconnection::DoPrepareEntry(imageOB *, bool &, bool &, HWND) { return 0; }
int SLconnection::DoCheckRecordFile(DBobject *, const char *, HWND) { return 0; }
int SLconnection::DoReadImageFile(imageOB *, imageOB **fileImage, DCdata **dataset, HWND) {
  *fileImage = nullptr;
  *dataset = nullptr;
  return 0;
}
void SLconnection::DoPrefetchEntries(SLselectionList *) {}
void SLconnection::DoEndPrefetch() {}
bool SLconnection::DoGetListedBirthAndSex(patientOB *, CString &, CString &) { return false; }

// --- insert, update, delete ------------------------------------------------------------

struct SLconnection::ChangeRow {
  enum Capability { kInsert, kUpdate, kDelete };
  int32_t type;
  Capability capability;
  int refusal;
  uint32_t busyString;
  int (*link)(DBobject *record);  // the linking step; null for none
  int (*run)(SLconnection *self, DBobject *record, const char *path, HWND window);
};

namespace {

// The linking steps before an insert.
int linkText(DBobject *r) { return SLlinkTextChain(static_cast<textOB *>(r)); }
int linkImage(DBobject *r) {
  SLlinkImageChain(static_cast<imageOB *>(r));
  return SLlinkImageChildren(static_cast<imageOB *>(r));
}
int linkSeries(DBobject *r) {
  SLlinkSeriesChain(static_cast<seriesOB *>(r));
  return SLlinkSeriesChildren(static_cast<seriesOB *>(r));
}
int linkStudy(DBobject *r) { return SLlinkStudyToPatient(static_cast<studyOB *>(r)); }

}  // namespace

// Each row: type, capability, refusal, busy string, linking step, do-operation.
#define SL_CHANGE(type, cap, refusal, busy, link, DoOp, RecordType) \
  SLconnection::ChangeRow {                                         \
    type, SLconnection::ChangeRow::cap, refusal, busy, link,        \
        [](SLconnection *self, DBobject *r, const char *, HWND w) { \
          return self->DoOp(static_cast<RecordType *>(r), w);       \
        }                                                           \
  }

int SLconnection::runChange(const ChangeRow &row, DBobject *record, const char *path, HWND window) {
  if (int code = ownerCheck(record, SL_CHECK_OWNER_CHANGE, window)) return code;
  bool allowed = row.capability == ChangeRow::kInsert   ? CanInsert(row.type)
                 : row.capability == ChangeRow::kUpdate ? CanUpdate(row.type)
                                                        : CanDelete(row.type);
  if (!allowed) return ReportError(window, row.refusal);
  SLbusyWindow busy(window, row.busyString);
  if (row.link) row.link(record);
  return row.run(this, record, path, window);
}

int SLconnection::InsertText(textOB *text, const char *path, HWND window) {
  static const ChangeRow row = {DB_Text,
                                ChangeRow::kInsert,
                                SL_ERR_REFUSE_TEXT,
                                IDS_SL_BUSY_INSERT_TEXT,
                                linkText,
                                [](SLconnection *self, DBobject *r, const char *p, HWND w) {
                                  return self->DoInsertText(static_cast<textOB *>(r), p, w);
                                }};
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, text, path, window);
}

int SLconnection::InsertImage(imageOB *image, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Image, kInsert, SL_ERR_REFUSE_INSERT_IMAGE, IDS_SL_BUSY_INSERT_IMAGE, linkImage,
                DoInsertImage, imageOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, image, nullptr, window);
}
int SLconnection::InsertSeries(seriesOB *series, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Series, kInsert, SL_ERR_REFUSE_INSERT_SERIES, IDS_SL_BUSY_INSERT_SERIES,
                linkSeries, DoInsertSeries, seriesOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, series, nullptr, window);
}
int SLconnection::InsertStudy(studyOB *study, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Study, kInsert, SL_ERR_REFUSE_INSERT_STUDY, IDS_SL_BUSY_INSERT_STUDY, linkStudy,
                DoInsertStudy, studyOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, study, nullptr, window);
}
int SLconnection::InsertPatient(patientOB *patient, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Patient, kInsert, SL_ERR_REFUSE_INSERT_PATIENT, IDS_SL_BUSY_INSERT_PATIENT,
                nullptr, DoInsertPatient, patientOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, patient, nullptr, window);
}
int SLconnection::UpdateText(textOB *text, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Text, kUpdate, SL_ERR_REFUSE_TEXT,
                                         IDS_SL_BUSY_UPDATE_TEXT, nullptr, DoUpdateText, textOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, text, nullptr, window);
}
int SLconnection::UpdateImage(imageOB *image, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Image, kUpdate, SL_ERR_REFUSE_UPDATE,
                                         IDS_SL_BUSY_UPDATE, nullptr, DoUpdateImage, imageOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, image, nullptr, window);
}
int SLconnection::UpdateStudy(studyOB *study, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Study, kUpdate, SL_ERR_REFUSE_UPDATE,
                                         IDS_SL_BUSY_UPDATE, nullptr, DoUpdateStudy, studyOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, study, nullptr, window);
}
int SLconnection::UpdatePatient(patientOB *patient, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Patient, kUpdate, SL_ERR_REFUSE_UPDATE_PATIENT, IDS_SL_BUSY_UPDATE_PATIENT,
                nullptr, DoUpdatePatient, patientOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, patient, nullptr, window);
}
int SLconnection::DeleteText(textOB *text, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Text, kDelete, SL_ERR_REFUSE_DELETE_TEXT,
                                         IDS_SL_BUSY_DELETE_TEXT, nullptr, DoDeleteText, textOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, text, nullptr, window);
}
int SLconnection::DeleteImage(imageOB *image, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Image, kDelete, SL_ERR_REFUSE_DELETE_IMAGE,
                                         IDS_SL_BUSY_DELETE_IMAGE, nullptr, DoDeleteImage, imageOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, image, nullptr, window);
}
int SLconnection::DeleteSeries(seriesOB *series, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Series, kDelete, SL_ERR_REFUSE_DELETE_SERIES, IDS_SL_BUSY_DELETE_SERIES, nullptr,
                DoDeleteSeries, seriesOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, series, nullptr, window);
}
int SLconnection::DeleteStudy(studyOB *study, HWND window) {
  static const ChangeRow row = SL_CHANGE(DB_Study, kDelete, SL_ERR_REFUSE_DELETE_STUDY,
                                         IDS_SL_BUSY_DELETE_STUDY, nullptr, DoDeleteStudy, studyOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, study, nullptr, window);
}
int SLconnection::DeletePatient(patientOB *patient, HWND window) {
  static const ChangeRow row =
      SL_CHANGE(DB_Patient, kDelete, SL_ERR_REFUSE_DELETE_PATIENT, IDS_SL_BUSY_DELETE_PATIENT,
                nullptr, DoDeletePatient, patientOB);
  SLdatabaseScope scope(m_sourceId);
  return runChange(row, patient, nullptr, window);
}

#undef SL_CHANGE

// --- status and tags -------------------------------------------------------------------

int SLconnection::ChangeReportStatus(textOB *text, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  if (int code = ownerCheck(text, SL_CHECK_OWNER_STATUS, window)) return code;
  if (!CanChangeStatus(DB_Text)) return ReportError(window, SL_ERR_REFUSE_REPORT_STATUS);
  return DoChangeReportStatus(text, window);
}

int SLconnection::ChangeStudyStatus(studyOB *study, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  if (int code = ownerCheck(study, SL_CHECK_OWNER_STATUS, window)) return code;
  if (!CanChangeStatus(DB_Study)) return ReportError(window, SL_ERR_REFUSE_STUDY_STATUS);
  return DoChangeStudyStatus(study, window);
}

int SLconnection::TagImage(int32_t tag, imageOB *image, HWND window, int32_t a, int32_t b) {
  SLdatabaseScope scope(m_sourceId);
  if (int code = ownerCheck(image, SL_CHECK_OWNER_STATUS, window)) return code;
  if (!CanTag(DB_Image)) return ReportError(window, SL_ERR_REFUSE_TAG);
  return DoTagImage(tag, image, a, b, window);
}

int SLconnection::UntagImage(imageOB *image, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  if (int code = ownerCheck(image, SL_CHECK_OWNER_STATUS, window)) return code;
  if (!CanTag(DB_Image)) return ReportError(window, SL_ERR_REFUSE_TAG);
  return DoUntagImage(image, window);
}

// --- selection lists -------------------------------------------------------------------

namespace {

// A list longer than this is read in steps that answer the user between
// them (a series of 100,000 images takes many seconds): the images read so
// far paint, the count shows, and a close ends the read.
constexpr int32_t kEntriesInOneGo = 200;
constexpr auto kStep = std::chrono::milliseconds(100);
// How often a long read's progress is timed (bench/series_read_rate.py).
constexpr int32_t kTimedEvery = 4096;

}  // namespace

int SLconnection::ApplyToList(SLlistCallback *callback, SLselectionList *list, HWND window,
                              const std::function<void()> &whenDone) {
  if (!list) {
    if (whenDone) whenDone();
    return 0;
  }
  SLdatabaseScope scope(m_sourceId);
  // The listing stays while its list is read: what a fill left above an
  // image is known until the last read ends.
  struct ListRead {
    SLconnection &connection;
    explicit ListRead(SLconnection &c) : connection(c) { ++connection.m_listReads; }
    ~ListRead() {
      if (--connection.m_listReads != 0) return;
      connection.m_filledChain = FilledChain();
      connection.DoEndPrefetch();
    }
  } listRead(*this);
  std::vector<CString> problems;
  list->AddRef();  // the callback may release the list
  const bool steps = window && list->GetCount() > kEntriesInOneGo;
  std::unique_ptr<SLbusyWindow> busy;
  if (steps) {
    busy = std::make_unique<SLbusyWindow>(window, IDS_SL_BUSY_READ_IMAGES);
    busy->SetText(SLformatString(IDS_SL_BUSY_READ_IMAGES, {0, int(list->GetCount())}));
    UserEnterModalLoop(window);
  }
  // One entry read, or passed over once the read stopped: not read, left
  // as it was, and the series' read ends all the same. One read before the
  // list was made is handed over as it is.
  auto applyTo = [&](int32_t i, bool read) {
    SLselectionEntry *entry = list->GetAt(i);
    if (!entry) return;
    if (!read) {
      list->MarkProcessed();
      entry->AddRef();
      entry->SetComplete(true);
      entry->SetResult(0);
      entry->SetDone(true);
      if (callback) callback->OnEntryDone(entry);
      entry->Release();
      return;
    }
    DoPrefetchEntries(list);
    list->MarkProcessed();
    entry->AddRef();  // and the entry
    if (entry->IsDone()) {
      if (callback) callback->OnEntryDone(entry);
      entry->Release();
      return;
    }
    SetLastError(0, nullptr);
    SetLastNotice(nullptr);
    // What many files share (a listing at odds with all of them) is told once.
    auto tell = [&](const CString &text) {
      if (std::find(problems.begin(), problems.end(), text) == problems.end())
        problems.push_back(text);
    };
    if (Execute(callback, entry, nullptr) != 0 && !m_lastErrorText.IsEmpty())
      tell(m_lastErrorText);
    else if (!m_lastNotice.IsEmpty())
      tell(m_lastNotice);
    entry->Release();
  };
  int32_t next = 0;
  if (!steps) {
    for (; next < list->GetCount() && !list->IsStopped(); ++next) applyTo(next, true);
    if (m_listReads == 1) DoEndPrefetch();
    forgetShownRecords();  // the images that took them hold them
    // A read stopped by a close tells nothing: no box keeps the program up,
    // nor stands for a window that went.
    if (!list->IsStopped()) ShowReadProblems(window, problems);
    if (whenDone) whenDone();
  } else {
    // The callback hears of each pause: what waits for the list goes on
    // meanwhile. A step that runs inside a loop opened in a pause comes
    // out of the pause for its time.
    bool paused = false;
    auto step = [&]() -> bool {
      if (paused && callback) callback->OnListPause(false);
      paused = false;
      const auto end = std::chrono::steady_clock::now() + kStep;
      while (next < list->GetCount() && !list->IsStopped()) {
        applyTo(next++, true);
        if (next % kTimedEvery == 0)
          BAtraceTime(("series entries read " + std::to_string(next)).c_str());
        if (std::chrono::steady_clock::now() >= end) break;
      }
      busy->SetText(SLformatString(IDS_SL_BUSY_READ_IMAGES, {next, int(list->GetCount())}));
      if (next >= list->GetCount() || list->IsStopped()) return false;
      if (callback) callback->OnListPause(true);
      paused = true;
      return true;
    };
    auto finish = [&](bool stopped) {
      // The last read of a list ended, or stopped: nothing more is fetched.
      if (m_listReads == 1) DoEndPrefetch();
      if (paused && callback) callback->OnListPause(false);
      paused = false;
      const int32_t read = next;
      // A list its owner stopped has no one left to tell.
      for (; next < list->GetCount() && !list->IsStopped(); ++next) applyTo(next, false);
      busy.reset();
      // A read cut short says so where no box holds the program up.
      if (read < list->GetCount())
        SLshowStatus(SLformatString(IDS_SL_READ_STOPPED, {int(read), int(list->GetCount())}));
      forgetShownRecords();  // the images that took them hold them
      // A read stopped by a close tells nothing: no box keeps the program
      // up, nor stands for a window that went.
      if (!stopped && !list->IsStopped()) ShowReadProblems(window, problems);
      if (whenDone) whenDone();
    };
    SLrunInSteps(step, finish);
    // A close held meanwhile goes out once the loops the user opened end.
    UserLeaveModalLoop(window);
  }
  list->Release();
  return 0;
}

void SLconnection::ShowReadProblems(HWND window, const std::vector<CString> &problems) {
  if (problems.empty()) return;
  if (problems.size() == 1) {
    SLshowError(window, 0, problems.front());
    return;
  }
  // Enough lines to tell what happened; the rest counted.
  constexpr size_t kShown = 10;
  CString text = SLloadString(IDS_SL_FILES_NOT_READ);
  for (size_t i = 0; i < problems.size() && i < kShown; ++i) text += "\n" + problems[i];
  if (problems.size() > kShown)
    text += "\n" + SLformatString(IDS_SL_FILES_MORE, {int(problems.size() - kShown)});
  SLshowError(window, 0, text);
}

int SLconnection::Execute(SLlistCallback *callback, SLselectionEntry *entry, HWND window) {
  if (!entry) return 0;
  SLdatabaseScope scope(m_sourceId);
  entry->SetDataset(nullptr);  // deletes a dataset the entry still held
  bool complete = false, needsRead = true;
  int code = DoPrepareEntry(entry->GetRecord(), complete, needsRead, window);
  entry->SetComplete(complete);
  entry->SetNeedsRead(needsRead);
  if (code == 0 && !complete) code = DoLoadEntry(entry, window);
  entry->SetResult(code);
  entry->SetDone(true);
  if (callback) callback->OnEntryDone(entry);
  return code;
}

namespace {

// What a read of an image's file gave: the file's own records and its
// dataset, released on every way out they are not handed on.
struct FileRead {
  imageOB *image = nullptr;
  DCdata *dataset = nullptr;
  FileRead() = default;
  FileRead(const FileRead &) = delete;
  FileRead &operator=(const FileRead &) = delete;
  ~FileRead() {
    SLreleaseImageChain(image);
    if (dataset) DCODdeleteData(&dataset);
  }
};

// Dates in messages: year first, as the images' texts write them.
constexpr char kMessageDateFormat[] = "%Y-%m-%d";

CString messageDate(const char *recordDate) {
  const CString shown = SLformatDateText(recordDate, kMessageDateFormat);
  return shown.IsEmpty() ? CString(recordDate) : shown;
}

// The notice that the listing gives the patient another birth date or sex
// than the image's file (each set on both sides); empty when they agree.
CString birthAndSexNotice(imageOB *listedImage, const CString &listedBirth,
                          const CString &listedSex, imageOB *file) {
  patientOB *patient = file->series && file->series->study ? file->series->study->patient : nullptr;
  if (!patient) return CString();
  const CString fileBirth = SLgetTextField(patient, IoNpatientBirthDate);
  const CString fileSex = SLgetTextField(patient, IoNsex);
  // A sex means the same whatever the case of its letter (the file's is
  // kept as written).
  const bool birthDiffers =
      !listedBirth.IsEmpty() && !fileBirth.IsEmpty() && listedBirth != fileBirth;
  const bool sexDiffers =
      !listedSex.IsEmpty() && !fileSex.IsEmpty() && listedSex.CompareNoCase(fileSex) != 0;
  if (!birthDiffers && !sexDiffers) return CString();
  auto orNone = [](const CString &value) {
    return value.IsEmpty() ? SLloadString(IDS_SL_NO_ID) : value;
  };
  const SLimageIdentity who = SLlistedIdentity(listedImage);
  return SLformatString(IDS_SL_FILE_OTHER_BIRTH,
                        {who.shown.IsEmpty() ? SLloadString(IDS_SL_NO_NAME) : who.shown,
                         orNone(who.patientId), orNone(messageDate(listedBirth)), orNone(listedSex),
                         orNone(messageDate(fileBirth)), orNone(fileSex)});
}

}  // namespace

int SLconnection::refuseOtherFile(imageOB *record, DCdata *dataset, patientOB *ownPatient,
                                  const SLimageIdentity &listed, SLimageIdentity *own,
                                  HWND window) {
  // A file that is not the image listed (replaced, or a link to another
  // patient's image) is never shown under the listing's name: it is left
  // out, and what differs is named.
  *own = SLfileIdentity(dataset, ownPatient);
  // A file that names no one and holds no pixels is no image of anyone.
  const bool noImage =
      SLidentityIsEmpty(*own) && !DCODfindElement(dataset, nullptr, DCM_PixelData, 0);
  const SLidentityMismatch mismatch =
      noImage ? SLidentityMismatch::None : SLcompareIdentity(listed, *own);
  CString text;
  if (noImage)
    text = SLformatString(IDS_SL_NO_IMAGE, {SLgetObjectKeyText(record)});
  else if (mismatch != SLidentityMismatch::None)
    text = SLidentityMismatchText(SLgetObjectKeyText(record), mismatch, listed, *own);
  if (text.IsEmpty()) return 0;
  SetLastError(SL_ERR_NOT_IMAGE_FILE, text);
  return SLshowError(window, SL_ERR_NOT_IMAGE_FILE, text);
}

CString SLconnection::otherPatientNotice(const SLimageIdentity &listed, const char *path,
                                         const SLimageIdentity &own) {
  // The listing may leave out what tells two patients apart (an anonymised
  // record of an ID alone): its files are then held to each other, so that
  // no order of reading makes one of them the listed patient unsaid.
  const std::string key = std::string(listed.patientId) + '\x1f' + std::string(listed.name);
  const auto first = m_firstFiles.find(key);
  if (first == m_firstFiles.end()) {
    m_firstFiles.emplace(key, FirstFile{CString(path), own});
    return CString();
  }
  // The first file read again is held to what it holds now (another tool
  // may have rewritten it since).
  if (first->second.path == path) {
    first->second.identity = own;
    return CString();
  }
  const SLimageIdentity &other = first->second.identity;
  if (SLcompareIdentity(other, own) != SLidentityMismatch::Patient) return CString();
  auto named = [](const SLimageIdentity &id) {
    return SLformatString(IDS_SL_PATIENT_NAMED,
                          {id.shown.IsEmpty() ? SLloadString(IDS_SL_NO_NAME) : id.shown,
                           id.patientId.IsEmpty() ? SLloadString(IDS_SL_NO_ID) : id.patientId});
  };
  return SLformatString(IDS_SL_FILES_TWO_PATIENTS,
                        {first->second.path, path,
                         listed.shown.IsEmpty() ? SLloadString(IDS_SL_NO_NAME) : listed.shown,
                         listed.patientId.IsEmpty() ? SLloadString(IDS_SL_NO_ID) : listed.patientId,
                         named(other), named(own)});
}

imageOB *SLconnection::shownRecords(imageOB *file) {
  // Kept also where the file reads as listed now: a value both leave empty
  // may be filled in the listing by another file later, and would then be
  // drawn on this image as if its file said it. A long series keeps one
  // chain for the images that show alike, not one each.
  if (m_shownRecords && m_shownValues && m_shownValues->ShowsAs(file)) {
    SLretainImageChain(m_shownRecords);
    return m_shownRecords;
  }
  forgetShownRecords();
  m_shownValues = std::make_unique<SLchangeSummary>();
  m_shownValues->Snapshot(file);
  SLretainImageChain(file);
  m_shownRecords = file;
  SLretainImageChain(file);
  return file;
}

void SLconnection::forgetShownRecords() {
  SLreleaseImageChain(m_shownRecords);
  m_shownRecords = nullptr;
  m_shownValues.reset();
}

bool SLconnection::filledBefore(imageOB *record, const SLchangeSummary &before) const {
  const FilledChain &kept = m_filledChain;
  seriesOB *series = record->series;
  studyOB *study = series ? series->study : nullptr;
  return kept.values && series && series == kept.series && study == kept.study && study->patient &&
         study->patient == kept.patient && kept.values->ListsAs(before);
}

SLimageIdentity SLconnection::listedIdentity(imageOB *record, bool chainKept) const {
  if (!chainKept) return SLlistedIdentity(record);
  // What the chain above names is the kept chain's: only the instance is
  // the image's own.
  SLimageIdentity id = m_filledChain.above;
  id.instance = SLgetTextField(record, IoNimageInstanceUID);
  return id;
}

void SLconnection::keepFilledChain(imageOB *record) {
  if (m_listReads <= 0) return;  // nothing is kept outside a read of a list
  m_filledChain = FilledChain();
  seriesOB *series = record->series;
  studyOB *study = series ? series->study : nullptr;
  if (!study || !study->patient) return;
  m_filledChain = {series, study, study->patient, std::make_unique<SLchangeSummary>(),
                   SLlistedIdentity(record)};
  m_filledChain.values->Snapshot(record);
}

int SLconnection::DoLoadEntry(SLselectionEntry *entry, HWND window) {
  imageOB *record = entry ? entry->GetRecord() : nullptr;
  if (!record || !entry->NeedsRead() || GetStatusFlags(record) > kStatusReadLimit) return 0;
  // The file is read into records of its own and compared with the listing
  // before anything of it reaches the listed records: a refused file leaves
  // every listed value as it was, empty ones too, and so the list's rows,
  // the images' texts and the printed pages.
  FileRead read;
  int code = DoReadImageFile(record, &read.image, &read.dataset, window);
  if (code != 0) return code;
  const bool preserve = PreservesListedValues();
  SLimageIdentity own;
  // The file's own patient record was imported from this very dataset.
  patientOB *ownPatient = read.image && read.image->series && read.image->series->study
                              ? read.image->series->study->patient
                              : nullptr;
  // The listed values as they stand: the chain above the image may be the
  // one an earlier file of the series filled, as that fill left it.
  SLchangeSummary listed;
  if (preserve) listed.Snapshot(record);
  const bool chainKept = preserve && filledBefore(record, listed);
  const SLimageIdentity listedIdentity =
      preserve && read.dataset ? this->listedIdentity(record, chainKept) : SLimageIdentity();
  if (preserve && read.dataset &&
      (code = refuseOtherFile(record, read.dataset, ownPatient, listedIdentity, &own, window)) != 0)
    return code;
  if (read.image && read.dataset) {
    // The listed values win over the file's (the directory's listing
    // stays); the file only fills what the listing left empty, at every
    // level: a value an earlier file lacked may come with this one.
    // The patient is the listing's alone: the restore below writes every
    // field of it back, so importing it first would change nothing.
    code = SLfillListedImage(record, read.image, read.dataset, preserve && listed.KeepsPatient());
    if (preserve) listed.Restore(record);  // also after a failure: the fill may have begun
    if (code != 0) {
      m_filledChain = FilledChain();
      return ReportError(window, code);
    }
    if (preserve && !chainKept) keepFilledChain(record);
    if (preserve) {
      // Against what the store lists itself: a value an earlier file of the
      // patient filled in is that file's, not the listing's.
      CString listedBirth = listed.Text(SLchangeSummary::kPatient, IoNpatientBirthDate);
      CString listedSex = listed.Text(SLchangeSummary::kPatient, IoNsex);
      patientOB *listedPatient =
          record->series && record->series->study ? record->series->study->patient : nullptr;
      if (listedPatient) DoGetListedBirthAndSex(listedPatient, listedBirth, listedSex);
      for (const CString &notice :
           {birthAndSexNotice(record, listedBirth, listedSex, read.image),
            otherPatientNotice(listedIdentity, SLgetObjectKeyText(record), own)})
        if (!notice.IsEmpty())
          SetLastNotice(m_lastNotice.IsEmpty() ? notice : m_lastNotice + "\n" + notice);
      // What the image shows comes from its own file.
      entry->SetFileRecords(shownRecords(read.image));
    }
  }
  if (preserve) {
    entry->SetDataset(read.dataset);
    read.dataset = nullptr;
  }
  return 0;
}

int SLconnection::GetRecordFile(DBobject *record, CString &path, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  path.Empty();
  bool flag1 = false, flag2 = false;
  if (int code = DoGetRecordFilePath(record, path, &flag1, &flag2, window)) return code;
  if (GetStatusFlags(record) > kStatusReadLimit) return 0;
  return DoCheckRecordFile(record, path, window);
}

char *SLconnection::GetObjectKeyText(DBobject *record, char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = '\0';
  if (ownerCheck(record, SL_CHECK_OWNER_KEY_TEXT, nullptr)) return buffer;
  CString key = SLgetObjectKeyText(record);
  std::snprintf(buffer, size, "%s", static_cast<const char *>(key));
  return buffer;
}

int SLconnection::LoadKeyImageNote(DBobject *record, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  return DoLoadKeyImageNote(record, window);
}

// --- key lookups -----------------------------------------------------------------------

int SLconnection::finishKeyLookup(int code, DBobject *parent, DBobject *list, int32_t notFoundCode,
                                  DBobject **record, HWND window) {
  if (code == 0 && listLength(list) != 1) code = ReportObjectError(window, notFoundCode, nullptr);
  if (code) {
    SLfreeRecordList(&list);
    return code;
  }
  if (parent) SLlinkRecords(parent, list);
  *record = list;
  return 0;
}

int SLconnection::GetPatientByKey(const char *key, DBobject **record, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *record = nullptr;
  DBobject *list = nullptr;
  int code = DoGetPatientByKey(key, &list, window);
  return finishKeyLookup(code, nullptr, list, SL_ERR_NO_PATIENT, record, window);
}

int SLconnection::GetStudyByKey(patientOB *patient, const char *key, DBobject **record,
                                HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *record = nullptr;
  if (!patient && !AllowsStudyKeyWithoutPatient())
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_MODULE, int{SL_CHECK_KEY_NO_PATIENT}});
  DBobject *list = nullptr;
  int code = DoGetStudyByKey(patient, key, &list, window);
  return finishKeyLookup(code, patient, list, SL_ERR_NO_STUDY, record, window);
}

int SLconnection::GetSeriesByKey(studyOB *study, const char *key, DBobject **record, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *record = nullptr;
  if (!study)
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_MODULE, int{SL_CHECK_KEY_NO_STUDY}});
  DBobject *list = nullptr;
  int code = DoGetSeriesByKey(study, key, &list, window);
  return finishKeyLookup(code, study, list, SL_ERR_NO_SERIES, record, window);
}

int SLconnection::GetImageByKey(seriesOB *series, const char *key, DBobject **record, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *record = nullptr;
  if (!series || !series->study)
    return ReportError(
        window, SL_ERR_FOREIGN_RECORD,
        {SL_CONNECTION_MODULE, int{series ? SL_CHECK_KEY_SERIES_STUDY : SL_CHECK_KEY_NO_SERIES}});
  DBobject *list = nullptr;
  int code = DoGetImageByKey(series, key, &list, window);
  return finishKeyLookup(code, series, list, SL_ERR_NO_IMAGE, record, window);
}

int SLconnection::GetTextByKey(studyOB *study, const char *key, DBobject **record, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  *record = nullptr;
  if (!study || !study->patient)
    return ReportError(
        window, SL_ERR_FOREIGN_RECORD,
        {SL_CONNECTION_MODULE, int{study ? SL_CHECK_KEY_TEXT_PATIENT : SL_CHECK_KEY_TEXT_STUDY}});
  DBobject *list = nullptr;
  int code = DoGetTextByKey(study, key, &list, window);
  return finishKeyLookup(code, study, list, SL_ERR_NO_TEXT, record, window);
}

int SLconnection::FindStudyByQuery(const char *, patientOB **patient, HWND window) {
  *patient = nullptr;
  return ReportError(window, SL_ERR_NO_STUDY, {SL_ERR_NO_STUDY});
}
int SLconnection::FindStudyByUid(const char *, patientOB **patient, HWND window) {
  *patient = nullptr;
  return ReportError(window, SL_ERR_NO_STUDY, {SL_ERR_NO_STUDY});
}
int SLconnection::FindSeriesByUid(const char *, patientOB **patient, HWND window) {
  *patient = nullptr;
  return ReportError(window, SL_ERR_NO_SERIES, {SL_ERR_NO_SERIES});
}
int SLconnection::FindImageByUid(const char *, patientOB **patient, HWND window) {
  *patient = nullptr;
  return ReportError(window, SL_ERR_NO_IMAGE, {SL_ERR_NO_IMAGE});
}
int SLconnection::FindPatientByUid(const char *, patientOB **patient, HWND window) {
  *patient = nullptr;
  return ReportError(window, SL_ERR_NO_PATIENT, {SL_ERR_NO_PATIENT});
}

// --- updates of the store ---------------------------------------------------------------

int SLconnection::BeginUpdate(HWND window) {
  int code = DoLock(window);
  if (code == 0) m_updateLocked = true;
  return code;
}

int SLconnection::EndUpdate(HWND window) {
  if (!m_updateLocked) return 0;
  m_updateLocked = false;
  return DoUnlock(window);
}

int SLconnection::ImportImage(imageOB *image, const char *path, bool deleteAfter, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  if (int code = ownerCheck(image, SL_CHECK_OWNER_IMPORT, window)) return code;
  if (!CanInsert(DB_Image)) return ReportError(window, SL_ERR_REFUSE_INSERT_IMAGE);
  SLcheck missing = !image->series                   ? SL_CHECK_IMPORT_SERIES
                    : !image->series->study          ? SL_CHECK_IMPORT_STUDY
                    : !image->series->study->patient ? SL_CHECK_IMPORT_PATIENT
                                                     : SLcheck{};
  if (missing)
    return ReportError(window, SL_ERR_FOREIGN_RECORD, {SL_CONNECTION_MODULE, int{missing}});
  SLlinkImageChain(image);
  SLlinkImageChildren(image);
  SLlinkSeriesChildren(image->series);
  int code = DoAddFile(image, path, window);
  if (code == 0 && deleteAfter && path) std::remove(path);
  return code;
}

int SLconnection::ImportFile(const char *path, bool deleteAfter, HWND window) {
  SLdatabaseScope scope(m_sourceId);
  SLdicomFileReader reader;
  DBobject *record = nullptr;
  int code = reader.ImportFile(path, &record, window);
  if (code) {
    SetLastError(reader.GetErrorCode(), reader.GetErrorText());
    return code;
  }
  if (!record || record->objectType != DB_Image) {
    if (record) OBobjectFree(record);
    return ReportError(window, SL_ERR_NO_IMAGE_IN_FILE, {path});
  }
  auto *image = static_cast<imageOB *>(record);
  code = ImportImage(image, path, deleteAfter, window);
  SLreleaseImageChain(image);
  // An image taken in is no refused file to watch for a change.
  if (code == 0) IFforgetFileRead(path);
  return code;
}

int SLconnection::InsertTextFile(textOB *text, const char *path, bool deleteAfter, HWND window) {
  int code = InsertText(text, path, window);
  if (code == 0 && deleteAfter && path) std::remove(path);
  return code;
}

bool SLconnection::IsDicomFormat(const char *format) {
  return format && std::strcmp(format, "DICOM") == 0;
}

int SLconnection::ImportFileOfFormat(const char *format, const char *path, bool deleteAfter,
                                     HWND window) {
  if (IsDicomFormat(format)) return ImportFile(path, deleteAfter, window);
  return ReportError(window, SL_ERR_UNSUPPORTED_FORMAT, {path, format});
}

bool SLanswerUser() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    CWinApp *app = AfxGetApp();
    if (!app || !app->PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return UserCloseHeld() != FALSE;
}

namespace {

struct SteppedTask {
  const std::function<bool()> *step = nullptr;
  const std::function<void(bool)> *finish = nullptr;
  bool finished = false;
  bool stopped = false;

  // One step; the end follows the last at once, wherever it ran. A close
  // asked meanwhile (it waits in the queue) stops it as a pause would: no
  // box of its end shows, to be answered before the program ends.
  void run() {
    if (!(*step)()) end(UserTakeCloseRequests() != FALSE);
  }
  void end(bool stop) {
    if (finished) return;
    finished = true;
    stopped = stop;
    if (*finish) (*finish)(stop);
  }
};

// A step, asked for by a loop that waits or by the task's own loop: none
// once a close is held (the task stops there, and ends as at a pause).
BOOL stepWhileWaiting(void *context) {
  auto *task = static_cast<SteppedTask *>(context);
  if (task->finished) return FALSE;
  if (UserCloseHeld()) {
    task->end(true);
    return FALSE;
  }
  task->run();
  return task->finished ? FALSE : TRUE;
}

}  // namespace

bool SLrunInSteps(const std::function<bool()> &step,
                  const std::function<void(bool stopped)> &finish) {
  SteppedTask task{&step, &finish};
  UserBeginStepWork(&stepWhileWaiting, &task);
  // Each step runs as the loops that wait run it: a loop that one of its
  // callbacks opens never runs it again inside itself.
  while (!task.finished) {
    UserRunStepWork(&task);
    if (!task.finished && SLanswerUser()) task.end(true);
  }
  UserEndStepWork(&task);
  return task.stopped;
}
