// What the frame suites share: a headless screen cut into one to three
// screens, an MDI main frame whose client is the viewer's, child frames
// holding a fake image view, and a fake shell that records what the frames
// ask of the main frame.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform-user/harness.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxwin.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/views/MMchildWnd.h"

class SLnode;

namespace framestest {

// An image view: its serial number, a current tile once one is selected.
class FakeView : public CView, public CMMframeView {
 public:
  explicit FakeView(int32_t serial) : m_serial(serial) {}
  void OnDraw(CDC *) override {}
  int32_t GetViewSerial() const override { return m_serial; }
  int32_t SelectTileAt(int32_t x, int32_t y) override;
  bool HasCurrentTile() override { return m_hasTile; }
  // Where SelectTileAt was last asked, (-1, -1) before.
  CPoint selectedAt{-1, -1};
  bool tileUnderPoint = true;

 private:
  int32_t m_serial;
  bool m_hasTile = false;
};

// A series frame of the application: its patients and studies are set.
class FakeFrame : public CMMchildWnd {
  DECLARE_DYNAMIC(FakeFrame)
 public:
  std::vector<SLnode *> patients, studies;
  // What the frame displays (answer of the displayed-object query).
  SLnode *series = nullptr;
  void GetPatientNodes(CPtrList &list) override;
  void GetStudyNodes(CPtrList &list) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A frame of another class (no series frame): no patients, no studies.
class PlainFrame : public CMMchildWnd {
  DECLARE_DYNAMIC(PlainFrame)
 public:
  void GetPatientNodes(CPtrList &list) override { list.RemoveAll(); }
  void GetStudyNodes(CPtrList &list) override { list.RemoveAll(); }
};

class FakeShell : public MMshell {
 public:
  HWND main = nullptr;
  HWND GetMainWindow() override { return main; }
  bool IsClosingAllDocuments() override { return false; }
  // Records the request; with runTiling, tiles as the main frame does.
  void TileChildWindows(int32_t screen, int32_t position) override;
  bool runTiling = false;
  // The main frame's handler of the close-other-patients request: the
  // patient closes the others (recorded as the remove flags asked).
  void RequestCloseOtherPatients(SLnode *patient, bool remove) override;
  std::vector<bool> closeRequests;
  CMDIFrameWnd *mainFrame = nullptr;
  CWnd *client = nullptr;
  void SetTileModeButtonIcon(int32_t columns, int32_t rows) override {
    buttonIcon = {columns, rows};
  }
  std::vector<std::pair<int32_t, int32_t>> tiles;
  std::pair<int32_t, int32_t> buttonIcon{-2, -2};
};

class FakeHost : public CMMdisplayHost {
 public:
  bool workspace = false;
  bool GetWorkspaceColor() override { return workspace; }
};

class FramesTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The resource libraries out of the chain, and back.
  void dropResources();
  void loadResources();
  // An empty, writable user hive.
  void freshSettings();
  // A screen width x height cut into `screens`, the main frame over all of
  // it, its MDI client subclassed.
  void makeMain(int screens, int width = 600, int height = 400);
  void closeMain();
  // The MDI client sized to a client area of width x height.
  void sizeClient(int width, int height);
  // A frame with a view of that serial at r (client coordinates).
  FakeFrame *addFrame(const char *title, RECT r, int32_t serial = 0);
  PlainFrame *addOtherFrame(const char *title);
  // Screen 0 as a 2 x 1 grid with frames "A" (view 1) and "B" (view 2)
  // in its cells.
  std::pair<FakeFrame *, FakeFrame *> sideBySide();
  // r in MDI-client coordinates.
  RECT rectOf(CWnd *frame);
  // A patient node (a tree root, removed after the test) and a child of a node.
  SLnode *newPatient();
  SLnode *newChild(SLnode *parent);
  // A series frame showing a new series of study.
  FakeFrame *addSeriesFrame(const char *title, SLnode *study, int32_t serial = 0);
  std::vector<SLnode *> roots;
  // The composed screen's pixel as 0xRRGGBB (all ones off the screen).
  uint32_t pixel(int x, int y);
  // The child frames from the top of the z-order.
  std::vector<CMMchildWnd *> zOrder();

  CMDIFrameWnd *main = nullptr;
  CMMmdiClient client;
  FakeShell shell;
  FakeHost host;
  struct Resources;
  Resources *resources = nullptr;
};

}  // namespace framestest
