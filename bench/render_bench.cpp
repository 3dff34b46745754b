// The tile render step against memory bandwidth and against DCMTK, in one
// run so the ratios hold on a busy machine:
//  - a 1 GiB copy, best of ten (other work only ever slows a round), on one
//    core and split over all cores;
//  - DCMTK's window/level and interpolated scaling (where DCMTK is built in);
//  - GPreSizeLut of a 512 x 512 signed 16-bit CT frame (offset 1024) through
//    a 4096-entry 8-bit table and, into a view, a 32-bit table, to
//    1024 x 1024 and to a 1920 x 1080 window of the frame zoomed to 2150;
//  - a 3000 x 2500 CR shrunk to 750 x 625, nearest neighbour onto 4096 x 4096
//    and the offset lookup on 512 and 4096 square frames;
//  - 64 x 64 tiles on the scalar reference path and on the fast path.
// Every render step runs on one thread and on all cores (threads:1 and
// threads:0), real time. Counters: px_per_ns (destination pixels), bw_frac
// (bytes read once plus bytes written, per second, over the copy's read plus
// written rate of the same core count), vs_dcmtk (our time over DCMTK's) and,
// on fast tiles, vs_scalar (over the scalar run just before). The copies
// and DCMTK run first so the later counters can use them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/render_bench.h"
#include "gp/GParray.h"
#include "gp/GPfastRender.h"
#include "gp/GPgraph.h"
#include "gp/GPobject.h"
#include "gp/GPresizeLut.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read plus written bytes per second of the copies (0 until they ran).
double gCopyOne = 0, gCopyAll = 0;
// DCMTK's seconds per iteration (0 when not run).
double gDcmtkWindowLevel = 0, gDcmtkScaled = 0;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// ---- copy bandwidth ------------------------------------------------------------

void copyBandwidth(benchmark::State& st) {
  const size_t n = size_t(1) << 30;
  const bool all = st.range(0) == 0;
  const unsigned nt = all ? std::max(1u, std::thread::hardware_concurrency()) : 1;
  std::unique_ptr<char[]> a(new char[n]), b(new char[n]);
  const size_t chunk = (n / nt + 4095) & ~size_t(4095);
  auto part = [&](unsigned k, char** to, const char** from, size_t* len) {
    const size_t lo = std::min(n, size_t(k) * chunk), hi = std::min(n, lo + chunk);
    *to = b.get() + lo;
    *from = a.get() + lo;
    *len = hi - lo;
  };
  // Pages are first touched by the thread that copies them, before timing.
  std::barrier sync(std::ptrdiff_t(nt) + 1);
  bool stop = false;
  std::vector<std::thread> workers;
  if (all) {
    for (unsigned k = 0; k < nt; ++k)
      workers.emplace_back([&, k] {
        char* to;
        const char* from;
        size_t len;
        part(k, &to, &from, &len);
        std::memset(const_cast<char*>(from), 1, len);
        std::memset(to, 2, len);
        sync.arrive_and_wait();
        for (;;) {
          sync.arrive_and_wait();  // start
          if (stop) return;
          std::memcpy(to, from, len);
          sync.arrive_and_wait();  // done
        }
      });
    sync.arrive_and_wait();
  } else {
    std::memset(a.get(), 1, n);
    std::memset(b.get(), 2, n);
  }
  double best = 1e30;
  for (auto _ : st) {
    for (int r = 0; r < 10; ++r) {
      const auto t0 = Clock::now();
      if (all) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
      } else {
        std::memcpy(b.get(), a.get(), n);
      }
      benchmark::DoNotOptimize(b.get());
      benchmark::ClobberMemory();
      best = std::min(best, seconds(t0, Clock::now()));
    }
    st.SetIterationTime(best);
  }
  if (all) {
    stop = true;
    sync.arrive_and_wait();
    for (auto& t : workers) t.join();
  }
  (all ? gCopyAll : gCopyOne) = 2.0 * double(n) / best;
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
  st.counters["rw_GBps"] = 2.0 * double(n) / best / 1e9;
}

// ---- operands ------------------------------------------------------------------

GParray* array(int type, std::vector<int32_t> dims) {
  GParray* a = new GParray(int(dims.size()), dims.data(), type);
  switch (a->GetElementSize()) {
    case 4: a->GetInts(); break;
    case 2: a->GetShorts(); break;
    default: a->GetBytes(); break;
  }
  return a;
}

// Objects here only borrow their arrays: the array is taken back before the
// object is freed.
GPobject* object(int kind, GParray* a) {
  GPobject* o = GPnewObject(kind, "B");
  o->array = a;
  o->flags &= ~uint32_t(GP_UNALLOCATED);
  GPsetSelection(o, 1, 1);
  return o;
}

void release(GPobject* o) {
  if (!o) return;
  o->array = nullptr;
  GPfreeObject(o);
}

GParray* point(int32_t x, int32_t y) {
  GParray* a = array(GP_l, {2});
  auto* p = reinterpret_cast<int32_t*>(a->GetInts());
  p[0] = x;
  p[1] = y;
  return a;
}

GParray* ctFrame(int w, int h) {
  GParray* a = array(GP_s, {w, h});
  auto* p = reinterpret_cast<int16_t*>(a->GetShorts());
  for (int64_t i = 0; i < a->ElementCount(); ++i) p[i] = renderbench::ctValue(i);
  return a;
}

// A 12-bit radiograph in 16-bit unsigned elements.
GParray* crFrame(int w, int h) {
  GParray* a = array(GP_S, {w, h});
  uint16_t* p = a->GetShorts();
  for (int64_t i = 0; i < a->ElementCount(); ++i) p[i] = uint16_t((uint32_t(i) * 2654435761u) >> 20);
  return a;
}

GParray* table(int type, int n) {
  GParray* a = array(type, {n});
  for (int i = 0; i < n; ++i) {
    if (type == GP_C) a->GetBytes()[i] = uint8_t(i >> 4);
    else a->GetInts()[i] = uint32_t(i) * 0x010101u;
  }
  return a;
}

// Sources and tables made once for the whole run.
struct Sources {
  GParray* ct32 = nullptr;
  GParray* ct64 = nullptr;
  GParray* ct512 = nullptr;
  GParray* ct2048 = nullptr;
  GParray* ct4096 = nullptr;
  GParray* cr = nullptr;
  GParray* lutC = nullptr;
  GParray* lutL = nullptr;
  ~Sources() {
    for (GParray* a : {ct32, ct64, ct512, ct2048, ct4096, cr, lutC, lutL}) delete a;
  }
};
Sources gSrc;

GParray* ct(int n) {
  GParray** slot = n == 32     ? &gSrc.ct32
                   : n == 64   ? &gSrc.ct64
                   : n == 512  ? &gSrc.ct512
                   : n == 2048 ? &gSrc.ct2048
                               : &gSrc.ct4096;
  if (!*slot) *slot = ctFrame(n, n);
  return *slot;
}

GParray* cr() {
  if (!gSrc.cr) gSrc.cr = crFrame(3000, 2500);
  return gSrc.cr;
}

GParray* lut(int type) {
  GParray** slot = type == GP_C ? &gSrc.lutC : &gSrc.lutL;
  if (!*slot) *slot = table(type, 4096);
  return *slot;
}

// A w x h destination: a plain array, or a view at (8, 1) of a parent a
// little larger, so rows lie apart as in a tile of a bigger bitmap.
struct Dest {
  GParray* parent = nullptr;
  GParray* a = nullptr;
  Dest(int type, int w, int h, bool view) {
    if (!view) {
      a = array(type, {w, h});
      return;
    }
    parent = array(type, {w + 16, h + 2});
    std::unique_ptr<GParray> c1(point(8, 1)), c2(point(8 + w - 1, h));
    a = new GParray;
    a->InitSub(parent, c1.get(), c2.get());
  }
  ~Dest() {
    delete a;
    delete parent;
  }
  Dest(const Dest&) = delete;
  Dest& operator=(const Dest&) = delete;
};

// ---- measured steps ------------------------------------------------------------

// Seconds per iteration of a scalar run, by thread argument, for the fast
// run of the same step that follows it.
struct ScalarTimes {
  double sec[2] = {0, 0};
  double& at(int threads) { return sec[threads == 1 ? 0 : 1]; }
};
std::deque<ScalarTimes> gScalarTimes;

struct Step {
  int threads;             // GPrenderSetThreads argument
  int64_t pixels;          // destination pixels
  double bytes = 0;        // read once plus written; 0: no bandwidth figure
  const double* dcmtk = nullptr;
  bool scalar = false;
  ScalarTimes* pair = nullptr;  // scalar: store here; fast: compare
};

// Runs body once per iteration and sets the counters.
template <class F> void measure(benchmark::State& st, const Step& s, F&& body) {
  GPrenderSetThreads(s.threads);
  GPrenderSetScalar(s.scalar);
  // One untimed call first: the destination's pages, the worker pool and
  // any per-call work space are then warm, as in a viewer redrawing a tile.
  if (!body()) {
    GPrenderSetScalar(false);
    st.SkipWithError("render step failed");
    return;
  }
  const auto t0 = Clock::now();
  for (auto _ : st) {
    if (!body()) {
      st.SkipWithError("render step failed");
      break;
    }
  }
  const double sec = seconds(t0, Clock::now()) / double(std::max<int64_t>(1, st.iterations()));
  GPrenderSetScalar(false);
  st.SetItemsProcessed(int64_t(st.iterations()) * s.pixels);
  st.counters["px_per_ns"] = double(s.pixels) / (sec * 1e9);
  const double copy = s.threads == 1 ? gCopyOne : gCopyAll;
  if (s.bytes > 0 && copy > 0) st.counters["bw_frac"] = s.bytes / sec / copy;
  if (s.dcmtk && *s.dcmtk > 0) st.counters["vs_dcmtk"] = sec / *s.dcmtk;
  if (s.pair && s.scalar) s.pair->at(s.threads) = sec;
  if (s.pair && !s.scalar && s.pair->at(s.threads) > 0)
    st.counters["vs_scalar"] = sec / s.pair->at(s.threads);
}

// Where the source maps onto the destination.
struct Geometry {
  enum { Whole, Window, Corners } form = Whole;
  int32_t x0 = 0, y0 = 0;  // window origin, or upper-left corner
  int32_t x1 = 0, y1 = 0;  // zoomed size, or lower-right corner
};

struct LutCase {
  GParray* (*source)() = nullptr;
  int lutType = GP_C;
  int offset = 1024;
  int mode = 0;
  int dw = 0, dh = 0;
  bool view = false;
  Geometry g;
  bool scalar = false;
  ScalarTimes* pair = nullptr;
  bool bandwidth = false;   // report bw_frac (the source is read whole)
  const double* dcmtk = nullptr;
};

void resizeLut(benchmark::State& st, const LutCase& c) {
  GParray* srcArray = c.source();
  Dest out(c.lutType == GP_C ? GP_C : GP_L, c.dw, c.dh, c.view);
  if (out.a->status) {
    st.SkipWithError("destination view refused");
    return;
  }
  GPobject* L = object(GP_KIND_VECTOR, lut(c.lutType));
  GPobject* src = object(GP_KIND_IMAGE, srcArray);
  GPobject* dst = object(GP_KIND_IMAGE, out.a);
  std::unique_ptr<GParray> p0, p1;
  GPobject *ul = nullptr, *second = nullptr;
  if (c.g.form != Geometry::Whole) {
    p0.reset(point(c.g.x0, c.g.y0));
    p1.reset(point(c.g.x1, c.g.y1));
    ul = object(GP_KIND_VECTOR, p0.get());
    second = object(GP_KIND_VECTOR, p1.get());
  }
  GPobject* lr = c.g.form == Geometry::Corners ? second : nullptr;
  GPobject* size = c.g.form == Geometry::Window ? second : nullptr;
  Step s{int(st.range(0)), int64_t(c.dw) * c.dh};
  if (c.bandwidth)
    s.bytes = double(srcArray->ElementCount()) * srcArray->GetElementSize() +
              double(s.pixels) * out.a->GetElementSize();
  s.dcmtk = c.dcmtk;
  s.scalar = c.scalar;
  s.pair = c.pair;
  measure(st, s, [&] {
    const int r = GPreSizeLut(L, src, dst, ul, lr, size, c.mode, c.offset);
    benchmark::DoNotOptimize(out.a->data);
    return r == 0;
  });
  for (GPobject* o : {L, src, dst, ul, second}) release(o);
}

void lookupOffset(benchmark::State& st, int n, const double* dcmtk, bool scalar,
                  ScalarTimes* pair) {
  GParray* src = ct(n);
  Dest out(GP_C, n, n, false);
  Step s{int(st.range(0)), int64_t(n) * n};
  s.bytes = double(s.pixels) * 3;
  s.dcmtk = dcmtk;
  s.scalar = scalar;
  s.pair = pair;
  measure(st, s, [&] {
    GPevaluateInto(out.a, GPmakeLookupTableOffsetNode(src, lut(GP_C), 1024));
    benchmark::DoNotOptimize(out.a->data);
    return out.a->status == 0;
  });
}

// ---- registration --------------------------------------------------------------

benchmark::internal::Benchmark* threads(benchmark::internal::Benchmark* b) {
  return b->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime();
}

void addLut(const std::string& name, const LutCase& c, benchmark::TimeUnit unit) {
  threads(benchmark::RegisterBenchmark(name.c_str(),
                                       [c](benchmark::State& st) { resizeLut(st, c); }))
      ->Unit(unit);
}

GParray* ct32() { return ct(32); }
GParray* ct512() { return ct(512); }
GParray* ct2048() { return ct(2048); }
GParray* ct4096() { return ct(4096); }

void registerAll() {
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Memcpy1GiB", copyBandwidth)
      ->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(kMillisecond);

#ifdef QY_BENCH_DCMTK
  renderbench::registerDcmtk(&gDcmtkWindowLevel, &gDcmtkScaled);
#endif

  // The CT frame into 1024 x 1024 and into the window of its 2150 zoom.
  const Geometry window{Geometry::Window, 115, 535, 2150, 2150};
  for (int lt : {GP_C, GP_L}) {
    const std::string tag = lt == GP_C ? "C" : "L_view";
    for (int mode : {0, 2, 3, 4, 6}) {
      LutCase c;
      c.source = ct512;
      c.lutType = lt;
      c.mode = mode;
      c.view = lt == GP_L;
      c.dw = c.dh = 1024;
      c.bandwidth = mode == 0;
      if (mode == 3) c.dcmtk = &gDcmtkScaled;
      addLut("ResizeLut/" + tag + "/mode" + std::to_string(mode) + "/512to1024", c, kMillisecond);
      c.dw = 1920;
      c.dh = 1080;
      c.g = window;
      c.bandwidth = false;
      c.dcmtk = nullptr;
      addLut("ResizeLut/" + tag + "/mode" + std::to_string(mode) + "/window1920x1080", c,
             kMillisecond);
    }
  }

  // A radiograph shrunk by four: nearest neighbour, and block means (35).
  for (int mode : {3, 35}) {
    LutCase c;
    c.source = cr;
    c.offset = 0;
    c.mode = mode;
    c.dw = 750;
    c.dh = 625;
    addLut("ResizeLut/C/mode" + std::to_string(mode) + "/CR3000x2500to750x625", c, kMillisecond);
  }

  // Nearest neighbour onto 4096 x 4096: the corner form at the same size
  // and a doubling.
  {
    LutCase c;
    c.source = ct4096;
    c.dw = c.dh = 4096;
    c.g = {Geometry::Corners, 0, 0, 4095, 4095};
    c.bandwidth = true;
    addLut("ResizeLut/C/corners/4096to4096", c, kMillisecond);
    c.source = ct2048;
    c.g = {};
    addLut("ResizeLut/C/mode0/2048to4096", c, kMillisecond);
  }

  for (int n : {512, 4096})
    threads(benchmark::RegisterBenchmark(
                ("LookupOffset/" + std::to_string(n)).c_str(),
                [n](benchmark::State& st) {
                  lookupOffset(st, n, n == 512 ? &gDcmtkWindowLevel : nullptr, false, nullptr);
                }))
        ->Unit(n == 512 ? kMicrosecond : kMillisecond);

  // 64 x 64 tiles, each on the scalar reference path and then fast.
  const Geometry tileWindow{Geometry::Window, 115, 535, 2150, 2150};
  for (int mode : {0, 3, 4, 6}) {
    for (bool window : {false, true}) {
      ScalarTimes* pair = &gScalarTimes.emplace_back();
      for (bool scalar : {true, false}) {
        LutCase c;
        c.lutType = GP_L;
        c.view = true;
        c.mode = mode;
        c.dw = c.dh = 64;
        c.scalar = scalar;
        c.pair = pair;
        c.source = window ? ct512 : ct32;
        if (window) c.g = tileWindow;
        addLut("Tile64/L_view/mode" + std::to_string(mode) + (window ? "/window64" : "/32to64") +
                   (scalar ? "/scalar" : "/fast"),
               c, kMicrosecond);
      }
    }
  }
  ScalarTimes* pair = &gScalarTimes.emplace_back();
  for (bool scalar : {true, false})
    threads(benchmark::RegisterBenchmark(
                (std::string("Tile64/LookupOffset/64") + (scalar ? "/scalar" : "/fast")).c_str(),
                [scalar, pair](benchmark::State& st) {
                  lookupOffset(st, 64, nullptr, scalar, pair);
                }))
        ->Unit(kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return renderbench::runBenchmarks(argc, argv, "--benchmark_min_time=0.1");
}
