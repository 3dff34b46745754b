// The study list's data source. Every public operation makes the
// connection's source id the thread's current database for its duration,
// checks that the records belong to this connection and that the connection
// allows the operation, shows a busy window over the operation's window where
// one is asked for, then calls a protected do-operation that does the work.
// A concrete connection derives and replaces the do-operations and the
// capability queries; the base answers with empty results or reports that the
// operation is not supported.
//
// Codes: 0 on success, else a negative code of the study list's error table
// that has already been reported (stored as the last error and, with a
// window, shown in an error box). With a null window nothing is shown.
//
// Record lists: records chained through next/previous with a separate count;
// the caller owns a delivered list (SLfreeRecordList).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLcolumns.h"
#include "Sl/SLidentity.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

struct DCdata;
class SLchangeSummary;
class SLnode;
class SLselectionEntry;
class SLselectionList;
class SLconnectionConfig;  // the configuration of a concrete connection
class CQyUIWaitDialog;

// Codes the connections report.
enum : int {
  SL_ERR_OPEN_FAILED = -1,
  SL_ERR_NO_IMAGE_IN_FILE = -5,
  SL_ERR_NOT_SUPPORTED = -13,
  SL_ERR_KEY_NOT_FOUND = -14,
  SL_ERR_FOREIGN_RECORD = -15,
  SL_ERR_INSERT_TEXT = -68,
  SL_ERR_INSERT_IMAGE = -47,
  SL_ERR_INSERT_SERIES = -34,
  SL_ERR_INSERT_STUDY = -28,
  SL_ERR_INSERT_PATIENT = -27,
  SL_ERR_NO_PATIENT = -29,
  SL_ERR_NO_STUDY = -30,
  SL_ERR_NO_SERIES = -31,
  SL_ERR_NO_IMAGE = -32,
  SL_ERR_UPDATE_STORE = -33,
  SL_ERR_NO_TEXT = -60,
  SL_ERR_UNSUPPORTED_FORMAT = -59,
  // Refusals: the connection does not allow the operation.
  SL_ERR_REFUSE_INSERT_PATIENT = -35,
  SL_ERR_REFUSE_INSERT_STUDY = -36,
  SL_ERR_REFUSE_INSERT_SERIES = -37,
  SL_ERR_REFUSE_INSERT_IMAGE = -38,
  SL_ERR_REFUSE_UPDATE_PATIENT = -39,
  SL_ERR_REFUSE_UPDATE = -40,  // a study or an image
  SL_ERR_REFUSE_DELETE_PATIENT = -43,
  SL_ERR_REFUSE_DELETE_STUDY = -44,
  SL_ERR_REFUSE_DELETE_SERIES = -45,
  SL_ERR_REFUSE_DELETE_IMAGE = -46,
  SL_ERR_REFUSE_DELETE_TEXT = -61,
  SL_ERR_REFUSE_TEXT = -67,  // inserting or updating a text
  SL_ERR_REFUSE_STUDY_STATUS = -81,
  SL_ERR_REFUSE_REPORT_STATUS = -83,
  SL_ERR_REFUSE_TAG = -85,
};

// The number error -15 carries: one per check site.
enum SLcheck : int {
  SL_CHECK_OWNER_CHANGE = 1,       // insert, update, delete: the record
  SL_CHECK_OWNER_STATUS = 2,       // status and tag operations: the record
  SL_CHECK_NO_PARENT = 3,          // child queries: no parent
  SL_CHECK_OWNER_PARENT = 4,       // child queries: the parent
  SL_CHECK_KEY_NO_PATIENT = 5,     // GetStudyByKey without patient
  SL_CHECK_KEY_NO_STUDY = 6,       // GetSeriesByKey without study
  SL_CHECK_KEY_NO_SERIES = 7,      // GetImageByKey without series
  SL_CHECK_KEY_SERIES_STUDY = 8,   // GetImageByKey: series without study
  SL_CHECK_KEY_TEXT_STUDY = 9,     // GetTextByKey without study
  SL_CHECK_KEY_TEXT_PATIENT = 10,  // GetTextByKey: study without patient
  SL_CHECK_OWNER_KEY_TEXT = 11,    // GetObjectKeyText: the record
  SL_CHECK_OWNER_IMPORT = 12,      // ImportImage: the image
  SL_CHECK_IMPORT_SERIES = 13,     // ImportImage: image without series
  SL_CHECK_IMPORT_STUDY = 14,      // ImportImage: series without study
  SL_CHECK_IMPORT_PATIENT = 15,    // ImportImage: study without patient
};

// The source module that error -15 names.
inline constexpr const char *SL_CONNECTION_MODULE = "Sl\\SLconnection";

// Told when an entry of a selection list is finished.
class SLlistCallback {
 public:
  virtual ~SLlistCallback() = default;
  virtual void OnEntryDone(SLselectionEntry *entry) = 0;
  // Between the steps of a long list, while the user is answered (paused
  // true, then false): what waits for the list may go on meanwhile (the
  // first images show).
  virtual void OnListPause(bool paused) { (void)paused; }
};

// What CreateNotifier gives; the base's does nothing. The viewer tells it
// that an operation on the connection begins, then how it ended.
class SLconnectionNotifier {
 public:
  virtual ~SLconnectionNotifier() = default;
  virtual int Begin() { return 0; }
  virtual int Succeeded() { return 0; }
  virtual int Failed() { return 0; }
};

// A modeless wait dialog with a resource string over a window, for the
// scope of an operation; nothing without window or string. Opened while
// another one shows over the same window, it would be the same dialog on
// the same spot: the open dialog shows its text instead until it ends, and
// then the text before it again (a long list fetches per row).
// For long tasks of the UI thread (reading a large medium, listing its
// patients) run between UserEnterModalLoop and UserLeaveModalLoop: handles
// the input and paints that came meanwhile; true when a close request is
// held (the task ends early; the request goes out when the loop ends) or
// the program is asked to quit.
bool SLanswerUser();
// Runs a long task of the UI thread in steps (step: does one, false once the
// task is done) and answers the user between them. A loop the user opens
// meanwhile (a menu, the menu bar it leaves selected, a box, a drag) runs
// the steps while it waits for input, so the task never waits for that loop
// to end. All that the task does when it ends (its box, what gives way to
// its result, what it gives back) is finish(stopped): run once, right after
// the last step inside whatever loop ran that step, never after that loop
// returns. stopped: a pause found what SLanswerUser stops on (a close held,
// a quit) and the task stopped there, done or not; then finish runs when
// the pause ends. Returns stopped. The caller's code after the call may run
// long after the task ended (when the user's loop closes): it only lets go
// of what it held.
bool SLrunInSteps(const std::function<bool()> &step,
                  const std::function<void(bool stopped)> &finish);

class SLbusyWindow {
 public:
  // keepsText: those made over this one while it shows its dialog leave its
  // text as it is (a listing's many short reads).
  SLbusyWindow(HWND window, uint32_t stringId, bool keepsText = false);
  ~SLbusyWindow();
  SLbusyWindow(const SLbusyWindow &) = delete;
  // Another text in the dialog that shows ours (a count as a task goes on).
  void SetText(const CString &text);
  SLbusyWindow &operator=(const SLbusyWindow &) = delete;
  void EndBusy();

 private:
  CQyUIWaitDialog *m_dialog = nullptr;  // own
  SLbusyWindow *m_host = nullptr;       // whose dialog shows the text
  CString m_previousText;               // the host's text before
  HWND m_window = nullptr;
  bool m_keepsText = false;
};

// Makes a source id the thread's current database; the previous one comes
// back when the scope ends, on every way out.
class SLdatabaseScope {
 public:
  explicit SLdatabaseScope(int32_t sourceId);
  ~SLdatabaseScope();
  SLdatabaseScope(const SLdatabaseScope &) = delete;
  SLdatabaseScope &operator=(const SLdatabaseScope &) = delete;

 private:
  int16_t m_previous;
};

class SLconnection {
 public:
  SLconnection(int32_t kind, int32_t sourceId);
  virtual ~SLconnection();
  SLconnection(const SLconnection &) = delete;
  SLconnection &operator=(const SLconnection &) = delete;

  // --- identity and state ---
  virtual int32_t GetSourceId();
  virtual int32_t GetKind();
  virtual int32_t GetConfigKind();
  virtual CString GetName();
  virtual CString GetDisplayName();
  virtual bool SetName(const char *name);
  virtual SLconnectionConfig *GetConfig();
  // Base: reports -1.
  virtual int Open(int flag, HWND window);
  // Reads the source again: 0, or the code reported. whenRead(code), when
  // given, is what the caller does once the read has ended: a read in steps
  // runs it right after its last step, inside whatever loop the user opened
  // meanwhile (see SLrunInSteps), so the caller's code after the call only
  // lets go of what it held. Base: 0 at once.
  virtual int Reopen(HWND window, const std::function<void(int code)> &whenRead);
  int Reopen(HWND window) { return Reopen(window, {}); }
  virtual int Close();
  virtual void SetConnected();
  virtual bool IsConnected();
  // A connected connection keeps its state; otherwise the value is taken and
  // a change is told to the registry. The old value.
  virtual bool SetActive(bool value);
  virtual bool IsActive();

  // --- capabilities ---
  virtual bool LoadsStudiesAtOnce();
  virtual bool OpensImagesAtOnce();
  virtual bool AllowsStudyKeyWithoutPatient();
  virtual bool CanCompleteSubtree();
  virtual bool ListsSeriesImagesAtOnce();
  // What the last read of the source left out or restricts, told once:
  // the text the first call after that read answers (empty otherwise).
  virtual CString TakeReadNotice() { return CString(); }
  // The series cut by the bound of images listed since the last take, told
  // once (TakeReadNotice answers them too).
  virtual CString TakeSeriesNotice() { return CString(); }
  // False for "KO", "KO_OLD", "PR" and "SR".
  virtual bool IsDisplayableModality(const char *modality);
  virtual void SetBatchMode(bool on);
  virtual CString GetDescription();

  // --- a source read before its first search ---
  // A source that must be read whole before a search can answer (a
  // DICOMDIR) is read while the program answers the user: BeginLoad starts
  // the read (false: nothing to read, a search answers at once), StepLoad
  // waits a moment for it (true while it goes on), EndLoad ends it, stopping
  // a read not done (a close held): 0 once read, else the code the search
  // would answer, told as it would tell it.
  virtual bool BeginLoad(HWND window) {
    (void)window;
    return false;
  }
  virtual bool StepLoad() { return false; }
  virtual int EndLoad(HWND window) {
    (void)window;
    return 0;
  }

  // --- searches and children (public, see the class comment) ---
  virtual int SearchPatients(const void *criteria, DBobject **list, int32_t *count, HWND window);
  // The first `most` patients (0: all) of the list SearchPatients gives
  // without criteria, in its order; *count is how many that list holds.
  // No more than those are held at once where the connection can choose
  // them as it reads (a medium of a quarter of a million patients).
  int SearchFirstPatients(int32_t most, DBobject **list, int32_t *count, HWND window);
  virtual int SearchStudies(const void *criteria, DBobject **list, int32_t *count, HWND window);
  virtual int Fetch(void *a, void *b, void *c);
  virtual int GetKeyImageNotes(DBobject *series, DBobject **list, int32_t *count, HWND window);
  virtual int GetTexts(DBobject *study, DBobject **list, int32_t *count, HWND window);
  virtual int GetImages(DBobject *series, DBobject **list, int32_t *count, HWND window);
  virtual int GetSeries(DBobject *study, DBobject **list, int32_t *count, HWND window);
  virtual int GetStudies(DBobject *patient, DBobject **list, int32_t *count, HWND window);

  virtual int RunConnectionCommand(HWND window);
  virtual int GetRecordFile(DBobject *record, CString &path, HWND window);
  // Runs Execute on every entry; the callback may release the list and the
  // entries it is given. The entries are read without a window: what could
  // not be read, and why, is shown once for the whole list (a removed medium
  // gives one box, not one per image). whenDone, when given, is what the
  // caller does once the list is done: a long list read in steps runs it
  // right after its last step, inside whatever loop the user opened
  // meanwhile (see SLrunInSteps), so the caller's own code after the call
  // must only let go of what it held. 0.
  virtual int ApplyToList(SLlistCallback *callback, SLselectionList *list, HWND window,
                          const std::function<void()> &whenDone);
  int ApplyToList(SLlistCallback *callback, SLselectionList *list, HWND window) {
    return ApplyToList(callback, list, window, {});
  }
  virtual void ReleaseNodeObject(SLnode *node);
  // The record's key text into the buffer; -15 (no window) and "" for a
  // record of another connection. The buffer.
  virtual char *GetObjectKeyText(DBobject *record, char *buffer, size_t size);
  virtual int Execute(SLlistCallback *callback, SLselectionEntry *entry, HWND window);

  virtual bool CanInsert(int32_t type);
  virtual bool CanUpdate(int32_t type);
  virtual bool CanDelete(int32_t type);
  virtual bool CanRecordCommand1(DBobject *record);
  virtual bool CanRecordCommand2(DBobject *record, bool flag);
  virtual bool CanEditContent(int32_t type);
  virtual bool CanChangeStatus(int32_t type);
  virtual bool CanTag(int32_t type);
  virtual SLconnectionNotifier *CreateNotifier();

  // --- changes (public) ---
  virtual int InsertText(textOB *text, const char *path, HWND window);
  virtual int InsertImage(imageOB *image, HWND window);
  virtual int InsertSeries(seriesOB *series, HWND window);
  virtual int InsertStudy(studyOB *study, HWND window);
  virtual int InsertPatient(patientOB *patient, HWND window);
  virtual int UpdateText(textOB *text, HWND window);
  virtual int UpdateImage(imageOB *image, HWND window);
  virtual int UpdateStudy(studyOB *study, HWND window);
  virtual int UpdatePatient(patientOB *patient, HWND window);
  virtual int DeleteText(textOB *text, HWND window);
  virtual int DeleteImage(imageOB *image, HWND window);
  virtual int DeleteSeries(seriesOB *series, HWND window);
  virtual int DeleteStudy(studyOB *study, HWND window);
  virtual int DeletePatient(patientOB *patient, HWND window);
  virtual int ChangeReportStatus(textOB *text, HWND window);
  virtual int ChangeStudyStatus(studyOB *study, HWND window);
  virtual int TagImage(int32_t tag, imageOB *image, HWND window, int32_t a, int32_t b);
  virtual int UntagImage(imageOB *image, HWND window);

  // 1024 for null, else 0. Values above 1024 stop reads.
  virtual int32_t GetStatusFlags(DBobject *record);
  // The record's object-cache key; the caller frees it.
  virtual char *GetRecordKey(DBobject *record);

  // --- key lookups (public): exactly one record, linked to its parent ---
  virtual int GetTextByKey(studyOB *study, const char *key, DBobject **record, HWND window);
  virtual int GetImageByKey(seriesOB *series, const char *key, DBobject **record, HWND window);
  virtual int GetSeriesByKey(studyOB *study, const char *key, DBobject **record, HWND window);
  virtual int GetStudyByKey(patientOB *patient, const char *key, DBobject **record, HWND window);
  virtual int GetPatientByKey(const char *key, DBobject **record, HWND window);
  virtual int FindStudyByQuery(const char *query, patientOB **patient, HWND window);
  virtual int FindStudyByUid(const char *uid, patientOB **patient, HWND window);
  virtual int FindSeriesByUid(const char *uid, patientOB **patient, HWND window);
  virtual int FindImageByUid(const char *uid, patientOB **patient, HWND window);
  virtual int FindPatientByUid(const char *uid, patientOB **patient, HWND window);

  // --- updates of the store ---
  virtual int BeginUpdate(HWND window);
  virtual int ImportFile(const char *path, bool deleteAfter, HWND window);
  virtual int ImportImage(imageOB *image, const char *path, bool deleteAfter, HWND window);
  virtual int InsertTextFile(textOB *text, const char *path, bool deleteAfter, HWND window);
  virtual int EndUpdate(HWND window);
  virtual bool IsDicomFormat(const char *format);
  virtual int ImportFileOfFormat(const char *format, const char *path, bool deleteAfter,
                                 HWND window);

  virtual bool KeepsOrder();
  virtual bool PreservesListedValues();

  // --- other members ---
  // Formats the code's message with the arguments, keeps code and text as
  // the last error and shows it over the window (none without). The code.
  int ReportError(HWND window, int code, SLerrorArgs args = {});
  // The same with the record's description as the only argument.
  int ReportObjectError(HWND window, int code, DBobject *record);
  void SetLastError(int code, const char *text);
  int GetLastErrorCode() const { return m_lastErrorCode; }
  const CString &GetLastErrorText() const { return m_lastErrorText; }
  // What the last successful read found wrong with its file (shown with the
  // list's failures); empty when nothing.
  void SetLastNotice(const char *text) { m_lastNotice = text ? text : ""; }
  const CString &GetLastNotice() const { return m_lastNotice; }
  int LoadKeyImageNote(DBobject *record, HWND window);
  void ShowTooManyWarning(HWND window, int count);
  // One box over window with what could not be read (none when nothing).
  static void ShowReadProblems(HWND window, const std::vector<CString> &problems);
  // The record's 16-bit source id, sign-extended, is this connection's.
  bool Owns(const DBobject *record) const;

 protected:
  // --- do-operations: called inside the database bracket ---
  virtual int DoSearchPatients(const void *criteria, DBobject **list, int32_t *count, HWND window);
  // Base: every patient searched, then the first kept.
  virtual int DoSearchFirstPatients(int32_t most, DBobject **list, int32_t *count, HWND window);
  virtual int DoSearchStudies(const void *criteria, DBobject **list, int32_t *count, HWND window);
  virtual int DoFetch(void *a, void *b, void *c);
  virtual int DoGetKeyImageNotes(DBobject *series, DBobject **list, int32_t *count, HWND window);
  virtual int DoGetTexts(DBobject *study, DBobject **list, int32_t *count, HWND window);
  virtual int DoGetImages(DBobject *series, DBobject **list, int32_t *count, HWND window);
  virtual int DoGetSeries(DBobject *study, DBobject **list, int32_t *count, HWND window);
  virtual int DoGetStudies(DBobject *patient, DBobject **list, int32_t *count, HWND window);
  // Base: -1 without report.
  virtual int DoLoadKeyImageNote(DBobject *record, HWND window);

  virtual int DoInsertText(textOB *text, const char *path, HWND window);
  virtual int DoInsertImage(imageOB *image, HWND window);
  virtual int DoInsertSeries(seriesOB *series, HWND window);
  virtual int DoInsertStudy(studyOB *study, HWND window);
  virtual int DoInsertPatient(patientOB *patient, HWND window);
  virtual int DoUpdateText(textOB *text, HWND window);
  virtual int DoUpdateImage(imageOB *image, HWND window);
  virtual int DoUpdateStudy(studyOB *study, HWND window);
  virtual int DoUpdatePatient(patientOB *patient, HWND window);
  virtual int DoDeleteText(textOB *text, HWND window);
  virtual int DoDeleteImage(imageOB *image, HWND window);
  virtual int DoDeleteSeries(seriesOB *series, HWND window);
  virtual int DoDeleteStudy(studyOB *study, HWND window);
  virtual int DoDeletePatient(patientOB *patient, HWND window);
  virtual int DoChangeReportStatus(textOB *text, HWND window);
  virtual int DoChangeStudyStatus(studyOB *study, HWND window);
  virtual int DoTagImage(int32_t tag, imageOB *image, int32_t a, int32_t b, HWND window);
  virtual int DoUntagImage(imageOB *image, HWND window);

  // Deliver a list (possibly empty or of several records) in *list.
  virtual int DoGetTextByKey(DBobject *study, const char *key, DBobject **list, HWND window);
  virtual int DoGetImageByKey(DBobject *series, const char *key, DBobject **list, HWND window);
  virtual int DoGetSeriesByKey(DBobject *study, const char *key, DBobject **list, HWND window);
  virtual int DoGetStudyByKey(DBobject *patient, const char *key, DBobject **list, HWND window);
  virtual int DoGetPatientByKey(const char *key, DBobject **list, HWND window);

  virtual int DoLock(HWND window);
  virtual int DoAddFile(imageOB *image, const char *path, HWND window);
  virtual int DoUnlock(HWND window);

  // Reads the entry's image when it needs it; keeps the listed values.
  virtual int DoLoadEntry(SLselectionEntry *entry, HWND window);
  virtual int DoGetRecordFilePath(DBobject *record, CString &path, bool *flag1, bool *flag2,
                                  HWND window);
  // Base: 0, outputs untouched.
  virtual int DoPrepareEntry(imageOB *record, bool &complete, bool &needsRead, HWND window);
  virtual int DoCheckRecordFile(DBobject *record, const char *path, HWND window);
  // Reads the image's file into records of the file's own (*fileImage: a
  // chain of image, series, study and patient, the caller's to release),
  // never into the listed image's; *dataset: what was read. Both null after
  // a failure.
  virtual int DoReadImageFile(imageOB *image, imageOB **fileImage, DCdata **dataset, HWND window);
  // Before a list's entries are read one by one: a hint that they will be
  // (base: nothing).
  virtual void DoPrefetchEntries(SLselectionList *list);
  // The reads of lists ended: what was asked ahead and not yet fetched is
  // let go, and nothing runs for it any more (base: nothing).
  virtual void DoEndPrefetch();
  // The birth date and sex the store itself lists for the patient, in the
  // record's forms: what a file read earlier filled into the record is no
  // listing. False, outputs untouched, where the store keeps none apart
  // from the record (base): the record's values count.
  virtual bool DoGetListedBirthAndSex(patientOB *patient, CString &birth, CString &sex);

  int32_t m_sourceId;
  int32_t m_kind;
  CString m_name;
  bool m_connected = false;
  bool m_active = true;
  int32_t m_lastErrorCode = 0;
  CString m_lastErrorText;
  CString m_lastNotice;
  bool m_updateLocked = false;

 private:
  int ownerCheck(const DBobject *record, SLcheck check, HWND window);
  int getChildren(DBobject *parent, int32_t childType, DBobject **list, int32_t *count,
                  HWND window);
  // After a key lookup's do-operation: exactly one record, linked to parent.
  int finishKeyLookup(int code, DBobject *parent, DBobject *list, int32_t notFoundCode,
                      DBobject **record, HWND window);
  struct ChangeRow;
  int runChange(const ChangeRow &row, DBobject *record, const char *path, HWND window);
  // Refuses (reports and returns the code) a file read for a listed image
  // that is another patient's, study's, series' or image's, or no image of
  // anyone; 0 when it is the listed image's. *own: the file's identity;
  // ownPatient: the patient record dataset was imported into, or null.
  // listed: the identity the listing gives the image.
  int refuseOtherFile(imageOB *record, DCdata *dataset, patientOB *ownPatient,
                      const SLimageIdentity &listed, SLimageIdentity *own, HWND window);
  // The notice that the file (own, at path) and the first file read of the
  // same listed patient name two patients; empty when they agree or the
  // file is the first.
  CString otherPatientNotice(const SLimageIdentity &listed, const char *path,
                             const SLimageIdentity &own);
  // The file's own records (file: its image) for the entry of a listed
  // image, with a reference for the caller: those kept for the image read
  // before where both show alike, else file's.
  imageOB *shownRecords(imageOB *file);
  void forgetShownRecords();
  // Whether the listed image's chain above it is the one a file filled last
  // in this read of a list, as that fill left it (before: its values now).
  bool filledBefore(imageOB *record, const SLchangeSummary &before) const;
  // The identity the listing gives the image; chainKept: its chain is the
  // one filled last (what it names is known).
  SLimageIdentity listedIdentity(imageOB *record, bool chainKept) const;
  // Keeps the listed image's chain above it as a fill left it (during a
  // read of a list only).
  void keepFilledChain(imageOB *record);

  // The file's own records last kept for an image, and their values: the
  // images after it that show the same share them.
  imageOB *m_shownRecords = nullptr;
  std::unique_ptr<SLchangeSummary> m_shownValues;
  // The first file read of each listed patient (by its listed ID and name):
  // its path and identity, what later files of the patient are held to.
  struct FirstFile {
    CString path;
    SLimageIdentity identity;
  };
  std::map<std::string, FirstFile> m_firstFiles;
  // The listed chain above an image a file filled last, and its values as
  // the fill left them: what it names is known for the series' other
  // images. Kept while lists are read only (their listing stays meanwhile),
  // and held to the records' values at each use.
  struct FilledChain {
    seriesOB *series = nullptr;
    studyOB *study = nullptr;
    patientOB *patient = nullptr;
    std::unique_ptr<SLchangeSummary> values;
    SLimageIdentity above;  // what the chain names (no instance)
  };
  FilledChain m_filledChain;
  int32_t m_listReads = 0;  // reads of lists running (a pause may start another)
};
