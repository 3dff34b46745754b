/*
 * Produces a report by driving an automation server. Run starts the server, connects the event
 * sink, sends the record fields as named values, picks a temporary file and has Generate create
 * the document. The job then stays alive, holding the server, the sink and references to the study
 * and patient, until the server fires an event. A save event passes through the sink to OnSave,
 * which has the manager store the file; a quit event only ends the job. Both finish in Done, which
 * sets m_bDone so that later events are ignored.
 */
#include "report/RPwordReport.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "base/BAappConfig.h"
#include "dicom/MMdisplayText.h"
#include "objects/OBaccess.h"
#include "objects/OBdate.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/widechar.h"
#include "report/RPmanager.h"

// The interface the server fires its events on. The sink's interface map and both connection calls
// must use this same id, or the events don't arrive.
const IID IID_RPreportEvents = {
    0x2740B7EF, 0x7599, 0x11D3, {0xB7, 0x29, 0x00, 0xE0, 0x29, 0x2E, 0x02, 0x5D}};

// Drives the sending: each row pairs a name the server knows with a field id and says which record
// it is read from. An id has meaning only together with its source, as 43008 stands in both a
// visit and a study row. The loops run until kRPsourceEnd, so the last row must stay last.
const RPreportField RPreportFieldTable[] = {
    {"KvtPatientName", kRPsourcePatient, 40961, kRPkindText},
    {"KvtPatientFirstName", kRPsourcePatient, 40962, kRPkindText},
    {"KvtPatientMiddleName", kRPsourcePatient, 40963, kRPkindText},
    {"KvtPatientPrefixName", kRPsourcePatient, 40964, kRPkindText},
    {"KvtPatientSuffixName", kRPsourcePatient, 40965, kRPkindText},
    {"KvtPatientMaidenName", kRPsourcePatient, 40966, kRPkindText},
    {"KvtPatientBirthdate", kRPsourcePatient, 40967, kRPkindDate},
    {"KvtPatientSex", kRPsourcePatient, 40969, kRPkindText},
    {"KvtPatientId", kRPsourcePatient, 40960, kRPkindText},
    {"KvtPatientInsurancePlanId", kRPsourcePatient, 40970, kRPkindText},
    {"KvtPatientAddress", kRPsourcePatient, 40972, kRPkindText},
    {"KvtPatientCountryOfResidence", kRPsourcePatient, 40973, kRPkindText},
    {"KvtPatientRegionOfResidence", kRPsourcePatient, 40974, kRPkindText},
    {"KvtPatientPregnancyStatus", kRPsourcePatient, 40981, kRPkindText},
    {"KvtPatientState", kRPsourcePatient, 40984, kRPkindText},
    {"KvtVisitAdmissionId", kRPsourceVisit, 43008, kRPkindText},
    {"KvtVisitReferringPhysician", kRPsourceVisit, 43042, kRPkindText},
    {"KvtVisitReferringPhysicianAddress", kRPsourceVisit, 43013, kRPkindText},
    {"KvtStudyProcedureDesc", kRPsourceStudy, 43026, kRPkindText},
    {"KvtStudyDate", kRPsourceStudy, 43009, kRPkindDate},
    {"KvtStudyTime", kRPsourceStudy, 43010, kRPkindText},
    {"KvtStudyId", kRPsourceStudy, 43011, kRPkindText},
    {"KvtStudyUID", kRPsourceStudy, 43008, kRPkindText},
    {"KvtStudyAccessionNumber", kRPsourceStudy, 43056, kRPkindText},
    {"KvtStudyReferringPhysician", kRPsourceStudy, 43042, kRPkindText},
    {"KvtStudyAttendingPhysician", kRPsourceStudy, 43049, kRPkindText},
    {"KvtStudyRadiologist", kRPsourceStudy, 43050, kRPkindText},
    {"KvtStudyOperatorId", kRPsourceStudy, 43051, kRPkindText},
    {"KvtStudyReasonForStudy", kRPsourceStudy, 43023, kRPkindText},
    {"KvtStudyRequestingPhysician", kRPsourceStudy, 43024, kRPkindText},
    {"KvtStudyRequestingService", kRPsourceStudy, 43025, kRPkindText},
    {"KvtStudyRequestedContrastAgent", kRPsourceStudy, 43027, kRPkindText},
    {"KvtStudyReadDate", kRPsourceStudy, 43013, kRPkindDate},
    {"KvtStudyReadTime", kRPsourceStudy, 43014, kRPkindText},
    {"KvtStudyPatientSize", kRPsourceStudy, 4096, kRPkindInteger},
    {"KvtStudyPatientWeight", kRPsourceStudy, 4097, kRPkindInteger},
    {"KvtStudyOtherStudyNumber", kRPsourceStudy, 43017, kRPkindInteger},
    {"KvtStudyStatusId", kRPsourceStudy, 43043, kRPkindText},
    {nullptr, kRPsourceEnd, 0, kRPkindText},
};

// These names are not in the table because their values need code of their own: a list of numbers,
// or fields of the study's series.
const char kRPfieldHomeTelephone[] = "KvtPatientHomeTelephone";
const char kRPfieldWorkTelephone[] = "KvtPatientWorkTelephone";
const char kRPfieldInstitutionName[] = "KvtVisitInstitutionName";
const char kRPfieldInstitutionAddress[] = "KvtVisitInstitutionAddress";
const char kRPfieldModalities[] = "KvtStudyModalities";

namespace {

// AppConfig "REPORTING" entries.
constexpr int kComProgIdEntry = 12;
constexpr int kComDocumentFormatEntry = 13;
constexpr char kDefaultProgId[] = "KorventReportingMSWord8.Report";
constexpr char kDefaultDocumentFormat[] = "MSWORD";

// What an empty or unreadable value is sent as.
constexpr char kBlank[] = " ";

constexpr int32_t kTelephoneCountField = 40987;
constexpr int32_t kTelephoneListField = 40988;
constexpr int32_t kInstitutionNameField = 49153;
constexpr int32_t kInstitutionAddressField = 49154;
constexpr int32_t kModalityField = 45056;
constexpr int kModalitySeries = 16;

// Big enough for any text slot of the records.
constexpr size_t kFieldBuffer = 1024;

// The server's strings are UTF-8; the program's texts are in its code page.
CString automationText(LPCSTR text) {
  // Goes from the code page to wide characters and from there to UTF-8, asking for the size before
  // each conversion. The length -1 makes the sizes include the closing null. In code page 1252,
  // the byte FC becomes U+00FC and then the bytes C3 BC. Where a conversion fails, the text is
  // returned as it came.
  if (!text || GetACP() == CP_UTF8) return text ? text : "";
  const int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (wide <= 0) return text;
  std::vector<WCHAR> w(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::vector<char> u(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, w.data(), -1, u.data(), bytes, nullptr, nullptr);
  return u.data();
}

// The getter is not told the buffer's size, so callers must pass kFieldBuffer bytes. The closing 0
// ends the variable argument list. A source other than the patient is read as a study, so record
// must match the row.
int getText(const RPreportField &row, void *record, char *buffer) {
  buffer[0] = 0;
  return row.source == kRPsourcePatient
             ? OBpatientVaGet(static_cast<patientOB *>(record), row.fieldId, buffer, 0)
             : OBstudyVaGet(static_cast<studyOB *>(record), row.fieldId, buffer, 0);
}

// The getter writes through an untyped pointer: out must point to the type the field holds,
// int32_t for an integer and float for a real.
int getNumber(const RPreportField &row, void *record, void *out) {
  return row.source == kRPsourcePatient
             ? OBpatientVaGet(static_cast<patientOB *>(record), row.fieldId, out, 0)
             : OBstudyVaGet(static_cast<studyOB *>(record), row.fieldId, out, 0);
}

// A record date ("DD-MON-YY[YY]") as a date value; false when it is none.
// A two-digit birth year that would fall after today is of the century
// before (the parser reads 00..49 as 20xx).
bool recordDate(const char *text, bool birth, DATE *out) {
  int day = 0, month = 0, year = 0;
  if (OBparseDate(text, &day, &month, &year) != 0) return false;
  COleDateTime date(year, month, day, 0, 0, 0);
  if (date.GetStatus() != COleDateTime::valid) return false;
  // Only the digits after the last dash tell a short year from a full one, since the parsed year
  // is already complete. A birth date "12-MAR-45" is read as 2045 and, while that day is still
  // ahead, becomes 1945; "12-MAR-1945" is left alone.
  const char *yearText = std::strrchr(text, '-');
  const bool twoDigits = yearText && std::strlen(yearText + 1) == 2;
  if (birth && twoDigits && date > COleDateTime::GetCurrentTime()) {
    date.SetDate(year - 100, month, day);
    if (date.GetStatus() != COleDateTime::valid) return false;
  }
  *out = date.m_dt;
  return true;
}

}  // namespace

// --- the event sink ----------------------------------------------------------------------

CRPreportGenSink::CRPreportGenSink() { EnableAutomation(); }

// Repeats the call of the job's destructor without harm, because Unadvise does nothing once
// m_pServer is null.
CRPreportGenSink::~CRPreportGenSink() { Unadvise(); }

BEGIN_DISPATCH_MAP(CRPreportGenSink, CCmdTarget)
DISP_FUNCTION_ID(CRPreportGenSink, "Save", kRPeventSave, OnSave, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CRPreportGenSink, "Quit", kRPeventQuit, OnQuit, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CRPreportGenSink, "Save2", kRPeventSave2, OnSave2, VT_EMPTY, VTS_BOOL VTS_BSTR)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CRPreportGenSink, CCmdTarget)
INTERFACE_PART(CRPreportGenSink, IID_RPreportEvents, Dispatch)
END_INTERFACE_MAP()

BOOL CRPreportGenSink::Advise(IUnknown *server) {
  // One connection at a time: a second Advise would overwrite the cookie needed to end the first.
  if (!server || m_pServer) return FALSE;
  // FALSE keeps the connection from counting a reference on the sink, so the sink's life stays
  // with the job. Unadvise has to pass the same arguments.
  if (!AfxConnectionAdvise(server, IID_RPreportEvents, GetIDispatch(FALSE), FALSE, &m_dwCookie))
    return FALSE;
  m_pServer = server;
  m_pServer->AddRef();
  return TRUE;
}

void CRPreportGenSink::Unadvise() {
  if (!m_pServer) return;
  // Uses the server pointer and the cookie, so it comes before they are released and cleared.
  AfxConnectionUnadvise(m_pServer, IID_RPreportEvents, GetIDispatch(FALSE), FALSE, m_dwCookie);
  m_pServer->Release();
  m_pServer = nullptr;
  m_dwCookie = 0;
}

void CRPreportGenSink::OnSave() {
  // This event carries no arguments; it counts as saved, with no text.
  if (m_pOwner) m_pOwner->OnSave(TRUE, nullptr);
}

void CRPreportGenSink::OnQuit() {
  if (m_pOwner) m_pOwner->OnQuit();
}

void CRPreportGenSink::OnSave2(BOOL saved, LPCSTR text) {
  if (m_pOwner) m_pOwner->OnSave(saved, text);
}

// --- the job ---------------------------------------------------------------------------

CRPwordReport::CRPwordReport(CRPsettings *listener) : m_pListener(listener) {}

// Also cleans up after a Run that failed halfway, hence the null checks. The sink is disconnected
// before its reference is dropped, so that no event can reach a job that is going away. RemoveJob
// comes before Release, while the reference to the manager is still held.
CRPwordReport::~CRPwordReport() {
  m_driver.ReleaseDispatch();
  if (m_pSink) {
    m_pSink->Unadvise();
    m_pSink->GetIDispatch(FALSE)->Release();  // the creator's reference: the sink goes
    m_pSink = nullptr;
  }
  if (m_pStudy) OBstudyFree(m_pStudy);
  if (m_pPatient) OBpatientFree(m_pPatient);
  if (m_pManager) {
    m_pManager->RemoveJob(this);
    m_pManager->Release();
  }
}

// Returns TRUE once the document exists; the user's save comes later as an event. A failure
// returns at once and leaves whatever was acquired in the members, for the destructor to release.
int32_t CRPwordReport::Run(studyOB *study) {
  CWaitCursor wait;
  m_pManager = CRPmanager::GetInstance();
  if (!m_pManager) return FALSE;

  CString formatName;
  GetAppConfig()->GetString(formatName, kComDocumentFormatEntry, kDefaultDocumentFormat);
  m_formatIndex = m_pManager->FindFormat(formatName);
  // Formats from DEFAULT upwards, which include the result for an unknown name, can't be produced.
  if (m_formatIndex >= RP_FORMAT_DEFAULT) return FALSE;

  CString progId;
  GetAppConfig()->GetString(progId, kComProgIdEntry, kDefaultProgId);
  CLSID clsid;
  LPDISPATCH dispatch = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void **>(&dispatch))) ||
      !dispatch)
    return FALSE;
  // From here m_driver owns the pointer, so the failure paths below don't release it.
  m_driver.AttachDispatch(dispatch, TRUE);

  IUnknown *server = nullptr;
  if (FAILED(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&server))) || !server)
    return FALSE;
  m_pSink = new CRPreportGenSink;
  m_pSink->SetOwner(this);
  // Connected before any field is sent, so that events fired during the run are heard. Advise
  // takes its own reference to the server, which is why the local one can go right after it.
  const BOOL advised = m_pSink->Advise(server);
  server->Release();
  if (!advised) return FALSE;

  patientOB *patient = study ? study->patient : nullptr;
  if (!SendPatientFields(patient) || !SendVisitFields(FALSE) || !SendStudyFields(study))
    return FALSE;

  CString extension = m_pManager->GetFormatExtension(m_formatIndex);
  COleVariant serverFormat;
  // The server may override the configured format. If MSWORD (5) is configured and the server
  // names RTF, the job continues with format 4 and its extension. A missing property, a value that
  // isn't a string or an unknown name leaves the configured format in place.
  if (SUCCEEDED(m_driver.GetProperty(kRPdispFormat, VT_VARIANT, &serverFormat)) &&
      serverFormat.vt == VT_BSTR) {
    const int f = m_pManager->FindFormat(serverFormat.bstrVal ? serverFormat.bstrVal : "");
    if (f < RP_FORMAT_DEFAULT) {  // DEFAULT and UNKNOWN are no output formats
      m_formatIndex = f;
      extension = m_pManager->GetFormatExtension(f);
    }
  }
  // Has to follow the choice of format, because the file name carries its extension.
  if (m_pManager->MakeTempFileName(m_filePath, extension) != 0) return FALSE;
  // Kept before generating: a save heard while generate runs stores it. A
  // failed run lets go of it with the job.
  if (study) {
    // The job outlives this call and needs the study again in OnSave, so it takes references of
    // its own; the destructor gives them back.
    DBaddReference(study);
    m_pStudy = study;
    if (patient) {
      DBaddReference(patient);
      m_pPatient = patient;
    }
  }

  if (!Generate()) {
    // The name was taken by creating the file: give it back.
    unlink(m_filePath);
    m_filePath.Empty();
    return FALSE;
  }

  // A server whose calls dispatch messages may have ended the job while
  // the run waited: the manager lists it only now, so ask again.
  if (m_bDone) m_pManager->JobDone(this);
  return TRUE;
}

BOOL CRPwordReport::Generate() {
  // The server wants folder and name apart: "/tmp/r1.doc" becomes "/tmp" and "r1.doc". Without a
  // slash, ReverseFind gives -1, the folder is empty and Mid(0) is the whole name.
  const int slash = m_filePath.ReverseFind('/');
  const CString folder = slash >= 0 ? m_filePath.Left(slash) : CString();
  const CString name = m_filePath.Mid(slash + 1);
  if (m_pListener && FAILED(m_driver.SetProperty(
                         kRPdispTemplatePath, VT_BSTR,
                         static_cast<LPCSTR>(automationText(m_pListener->GetTemplatePath())))))
    return FALSE;
  // Template path, folder and name must be set before the generate call, which takes no arguments.
  if (FAILED(m_driver.SetProperty(kRPdispOutputFolder, VT_BSTR,
                                  static_cast<LPCSTR>(automationText(folder)))) ||
      FAILED(m_driver.SetProperty(kRPdispOutputName, VT_BSTR,
                                  static_cast<LPCSTR>(automationText(name)))))
    return FALSE;
  LPDISPATCH document = nullptr;
  if (FAILED(m_driver.InvokeHelper(kRPdispGenerate, DISPATCH_METHOD, VT_DISPATCH, &document,
                                   nullptr)) ||
      !document)
    return FALSE;
  // The returned document only proves success. The job goes on talking to the server through
  // m_driver.
  document->Release();
  return TRUE;
}

// A null or empty value goes out as one space. The converted text is a temporary that lives until
// the call has returned.
BOOL CRPwordReport::SendText(LPCSTR field, LPCSTR value) {
  return SUCCEEDED(
      m_driver.InvokeHelper(kRPdispSetText, DISPATCH_METHOD, VT_EMPTY, nullptr,
                            reinterpret_cast<const BYTE *>(VTS_BSTR VTS_BSTR), field,
                            static_cast<LPCSTR>(automationText(value && *value ? value : kBlank))));
}

// VTS_PDATE passes the date by address; the parameter stays valid for the length of the call.
BOOL CRPwordReport::SendDate(LPCSTR field, DATE value) {
  return SUCCEEDED(m_driver.InvokeHelper(kRPdispSetDate, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                         reinterpret_cast<const BYTE *>(VTS_BSTR VTS_PDATE), field,
                                         &value));
}

// Reads one field and sends it in the form its kind asks for. A value that can't be read is sent
// as a blank and is no error: FALSE means only that the call to the server failed.
BOOL CRPwordReport::SendField(const RPreportField &row, void *record) {
  char buffer[kFieldBuffer] = {};
  // A text row over a number of the record (the pregnancy status) goes as
  // that number: read as text it would be the number's bytes.
  const int32_t kind =
      row.kind == kRPkindText && OBfieldKind(row.fieldId) == OB_K_INT ? kRPkindInteger : row.kind;
  switch (kind) {
    case kRPkindText:
      if (getText(row, record, buffer) != 0) buffer[0] = 0;
      return SendText(row.name, MMtextForDisplay(buffer));
    case kRPkindDate: {
      DATE date = 0;
      // Patient dates count as birth dates, which switches on the century correction in
      // recordDate. A date that can't be parsed goes out as blank text, not as a zero date.
      if (getText(row, record, buffer) == 0 &&
          recordDate(buffer, row.source == kRPsourcePatient, &date))
        return SendDate(row.name, date);
      return SendText(row.name, kBlank);
    }
    case kRPkindInteger: {
      int32_t value = 0;
      if (getNumber(row, record, &value) != 0) return SendText(row.name, kBlank);
      std::snprintf(buffer, sizeof buffer, "%d", value);
      return SendText(row.name, buffer);
    }
    case kRPkindReal: {
      float value = 0;
      if (getNumber(row, record, &value) != 0) return SendText(row.name, kBlank);
      std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
      return SendText(row.name, buffer);
    }
    default:
      return SendText(row.name, kBlank);
  }
}

// Sends a blank for each table row of the source, so the server still gets a value for those names
// when there is no record. It stops at the first failed call.
BOOL CRPwordReport::SendBlanks(int32_t source) {
  for (const RPreportField *row = RPreportFieldTable; row->source != kRPsourceEnd; ++row)
    if (row->source == source && !SendText(row->name, kBlank)) return FALSE;
  return TRUE;
}

BOOL CRPwordReport::SendPatientFields(patientOB *patient) {
  if (!patient)
    return SendBlanks(kRPsourcePatient) && SendText(kRPfieldHomeTelephone, kBlank) &&
           SendText(kRPfieldWorkTelephone, kBlank);
  for (const RPreportField *row = RPreportFieldTable; row->source != kRPsourceEnd; ++row)
    if (row->source == kRPsourcePatient && !SendField(*row, patient)) return FALSE;

  int32_t count = 0;
  char **numbers = nullptr;
  // Count and list come from one call. If it fails, the count of 0 makes both numbers null and
  // SendText turns them into blanks.
  if (OBpatientVaGet(patient, kTelephoneCountField, &count, kTelephoneListField, &numbers, 0) != 0)
    count = 0;
  // The position decides the meaning: the first number is home, the second work, and further ones
  // are ignored.
  const char *home = numbers && count > 0 ? numbers[0] : nullptr;
  const char *work = numbers && count > 1 ? numbers[1] : nullptr;
  const BOOL sent = SendText(kRPfieldHomeTelephone, home) && SendText(kRPfieldWorkTelephone, work);
  // Only after sending, because home and work point into this array. The result is held in sent so
  // that a failed call still gets here.
  if (numbers) OBfreeTextArray(numbers, count);
  return sent;
}

// Visit values are not read from a record: unless skipped, the visit rows of the table go out as
// blanks.
BOOL CRPwordReport::SendVisitFields(BOOL skip) { return skip ? TRUE : SendBlanks(kRPsourceVisit); }

BOOL CRPwordReport::SendStudyFields(studyOB *study) {
  if (!study) return SendBlanks(kRPsourceStudy);
  for (const RPreportField *row = RPreportFieldTable; row->source != kRPsourceEnd; ++row)
    if (row->source == kRPsourceStudy && !SendField(*row, study)) return FALSE;

  // The institution is taken from the first series alone. A study without series returns here, and
  // the institution and modality names are not sent.
  seriesOB *first = study->series;
  if (!first) return TRUE;
  char buffer[kFieldBuffer];
  if (OBseriesVaGet(first, kInstitutionNameField, buffer, 0) != 0) buffer[0] = 0;
  if (!SendText(kRPfieldInstitutionName, MMtextForDisplay(buffer))) return FALSE;
  if (OBseriesVaGet(first, kInstitutionAddressField, buffer, 0) != 0) buffer[0] = 0;
  if (!SendText(kRPfieldInstitutionAddress, MMtextForDisplay(buffer))) return FALSE;

  CString modalities;
  int n = 0;
  // Joins the modalities of at most 16 series in list order, repeats included: CT, CT and PR give
  // "CT CT PR". An unreadable one adds nothing but its separator, so CT, unreadable, PR gives "CT
  // PR" with two spaces.
  for (DBobject *s = first; s && n < kModalitySeries; s = s->next, ++n) {
    if (OBseriesVaGet(static_cast<seriesOB *>(s), kModalityField, buffer, 0) != 0) buffer[0] = 0;
    if (n) modalities += ' ';
    modalities += buffer;
  }
  return SendText(kRPfieldModalities, modalities);
}

// Acts on the first event only; a save or quit after the job is done is ignored. The template path
// is read back from the server, so that the next report starts with the one used last.
void CRPwordReport::OnSave(BOOL saved, LPCSTR text) {
  if (m_bDone) return;
  if (m_pListener) {
    CString path;
    if (SUCCEEDED(m_driver.GetProperty(kRPdispTemplatePath, VT_BSTR, &path)))
      m_pListener->SetTemplatePath(path);
  }
  // The file is stored even when saved is FALSE; the manager receives the flag and decides. This
  // must come before Done, which hands the job back to the manager.
  if (m_pManager) m_pManager->StoreReport(m_formatIndex, m_filePath, m_pStudy, saved, text);
  Done();
}

void CRPwordReport::OnQuit() {
  if (!m_bDone) Done();
}

void CRPwordReport::Done() {
  // Set before JobDone so that an event arriving during that call finds the job finished. Run
  // reads the flag too, for a job that ended before it returned.
  m_bDone = TRUE;
  // Last statement on purpose: the manager may dispose of the job here, so no member may be used
  // afterwards.
  if (m_pManager) m_pManager->JobDone(this);
}
