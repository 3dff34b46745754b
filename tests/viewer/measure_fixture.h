// What the measurement suites share: a series of images without files (OB
// records, image nodes, one concrete frame each), and a fixture playing a
// view: tiles (CIrc over a frame) whose view keys the annotation library
// resolves through the key callback, a manager per view, and the mouse
// gestures the view passes to its manager.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/GRframe.h"
#include "graphics/GRmanager.h"
#include "graphics/GRtext.h"
#include "interact_fixture.h"
#include "measure_series.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMirc.h"
#include "viewer_env.h"

namespace measuretest {

// Image size of every frame the manager is told about.
constexpr int kImageWidth = 400, kImageHeight = 300;

// View keys: the display object is the tile, the image its frame, the id
// the frame's number here.
std::map<CMMframe *, int32_t> &frameIds();
void keyCallback(GRviewKey *key, int code, void *out, int end);

// One view: its window, its manager, its tiles.
struct View {
  HWND hwnd = nullptr;
  CWnd wnd;
  CGRmanager *mgr = nullptr;
  std::vector<CIrc *> tiles;
};

// The shell's main window, the calibration dialog's owner.
class MainShell : public MMshell {
 public:
  HWND main = nullptr;
  HWND GetMainWindow() override { return main; }
  bool IsClosingAllDocuments() override { return false; }
};

class MeasureTest : public viewertest::WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A view window with its manager (index into views).
  View &newView();
  // A tile of view v over frame at tile rectangle r (image at 1:1 there).
  CIrc *show(View &v, CMMframe *frame, RECT r = {0, 0, kImageWidth, kImageHeight});
  // The tile shows another frame: the view's keys change, then code 6.
  void page(View &v, CIrc *tile, CMMframe *frame);
  // Keys and frames of the view from its tiles.
  void layout(View &v);
  GRviewKey keyOf(CIrc *tile);

  // The view's left-button gestures in client coordinates.
  void down(View &v, int x, int y) { v.mgr->OnLButtonDown(&v.wnd, MK_LBUTTON, x, y); }
  void move(View &v, int x, int y) { v.mgr->OnMouseMove(&v.wnd, MK_LBUTTON, x, y); }
  void up(View &v, int x, int y) { v.mgr->OnLButtonUp(&v.wnd, 0, x, y); }
  // Draws with the measurement's tool, one step at a time; after each move
  // `step` runs.
  CGRcore *draw(View &v, int tool, GRshapeObserver *observer, POINT from, POINT to,
                const std::function<void()> &step = {});
  // A user shape made by the program with its points, shown in the tile,
  // with the observer attached as the manager attaches it.
  CGRcore *makeMeasured(View &v, CIrc *tile, int type, const std::vector<GRpoint> &points,
                        GRshapeObserver *observer);

  std::vector<CGRcore *> shapes(View &v);
  static std::string textOf(CGRcoreText *label) { return label ? label->GetText() : "<none>"; }
  static GRpoint pointOf(CGRcore *shape, int i) {
    GRpoint p{-1, -1};
    int w, h;
    shape->GetPoint(i, p, w, h);
    return p;
  }

  std::vector<View *> views;
  MainShell shell;
  CWinApp *app = nullptr;
  CSettingsKeyPtr user;
};

}  // namespace measuretest
