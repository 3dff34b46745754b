#include "frames_fixture.h"

#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "platform/win/kernel/module.h"
#include "ui/MultiMon.h"
#include "ui/QyUIresIds.h"
#include "viewer/interact/MMmessages.h"
#include "viewer/interact/MMresIds.h"
#include "viewer/sync/MMdisplaySession.h"

namespace framestest {

int32_t FakeView::SelectTileAt(int32_t x, int32_t y) {
  selectedAt = CPoint(x, y);
  if (tileUnderPoint) m_hasTile = true;
  return tileUnderPoint ? 1 : 0;
}

IMPLEMENT_DYNAMIC(FakeFrame, CMMchildWnd)
IMPLEMENT_DYNAMIC(OtherFrame, FakeFrame)

void FakeFrame::GetPatientNodes(CPtrList &list) {
  list.RemoveAll();
  for (SLnode *n : patients) list.AddTail(n);
}

void FakeFrame::GetStudyNodes(CPtrList &list) {
  list.RemoveAll();
  for (SLnode *n : studies) list.AddTail(n);
}

// The UI framework's and the viewer's resource libraries in the chain.
struct FramesTest::Resources {
  Resources() {
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    for (const char *name : {QYUI_RES_LIBRARY, MM_RES_LIBRARY}) {
      HMODULE m = LoadLibraryA(name);
      if (!m) continue;
      modules.push_back(m);
      libraries.push_back(new CDynLinkLibrary(m, m));
    }
  }
  ~Resources() {
    for (CDynLinkLibrary *l : libraries) delete l;
    for (HMODULE m : modules) FreeLibrary(m);
    KernelSetModuleFileName(nullptr);
  }
  std::vector<HMODULE> modules;
  std::vector<CDynLinkLibrary *> libraries;
};

void FramesTest::SetUp() {
  harness::UserTest::SetUp();
  resources = new Resources;
  ASSERT_EQ(resources->libraries.size(), 2u);
  InitCommonControls();
  MMregisterViewerMessages();
  MMresetTileModes();
  MMsetShell(&shell);
  MMsetDisplayHost(&host);
}

void FramesTest::closeMain() {
  if (client.GetSafeHwnd()) client.UnsubclassWindow();
  if (main && main->GetSafeHwnd()) main->DestroyWindow();  // deletes it
  main = nullptr;
  harness::pump();
}

void FramesTest::TearDown() {
  closeMain();
  MMsetShell(nullptr);
  MMsetDisplayHost(nullptr);
  MMsetViewDragSourceFactory(nullptr);
  MultiMonSetScreenCount(1);
  MMresetTileModes();
  delete resources;
  resources = nullptr;
  harness::UserTest::TearDown();
}

void FramesTest::makeMain(int screens, int width, int height) {
  DISPLAY_CONFIG c;
  c.width = width;
  c.height = height;
  c.workArea = RECT{0, 0, width, height};
  ASSERT_TRUE(DisplayConfigure(&c));
  MultiMonSetScreenCount(screens);
  main = new CMDIFrameWnd;
  ASSERT_TRUE(main->Create(nullptr, "Main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                           CRect(0, 0, width, height)));
  ASSERT_NE(main->m_hWndMDIClient, nullptr);
  ASSERT_TRUE(client.SubclassWindow(main->m_hWndMDIClient));
  // The client's area exactly on the screen: screen and client
  // coordinates agree, and the slices are the screens' cells.
  RECT outer, area{0, 0, 0, 0};
  main->GetWindowRect(&outer);
  client.GetClientRect(&area);
  POINT origin{0, 0};
  client.ClientToScreen(&origin);
  main->MoveWindow(outer.left - origin.x, outer.top - origin.y,
                   outer.right - outer.left + width - area.right,
                   outer.bottom - outer.top + height - area.bottom, TRUE);
  shell.main = main->m_hWnd;
  shell.tiles.clear();
  harness::pump();
}

void FramesTest::sizeClient(int width, int height) {
  RECT w, c;
  client.GetWindowRect(&w);
  client.GetClientRect(&c);
  const int dx = (w.right - w.left) - c.right, dy = (w.bottom - w.top) - c.bottom;
  ::SetWindowPos(client.m_hWnd, nullptr, 0, 0, width + dx, height + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

FakeFrame *FramesTest::addFrame(const char *title, RECT r, int32_t serial, bool other) {
  FakeFrame *f = other ? new OtherFrame : new FakeFrame;
  if (!f->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, main)) {
    ADD_FAILURE() << "frame " << title;
    return nullptr;
  }
  if (serial) {
    auto *v = new FakeView(serial);
    RECT inside;
    f->GetClientRect(&inside);
    v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, inside, f, AFX_IDW_PANE_FIRST);
    f->SetActiveView(v, FALSE);
  }
  return f;
}

RECT FramesTest::rectOf(CWnd *frame) {
  RECT r;
  frame->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, client.m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

uint32_t FramesTest::pixel(int x, int y) {
  harness::pump();
  auto screen = display::current().compose();
  if (!screen || x < 0 || y < 0 || x >= screen->width || y >= screen->height) return 0xFFFFFFFF;
  return screen->pixels[static_cast<size_t>(y) * screen->width + x] & 0xFFFFFF;
}

std::vector<CMMchildWnd *> FramesTest::zOrder() {
  std::vector<CMMchildWnd *> out;
  for (CMMchildWnd *f = MMnextChildFrame(&client, nullptr); f; f = MMnextChildFrame(&client, f))
    out.push_back(f);
  return out;
}

}  // namespace framestest
