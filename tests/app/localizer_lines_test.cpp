// Localizer lines between two series views of one study: what the active
// view publishes for each of the main frame's switches, the lines the other
// view draws (pixels against the line drawn alone on a blank bitmap), a
// view never drawing its own planes, and a closed view's planes taken out
// of the manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/QyLocalizerLines.h"
#include "platform-user/harness.h"
#include "viewer/model/MMmessages.h"
#include "localizer_fixture.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

using namespace loctest;

const SIZE kMonitor{1280, 1024};

// One view of a series in an MDI child of the shared main frame.
struct SeriesView {
  CMDIChildWnd *child = nullptr;
  CMMviewMosaic *view = nullptr;
  StudySeries *series = new StudySeries;

  void open(CMDIFrameWnd *main, RECT rect, int32_t columns) {
    view = openSeriesView<CMMviewMosaic>(main, RUNTIME_CLASS(CMMviewMosaic), series, rect, columns,
                                         &child);
  }
  ~SeriesView() { series->Release(); }
  std::vector<CIrc *> tiles() const { return gridTiles(view); }
};

// A blank 32-bit bitmap the size of a view's client area, as a memory DC.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *bits = nullptr;
  int32_t width, height;
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  Canvas(int32_t w, int32_t h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t *>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    for (int64_t i = 0; i < int64_t(w) * h; ++i) bits[i] = 0;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out(bits, bits + size_t(width) * height);
    for (uint32_t &v : out) v &= 0xFFFFFF;
    return out;
  }
  bool blank() const {
    for (uint32_t v : pixels())
      if (v) return false;
    return true;
  }
};

class LocalizerLines : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    MMregisterViewerMessages();
    app.reset(new CWinApp);
    main = new CMDIFrameWnd;
    main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 500));
    app->m_pMainWnd = main;
    addAxialSlices(axial.series);
    addSagittalSlices(sagittal.series);
    axial.open(main, RECT{0, 0, 420, 300}, 3);
    sagittal.open(main, RECT{420, 0, 840, 300}, 2);
  }
  void TearDown() override {
    main->DestroyWindow();
    app.reset();
    harness::pump();
    harness::UserTest::TearDown();
  }
  // What view draws of the manager's planes on a blank bitmap.
  std::vector<uint32_t> drawn(CMMviewMosaic *view, bool *blank = nullptr) {
    CRect c;
    view->GetClientRect(&c);
    Canvas canvas(c.Width(), c.Height());
    QyDrawLocalizerLines(&manager, view, canvas.dc, kMonitor);
    if (blank) *blank = canvas.blank();
    return canvas.pixels();
  }
  // One plane's line over tile index (1-based) of view, drawn on its own.
  void drawAlone(Canvas &canvas, CMMviewMosaic *view, int32_t index, const CMMimagePlane *plane,
                 int32_t kind, int32_t highlight) {
    CDIBlayout *layout = view->GetLayout();
    CMMircList *list = layout->GetIrcList();
    CIrc *tile = static_cast<CIrc *>(list->GetAt(list->FindIndex(index - 1)));
    CMMimagePlane target;
    target.SetFrame(tile->GetFrame());
    target.SetExtent(kSide, kSide);
    MMlocalizerLine line;
    line.dc = canvas.dc;
    line.tile = tile;
    line.clip = layout->GetTileRect(index);
    const POINT offset = view->GetLayoutOffset();
    OffsetRect(&line.clip, offset.x, offset.y);
    line.width = line.height = kSide;
    line.columnSpacing = line.rowSpacing = 1;
    line.target = &target;
    line.sizeA = kMonitor.cx;
    line.sizeB = kMonitor.cy;
    line.other = plane;
    line.kind = kind;
    line.label = highlight;
    MMdrawLocalizerLine(line);
  }
  Canvas canvasOf(CMMviewMosaic *view) {
    CRect c;
    view->GetClientRect(&c);
    return Canvas(c.Width(), c.Height());
  }

  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd *main = nullptr;
  SeriesView axial, sagittal;
  CMMlocalizerManager manager;
};

TEST_F(LocalizerLines, TheActiveViewPublishesPerSwitch) {
  HWND self = axial.view->GetSafeHwnd();
  const std::vector<CIrc *> tiles = axial.tiles();
  ASSERT_EQ(tiles.size(), 3u);
  QyLocalizerSwitches none;
  QyPublishLocalizerPlanes(&manager, none, axial.view, nullptr);
  EXPECT_EQ(manager.GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager.GetFirstPlane(), nullptr);
  EXPECT_EQ(manager.GetPlaneCount(), 0);

  QyLocalizerSwitches current;
  current.current = 1;
  QyPublishLocalizerPlanes(&manager, current, axial.view, tiles[1]);
  ASSERT_NE(manager.GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager.GetCurrentPlane()->GetFrame(), tiles[1]->GetFrame());
  EXPECT_EQ(manager.GetCurrentPlane()->m_view, self);
  // Without tile: the layout's current tile.
  QyPublishLocalizerPlanes(&manager, current, axial.view, nullptr);
  EXPECT_EQ(manager.GetCurrentPlane()->GetFrame(), axial.view->GetCurrentTile()->GetFrame());

  QyLocalizerSwitches bounds;
  bounds.firstLast = 1;
  QyPublishLocalizerPlanes(&manager, bounds, axial.view, nullptr);
  EXPECT_EQ(manager.GetFirstPlane()->GetFrame(), tiles.front()->GetFrame());
  EXPECT_EQ(manager.GetLastPlane()->GetFrame(), tiles.back()->GetFrame());

  QyLocalizerSwitches all;
  all.all = 1;
  QyPublishLocalizerPlanes(&manager, all, axial.view, nullptr);
  QyPublishLocalizerPlanes(&manager, all, axial.view, nullptr);
  ASSERT_EQ(manager.GetPlaneCount(), 3);  // cleared before each publish
  int position = 0;
  for (CIrc *t : tiles) {
    CMMimagePlane *p = manager.GetNextPlane(position);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFrame(), t->GetFrame());
    EXPECT_EQ(p->m_view, self);
  }

  // A closed view's planes go: none names it or keeps its frames.
  EXPECT_EQ(manager.RemoveViewPlanes(self), 6);
  EXPECT_EQ(manager.GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager.GetFirstPlane(), nullptr);
  EXPECT_EQ(manager.GetLastPlane(), nullptr);
  EXPECT_EQ(manager.GetPlaneCount(), 0);
  EXPECT_EQ(manager.RemoveViewPlanes(self), 0);
}

TEST_F(LocalizerLines, TheOtherViewDrawsThePlanesNeverItsOwn) {
  const std::vector<CIrc *> tiles = axial.tiles();
  QyLocalizerSwitches current;
  current.current = 1;
  // The axial slice at z = 10 cuts each sagittal image along its row 40.
  QyPublishLocalizerPlanes(&manager, current, axial.view, tiles[1]);
  bool blank = true;
  const std::vector<uint32_t> lines = drawn(sagittal.view, &blank);
  EXPECT_FALSE(blank);
  {
    Canvas want = canvasOf(sagittal.view);
    for (int32_t index : {1, 2})
      drawAlone(want, sagittal.view, index, manager.GetCurrentPlane(), MM_LOCALIZER_CURRENT, 1);
    EXPECT_EQ(lines, want.pixels());
  }

  // The publishing view draws nothing of its own planes.
  drawn(axial.view, &blank);
  EXPECT_TRUE(blank);

  // Every switch: the listed planes dashed, then the bounds, then the
  // current plane, on each sagittal tile.
  QyLocalizerSwitches every;
  every.all = every.firstLast = every.current = 1;
  QyPublishLocalizerPlanes(&manager, every, axial.view, tiles[1]);
  Canvas want = canvasOf(sagittal.view);
  for (int32_t index : {1, 2}) {
    for (int position = 0; position != -1;)
      if (const CMMimagePlane *p = manager.GetNextPlane(position))
        drawAlone(want, sagittal.view, index, p, MM_LOCALIZER_FURTHER, 0);
    drawAlone(want, sagittal.view, index, manager.GetFirstPlane(), MM_LOCALIZER_BOUND, 1);
    drawAlone(want, sagittal.view, index, manager.GetLastPlane(), MM_LOCALIZER_BOUND, 1);
    drawAlone(want, sagittal.view, index, manager.GetCurrentPlane(), MM_LOCALIZER_CURRENT, 1);
  }
  EXPECT_EQ(drawn(sagittal.view), want.pixels());
}

TEST_F(LocalizerLines, OtherOrUnknownFramesOfReferenceDrawNothing) {
  QyLocalizerSwitches current;
  current.current = 1;
  QyPublishLocalizerPlanes(&manager, current, axial.view, axial.tiles()[1]);
  sagittal.series->reference = "1.2.63.8";
  bool blank = false;
  drawn(sagittal.view, &blank);
  EXPECT_TRUE(blank);
  sagittal.series->reference.clear();
  drawn(sagittal.view, &blank);
  EXPECT_TRUE(blank);
}

}  // namespace
