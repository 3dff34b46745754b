// The report manager: a reference-counted singleton that keeps the report
// settings and document formats, opens a text record's document in its
// format's viewer (or the desktop's default application), imports document
// files and lists the running word-processor report jobs.
#pragma once

#include <cstdint>
#include <list>

#include "platform/mfc/afxwin.h"

struct patientOB;
struct studyOB;
struct textOB;
class CSLmanager;
class CRPwordReport;

// Report operations answer 0 or one of these; RPshowError shows its message.
enum RPerror : int32_t {
  RP_ERR_GENERAL = -1,
  RP_ERR_NO_EXTENSION = -2,  // the format has no extension (format name)
  RP_ERR_NO_TEMP_NAME = -3,  // no free temporary name (folder)
  RP_ERR_CODE_4 = -4,        // -4 and -6..-10 have messages, no sender
  RP_ERR_NO_VIEWER = -5,     // the viewer did not start (viewer)
  RP_ERR_CODE_6 = -6,
  RP_ERR_CODE_7 = -7,
  RP_ERR_CODE_8 = -8,
  RP_ERR_CODE_9 = -9,
  RP_ERR_CODE_10 = -10,
  RP_ERR_NO_SERVER = -11,  // the word-processor report did not start
};

constexpr int32_t RP_MAX_FORMATS = 20;
constexpr int32_t RP_MAX_EXTENSIONS = 16;
// Format indices: built-ins 0..7, configured 8..17, then these two.
constexpr int32_t RP_FORMAT_ASCII = 0;
constexpr int32_t RP_FORMAT_FIRST_CONFIGURED = 8;
constexpr int32_t RP_MAX_CONFIGURED_FORMATS = 10;
constexpr int32_t RP_FORMAT_DEFAULT = 18;
constexpr int32_t RP_FORMAT_UNKNOWN = 19;

// One document format: a name, its extensions and its viewer program
// (empty: the desktop's default application).
class CRPformat {
 public:
  CRPformat(const char *name, const char *extensions, const char *viewer);
  const CString &GetName() const { return m_name; }
  const CString &GetExtensionText() const { return m_extensionText; }
  // Stores the text and splits it at blanks into at most 16 extensions.
  void SetExtensionText(const char *text);
  const CString &GetViewer() const { return m_viewer; }
  void SetViewer(const char *viewer) { m_viewer = viewer ? viewer : ""; }
  int32_t GetExtensionCount() const { return m_extensionCount; }
  // Extension j, or empty.
  CString GetExtension(int32_t j) const;

 private:
  void SplitExtensions();
  CString m_name;
  CString m_extensionText;
  CString m_viewer;
  int32_t m_extensionCount = 0;
  CString m_extensions[RP_MAX_EXTENSIONS];
};

// The report settings: temporary folder, formats, import choices and the
// word-processor template path, kept under the current user's "Report" key.
class CRPsettings {
 public:
  CRPsettings() = default;
  virtual ~CRPsettings();
  CRPsettings(const CRPsettings &) = delete;
  CRPsettings &operator=(const CRPsettings &) = delete;

  // Built-in formats, those of the application configuration, then the
  // user's folder, viewers and extensions.
  virtual void Load();
  virtual void Save();
  virtual void SaveImportSettings();
  virtual void SaveAll();
  virtual void FreeFormats();
  virtual const CString &GetTmpFolder() const { return m_tmpFolder; }
  virtual void SetTmpFolder(const char *folder) { m_tmpFolder = folder ? folder : ""; }
  // Format i (0..19), or null.
  CRPformat *GetFormat(int32_t i) const;
  virtual CString GetViewer(int32_t i) const;
  virtual void SetViewer(int32_t i, const char *viewer);
  virtual int32_t GetExtensionCount(int32_t i) const;
  virtual CString GetExtension(int32_t i, int32_t j) const;
  virtual CString GetExtensionText(int32_t i) const;
  virtual void SetExtensionText(int32_t i, const char *text);
  // The first of formats 0..18 listing ext (any case); else 19.
  virtual int32_t FindFormatByExtension(const char *ext) const;
  virtual void SetImportFolder(const char *folder) { m_importFolder = folder ? folder : ""; }
  virtual const CString &GetImportFolder() const { return m_importFolder; }
  virtual void SetImportFilterFormat(const char *name) { m_importFilter = name ? name : ""; }
  virtual const CString &GetImportFilterFormat() const { return m_importFilter; }
  virtual const CString &GetTemplatePath() const { return m_templatePath; }
  // Trimmed; stored and written only when it changed.
  virtual void SetTemplatePath(const char *path);

 private:
  CString m_tmpFolder;
  CRPformat *m_formats[RP_MAX_FORMATS] = {};
  CString m_importFolder;
  CString m_importFilter;
  CString m_templatePath;
};

class CRPmanager {
 public:
  // The singleton, made on first use, with one more reference.
  static CRPmanager *GetInstance();

  virtual void AddRef();
  // At no reference left the manager is deleted.
  virtual void Release();
  // Keeps both windows, loads the settings, prepares and cleans the
  // temporary folder (a problem is shown once); always 1.
  virtual int32_t Initialize(CSLmanager *studyList, CWnd *owner);
  // Deletes the running jobs.
  virtual void Terminate();
  // Name of format i, or null.
  virtual const char *GetFormatName(int32_t i);
  // 0..18: "VI" is ASCII, unknown names DEFAULT.
  virtual int32_t FindFormat(const char *name);
  // First extension of format i, or empty.
  virtual CString GetFormatExtension(int32_t i);
  virtual CString GetKindText(const char *word);
  virtual CString GetStatusText(const char *word);
  virtual const char *GetKindFromText(const char *text);
  virtual const char *GetStatusFromText(const char *text);
  virtual CString GetTmpFolder();
  // Writes the record's document to a new read-only temporary file and shows
  // it. 0 or an error code (shown).
  virtual int32_t OpenDocument(textOB *record, const char *documentName);
  virtual void ShowSettings();
  virtual void ImportDocument();
  virtual int32_t StoreReport(int32_t format, const char *path, studyOB *study, int32_t saved,
                              const char *text);
  virtual int32_t CreateStudyReport(int32_t format, const char *path);
  virtual int32_t CreateReportFromFile(const char *path);
  // The running job, or null (error -11 shown).
  virtual CRPwordReport *GenerateWordReport(studyOB *study);
  // Takes a free name "~qyreport<n>.<ext>" in the temporary folder by
  // creating the file; 0, -2 (bad extension) or -3.
  virtual int32_t MakeTempFileName(CString &path, const char *extension);
  virtual void AddJob(CRPwordReport *job);
  virtual void RemoveJob(CRPwordReport *job);
  virtual void RemoveAllJobs();
  // Unlinks the temporary documents (regular files only).
  virtual void DeleteTempFiles();
  virtual CRPsettings *GetSettings() { return &m_settings; }
  virtual ~CRPmanager();
  // Starts viewer with file as its only argument; 0 or -5 (shown).
  virtual int32_t RunTextViewer(const char *viewer, const char *file);
  // The study of the study list's selection (the caller frees it), or null.
  virtual studyOB *GetSelectedStudy();
  virtual void FreeText(textOB *record);

  // A job whose server has saved or quit: deleted later, from a posted
  // message, never inside the job's own event.
  void JobDone(CRPwordReport *job);
  // Deletes the jobs marked done (the posted message's handler).
  void DeleteDoneJobs();

  CWnd *GetOwner() const { return m_owner; }
  int32_t GetJobCount() const { return static_cast<int32_t>(m_jobs.size()); }

 protected:
  CRPmanager();

 private:
  class Hold {
   public:
    explicit Hold(CRPmanager *manager);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

   private:
    CRPmanager *m_manager;
  };
  void dropJobWindow();
  int32_t m_refs = 0;
  CWnd *m_owner = nullptr;
  CSLmanager *m_studyList = nullptr;
  CRPsettings m_settings;
  CString m_kindTexts[2];
  CString m_statusTexts[4];
  std::list<CRPwordReport *> m_jobs;
  std::list<CRPwordReport *> m_doneJobs;
  HWND m_jobWindow = nullptr;
};

// Shows the message of code, formatted with the one text it names (folder,
// format or viewer; may be null), in an error box over owner (nothing without
// a window); answers code.
int32_t RPshowError(CWnd *owner, int32_t code, const char *argument = nullptr);
// The import dialog's filter: "NAME (.a;.b)|*.a;*.b|" per format 0..17 in
// order; formatOfFilter[k] receives the format of filter k (0-based).
CString RPbuildImportFilter(const CRPsettings &settings, int32_t *formatOfFilter,
                            int32_t filterSlots);
// A string of the report resource library (empty when missing).
CString RPloadString(UINT id);
// The message string id of an error code.
UINT RPerrorStringId(int32_t code);
// The message of code with its text in place of "%s" (at most 1023
// characters).
CString RPformatError(int32_t code, const char *argument);
