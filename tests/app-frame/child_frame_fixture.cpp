/*
 * Builds the world a child-frame test runs in and takes it down again. SetUp installs the fake
 * shell and host and makes the two document templates; makeMain must then run before addFrame or
 * rectOf, since both use the main window. Frames from addFrame carry a FakeWinView or no view, and
 * that view records the resizes and refreshes it receives, so a test can compare them with the
 * window rectangles.
 */
#include "child_frame_fixture.h"

#include <filesystem>

#include "platform/win/display/display.h"
#include "platform/win/registry/registry.h"
#include "support/mdi_main.h"
#include "support/scratch_install.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMmessages.h"
#include "viewer/views/MMdisplaySession.h"
#include "support/screen_pixels.h"
#include "support/rect_text.h"

namespace childframetest {

namespace {

// A scratch installation for the settings, made before anything reads them.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new support::Scratch("qychildframe"));

// The ids of the templates with and without a view.
constexpr UINT kViewTemplate = 129, kEmptyTemplate = 131;

}  // namespace

IMPLEMENT_DYNCREATE(FakeWinView, CView)

SIZE FakeWinView::GetNonClientExtra() {
  RECT frame, client;
  GetParent()->GetWindowRect(&frame);
  GetClientRect(&client);
  // A client rectangle starts at 0,0, so its right and bottom are its size: a frame 300 wide
  // around a client 292 wide gives 8.
  return SIZE{(frame.right - frame.left) - client.right,
              (frame.bottom - frame.top) - client.bottom};
}

bool FakeWinView::GetLayoutSize(SIZE *size) {
  if (!hasLayout) return false;
  *size = layout;
  return true;
}

bool FakeWinView::ResizeLayout(SIZE size, int32_t flag1, int32_t flag2, int32_t flag3,
                               const SIZE *available) {
  EXPECT_EQ(flag1, 0);
  EXPECT_EQ(flag2, 0);
  EXPECT_EQ(flag3, 1);
  // Recorded before the refusal check, so a test sees that the layout was asked even when it said
  // no and stayed unchanged.
  resizes.push_back({size, available ? *available : SIZE{-1, -1}});
  if (refuse) return false;
  layout = size;
  return true;
}

int32_t FakeWinView::RefreshLayout(int32_t flag) {
  EXPECT_EQ(flag, 0);
  ++refreshes;
  return 0;
}


void ChildFrameTest::SetUp() {
  harness::UserTest::SetUp();
  MMregisterViewerMessages();
  MMresetTileModes();
  MMsetShell(&shell);
  MMsetDisplayHost(&host);
  // Clears the user's settings, so a DragFullWindows value set by one test does not reach the
  // next.
  RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
  g_bDragFullWindows = true;
  viewTemplate = new CMultiDocTemplate(kViewTemplate, RUNTIME_CLASS(CDocument),
                                       RUNTIME_CLASS(CQyChildWnd), RUNTIME_CLASS(FakeWinView));
  emptyTemplate = new CMultiDocTemplate(kEmptyTemplate, RUNTIME_CLASS(CDocument),
                                        RUNTIME_CLASS(CQyChildWnd), nullptr);
}

void ChildFrameTest::TearDown() {
  // The window goes first, while the templates, shell and handler its frames may still use on
  // their way out exist. A test that destroyed the main frame itself leaves main null here.
  if (main && main->GetSafeHwnd()) main->DestroyWindow();  // deletes it
  main = nullptr;
  harness::pump();
  delete viewTemplate;
  delete emptyTemplate;
  QySetFrameDestroyedHandler(nullptr);
  MMsetShell(nullptr);
  MMsetDisplayHost(nullptr);
  MultiMonSetScreenCount(1);
  MMresetTileModes();
  harness::UserTest::TearDown();
}

void ChildFrameTest::makeMain(int screens, int width, int height) {
  DISPLAY_CONFIG c;
  c.width = width;
  c.height = height;
  c.workArea = RECT{0, 0, width, height};
  ASSERT_TRUE(DisplayConfigure(&c));
  MultiMonSetScreenCount(screens);
  mainMenu = ::CreateMenu();
  ::AppendMenuA(mainMenu, MF_STRING, 100, "Main");
  main = support::makeMdiMainOnScreen(width, height, mainMenu);
  ASSERT_NE(main, nullptr);
  shell.main = main->m_hWnd;
  harness::pump();
}

CQyChildWnd *ChildFrameTest::addFrame(RECT r, bool withView) {
  auto *f = new CQyChildWnd;
  if (!f->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, main)) {
    ADD_FAILURE() << "frame";
    return nullptr;
  }
  CMultiDocTemplate *t = withView ? viewTemplate : emptyTemplate;
  auto *doc = new FakeDoc(&docCloses);
  // The template lists the document before the frame is bound to both; the document counts its
  // closing in docCloses, so the fixture must outlive it.
  t->AddDocument(doc);
  EXPECT_TRUE(f->BindDocument(doc, t));
  f->RecalcLayout();
  f->InitialUpdateFrame(doc, TRUE);
  harness::pump();
  return f;
}

FakeWinView *ChildFrameTest::viewOf(CQyChildWnd *frame) {
  // Null for a frame made without a view.
  return dynamic_cast<FakeWinView *>(frame->GetActiveWinView());
}

RECT ChildFrameTest::rectOf(CWnd *wnd) {
  RECT r;
  wnd->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, main->m_hWndMDIClient, reinterpret_cast<POINT *>(&r), 2);
  // The count of 2 maps the rectangle as two points, its top-left and bottom-right corners.
  return r;
}

RECT ChildFrameTest::clientOf(CWnd *wnd) {
  RECT r;
  wnd->GetClientRect(&r);
  return r;
}

uint32_t ChildFrameTest::pixel(int x, int y) {
  harness::pump();
  return support::screenPixel(x, y);
}

void ChildFrameTest::setDragFullWindows(const char *value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // An empty string is stored as a value holding just its terminator, which differs from null,
  // where the value is removed.
  if (value)
    RegSetValueExA(key, "DragFullWindows", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>(strlen(value) + 1));
  else
    RegDeleteValueA(key, "DragFullWindows");
  RegCloseKey(key);
}

}  // namespace childframetest
