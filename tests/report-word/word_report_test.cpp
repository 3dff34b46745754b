// The word-processor report job against a fake in-process server registered
// under the ProgID of the test's AppConfig. The server records every call;
// its events come through the message loop, and the job ends only after the
// event has returned (the manager deletes done jobs from a posted message).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "base/BAappConfig.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "objects/OBtree.h"
#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/msgbox.h"
#include "report/RPmanager.h"
#include "report/RPwordReport.h"
#include "support/scratch_install.h"
#include "support/fake_class_factory.h"

namespace {

const CLSID CLSID_FakeWord = {
    0x5EED0065, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}};
constexpr char kProgId[] = "Test.Word.Report";

int liveServers = 0;

// What the server does when asked to generate.
struct Behaviour {
  const char *format = "PDF";   // answer of the format property; null: an empty variant
  bool document = true;         // generate answers an object
  DISPID fireOnGenerate = 0;    // an event fired from inside generate (0: none)
  bool pumpInGenerate = false;  // messages dispatched while generate runs
  DISPID refuse = 0;            // a member that fails
  const char *savedTemplate = "/templates/after-save.dot";
};
Behaviour behaviour;

void pump();

// One call the server received.
struct Call {
  DISPID id;
  WORD flags;
  std::vector<std::string> args;  // first first; dates as "date:<days>"
};

class FakeWordServer final : public IDispatch, public IConnectionPointContainer {
 public:
  FakeWordServer() : events(this, IID_RPreportEvents) { ++liveServers; }

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *out = static_cast<IDispatch *>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer *>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(GetTypeInfoCount)(UINT *count) override { return *count = 0, S_OK; }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *p, VARIANT *result, EXCEPINFO *,
   UINT *) override {
    Call call{id, flags, {}};
    for (UINT i = p->cArgs; i-- > 0;) {
      const VARIANT &v = p->rgvarg[i];
      if (v.vt == VT_BSTR)
        call.args.push_back(v.bstrVal ? v.bstrVal : "");
      else if (v.vt == (VT_BYREF | VT_DATE))
        call.args.push_back("date:" + std::to_string(*v.pdate));
      else
        call.args.push_back("vt:" + std::to_string(v.vt));
    }
    calls.push_back(call);
    if (id == behaviour.refuse) return E_FAIL;
    switch (id) {
      case kRPdispTemplatePath:
        if (flags & DISPATCH_PROPERTYGET) {
          result->vt = VT_BSTR;
          result->bstrVal = SysAllocString(behaviour.savedTemplate);
        }
        return S_OK;
      case kRPdispFormat:
        if (behaviour.format) {
          result->vt = VT_BSTR;
          result->bstrVal = SysAllocString(behaviour.format);
        }
        return S_OK;
      case kRPdispGenerate:
        if (behaviour.fireOnGenerate) fire(behaviour.fireOnGenerate);
        if (behaviour.pumpInGenerate) pump();
        if (behaviour.document) {
          result->vt = VT_DISPATCH;
          result->pdispVal = this;
          AddRef();
        }
        return S_OK;
      default:
        return S_OK;
    }
  }
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **) override { return E_NOTIMPL; }
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override {
    if (iid != IID_RPreportEvents) return *point = nullptr, CONNECT_E_NOCONNECTION;
    *point = &events;
    AddRef();
    return S_OK;
  }

  void fire(DISPID event) {
    if (event != kRPeventSave2) return events.Fire(event);
    VARIANT args[2];
    args[0].vt = VT_BOOL;
    args[0].boolVal = VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString("dictated");
    events.Fire(event, args, 2);
    SysFreeString(args[1].bstrVal);
  }

  // The texts and dates sent per field name, and how often each was sent.
  std::map<std::string, std::string> texts() const {
    std::map<std::string, std::string> m;
    for (const Call &c : calls)
      if (c.id == kRPdispSetText || c.id == kRPdispSetDate) m[c.args[0]] = c.args[1];
    return m;
  }
  std::vector<std::string> fieldOrder() const {
    std::vector<std::string> v;
    for (const Call &c : calls)
      if (c.id == kRPdispSetText || c.id == kRPdispSetDate) v.push_back(c.args[0]);
    return v;
  }
  const Call *find(DISPID id, WORD flags) const {
    for (const Call &c : calls)
      if (c.id == id && (c.flags & flags)) return &c;
    return nullptr;
  }

  std::vector<Call> calls;
  ComEventSource events;

 private:
  ~FakeWordServer() { --liveServers; }
  ULONG refs_ = 1;
};

FakeWordServer *lastServer = nullptr;

using Factory = support::FakeClassFactory<FakeWordServer>;

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

std::string root;

// The [REPORTING] lines of the installation, read afresh.
void configure(const std::string &reporting) {
  std::ofstream(root + "/config/AppConfig.ini") << "[REPORTING]\n" << reporting;
  GetAppConfig()->intCache.RemoveAll();
  GetAppConfig()->textCache.RemoveAll();
  GetAppConfig()->path.Empty();
}

// A record key, as records from a medium have one.
void keyed(DBobject *r, const char *system, int number) {
  std::strcpy(r->systemId, system);
  std::strcpy(r->creationDate, "01-JAN-2001");
  r->number = number;
}

// A patient with one telephone number and a two-digit birth year, a study
// with an unparsable study date and `seriesCount` series.
struct Records {
  patientOB *patient = DBallocPatient();
  studyOB *study = DBallocStudy();
  std::vector<seriesOB *> series;

  explicit Records(int seriesCount) {
    keyed(patient, "PA", 1);
    keyed(study, "ST", 2);
    const char *phones[] = {"+41 22 555 01 02"};
    EXPECT_EQ(OBpatientVaSet(patient, 40961, "Muller", 40962, "Jorg", 40960, "PID-7", 40967,
                             "02-JAN-49", 40969, "M", 40981, 2, 40987, 1, 0),
              0);
    EXPECT_EQ(OBpatientVaSet(patient, 40988, phones, 1, 0), 0);
    EXPECT_EQ(OBstudyVaSet(study, 43011, "S-1", 43013, "05-MAR-2010", 4096, 182, 4097, 75, 43017,
                           12, 43043, "READ", 0),
              0);
    std::strcpy(study->studyDate, "31-ABC-2001");  // no setter takes it
    EXPECT_EQ(OBcreateLink(2, patient, study), 0);
    EXPECT_EQ(OBappendChild(patient, study), 0);
    const char *modalities[] = {"CT", "MR", "CT", "US", "PT"};
    for (int i = 0; i < seriesCount; ++i) {
      seriesOB *s = DBallocSeries();
      keyed(s, "SE", 10 + i);
      EXPECT_EQ(OBcreateLink(3, study, s), 0);
      EXPECT_EQ(OBappendChild(study, s), 0);
      EXPECT_EQ(OBseriesVaSet(s, 45056, modalities[i % 5], 0), 0);
      if (i == 0) {
        EXPECT_EQ(OBseriesVaSet(s, 49153, "Hopital Cantonal", 49154, "Rue 1, Geneve", 0), 0);
      }
      series.push_back(s);
    }
  }
  // As the study list does: the patient goes with its studies and series.
  ~Records() { OBpatientFree(patient); }
};

class WordReport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = support::makeScratch("qy_word_report_");
    ASSERT_FALSE(root.empty());
    std::filesystem::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    // The error texts, from the resource library beside the program.
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    resourceModule = LoadLibraryA("RPres.DLL");
    ASSERT_NE(resourceModule, nullptr);
    resources = new CDynLinkLibrary(resourceModule, resourceModule);
    static Factory factory(&lastServer);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_FakeWord, &factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ASSERT_EQ(CoRegisterProgID(kProgId, CLSID_FakeWord), S_OK);
  }
  static void TearDownTestSuite() {
    delete resources;
    FreeLibrary(resourceModule);
    KernelSetModuleFileName(nullptr);
    std::filesystem::remove_all(root);
  }
  static inline HMODULE resourceModule = nullptr;
  static inline CDynLinkLibrary *resources = nullptr;

  void SetUp() override {
    ASSERT_TRUE(AfxOleInit());
    configure(std::string("COMProgID=") + kProgId + "\n");
    behaviour = Behaviour{};
    lastServer = nullptr;
    UserResetPrompts();
    tmp_ = root + "/tmp";
    std::filesystem::remove_all(tmp_);
    std::filesystem::create_directories(tmp_);
    manager_ = CRPmanager::GetInstance();
    manager_->GetSettings()->Load();
    manager_->GetSettings()->SetTmpFolder(tmp_.c_str());
  }
  void TearDown() override {
    manager_->Terminate();
    pump();
    EXPECT_EQ(manager_->GetJobCount(), 0);
    manager_->Release();
    EXPECT_EQ(liveServers, 0);
    EXPECT_EQ(UserUnscriptedPrompts(), 0u);
    OleUninitialize();
  }

  CWinApp app_;  // the wait cursor's
  std::string tmp_;
  CRPmanager *manager_ = nullptr;
};

TEST_F(WordReport, SendsTheFieldsOfTheStudyThenGenerates) {
  Records r(20);
  manager_->GetSettings()->SetTemplatePath("/templates/radiology.dot");
  CRPwordReport *job = manager_->GenerateWordReport(r.study);
  ASSERT_NE(job, nullptr);
  ASSERT_NE(lastServer, nullptr);
  EXPECT_EQ(manager_->GetJobCount(), 1);
  const auto texts = lastServer->texts();

  // Every row once, in table order, then the fields outside the table.
  std::vector<std::string> expected;
  for (const RPreportField *row = RPreportFieldTable; row->source != kRPsourceEnd; ++row) {
    expected.push_back(row->name);
    if (row->source == kRPsourcePatient && !std::strcmp(row->name, "KvtPatientState")) {
      expected.push_back(kRPfieldHomeTelephone);
      expected.push_back(kRPfieldWorkTelephone);
    }
  }
  expected.insert(expected.end(),
                  {kRPfieldInstitutionName, kRPfieldInstitutionAddress, kRPfieldModalities});
  EXPECT_EQ(lastServer->fieldOrder(), expected);

  struct Row {
    const char *field, *sent;
  } rows[] = {
      {"KvtPatientName", "Muller"},
      {"KvtPatientFirstName", "Jorg"},
      {"KvtPatientMiddleName", " "},
      {"KvtPatientId", "PID-7"},
      {"KvtPatientSex", "M"},
      {"KvtPatientPregnancyStatus", "2"},  // a number of the record
      // a two-digit year after today is of the century before: 2 January 1949
      {"KvtPatientBirthdate", "date:17900.000000"},
      {kRPfieldHomeTelephone, "+41 22 555 01 02"},
      {kRPfieldWorkTelephone, " "},
      {"KvtVisitAdmissionId", " "},
      {"KvtVisitReferringPhysician", " "},
      {"KvtVisitReferringPhysicianAddress", " "},
      {"KvtStudyDate", " "},                      // unparsable
      {"KvtStudyReadDate", "date:40242.000000"},  // 5 March 2010
      {"KvtStudyId", "S-1"},
      {"KvtStudyPatientSize", "182"},
      {"KvtStudyPatientWeight", "75"},
      {"KvtStudyOtherStudyNumber", "12"},
      {"KvtStudyStatusId", "READ"},
      {"KvtStudyRadiologist", " "},
      {kRPfieldInstitutionName, "Hopital Cantonal"},
      {kRPfieldInstitutionAddress, "Rue 1, Geneve"},
      // the first 16 of 20 series, duplicates kept
      {kRPfieldModalities, "CT MR CT US PT CT MR CT US PT CT MR CT US PT CT"},
  };
  for (const Row &row : rows) {
    auto it = texts.find(row.field);
    ASSERT_NE(it, texts.end()) << row.field;
    EXPECT_EQ(it->second, row.sent) << row.field;
  }

  // The server's "PDF" chooses the output: a new file in the temporary
  // folder, handed over as folder and name after the template.
  EXPECT_EQ(job->GetFormatIndex(), manager_->FindFormat("PDF"));
  EXPECT_EQ(std::string(job->GetFilePath()), tmp_ + "/~qyreport0.pdf");
  EXPECT_TRUE(std::filesystem::exists(tmp_ + "/~qyreport0.pdf"));
  std::vector<std::pair<DISPID, std::string>> tail;
  bool afterFormat = false;
  for (const Call &c : lastServer->calls) {
    if (c.id == kRPdispFormat) afterFormat = true;
    if (afterFormat) tail.emplace_back(c.id, c.args.empty() ? "" : c.args[0]);
  }
  const std::vector<std::pair<DISPID, std::string>> expectedTail = {
      {kRPdispFormat, ""},         {kRPdispTemplatePath, "/templates/radiology.dot"},
      {kRPdispOutputFolder, tmp_}, {kRPdispOutputName, "~qyreport0.pdf"},
      {kRPdispGenerate, ""},
  };
  EXPECT_EQ(tail, expectedTail);
  EXPECT_EQ(lastServer->find(kRPdispTemplatePath, DISPATCH_PROPERTYPUT)->flags,
            DISPATCH_PROPERTYPUT);

  // The job keeps the study and its patient while it runs.
  EXPECT_EQ(DBgetReferenceCount(r.study), 2);
  EXPECT_EQ(DBgetReferenceCount(r.patient), 2);
  manager_->Terminate();
  EXPECT_EQ(DBgetReferenceCount(r.study), 1);
  EXPECT_EQ(DBgetReferenceCount(r.patient), 1);
}

TEST_F(WordReport, WithoutAStudyEveryFieldIsABlank) {
  behaviour.format = nullptr;  // no format from the server: the configured MSWORD
  CRPwordReport *job = manager_->GenerateWordReport(nullptr);
  ASSERT_NE(job, nullptr);
  const auto texts = lastServer->texts();
  for (const RPreportField *row = RPreportFieldTable; row->source != kRPsourceEnd; ++row)
    EXPECT_EQ(texts.at(row->name), " ") << row->name;
  EXPECT_EQ(texts.at(kRPfieldHomeTelephone), " ");
  EXPECT_EQ(texts.count(kRPfieldModalities), 0u);
  EXPECT_EQ(std::string(job->GetFilePath()), tmp_ + "/~qyreport0.doc");
}

// Home is the first number, work the second; missing or empty ones are blanks.
TEST_F(WordReport, TelephoneNumbersAsTable) {
  struct Case {
    std::vector<const char *> numbers;
    const char *home, *work;
  } cases[] = {
      {{}, " ", " "},
      {{"111"}, "111", " "},
      {{"111", "222", "333"}, "111", "222"},
      {{"", "222"}, " ", "222"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.numbers.size());
    Records r(0);
    const int32_t n = static_cast<int32_t>(c.numbers.size());
    ASSERT_EQ(OBpatientVaSet(r.patient, 40987, n, 0), 0);
    ASSERT_EQ(OBpatientVaSet(r.patient, 40988, c.numbers.data(), n, 0), 0);
    ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
    const auto texts = lastServer->texts();
    EXPECT_EQ(texts.at(kRPfieldHomeTelephone), c.home);
    EXPECT_EQ(texts.at(kRPfieldWorkTelephone), c.work);
    manager_->Terminate();
  }
}

// The server's format answer chooses the output when it names a format of
// the table; otherwise the configured one (MSWORD) stands.
TEST_F(WordReport, TheServersFormatChoosesTheOutput) {
  struct Case {
    const char *answer;  // null: no string
    const char *file;
  } cases[] = {
      {"PDF", "~qyreport0.pdf"},    {" rtf ", "~qyreport0.rtf"},   {"vi", "~qyreport0.txt"},
      {"NOSUCH", "~qyreport0.doc"}, {"DEFAULT", "~qyreport0.doc"}, {nullptr, "~qyreport0.doc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(none)");
    behaviour.format = c.answer;
    CRPwordReport *job = manager_->GenerateWordReport(nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::string(job->GetFilePath()), tmp_ + "/" + c.file);
    EXPECT_EQ(lastServer->find(kRPdispOutputName, DISPATCH_PROPERTYPUT)->args[0], c.file);
    manager_->Terminate();
    std::filesystem::remove(tmp_ + "/" + c.file);
  }
}

// Save, Save2 and Quit, fired from inside generate or later: the job hears
// them from the message loop, is still listed when its handler returns, and
// goes with the next posted message.
TEST_F(WordReport, EventsEndTheJobAfterTheyReturn) {
  struct Case {
    DISPID event;
    bool insideGenerate;
    bool stores;  // a save reads the template path back
  } cases[] = {
      {kRPeventSave, true, true},  {kRPeventSave2, true, true},  {kRPeventQuit, true, false},
      {kRPeventSave, false, true}, {kRPeventSave2, false, true}, {kRPeventQuit, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.event);
    Records r(1);
    manager_->GetSettings()->SetTemplatePath("/templates/before.dot");
    behaviour.fireOnGenerate = c.insideGenerate ? c.event : 0;
    CRPwordReport *job = manager_->GenerateWordReport(r.study);
    ASSERT_NE(job, nullptr);
    FakeWordServer *server = lastServer;
    server->AddRef();
    if (!c.insideGenerate) server->fire(c.event);
    // A second event after the first changes nothing.
    server->fire(kRPeventQuit);
    EXPECT_FALSE(job->IsDone());
    EXPECT_EQ(manager_->GetJobCount(), 1);

    // Run the queued events one at a time: the first marks the job done,
    // its deletion comes after it.
    pump();
    EXPECT_EQ(manager_->GetJobCount(), 0);
    EXPECT_EQ(DBgetReferenceCount(r.study), 1);
    EXPECT_EQ(server->events.Connections(), 0u);
    EXPECT_EQ(std::string(manager_->GetSettings()->GetTemplatePath()),
              c.stores ? behaviour.savedTemplate : "/templates/before.dot");
    const bool readBack = server->find(kRPdispTemplatePath, DISPATCH_PROPERTYGET) != nullptr;
    EXPECT_EQ(readBack, c.stores);
    server->Release();
  }
}

// A server whose calls dispatch messages (as a call to another process
// does) delivers its event while the run still waits for generate: the job
// is not listed yet, and still goes once the run has listed it.
TEST_F(WordReport, AnEventHeardDuringTheRunStillEndsTheJob) {
  Records r(1);
  behaviour.fireOnGenerate = kRPeventSave2;
  behaviour.pumpInGenerate = true;
  CRPwordReport *job = manager_->GenerateWordReport(r.study);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->IsDone());
  EXPECT_EQ(manager_->GetJobCount(), 1);
  pump();
  EXPECT_EQ(manager_->GetJobCount(), 0);
  EXPECT_EQ(DBgetReferenceCount(r.study), 1);
}

// Events fired on another thread run on the thread that runs the job.
TEST_F(WordReport, EventsFromAnotherThreadArriveOnTheJobsThread) {
  Records r(1);
  ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
  FakeWordServer *server = lastServer;
  std::thread([server] { server->fire(kRPeventQuit); }).join();
  EXPECT_EQ(manager_->GetJobCount(), 1);
  pump();
  EXPECT_EQ(manager_->GetJobCount(), 0);
}

// What a job saw as its own save handler returned.
struct Seen {
  int32_t listed = -1;
  BOOL done = FALSE;
};

class WatchedJob : public CRPwordReport {
 public:
  WatchedJob(CRPmanager *manager, Seen *seen)
      : CRPwordReport(manager->GetSettings()), manager_(manager), seen_(seen) {}
  void OnSave(BOOL saved, LPCSTR text) override {
    CRPwordReport::OnSave(saved, text);
    seen_->listed = manager_->GetJobCount();
    seen_->done = IsDone();
  }

 private:
  CRPmanager *manager_;
  Seen *seen_;
};

TEST_F(WordReport, AJobOutlivesItsOwnSaveHandler) {
  Records r(1);
  behaviour.fireOnGenerate = kRPeventSave2;
  Seen seen;
  auto *job = new WatchedJob(manager_, &seen);
  ASSERT_NE(job->Run(r.study), 0);
  manager_->AddJob(job);
  EXPECT_EQ(seen.listed, -1);  // nothing heard inside the run
  pump();
  EXPECT_EQ(seen.listed, 1);
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(manager_->GetJobCount(), 0);
}

// Each way a run fails: no job, error -11 shown once, the server let go and
// the study's references as before.
TEST_F(WordReport, FailedRunsReportTheirErrorAndLeaveNothing) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  manager_->Initialize(nullptr, &owner);
  manager_->GetSettings()->SetTmpFolder(tmp_.c_str());
  UserTakePrompts();
  const std::string ours = std::string("COMProgID=") + kProgId + "\n";
  const std::string missing = tmp_ + "/missing";
  struct Case {
    const char *what;
    std::string reporting;
    DISPID refuse;
    bool document;
    std::string tmpFolder;
    std::vector<int32_t> errors;  // the boxes, in order
  } cases[] = {
      {"the default ProgID, never registered here", "", 0, true, tmp_, {RP_ERR_NO_SERVER}},
      {"unregistered ProgID", "COMProgID=Nobody.Registered\n", 0, true, tmp_, {RP_ERR_NO_SERVER}},
      {"format outside the table",
       ours + "COMDocumentFormat=NOSUCH\n",
       0,
       true,
       tmp_,
       {RP_ERR_NO_SERVER}},
      {"a field refused", ours, kRPdispSetDate, true, tmp_, {RP_ERR_NO_SERVER}},
      {"no document", ours, 0, false, tmp_, {RP_ERR_NO_SERVER}},
      {"output name refused", ours, kRPdispOutputName, true, tmp_, {RP_ERR_NO_SERVER}},
      {"no temporary folder", ours, 0, true, missing, {RP_ERR_NO_TEMP_NAME, RP_ERR_NO_SERVER}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.reporting);
    behaviour.refuse = c.refuse;
    behaviour.document = c.document;
    manager_->GetSettings()->SetTmpFolder(c.tmpFolder.c_str());
    Records r(2);
    for (size_t i = 0; i < c.errors.size(); ++i) UserScriptMessageBox(IDOK);
    EXPECT_EQ(manager_->GenerateWordReport(r.study), nullptr);
    EXPECT_EQ(manager_->GetJobCount(), 0);
    EXPECT_EQ(DBgetReferenceCount(r.study), 1);
    EXPECT_EQ(DBgetReferenceCount(r.patient), 1);
    EXPECT_EQ(liveServers, 0);
    const auto prompts = UserTakePrompts();
    ASSERT_EQ(prompts.size(), c.errors.size());
    for (size_t i = 0; i < prompts.size(); ++i) {
      EXPECT_EQ(prompts[i].owner, owner.GetSafeHwnd());
      EXPECT_EQ(prompts[i].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
      const std::string argument = c.errors[i] == RP_ERR_NO_TEMP_NAME ? c.tmpFolder : "";
      EXPECT_EQ(prompts[i].text, std::string(RPformatError(
                                     c.errors[i], argument.empty() ? nullptr : argument.c_str())));
      EXPECT_FALSE(prompts[i].text.empty());
    }
    // No document is left behind in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
  }
  UserResetPrompts();
  owner.DestroyWindow();
}

// Shut-down with running jobs: every job goes, its server is let go, and an
// event still queued for it is dropped.
TEST_F(WordReport, TerminateDeletesRunningJobs) {
  Records r(3);
  ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
  FakeWordServer *first = lastServer;
  first->AddRef();
  ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
  EXPECT_EQ(manager_->GetJobCount(), 2);
  EXPECT_EQ(DBgetReferenceCount(r.study), 3);
  first->fire(kRPeventSave);  // queued, not yet run
  manager_->Terminate();
  EXPECT_EQ(manager_->GetJobCount(), 0);
  EXPECT_EQ(DBgetReferenceCount(r.study), 1);
  EXPECT_EQ(first->events.Connections(), 0u);
  pump();
  EXPECT_EQ(first->find(kRPdispTemplatePath, DISPATCH_PROPERTYGET), nullptr);
  first->Release();
  EXPECT_EQ(liveServers, 0);
}

// The holder of the manager lets go while jobs run: the jobs' references are
// the last ones, and the manager goes with the last job once the servers quit.
TEST_F(WordReport, TheLastJobMayHoldTheLastReference) {
  Records r(1);
  behaviour.fireOnGenerate = kRPeventQuit;
  ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
  ASSERT_NE(manager_->GenerateWordReport(r.study), nullptr);
  manager_->Release();
  pump();
  EXPECT_EQ(liveServers, 0);
  EXPECT_EQ(DBgetReferenceCount(r.study), 1);
  manager_ = CRPmanager::GetInstance();  // a new one, for the tear-down
}

// Texts of the records are in the program's code page; the server's
// strings are UTF-8.
TEST_F(WordReport, TextsReachTheServerAsUtf8) {
  Records r(1);
  const UINT saved = GetACP();
  SetACP(1252);
  ASSERT_EQ(OBpatientVaSet(r.patient, 40961, "M\xfcller", 0), 0);
  ASSERT_EQ(OBseriesVaSet(r.series[0], 49153, "H\xf4pital", 0), 0);
  manager_->GetSettings()->SetTemplatePath("/mod\xe8les/rapport.dot");
  const bool ran = manager_->GenerateWordReport(r.study) != nullptr;
  SetACP(saved);
  ASSERT_TRUE(ran);
  const auto texts = lastServer->texts();
  EXPECT_EQ(texts.at("KvtPatientName"), "M\xc3\xbcller");
  EXPECT_EQ(texts.at(kRPfieldInstitutionName), "H\xc3\xb4pital");
  EXPECT_EQ(lastServer->find(kRPdispTemplatePath, DISPATCH_PROPERTYPUT)->args[0],
            "/mod\xc3\xa8les/rapport.dot");
}

}  // namespace
