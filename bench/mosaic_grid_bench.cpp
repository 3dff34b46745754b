// The mosaic tile grid on 5,000 tiles (a 10-phase series of 500 positions,
// frames added in shuffled order): Relayout between two key pairs, and
// ArrangeByPhase from the display order. Target: under 50 ms each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/viewer/grid_fakes.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

constexpr int kPositions = 500;
constexpr int kPhases = 10;

struct Series {
  Series() {
    image = new gridfakes::GridImage;
    std::vector<gridfakes::GridFrame *> frames;
    for (int phase = 0; phase < kPhases; ++phase)
      for (int z = 0; z < kPositions; ++z)
        frames.push_back(image->Add(float(z) * 1.5f, uint32_t(phase * kPositions + z + 1),
                                    uint32_t(phase * kPositions + z)));
    std::shuffle(frames.begin(), frames.end(), std::mt19937(5));
    grid = new CMMmosaicGrid;
    grid->SetLayout(MM_SORT_NUMBER, -1, nullptr);
    for (auto *f : frames) {
      CIrc *tile = new CIrc(f);
      grid->AddTile(tile, nullptr, nullptr, nullptr, nullptr);
      tile->Release();
    }
  }
  ~Series() {
    grid->Release();
    image->Release();
  }
  gridfakes::GridImage *image;
  CMMmosaicGrid *grid;
};

void BM_Relayout(benchmark::State &state) {
  Series s;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    // Both key pairs sort by two keys and cut columns.
    if (flip)
      s.grid->SetLayout(MM_SORT_SLICE_POSITION, MM_SORT_IMAGE_NUMBER, nullptr);
    else
      s.grid->SetLayout(MM_SORT_IMAGE_NUMBER, MM_SORT_SLICE_POSITION, nullptr);
  }
  state.counters["tiles"] = s.grid->GetTileCount();
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);

void BM_ArrangeByPhase(benchmark::State &state) {
  Series s;
  for (auto _ : state) {
    state.PauseTiming();
    s.grid->SetLayout(MM_SORT_NUMBER, MM_SORT_IMAGE_NUMBER, nullptr);
    state.ResumeTiming();
    if (!s.grid->ArrangeByPhase()) state.SkipWithError("not arranged");
  }
  state.counters["columns"] = double(s.grid->GetCount());
}
BENCHMARK(BM_ArrangeByPhase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
