// Statistics of a 1000 x 1000 ellipse on a 2048 x 2048 unsigned 16-bit
// frame: the region's mask, the region object, moments, extrema and the
// deviation, as a label recomputation does them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gp/GPobject.h"
#include "graphics/GRrect.h"
#include "platform/mfc/afxgdi.h"
#include "viewer/interact/MMregionStats.h"

namespace {

constexpr int kSide = 2048;
constexpr double kEllipseFrom = 500, kEllipseTo = 1500;

void BM_EllipseStatistics(benchmark::State &st) {
  GPobject *image = GPnewObject(GP_KIND_IMAGE, "Frame");
  GPallocObject(image, kSide, kSide, 0, 1, 'S', 0.0);
  auto *p = static_cast<uint16_t *>(GPgetData(image));
  for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) p[i] = uint16_t((i * 2654435761u) >> 20);
  CGRcoreEllipse ellipse;
  ellipse.m_points[0] = {kEllipseFrom, kEllipseFrom};
  ellipse.m_points[1] = {kEllipseTo, kEllipseTo};
  MMregionStatistics s;
  for (auto _ : st) {
    if (!MMcomputeRegionStatistics(&ellipse, image, 1.0, -1024.0, &s)) st.SkipWithError("failed");
    benchmark::DoNotOptimize(s.standardDeviation);
  }
  st.counters["pixels"] = s.count;
  GPfreeObject(image);
}
BENCHMARK(BM_EllipseStatistics)->Unit(benchmark::kMillisecond);

// The region object alone: mask, DIB fill, runs.
void BM_EllipseRegion(benchmark::State &st) {
  CGRcoreEllipse ellipse;
  ellipse.m_points[0] = {kEllipseFrom, kEllipseFrom};
  ellipse.m_points[1] = {kEllipseTo, kEllipseTo};
  for (auto _ : st) {
    CRgn region;
    BOOL area = FALSE;
    ellipse.GetRegion(region, area);
    GPobject *roi = GPnewObject(GP_KIND_ROI, "Roi");
    const HRGN regions[1] = {region};
    if (MMbuildRoiFromRegions(regions, 1, kSide, kSide, roi)) st.SkipWithError("failed");
    GPfreeObject(roi);
  }
}
BENCHMARK(BM_EllipseRegion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
