/*
 * Builds the views, tiles and shapes that the measurement tests work on. SetUp starts the
 * annotation library and installs the key callback; newView then makes a window with its manager,
 * and show and page put frames on tiles. Both go through layout, which hands the manager fresh
 * keys and placements, while the callback answers the library's questions about those keys from
 * the shared frame numbering. Shapes come from simulated mouse gestures in draw or directly from
 * makeMeasured. TearDown undoes all this, shapes first and the library near the end.
 */
#include "measure_fixture.h"

#include "graphics/GRpoly.h"
#include "platform/win/controls/commctrl.h"
#include "graphics/GRsettings.h"
#include "viewer/interact/MMcalibration.h"
#include "viewer/interact/MMpixelInfo.h"

namespace measuretest {

std::map<CMMframe *, int32_t> &frameIds() {
  static std::map<CMMframe *, int32_t> ids;
  return ids;
}

// A key without a tile gives a null frame, and a frame that was never numbered gives id 0, which
// show and page do not hand out because they count from 1.
void keyCallback(GRviewKey *key, int code, void *out, int) {
  auto *tile = static_cast<CIrc *>(key->display);
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  switch (code) {
    case GRqueryImage:
      *static_cast<void **>(out) = frame;
      break;
    case GRqueryImageId: {
      auto it = frameIds().find(frame);
      *static_cast<int32_t *>(out) = it == frameIds().end() ? 0 : it->second;
      break;
    }
    case GRqueryOrientation:
      *static_cast<int32_t *>(out) = 0;
      break;
  }
}

void MeasureTest::SetUp() {
  viewertest::WindowTest::SetUp();
  viewerenv::freshSettings(user);
  GRinitLibrary();
  GRsetViewKeyCallback(keyCallback);
  GRsetCurrentColor(RGB(255, 0, 0));
  GRsetMouseDisabled(FALSE);
  GRsetCreateForAllImages(FALSE);
  GRsetDropToolAfterShape(TRUE);
  InitCommonControls();
  // The frame windows of floating dialogs are registered through the app.
  app = new CWinApp("measure");
  shell.main = harness::make("main", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 800, 600);
  MMsetShell(&shell);
  // Where an earlier test left the shared dialogs is not this one's.
  CMMmeasureCalibration::ForgetDialogPlace();
  CMMmeasurePoint::ForgetDialogPlace();
}

void MeasureTest::TearDown() {
  // Shapes first, as the views do at close.
  for (View *v : views) v->mgr->RemoveAllShapes(nullptr);
  for (View *v : views) {
    for (CIrc *t : v->tiles) t->Release();
    v->mgr->Release();
    // Detaching first leaves the CWnd without a handle, so deleting the View does not destroy the
    // window a second time.
    v->wnd.Detach();
    DestroyWindow(v->hwnd);
    delete v;
  }
  views.clear();
  frameIds().clear();
  MMsetShell(nullptr);
  delete app;
  app = nullptr;
  GRsetViewKeyCallback(nullptr);
  GRexitLibrary();
  viewerenv::leaveSettings();
  viewertest::WindowTest::TearDown();
}

View &MeasureTest::newView() {
  auto *v = new View;
  // Each further window sits 30 pixels to the right: the third has x = 20 + 30 * 2 = 80.
  v->hwnd = harness::make("view" + std::to_string(views.size()), WS_POPUP | WS_VISIBLE,
                          20 + 30 * int(views.size()), 20, kImageWidth, kImageHeight);
  v->wnd.Attach(v->hwnd);
  v->mgr = new CGRmanager;
  v->mgr->SetOwner(&v->wnd, kImageWidth, kImageHeight);
  // The view paints its annotations over a dark image.
  CGRmanager *mgr = v->mgr;
  // The manager pointer is captured by value because the handler runs after this function has
  // returned.
  harness::handle(v->hwnd, WM_PAINT, [mgr](HWND h, UINT, WPARAM, LPARAM, bool &handled) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH dark = CreateSolidBrush(RGB(40, 40, 40));
    FillRect(dc, &ps.rcPaint, dark);
    DeleteObject(dark);
    CDC cdc;
    cdc.Attach(dc);
    mgr->DrawFrames(&cdc, ps.rcPaint);
    // The handle belongs to BeginPaint, so the CDC must give it up before its destructor would
    // delete it.
    cdc.Detach();
    EndPaint(h, &ps);
    handled = true;
    return LRESULT(0);
  });
  views.push_back(v);
  return *v;
}

GRviewKey MeasureTest::keyOf(CIrc *tile) {
  GRviewKey key;
  key.Set(tile);
  return key;
}

void MeasureTest::layout(View &v) {
  GRviewKeyList keys;
  GRplacementMap placements;
  for (CIrc *t : v.tiles) {
    GRviewKey key = keyOf(t);
    keys.AddTail(key);
    placements[key] = GRframeGeometry{t->GetRect(), t->GetRect()};
  }
  v.mgr->SetViewKeysAndSync(keys);
  v.mgr->UpdateFrames(placements);
}

CIrc *MeasureTest::show(View &v, CMMframe *frame, RECT r) {
  if (!frameIds().count(frame)) {
    // The size is read before the insertion, so the first frame gets 1 and the second 2; a frame
    // shown again keeps its number.
    const int32_t id = int32_t(frameIds().size()) + 1;
    frameIds()[frame] = id;
  }
  auto *tile = new CIrc(frame);
  tile->SetRect(r);
  tile->SetGraphics(v.mgr);
  v.tiles.push_back(tile);
  layout(v);
  return tile;
}

void MeasureTest::page(View &v, CIrc *tile, CMMframe *frame) {
  if (!frameIds().count(frame)) {
    const int32_t id = int32_t(frameIds().size()) + 1;
    frameIds()[frame] = id;
  }
  tile->SetFrame(frame);
  layout(v);
  // The notification follows layout so that shapes react with the new frame's keys already in
  // place.
  v.mgr->NotifyAllShapes(GReventCalibration);
}

CGRcore *MeasureTest::draw(View &v, int tool, GRshapeObserver *observer, POINT from, POINT to,
                           const std::function<void()> &step) {
  v.mgr->SelectMeasureTool(tool, observer, FALSE);
  down(v, from.x, from.y);
  constexpr int kSteps = 4;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing keeps the steps even and the last one exactly on the end point:
    // from x 10 to 50 gives 20, 30, 40, 50.
    move(v, from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps);
    if (step) step();
  }
  up(v, to.x, to.y);
  // The first match in list order wins, so an earlier shape with the same observer and type would
  // be returned instead of the new one.
  for (CGRcore *s : shapes(v))
    if (s->GetObserver() == observer && s->GetType() == tool) return s;
  return nullptr;
}

CGRcore *MeasureTest::makeMeasured(View &v, CIrc *tile, int type,
                                   const std::vector<GRpoint> &points, GRshapeObserver *observer) {
  GRviewKeyList keys;
  keys.AddTail(keyOf(tile));
  // The first point seeds the shape, so the list must not be empty.
  CGRcore *s = v.mgr->CreateShape(type, keys, FALSE, TRUE, points[0].x, points[0].y);
  if (!s) return nullptr;
  s->SetAllImages(FALSE);
  // A polygon-like shape takes its whole point list at once and must be marked complete; others
  // have their points set by index.
  if (auto *poly = DYNAMIC_DOWNCAST(CGRcorePoly, s)) {
    poly->m_points.assign(points.begin(), points.end());
    poly->MarkComplete();
  } else {
    int i = 0;
    for (GRpoint p : points) s->SetPoint(i++, p);
  }
  s->RedrawOtherTwins(nullptr);
  observer->Attach(s);
  s->SetObserver(observer);
  // Sent last, once the observer is set and the points are final.
  s->Notify(GReventGeometry);
  return s;
}

std::vector<CGRcore *> MeasureTest::shapes(View &v) {
  std::vector<CGRcore *> all;
  for (POSITION p = v.mgr->m_shapes.GetHeadPosition(); p;)
    all.push_back(static_cast<CGRcore *>(v.mgr->m_shapes.GetNext(p)));
  return all;
}

}  // namespace measuretest
