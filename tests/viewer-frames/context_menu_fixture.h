// The context menus' fixture: study trees of the viewer's nodes, series
// windows of the application's kind (a mosaic view that knows its series,
// template, session values and presentation states) in templates and
// documents of a headless application, a shell and a study list that record
// what the menus ask, and scripts that run while a menu is tracked.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames_fixture.h"
#include "platform/mfc/afxwin.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/views/MMpopupMenu.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMviewMosaic.h"

class CMMpatientNode;
class CMMseriesNode;
class CMMstudyNode;
class DCODpresentationStateList;

namespace menutest {

// The application's view: what the menus ask of it is set by the test;
// "WM_MMVIEWSETINFO" is recorded.
class AppView : public CMMviewMosaic, public CMMappViewLink {
 public:
  SLnode *series = nullptr;
  int32_t templateId = 129;
  int32_t ignorePState = 0;
  DCODpresentationStateList *states = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> setInfo;

  SLnode *GetSeriesNode() override { return series; }
  int32_t GetTemplateId() override { return templateId; }
  int32_t GetDisplaySessionItem(const char *name) override;
  DCODpresentationStateList *GetPresentationStates(CIrc *) override { return states; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A series document: closing it closes its node's document and posts
// WM_CLOSE to its frames, as the application's document does.
class Document : public MMseriesDocument {
 public:
  explicit Document(CMMseriesNode *node);
  ~Document() override;
  CQyOriginalImage *GetSeriesImage() override { return nullptr; }
  int32_t AddImage(CMMframe *, bool, int32_t) override { return 0; }
  void RefreshAfterLoad(bool, bool) override {}
  void SetFramesState(int32_t) override {}
  void ApplyToWinViews(SLnode *) override {}
  void ActivateFirstFrame() override {}
  void ActivateView() override {}
  void CloseViewFrames() override {}
  void SetClosing() override {}
  void CloseDocument() override;
  std::vector<HWND> frames;
  int closed = 0;

 private:
  CMMseriesNode *m_node;
};

// What the menus asked of the main frame and the study list, in order.
struct Calls {
  std::vector<std::string> log;
  // Run when a study is loaded (adds its series).
  std::function<void(SLnode *)> onLoad;
};
Calls &calls();

class MenuShell : public framestest::FakeShell {
 public:
  CMMview *FindView(int32_t serial) override;
  void SetTileLayout(int32_t screen, int32_t columns, int32_t rows) override;
  void ShowGridSizePicker(POINT at) override;
  void MoveFramesToScreen(SLnode *series, int32_t screen) override;
  void TileChildWindows(int32_t screen, int32_t position) override;
};

// Runs steps while a menu owned by a window is tracked (on its
// WM_ENTERIDLE); the menu ends when none is left.
class MenuScript {
 public:
  explicit MenuScript(HWND owner);
  ~MenuScript();
  void Set(std::vector<std::function<void()>> steps);
  bool Done() const { return m_steps.empty(); }
  // Steps run before those left.
  void PushFront(const std::vector<std::function<void()>> &steps);
  static MenuScript *Current();

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND m_owner;
  WNDPROC m_previous;
  std::deque<std::function<void()>> m_steps;
};

std::function<void()> press(UINT vk);

// The items of a list as text: "|" between items, "-" a separator, "+"
// checked, "*" bold, "~" italic, "#" grayed, "{...}" a popup's items.
std::string dump(const CQyUIMenuItemList &list);
// The items of the popup of that text in list, "" when none.
std::string dumpPopup(const CQyUIMenuItemList &list, const char *text);

class MenuTest : public framestest::FramesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  CMMpatientNode *addPatient(const char *id, const char *family, const char *first);
  CMMstudyNode *addStudy(SLnode *patient, const char *uid, const char *date, const char *desc);
  CMMseriesNode *addSeries(SLnode *study, const char *uid, const char *desc);
  CDocTemplate *addTemplate(UINT id);
  // A series window of the application on a new document of tmpl at r.
  AppView *addView(CDocTemplate *tmpl, SLnode *series, RECT r = RECT{0, 0, 200, 160},
                   CDocument *doc = nullptr);
  // Opens the series (a document) and remembers its frame.
  Document *open(CMMseriesNode *series, AppView *view);
  // The view shows a small series of frames (its current tile the first).
  void showImages(AppView *view);

  // The menu the view's right click at a client point opens, run by steps.
  void rightClick(CWnd *view, POINT at, std::vector<std::function<void()>> steps);

  SLnode *root = nullptr;
  MenuShell menuShell;
  std::unique_ptr<CWinApp> app;
  std::vector<std::unique_ptr<Document>> documents;
  std::vector<std::function<void()>> releases;
};

}  // namespace menutest
