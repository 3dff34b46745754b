// What the frame suites share: an application with two document types
// (series and report), a view, a document, a template, a child frame and
// an MDI frame that each answer the probe command when it is their turn,
// and a fixture that builds and tears them down around the harness's
// clean screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../platform-user/harness.h"
#include "platform/mfc/afxwin.h"
#include "tests/data/platform-frame/frame_ids.h"

namespace frametest {

// The route position that answers the probe ("view", "doc", "template",
// "child", "main", "app"; empty: none) and what happened, in order.
extern std::string responder;
extern std::vector<std::string> events;

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  int initialUpdates = 0;
  void OnDraw(CDC *) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;

 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  void OnAccel();
  void OnSeries();
  DECLARE_MESSAGE_MAP()
};

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
 public:
  static int live;
  static bool failNextNew;
  CTestDoc() { ++live; }
  ~CTestDoc() override { --live; }
  BOOL OnNewDocument() override;

 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  DECLARE_MESSAGE_MAP()
};

class CTestTemplate : public CMultiDocTemplate {
 public:
  using CMultiDocTemplate::CMultiDocTemplate;

 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  DECLARE_MESSAGE_MAP()
};

class CTestChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTestChild)
 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  DECLARE_MESSAGE_MAP()
};

class CTestMain : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CTestMain)
 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  DECLARE_MESSAGE_MAP()
};

// A top-level frame per document.
class CTestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CTestFrame)
};

class CTestApp : public CWinApp {
 protected:
  void OnUpdateProbe(CCmdUI *ui);
  BOOL OnProbe(UINT);
  DECLARE_MESSAGE_MAP()
};

class FrameTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The MDI frame as the main window, shown; templates of series (MDI
  // children) and reports, registered in that order.
  void makeMdi();
  // A template of series documents in top-level frames.
  CTestTemplate *addTopLevelTemplate(UINT id);

  std::unique_ptr<CTestApp> app;
  CTestMain *main = nullptr;
  CTestTemplate *series = nullptr, *report = nullptr;
};

// The first view of the document.
CTestView *firstView(CDocument *doc);

}  // namespace frametest
