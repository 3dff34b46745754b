// Drag and drop between two windows by injected input: the whole drag is
// queued before it starts (the button already down), and the modal loop
// consumes it.
#include "harness.h"
#include "platform/mfc/afxole.h"
#include "platform/win/kernel/globalmem.h"

using namespace harness;

namespace {

constexpr CLIPFORMAT kViewFormat = 514;   // a number carried in the handle's place
constexpr CLIPFORMAT kOtherFormat = 600;  // offered by nobody
// The handle the source renders: a plain number, never a block.
const HGLOBAL kViewHandle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5150));

class CountingSource : public COleDataSource {
 public:
  int renders = 0;
  BOOL OnRenderGlobalData(LPFORMATETC f, HGLOBAL *h) override {
    if (f->cfFormat != kViewFormat) return FALSE;
    ++renders;
    *h = kViewHandle;
    return TRUE;
  }
};

class RecordingTarget : public COleDropTarget {
 public:
  std::vector<std::string> calls;
  std::vector<HCURSOR> cursors;  // the cursor at each step over the window
  HGLOBAL dropped = nullptr;
  CPoint droppedAt;
  RECT accept{0, 0, 10000, 10000};  // client points that take a copy

  DROPEFFECT OnDragEnter(CWnd *w, COleDataObject *d, DWORD k, CPoint p) override {
    calls.push_back("enter");
    return effectAt(w, d, k, p);
  }
  DROPEFFECT OnDragOver(CWnd *w, COleDataObject *d, DWORD k, CPoint p) override {
    calls.push_back("over");
    cursors.push_back(GetCursor());
    return effectAt(w, d, k, p);
  }
  void OnDragLeave(CWnd *) override { calls.push_back("leave"); }
  BOOL OnDrop(CWnd *w, COleDataObject *d, DROPEFFECT e, CPoint p) override {
    calls.push_back("drop");
    EXPECT_EQ(w->m_hWnd, m_hWnd);
    EXPECT_EQ(e, DROPEFFECT_COPY);
    dropped = d->GetGlobalData(kViewFormat);
    droppedAt = p;
    return dropped != nullptr;
  }

 private:
  DROPEFFECT effectAt(CWnd *w, COleDataObject *d, DWORD, CPoint p) {
    EXPECT_EQ(w->m_hWnd, m_hWnd);
    if (!d->IsDataAvailable(kViewFormat) || d->IsDataAvailable(kOtherFormat))
      return DROPEFFECT_NONE;
    return PtInRect(&accept, p) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
};

class DragDropTest : public UserTest {
 protected:
  HWND from = nullptr, to = nullptr;
  CWnd toWnd;
  RecordingTarget target;
  CountingSource source;
  RECT start{};

  void SetUp() override {
    UserTest::SetUp();
    from = make("From", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    to = make("To", WS_POPUP | WS_VISIBLE, 300, 0, 200, 200);
    toWnd.Attach(to);
    ASSERT_TRUE(target.Register(&toWnd));
    source.DelayRenderData(kViewFormat);
    GetWindowRect(from, &start);
    // The button goes down in the source window before the drag begins.
    down(100, 100);
    pump();
  }
  void TearDown() override {
    target.Revoke();
    toWnd.Detach();
    UserTest::TearDown();
  }
  DROPEFFECT drag() { return source.DoDragDrop(DROPEFFECT_COPY, &start); }
};

TEST_F(DragDropTest, DropReachesTheTargetWithTheSourcesHandleRenderedOnce) {
  move(150, 100);  // inside the start rectangle: nothing begins
  move(250, 100);  // out: the drag begins, over no target
  move(350, 50);
  move(400, 120);
  up(400, 120);
  EXPECT_EQ(drag(), DROPEFFECT_COPY);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(target.dropped, kViewHandle);
  EXPECT_EQ(target.droppedAt, CPoint(100, 120));  // in the target's client area
  EXPECT_EQ(source.renders, 1);                   // asking whether it is there renders nothing
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDropTest, EffectShowsAsTheCursor) {
  target.accept = RECT{0, 0, 100, 200};  // the left half takes a copy
  move(250, 100);
  move(350, 100);  // enter: copy
  move(450, 100);  // over: none
  move(360, 100);  // over: copy again
  up(460, 100);    // released where nothing is taken
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  // Each step sees the cursor of the step before; the release elsewhere is
  // one more step.
  const HCURSOR copy = LoadCursorA(nullptr, IDC_ARROW), none = LoadCursorA(nullptr, IDC_NO);
  EXPECT_EQ(target.cursors, (std::vector<HCURSOR>{copy, none, copy}));
  EXPECT_EQ(target.calls.back(), "leave");
  EXPECT_EQ(source.renders, 0);
}

TEST_F(DragDropTest, EscapeCancelsOverTheTarget) {
  move(250, 100);
  move(350, 100);
  key(VK_ESCAPE);
  move(360, 100);
  up(360, 100);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(source.renders, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  pump();  // what the loop left is ordinary input now
}

TEST_F(DragDropTest, NoDragBeginsInsideTheStartRectangle) {
  move(120, 110);
  move(190, 190);
  up(190, 190);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_TRUE(target.calls.empty());
  // Escape before leaving the rectangle also ends it.
  down(100, 100);
  pump();
  key(VK_ESCAPE);
  move(400, 100);
  up(400, 100);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_TRUE(target.calls.empty());
  pump();
}

TEST_F(DragDropTest, TargetRefusingTheDataGetsNoDrop) {
  source.DelayRenderData(kOtherFormat);
  move(250, 100);
  move(350, 100);
  up(350, 100);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_EQ(source.renders, 0);
}

// The cache keeps its block and hands out that very handle.
TEST_F(DragDropTest, CachedBlockIsHandedOutAsItIs) {
  CountingSource cached;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  cached.CacheGlobalData(kViewFormat, block);
  move(350, 100);
  up(350, 100);
  EXPECT_EQ(cached.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start), DROPEFFECT_COPY);
  EXPECT_EQ(target.dropped, block);
  EXPECT_EQ(GlobalSize(block), 16u);  // still the source's, freed with it
}

using DragDropRegistry = UserTest;

TEST_F(DragDropRegistry, OneTargetPerWindow) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  RecordingTarget a, b;
  CWnd wnd;
  wnd.Attach(w);
  EXPECT_TRUE(a.Register(&wnd));
  EXPECT_FALSE(b.Register(&wnd));
  EXPECT_EQ(RevokeDragDrop(nullptr), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RegisterDragDrop(w, nullptr), E_INVALIDARG);
  a.Revoke();
  EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_NOTREGISTERED);
  EXPECT_TRUE(b.Register(&wnd));
  wnd.Detach();
}

}  // namespace
