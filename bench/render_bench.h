// Shared by the render benchmarks and their DCMTK counterpart: the test
// frame's values, the hook that registers the DCMTK steps and the main.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace renderbench {

// Runs the registered benchmarks, short by default: minTimeOption
// ("--benchmark_min_time=0.1") goes first on the line, so one given later
// overrides it.
inline int runBenchmarks(int argc, char **argv, const char *minTimeOption) {
  std::string minTime = minTimeOption;
  std::vector<char *> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), minTime.data());
  int n = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A CT-like frame element: -1024 .. 3071, noise-like so no branch or cache
// pattern flatters a kernel.
inline int16_t ctValue(int64_t i) {
  return int16_t(int32_t((uint32_t(i) * 2654435761u) >> 20) - 1024);
}

// The 8-bit table of the benchmark maps ct + 1024 linearly onto 0 .. 255:
// a window of this centre and width in DCMTK's terms.
constexpr double kWindowCentre = 1024.0;
constexpr double kWindowWidth = 4096.0;

// Registers DCMTK's window/level of the 512 x 512 frame and its
// interpolated scaling to 1024 x 1024 plus window/level; each run stores
// its seconds per iteration in *windowLevel and *scaled.
void registerDcmtk(double *windowLevel, double *scaled);
// The scaling turned by 90 degrees before window/level.
void registerDcmtkTurned(double *turned);

}  // namespace renderbench
