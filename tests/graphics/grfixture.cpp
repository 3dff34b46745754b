/*
 * Builds the world in which the annotation tests run: displays that answer the view key queries, a
 * window with a manager, and a way to draw the frames into memory. A test collects tiles with
 * place(), and layout() hands them to the manager and then forgets them, so every layout has to
 * place each tile it wants to keep. Shapes come from mouse gestures sent through the manager or
 * straight from makeShape(), and are read back through shapes() and points(). View keys resolve to
 * displays only while the callback installed in SetUp() is in place.
 */
#include "grfixture.h"

#include <random>

#include "graphics/GRpoly.h"

namespace grtest {

// The code decides what `out` points to: a pointer for the image, a 32-bit integer for the id and
// the orientation. Other codes leave `out` untouched.
void keyCallback(GRviewKey *key, int code, void *out, int) {
  auto *d = static_cast<Display *>(key->display);
  switch (code) {
    case GRqueryImage:
      *static_cast<void **>(out) = d->image;
      break;
    case GRqueryImageId:
      *static_cast<int32_t *>(out) = d->id;
      break;
    case GRqueryOrientation:
      *static_cast<int32_t *>(out) = d->orientation;
      break;
  }
}

// The key holds the display's address, which keyCallback() casts back, so a display must not move
// while the manager may still ask about it.
GRviewKey keyOf(Display &display) {
  GRviewKey key;
  key.Set(&display);
  return key;
}

void GraphicsTest::SetUp() {
  harness::UserTest::SetUp();
  GRinitLibrary();
  GRsetViewKeyCallback(keyCallback);
  // The drawing settings as a process starts with them, whatever an earlier
  // test chose (text size, tables read by a manager, colour, ...).
  GRsettings() = GRdrawingSettings();
  view = harness::make("view", WS_POPUP | WS_VISIBLE, 50, 40, 400, 300);
  wnd.Attach(view);
  harness::handle(view, GRchangedMessage(), [this](HWND, UINT, WPARAM w, LPARAM l, bool &handled) {
    notices.push_back({w, reinterpret_cast<CGRcore *>(l)});
    handled = true;
    return LRESULT(0);
  });
  mgr = new CGRmanager;
  mgr->SetOwner(&wnd, 100, 50);
}

// Undoes SetUp() in reverse: the manager goes while its window and the key callback still exist,
// and wnd gives up the borrowed handle before the base class cleans up.
void GraphicsTest::TearDown() {
  if (mgr) mgr->Release();
  mgr = nullptr;
  wnd.Detach();
  GRsetViewKeyCallback(nullptr);
  GRexitLibrary();
  harness::UserTest::TearDown();
}

// Placing the same display twice before a layout replaces its geometry but lists its key once.
void GraphicsTest::place(Display &d, RECT tile, RECT image) {
  GRviewKey key = keyOf(d);
  placements[key] = GRframeGeometry{tile, image};
  if (!GRlistHasKey(keys, key)) keys.AddTail(key);
}

BOOL GraphicsTest::placeGrid(std::vector<Display> &displays, int rows, int columns, int firstId,
                             const int *orientations) {
  mgr->SetOwner(&wnd, kImageW, kImageH);
  // Sized in one go before any address is taken, because the keys made below point into the
  // vector.
  displays.resize(size_t(rows) * columns);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      Display &d = displays[size_t(row) * columns + col];
      d.id = firstId + row * columns + col;
      d.orientation = orientations[row];
      const bool swap = GRorientationSwapsAxes(d.orientation);
      // Unswapped, an image is 80 x 40, so the cell in row 1, column 2 starts at (200, 100) and
      // shows it at {210, 130, 290, 170}.
      const int w = (swap ? kImageH : kImageW) * 2, h = (swap ? kImageW : kImageH) * 2;
      const int x = col * kCell, y = row * kCell;
      place(d, {x, y, x + kCell, y + kCell},
            {x + (kCell - w) / 2, y + (kCell - h) / 2, x + (kCell + w) / 2, y + (kCell + h) / 2});
    }
  return layout();
}

BOOL GraphicsTest::layout() {
  mgr->SetViewKeysAndSync(keys);
  BOOL ok = mgr->UpdateFrames(placements);
  placements.RemoveAll();
  keys.RemoveAll();
  return ok;
}

CGRcore *GraphicsTest::draw(int tool, POINT from, POINT to) {
  mgr->SelectTool(tool, FALSE);
  drag(from, to);
  return shapes().empty() ? nullptr : shapes().back();
}

void GraphicsTest::randomMouse(unsigned seed, int rounds, const std::vector<int> &tools,
                               const std::function<void(int round)> &check) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  GRsetCreateForAllImages(TRUE);
  for (int round = 0; round < rounds; ++round) {
    int what = pick(0, 12);
    int x = pick(-50, 450), y = pick(-50, 350);
    UINT flags = pick(0, 3) == 0 ? MK_SHIFT : 0;
    switch (what) {
      case 0:
        mgr->SelectTool(tools[pick(0, static_cast<int>(tools.size()) - 1)], FALSE);
        break;
      case 1:
      case 2:
        down(x, y, flags);
        break;
      case 3:
      case 4:
        move(x, y);
        break;
      case 5:
        move(x, y, 0);
        break;
      case 6:
      case 7:
        up(x, y, flags);
        break;
      case 8:
        mgr->OnLButtonDblClk(&wnd, flags, x, y);
        break;
      case 9:
        mgr->OnRButtonUp(&wnd, flags, x, y);
        break;
      case 10:
        pick(0, 1) ? mgr->CancelOperation(&wnd) : mgr->DeleteSelection(&wnd);
        break;
      // Covers 11 and 12: a new layout with fresh orientations, zooms and offsets, possibly in the
      // middle of a drag.
      default: {
        a.orientation = pick(0, 7);
        b.orientation = pick(0, 7);
        int za = pick(1, 4), zb = pick(1, 4);
        place(a, {0, 0, 200, 300}, {pick(-40, 40), pick(-40, 40), 0, 0});
        place(b, {200, 0, 400, 300}, {200 + pick(-40, 40), pick(-40, 40), 0, 0});
        // Image rectangles of the images' shown sizes at the chosen zooms.
        for (auto [d, z] : {std::pair{&a, za}, std::pair{&b, zb}}) {
          GRframeGeometry g;
          placements.Lookup(keyOf(*d), g);
          bool swap = GRorientationSwapsAxes(d->orientation);
          g.image.right = g.image.left + (swap ? 50 : 100) * z;
          g.image.bottom = g.image.top + (swap ? 100 : 50) * z;
          placements[keyOf(*d)] = g;
        }
        // One time in four b's key stays listed while its placement is gone.
        if (pick(0, 3) == 0) placements.RemoveKey(keyOf(b));
        layout();
        break;
      }
    }
    check(round);
    // A fatal failure inside `check` only leaves `check`, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) break;
    if (mgr->GetDragState() == GRdragIdle) {
      ASSERT_NE(GetCapture(), view) << round;
    }
  }
  GRsetCreateForAllImages(FALSE);
}

// Needs at least one point, since the first one starts the shape. Poly shapes take the whole list
// at once and are then marked complete; the others get their points by index.
CGRcore *GraphicsTest::makeShape(int type, const std::vector<GRpoint> &points,
                                 std::vector<Display *> on, BOOL allImages) {
  GRviewKeyList list;
  for (Display *d : on) list.AddTail(keyOf(*d));
  CGRcore *s = mgr->CreateShape(type, list, allImages, TRUE, points[0].x, points[0].y);
  if (!s) return nullptr;
  if (auto *poly = DYNAMIC_DOWNCAST(CGRcorePoly, s)) {
    poly->m_points.assign(points.begin(), points.end());
    poly->MarkComplete();
  } else {
    int i = 0;
    for (GRpoint p : points) s->SetPoint(i++, p);
  }
  s->RedrawOtherTwins(nullptr);
  return s;
}

std::vector<GRpoint> GraphicsTest::points(CGRcore *shape) {
  std::vector<GRpoint> all;
  for (int i = 0; i < shape->GetPointCount(); ++i) all.push_back(point(shape, i));
  return all;
}

std::vector<CGRcore *> GraphicsTest::shapes() {
  std::vector<CGRcore *> all;
  for (POSITION p = mgr->m_shapes.GetHeadPosition(); p;)
    all.push_back(static_cast<CGRcore *>(mgr->m_shapes.GetNext(p)));
  return all;
}

std::vector<uint32_t> renderFrames(CGRmanager &mgr, int width, int height, int paintPenWidth,
                                   COLORREF background, bool printing) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down, so pixel (x, y) is at y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, width, height};
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(mem, &all, fill);
  DeleteObject(fill);
  CDC dc;
  dc.Attach(mem);
  dc.m_bPrinting = printing;
  mgr.m_paintPenWidth = paintPenWidth;
  mgr.DrawFrames(&dc, all);
  mgr.m_paintPenWidth = 0;
  // Without this the CDC would still own `mem`, which is used and deleted below.
  dc.Detach();
  // GDI may batch its drawing; the bits are complete only after a flush.
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t *>(bits),
                               static_cast<const uint32_t *>(bits) + width * height);
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return pixels;
}

}  // namespace grtest
