// The connection over the DICOMDIR of one folder: lists and lookups answered
// from its directory records, images completed from their files, and
// patients, studies, series, files and texts written into it and removed
// from it under the DICOMDIR's cross-process lock.
//
// The DICOMDIR object is made by the first operation that needs it and read
// once; Reopen discards and re-reads it, Close and the destructor discard
// it. Patients made from PATIENT records keep the record's key (and, when
// anonymous, its ordinal), so that a listed patient finds its own records:
// every record with its key, or only its own one when anonymous.
//
// Ownership: the connection owns its DICOMDIR object and its configuration.
// Codes and lists follow the connection base.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Sl/SLconnection.h"

class DCDdicomdir;
class DCDrecord;
class SLprefetcher;

// Codes of the DICOM connection besides the base's.
enum : int {
  SL_ERR_DICOMDIR_UNREADABLE = -12,
  SL_ERR_DELETE_PATIENT = -17,
  SL_ERR_DELETE_STUDY = -24,
  SL_ERR_DELETE_SERIES = -25,
  SL_ERR_DELETE_IMAGE = -26,
  SL_ERR_DELETE_TEXT = -62,
  // A read of the DICOMDIR stopped for a close request; nothing to tell.
  SL_ERR_DICOMDIR_STOPPED = -90,
  // The DICOMDIR is being read: what needs it is told so, never handed an
  // object the read still fills.
  SL_ERR_DICOMDIR_READING = -91,
};

// The module error -15 names, and the checks it counts.
inline constexpr const char *SL_CONNECTION_DCD_MODULE = "Sl\\SLconnectionDCD";
enum SLcheckDCD : int {
  SL_CHECK_DCD_KEY = 1,             // a key without its four parts or its value
  SL_CHECK_DCD_SERIES_KEY = 2,      // GetSeriesByKey: study without patient
  SL_CHECK_DCD_IMAGE_KEY = 3,       // GetImageByKey: series without study or patient
  SL_CHECK_DCD_TEXT_KEY_SPLIT = 4,  // GetTextByKey: not two keys joined by "/"
};

// Configuration kinds; only DICOMDIR folders given by path are made.
enum : int32_t {
  SL_CONFIG_STORE_FOLDER = 1,
  SL_CONFIG_DICOMDIR_PATH = 2,
};
// The connection kind of DICOMDIR connections.
inline constexpr int32_t SL_CONNECTION_DICOMDIR = 2;

// A connection's configuration.
class SLconnectionConfig {
 public:
  SLconnectionConfig(int32_t type, int32_t kind) : m_type(type), m_kind(kind) {}
  virtual ~SLconnectionConfig() = default;
  virtual int32_t GetType() { return m_type; }
  virtual int32_t GetKind() { return m_kind; }
  virtual bool Load(int32_t) { return false; }
  virtual bool Save(int32_t) { return false; }
  virtual CString GetTitle() = 0;

 protected:
  int32_t m_type;
  int32_t m_kind;
};

class SLconnectionDCDConfig : public SLconnectionConfig {
 public:
  // "{DicomDir Temp}" as description when a folder is given.
  SLconnectionDCDConfig(const char *folder, int32_t kind);
  int32_t GetType() override { return SL_CONNECTION_DICOMDIR; }
  // Kind 2: true, nothing read or written; other kinds are not built.
  bool Load(int32_t number) override;
  bool Save(int32_t number) override;
  // String 3034 formatted with the folder.
  CString GetTitle() override;

  const CString &GetDescription() const { return m_description; }
  void SetDescription(const char *text) { m_description = text ? text : ""; }
  // The display name when set, else the description.
  CString GetDisplayName() const;
  const CString &GetFolder() const { return m_folder; }
  bool IsAnonymized() const { return m_anonymized; }

 private:
  CString m_description;
  CString m_displayName;
  CString m_folder;
  bool m_anonymized = false;
};

// "SERIES", "INTERPRETATION", "PATIENT", "STUDY", "IMAGE" for types 5, 7, 8,
// 9, 48; null for any other type.
const char *SLrecordTypeName(int32_t type);

// Whether a DICOMDIR is being read now (on the interface thread's view):
// a second start is told so at once.
bool SLanyDicomDirBeingRead();

// The DICOMDIR of a folder the start is about to list, read on a thread of
// its own while the windows are built. The first read of a DICOMDIR
// connection takes it when it is of the same folder and lets it go
// otherwise; what it gives is what that read would have given (the same
// object, read the same way, only begun earlier). Interface thread only.
void SLbeginEarlyDicomDirRead(const char *folder);
// Stops and frees an early read no connection took (a start that lists
// nothing, or ends first): waits for its thread.
void SLdropEarlyDicomDirRead();

// Frees what a lookup by UID answered: the patient, its first study, that
// study's first series and that series' first image.
void SLfreeLookupChain(patientOB *patient);

class SLconnectionDCD : public SLconnection {
 public:
  SLconnectionDCD(int32_t kind, int32_t sourceId, int32_t configKind, const char *folder);
  ~SLconnectionDCD() override;

  int32_t GetConfigKind() override;
  CString GetName() override;
  CString GetDisplayName() override;
  bool SetName(const char *name) override;
  SLconnectionConfig *GetConfig() override;
  // Kind 2: 0 at once, nothing is read.
  int Open(int flag, HWND window) override;
  // Discards the DICOMDIR and reads it again in steps; while a read runs,
  // told that the medium is still being read (whenRead too).
  using SLconnection::Reopen;
  int Reopen(HWND window, const std::function<void(int code)> &whenRead) override;
  int Close() override;

  // A writable "DICOMDIR" and a type with a record-type name.
  bool CanInsert(int32_t type) override;
  bool CanUpdate(int32_t type) override;
  bool CanDelete(int32_t type) override;

  // Each answers a patient heading the chain down to the record found, with
  // every first-child link set; the caller frees the chain.
  int FindStudyByUid(const char *uid, patientOB **patient, HWND window) override;
  int FindSeriesByUid(const char *uid, patientOB **patient, HWND window) override;
  int FindImageByUid(const char *uid, patientOB **patient, HWND window) override;

  // The DICOMDIR object, made on first use (-4 reported when it cannot be),
  // and read when load is asked (the object is discarded when that fails).
  // While a read runs: null, and SL_ERR_DICOMDIR_READING reported.
  DCDdicomdir *GetDicomDir(HWND window, bool load);
  // Reads the DICOMDIR once, in steps: 0, or -12 reported with the folder;
  // SL_ERR_DICOMDIR_READING reported while a read runs. The read's end (its
  // box, the code) comes right after its last step, inside whatever loop
  // ran it; whenRead(code), when given, follows it there.
  int EnsureLoaded(HWND window, const std::function<void(int code)> &whenRead = {});
  // The same read in the caller's steps (see SLconnection): the file is
  // read on a thread of its own, so a loop the user opens meanwhile (a
  // menu) never holds it up. BeginLoad during a read joins it: whichever
  // caller's EndLoad comes first ends it, and a later EndLoad answers the
  // code that end gave (a listing asked for during a Refresh waits for it).
  bool BeginLoad(HWND window) override;
  bool StepLoad() override;
  int EndLoad(HWND window) override;
  // The first PATIENT record of the patient; null when it has none.
  DCDrecord *FindPatientRecord(patientOB *patient, HWND window);
  // Every PATIENT record of the patient in directory order: those with its
  // key, or for an anonymous patient its own one.
  std::vector<DCDrecord *> FindPatientRecords(patientOB *patient, HWND window);
  // The lock's wait for DICOMDIR objects made from now on (and the current).
  void SetLockTimeout(int32_t milliseconds);
  // Records nested too deep that were left out, or a file set opened read
  // only for its size, naming the folder.
  CString TakeReadNotice() override;
  CString TakeSeriesNotice() override;
  // Image records listed of one series at most (each costs a few kilobytes
  // with its node); the rest are counted and told once per series.
  static constexpr int32_t kMaxSeriesImagesListed = 100000;
  void SetMaxSeriesImagesListed(int32_t bound) { m_maxSeriesImages = bound; }

 protected:
  int DoSearchPatients(const void *criteria, DBobject **list, int32_t *count, HWND window) override;
  // Each PATIENT record's patient is made, kept when among the first and
  // freed at once when not.
  int DoSearchFirstPatients(int32_t most, DBobject **list, int32_t *count, HWND window) override;
  int DoSearchStudies(const void *criteria, DBobject **list, int32_t *count, HWND window) override;
  int DoGetTexts(DBobject *study, DBobject **list, int32_t *count, HWND window) override;
  int DoGetImages(DBobject *series, DBobject **list, int32_t *count, HWND window) override;
  int DoGetSeries(DBobject *study, DBobject **list, int32_t *count, HWND window) override;
  int DoGetStudies(DBobject *patient, DBobject **list, int32_t *count, HWND window) override;

  int DoInsertText(textOB *text, const char *path, HWND window) override;
  int DoInsertSeries(seriesOB *series, HWND window) override;
  int DoInsertStudy(studyOB *study, HWND window) override;
  int DoInsertPatient(patientOB *patient, HWND window) override;
  int DoDeleteText(textOB *text, HWND window) override;
  int DoDeleteImage(imageOB *image, HWND window) override;
  int DoDeleteSeries(seriesOB *series, HWND window) override;
  int DoDeleteStudy(studyOB *study, HWND window) override;
  int DoDeletePatient(patientOB *patient, HWND window) override;

  int DoGetTextByKey(DBobject *study, const char *key, DBobject **list, HWND window) override;
  int DoGetImageByKey(DBobject *series, const char *key, DBobject **list, HWND window) override;
  int DoGetSeriesByKey(DBobject *study, const char *key, DBobject **list, HWND window) override;
  int DoGetStudyByKey(DBobject *patient, const char *key, DBobject **list, HWND window) override;
  int DoGetPatientByKey(const char *key, DBobject **list, HWND window) override;

  // Takes the lock and re-reads under it; a failure after taking it gives
  // the lock back, so that no hold outlives a failed BeginUpdate.
  int DoLock(HWND window) override;
  int DoAddFile(imageOB *image, const char *path, HWND window) override;
  // Saves and ends every hold.
  int DoUnlock(HWND window) override;

  int DoGetRecordFilePath(DBobject *record, CString &path, bool *flag1, bool *flag2,
                          HWND window) override;
  int DoCheckRecordFile(DBobject *record, const char *path, HWND window) override;
  int DoReadImageFile(imageOB *image, imageOB **fileImage, DCdata **dataset, HWND window) override;
  // The first image's file whole and the heads of the others, asked of the
  // system at once.
  void DoPrefetchEntries(SLselectionList *list) override;
  void DoEndPrefetch() override;
  // The patient's first PATIENT record's own values.
  bool DoGetListedBirthAndSex(patientOB *patient, CString &birth, CString &sex) override;

 private:
  // The loaded DICOMDIR in *out: 0 or the code reported.
  int loaded(HWND window, DCDdicomdir **out);
  // The same for operations that find their records by patient: 0 once
  // loaded (a lookup during a read finds no record, and no record is no
  // answer).
  int ready(HWND window);
  // The first `most` patients (0: all) of the PATIENT records, in directory
  // order or in the record order; *count: how many records made patients.
  int searchPatients(int32_t most, bool directoryOrder, DBobject **list, int32_t *count,
                     HWND window);
  void discard();
  DCDrecord *studyRecord(studyOB *study, HWND window);
  DCDrecord *seriesRecord(seriesOB *series, HWND window);
  CString refusedFileIdText(const DCDrecord *record);
  // Adds a new record below parent (null: the root): 0, or code reported
  // with the OB record's description.
  int addRecord(DCDrecord *record, DCDrecord *parent, int code, DBobject *described, HWND window);
  int removeRecord(DCDrecord *record, int code, DBobject *described, HWND window);

  // The PATIENT records by key, in directory order, each with a reference
  // of ours: made on the first lookup after a load, dropped by anything that
  // may change the tree (a lookup per listed patient stays constant time).
  void indexPatients();
  void forgetPatients();
  // A key's records: nearly always one, held without a list of its own.
  struct PatientRecords {
    DCDrecord *first = nullptr;
    std::vector<DCDrecord *> more;
    template <class F>
    bool each(F f) const {
      if (!f(first)) return false;
      for (DCDrecord *r : more)
        if (!f(r)) return false;
      return true;
    }
  };
  std::unordered_map<std::string, PatientRecords> m_patientIndex;
  bool m_patientsIndexed = false;

  // The read of the DICOMDIR under way: its thread, its wait box.
  struct Read;
  void beginRead(HWND window);
  int endRead();
  // Tells that the medium is still being read: the code.
  int reportReading(HWND window);

  DCDdicomdir *m_dicomdir = nullptr;
  bool m_loaded = false;
  bool m_reading = false;        // the DICOMDIR is being read
  std::unique_ptr<Read> m_read;  // while m_reading
  int m_readCode = 0;            // what the last read's end gave
  CString m_readNotice;
  CString m_seriesNotice;  // the series cut, apart from the read's notes
  int32_t m_maxSeriesImages = kMaxSeriesImagesListed;
  std::unordered_set<std::string> m_seriesCutTold;  // series UIDs
  SLconnectionDCDConfig m_config;
  int32_t m_lockTimeoutMs = -1;                // -1: the DICOMDIR's own wait
  std::unique_ptr<SLprefetcher> m_prefetcher;  // made by the first read ahead
};
