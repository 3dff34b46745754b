/*
 * Runs one render node first in scalar mode, then at the requested vector levels and thread
 * counts, and requires the same status and bytes each time. Each run builds a new node and
 * evaluates it into a freshly filled destination whose whole parent array is compared, so stray
 * writes in a view's border count as differences. The render settings are global, so a guard
 * object resets them on leaving.
 */
#include "fast_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gp/GPfastRender.h"

namespace gpfast {

using namespace gpl;

// Sets fixed values, not those in force before, so an inner guard also undoes settings made by an
// enclosing test.
RenderSettings::~RenderSettings() {
  GPrenderSetScalar(false);
  GPrenderSetThreads(0);
  GPrenderSetIsaCap(-1);
}

GParray* randomArray(int type, int32_t w, int32_t h, std::mt19937& rng) {
  GParray* a = make(type, {w, h});
  auto* p = static_cast<uint8_t*>(a->data);
  const int64_t n = a->ElementCount() * widthOf(type);
  // One generator draw per byte: changing an array's size or type changes the data of all later
  // cases sharing the generator.
  for (int64_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
  return a;
}

GParray* randomLut(int type, int64_t n, std::mt19937& rng) {
  GParray* a = make(type, {int32_t(n)});
  auto* p = static_cast<uint8_t*>(a->data);
  for (int64_t i = 0; i < n * widthOf(type); ++i) p[i] = uint8_t(rng());
  return a;
}

std::string comboLabel(const std::string& what, int lutType, int srcType, int dstType,
                       bool inView) {
  return what + " lut " + std::to_string(lutType) + " src " + std::to_string(srcType) + " dst " +
         std::to_string(dstType) + (inView ? " view" : "");
}

std::vector<uint8_t> renderBytes(int dstType, int w, int h, bool inView, MakeNode makeNode,
                                 const void* ctx, int* status) {
  GParray* parent = make(dstType, {w + (inView ? 3 : 0), h + (inView ? 2 : 0)});
  const int64_t bytes = parent->ElementCount() * widthOf(dstType);
  std::memset(parent->data, 0xA5, size_t(bytes));
  // The view leaves one column to the left, two to the right, and one row above and below. For 64
  // one-byte pixels a parent row is 67 bytes, so the view starts at byte 68.
  GParray* dst = inView ? view(parent, 1, 1, w, h) : parent;
  *status = evalInto(dst, makeNode(ctx));
  const auto* p = static_cast<const uint8_t*>(parent->data);
  std::vector<uint8_t> out(p, p + bytes);
  // Without a view dst is the parent itself, and deleting both would free it twice.
  if (inView) delete dst;
  delete parent;
  return out;
}

void expectSameOnEveryPath(int dstType, int w, int h, bool inView, MakeNode makeNode,
                           const void* ctx, const std::string& what, const PathOptions& options) {
  RenderSettings restore;
  GPrenderSetScalar(true);
  int st = -1;
  const std::vector<uint8_t> ref = renderBytes(dstType, w, h, inView, makeNode, ctx, &st);
  if (options.referenceSucceeds) {
    // A failed assertion leaves only this function, so the caller goes on to its next case.
    ASSERT_EQ(st, 0) << what;
  }
  GPrenderSetScalar(false);
  const bool small = int64_t(w) * h < GP_RENDER_MIN_PIXELS;
  const std::vector<int>& smallThreads = options.smallCallThreads;
  // Without every level, one pass at the default (the processor's own).
  const int top = options.everyLevel ? GPrenderCpuIsa() : 0;
  for (int level = 0; level <= top; ++level) {
    // Skipped when one pass is wanted; otherwise level 0 would cap that pass.
    if (options.everyLevel) GPrenderSetIsaCap(level);
    const std::string at = options.everyLevel ? " level " + std::to_string(level) : "";
    for (int threads : {1, 2, 3, 8}) {
      // Calls too small to be split run on one thread whatever the setting.
      if (small && std::find(smallThreads.begin(), smallThreads.end(), threads) ==
                       smallThreads.end())
        continue;
      GPrenderSetThreads(threads);
      int s = -2;
      const std::vector<uint8_t> got = renderBytes(dstType, w, h, inView, makeNode, ctx, &s);
      // When the reference may fail, the fast paths must fail with the same status and leave the
      // same bytes.
      ASSERT_EQ(s, st) << what << at << " threads " << threads;
      size_t diff = 0;
      while (diff < got.size() && got[diff] == ref[diff]) ++diff;
      ASSERT_TRUE(got == ref) << what << at << " threads " << threads
                              << " first difference at byte " << diff;
    }
  }
}

}  // namespace gpfast
