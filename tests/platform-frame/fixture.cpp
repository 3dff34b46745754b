/*
 * Implements the shared test application, whose classes log what reaches them into one global
 * event list. Each class on the command route forwards its probe handlers to answer and run, which
 * compare the class's own route name with the global responder: the match logs and handles, the
 * others let the routing go on. A test therefore sets responder, sends a command and reads events.
 * SetUp resets this state before it creates the application. A test then calls makeMdi or
 * addTopLevelTemplate to get templates, and TearDown destroys windows before templates and checks
 * that no document survived.
 */
#include "fixture.h"

namespace frametest {

std::string responder;
std::vector<std::string> events;
// Raised by the constructor and lowered by the destructor. SetUp does not reset it, since TearDown
// expects it back at 0 after each test.
int CTestDoc::live = 0;
bool CTestDoc::failNextNew = false;

namespace {

// The probe's update: answered by the responder only, the rest pass it on.
void answer(const char *who, CCmdUI *ui) {
  if (responder != who) {
    // Without this call the update would count as handled here and would not reach the next class
    // on the route.
    ui->ContinueRouting();
    return;
  }
  events.push_back(std::string("update:") + who);
  ui->Enable(TRUE);
}

BOOL run(const char *who) {
  // FALSE from an ON_COMMAND_EX handler means "not handled", so the framework offers the command
  // to the next target.
  if (responder != who) return FALSE;
  events.push_back(std::string("command:") + who);
  return TRUE;
}

}  // namespace

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestView::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestView::OnProbe)
ON_COMMAND(ID_TEST_ACCEL, &CTestView::OnAccel)
ON_COMMAND(ID_TEST_SERIES, &CTestView::OnSeries)
END_MESSAGE_MAP()
void CTestView::OnInitialUpdate() {
  // Counts calls of this method. The base call then leads to OnUpdate with no sender, which adds
  // an "update from none" entry to events.
  ++initialUpdates;
  CView::OnInitialUpdate();
}
void CTestView::OnUpdate(CView *pSender, LPARAM lHint, CObject *) {
  events.push_back("update from " + std::string(pSender ? "a view" : "none") + " hint " +
                   std::to_string(lHint));
}
void CTestView::OnUpdateProbe(CCmdUI *ui) { answer("view", ui); }
BOOL CTestView::OnProbe(UINT) { return run("view"); }
void CTestView::OnAccel() { events.push_back("view:accel"); }
void CTestView::OnSeries() { events.push_back("view:series"); }

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestDoc::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestDoc::OnProbe)
END_MESSAGE_MAP()
BOOL CTestDoc::OnNewDocument() {
  // Cleared before returning, so a single failure is injected and the next document opens
  // normally.
  if (failNextNew) {
    failNextNew = false;
    return FALSE;
  }
  return CDocument::OnNewDocument();
}
void CTestDoc::OnUpdateProbe(CCmdUI *ui) { answer("doc", ui); }
BOOL CTestDoc::OnProbe(UINT) { return run("doc"); }

// No IMPLEMENT_DYNCREATE here: templates are built with new and constructor arguments, while
// documents, frames and views are created from their runtime class.
BEGIN_MESSAGE_MAP(CTestTemplate, CMultiDocTemplate)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestTemplate::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestTemplate::OnProbe)
END_MESSAGE_MAP()
void CTestTemplate::OnUpdateProbe(CCmdUI *ui) { answer("template", ui); }
BOOL CTestTemplate::OnProbe(UINT) { return run("template"); }

IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CTestChild, CMDIChildWnd)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestChild::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestChild::OnProbe)
END_MESSAGE_MAP()
void CTestChild::OnUpdateProbe(CCmdUI *ui) { answer("child", ui); }
BOOL CTestChild::OnProbe(UINT) { return run("child"); }

IMPLEMENT_DYNCREATE(CTestMain, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CTestMain, CMDIFrameWnd)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestMain::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestMain::OnProbe)
END_MESSAGE_MAP()
void CTestMain::OnUpdateProbe(CCmdUI *ui) { answer("main", ui); }
BOOL CTestMain::OnProbe(UINT) { return run("main"); }

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_UPDATE_COMMAND_UI(ID_TEST_PROBE, &CTestApp::OnUpdateProbe)
ON_COMMAND_EX(ID_TEST_PROBE, &CTestApp::OnProbe)
END_MESSAGE_MAP()
void CTestApp::OnUpdateProbe(CCmdUI *ui) { answer("app", ui); }
BOOL CTestApp::OnProbe(UINT) { return run("app"); }

void FrameTest::SetUp() {
  UserTest::SetUp();
  responder.clear();
  events.clear();
  CTestDoc::failNextNew = false;
  app = std::make_unique<CTestApp>();
}

void FrameTest::TearDown() {
  // Windows first (their documents go with their views), then the
  // templates with their menus, then the harness's checks.
  harness::destroyTopLevelWindows();
  harness::pump();
  app.reset();
  // Checked after the application and its templates are gone, so a document kept by either a
  // window or a template would show up.
  EXPECT_EQ(CTestDoc::live, 0) << "documents left behind";
  UserTest::TearDown();
}

void FrameTest::makeMdi() {
  // Held by a raw pointer because a frame object deletes itself when its window is destroyed.
  main = new CTestMain;
  ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
  // Must be set before a document is opened, because MDI child frames look up their parent frame
  // through the application's main window.
  app->m_pMainWnd = main;
  main->ShowWindow(SW_SHOWNORMAL);
  main->UpdateWindow();
  series = new CTestTemplate(IDR_SERIES, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild),
                             RUNTIME_CLASS(CTestView));
  app->AddDocTemplate(series);
  report = new CTestTemplate(IDR_REPORT, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild),
                             RUNTIME_CLASS(CTestView));
  app->AddDocTemplate(report);
}

CTestTemplate *FrameTest::addTopLevelTemplate(UINT id) {
  auto *t = new CTestTemplate(id, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                              RUNTIME_CLASS(CTestView));
  // Registration order matters: between equally good matches the application takes the template
  // added first.
  app->AddDocTemplate(t);
  return t;
}

CTestView *firstView(CDocument *doc) {
  // A null document and a document without views both end in nullptr. GetNextView advances pos,
  // which is a local copy.
  POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
  return pos ? dynamic_cast<CTestView *>(doc->GetNextView(pos)) : nullptr;
}

}  // namespace frametest
