// Drops on the main frame by injected drags: the first of 525, 524 and 514
// is fetched, handed over and freed; a view dropped on a cell moves its
// frame there.
#include <memory>
#include <string>

#include "frames_fixture.h"
#include "platform/win/kernel/globalmem.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMframeDropTarget.h"

using namespace framestest;

namespace {

constexpr CLIPFORMAT kView = 514, kOpenAlt = 524, kOpen = 525;

// Renders each format on request: 514 a block of the serial (or of `size`
// bytes), 524 and 525 a pointer-sized block; records what it handed out.
class RecordingSource : public COleDataSource {
 public:
  int32_t serial = 0;
  SIZE_T viewSize = sizeof(int32_t);
  bool failOpen = false;
  std::vector<std::pair<CLIPFORMAT, HGLOBAL>> rendered;
  std::vector<CLIPFORMAT> offered;

  void Offer(std::initializer_list<CLIPFORMAT> formats) {
    for (CLIPFORMAT f : formats) {
      DelayRenderData(f);
      offered.push_back(f);
    }
  }
  BOOL OnRenderGlobalData(LPFORMATETC format, HGLOBAL *global) override {
    if (format->cfFormat == kOpen && failOpen) return FALSE;
    const SIZE_T size = format->cfFormat == kView ? viewSize : sizeof(void *);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *bytes = static_cast<uint8_t *>(GlobalLock(block));
    if (format->cfFormat == kView && size >= sizeof serial) {
      std::memcpy(bytes, &serial, sizeof serial);
    } else if (size >= sizeof(void *)) {
      void *window = this;  // names no live study-list window: opens nothing
      std::memcpy(bytes, &window, sizeof window);
    }
    GlobalUnlock(block);
    *global = block;
    rendered.emplace_back(format->cfFormat, block);
    return TRUE;
  }
};

class DropTest : public FramesTest {
 protected:
  // Three framed views in cells 0 to 2 of a 2 x 2 grid; cell 3 is empty.
  void setUpGrid(bool full = false) {
    makeMain(1);
    shell.runTiling = true;
    MMsetTileMode(2, 2, 0);
    MMsetFullTileMode(full, 0);
    for (int i = 0; i < 3; ++i) {
      views[i] = addFrame(("V" + std::to_string(i + 1)).c_str(), RECT{0, 0, 50, 50}, i + 1);
      views[i]->MoveToTileCell(i, 0, 2, 2);
    }
    target = std::make_unique<CMMframeDropTarget>(main, &client);
    ASSERT_TRUE(target->Register(main));
  }
  void TearDown() override {
    if (target) target->Revoke();
    target.reset();
    FramesTest::TearDown();
  }
  // Presses, moves to `to` and releases there, then runs the drag.
  DROPEFFECT dropAt(COleDataSource &source, POINT to) {
    harness::down(to.x - 20, to.y);
    harness::pump();
    harness::move(to.x - 10, to.y);
    harness::move(to.x, to.y);
    harness::up(to.x, to.y);
    return source.DoDragDrop(DROPEFFECT_COPY);
  }
  std::string cells() {
    std::string s;
    for (FakeFrame *f : views) s += std::to_string(f->GetTileCell());
    return s;
  }
  FakeFrame *views[3] = {};
  std::unique_ptr<CMMframeDropTarget> target;
};

const POINT kCell3{450, 300};  // cell 3: (303,203,594,394)
const POINT kGap{300, 300};    // between cells 2 and 3

}  // namespace

TEST_F(DropTest, FormatsInOrderEachBlockFreedOnce) {
  struct Row {
    std::initializer_list<CLIPFORMAT> offer;
    int32_t serial;
    SIZE_T viewSize;
    bool failOpen;
    POINT at;
    DROPEFFECT effect;
    std::vector<CLIPFORMAT> fetched;
    const char *cells;
  } rows[] = {
      {{kView}, 2, 4, false, kCell3, DROPEFFECT_COPY, {kView}, "032"},
      {{kView, kOpenAlt, kOpen}, 2, 4, false, kCell3, DROPEFFECT_COPY, {kOpen}, "012"},
      {{kView, kOpenAlt}, 2, 4, false, kCell3, DROPEFFECT_COPY, {kOpenAlt}, "012"},
      {{kOpen, kView}, 2, 4, true, kCell3, DROPEFFECT_NONE, {}, "012"},  // no 525: no other
      {{kView}, 99, 4, false, kCell3, DROPEFFECT_NONE, {kView}, "012"},  // no such view
      {{kView}, 2, 2, false, kCell3, DROPEFFECT_NONE, {kView}, "012"},   // short block
      {{kOpen}, 2, 4, false, kGap, DROPEFFECT_NONE, {}, "012"},          // off the cells
      {{CF_DIB}, 2, 4, false, kCell3, DROPEFFECT_NONE, {}, "012"},       // not ours
  };
  for (const Row &r : rows) {
    setUpGrid();
    RecordingSource source;
    source.serial = r.serial;
    source.viewSize = r.viewSize;
    source.failOpen = r.failOpen;
    source.Offer(r.offer);
    EXPECT_EQ(dropAt(source, r.at), r.effect) << r.serial << " " << r.viewSize;
    std::vector<CLIPFORMAT> fetched;
    for (auto &[format, block] : source.rendered) {
      fetched.push_back(format);
      EXPECT_EQ(GlobalSize(block), 0u) << "block of " << format << " not freed";
    }
    EXPECT_EQ(fetched, r.fetched);
    EXPECT_EQ(cells(), r.cells);
    target->Revoke();
    target.reset();
    closeMain();
  }
}

// A view dropped on the gap of a screen in full tile mode is laid out again
// with the others.
TEST_F(DropTest, FullTileModeTakesDropsAnywhere) {
  setUpGrid(true);
  views[1]->ClearTileCell();
  RecordingSource source;
  source.serial = 2;
  source.Offer({kView});
  EXPECT_EQ(dropAt(source, kGap), DROPEFFECT_COPY);
  EXPECT_TRUE(views[1]->IsTiled());
  int32_t columns = 0, rows = 0;
  MMgetTileMode(&columns, &rows, 0);
  EXPECT_EQ(columns * rows, 4);
}

// DragImage offers the view's formats, begins once the pointer leaves the
// frame's client area, and the frame lands in the cell it is dropped on.
TEST_F(DropTest, DraggingAFramesImageToAnotherCell) {
  setUpGrid();
  static RecordingSource *made = nullptr;
  MMsetViewDragSourceFactory([](CView *view) -> COleDataSource * {
    made = new RecordingSource;
    made->serial = dynamic_cast<CMMframeView *>(view)->GetViewSerial();
    made->InternalAddRef();  // the test reads it after the drag
    return made;
  });
  FakeFrame *f = views[0];
  auto *view = static_cast<FakeView *>(f->GetActiveView());
  RECT client;
  view->GetClientRect(&client);
  view->ClientToScreen(&client);
  harness::down(client.left + 10, client.top + 10);
  harness::pump();
  harness::move(client.left + 20, client.top + 20);  // still inside: no drag yet
  harness::move(kCell3.x, kCell3.y);
  harness::up(kCell3.x, kCell3.y);
  EXPECT_EQ(f->DragImage(10, 10), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(view->selectedAt, CPoint(10, 10));
  std::vector<CLIPFORMAT> fetched;
  for (auto &[format, block] : made->rendered) fetched.push_back(format);
  EXPECT_EQ(fetched, std::vector<CLIPFORMAT>{kView});
  EXPECT_EQ(cells(), "312");
  EXPECT_EQ(main->MDIGetActive(), f);
  made->InternalRelease();
  made = nullptr;

  // Without a current tile only the picture is offered: nothing to drop here.
  view->tileUnderPoint = false;
  FakeFrame *g = addFrame("G", RECT{0, 0, 50, 50}, 7);
  g->MoveToTileCell(0, 0, 2, 2);
  harness::down(kCell3.x, kCell3.y);
  harness::pump();
  harness::move(kCell3.x, kCell3.y + 1);
  harness::up(kCell3.x, kCell3.y + 1);
  static_cast<FakeView *>(g->GetActiveView())->tileUnderPoint = false;
  EXPECT_EQ(g->DragImage(5, 5), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->rendered.empty());
  made->InternalRelease();
  made = nullptr;
}

// A frame without an image view starts no drag.
TEST_F(DropTest, NoImageViewNoDrag) {
  setUpGrid();
  static int made = 0;
  MMsetViewDragSourceFactory([](CView *) -> COleDataSource * {
    ++made;
    return nullptr;
  });
  FakeFrame *bare = addFrame("bare", RECT{0, 0, 150, 100});
  EXPECT_EQ(bare->DragImage(5, 5), 0);
  EXPECT_EQ(made, 0);
}
