// A word-processor report job: the study's patient, visit and study fields
// handed by name to an automation server (found by its ProgID in AppConfig),
// which writes the document and tells us through events when it saved it or
// quit. The report manager creates, runs, lists and deletes the jobs.
//
// A job never deletes itself: its events mark it done and ask the manager
// to delete done jobs from a posted message, once the event has returned.
#pragma once

#include <cstdint>

#include "platform/mfc/afxdisp.h"

class CRPmanager;
class CRPsettings;
class CRPwordReport;
struct patientOB;
struct studyOB;

// The server's event interface, answered by the sink's dispatch map.
extern const IID IID_RPreportEvents;

// Members of the server's dispatch interface.
enum RPreportDispid : DISPID {
  kRPdispTemplatePath = 0x40030001,  // BSTR property: put before generating, read after a save
  kRPdispOutputFolder = 0x40030002,  // BSTR property, put
  kRPdispOutputName = 0x40030004,    // BSTR property, put
  kRPdispGenerate = 0x60030004,      // method; a non-null dispatch result means success
  kRPdispSetDate = 0x60030006,       // method (BSTR field, DATE by reference)
  kRPdispSetText = 0x60030008,       // method (BSTR field, BSTR value)
  kRPdispFormat = 0x68030009,        // VARIANT property, get: a format name when a string
};

// The server's events.
enum RPreportEventId : DISPID {
  kRPeventSave = 1,   // no parameters
  kRPeventQuit = 2,   // no parameters
  kRPeventSave2 = 3,  // (VT_BOOL saved, VT_BSTR text)
};

enum RPfieldSource : int32_t {
  kRPsourceEnd = -1,
  kRPsourcePatient = 0,
  kRPsourceVisit = 1,
  kRPsourceStudy = 2,
};

enum RPfieldKind : int32_t {
  kRPkindText = 0,
  kRPkindDate = 1,
  kRPkindInteger = 2,
  kRPkindReal = 3,
};

struct RPreportField {
  const char *name;
  int32_t source;  // RPfieldSource
  int32_t fieldId;
  int32_t kind;  // RPfieldKind
};

// The fields sent from the records, ended by a row of source kRPsourceEnd.
extern const RPreportField RPreportFieldTable[];

// Fields sent outside the table.
extern const char kRPfieldHomeTelephone[];
extern const char kRPfieldWorkTelephone[];
extern const char kRPfieldInstitutionName[];
extern const char kRPfieldInstitutionAddress[];
extern const char kRPfieldModalities[];

// Listens to the server's events for its job. The connection holds no
// reference on it: the job releases its dispatch interface, which deletes it.
class CRPreportGenSink : public CCmdTarget {
 public:
  CRPreportGenSink();
  ~CRPreportGenSink() override;

  void SetOwner(CRPwordReport *owner) { m_pOwner = owner; }
  // Holds the server with one more reference and connects to its events.
  BOOL Advise(IUnknown *server);
  // Disconnects and lets go of the server.
  void Unadvise();

 protected:
  void OnSave();
  void OnQuit();
  void OnSave2(BOOL saved, LPCSTR text);

  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()

 private:
  CRPwordReport *m_pOwner = nullptr;
  IUnknown *m_pServer = nullptr;
  DWORD m_dwCookie = 0;
};

class CRPwordReport {
 public:
  // listener: the settings that give the template path before generating
  // and take the server's one after a save (may be null).
  explicit CRPwordReport(CRPsettings *listener);
  CRPwordReport(const CRPwordReport &) = delete;
  CRPwordReport &operator=(const CRPwordReport &) = delete;
  // Disconnects from the server, lets go of the study and the manager and
  // leaves the manager's list.
  virtual ~CRPwordReport();

  // Starts the server, sends it the fields and asks it to generate; non-zero
  // when it did. On success the job keeps the study (one more reference to
  // it and its patient).
  virtual int32_t Run(studyOB *study);
  // The server saved (or quit): stores the report and marks the job done.
  // Events after the first are ignored.
  virtual void OnSave(BOOL saved, LPCSTR text);
  virtual void OnQuit();
  // FALSE when a field could not be sent.
  virtual BOOL SendPatientFields(patientOB *patient);
  virtual BOOL SendVisitFields(BOOL skip);
  virtual BOOL SendStudyFields(studyOB *study);

  // Set once the server saved or quit; the manager deletes it soon.
  BOOL IsDone() const { return m_bDone; }
  const CString &GetFilePath() const { return m_filePath; }
  int GetFormatIndex() const { return m_formatIndex; }

 protected:
  // Hands the server the template and the output file and asks it to
  // generate; TRUE when it answered a document.
  BOOL Generate();
  BOOL SendText(LPCSTR field, LPCSTR value);
  BOOL SendDate(LPCSTR field, DATE value);
  BOOL SendField(const RPreportField &row, void *record);
  // A blank for every table row of this source.
  BOOL SendBlanks(int32_t source);

  COleDispatchDriver m_driver;
  CRPreportGenSink *m_pSink = nullptr;
  CRPmanager *m_pManager = nullptr;
  CString m_filePath;
  studyOB *m_pStudy = nullptr;  // kept with a reference, as is its patient
  patientOB *m_pPatient = nullptr;
  CRPsettings *m_pListener;
  int m_formatIndex = 0;
  BOOL m_bDone = FALSE;

 private:
  void Done();
};
