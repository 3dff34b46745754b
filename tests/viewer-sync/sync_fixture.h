// Series windows for the synchronisation and cine suites: MDI children of a
// headless main frame, each with a mosaic view over a synthetic series whose
// study, patient and frame of reference the test chooses. The view answers
// the update queries the synchronisers ask and records what they send.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform-user/harness.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/model/MMshell.h"
#include "viewer/sync/MMcine.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMviewMosaic.h"
#include "viewer/mosaic_view_fixture.h"

class SLnode;

namespace synctest {

// A series of a study of a patient (nodes are only compared).
class StoreImage : public mosaictest::SeriesImage {
 public:
  SLnode *study = nullptr;
  SLnode *patient = nullptr;
  std::string frameOfReference;
  SLnode *GetStudyNode() override { return study; }
  SLnode *GetPatientNode() override { return patient; }
  int32_t GetFrameOfReferenceUID(CString &uid) override {
    uid = frameOfReference.c_str();
    return 1;
  }
  int32_t HasOpenFiles() override { return openFiles; }
  int32_t openFiles = 0;
};

// The mosaic view with the command handlers that come with the view's
// commands: it answers the mosaic-state query and the probes of 38003,
// 38050 and 38137, and records the commands and messages it receives.
class TestView : public CMMviewMosaic {
  DECLARE_DYNCREATE(TestView)
 public:
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The view's own handlers answer and apply (the records still kept).
  bool realHandlers = false;
  // Whether the probed commands are enabled.
  bool commandsEnabled = true;
  bool stateReady = true;
  // Each received command or message broadcasts again, as a real handler
  // that changes the view does.
  bool echo = false;
  // Runs once when the next mosaic record arrives.
  std::function<void()> onMosaic;
  std::vector<UINT> commands;
  std::vector<CMMmosaicNavState *> mosaics;  // owned copies
  std::vector<std::pair<WPARAM, LPARAM>> setInfos;
  ~TestView() override;
  int32_t received() const { return int32_t(commands.size() + mosaics.size() + setInfos.size()); }
  void forget();
};

class SyncFrame : public CMMchildWnd {
  DECLARE_DYNAMIC(SyncFrame)
 public:
  void GetPatientNodes(CPtrList &list) override { list.RemoveAll(); }
  void GetStudyNodes(CPtrList &list) override { list.RemoveAll(); }
};

// The shell: the main window and its cine timer.
class CineShell : public MMshell {
 public:
  HWND main = nullptr;
  CMMcinePlayer player;
  bool refuseTimer = false;
  std::vector<UINT> statusMessages;
  HWND GetMainWindow() override { return main; }
  bool IsClosingAllDocuments() override { return false; }
  UINT_PTR StartCine(HWND view, int32_t divisor) override {
    return refuseTimer ? 0 : player.Start(view, divisor);
  }
  bool StopCine(HWND view) override { return player.Stop(view); }
  bool ChangeCineRate(HWND view, int32_t delta) override { return player.ChangeRate(view, delta); }
  void SetStatusMessage(UINT id, bool) override { statusMessages.push_back(id); }
};

// The main frame: its timer ticks play cine.
class MainFrame : public CMDIFrameWnd {
 public:
  CMMcinePlayer *player = nullptr;
  // The menus opened (WM_INITMENUPOPUP).
  std::vector<HMENU> popups;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct Window {
  SyncFrame *frame = nullptr;
  TestView *view = nullptr;
  StoreImage *image = nullptr;  // one reference held by the fixture
};

class SyncTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A series window over image (the fixture keeps a reference) in a
  // columns x rows layout.
  Window open(StoreImage *image, int32_t columns = 1, int32_t rows = 1, SIZE size = {240, 200});
  // A new image of frames frames (16 x 16) of study and patient.
  StoreImage *series(int32_t frames, SLnode *study, SLnode *patient, const char *forUid = "1.2");
  // A node to tell studies and patients apart (owned by the fixture).
  SLnode *node();
  void forgetAll();

  std::unique_ptr<CWinApp> app;
  MainFrame *main = nullptr;
  CineShell shell;
  std::vector<Window> windows;
  std::vector<std::unique_ptr<char>> nodes;
};

}  // namespace synctest
