#include "Sl/SLconnectionDCD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "base/BAstream.h"
#include "base/BAtraceTimes.h"
#include "Sl/SLdicomdirRecords.h"
#include "Sl/SLfields.h"
#include "Sl/SLfileReader.h"
#include "Sl/SLmedia.h"
#include "Sl/SLprefetcher.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLselectionList.h"
#include "dicom/DCDbeneath.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFimageInfo.h"
#include "imagefile/IFmediumFile.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "platform/win/user/winuser.h"

namespace {

// Busy-window strings and the title of the configuration.
enum : uint32_t {
  IDS_SL_BUSY_PATIENTS = 3004,
  IDS_SL_BUSY_STUDIES = 3005,
  IDS_SL_BUSY_READ_DICOMDIR = 3007,
  IDS_SL_BUSY_TEXTS = 3008,
  IDS_SL_BUSY_SERIES = 3013,
  IDS_SL_BUSY_IMAGES = 3015,
  IDS_SL_DICOMDIR_TITLE = 3034,
};

// OB links of a text's chain.
constexpr int kLinkStudyResults = 30;
constexpr int kLinkResultsInterpretation = 31;
constexpr int kLinkInterpretationText = 32;

constexpr const char kTempDescription[] = "{DicomDir Temp}";
// The study search lists at most this many studies.
constexpr int32_t kMaxStudies = 1024;
// What reading an image file's values takes from its start (the values
// before the pixel data, with room to spare).
constexpr off_t kImageHeadBytes = 64 * 1024;

std::string uidOf(DBobject *record, int32_t field) {
  return record ? std::string((const char *)SLgetTextField(record, field)) : std::string();
}

// The first child of a level whose key tag holds value.
// Whether a listed key names the record's value. A record's UID longer than
// any UID may be (65,000 characters on a broken medium) is listed cut to its
// field: the cut value still finds it.
bool namesValue(const std::string &value, const std::string &recorded) {
  constexpr size_t kLongestUid = 64;
  if (recorded == value) return true;
  return value.size() >= kLongestUid && recorded.size() > value.size() &&
         recorded.compare(0, value.size(), value) == 0;
}

DCDrecord *childByKey(DCDrecord *parent, int32_t level, uint32_t tag, const std::string &value) {
  if (!parent || value.empty()) return nullptr;
  for (DCDrecord *c = parent->GetFirstChildOfLevel(level); c; c = c->GetNextOfLevel(level))
    if (namesValue(value, c->GetString(tag))) return c;
  return nullptr;
}

// The first record of a level anywhere below root, in directory order.
DCDrecord *findAnywhere(DCDrecord *root, int32_t level, uint32_t tag, const std::string &value) {
  for (DCDrecord *c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetLevel() == level && namesValue(value, c->GetString(tag))) return c;
    if (DCDrecord *r = findAnywhere(c, level, tag, value)) return r;
  }
  return nullptr;
}

// A key text "prefix.number.type.value": the value (the rest, dots and
// all); false without all four parts or with an empty value.
bool keyValue(const char *key, std::string *value) {
  if (!key) return false;
  const char *p = key;
  for (int part = 0; part < 3; ++part) {
    const char *dot = std::strchr(p, '.');
    if (!dot || dot == p) return false;
    p = dot + 1;
  }
  if (!*p) return false;
  *value = p;
  return true;
}

// The object cache's patient key value as the DICOMDIR's patient key: the
// escapes go; with mode 1 the DICOMDIR adds the "." that follows the ID.
// False for the key of a patient without identification.
bool patientKeyOf(const std::string &value, std::string *key) {
  if (value.empty() || value[0] == '#') return false;
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  if (DBgetDicomDirPatientPK() == 1) out += '.';
  *key = out;
  return true;
}

bool hasIdentification(patientOB *patient) {
  for (int32_t field :
       {IoNpatientID, IoNfamilyName, IoNfirstName, IoNmiddleName, IoNprefixName, IoNsuffixName})
    if (!SLgetTextField(patient, field).IsEmpty()) return true;
  return false;
}

// The DICOMDIR patient key of a patient made elsewhere: the DICOMDIR's own
// composition over its ID and name.
bool composedPatientKey(patientOB *patient, std::string *key) {
  if (!hasIdentification(patient)) return false;
  DCDrecord *record = DCDnewRecord("PATIENT");
  if (!record) return false;
  SLpatientToRecord(patient, record);
  const char *k = record->GetKeyText();
  *key = k ? k : "";
  record->Release();
  return true;
}

// A text made by ReadText, with the study and patient made for it.
void freeReadText(DBobject *record) {
  if (!record) return;
  DBobject *parent =
      record->objectType == DB_Text ? static_cast<textOB *>(record)->parent : nullptr;
  patientOB *patient =
      parent && parent->objectType == DB_Study ? static_cast<studyOB *>(parent)->patient : nullptr;
  OBobjectFree(record);
  if (parent) OBobjectFree(parent);
  if (patient) OBobjectFree(patient);
}

// A text with its own results and interpretation from an INTERPRETATION
// record (each text owns its chain, so that freeing one never frees what
// another text reads); null when any record cannot be made.
textOB *textChainOf(DCDrecord *interpretation, studyOB *study) {
  resultsOB *results = SLresultsFromRecord(interpretation->GetParent());
  interpretationOB *in = results ? SLinterpretationFromRecord(interpretation) : nullptr;
  textOB *text = in ? SLtextFromRecord(interpretation) : nullptr;
  if (!text) {
    if (in) OBinterpretationFree(in);
    if (results) OBresultsFree(results);
    return nullptr;
  }
  if (study) OBcreateLink(kLinkStudyResults, study, results);
  OBcreateLink(kLinkResultsInterpretation, results, in);
  OBcreateLink(kLinkInterpretationText, in, text);
  return text;
}

// Appends to a list under construction.
struct ListBuilder {
  std::vector<DBobject *> records;
  void add(DBobject *r) { records.push_back(r); }
  void deliver(DBobject **list, int32_t *count) {
    SLmakeRecordList(list, records.data(), static_cast<int>(records.size()));
    if (count) *count = static_cast<int32_t>(records.size());
  }
};

bool writeProtected(const char *path) {
  struct stat st;
  // Root may write a file without write permission; a medium made
  // read-only is refused all the same.
  return path && stat(path, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void SLfreeLookupChain(patientOB *patient) {
  if (!patient) return;
  studyOB *study = patient->studies;
  seriesOB *series = study ? study->series : nullptr;
  imageOB *image = series ? series->images : nullptr;
  patient->studies = nullptr;
  if (study) study->series = nullptr;
  if (series) series->images = nullptr;
  for (DBobject *r : {static_cast<DBobject *>(image), static_cast<DBobject *>(series),
                      static_cast<DBobject *>(study), static_cast<DBobject *>(patient)})
    if (r) OBobjectFree(r);
}

// --- configuration ----------------------------------------------------------------------

SLconnectionDCDConfig::SLconnectionDCDConfig(const char *folder, int32_t kind)
    : SLconnectionConfig(SL_CONNECTION_DICOMDIR, kind),
      m_description(folder ? kTempDescription : ""),
      m_folder(folder ? folder : "") {}

bool SLconnectionDCDConfig::Load(int32_t) { return m_kind == SL_CONFIG_DICOMDIR_PATH; }
bool SLconnectionDCDConfig::Save(int32_t) { return m_kind == SL_CONFIG_DICOMDIR_PATH; }

CString SLconnectionDCDConfig::GetTitle() {
  CString format = SLloadString(IDS_SL_DICOMDIR_TITLE);
  // The folder fills the format's one "%s"; never printf over a resource text.
  const int at = format.Find("%s");
  return at < 0 ? format : format.Left(at) + m_folder + format.Mid(at + 2);
}

CString SLconnectionDCDConfig::GetDisplayName() const {
  return m_displayName.IsEmpty() ? m_description : m_displayName;
}

const char *SLrecordTypeName(int32_t type) {
  switch (type) {
    case DB_Series:
      return "SERIES";
    case DB_Text:
      return "INTERPRETATION";
    case DB_Patient:
      return "PATIENT";
    case DB_Study:
      return "STUDY";
    case DB_Image:
      return "IMAGE";
    default:
      return nullptr;
  }
}

// The read runs on a thread of its own, which touches the DICOMDIR object
// alone (every other use finds m_reading and waits for the read's end);
// the interface thread waits for it in steps and answers the user between
// them.
namespace {

// How long a step waits for the read: a loop the user opened meanwhile
// answers its input between the waits.
constexpr auto kReadWait = std::chrono::milliseconds(20);

// Asked every few thousand records: false once the read is to stop.
bool keepReading(void *read) {
  return !static_cast<std::atomic<bool> *>(read)->load(std::memory_order_relaxed);
}

// The medium's folder and DICOMDIR file as they stand: a read begun earlier
// is of the medium a read begun now would find only while this is unchanged.
struct MediumStamp {
  bool found = false;
  dev_t folderDevice = 0, fileDevice = 0;
  ino_t folderInode = 0, fileInode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  static MediumStamp Of(const char *folder) {
    MediumStamp m;
    struct stat dir, file;
    const std::string path = SLfindDicomDir(folder);
    if (path.empty() || stat(folder, &dir) != 0 || stat(path.c_str(), &file) != 0) return m;
    m.found = true;
    m.folderDevice = dir.st_dev;
    m.folderInode = dir.st_ino;
    m.fileDevice = file.st_dev;
    m.fileInode = file.st_ino;
    m.size = file.st_size;
    m.modified = file.st_mtim;
    m.changed = file.st_ctim;
    return m;
  }
  bool Same(const MediumStamp &o) const {
    return found && o.found && folderDevice == o.folderDevice && folderInode == o.folderInode &&
           fileDevice == o.fileDevice && fileInode == o.fileInode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// A read of a DICOMDIR on a thread of its own, and how it ended.
struct ThreadedRead {
  std::thread thread;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;  // under lock
  int32_t status = DCOD_OK;
  std::atomic<bool> stop{false};

  // The read's thread, as it ends: wakes whoever waits.
  void Finish(int32_t readStatus) {
    std::lock_guard<std::mutex> g(lock);
    status = readStatus;
    done = true;
    ended.notify_all();
  }
};

// A DICOMDIR read begun before its connection (SLbeginEarlyDicomDirRead).
// Its object is touched by its thread alone until the read is done.
struct EarlyRead : ThreadedRead {
  struct Destroy {
    void operator()(DCDdicomdir *d) const { d->Destroy(); }
  };
  std::string folder;
  MediumStamp before;                              // the medium as the read began
  std::unique_ptr<DCDdicomdir, Destroy> dicomdir;  // null once a read took it

  // The read's status once it is done; a stop asked meanwhile is handed on.
  int32_t Wait(const std::atomic<bool> &stopAsked) {
    std::unique_lock<std::mutex> g(lock);
    while (!ended.wait_for(g, kReadWait, [this] { return done; }))
      if (stopAsked.load(std::memory_order_relaxed)) stop = true;
    return status;
  }

  ~EarlyRead() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// Begun, taken and dropped on the interface thread.
std::unique_ptr<EarlyRead> g_earlyRead;

}  // namespace

void SLbeginEarlyDicomDirRead(const char *folder) {
  g_earlyRead.reset();
  if (!folder || !*folder) return;
  auto early = std::make_unique<EarlyRead>();
  early->folder = folder;
  early->before = MediumStamp::Of(folder);
  early->dicomdir.reset(new (std::nothrow) DCDdicomdir());
  if (!early->dicomdir) return;
  early->dicomdir->SetDirectory(folder);
  early->dicomdir->SetReadProgress(&keepReading, &early->stop);
  EarlyRead *read = early.get();
  // The object, not its owner: a read that takes it holds it from then on.
  DCDdicomdir *dicomdir = early->dicomdir.get();
  try {
    early->thread = std::thread([read, dicomdir] { read->Finish(dicomdir->Refresh()); });
  } catch (const std::system_error &) {
    return;  // no thread to be had: the connection reads as it would have
  }
  g_earlyRead = std::move(early);
}

void SLdropEarlyDicomDirRead() { g_earlyRead.reset(); }

struct SLconnectionDCD::Read : ThreadedRead {
  // The early read this read took, when it did: its thread fills m_dicomdir.
  std::unique_ptr<EarlyRead> early;
  std::unique_ptr<SLbusyWindow> busy;
  HWND window = nullptr;  // whose loop the read entered; its box's owner
};

namespace {
// Reads under way, counted on the interface thread.
int g_readsUnderWay = 0;
}  // namespace

bool SLanyDicomDirBeingRead() { return g_readsUnderWay > 0; }

// --- construction, identity ---------------------------------------------------------------

SLconnectionDCD::SLconnectionDCD(int32_t kind, int32_t sourceId, int32_t configKind,
                                 const char *folder)
    : SLconnection(kind, sourceId), m_config(folder, configKind) {}

SLconnectionDCD::~SLconnectionDCD() {
  if (m_read) {
    // Gone while its read ran: the read stops before what it reads goes.
    m_read->stop = true;
    if (m_read->thread.joinable()) m_read->thread.join();
    m_read.reset();
    m_reading = false;
    --g_readsUnderWay;
  }
  discard();
  IFsetMediumFolder(static_cast<int16_t>(m_sourceId), nullptr, -1);
}

int32_t SLconnectionDCD::GetConfigKind() { return m_config.GetKind(); }
CString SLconnectionDCD::GetName() { return m_config.GetDescription(); }
CString SLconnectionDCD::GetDisplayName() { return m_config.GetDisplayName(); }

bool SLconnectionDCD::SetName(const char *name) {
  m_config.SetDescription(name);
  return true;
}

SLconnectionConfig *SLconnectionDCD::GetConfig() { return &m_config; }

int SLconnectionDCD::Open(int flag, HWND window) {
  if (m_config.GetKind() == SL_CONFIG_DICOMDIR_PATH) {
    // Read at the first list; a folder without one is refused now, not there.
    if (SLfindDicomDir(m_config.GetFolder()).empty())
      return ReportError(window, SL_ERR_DICOMDIR_UNREADABLE, {m_config.GetFolder()});
    return 0;
  }
  return m_config.Load(flag) ? 0 : ReportError(window, SL_ERR_OPEN_FAILED);
}

int SLconnectionDCD::Reopen(HWND window, const std::function<void(int code)> &whenRead) {
  int code = 0;
  if (m_reading) {
    // A read under way is not discarded under its thread: told instead.
    code = reportReading(window);
  } else {
    discard();
    if (GetDicomDir(window, false)) return EnsureLoaded(window, whenRead);
    code = GetLastErrorCode();
  }
  if (whenRead) whenRead(code);
  return code;
}

int SLconnectionDCD::Close() {
  SLconnection::Close();
  discard();
  return 0;
}

void SLconnectionDCD::forgetPatients() {
  for (auto &entry : m_patientIndex)
    entry.second.each([](DCDrecord *r) {
      r->Release();
      return true;
    });
  m_patientIndex.clear();
  m_patientsIndexed = false;
}

void SLconnectionDCD::indexPatients() {
  forgetPatients();
  // One walk over the records (counting them first was a second walk over
  // a quarter of a million), then the table made at its size.
  std::vector<std::pair<std::string, DCDrecord *>> keyed;
  for (DCDrecord *r = m_dicomdir->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); r;
       r = r->GetNextOfLevel(DCD_LEVEL_PATIENT))
    if (const char *k = r->GetKeyText()) keyed.emplace_back(k, r);
  m_patientIndex.reserve(keyed.size());
  for (auto &[k, r] : keyed) {
    r->AddReference();
    PatientRecords &records = m_patientIndex[std::move(k)];
    if (!records.first)
      records.first = r;
    else
      records.more.push_back(r);
  }
  m_patientsIndexed = true;
}

void SLconnectionDCD::discard() {
  DoEndPrefetch();        // nothing fetched of a medium let go
  if (m_reading) return;  // the read in progress still uses the object
  forgetPatients();
  if (m_dicomdir) m_dicomdir->Destroy();
  m_dicomdir = nullptr;
  m_loaded = false;
}

void SLconnectionDCD::SetLockTimeout(int32_t milliseconds) {
  m_lockTimeoutMs = milliseconds;
  if (m_dicomdir) m_dicomdir->SetLockTimeout(milliseconds);
}

// --- the DICOMDIR object ----------------------------------------------------------------

int SLconnectionDCD::reportReading(HWND window) {
  const CString text = SLformatString(IDS_SL_DICOMDIR_BEING_READ, {m_config.GetFolder()});
  SetLastError(SL_ERR_DICOMDIR_READING, text);
  return SLshowError(window, SL_ERR_DICOMDIR_READING, text);
}

DCDdicomdir *SLconnectionDCD::GetDicomDir(HWND window, bool load) {
  // The read's thread fills the object: nothing else touches it before the
  // read's end.
  if (m_reading) {
    reportReading(window);
    return nullptr;
  }
  if (!m_dicomdir) {
    m_dicomdir = new (std::nothrow) DCDdicomdir();
    if (!m_dicomdir) {
      ReportError(window, SL_ERR_NO_MEMORY);
      return nullptr;
    }
    m_dicomdir->SetDirectory(m_config.GetFolder());
    if (m_lockTimeoutMs >= 0) m_dicomdir->SetLockTimeout(m_lockTimeoutMs);
    m_loaded = false;
  }
  if (!load) return m_dicomdir;
  if (EnsureLoaded(window) != 0) {
    discard();
    return nullptr;
  }
  // The loop that ran the read's end may have run the user's commands after
  // it, until it closed: one may have begun another read.
  if (m_reading) {
    reportReading(window);
    return nullptr;
  }
  if (!m_loaded) {
    ReportError(window, SL_ERR_DICOMDIR_UNREADABLE, {m_config.GetFolder()});
    return nullptr;
  }
  return m_dicomdir;
}

void SLconnectionDCD::beginRead(HWND window) {
  m_read = std::make_unique<Read>();
  m_read->busy = std::make_unique<SLbusyWindow>(window, IDS_SL_BUSY_READ_DICOMDIR);
  m_read->window = window;
  forgetPatients();
  // Whatever the user does meanwhile finds the connection reading (see
  // GetDicomDir); a close request is held until the read ends.
  m_reading = true;
  ++g_readsUnderWay;
  BAtraceTime("DICOMDIR read begun");
  UserEnterModalLoop(window);
  Read *read = m_read.get();
  // The first read of any connection takes the early read or lets it go: a
  // later one would find the medium read before its own begun.
  read->early = std::move(g_earlyRead);
  // Of this folder, and of the medium that stands there now: a DICOMDIR
  // replaced or changed since the early read began (a box the start showed
  // meanwhile, another medium mounted there) is read again.
  const bool taken =
      read->early && read->early->folder == static_cast<const char *>(m_config.GetFolder()) &&
      m_lockTimeoutMs < 0 && read->early->before.Same(MediumStamp::Of(m_config.GetFolder()));
  if (taken) {
    m_dicomdir->Destroy();
    m_dicomdir = read->early->dicomdir.release();
  } else {
    // One let go stops now; its thread is waited for by this read's, not
    // by the interface thread.
    if (read->early) read->early->stop = true;
    m_dicomdir->SetReadProgress(&keepReading, &m_read->stop);
  }
  DCDdicomdir *dicomdir = m_dicomdir;
  auto run = [read, dicomdir, taken] {
    if (!taken) read->early.reset();
    read->Finish(taken ? read->early->Wait(read->stop) : dicomdir->Refresh());
  };
  try {
    read->thread = std::thread(run);
  } catch (const std::system_error &) {
    run();  // no thread to be had: read here, at once
  }
}

bool SLconnectionDCD::BeginLoad(HWND window) {
  if (m_reading) return true;  // joins the read under way
  if (m_loaded || !GetDicomDir(window, false)) return false;
  beginRead(window);
  return true;
}

bool SLconnectionDCD::StepLoad() {
  if (!m_read) return false;
  std::unique_lock<std::mutex> g(m_read->lock);
  return !m_read->ended.wait_for(g, kReadWait, [this] { return m_read->done; });
}

int SLconnectionDCD::EndLoad(HWND) {
  // Ended already by another caller that joined it: what that end gave.
  if (!m_read) return m_loaded ? 0 : m_readCode ? m_readCode : SL_ERR_DICOMDIR_UNREADABLE;
  m_readCode = endRead();
  if (m_readCode != 0) discard();  // as GetDicomDir does after a failed read
  return m_readCode;
}

int SLconnectionDCD::EnsureLoaded(HWND window, const std::function<void(int code)> &whenRead) {
  int code = 0;
  if (!m_loaded && m_reading) {
    code = reportReading(window);
  } else if (!m_loaded && !m_dicomdir) {
    code = ReportError(window, SL_ERR_NO_MEMORY);
  } else if (!m_loaded) {
    // A close request is held until this call returns, not only until the
    // read ends (another caller may end it): the caller's frames lie under
    // the loops the user opens meanwhile.
    UserEnterModalLoop(window);
    beginRead(window);
    // The read's end is the task's finish: its box goes, and what follows
    // runs, as soon as the read is done, whatever loop is open then.
    SLrunInSteps([this] { return StepLoad(); },
                 [&](bool) {
                   code = EndLoad(window);
                   if (whenRead) whenRead(code);
                 });
    UserLeaveModalLoop(window);
    return code;
  }
  if (whenRead) whenRead(code);
  return code;
}

int SLconnectionDCD::endRead() {
  // A read not done (the task stopped: a close held) stops now.
  m_read->stop = true;
  if (m_read->thread.joinable()) m_read->thread.join();
  const int32_t status = m_read->status;
  // Whoever ends it, the read leaves the loop it entered and tells its
  // failure over the window it began with.
  const HWND window = m_read->window;
  std::unique_ptr<SLbusyWindow> busy = std::move(m_read->busy);
  m_read.reset();
  m_dicomdir->SetReadProgress(nullptr, nullptr);
  UserLeaveModalLoop(window);
  m_reading = false;
  --g_readsUnderWay;
  BAtraceTime("DICOMDIR read ended");
  if (status == DCD_STOPPED) {
    // The program is being closed: nothing to tell.
    SetLastError(SL_ERR_DICOMDIR_STOPPED, m_dicomdir->GetLastMessage());
    return SL_ERR_DICOMDIR_STOPPED;
  }
  if (status == DCOD_OK) {
    m_loaded = true;
    // Every later open of a listed file stays beneath the medium's folder as
    // it was when listed.
    IFsetMediumFolder(static_cast<int16_t>(m_sourceId), m_config.GetFolder(),
                      m_dicomdir->GetFolderDescriptor());
    // What the read left out, each once, in the order a user meets it.
    const char *folder = m_config.GetFolder();
    std::vector<CString> notes;
    if (m_dicomdir->GetDamagedAt() >= 0)
      notes.push_back(SLformatString(IDS_SL_DICOMDIR_DAMAGED,
                                     {folder, std::to_string(m_dicomdir->GetDamagedAt()).c_str()}));
    else if (m_dicomdir->WasCutShort())
      notes.push_back(SLformatString(IDS_SL_DICOMDIR_CUT_SHORT, {folder}));
    if (m_dicomdir->GetRecordsLeftOut() > 0)
      notes.push_back(
          SLformatString(IDS_SL_DICOMDIR_RECORDS_LEFT_OUT,
                         {folder, std::to_string(m_dicomdir->GetRecordsLeftOut()).c_str()}));
    if (m_dicomdir->WasTooDeep())
      notes.push_back(SLformatString(IDS_SL_DICOMDIR_TOO_DEEP, {folder}));
    else if (m_dicomdir->IsReadOnlyForSize())
      notes.push_back(SLformatString(IDS_SL_DICOMDIR_TOO_LARGE, {folder}));
    m_readNotice = CString();
    for (const CString &note : notes) {
      if (!m_readNotice.IsEmpty()) m_readNotice += "\n";
      m_readNotice += note;
    }
    return 0;
  }
  busy.reset();
  CString why;
  if (m_dicomdir->GetOpenError())
    why = SLopenFailureReason(m_dicomdir->GetOpenError());
  else
    why = SLloadString(m_dicomdir->WasEmpty()             ? IDS_SL_REASON_EMPTY
                       : m_dicomdir->WasDamagedDicomdir() ? IDS_SL_REASON_DAMAGED
                                                          : IDS_SL_REASON_NOT_DICOMDIR);
  const CString text = SLformatString(IDS_SL_DICOMDIR_NOT_READ, {m_config.GetFolder(), why});
  SetLastError(SL_ERR_DICOMDIR_UNREADABLE, text);
  return SLshowError(window, SL_ERR_DICOMDIR_UNREADABLE, text);
}

CString SLconnectionDCD::TakeReadNotice() {
  CString notice = m_readNotice;
  m_readNotice = CString();
  const CString series = TakeSeriesNotice();
  if (!series.IsEmpty() && !notice.IsEmpty()) notice += "\n";
  notice += series;
  return notice;
}

CString SLconnectionDCD::TakeSeriesNotice() {
  CString notice = m_seriesNotice;
  m_seriesNotice = CString();
  return notice;
}

int SLconnectionDCD::loaded(HWND window, DCDdicomdir **out) {
  *out = GetDicomDir(window, true);
  // Every way to null reports its code; none answers success.
  if (*out) return 0;
  return GetLastErrorCode() ? GetLastErrorCode() : SL_ERR_DICOMDIR_UNREADABLE;
}

int SLconnectionDCD::ready(HWND window) {
  DCDdicomdir *dd = nullptr;
  return loaded(window, &dd);
}

// --- records of OB records ----------------------------------------------------------------

std::vector<DCDrecord *> SLconnectionDCD::FindPatientRecords(patientOB *patient, HWND window) {
  std::vector<DCDrecord *> found;
  DCDdicomdir *dd = patient ? GetDicomDir(window, true) : nullptr;
  if (!dd) return found;
  int32_t ordinal = -1;
  std::string key;
  if (const char *own = SLgetPatientRecordKey(patient, &ordinal)) {
    key = own;
  } else if (!composedPatientKey(patient, &key)) {
    return found;  // a patient without identification has no record
  }
  if (!m_patientsIndexed) indexPatients();
  auto entry = m_patientIndex.find(key);
  if (entry == m_patientIndex.end()) return found;
  int32_t seen = 0;
  entry->second.each([&](DCDrecord *r) {
    // A record another change took out of the tree, or renamed, is passed over.
    const char *k = r->GetKeyText();
    if (r->GetParent() != dd || !k || key != k) return true;
    if (ordinal < 0) {
      found.push_back(r);
    } else if (seen++ == ordinal) {
      found.push_back(r);
      return false;
    }
    return true;
  });
  return found;
}

DCDrecord *SLconnectionDCD::FindPatientRecord(patientOB *patient, HWND window) {
  std::vector<DCDrecord *> records = FindPatientRecords(patient, window);
  return records.empty() ? nullptr : records.front();
}

DCDrecord *SLconnectionDCD::studyRecord(studyOB *study, HWND window) {
  if (!study || !study->patient) return nullptr;
  const std::string uid = uidOf(study, IoNstudyInstanceUID);
  for (DCDrecord *p : FindPatientRecords(study->patient, window))
    if (DCDrecord *s = childByKey(p, DCD_LEVEL_STUDY, DCM_StudyInstanceUID, uid)) return s;
  return nullptr;
}

DCDrecord *SLconnectionDCD::seriesRecord(seriesOB *series, HWND window) {
  if (!series) return nullptr;
  return childByKey(studyRecord(series->study, window), DCD_LEVEL_SERIES, DCM_SeriesInstanceUID,
                    uidOf(series, IoNseriesInstanceUID));
}

// --- capabilities -------------------------------------------------------------------------

bool SLconnectionDCD::CanInsert(int32_t type) {
  const char *name = SLrecordTypeName(type);
  DCDdicomdir *dd = name ? GetDicomDir(nullptr, false) : nullptr;
  if (!dd || !dd->CanInsert(name)) return false;
  char *path = dd->GetFilePath(nullptr);
  const bool refused = writeProtected(path);
  std::free(path);
  return !refused;
}

bool SLconnectionDCD::CanDelete(int32_t type) { return CanInsert(type); }
bool SLconnectionDCD::CanUpdate(int32_t) { return false; }

// --- searches and children ----------------------------------------------------------------

int SLconnectionDCD::DoSearchPatients(const void *, DBobject **list, int32_t *count, HWND window) {
  // In directory order: the search sorts them.
  return searchPatients(0, true, list, count, window);
}

int SLconnectionDCD::DoSearchFirstPatients(int32_t most, DBobject **list, int32_t *count,
                                           HWND window) {
  return searchPatients(most, KeepsOrder(), list, count, window);
}

int SLconnectionDCD::searchPatients(int32_t most, bool directoryOrder, DBobject **list,
                                    int32_t *count, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(nullptr, &dd)) return code;
  dd->ClearCriteria();
  dd->AddCriterion(DCM_PatientID, "*");
  SLbusyWindow busy(window, IDS_SL_BUSY_PATIENTS);
  SLfirstPatients first(most, directoryOrder);
  int code = 0;
  DCDrecord *cursor = nullptr;
  SLanonymousOrdinals ordinals;
  for (dd->FindPatientByCriteria(&cursor); cursor; dd->FindPatientByCriteria(&cursor)) {
    patientOB *patient = SLpatientFromRecord(cursor, ordinals);
    if (!patient) {
      DCDreleaseCursor(&cursor);
      code = ReportError(window, SL_ERR_NO_MEMORY);
      break;
    }
    first.Offer(patient);
  }
  *count = first.Deliver(list);
  return code;
}

int SLconnectionDCD::DoSearchStudies(const void *, DBobject **list, int32_t *count, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(nullptr, &dd)) return code;
  dd->ClearCriteria();
  dd->AddCriterion(DCM_StudyID, "*");
  SLbusyWindow busy(window, IDS_SL_BUSY_STUDIES);
  ListBuilder out;
  int code = 0;
  bool stop = false;
  DCDrecord *patientCursor = nullptr;
  for (dd->FindPatientByCriteria(&patientCursor); patientCursor && !stop;
       dd->FindPatientByCriteria(&patientCursor)) {
    DCDrecord *cursor = nullptr;
    for (dd->FindStudyByCriteria(patientCursor, &cursor); cursor;
         dd->FindStudyByCriteria(patientCursor, &cursor)) {
      studyOB *study = SLstudyFromRecord(cursor);
      patientOB *patient = study ? SLpatientFromRecord(patientCursor) : nullptr;
      if (!patient) {
        if (study) OBobjectFree(study);
        code = ReportError(window, SL_ERR_NO_MEMORY);
        stop = true;
        break;
      }
      SLlinkRecords(patient, study);  // the study's own copy
      out.add(study);
      if (static_cast<int32_t>(out.records.size()) == kMaxStudies) {
        ShowTooManyWarning(window, kMaxStudies);
        stop = true;
        break;
      }
    }
    DCDreleaseCursor(&cursor);
    if (stop) break;
  }
  DCDreleaseCursor(&patientCursor);
  out.deliver(list, count);
  return code;
}

int SLconnectionDCD::DoGetStudies(DBobject *patient, DBobject **list, int32_t *count, HWND window) {
  if (int code = ready(window)) return code;
  SLbusyWindow busy(window, IDS_SL_BUSY_STUDIES);
  ListBuilder out;
  int code = 0;
  for (DCDrecord *p : FindPatientRecords(static_cast<patientOB *>(patient), window)) {
    for (DCDrecord *r = p->GetFirstChildOfLevel(DCD_LEVEL_STUDY); r && !code;
         r = r->GetNextOfLevel(DCD_LEVEL_STUDY)) {
      if (studyOB *study = SLstudyFromRecord(r))
        out.add(study);
      else
        code = ReportError(window, SL_ERR_NO_MEMORY);
    }
    if (code) break;
  }
  out.deliver(list, count);
  return code;
}

int SLconnectionDCD::DoGetSeries(DBobject *study, DBobject **list, int32_t *count, HWND window) {
  if (int code = ready(window)) return code;
  SLbusyWindow busy(window, IDS_SL_BUSY_SERIES);
  ListBuilder out;
  int code = 0;
  DCDrecord *s = studyRecord(static_cast<studyOB *>(study), window);
  for (DCDrecord *r = s ? s->GetFirstChildOfLevel(DCD_LEVEL_SERIES) : nullptr; r && !code;
       r = r->GetNextOfLevel(DCD_LEVEL_SERIES)) {
    if (seriesOB *series = SLseriesFromRecord(r))
      out.add(series);
    else
      code = ReportError(window, SL_ERR_NO_MEMORY);
  }
  out.deliver(list, count);
  return code;
}

namespace {

// What the element hook answers once the instance UID is read: the read
// ends there.
constexpr int32_t kInstanceUidRead = 2;

int32_t takeInstanceUid(DCdata *root, DCelement *element, void *out) {
  // One in a sequence (a reference to another image) is not the file's own.
  if (root->sequenceDepth != 0) return DCOD_OK;
  const char *text = DCODgetElementText(element);
  *static_cast<std::string *>(out) = text ? text : "";
  return kInstanceUidRead;
}

// The SOP Instance UID the file at path holds, read from the head of its
// header through a descriptor opened beneath the medium's folder: never
// more than kImageHeadBytes, whatever the file. Empty when the file is no
// regular file inside the folder, cannot be read, or holds none there.
std::string fileInstanceUid(const DCDdicomdir *dd, const std::string &path) {
  if (!dd->GetDirectory() || path.empty()) return std::string();
  const int fd = dd->OpenBeneath(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::vector<char> head(kImageHeadBytes);
  size_t got = 0;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < head.size()) {
      const ssize_t n = pread(fd, head.data() + got, head.size() - got, off_t(got));
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  close(fd);
  FILE *file = got > 0 ? fmemopen(head.data(), got, "rb") : nullptr;
  BAstream *raw = file ? BAstreamFromFile(file) : nullptr;
  if (!raw) {
    if (file) fclose(file);
    return std::string();
  }
  BAstream *stream = BAstreamNewBufferedDefault(raw);
  raw->close(raw);  // the buffered stream holds it now, when there is one
  DCdata *root = nullptr;
  std::string uid;
  if (stream && DCODnewData(&root) == DCOD_OK && root) {
    DCODsetStream(root, stream);
    DCODsetElementHook(root, DCM_SOPInstanceUID, &takeInstanceUid, &uid);
    DCODreadStream(root);  // a header longer than the head ends early: the UID came first
    DCODdeleteData(&root);
  }
  if (stream) stream->close(stream);
  return uid;
}

}  // namespace

int SLconnectionDCD::DoGetImages(DBobject *series, DBobject **list, int32_t *count, HWND window) {
  if (int code = ready(window)) return code;
  ListBuilder out;
  int code = 0;
  DCDrecord *s = seriesRecord(static_cast<seriesOB *>(series), window);
  int64_t held = 0;
  for (DCDrecord *r = s ? s->GetFirstChildOfLevel(DCD_LEVEL_IMAGE) : nullptr; r && !code;
       r = r->GetNextOfLevel(DCD_LEVEL_IMAGE)) {
    // Beyond the bound the records are only counted.
    if (held++ >= m_maxSeriesImages) continue;
    imageOB *image = SLimageFromRecord(r);
    if (!image) {
      code = ReportError(nullptr, SL_ERR_NO_MEMORY);
      continue;
    }
    // A record without its instance UID names its image by the file alone:
    // the file's own UID stands in for it, as where a record is made from
    // the file, so that the image is listed, and read and checked against
    // its patient, study and series like any other when it opens.
    if (SLgetTextField(image, IoNimageInstanceUID).IsEmpty() && m_dicomdir) {
      const std::string uid = fileInstanceUid(m_dicomdir, (const char *)SLgetObjectKeyText(image));
      if (!uid.empty()) OBimageVaSet(image, IoNimageInstanceUID, uid.c_str(), 0);
    }
    out.add(image);
  }
  out.deliver(list, count);
  if (!code && held > m_maxSeriesImages) {
    const std::string uid = uidOf(series, IoNseriesInstanceUID);
    if (m_seriesCutTold.insert(uid).second) {
      if (!m_seriesNotice.IsEmpty()) m_seriesNotice += "\n";
      m_seriesNotice += SLformatString(
          IDS_SL_SERIES_IMAGES_CUT, {std::to_string(m_maxSeriesImages).c_str(),
                                     std::to_string(SLgetIntField(series, IoNseriesNumber)).c_str(),
                                     uid.c_str(), std::to_string(held).c_str()});
    }
  }
  if (DBobject **cached = SLgetChildListHead(series, DB_Image)) SLfreeRecordList(cached);
  return code;
}

int SLconnectionDCD::DoGetTexts(DBobject *study, DBobject **list, int32_t *count, HWND window) {
  if (int code = ready(window)) return code;
  SLbusyWindow busy(window, IDS_SL_BUSY_TEXTS);
  auto *parent = static_cast<studyOB *>(study);
  ListBuilder out;
  int code = 0;
  DCDrecord *s = studyRecord(parent, window);
  for (DCDrecord *res = s ? s->GetFirstChildOfLevel(DCD_LEVEL_RESULTS) : nullptr; res && !code;
       res = res->GetNextOfLevel(DCD_LEVEL_RESULTS)) {
    for (DCDrecord *in = res->GetFirstChildOfLevel(DCD_LEVEL_INTERPRETATION); in && !code;
         in = in->GetNextOfLevel(DCD_LEVEL_INTERPRETATION)) {
      if (textOB *text = textChainOf(in, parent))
        out.add(text);
      else
        code = ReportError(nullptr, SL_ERR_NO_MEMORY);
    }
  }
  out.deliver(list, count);
  return code;
}

// --- key lookups --------------------------------------------------------------------------

int SLconnectionDCD::DoGetPatientByKey(const char *key, DBobject **list, HWND window) {
  *list = nullptr;
  SLbusyWindow busy(window, IDS_SL_BUSY_PATIENTS);
  std::string value, patientKey;
  if (!keyValue(key, &value))
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_DCD_MODULE, int{SL_CHECK_DCD_KEY}});
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  DCDrecord *found = nullptr;
  if (patientKeyOf(value, &patientKey)) {
    for (DCDrecord *r = dd->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); r && !found;
         r = r->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
      const char *k = r->GetKeyText();
      if (k && patientKey == k) found = r;
    }
  }
  if (!found) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  patientOB *patient = SLpatientFromRecord(found);
  if (!patient) return ReportError(window, SL_ERR_NO_MEMORY);
  *list = patient;
  return 0;
}

int SLconnectionDCD::DoGetStudyByKey(DBobject *patient, const char *key, DBobject **list,
                                     HWND window) {
  *list = nullptr;
  if (int code = ready(window)) return code;
  SLbusyWindow busy(window, IDS_SL_BUSY_STUDIES);
  std::string value;
  if (!keyValue(key, &value))
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_DCD_MODULE, int{SL_CHECK_DCD_KEY}});
  std::vector<DCDrecord *> patients = FindPatientRecords(static_cast<patientOB *>(patient), window);
  if (patients.empty()) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  DCDrecord *found = nullptr;
  for (size_t i = 0; i < patients.size() && !found; ++i)
    found = childByKey(patients[i], DCD_LEVEL_STUDY, DCM_StudyInstanceUID, value);
  if (!found) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  studyOB *study = SLstudyFromRecord(found);
  if (!study) return ReportError(window, SL_ERR_NO_MEMORY);
  *list = study;
  return 0;
}

int SLconnectionDCD::DoGetSeriesByKey(DBobject *study, const char *key, DBobject **list,
                                      HWND window) {
  *list = nullptr;
  if (int code = ready(window)) return code;
  auto *parent = static_cast<studyOB *>(study);
  std::string value;
  if (!parent->patient || !keyValue(key, &value))
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_DCD_MODULE,
                        int{parent->patient ? SL_CHECK_DCD_KEY : SL_CHECK_DCD_SERIES_KEY}});
  SLbusyWindow busy(window, IDS_SL_BUSY_SERIES);
  DCDrecord *found =
      childByKey(studyRecord(parent, window), DCD_LEVEL_SERIES, DCM_SeriesInstanceUID, value);
  if (!found) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  seriesOB *series = SLseriesFromRecord(found);
  if (!series) return ReportError(window, SL_ERR_NO_MEMORY);
  *list = series;
  return 0;
}

int SLconnectionDCD::DoGetImageByKey(DBobject *series, const char *key, DBobject **list,
                                     HWND window) {
  *list = nullptr;
  if (int code = ready(window)) return code;
  auto *parent = static_cast<seriesOB *>(series);
  const bool chained = parent->study && parent->study->patient;
  std::string value;
  if (!chained || !keyValue(key, &value))
    return ReportError(
        window, SL_ERR_FOREIGN_RECORD,
        {SL_CONNECTION_DCD_MODULE, int{chained ? SL_CHECK_DCD_KEY : SL_CHECK_DCD_IMAGE_KEY}});
  SLbusyWindow busy(window, IDS_SL_BUSY_IMAGES);
  DCDrecord *found = childByKey(seriesRecord(parent, window), DCD_LEVEL_IMAGE,
                                DCM_ReferencedSOPInstanceUIDInFile, value);
  if (!found) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  imageOB *image = SLimageFromRecord(found);
  if (!image) return ReportError(window, SL_ERR_NO_MEMORY);
  *list = image;
  return 0;
}

int SLconnectionDCD::DoGetTextByKey(DBobject *study, const char *key, DBobject **list,
                                    HWND window) {
  *list = nullptr;
  if (int code = ready(window)) return code;
  auto *parent = static_cast<studyOB *>(study);
  SLbusyWindow busy(window, IDS_SL_BUSY_SERIES);
  DCDrecord *s = studyRecord(parent, window);
  if (!s) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {key});
  const char *slash = key ? std::strchr(key, '/') : nullptr;
  std::string resultsUid, interpretationUid;
  if (!slash || !keyValue(std::string(key, slash).c_str(), &resultsUid) ||
      !keyValue(slash + 1, &interpretationUid))
    return ReportError(window, SL_ERR_FOREIGN_RECORD,
                       {SL_CONNECTION_DCD_MODULE, int{SL_CHECK_DCD_TEXT_KEY_SPLIT}});
  DCDrecord *results = childByKey(s, DCD_LEVEL_RESULTS, DCP_ResultInstanceUID, resultsUid);
  if (!results) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {resultsUid.c_str()});
  DCDrecord *in = childByKey(results, DCD_LEVEL_INTERPRETATION, DCM_ReferencedSOPInstanceUIDInFile,
                             interpretationUid);
  if (!in) return ReportError(window, SL_ERR_KEY_NOT_FOUND, {interpretationUid.c_str()});
  textOB *text = textChainOf(in, parent);
  if (!text) return ReportError(window, SL_ERR_NO_MEMORY);
  *list = text;
  return 0;
}

// --- lookups by unique identifier ------------------------------------------------------

namespace {

// OB records of a record and its ancestors up to the PATIENT, chained from
// the patient down with the parent and first-child links; null (nothing
// left) when one cannot be made or the chain is broken.
patientOB *headedChain(DCDrecord *lowest) {
  DCDrecord *records[4] = {};  // patient, study, series, image
  for (DCDrecord *r = lowest; r; r = r->GetParent()) {
    const int32_t index = DCDlevelIndex(r->GetLevel()) - 1;
    if (index >= 0 && index < 4) records[index] = r;
  }
  const int32_t depth = DCDlevelIndex(lowest->GetLevel());
  for (int32_t i = 0; i < depth; ++i)
    if (!records[i]) return nullptr;
  patientOB *patient = SLpatientFromRecord(records[0]);
  if (!patient) return nullptr;
  DBobject *above = patient;
  for (int32_t i = 1; i < depth; ++i) {
    DBobject *made = nullptr;
    if (i == 1) made = SLstudyFromRecord(records[i]);
    if (i == 2) made = SLseriesFromRecord(records[i]);
    if (i == 3) made = SLimageFromRecord(records[i]);
    if (!made) {
      SLfreeLookupChain(patient);
      return nullptr;
    }
    SLlinkRecords(above, made);
    if (i == 1) patient->studies = static_cast<studyOB *>(made);
    if (i == 2) static_cast<studyOB *>(above)->series = static_cast<seriesOB *>(made);
    if (i == 3) static_cast<seriesOB *>(above)->images = static_cast<imageOB *>(made);
    above = made;
  }
  return patient;
}

}  // namespace

namespace {

struct UidLookup {
  int32_t level;
  uint32_t tag;
  int notFound;
  uint32_t busyString;
};

constexpr UidLookup kStudyByUid = {DCD_LEVEL_STUDY, DCM_StudyInstanceUID, SL_ERR_NO_STUDY,
                                   IDS_SL_BUSY_STUDIES};
constexpr UidLookup kSeriesByUid = {DCD_LEVEL_SERIES, DCM_SeriesInstanceUID, SL_ERR_NO_SERIES,
                                    IDS_SL_BUSY_SERIES};
constexpr UidLookup kImageByUid = {DCD_LEVEL_IMAGE, DCM_ReferencedSOPInstanceUIDInFile,
                                   SL_ERR_NO_IMAGE, IDS_SL_BUSY_IMAGES};

}  // namespace

#define SL_FIND_BY_UID(Name, lookup)                                                            \
  int SLconnectionDCD::Name(const char *uid, patientOB **patient, HWND window) {                \
    SLdatabaseScope scope(m_sourceId);                                                          \
    *patient = nullptr;                                                                         \
    SLbusyWindow busy(window, lookup.busyString);                                               \
    DCDdicomdir *dd;                                                                            \
    if (int code = loaded(window, &dd)) return code;                                            \
    DCDrecord *found = uid && *uid ? findAnywhere(dd, lookup.level, lookup.tag, uid) : nullptr; \
    if (!found || !found->GetPatient())                                                         \
      return ReportError(window, lookup.notFound, {lookup.notFound});                           \
    *patient = headedChain(found);                                                              \
    if (*patient) return 0;                                                                     \
    return ReportError(window, found->GetPatient() ? SL_ERR_NO_MEMORY : lookup.notFound);       \
  }

SL_FIND_BY_UID(FindStudyByUid, kStudyByUid)
SL_FIND_BY_UID(FindSeriesByUid, kSeriesByUid)
SL_FIND_BY_UID(FindImageByUid, kImageByUid)

#undef SL_FIND_BY_UID

// --- inserts and deletes ------------------------------------------------------------------

int SLconnectionDCD::addRecord(DCDrecord *record, DCDrecord *parent, int code, DBobject *described,
                               HWND window) {
  if (!record) return ReportError(window, SL_ERR_NO_MEMORY);
  if (parent) {
    parent->InsertAt(record, -1, true);
    record->AddReference();  // ours, besides the tree's
  }
  DCDrecord *named = record;
  forgetPatients();
  const int32_t status = m_dicomdir->AddRecord(&named);
  if (status != DCOD_OK && named == record && DCDisAttachedBelow(m_dicomdir, record))
    record->Remove();  // the tree in memory stays what the file holds
  // The reference moved to the record the call names (the one already there
  // when it answers 5).
  named->Release();
  return status == DCOD_OK ? 0 : ReportObjectError(window, code, described);
}

int SLconnectionDCD::DoInsertPatient(patientOB *patient, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  DCDrecord *record = DCDnewRecord("PATIENT");
  if (record) SLpatientToRecord(patient, record);
  return addRecord(record, nullptr, SL_ERR_INSERT_PATIENT, patient, window);
}

int SLconnectionDCD::DoInsertStudy(studyOB *study, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  // Below the first of a merged patient's records.
  DCDrecord *parent = FindPatientRecord(study->patient, window);
  if (!parent) return ReportObjectError(window, SL_ERR_INSERT_STUDY, study);
  DCDrecord *record = DCDnewRecord("STUDY");
  if (record) SLstudyToRecord(study, record);
  return addRecord(record, parent, SL_ERR_INSERT_STUDY, study, window);
}

int SLconnectionDCD::DoInsertSeries(seriesOB *series, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  DCDrecord *parent = studyRecord(series->study, window);
  if (!parent) return ReportObjectError(window, SL_ERR_INSERT_SERIES, series);
  DCDrecord *record = DCDnewRecord("SERIES");
  if (record) SLseriesToRecord(series, record);
  return addRecord(record, parent, SL_ERR_INSERT_SERIES, series, window);
}

int SLconnectionDCD::DoInsertText(textOB *text, const char *path, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  forgetPatients();
  if (!path || dd->AddFile(path) != DCOD_OK)
    return ReportObjectError(window, SL_ERR_INSERT_TEXT, text);
  interpretationOB *in = text->interpretation;
  resultsOB *results = in ? in->results : nullptr;
  studyOB *study = results ? results->study : nullptr;
  if (!study || !study->patient) return 0;
  DCDrecord *r = childByKey(studyRecord(study, window), DCD_LEVEL_RESULTS, DCP_ResultInstanceUID,
                            results->instanceUid);
  DCDrecord *i =
      childByKey(r, DCD_LEVEL_INTERPRETATION, DCM_ReferencedSOPInstanceUIDInFile, in->instanceUid);
  if (i) SLfillTextImportInfo(text, i);
  return 0;
}

int SLconnectionDCD::removeRecord(DCDrecord *record, int code, DBobject *described, HWND window) {
  forgetPatients();
  if (!record || m_dicomdir->RemoveRecord(record) != DCOD_OK)
    return ReportObjectError(window, code, described);
  return 0;
}

int SLconnectionDCD::DoDeletePatient(patientOB *patient, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  // Every record of a merged patient; each removal re-reads the tree, so the
  // records are found again each time.
  const size_t n = FindPatientRecords(patient, window).size();
  if (n == 0) return ReportObjectError(window, SL_ERR_DELETE_PATIENT, patient);
  for (size_t i = 0; i < n; ++i) {
    std::vector<DCDrecord *> records = FindPatientRecords(patient, window);
    if (records.empty()) break;
    if (int code = removeRecord(records.back(), SL_ERR_DELETE_PATIENT, patient, window))
      return code;
  }
  return 0;
}

int SLconnectionDCD::DoDeleteStudy(studyOB *study, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  return removeRecord(studyRecord(study, window), SL_ERR_DELETE_STUDY, study, window);
}

int SLconnectionDCD::DoDeleteSeries(seriesOB *series, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  return removeRecord(seriesRecord(series, window), SL_ERR_DELETE_SERIES, series, window);
}

int SLconnectionDCD::DoDeleteImage(imageOB *image, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  DCDrecord *r = childByKey(seriesRecord(image->series, window), DCD_LEVEL_IMAGE,
                            DCM_ReferencedSOPInstanceUIDInFile, uidOf(image, IoNimageInstanceUID));
  return removeRecord(r, SL_ERR_DELETE_IMAGE, image, window);
}

int SLconnectionDCD::DoDeleteText(textOB *text, HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  studyOB *study = text->parent && text->parent->objectType == DB_Study
                       ? static_cast<studyOB *>(text->parent)
                       : nullptr;
  interpretationOB *in = text->interpretation;
  resultsOB *results = in ? in->results : nullptr;
  if (!study || !study->patient || !results)
    return ReportObjectError(window, SL_ERR_DELETE_TEXT, text);
  const std::string resultsUid = results->instanceUid;
  DCDrecord *r =
      childByKey(studyRecord(study, window), DCD_LEVEL_RESULTS, DCP_ResultInstanceUID, resultsUid);
  DCDrecord *i =
      childByKey(r, DCD_LEVEL_INTERPRETATION, DCM_ReferencedSOPInstanceUIDInFile, in->instanceUid);
  if (int code = removeRecord(i, SL_ERR_DELETE_TEXT, text, window)) return code;
  // The removal re-read the tree: the results record is found again.
  r = childByKey(studyRecord(study, window), DCD_LEVEL_RESULTS, DCP_ResultInstanceUID, resultsUid);
  if (r && !r->GetFirstChild()) return removeRecord(r, SL_ERR_DELETE_TEXT, text, window);
  return 0;
}

// --- updates of the file set --------------------------------------------------------------

int SLconnectionDCD::DoLock(HWND window) {
  DCDdicomdir *dd = GetDicomDir(window, true);
  if (!dd || dd->Lock() != DCOD_OK) return ReportError(window, SL_ERR_UPDATE_STORE, {""});
  forgetPatients();
  if (dd->Refresh() != DCOD_OK) {
    m_loaded = false;
    dd->Unlock();
    return ReportError(window, SL_ERR_UPDATE_STORE, {""});
  }
  return 0;
}

int SLconnectionDCD::DoUnlock(HWND window) {
  DCDdicomdir *dd;
  if (int code = loaded(window, &dd)) return code;
  // The commit ends every hold, the one DoLock took included.
  forgetPatients();
  if (dd->Commit() != DCOD_OK) return ReportError(window, SL_ERR_UPDATE_STORE, {""});
  return 0;
}

int SLconnectionDCD::DoAddFile(imageOB *, const char *path, HWND window) {
  DCDdicomdir *dd = GetDicomDir(window, true);
  if (!dd) return ReportError(window, SL_ERR_UPDATE_STORE, {path});
  forgetPatients();
  const int32_t status = dd->AddFileToSet(path, !m_updateLocked, nullptr, nullptr);
  if (status == DCOD_OK || status == DCD_EXISTS) return 0;
  return ReportError(window, SL_ERR_UPDATE_STORE, {path});
}

// --- files --------------------------------------------------------------------------------

// Paths are handed out whole: a path cut short would name another file or none.
int SLconnectionDCD::DoGetRecordFilePath(DBobject *record, CString &path, bool *, bool *, HWND) {
  path = record && (record->objectType == DB_Text || record->objectType == DB_Sound)
             ? SLgetTextKeyText(static_cast<textOB *>(record))
             : SLgetObjectKeyText(record);
  return 0;
}

int SLconnectionDCD::DoCheckRecordFile(DBobject *record, const char *path, HWND window) {
  SLdicomTextFile file;
  DBobject *read = nullptr;
  // Opened as the images are: beneath the medium's folder as it was listed.
  BAstream *stream = path && *path ? IFopenRecordStream(record, path) : nullptr;
  const int openError = stream ? 0 : errno;
  const int code = file.ReadOpenText(stream, openError, path, &read, window);
  if (stream) stream->close(stream);
  freeReadText(read);
  if (code) SetLastError(file.GetErrorCode(), file.GetErrorText());
  return code;
}

namespace {

// Of the first image, its pixels too (a large radiograph's frame is 15 MB;
// a long multi-frame file is not fetched whole).
constexpr off_t kFirstImageBytes = 16 * 1024 * 1024;
// How many files ahead of the read are fetched.
constexpr int32_t kPrefetchAhead = 256;

}  // namespace

void SLconnectionDCD::DoPrefetchEntries(SLselectionList *list) {
  // On a cold cache the files come side by side while the ones before them
  // are read, the first image whole: it is the first one shown. Asked again
  // as the read goes on, a few hundred files ahead of it: a series of
  // 100,000 images is never opened all at once before the first is read.
  if (!list || list->GetPrefetched() - list->GetProcessed() > kPrefetchAhead / 2) return;
  const int32_t end = std::min(list->GetCount(), list->GetProcessed() + kPrefetchAhead);
  std::vector<SLprefetcher::File> files;
  files.reserve(end > list->GetPrefetched() ? end - list->GetPrefetched() : 0);
  IFmediumRef medium;
  int32_t mediumSource = -1;
  for (int32_t i = list->GetPrefetched(); i < end; ++i) {
    SLselectionEntry *entry = list->GetAt(i);
    imageOB *record = entry ? entry->GetRecord() : nullptr;
    if (!record) continue;
    if (record->sourceId != mediumSource) {
      medium = IFmediumOf(record);
      mediumSource = record->sourceId;
    }
    // The first image's asked for here and now, before its read begins; the
    // others by the prefetcher's thread while the window goes on.
    if (i == 0)
      SLprefetchFile(medium, SLgetObjectKeyText(record), kFirstImageBytes);
    else
      files.push_back({medium, std::string(SLgetObjectKeyText(record)), kImageHeadBytes});
  }
  list->SetPrefetched(std::max(end, list->GetPrefetched()));
  if (files.empty()) return;
  if (!m_prefetcher) m_prefetcher = std::make_unique<SLprefetcher>();
  m_prefetcher->Add(std::move(files));
}

void SLconnectionDCD::DoEndPrefetch() {
  if (m_prefetcher) m_prefetcher->Stop();
}

// Why the record's file ID reaches no file, told with the ID as the
// DICOMDIR writes it.
CString SLconnectionDCD::refusedFileIdText(const DCDrecord *record) {
  const std::string id = record->GetString(DCM_ReferencedFileID);
  char *path = nullptr;
  std::vector<std::string> alike;
  const int32_t why =
      m_dicomdir ? m_dicomdir->ResolveReferencedPath(record, &path, &alike) : DCD_FILE_ID_OUTSIDE;
  std::free(path);
  if (why == DCD_FILE_ID_NUL) return SLformatString(IDS_SL_FILE_ID_NUL, {id.c_str()});
  if (why == DCD_FILE_ID_AMBIGUOUS && !alike.empty()) {
    std::string names;
    for (const std::string &name : alike) names += (names.empty() ? "" : ", ") + name;
    return SLformatString(IDS_SL_FILE_ID_AMBIGUOUS,
                          {id.c_str(), std::to_string(alike.size()).c_str(), names.c_str()});
  }
  return SLformatString(IDS_SL_FILE_ID_REFUSED, {id.c_str()});
}

bool SLconnectionDCD::DoGetListedBirthAndSex(patientOB *patient, CString &birth, CString &sex) {
  DCDrecord *record = FindPatientRecord(patient, nullptr);
  return record && SLpatientBirthAndSex(record, birth, sex);
}

int SLconnectionDCD::DoReadImageFile(imageOB *image, imageOB **fileImage, DCdata **dataset,
                                     HWND window) {
  *fileImage = nullptr;
  *dataset = nullptr;
  CString path = SLgetObjectKeyText(image);
  if (path.IsEmpty()) {
    // A file ID the DICOMDIR may not reach is told as it is written.
    const DCDrecord *r =
        childByKey(seriesRecord(image->series, nullptr), DCD_LEVEL_IMAGE,
                   DCM_ReferencedSOPInstanceUIDInFile, uidOf(image, IoNimageInstanceUID));
    if (r) {
      const CString text = refusedFileIdText(r);
      SetLastError(SL_ERR_OPEN, text);
      return SLshowError(window, SL_ERR_OPEN, text);
    }
  }
  // A link along the path may have been turned outward since the listing
  // (a medium another program writes to): the file is opened beneath the
  // medium's folder in one step and read from that very descriptor.
  auto leadsOut = [&] {
    const CString text =
        SLformatString(IDS_SL_FILE_NOT_OPENED, {path, SLloadString(IDS_SL_REASON_LEADS_OUT)});
    SetLastError(SL_ERR_OPEN, text);
    return SLshowError(window, SL_ERR_OPEN, text);
  };
  BAstream *file = path.IsEmpty() ? nullptr : IFopenRecordStream(image, path);
  const int openError = file ? 0 : errno;
  if (!file && !path.IsEmpty() && DCDleadsOut(openError)) return leadsOut();
  SLdicomFileReader reader;
  DBobject *record = nullptr;  // a chain of the file's own: compared before it is used
  const int code = reader.ImportOpenFile(file, openError, path, &record, window);
  if (file) file->close(file);
  if (code) {
    SetLastError(reader.GetErrorCode(), reader.GetErrorText());
    return code;
  }
  SetLastNotice(reader.GetNoticeText());
  *fileImage = static_cast<imageOB *>(record);
  *dataset = reader.GetDataset();
  reader.DetachDataset();
  return 0;
}
