// An image dragged out of a viewer window by injected input, as the child
// frame's drag offers it (513 and 514 with a current tile, CF_DIB always):
// onto a second view, onto a program that takes only bitmaps, cancelled by
// Escape; and the data source's renderings one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_files_fixture.h"
#include "irc_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/kernel/globalmem.h"
#include "viewer/interact/MMdragDrop.h"
#include "viewer/model/MMresIds.h"

using namespace harness;
using namespace imagefiles;

namespace {

constexpr int32_t kSerial = 7;

// The dragged view: renders a small bitmap, counts its renderings.
struct FakeDragView : CMMdragView {
  int renders = 0;
  bool fails = false;
  TestDib dib = makeDib(24, 12, 8, false, 0, 4);
  HGLOBAL CreatePackedDib(int32_t *headerSize) override {
    ++renders;
    *headerSize = 40;
    return fails ? nullptr : toGlobal(dib.packed);
  }
};
FakeDragView *g_view = nullptr;
CMMdragView *findView(int32_t serial) { return serial == kSerial ? g_view : nullptr; }
std::vector<UINT> g_status;
void statusSink(UINT id) { g_status.push_back(id); }

// The view under the drop: takes points in its left half.
struct FakeDropView : CMMdropView {
  struct Drop {
    uint32_t format;
    int32_t x, y;
    int32_t serial;
  };
  std::vector<Drop> drops;
  BOOL IsPointInView(POINT p) override { return p.x < 100; }
  int32_t OnDropData(HGLOBAL data, uint32_t format, int32_t x, int32_t y) override {
    int32_t serial = 0;
    if (format == kMMformatView && GlobalSize(data) >= sizeof serial) {
      std::memcpy(&serial, GlobalLock(data), sizeof serial);
      GlobalUnlock(data);
    }
    drops.push_back({format, x, y, serial});
    return 1;
  }
};

// The view's drop target, recording what it answered and the cursor shown.
class RecordingViewTarget : public CMMviewDropTarget {
 public:
  std::vector<DROPEFFECT> effects;
  std::vector<HCURSOR> cursors;
  DROPEFFECT OnDragOver(CWnd *w, COleDataObject *d, DWORD k, CPoint p) override {
    cursors.push_back(GetCursor());
    effects.push_back(CMMviewDropTarget::OnDragOver(w, d, k, p));
    return effects.back();
  }
};

// Another program: takes only bitmaps.
class DibOnlyTarget : public COleDropTarget {
 public:
  std::vector<uint8_t> dib;
  DROPEFFECT OnDragEnter(CWnd *, COleDataObject *d, DWORD, CPoint) override { return effect(d); }
  DROPEFFECT OnDragOver(CWnd *, COleDataObject *d, DWORD, CPoint) override { return effect(d); }
  BOOL OnDrop(CWnd *, COleDataObject *d, DROPEFFECT, CPoint) override {
    HGLOBAL h = d->GetGlobalData(CF_DIB);
    if (!h) return FALSE;
    const auto *p = static_cast<const uint8_t *>(GlobalLock(h));
    dib.assign(p, p + GlobalSize(h));
    GlobalUnlock(h);
    GlobalFree(h);
    return TRUE;
  }

 private:
  static DROPEFFECT effect(COleDataObject *d) {
    return d->IsDataAvailable(CF_DIB) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
};

class ImageDrag : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    g_view = &dragged;
    g_status.clear();
    MMsetDragViewFinder(findView);
    MMsetDragStatusSink(statusSink);
    from = make("From", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    to = make("To", WS_POPUP | WS_VISIBLE, 300, 0, 200, 200);
    other = make("Other", WS_POPUP | WS_VISIBLE, 0, 300, 200, 200);
    toWnd.Attach(to);
    otherWnd.Attach(other);
    viewTarget.m_view = &dropView;
    ASSERT_TRUE(viewTarget.Register(&toWnd));
    ASSERT_TRUE(dibTarget.Register(&otherWnd));
    frame = new irctest::IrcFrame(16, 12, irctest::ramp(16, 12, 0));
    tile = irctest::tileOn(frame, 16, 12);
    GetWindowRect(from, &start);
    down(100, 100);
    pump();
  }
  void TearDown() override {
    viewTarget.Revoke();
    dibTarget.Revoke();
    toWnd.Detach();
    otherWnd.Detach();
    EXPECT_EQ(tile->Release(), 0) << "the drag kept a reference";
    delete frame;
    MMsetDragViewFinder(nullptr);
    MMsetDragStatusSink(nullptr);
    g_view = nullptr;
    UserTest::TearDown();
  }
  // The child frame's drag: a source for the view, the tile's formats when
  // there is a current tile, the bitmap always.
  DROPEFFECT drag(bool withTile = true) {
    auto *source = new CMMimageDataSource(kSerial);
    if (withTile) {
      source->SetTile(tile);
      source->DelayRenderData(kMMformatTile);
      source->DelayRenderData(kMMformatView);
    }
    source->DelayRenderData(CF_DIB);
    const DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY, &start);
    source->InternalRelease();
    return effect;
  }

  HWND from = nullptr, to = nullptr, other = nullptr;
  CWnd toWnd, otherWnd;
  RECT start{};
  FakeDragView dragged;
  FakeDropView dropView;
  RecordingViewTarget viewTarget;
  DibOnlyTarget dibTarget;
  irctest::IrcFrame *frame = nullptr;
  CIrc *tile = nullptr;
};

}  // namespace

TEST_F(ImageDrag, OntoASecondViewTheViewFormatIsDroppedOnce) {
  move(250, 100);
  move(350, 60);
  move(360, 70);
  up(360, 70);
  EXPECT_EQ(drag(), DROPEFFECT_COPY);
  ASSERT_EQ(dropView.drops.size(), 1u);
  EXPECT_EQ(dropView.drops[0].format, kMMformatView);
  EXPECT_EQ(dropView.drops[0].x, 60);
  EXPECT_EQ(dropView.drops[0].y, 70);
  EXPECT_EQ(dropView.drops[0].serial, kSerial);
  EXPECT_EQ(dragged.renders, 0) << "nobody asked for the bitmap";
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ImageDrag, OutsideTheViewsPointsNothingIsTaken) {
  move(250, 100);
  move(450, 60);  // the view's right half refuses
  up(450, 60);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_TRUE(dropView.drops.empty());
}

TEST_F(ImageDrag, OnlyABitmapOverAViewShowsNoDrop) {
  move(250, 100);
  move(350, 60);
  move(360, 60);
  move(370, 60);
  up(370, 60);
  EXPECT_EQ(drag(false), DROPEFFECT_NONE);
  EXPECT_TRUE(dropView.drops.empty());
  ASSERT_GE(viewTarget.cursors.size(), 2u);
  EXPECT_EQ(viewTarget.cursors.back(), LoadCursorA(nullptr, IDC_NO));
  for (DROPEFFECT e : viewTarget.effects) EXPECT_EQ(e, DROPEFFECT_NONE);
}

TEST_F(ImageDrag, AProgramTakingBitmapsGetsTheViewsPicture) {
  move(100, 250);
  move(100, 350);
  up(100, 350);
  EXPECT_EQ(drag(), DROPEFFECT_COPY);
  EXPECT_EQ(dragged.renders, 1);
  EXPECT_EQ(dibTarget.dib, dragged.dib.packed);
  if (!havePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  // The packed DIB behind a file header, as a bitmap file.
  std::vector<uint8_t> file = {'B', 'M'};
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  u32(uint32_t(14 + dibTarget.dib.size()));
  u32(0);
  u32(14 + 40);
  file.insert(file.end(), dibTarget.dib.begin(), dibTarget.dib.end());
  const std::string path =
      std::filesystem::temp_directory_path() / ("qy_drag_" + std::to_string(getpid()) + ".bmp");
  writeFileBytes(path, file);
  const auto seen = pillowRead({path});
  ASSERT_TRUE(seen.count(path));
  EXPECT_EQ(seen.at(path), expectedLine(dragged.dib));
  std::filesystem::remove(path);
}

TEST_F(ImageDrag, EscapeCancels) {
  move(250, 100);
  move(350, 60);
  key(VK_ESCAPE);
  move(360, 60);
  up(360, 60);
  EXPECT_EQ(drag(), DROPEFFECT_NONE);
  EXPECT_TRUE(dropView.drops.empty());
  EXPECT_EQ(GetCapture(), nullptr);
  pump();
}

TEST_F(ImageDrag, RenderingsOneByOne) {
  up(100, 100);
  pump();
  auto render = [](CMMimageDataSource &s, CLIPFORMAT f, STGMEDIUM &m) {
    FORMATETC fe{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    std::memset(&m, 0, sizeof m);
    return s.OnRenderData(&fe, &m);
  };
  STGMEDIUM m;
  {
    // 513: a copy of the tile, its visible rectangle reset on the copy only;
    // the held tile is given up, so a second request fails.
    const RECT visible{1, 2, 9, 8};
    tile->SetVisibleRect(&visible);
    CMMimageDataSource source(kSerial);
    source.SetTile(tile);
    ASSERT_TRUE(render(source, kMMformatTile, m));
    EXPECT_EQ(source.GetTile(), nullptr);
    ASSERT_EQ(GlobalSize(m.hGlobal), sizeof(CIrc *));
    CIrc *copy = nullptr;
    std::memcpy(&copy, GlobalLock(m.hGlobal), sizeof copy);
    GlobalUnlock(m.hGlobal);
    GlobalFree(m.hGlobal);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tile);
    EXPECT_EQ(copy->GetFrame(), frame);
    EXPECT_EQ(tile->GetVisibleRect().right, 9) << "the live tile keeps its rectangle";
    EXPECT_EQ(copy->Release(), 0);
    EXPECT_FALSE(render(source, kMMformatTile, m));
  }
  {
    // Not taken: the source releases its reference (checked in TearDown).
    CMMimageDataSource source(kSerial);
    source.SetTile(tile);
    source.SetTile(tile);
  }
  {
    // 514: the serial number in a block; a view gone renders nothing.
    CMMimageDataSource source(kSerial);
    ASSERT_TRUE(render(source, kMMformatView, m));
    int32_t serial = 0;
    std::memcpy(&serial, GlobalLock(m.hGlobal), sizeof serial);
    GlobalUnlock(m.hGlobal);
    GlobalFree(m.hGlobal);
    EXPECT_EQ(serial, kSerial);
    CMMimageDataSource gone(kSerial + 1);
    EXPECT_FALSE(render(gone, kMMformatView, m));
    EXPECT_FALSE(render(gone, CF_DIB, m));
    CMMimageDataSource none;
    EXPECT_FALSE(render(none, kMMformatView, m));
  }
  {
    // A bitmap the view cannot render: the status message, no beep.
    dragged.fails = true;
    CMMimageDataSource source(kSerial);
    EXPECT_FALSE(render(source, CF_DIB, m));
    EXPECT_EQ(g_status, (std::vector<UINT>{IDS_MM_LOAD_FAILED, IDS_MM_LOAD_FAILED}));
  }
  // A target without a view takes nothing.
  CMMviewDropTarget lone;
  COleDataObject empty;
  EXPECT_EQ(lone.OnDragOver(nullptr, &empty, 0, CPoint(1, 1)), DROPEFFECT_NONE);
  EXPECT_FALSE(lone.OnDrop(nullptr, &empty, DROPEFFECT_COPY, CPoint(1, 1)));
}
