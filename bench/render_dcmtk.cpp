// DCMTK's side of the render benchmark: the same 512 x 512 CT frame, made
// once as an in-memory dataset and image, turned into 8-bit display values
// by window/level, and scaled to 1024 x 1024 with bilinear magnification
// (createScaledImage interpolation 3) before window/level. The output goes
// into our own buffer and the window width alternates, so every iteration
// recomputes the values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "bench/render_bench.h"

namespace {

constexpr int kSide = 512;
constexpr int kScaled = 1024;
constexpr int kBilinear = 3;

struct Frame {
  DcmDataset ds;
  std::unique_ptr<DicomImage> image;
  bool ok = false;
  Frame() {
    std::vector<Uint16> px(size_t(kSide) * kSide);
    for (size_t i = 0; i < px.size(); ++i) px[i] = Uint16(renderbench::ctValue(int64_t(i)));
    ok = ds.putAndInsertUint16(DCM_SamplesPerPixel, 1).good() &&
         ds.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2").good() &&
         ds.putAndInsertUint16(DCM_Rows, kSide).good() &&
         ds.putAndInsertUint16(DCM_Columns, kSide).good() &&
         ds.putAndInsertUint16(DCM_BitsAllocated, 16).good() &&
         ds.putAndInsertUint16(DCM_BitsStored, 16).good() &&
         ds.putAndInsertUint16(DCM_HighBit, 15).good() &&
         ds.putAndInsertUint16(DCM_PixelRepresentation, 1).good() &&
         ds.putAndInsertUint16Array(DCM_PixelData, px.data(), static_cast<unsigned long>(px.size())).good();
    if (!ok) return;
    image.reset(new DicomImage(&ds, EXS_LittleEndianExplicit));
    ok = image->getStatus() == EIS_Normal;
  }
};

// The two widths alternate so a cached result cannot serve an iteration.
double width(int64_t k) {
  return k & 1 ? renderbench::kWindowWidth - 96 : renderbench::kWindowWidth;
}

// Runs step(k) per iteration, stores the seconds per iteration and reports
// destination pixels per nanosecond.
template <class F> void timed(benchmark::State& st, double* store, int64_t pixels, F&& step) {
  int64_t k = 0;
  // One untimed call first, as on our side.
  if (!step(k++)) {
    st.SkipWithError("DCMTK step failed");
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : st) {
    if (!step(k++)) {
      st.SkipWithError("DCMTK step failed");
      return;
    }
  }
  const double sec =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
      double(st.iterations() > 0 ? st.iterations() : 1);
  *store = sec;
  st.SetItemsProcessed(int64_t(st.iterations()) * pixels);
  st.counters["px_per_ns"] = double(pixels) / (sec * 1e9);
}

Frame* frame() {
  static Frame f;
  return f.ok ? &f : nullptr;
}

void windowLevel(benchmark::State& st, double* store) {
  Frame* f = frame();
  if (!f) {
    st.SkipWithError("DCMTK image not made");
    return;
  }
  std::vector<Uint8> out(size_t(kSide) * kSide);
  timed(st, store, int64_t(out.size()), [&](int64_t k) {
    f->image->setWindow(renderbench::kWindowCentre, width(k));
    const int r = f->image->getOutputData(out.data(), out.size(), 8);
    benchmark::DoNotOptimize(out.data());
    return r != 0;
  });
}

// With turn, the scaled picture is turned by 90 degrees before window/level.
void scaled(benchmark::State& st, double* store, bool turn) {
  Frame* f = frame();
  if (!f) {
    st.SkipWithError("DCMTK image not made");
    return;
  }
  std::vector<Uint8> out(size_t(kScaled) * kScaled);
  timed(st, store, int64_t(out.size()), [&](int64_t k) {
    std::unique_ptr<DicomImage> s(f->image->createScaledImage(
        static_cast<unsigned long>(kScaled), static_cast<unsigned long>(kScaled), kBilinear));
    if (s && turn) s.reset(s->getStatus() == EIS_Normal ? s->createRotatedImage(90) : nullptr);
    if (!s || s->getStatus() != EIS_Normal) return false;
    s->setWindow(renderbench::kWindowCentre, width(k));
    const int r = s->getOutputData(out.data(), out.size(), 8);
    benchmark::DoNotOptimize(out.data());
    return r != 0;
  });
}

}  // namespace

namespace renderbench {

void registerDcmtkTurned(double* store) {
  benchmark::RegisterBenchmark("DCMTK/ScaleTurnWindowLevel/512to1024",
                               [store](benchmark::State& st) { scaled(st, store, true); })
      ->ArgName("threads")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}


void registerDcmtk(double* windowLevelStore, double* scaledStore) {
  // DCMTK draws on one thread; threads:1 keeps the names in step with ours.
  benchmark::RegisterBenchmark("DCMTK/WindowLevel/512", [windowLevelStore](benchmark::State& st) {
    windowLevel(st, windowLevelStore);
  })->ArgName("threads")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(
      "DCMTK/ScaleBilinearWindowLevel/512to1024",
      [scaledStore](benchmark::State& st) { scaled(st, scaledStore, false); })
      ->ArgName("threads")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace renderbench
