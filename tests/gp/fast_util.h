// Shared by the fast-path identity tests: random arrays and tables, the
// render settings put back after each run, and the comparison of every
// vector level and thread count against the forced scalar run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lut_util.h"

namespace gpfast {

// Puts the scalar switch, the thread count and the level cap back to their
// defaults when it goes out of scope.
struct RenderSettings {
  RenderSettings() = default;
  RenderSettings(const RenderSettings&) = delete;
  RenderSettings& operator=(const RenderSettings&) = delete;
  ~RenderSettings();
};

// A w x h array of random bytes.
GParray* randomArray(int type, int32_t w, int32_t h, std::mt19937& rng);
// A one-dimensional table of n random entries.
GParray* randomLut(int type, int64_t n, std::mt19937& rng);

// Runs makeNode into a w x h destination of dstType, as a view one column
// and one row in from a canary-filled parent when inView; returns every byte
// of the destination (or of its parent) and the status in *status.
using MakeNode = GPdataNode* (*)(const void* ctx);
std::vector<uint8_t> renderBytes(int dstType, int w, int h, bool inView, MakeNode makeNode,
                                 const void* ctx, int* status);

// A case's label with its table, source and destination types and layout.
std::string comboLabel(const std::string& what, int lutType, int srcType, int dstType,
                       bool inView);

struct PathOptions {
  // Every vector level up to the processor's, else only the default one.
  bool everyLevel = true;
  // The scalar run must succeed; otherwise the statuses only have to agree.
  bool referenceSucceeds = true;
  // Thread counts run for calls too small to be split into bands.
  std::vector<int> smallCallThreads = {1, 2, 3, 8};
};

// The forced scalar run, then each level on 1, 2, 3 and 8 threads, must give
// the same status and the same bytes; stops at the first difference.
void expectSameOnEveryPath(int dstType, int w, int h, bool inView, MakeNode makeNode,
                           const void* ctx, const std::string& what, const PathOptions& options);

template <class Make>
void expectSameOnEveryPath(int dstType, int w, int h, bool inView, const Make& makeNode,
                           const std::string& what, const PathOptions& options = {}) {
  const MakeNode call = [](const void* ctx) -> GPdataNode* {
    return (*static_cast<const Make*>(ctx))();
  };
  expectSameOnEveryPath(dstType, w, h, inView, call, &makeNode, what, options);
}

}  // namespace gpfast
