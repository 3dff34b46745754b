// What a tile render costs beyond the engine step inside it, in one run so
// the ratios hold on a busy machine:
//  (a) GPreSizeLut alone for each geometry below (the composed 32-bit table
//      into a view of the bitmap), and for the cine pass over its 100
//      frames in turn (neither side then reads a frame from the cache);
//  (b) CIrc::Render in steady state of a 512 x 512 signed 16-bit CT frame
//      (stored range 4096): integer bilinear into 1024 x 1024 and into a
//      1920 x 1080 window of the frame zoomed to 2150, nearest neighbour at
//      zoom 1, turned by 90 degrees, with a shutter and an overlay plane;
//  (c) the same after a window change (4096- and 65536-entry tables) and a
//      cine pass over 100 frames with different minima;
//  (d) a 3840 x 2160 mosaic of 4 x 4 tiles re-rendered after a window change;
//  (e) DCMTK's window/level, scaling with window/level and the same turned.
// Counters: vs_step (time over (a) of the same geometry), over_us (time
// minus (a), microseconds), vs_dcmtk where DCMTK does the same work. Steps
// run on one core (threads:1) and, for the mosaic, on all (threads:0); the
// counters of one core use its thread's CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ct_frame.h"
#include "bench/render_bench.h"
#include "dicom/DCODpresentationState.h"
#include "gp/GPfastRender.h"
#include "gp/GPobject.h"
#include "gp/GPresizeLut.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMrenderContext.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

using Clock = std::chrono::steady_clock;

using renderbench::BenchFrame;
using renderbench::ctFrame;
using renderbench::kSide;
using renderbench::kStoredMax;
using renderbench::kStoredMin;
constexpr int32_t kBilinearInt = 3;
constexpr int32_t kTurn90 = 3;  // orientation state: 90 degrees clockwise

// Seconds per iteration of each (a) step, by name; DCMTK's.
std::map<std::string, double> gStep;
double gDcmtkWindowLevel = 0, gDcmtkScaled = 0, gDcmtkTurned = 0;

// Seconds on a clock: with one thread the calling thread's CPU time, so the
// ratios hold while other work shares the core; with the kernels' bands on
// other threads, wall time.
double clockSeconds(bool cpu) {
  if (cpu) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// One render geometry: a destination of width x height showing the frame
// at zoom, centred, turned as given.
struct Geometry {
  std::string name;
  int32_t width, height;
  float zoom;
  int32_t mode;
  int32_t orientation = 0;
  bool masks = false;  // shutter and overlay plane
};

struct Setup {
  std::unique_ptr<CDIBlayout> dib;
  // The objects the renders keep, as the layout keeps them for its tiles.
  CMMrenderContext context;
  CIrc *tile = nullptr;
  DCODpresentationState *state = nullptr;
  ~Setup() {
    if (tile) tile->Release();
    if (state) RefObjectRelease(state);
  }
};

void setWindow(CIrc *tile, float centre, float width) {
  CMMwindowLevel *w = new CMMwindowLevel;
  CMMframe *f = tile->GetFrame();
  w->SetDataRange(float(f->GetMinValue()), float(f->GetMaxValue()));
  w->SetCenterWidth(width, centre);
  w->SetType(CMMwindowLevel::TypeCustom);
  tile->SetWindowLevel(w, nullptr, 1);
  w->Release();
}

bool make(const Geometry &g, Setup &s, CMMframe *frame) {
  s.dib = std::make_unique<CDIBlayout>();
  if (!s.dib->CreateDib(g.width, g.height, 0, nullptr)) return false;
  s.tile = new CIrc(frame);
  s.tile->EnsureDisplaySettings();
  s.tile->GetGeometry();
  s.tile->SetRect(RECT{0, 0, g.width, g.height});
  s.tile->InitLuts();
  s.tile->SetZoomMode(MM_ZOOM_FREE);
  s.tile->SetZoom(g.zoom);
  s.tile->SetOrientation(g.orientation);
  s.tile->SetInterpolation(g.mode, 0);
  setWindow(s.tile, 1024, 4096);
  if (g.masks) {
    s.state = new DCODpresentationState;
    s.state->shutterCount = 1;
    s.state->shutters = static_cast<DCODshutter *>(calloc(1, sizeof(DCODshutter)));
    DCODshutter &c = s.state->shutters[0];
    c.shutterShape = 2;
    c.centerX = c.centerY = kSide / 2;
    c.radius = kSide / 2 - 20;
    CMMpresentationStateRef *ref = new CMMpresentationStateRef(s.state);
    s.tile->SetPresentationStateRef(ref);
    ref->Release();
  }
  return true;
}

int32_t render(Setup &s, int32_t flags = 0) {
  const CSize size = s.dib->GetSize();
  RECT region{0, 0, size.cx, size.cy};
  CMMrenderContextScope scope(&s.context);
  return s.tile->Render(s.dib->GetDibImage(), region, 0, 0, 0, flags);
}

// Times body per iteration after one untimed call.
template <class F>
double timed(benchmark::State &st, F &&body) {
  if (!body()) {
    st.SkipWithError("step failed");
    return 0;
  }
  const bool cpu = st.range(0) == 1;
  const double t0 = clockSeconds(cpu);
  for (auto _ : st)
    if (!body()) {
      st.SkipWithError("step failed");
      return 0;
    }
  return (clockSeconds(cpu) - t0) / double(std::max<int64_t>(1, st.iterations()));
}

void report(benchmark::State &st, double sec, double step, double dcmtk = 0) {
  if (step > 0) {
    st.counters["vs_step"] = sec / step;
    st.counters["over_us"] = (sec - step) * 1e6;
  }
  if (dcmtk > 0) st.counters["vs_dcmtk"] = sec / dcmtk;
}

// The cine pass's frames: 100 frames whose minima differ, all inside the
// first one's stored range (one table serves them all). Made once.
std::vector<std::unique_ptr<BenchFrame>> &cineFrames() {
  static std::vector<std::unique_ptr<BenchFrame>> frames = [] {
    std::vector<std::unique_ptr<BenchFrame>> made;
    for (int32_t k = 0; k < 100; ++k)
      made.push_back(std::make_unique<BenchFrame>(k % 7, kStoredMin + k, kStoredMax - k));
    return made;
  }();
  return frames;
}

const std::string kCineStep = "cine100/";

// (a): the engine step the render makes for this geometry, with the same
// table, destination and window, over the frames in turn (the first one
// sets the table); recorded under key.
void engineStepOver(benchmark::State &st, const Geometry &g,
                    const std::vector<BenchFrame *> &frames, const std::string &key) {
  GPrenderSetThreads(int(st.range(0)));
  Setup s;
  if (!make(g, s, frames[0]) || render(s) != MM_RENDER_DRAWN) {
    st.SkipWithError("render failed");
    return;
  }
  CMMwlLutCache *cache = s.tile->GetLutSet()->GetCache();
  GPobject *table = s.tile->GetLutSet()->Compose(cache->GetLut(), cache->GetSerial());
  std::vector<GPobject *> pixels;
  for (BenchFrame *f : frames) pixels.push_back(f->Pixels());
  const POINT origin = s.tile->GetImageOrigin();
  const SIZE zoomed = s.tile->GetZoomedSize();
  GPobject *ulc = GPnewObject(GP_KIND_VECTOR, "ulc"), *size = GPnewObject(GP_KIND_VECTOR, "size");
  GPallocObject(ulc, 2, 0, 0, 1, 'l', 0.0);
  GPallocObject(size, 2, 0, 0, 1, 'l', 0.0);
  int32_t *u = static_cast<int32_t *>(GPgetData(ulc)), *z = static_cast<int32_t *>(GPgetData(size));
  u[0] = std::max(0, -int32_t(origin.x));
  u[1] = std::max(0, -int32_t(origin.y));
  z[0] = zoomed.cx;
  z[1] = zoomed.cy;
  GPobject *dest = s.dib->GetDibImage();
  const int32_t offset = -cache->GetMinStored();
  size_t at = 0;
  const double sec = timed(st, [&] {
    GPobject *source = pixels[at++ % pixels.size()];
    return GPreSizeLut(table, source, dest, ulc, nullptr, size, g.mode, offset) == 0;
  });
  gStep[key] = sec;
  GPfreeObject(size);
  GPfreeObject(ulc);
  for (BenchFrame *f : frames) f->FreePixelImage();
  GPrenderSetThreads(0);
}

void engineStep(benchmark::State &st, const Geometry &g) {
  engineStepOver(st, g, {ctFrame()}, g.name);
}

// (a) for the cine pass: both sides read frames that are not in the cache.
void engineStepCine(benchmark::State &st, const Geometry &g) {
  std::vector<BenchFrame *> frames;
  for (auto &f : cineFrames()) frames.push_back(f.get());
  engineStepOver(st, g, frames, kCineStep + g.name);
}

// (b): steady state.
void steady(benchmark::State &st, const Geometry &g, const double *dcmtk) {
  GPrenderSetThreads(int(st.range(0)));
  Setup s;
  BenchFrame *frame = ctFrame();
  frame->withOverlay = g.masks;
  if (!make(g, s, frame)) {
    st.SkipWithError("setup failed");
    return;
  }
  const double sec = timed(st, [&] { return render(s) == MM_RENDER_DRAWN; });
  frame->withOverlay = false;
  report(st, sec, gStep[g.name], dcmtk ? *dcmtk : 0);
  GPrenderSetThreads(0);
}

// (c): a window change before every render, with a 4096- or 65536-entry
// table.
void afterWindowChange(benchmark::State &st, const Geometry &g, int32_t entries) {
  GPrenderSetThreads(int(st.range(0)));
  Setup s;
  if (!make(g, s, ctFrame()) ||
      (entries != kMMwlLutMedium && !s.tile->GetLutSet()->GetCache()->Allocate(entries))) {
    st.SkipWithError("setup failed");
    return;
  }
  int64_t k = 0;
  const double sec = timed(st, [&] {
    setWindow(s.tile, 1024, k++ & 1 ? 4000 : 4096);
    return render(s) == MM_RENDER_DRAWN;
  });
  report(st, sec, gStep[g.name]);
  GPrenderSetThreads(0);
}

// (c): 100 frames whose minima differ, one render each; time per frame.
void cine(benchmark::State &st, const Geometry &g) {
  GPrenderSetThreads(int(st.range(0)));
  std::vector<std::unique_ptr<BenchFrame>> &frames = cineFrames();
  Setup s;
  if (!make(g, s, frames[0].get())) {
    st.SkipWithError("setup failed");
    return;
  }
  size_t at = 0;
  const double sec = timed(st, [&] {
    s.tile->SetFrame(frames[at++ % frames.size()].get());
    return render(s) == MM_RENDER_DRAWN;
  });
  report(st, sec, gStep[kCineStep + g.name]);
  s.tile->SetFrame(nullptr);
  GPrenderSetThreads(0);
}

// (d): 4 x 4 linked tiles over a 3840 x 2160 bitmap, all re-rendered after a
// window change. vs_step is over the sum of the 16 tiles' engine steps.
void mosaic(benchmark::State &st) {
  GPrenderSetThreads(int(st.range(0)));
  CDIBlayout dib;
  CMMlayoutPattern *pattern = new CMMlayoutPattern;
  pattern->SetGrid(4, 4);
  dib.SetLayoutPattern(pattern, 0);
  pattern->Release();
  CMMircList *list = new CMMircList;
  CIrc *first = new CIrc(ctFrame());
  first->EnsureDisplaySettings();
  first->GetGeometry();
  first->InitLuts();
  first->SetInterpolation(kBilinearInt, 0);
  setWindow(first, 1024, 4096);
  list->AddTailRef(first);
  CIrcCopyOptions link;
  link.shareLutSet = link.shareWindowLevel = link.shareDisplaySettings = 1;
  for (int i = 1; i < 16; ++i) {
    CIrc *copy = first->Clone(ctFrame(), 0, link);
    list->AddTailRef(copy);
    copy->Release();
  }
  bool ok = dib.Resize(3840, 2160, CDIBlayout::kTileGap, 0, list, 1, nullptr) == 1;
  dib.IndexTiles();
  list->Release();
  // The sum of (a) over the 16 tiles, each into its own part of the bitmap
  // (all of one size and one frame), measured here.
  double stepSum = 0;
  {
    CIrc *t = dib.GetTileIrc(1);
    RECT region = dib.GetTileRect(1);
    ok = ok && t->Render(dib.GetDibImage(), region, 0, 0, 0, 0) == MM_RENDER_DRAWN;
    CMMwlLutCache *cache = t->GetLutSet()->GetCache();
    GPobject *table = t->GetLutSet()->Compose(cache->GetLut(), cache->GetSerial());
    const SIZE zoomed = t->GetZoomedSize();
    const POINT origin = t->GetImageOrigin();
    GPobject *ulc =
        MMnewPointVector("ulc", std::max(0, -int32_t(origin.x)), std::max(0, -int32_t(origin.y)));
    GPobject *size = MMnewPointVector("size", zoomed.cx, zoomed.cy);
    std::vector<GPobject *> parts;
    for (int i = 1; ok && i <= 16; ++i) {
      const RECT r = dib.GetTileRect(i);
      const int32_t l = r.left + std::max(0, int32_t(origin.x)),
                    tp = r.top + std::max(0, int32_t(origin.y));
      const int32_t w = std::min<int32_t>(zoomed.cx, r.right - r.left),
                    h = std::min<int32_t>(zoomed.cy, r.bottom - r.top);
      GPobject *ul = MMnewPointVector("ul", l + 1, tp + 1),
               *lr = MMnewPointVector("lr", l + w, tp + h);
      GPobject *sub = GPnewObject(GP_KIND_IMAGE, "sub");
      ok = ul && lr && sub && GPsubImage(ul, lr, dib.GetDibImage(), sub) == 0;
      parts.insert(parts.end(), {sub, lr, ul});
    }
    GPobject *pixels = ctFrame()->Pixels();
    const int32_t offset = -cache->GetMinStored();
    const int rounds = 10;
    const bool cpu = st.range(0) == 1;
    const double t0 = clockSeconds(cpu);
    for (int k = 0; ok && k < rounds; ++k)
      for (size_t i = 0; ok && i < parts.size(); i += 3)
        ok = GPreSizeLut(table, pixels, parts[i], ulc, nullptr, size, kBilinearInt, offset) == 0;
    stepSum = (clockSeconds(cpu) - t0) / rounds;
    ctFrame()->FreePixelImage();
    for (GPobject *o : parts)
      if (o) GPfreeObject(o);
    GPfreeObject(size);
    GPfreeObject(ulc);
  }
  if (!ok) {
    st.SkipWithError("mosaic setup failed");
    return;
  }
  int64_t k = 0;
  const double sec = timed(st, [&] {
    setWindow(dib.GetTileIrc(1), 1024, k++ & 1 ? 4000 : 4096);
    // Linked tiles share the window object: the first one's change is theirs.
    return dib.RenderAllTiles(nullptr, 0, 1, 0, 0) == 0;
  });
  st.counters["step_sum_us"] = stepSum * 1e6;
  report(st, sec, stepSum);
  GPrenderSetThreads(0);
}

void registerAll() {
  using benchmark::kMicrosecond;
  auto threads = [](benchmark::internal::Benchmark *b) {
    return b->ArgName("threads")->Arg(1)->UseRealTime()->Unit(kMicrosecond);
  };
#ifdef QY_BENCH_DCMTK
  renderbench::registerDcmtk(&gDcmtkWindowLevel, &gDcmtkScaled);
  renderbench::registerDcmtkTurned(&gDcmtkTurned);
#endif
  const float zoom2150 = 2150.0f / kSide;
  const std::vector<std::pair<Geometry, const double *>> geometries = {
      {{"bilinear/1024", 1024, 1024, 2.0f, kBilinearInt}, &gDcmtkScaled},
      {{"bilinear/window1920x1080", 1920, 1080, zoom2150, kBilinearInt}, nullptr},
      {{"nearest/512", 512, 512, 1.0f, 0}, &gDcmtkWindowLevel},
      {{"bilinear/1024/turned90", 1024, 1024, 2.0f, kBilinearInt, kTurn90}, &gDcmtkTurned},
      {{"bilinear/1024/shutter_overlay", 1024, 1024, 2.0f, kBilinearInt, 0, true}, nullptr},
  };
  for (const auto &[g, dcmtk] : geometries)
    threads(benchmark::RegisterBenchmark(("EngineStep/" + g.name).c_str(),
                                         [g](benchmark::State &st) { engineStep(st, g); }));
  for (const auto &[g, dcmtk] : geometries) {
    const double *d = dcmtk;
    threads(benchmark::RegisterBenchmark(("Render/" + g.name).c_str(),
                                         [g, d](benchmark::State &st) { steady(st, g, d); }));
  }
  const Geometry &base = geometries[0].first;
  for (int32_t entries : {kMMwlLutMedium, kMMwlLutLarge})
    threads(benchmark::RegisterBenchmark(
        ("RenderAfterWindowChange/" + std::to_string(entries) + "/" + base.name).c_str(),
        [base, entries](benchmark::State &st) { afterWindowChange(st, base, entries); }));
  threads(benchmark::RegisterBenchmark(("EngineStep/" + kCineStep + base.name).c_str(),
                                       [base](benchmark::State &st) { engineStepCine(st, base); }));
  threads(benchmark::RegisterBenchmark(("Cine100/" + base.name).c_str(),
                                       [base](benchmark::State &st) { cine(st, base); }));
  benchmark::RegisterBenchmark("Mosaic4K/4x4/afterWindowChange", mosaic)
      ->ArgName("threads")
      ->Arg(1)
      ->Arg(0)
      ->UseRealTime()
      ->Unit(kMicrosecond);
}

}  // namespace

int main(int argc, char **argv) {
  registerAll();
  return renderbench::runBenchmarks(argc, argv, "--benchmark_min_time=0.2");
}
