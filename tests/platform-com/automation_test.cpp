// Automation: a fake report server (properties, methods, events through a
// connection point), driven by COleDispatchDriver as a report job drives
// it, with an event sink made from a dispatch map. Events arrive through the
// message loop, never inside the call that fired them; a job that deletes
// itself (and its sink) inside its own event stays clean under the
// sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/mfc/afxdisp.h"
#include "support/fake_class_factory.h"

namespace {

// The server's event interface.
const IID IID_ReportEvents = {
    0x2740B7EF, 0x7599, 0x11D3, {0xB7, 0x29, 0x00, 0xE0, 0x29, 0x2E, 0x02, 0x5D}};
// Together with kProgId this is the server's identity: registerServer ties the name to this id, so
// a job can go from the name to the class as it would with an installed server.
const CLSID CLSID_FakeReport = {
    0x1A2B3C4D, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}};
constexpr char kProgId[] = "Test.FakeReport.Server";

// FakeServer::Invoke switches on these numbers, and GetIDsOfNames there knows no names, so callers
// have to pass them directly.
constexpr DISPID kTemplatePath = 0x40030001, kFolder = 0x40030002, kFileName = 0x40030004,
                 kGenerate = 0x60030004, kSetDate = 0x60030006, kSetText = 0x60030008,
                 kFormat = 0x68030009;
// The dispatch map of ReportSink uses the same numbers, which is how Fire(kEventSave2) ends up in
// OnSave2.
constexpr DISPID kEventSave = 1, kEventQuit = 2, kEventSave2 = 3;

// Raised by the server's constructor and lowered by its destructor. TearDown expects 0, so one
// reference too many anywhere shows up as a failed test.
int liveServers = 0;

// The word processor's stand-in: answers the job's DISPIDs and, when asked
// to generate, fires Save2 at once (from inside the call).
class FakeServer final : public IDispatch, public IConnectionPointContainer {
 public:
  // A new server starts with one reference, the creator's, and hands itself to events_ as the
  // container of that connection point.
  FakeServer() : events_(this, IID_ReportEvents) { ++liveServers; }

  // Both bases derive from IUnknown, so each answer needs an explicit cast. IUnknown always comes
  // from the IDispatch side, because COM compares objects by that one pointer. An interface it
  // does not have clears *out.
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
    // The count is copied first, since refs_ is gone once the object has deleted itself.
    ULONG n = --refs_;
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
    // The put bit tells a write from a read of the same DISPID: kTemplatePath serves both, while
    // kFolder and kFileName refuse a call without it.
    const bool put = flags & DISPATCH_PROPERTYPUT;
    // Reads argument i as a string without looking at its type, so each case must check vt before
    // calling it.
    auto text = [&](UINT i) { return std::string(p->rgvarg[i].bstrVal); };
    switch (id) {
      case kTemplatePath:
        if (put) {
          if (p->cArgs != 1 || p->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
          templatePath = text(0);
          return S_OK;
        }
        // The string made here passes to the caller with the result, and the caller frees it.
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(templatePath.c_str());
        return S_OK;
      case kFolder:
      case kFileName:
        if (!put || p->cArgs != 1 || p->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        (id == kFolder ? folder : fileName) = text(0);
        return S_OK;
      case kSetText:
        // Arguments lie last first in rgvarg: a call with ("KvtPatientName", "Müller^Jörg") has
        // the text at 0 and the field name at 1.
        if (p->cArgs != 2 || p->rgvarg[0].vt != VT_BSTR || p->rgvarg[1].vt != VT_BSTR)
          return DISP_E_TYPEMISMATCH;
        fields[text(1)] = text(0);
        return S_OK;
      case kSetDate:
        // The date must come by reference, as VTS_PDATE packs it. The value is copied out during
        // the call, so the caller's variable need not outlive it.
        if (p->cArgs != 2 || p->rgvarg[0].vt != (VT_BYREF | VT_DATE) || p->rgvarg[1].vt != VT_BSTR)
          return DISP_E_TYPEMISMATCH;
        dates[text(1)] = *p->rgvarg[0].pdate;
        return S_OK;
      case kFormat:
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString("PDF");
        return S_OK;
      case kGenerate: {
        // Fire gets the arguments in the order of OnSave2's parameters, flag first and then text,
        // unlike the reversed rgvarg that Invoke receives.
        VARIANT args[2];
        args[0].vt = VT_BOOL;
        args[0].boolVal = VARIANT_TRUE;
        args[1].vt = VT_BSTR;
        args[1].bstrVal = SysAllocString("saved text");
        events_.Fire(kEventSave2, args, 2);
        // The text is freed as soon as Fire returns, though the sink reads it only when the
        // message loop runs. The queued event therefore has to carry its own copy.
        SysFreeString(args[1].bstrVal);
        result->vt = VT_DISPATCH;
        result->pdispVal = this;
        // The server returns itself as the document, and the caller owns that reference. Without
        // this AddRef the test's doc->Release() would take away a reference that belongs to the
        // job.
        AddRef();
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **) override { return E_NOTIMPL; }
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override {
    if (iid != IID_ReportEvents) return *point = nullptr, CONNECT_E_NOCONNECTION;
    *point = &events_;
    // The connection point is a member of the server and lives exactly as long, so the reference
    // that goes with the pointer is counted on the server.
    AddRef();
    return S_OK;
  }

  std::string templatePath, folder, fileName;
  std::map<std::string, std::string> fields;
  std::map<std::string, DATE> dates;
  ComEventSource events_;

 private:
  // Private, so that Release is the way to destroy a server and nobody can delete one that is
  // still referenced.
  ~FakeServer() { --liveServers; }
  ULONG refs_ = 1;
};

// The factory is given the address of this pointer, and tests read it as the server their job just
// created. A test that needs the server after the job is gone takes its own reference.
FakeServer *lastServer = nullptr;

using Factory = support::FakeClassFactory<FakeServer>;

// Registers once per process. The factory is static because the registration keeps pointing to it,
// and later tests rely on the registration outliving the OleUninitialize of earlier ones.
void registerServer() {
  static Factory factory(&lastServer);
  static bool done = false;
  if (done) return;
  done = true;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_FakeReport, &factory, CLSCTX_LOCAL_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  ASSERT_EQ(CoRegisterProgID(kProgId, CLSID_FakeReport), S_OK);
}

// Empties the thread's message queue without waiting. Queued events reach their sinks inside
// DispatchMessageA, so a job may be deleted during this call.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The sink and the job refer to each other. The handlers that delete the job are defined below the
// full class, since deleting an incomplete type would not run its destructor.
class ReportJob;

// Kept outside the sink because job and sink are already destroyed when a test looks at what
// arrived.
struct SinkLog {
  int live = 0, saves = 0, quits = 0;
  BOOL saved = FALSE;
  std::string text;
} sinkLog;

// The job's event sink: a command target whose dispatch map answers the
// server's event interface.
class ReportSink : public CCmdTarget {
 public:
  // EnableAutomation has to run before GetIDispatch can hand out the sink's dispatch. The owner
  // may be null when no job takes part.
  explicit ReportSink(ReportJob *owner) : owner_(owner) {
    EnableAutomation();
    ++sinkLog.live;
  }
  ~ReportSink() override { --sinkLog.live; }
  void OnSave();
  void OnQuit();
  void OnSave2(BOOL saved, LPCSTR text);
  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()

 private:
  // The job owns the sink, yet the handlers delete the job through this pointer, which destroys
  // the sink as well.
  ReportJob *owner_;
};

// The VTS list of each entry must agree with its handler's parameters: VTS_BOOL VTS_BSTR goes with
// OnSave2(BOOL, LPCSTR). VT_EMPTY stands for a handler that returns nothing.
BEGIN_DISPATCH_MAP(ReportSink, CCmdTarget)
DISP_FUNCTION_ID(ReportSink, "Save", kEventSave, OnSave, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(ReportSink, "Quit", kEventQuit, OnQuit, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(ReportSink, "Save2", kEventSave2, OnSave2, VT_EMPTY, VTS_BOOL VTS_BSTR)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(ReportSink, CCmdTarget)
INTERFACE_PART(ReportSink, IID_ReportEvents, Dispatch)
END_INTERFACE_MAP()

int liveJobs = 0;

// A report job as the report manager runs one: it deletes itself when the
// server says the document was saved or it quit.
class ReportJob {
 public:
  ReportJob() { ++liveJobs; }
  // Finds the class by name, creates the server, then connects the sink. It may stop at any step
  // and return false; members not reached stay null, and the destructor tests server_ and sink_
  // before using them.
  bool Run() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid))) return false;
    LPDISPATCH d = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void **>(&d))))
      return false;
    // TRUE makes the driver take over the reference from CoCreateInstance, so there is no Release
    // for d here.
    driver.AttachDispatch(d, TRUE);
    // A second reference, separate from the driver's, keeps the server alive until the destructor
    // has unadvised.
    if (FAILED(d->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&server_)))) return false;
    sink_ = new ReportSink(this);
    // Both FALSE arguments leave the sink's count alone, so its one counted reference is the
    // creator's. Unadvising must pass FALSE too, or the count would no longer balance.
    return AfxConnectionAdvise(server_, IID_ReportEvents, sink_->GetIDispatch(FALSE), FALSE,
                               &cookie_);
  }
  // The order matters: the driver lets go first while server_ still holds the server, then the
  // sink is disconnected before it is released, and the server goes last.
  ~ReportJob() {
    driver.ReleaseDispatch();
    if (sink_) {
      AfxConnectionUnadvise(server_, IID_ReportEvents, sink_->GetIDispatch(FALSE), FALSE, cookie_);
      sink_->GetIDispatch(FALSE)->Release();  // deletes the sink
    }
    if (server_) server_->Release();
    --liveJobs;
  }
  COleDispatchDriver driver;

 private:
  IUnknown *server_ = nullptr;
  ReportSink *sink_ = nullptr;
  DWORD cookie_ = 0;
};

// Logs first and deletes last: deleting the job also destroys this sink, so no member may be
// touched after that line.
void ReportSink::OnSave() {
  ++sinkLog.saves;
  delete owner_;
}
void ReportSink::OnQuit() {
  ++sinkLog.quits;
  delete owner_;
}
void ReportSink::OnSave2(BOOL saved, LPCSTR text) {
  ++sinkLog.saves;
  sinkLog.saved = saved;
  // The log keeps a copy of the text, because the argument is only good for the duration of the
  // event.
  sinkLog.text = text;
  delete owner_;  // the job, and with it this sink, go inside the event
}

// Each test starts with an empty log and must end with no job, sink or server alive. TearDown
// checks this before it shuts OLE down.
class Automation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AfxOleInit());
    AfxEnableControlContainer();
    registerServer();
    sinkLog = SinkLog{};
  }
  void TearDown() override {
    // Runs what is still queued, so that a job waiting for its closing event has gone before the
    // counts are read.
    pump();
    EXPECT_EQ(liveJobs, 0);
    EXPECT_EQ(sinkLog.live, 0);
    EXPECT_EQ(liveServers, 0);
    OleUninitialize();
  }
};

TEST_F(Automation, DriverCallsPropertiesAndMethodsOfTheServer) {
  auto *job = new ReportJob;
  ASSERT_TRUE(job->Run());
  COleDispatchDriver &d = job->driver;
  EXPECT_EQ(d.SetProperty(kTemplatePath, VT_BSTR, "C:/templates/report.dot"), S_OK);
  EXPECT_EQ(d.SetProperty(kFolder, VT_BSTR, "/tmp/reports"), S_OK);
  EXPECT_EQ(d.SetProperty(kFileName, VT_BSTR, "~qyreport1.pdf"), S_OK);
  // Arguments are written here in natural order, name then text; the driver reverses them into
  // rgvarg, where the server reads the text at index 0.
  EXPECT_EQ(d.InvokeHelper(kSetText, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE *>(VTS_BSTR VTS_BSTR), "KvtPatientName",
                           "Müller^Jörg"),
            S_OK);
  DATE birth = 17899.0;  // 1949-01-02
  EXPECT_EQ(d.InvokeHelper(kSetDate, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE *>(VTS_BSTR VTS_PDATE),
                           "KvtPatientBirthdate", &birth),
            S_OK);
  EXPECT_EQ(lastServer->templatePath, "C:/templates/report.dot");
  EXPECT_EQ(lastServer->folder, "/tmp/reports");
  EXPECT_EQ(lastServer->fileName, "~qyreport1.pdf");
  EXPECT_EQ(lastServer->fields["KvtPatientName"], "Müller^Jörg");
  EXPECT_EQ(lastServer->dates["KvtPatientBirthdate"], 17899.0);

  CString path;
  EXPECT_EQ(d.GetProperty(kTemplatePath, VT_BSTR, &path), S_OK);
  EXPECT_STREQ(path, "C:/templates/report.dot");
  COleVariant format;
  EXPECT_EQ(d.InvokeHelper(kFormat, DISPATCH_PROPERTYGET, VT_VARIANT, &format, nullptr), S_OK);
  ASSERT_EQ(format.vt, VT_BSTR);
  EXPECT_STREQ(format.bstrVal, "PDF");

  // A call that fails leaves its result empty and says why.
  LPDISPATCH none = reinterpret_cast<LPDISPATCH>(1);
  // The result starts as a non-null pointer, so the null check below proves that the failed call
  // cleared it.
  EXPECT_EQ(d.InvokeHelper(0x12345, DISPATCH_METHOD, VT_DISPATCH, &none, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(none, nullptr);
  // The number arrives in rgvarg[0] as VT_I4 where the server wants a string. VTS_I4 reads a long
  // from the variable arguments, hence the L.
  EXPECT_EQ(d.InvokeHelper(kSetText, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE *>(VTS_BSTR VTS_I4), "KvtStudyId", 7L),
            DISP_E_TYPEMISMATCH);

  // Generating fires Save2 inside the call; the sink hears it only from the
  // message loop, so the job is still there when the call returns.
  LPDISPATCH doc = nullptr;
  EXPECT_EQ(d.InvokeHelper(kGenerate, DISPATCH_METHOD, VT_DISPATCH, &doc, nullptr), S_OK);
  ASSERT_NE(doc, nullptr);
  doc->Release();
  EXPECT_EQ(liveJobs, 1);
  EXPECT_EQ(sinkLog.saves, 0);
  // Deletes the job, so neither job nor d, which refers to a member of it, may be used from here
  // on.
  pump();
  EXPECT_EQ(sinkLog.saves, 1);
  EXPECT_EQ(sinkLog.saved, TRUE);
  EXPECT_EQ(sinkLog.text, "saved text");
  EXPECT_EQ(liveJobs, 0);  // deleted itself, and its sink, inside the event
}

TEST_F(Automation, EventsOfAnUnadvisedSinkAreDropped) {
  auto *job = new ReportJob;
  ASSERT_TRUE(job->Run());
  FakeServer *server = lastServer;
  // Keeps the server alive past the job, so that its connections can still be counted.
  server->AddRef();
  server->events_.Fire(kEventQuit);
  EXPECT_EQ(server->events_.Connections(), 1u);
  // The event is queued but not delivered. The job's destructor drops the connection and destroys
  // the sink, so the pump below must not call into it.
  delete job;  // unadvises before the event ran
  EXPECT_EQ(server->events_.Connections(), 0u);
  pump();
  EXPECT_EQ(sinkLog.quits, 0);
  server->Release();
}

// No handler runs in this test: each Invoke fails on its count, types or id before the null owner
// could matter.
TEST_F(Automation, SinkDispatchFromItsMap) {
  auto *sink = new ReportSink(nullptr);
  // FALSE adds no reference, so d stands for the creator's own one, given back in the last line.
  IDispatch *d = sink->GetIDispatch(FALSE);
  EXPECT_EQ(CCmdTarget::FromIDispatch(d), sink);
  // The event interface answers with the same dispatch; others are refused.
  void *p = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_ReportEvents, &p), S_OK);
  EXPECT_EQ(p, d);
  d->Release();
  EXPECT_EQ(d->QueryInterface(IID_IConnectionPoint, &p), E_NOINTERFACE);

  // Written in lower case on purpose: the map says "Save2", and names are matched without regard
  // to case.
  LPOLESTR name = const_cast<LPOLESTR>("save2");
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, kEventSave2);
  LPOLESTR unknown = const_cast<LPOLESTR>("Print");
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  DISPPARAMS one{args, nullptr, 1, 0};
  EXPECT_EQ(d->Invoke(kEventSave2, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // Arguments last first: the text, then the flag; a flag that is no number.
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString("t");
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString("yes?");
  DISPPARAMS two{args, nullptr, 2, 0};
  // A value no argument index here can have, which shows that Invoke really wrote to it.
  UINT bad = 99;
  EXPECT_EQ(d->Invoke(kEventSave2, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, &bad),
            DISP_E_TYPEMISMATCH);
  // The index counts in rgvarg, not in parameter order: the flag is the first parameter but lies
  // at 1.
  EXPECT_EQ(bad, 1u);
  EXPECT_EQ(d->Invoke(77, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  VariantClear(&args[0]);
  VariantClear(&args[1]);
  EXPECT_EQ(sinkLog.saves, 0);
  d->Release();  // the creator's reference: the sink goes
}

// Without a server attached a call gives E_POINTER, and its string result is emptied just as after
// any other failed call.
TEST_F(Automation, UnregisteredClassesAndStartUp) {
  COleDispatchDriver d;
  EXPECT_FALSE(d.CreateDispatch("Nobody.Registered"));
  EXPECT_EQ(d.m_lpDispatch, nullptr);
  CString s = "kept";
  EXPECT_EQ(d.InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &s, nullptr), E_POINTER);
  EXPECT_STREQ(s, "");
  EXPECT_TRUE(AfxOleCanExitApp());
  EXPECT_TRUE(d.CreateDispatch(kProgId));
  d.ReleaseDispatch();
}

TEST(Variant, BstrIsUtf8WithItsLength) {
  BSTR s = SysAllocString("Fenêtre");
  // Length is counted in bytes: seven letters, of which "ê" takes two, make 8.
  EXPECT_EQ(SysStringLen(s), 8u);
  EXPECT_STREQ(s, "Fenêtre");
  // The length is stored with the string, so a zero byte inside does not end it: 3 here, where
  // strlen would say 1.
  BSTR t = SysAllocStringLen("a\0b", 3);
  EXPECT_EQ(SysStringLen(t), 3u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(s);
  SysFreeString(t);
  SysFreeString(nullptr);
}

// Each row converts in to the type to. The out value counts only for rows with S_OK; failed rows
// leave it empty and compare the result code alone.
TEST(Variant, ConversionsAsTable) {
  struct Case {
    COleVariant in;
    VARTYPE to;
    HRESULT hr;
    COleVariant out;
  };
  // Rows worth knowing: any non-zero boolean is stored as true, which reads as -1 when converted
  // to a number. 1e10 is beyond a 32-bit integer and 300 beyond a byte, so both overflow.
  const Case cases[] = {
      {COleVariant(42L), VT_BSTR, S_OK, COleVariant("42")},
      {COleVariant("3.5"), VT_R8, S_OK, COleVariant(3.5)},
      {COleVariant(" 12 "), VT_I4, S_OK, COleVariant(12L)},
      {COleVariant("12 x"), VT_I4, DISP_E_TYPEMISMATCH, COleVariant()},
      {COleVariant(), VT_BSTR, S_OK, COleVariant("")},
      {COleVariant("x"), VT_I4, DISP_E_TYPEMISMATCH, COleVariant()},
      {COleVariant(1e10), VT_I4, DISP_E_OVERFLOW, COleVariant()},
      {COleVariant(2.5), VT_I4, S_OK, COleVariant(2L)},  // half to even
      {COleVariant(1L, VT_BOOL), VT_I4, S_OK, COleVariant(-1L)},
      {COleVariant(0L), VT_BOOL, S_OK, COleVariant(0L, VT_BOOL)},
      {COleVariant(7L, VT_BOOL), VT_BSTR, S_OK, COleVariant("True")},
      {COleVariant(45000.25, VT_DATE), VT_R8, S_OK, COleVariant(45000.25)},
      {COleVariant(), VT_I4, S_OK, COleVariant(0L)},
      {COleVariant(300L), VT_UI1, DISP_E_OVERFLOW, COleVariant()},
  };
  for (const Case &c : cases) {
    COleVariant v;
    EXPECT_EQ(VariantChangeType(&v, &c.in, 0, c.to), c.hr) << c.in.vt << "->" << c.to;
    if (c.hr == S_OK) {
      EXPECT_TRUE(v == c.out) << c.in.vt << "->" << c.to;
    }
  }
  // By reference: the value referred to; in place: the variant itself.
  DATE when = 36526.5;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_DATE;
  ref.pdate = &when;
  COleVariant copy;
  // The copy holds the date itself under plain VT_DATE, no longer a pointer to when.
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_TRUE(copy == COleVariant(36526.5, VT_DATE));
  COleVariant text("17");
  EXPECT_TRUE(text.ChangeType(VT_I2));
  EXPECT_TRUE(text == COleVariant(static_cast<short>(17)));
  COleVariant a("shared"), b(a);
  EXPECT_NE(a.bstrVal, b.bstrVal);  // copies own their strings
  EXPECT_TRUE(a == b);
}

}  // namespace
