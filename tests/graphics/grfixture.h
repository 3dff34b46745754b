// What the annotation suites share: displays standing in for the viewer's
// tiles (id and orientation answered by the key callback), an observer that
// records shape events, and a fixture with a recording owner window, a
// manager over one or more tiles and the notifications it sent.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/GRline.h"
#include "graphics/GRmanager.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxwin.h"

namespace grtest {

// One displayed image: what the key callback answers for it.
struct Display {
  int32_t id = 0;
  int32_t orientation = 0;
  void *image = nullptr;
};

void keyCallback(GRviewKey *key, int code, void *out, int end);
GRviewKey keyOf(Display &display);

// Records every event; may run a step when a shape goes.
struct Observer : GRshapeObserver {
  std::vector<int> events;
  std::vector<CGRcore *> gone;
  int attached = 0, released = 0, textSize = 0, kind = 0;
  CGRcore *shape = nullptr;
  std::function<void(CGRcore *)> onGone;
  void ShapeEvent(CGRcore *, int code) override { events.push_back(code); }
  void ShapeGone(CGRcore *s) override {
    gone.push_back(s);
    if (onGone) onGone(s);
  }
  void Attach(CGRcore *s) override {
    ++attached;
    shape = s;
  }
  void Release() override { ++released; }
  void TextSize(int size) override { textSize = size; }
  int MeasureKind() override { return kind; }
};

struct Notice {
  WPARAM change;
  CGRcore *shape;
  bool operator==(const Notice &o) const { return change == o.change && shape == o.shape; }
};

// The manager's drawing of every frame on a background, top-down 32-bit
// pixels; the paint pen width for this paint only; printing: as on a
// printer's device context.
std::vector<uint32_t> renderFrames(CGRmanager &mgr, int width, int height, int paintPenWidth = 0,
                                   COLORREF background = RGB(255, 255, 255), bool printing = false);

// The picture suites' grid: square cells of kCell pixels, each showing an
// image of kImageW x kImageH at zoom 2, centred.
constexpr int kCell = 100;
constexpr int kImageW = 40, kImageH = 20;

class GraphicsTest : public harness::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One tile: display d at tile rectangle `tile` with the image at `image`.
  void place(Display &d, RECT tile, RECT image);
  // Applies the placements made with place() (and forgets them).
  BOOL layout();
  // The manager over a kImageW x kImageH image and the displays (resized
  // to rows x columns) in the grid's cells, row r in orientations[r], ids
  // from firstId row by row; laid out.
  BOOL placeGrid(std::vector<Display> &displays, int rows, int columns, int firstId,
                 const int *orientations);
  // Left-button gestures in client coordinates, through the manager.
  int down(int x, int y, UINT flags = 0) {
    return mgr->OnLButtonDown(&wnd, flags | MK_LBUTTON, x, y);
  }
  int move(int x, int y, UINT flags = MK_LBUTTON) { return mgr->OnMouseMove(&wnd, flags, x, y); }
  int up(int x, int y, UINT flags = 0) { return mgr->OnLButtonUp(&wnd, flags, x, y); }
  void drag(POINT from, POINT to, UINT flags = 0) {
    down(from.x, from.y, flags);
    move((from.x + to.x) / 2, (from.y + to.y) / 2);
    move(to.x, to.y);
    up(to.x, to.y, flags);
  }
  // Draws a shape with the tool from one point to another.
  CGRcore *draw(int tool, POINT from, POINT to);
  std::vector<CGRcore *> shapes();
  CGRframe *frame(Display &d) { return mgr->GetFrame(keyOf(d)); }
  CGRui *twin(CGRcore *shape, Display &d) { return shape->FindTwinInFrame(frame(d)); }
  GRpoint point(CGRcore *shape, int i) {
    GRpoint p{-1, -1};
    int w, h;
    shape->GetPoint(i, p, w, h);
    return p;
  }
  // A user shape made by the program with its points set, shown in the
  // displays' frames.
  CGRcore *makeShape(int type, const std::vector<GRpoint> &points, std::vector<Display *> on,
                     BOOL allImages = FALSE);
  std::vector<GRpoint> points(CGRcore *shape);
  std::vector<Notice> takeNotices() { return std::exchange(notices, {}); }
  // Random tools, presses, moves, releases, double clicks, right buttons,
  // cancels, deletes and layouts over tiles a and b (image 100 x 50 at
  // zooms 1-4, every orientation); `check` runs after every step, and the
  // capture is checked released whenever no drag runs.
  void randomMouse(unsigned seed, int rounds, const std::vector<int> &tools,
                   const std::function<void(int round)> &check);

  HWND view = nullptr;
  CWnd wnd;
  CGRmanager *mgr = nullptr;
  Display a{101}, b{102}, c{103};
  std::vector<Notice> notices;
  GRplacementMap placements;
  GRviewKeyList keys;
};

}  // namespace grtest
