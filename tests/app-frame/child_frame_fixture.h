// What the child-frame tests share: a headless screen cut into one or two
// screens, an MDI main frame whose client lies on the screen origin, series
// frames bound to a template whose view is a fake viewer view, and a shell
// that records what the frames ask of the main frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/QyChildWnd.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxwin.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMdisplayHost.h"
#include "support/rect_text.h"

namespace childframetest {

// A viewer view as the frame sees it: cine, glass and layout are set by
// the test; the layout follows every resize it accepts.
class FakeWinView : public CView, public CQyChildView {
  DECLARE_DYNCREATE(FakeWinView)
 public:
  struct Resize {
    SIZE size;
    SIZE available;  // (-1, -1): none given
  };
  void OnDraw(CDC *) override {}
  bool IsPlayingCine() override { return cine; }
  bool IsMagnifierOpen() override { return magnifier; }
  SIZE GetNonClientExtra() override;
  bool GetLayoutSize(SIZE *size) override;
  bool ResizeLayout(SIZE size, int32_t flag1, int32_t flag2, int32_t flag3,
                    const SIZE *available) override;
  int32_t RefreshLayout(int32_t flag) override;
  void CenterLayoutInClient() override { ++centred; }
  void PrioritizePageReads(int32_t value) override { prioritised.push_back(value); }
  SLnode *GetViewSeriesNode() override { return series; }

  bool cine = false, magnifier = false, hasLayout = true, refuse = false;
  SIZE layout{200, 150};
  std::vector<Resize> resizes;
  std::vector<int32_t> prioritised;
  int refreshes = 0, centred = 0;
  SLnode *series = nullptr;
};

// A document that says when it closes.
class FakeDoc : public CDocument {
 public:
  explicit FakeDoc(int *closes) : m_closes(closes) {}
  void OnCloseDocument() override {
    ++*m_closes;
    CDocument::OnCloseDocument();
  }

 private:
  int *m_closes;
};

class FakeShell : public MMshell {
 public:
  HWND main = nullptr;
  HWND GetMainWindow() override { return main; }
  bool IsClosingAllDocuments() override { return false; }
  // The empty series window the test makes; null: none.
  std::function<MMseriesFrame *()> openEmpty;
  MMseriesFrame *OpenEmptySeriesFrame(int32_t, int32_t) override {
    return openEmpty ? openEmpty() : nullptr;
  }
  void TileChildWindows(int32_t screen, int32_t position) override {
    tiles.emplace_back(screen, position);
  }
  std::vector<std::pair<int32_t, int32_t>> tiles;
};

class FakeHost : public CMMdisplayHost {
 public:
  bool GetWorkspaceColor() override { return false; }
};

class ChildFrameTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A screen width x height cut into `screens`, the main frame over all of
  // it with its MDI client exactly on the screen, and a menu bar.
  void makeMain(int screens, int width = 800, int height = 600);
  // A series frame at r (client coordinates); with a view when asked (a
  // template-129 document), else empty (template 131).
  CQyChildWnd *addFrame(RECT r, bool withView = true);
  FakeWinView *viewOf(CQyChildWnd *frame);
  // r in MDI-client coordinates (= screen coordinates here).
  RECT rectOf(CWnd *wnd);
  RECT clientOf(CWnd *wnd);
  // The composed screen's pixel as 0xRRGGBB.
  uint32_t pixel(int x, int y);
  // "DragFullWindows" under the desktop key; null removes it.
  void setDragFullWindows(const char *value);

  CMDIFrameWnd *main = nullptr;
  HMENU mainMenu = nullptr;
  CMultiDocTemplate *viewTemplate = nullptr, *emptyTemplate = nullptr;
  int docCloses = 0;
  FakeShell shell;
  FakeHost host;
};

using support::rectText;

}  // namespace childframetest
