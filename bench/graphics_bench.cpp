// What a mouse move costs the annotation core: a 5,000-point free-hand
// curve drawn with the button held (its hit region rebuilt on every point,
// its twins in the other frames re-synced on every point), and hover hit
// tests over a frame holding 1,000 shapes. Times are per mouse move.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "graphics/GRmanager.h"
#include "graphics/GRpoly.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"

namespace {

constexpr int kLastMoves = 100;
constexpr int kCurvePoints = 5000, kImage = 512, kTile = 256, kShapes = 1000;

struct Display {
  int32_t id;
};

void keyCallback(GRviewKey *key, int code, void *out, int) {
  auto *d = static_cast<Display *>(key->display);
  if (code == GRqueryImageId) *static_cast<int32_t *>(out) = d->id;
  if (code == GRqueryOrientation) *static_cast<int32_t *>(out) = 0;
  if (code == GRqueryImage) *static_cast<void **>(out) = d;
}

// A manager without an owner window over `frames` tiles in a row, each
// showing the whole image at half size.
class Scene {
 public:
  explicit Scene(int frames) : m_displays(frames) {
    GRinitLibrary();
    GRsetViewKeyCallback(keyCallback);
    GRsetCreateForAllImages(TRUE);
    GRsetDropToolAfterShape(TRUE);
    m_mgr = new CGRmanager;
    m_mgr->SetOwner(nullptr, kImage, kImage);
    GRviewKeyList keys;
    GRplacementMap placements;
    for (int i = 0; i < frames; ++i) {
      m_displays[i].id = 1 + i;
      GRviewKey key;
      key.Set(&m_displays[i]);
      keys.AddTail(key);
      RECT tile{i * kTile, 0, (i + 1) * kTile, kTile};
      placements[key] = GRframeGeometry{tile, tile};
    }
    m_mgr->SetViewKeysAndSync(keys);
    m_mgr->UpdateFrames(placements);
  }
  ~Scene() {
    m_mgr->Release();
    GRsetCreateForAllImages(FALSE);
    GRsetViewKeyCallback(nullptr);
    GRexitLibrary();
  }
  CGRmanager &mgr() { return *m_mgr; }

 private:
  std::vector<Display> m_displays;
  CGRmanager *m_mgr = nullptr;
};

// A spiral inside the first tile, one window point per mouse move.
POINT spiral(int i) {
  double t = i * 0.02, r = 20 + 100.0 * i / kCurvePoints;
  return {kTile / 2 + static_cast<int>(r * std::cos(t)),
          kTile / 2 + static_cast<int>(r * std::sin(t))};
}

void BM_FreeHandPointByPoint(benchmark::State &st) {
  Scene scene(static_cast<int>(st.range(0)));
  CGRmanager &mgr = scene.mgr();
  CWnd none;
  double lastMoves = 0;
  for (auto _ : st) {
    mgr.SelectTool(GRshapeFreeHandLine, FALSE);
    POINT p = spiral(0);
    mgr.OnLButtonDown(&none, MK_LBUTTON, p.x, p.y);
    auto lastStart = std::chrono::steady_clock::now();
    for (int i = 1; i < kCurvePoints; ++i) {
      if (i == kCurvePoints - kLastMoves) lastStart = std::chrono::steady_clock::now();
      p = spiral(i);
      mgr.OnMouseMove(&none, MK_LBUTTON, p.x, p.y);
    }
    lastMoves = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastStart).count();
    mgr.OnLButtonUp(&none, 0, p.x, p.y);
    mgr.OnLButtonDblClk(&none, 0, p.x, p.y);
    st.PauseTiming();
    auto *curve = static_cast<CGRcore *>(mgr.m_shapes.GetTail());
    if (curve->GetPointCount() < kCurvePoints) st.SkipWithError("points were lost");
    mgr.RemoveAllShapes(nullptr);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kCurvePoints);
  st.counters["per_move"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kCurvePoints,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The dearest moves: the last ones, over the longest curve.
  st.counters["last_moves_ms"] = lastMoves / kLastMoves * 1e3;
}
BENCHMARK(BM_FreeHandPointByPoint)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HoverOverThousandShapes(benchmark::State &st) {
  Scene scene(1);
  CGRmanager &mgr = scene.mgr();
  const GRviewKeyList &keys = mgr.m_keys;
  const int types[] = {GRshapeRect, GRshapeEllipse, GRshapePolygon, GRshapePolyline,
                       GRshapeLine, GRshapePoint,   GRshapeAngle,   GRshapeParallelLines};
  for (int i = 0; i < kShapes; ++i) {
    double x = (i * 37) % (kImage - 40), y = (i * 91) % (kImage - 40);
    CGRcore *s = mgr.CreateShape(types[i % 8], keys, TRUE, TRUE, x, y);
    if (!s) continue;
    GRpoint p{x + 30, y + 20};
    s->AddPoint(p);
    GRpoint q{x + 10, y + 35};
    s->AddPoint(q);
    if (auto *poly = DYNAMIC_DOWNCAST(CGRcorePoly, s)) poly->MarkComplete();
    s->RedrawOtherTwins(nullptr);
  }
  CWnd none;
  int i = 0;
  for (auto _ : st) {
    POINT p = spiral(i++ % kCurvePoints);
    benchmark::DoNotOptimize(mgr.OnMouseMove(&none, 0, p.x, p.y));
  }
  st.counters["per_move"] =
      benchmark::Counter(static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HoverOverThousandShapes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
