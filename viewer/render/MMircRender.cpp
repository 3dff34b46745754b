// Turns a tile into pixels of a destination image: the visible part of the
// frame is resampled through one table (window/level composed with the
// display LUT) straight into the covered region of the destination,
// re-oriented there, then overlay planes and display shutters are written.
// Every engine object of a call is freed on every way out.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MM_PLACE_AVX512 1
#endif

#include "dicom/DCODpresentationState.h"
#include "gp/GPobject.h"
#include "gp/GPresize.h"
#include "gp/GPresizeLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPkernel.h"
#include "ui/MMpalette.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMrenderContext.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

// Covered regions this thin draw nothing.
constexpr int32_t kMMminRegionSide = 2;
// Largest DICOM presentation value (16 bits).
constexpr double kMMmaxPValue = 65535.0;
// The grey of a level in the three colour bytes of a 32-bit pixel.
constexpr uint32_t kMMgreyBytes = 0x10101;
// A run of mask pixels: row, first column and length in the covered region.
struct MMmaskRun {
  int32_t row, start, length;
};

// The array of an image whose rows this file writes itself: two
// dimensions, contiguous rows, elements of 1, 2 or 4 bytes; else null.
GParray *placeable(GPobject *image) {
  GParray *d = GPfirstLeafArray(GPgetArray(image));
  if (!d || !d->data || d->ndims != 2 || d->GetContiguousDims() < 1) return nullptr;
  const int element = d->GetElementSize();
  return element == 1 || element == 2 || element == 4 ? d : nullptr;
}

// Mask values: what a destination pixel of the covered region receives;
// overlay plane p is MaskOverlay + p.
enum : uint8_t { MaskNone = 0, MaskShutter = 1, MaskOverlay = 2 };

// Overlay planes after the first, each in its own colour (0x00RRGGBB).
constexpr uint32_t kMMplaneColours[kMMoverlayPlanes] = {
    kMMoverlayColour, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xFF8000, 0x0080FF, 0xFF4040, 0x80FF00,
    0xFF80FF,         0x80FFFF, 0xFFC080, 0xC0C0FF, 0x80FF80, 0xFF8080, 0xC0FF40, 0x40C0FF};

class CMMhostDefault : public CMMdisplayHost {};
CMMhostDefault defaultHost;
CMMdisplayHost *currentHost = nullptr;

void freeObject(GPobject *&o) {
  if (o) GPfreeObject(o);
  o = nullptr;
}

// Is DICOM pixel (column c, row r), both from 1, hidden by the shutter?
bool shuttered(const DCODshutter &s, int64_t c, int64_t r) {
  switch (s.shutterShape) {
    case 1:
      return c < s.leftEdge || c > s.rightEdge || r < s.upperEdge || r > s.lowerEdge;
    case 2: {
      const int64_t dx = c - s.centerX, dy = r - s.centerY;
      return dx * dx + dy * dy > int64_t(s.radius) * s.radius;
    }
    case 3: {
      if (s.vertexCount < 3 || !s.vertices) return false;
      // Crossings of a ray to the right of the pixel centre (even-odd).
      const double px = double(c), py = double(r);
      bool inside = false;
      for (int32_t i = 0, j = s.vertexCount - 1; i < s.vertexCount; j = i++) {
        const double yi = s.vertices[2 * i], xi = s.vertices[2 * i + 1];
        const double yj = s.vertices[2 * j], xj = s.vertices[2 * j + 1];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      return !inside;
    }
    default:
      return false;
  }
}

// Whether the resampler of mode only ever produces values between its
// neighbours' (nearest and bilinear); cubic and spline overshoot.
bool staysInRange(int mode) {
  const int working = mode & (GP_MODE_SHRINK_BLI - 1);
  return working < GP_MODE_CUBIC || working > GP_MODE_SPLINE + 1;
}

// The engine's region of interest of the pixels where marks equal which:
// 0 with *roi null when there are none, else 0 with it made, or a status.
int roiWhere(GPobject *mask, uint8_t which, const std::vector<uint8_t> &marks, GPobject **roi) {
  *roi = nullptr;
  uint8_t *m = static_cast<uint8_t *>(GPgetData(mask));
  if (!m) return GP_E_NOMEM;
  bool any = false;
  for (size_t i = 0; i < marks.size(); ++i) {
    m[i] = marks[i] == which ? 1 : 0;
    any = any || m[i];
  }
  if (!any) return 0;
  *roi = GPnewObject(GP_KIND_ROI, "RoiGP");
  if (!*roi) return GP_E_NOMEM;
  const int st = GProiFromMask(mask, *roi);
  if (st) freeObject(*roi);
  return st;
}

// The pixels whose marks lie in first .. first + count - 1, as runs of each
// row, into runs[mark - first] (however fine the mask: every other pixel is
// as valid as a block).
void runsWhere(const std::vector<uint8_t> &marks, int64_t w, int64_t h, uint8_t first, size_t count,
               std::vector<MMmaskRun> *runs) {
  for (size_t k = 0; k < count; ++k) runs[k].clear();
  for (int64_t j = 0; j < h; ++j) {
    const uint8_t *line = marks.data() + j * w;
    for (int64_t i = 0; i < w;) {
      const uint8_t which = line[i];
      if (which < first || size_t(which - first) >= count) {
        ++i;
        continue;
      }
      const int64_t start = i;
      while (i < w && line[i] == which) ++i;
      runs[which - first].push_back(MMmaskRun{int32_t(j), int32_t(start), int32_t(i - start)});
    }
  }
}

template <class T>
void fillRunsOf(uint8_t *const *rows, const std::vector<MMmaskRun> &runs, T value) {
  for (const MMmaskRun &r : runs) {
    T *p = reinterpret_cast<T *>(rows[r.row]) + r.start;
    std::fill(p, p + r.length, value);
  }
}

// Writes value (a level or colour in range) into the destination pixels of
// runs; the destination holds 'C' or 'L' elements. 0 or a status.
int fillRuns(GPobject *sub, const std::vector<MMmaskRun> &runs, char type, double value) {
  if (runs.empty()) return 0;
  GParray *d = placeable(sub);
  if (!d) return GP_E_BADARG;
  const int element = d->GetElementSize();
  static std::vector<uint8_t *> rows;  // UI thread only
  try {
    rows.resize(size_t(runs.back().row) + 1);
  } catch (const std::bad_alloc &) {
    return GP_E_NOMEM;
  }
  GPkRowStarts(d, element, static_cast<uint8_t *>(d->data), int64_t(rows.size()), rows.data());
  if (type == 'C')
    fillRunsOf(rows.data(), runs, uint8_t(value));
  else
    fillRunsOf(rows.data(), runs, uint32_t(value));
  return 0;
}

// Writes value into the destination pixels of roi (element type and row
// stride are the destination's own). 0 or an engine status.
int fillRoi(GPobject *sub, GPobject *roi, char type, double value) {
  if (!roi) return 0;
  GPobject *zero = GPnewObject(GP_KIND_SCALAR, "zero");
  GPobject *pixels = nullptr;
  int st = zero ? GPallocObject(zero, 1, 0, 0, 1, type, value) : GP_E_NOMEM;
  if (!st) {
    pixels = GPgetRoiPixels(sub, roi);
    st = pixels ? GPfillConstant(zero, pixels) : (GPlastError ? GPlastError : GP_E_NOMEM);
  }
  freeObject(pixels);
  freeObject(zero);
  return st;
}

// A turned region is resampled in bands of about this many bytes (they stay
// in the cache while they are turned), at least this many rows. 2 MB turned
// a 1024 x 1024 region ~12% faster than 1 MB (the kernel's set-up per band);
// the whole region in one (4 MB) was no better.
constexpr size_t kMMbandBytes = 2 * 1024 * 1024;
size_t bandBytes = kMMbandBytes;
constexpr int32_t kMMminBandRows = 8;
// Columns of a band moved together into a transposed destination: each
// destination row then receives whole cache lines.
constexpr int32_t kMMturnBlock = 16;
constexpr size_t kMMcacheLine = 64;

// Where a band's pixel (x, y) of the unturned region lands in the
// destination: column x0 + x * xx + y * yx, row y0 + x * xy + y * yy.
struct MMbandPlacement {
  int32_t x0 = 0, y0 = 0, xx = 1, xy = 0, yx = 0, yy = 1;
};

// Stores a whole block line. One that fills a cache line goes around the
// cache: it replaces the line whole, so reading the line in first (what an
// ordinary store does) is wasted, and the turn's lines are spread over many
// rows.
template <class T>
void storeLine(T *out, const T (&line)[kMMturnBlock]) {
#if defined(__SSE2__)
  if (sizeof line == kMMcacheLine && reinterpret_cast<uintptr_t>(out) % kMMcacheLine == 0) {
    const __m128i *from = reinterpret_cast<const __m128i *>(line);
    __m128i *to = reinterpret_cast<__m128i *>(out);
    for (size_t k = 0; k < kMMcacheLine / sizeof(__m128i); ++k)
      _mm_stream_si128(to + k, _mm_loadu_si128(from + k));
    return;
  }
#endif
  std::memcpy(out, line, sizeof line);
}

#if defined(__SSE2__)
// A whole block of 32-bit elements from band (rows stride elements apart)
// whose first element is band pixel (X0, Y) of the region, turned so that
// columns become rows: each 4 x 4 part is transposed in registers, and each
// destination line is written whole.
void placeBlock32(const uint32_t *band, size_t stride, int32_t X0, int32_t Y,
                  const MMbandPlacement &at, uint8_t *const *rows) {
  constexpr int kParts = kMMturnBlock / 4;
  for (int32_t x = 0; x < kMMturnBlock; x += 4) {
    __m128i q[kParts][4];  // q[g][j]: rows 4g..4g+3 of column x + j
    for (int g = 0; g < kParts; ++g) {
      const uint32_t *p = band + size_t(4 * g) * stride + size_t(x);
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + stride));
      const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * stride));
      const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3 * stride));
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
      const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
      q[g][0] = _mm_unpacklo_epi64(t0, t2);
      q[g][1] = _mm_unpackhi_epi64(t0, t2);
      q[g][2] = _mm_unpacklo_epi64(t1, t3);
      q[g][3] = _mm_unpackhi_epi64(t1, t3);
    }
    for (int j = 0; j < 4; ++j) {
      const int32_t X = X0 + x + j;
      uint32_t *out = reinterpret_cast<uint32_t *>(rows[at.y0 + X * at.xy]) + (at.x0 + Y * at.yx);
      __m128i v[kParts];
      if (at.yx == 1) {
        for (int g = 0; g < kParts; ++g) v[g] = q[g][j];
      } else {
        // Backwards: the block's last row lands first.
        out -= kMMturnBlock - 1;
        for (int g = 0; g < kParts; ++g) v[g] = _mm_shuffle_epi32(q[kParts - 1 - g][j], 0x1B);
      }
      __m128i *to = reinterpret_cast<__m128i *>(out);
      if (reinterpret_cast<uintptr_t>(out) % kMMcacheLine == 0) {
        for (int g = 0; g < kParts; ++g) _mm_stream_si128(to + g, v[g]);
      } else {
        for (int g = 0; g < kParts; ++g) _mm_storeu_si128(to + g, v[g]);
      }
    }
  }
}
#endif

// How many rows of a column band from its row Y go before the first whose
// block of 32-bit elements starts a cache line in the destination rows of
// column X: blocks from there are stored whole, around the cache, wherever
// the bitmap itself starts. 0 for other elements or when no row would.
int32_t alignedHead(int element, const MMbandPlacement &at, uint8_t *const *rows, int32_t X,
                    int32_t Y) {
#if defined(__SSE2__)
  if (element != 4 || at.xy == 0) return 0;
  constexpr int32_t line = int32_t(kMMcacheLine);
  // The lowest address a block from row Y writes (backwards: its last row's).
  const uintptr_t lowest =
      reinterpret_cast<uintptr_t>(rows[at.y0 + X * at.xy]) +
      uintptr_t(intptr_t(at.x0) + intptr_t(Y) * at.yx - (at.yx == 1 ? 0 : kMMturnBlock - 1)) * 4;
  if (lowest % 4) return 0;
  const int32_t into = int32_t(lowest % uintptr_t(line));
  return (at.yx == 1 ? (line - into) % line : into) / 4;
#else
  (void)element, (void)at, (void)rows, (void)X, (void)Y;
  return 0;
#endif
}

#if defined(MM_PLACE_AVX512)
// The block path tests asked for (MMsetPlacePath).
std::atomic<MMplacePath> placePath{MMplacePath::Widest};

// GCC 12 takes the intrinsics' own undefined starting vectors for
// uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// placeBlock32 with sixteen lanes: the block's 16 rows are transposed in
// registers (pairs, quads, then 128-bit lanes) and each destination line is
// one store. Only where the processor has AVX-512 F.
__attribute__((target("avx512f"))) void placeBlock32Avx512(const uint32_t *band, size_t stride,
                                                           int32_t X0, int32_t Y,
                                                           const MMbandPlacement &at,
                                                           uint8_t *const *rows) {
  __m512i r[kMMturnBlock], t[kMMturnBlock];
  for (int i = 0; i < kMMturnBlock; ++i) r[i] = _mm512_loadu_si512(band + size_t(i) * stride);
  for (int k = 0; k < kMMturnBlock; k += 2) {
    t[k] = _mm512_unpacklo_epi32(r[k], r[k + 1]);
    t[k + 1] = _mm512_unpackhi_epi32(r[k], r[k + 1]);
  }
  // Lane L of r[4k + m] then holds column 4L + m of rows 4k .. 4k + 3.
  for (int k = 0; k < kMMturnBlock; k += 4) {
    r[k] = _mm512_unpacklo_epi64(t[k], t[k + 2]);
    r[k + 1] = _mm512_unpackhi_epi64(t[k], t[k + 2]);
    r[k + 2] = _mm512_unpacklo_epi64(t[k + 1], t[k + 3]);
    r[k + 3] = _mm512_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  const __m512i reverse = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int m = 0; m < 4; ++m) {
    const __m512i even01 = _mm512_shuffle_i32x4(r[m], r[4 + m], 0x88);
    const __m512i odd01 = _mm512_shuffle_i32x4(r[m], r[4 + m], 0xDD);
    const __m512i even23 = _mm512_shuffle_i32x4(r[8 + m], r[12 + m], 0x88);
    const __m512i odd23 = _mm512_shuffle_i32x4(r[8 + m], r[12 + m], 0xDD);
    const __m512i column[4] = {
        _mm512_shuffle_i32x4(even01, even23, 0x88), _mm512_shuffle_i32x4(odd01, odd23, 0x88),
        _mm512_shuffle_i32x4(even01, even23, 0xDD), _mm512_shuffle_i32x4(odd01, odd23, 0xDD)};
    for (int L = 0; L < 4; ++L) {
      const int32_t X = X0 + 4 * L + m;
      uint32_t *out = reinterpret_cast<uint32_t *>(rows[at.y0 + X * at.xy]) + (at.x0 + Y * at.yx);
      __m512i v = column[L];
      if (at.yx != 1) {
        // Backwards: the block's last row lands first.
        out -= kMMturnBlock - 1;
        v = _mm512_permutexvar_epi32(reverse, v);
      }
      if (reinterpret_cast<uintptr_t>(out) % kMMcacheLine == 0)
        _mm512_stream_si512(reinterpret_cast<__m512i *>(out), v);
      else
        _mm512_storeu_si512(out, v);
    }
  }
}

#pragma GCC diagnostic pop

bool placeWithAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has && placePath.load(std::memory_order_relaxed) == MMplacePath::Widest;
}
#endif

// Writes a band of w x h elements, the pixels from (cx, cy) of the unturned
// region, to their places in the destination rows.
template <class T>
void placeBand(const T *band, int32_t w, int32_t h, int32_t cx, int32_t cy,
               const MMbandPlacement &at, uint8_t *const *rows) {
  if (at.xy == 0) {
    // Rows stay rows, read forwards or backwards.
    for (int32_t y = 0; y < h; ++y) {
      const T *in = band + size_t(y) * size_t(w);
      const int32_t X = cx, Y = cy + y;
      T *out = reinterpret_cast<T *>(rows[at.y0 + Y * at.yy]) + (at.x0 + X * at.xx + Y * at.yx);
      if (at.xx == 1) {
        std::memcpy(out, in, size_t(w) * sizeof(T));
      } else {
        for (int32_t x = 0; x < w; ++x) out[-x] = in[x];
      }
    }
    return;
  }
  // Columns become rows. Square blocks go through a small tile so every
  // line is read or written whole at once (rows of power-of-two strides
  // share cache sets: a line touched element by element is evicted between
  // its elements), and the band's few destination rows fill front to back.
  // A short first block lines the others up with the destination's lines.
  const int32_t head = alignedHead(int(sizeof(T)), at, rows, cx, cy);
  T tile[kMMturnBlock][kMMturnBlock];
  for (int32_t x0 = 0; x0 < w; x0 += kMMturnBlock) {
    const int32_t nx = std::min(kMMturnBlock, w - x0);
    for (int32_t y0 = 0, ny = 0; y0 < h; y0 += ny) {
      ny = std::min(y0 == 0 && head ? head : kMMturnBlock, h - y0);
#if defined(__SSE2__)
      if constexpr (sizeof(T) == 4) {
        if (nx == kMMturnBlock && ny == kMMturnBlock) {
#if defined(MM_PLACE_AVX512)
          if (placeWithAvx512()) {
            placeBlock32Avx512(
                reinterpret_cast<const uint32_t *>(band) + size_t(y0) * size_t(w) + size_t(x0),
                size_t(w), cx + x0, cy + y0, at, rows);
            continue;
          }
#endif
          placeBlock32(
              reinterpret_cast<const uint32_t *>(band) + size_t(y0) * size_t(w) + size_t(x0),
              size_t(w), cx + x0, cy + y0, at, rows);
          continue;
        }
      }
#endif
      // Whole blocks copy a constant size, which compiles to a few vector
      // moves instead of a string instruction.
      for (int32_t y = 0; y < ny; ++y) {
        const T *in = band + size_t(y0 + y) * size_t(w) + size_t(x0);
        if (nx == kMMturnBlock)
          std::memcpy(tile[y], in, sizeof tile[y]);
        else
          std::copy(in, in + nx, tile[y]);
      }
      // The destination row of column x takes the tile's column x, in the
      // order the turn gives.
      for (int32_t x = 0; x < nx; ++x) {
        const int32_t X = cx + x0 + x, Y = cy + y0;
        T *out = reinterpret_cast<T *>(rows[at.y0 + X * at.xy]) + (at.x0 + Y * at.yx);
        T line[kMMturnBlock];
        if (at.yx == 1) {
          for (int32_t y = 0; y < ny; ++y) line[y] = tile[y][x];
          if (ny == kMMturnBlock)
            storeLine(out, line);
          else
            std::copy(line, line + ny, out);
        } else {
          // Backwards: the block's last row lands first.
          for (int32_t y = 0; y < ny; ++y) line[ny - 1 - y] = tile[y][x];
          if (ny == kMMturnBlock)
            storeLine(out - (kMMturnBlock - 1), line);
          else
            std::copy(line, line + ny, out - (ny - 1));
        }
      }
    }
  }
}

void MMplaceBand(const void *band, int element, int32_t w, int32_t h, int32_t cx, int32_t cy,
                 const MMbandPlacement &at, uint8_t *const *rows) {
  switch (element) {
    case 1:
      placeBand(static_cast<const uint8_t *>(band), w, h, cx, cy, at, rows);
      break;
    case 2:
      placeBand(static_cast<const uint16_t *>(band), w, h, cx, cy, at, rows);
      break;
    default:
      placeBand(static_cast<const uint32_t *>(band), w, h, cx, cy, at, rows);
      break;
  }
}

// A band's rows handed over by the resampling kernel a few at a time, placed
// while they are still in the cache: the band is then never written whole.
struct MMbandSink {
  int element = 4;
  int32_t cx = 0;  // the band's first column in the region
  const MMbandPlacement *at = nullptr;
  uint8_t *const *rows = nullptr;
  static void put(void *ctx, int64_t y0, int64_t n, const uint8_t *block, size_t stride) {
    const MMbandSink &s = *static_cast<const MMbandSink *>(ctx);
    const int32_t w = int32_t(stride / size_t(s.element));
    MMplaceBand(block, s.element, w, int32_t(n), s.cx, int32_t(y0), *s.at, s.rows);
#if defined(__SSE2__)
    _mm_sfence();  // this thread's streamed lines land before the render returns
#endif
  }
};

}  // namespace

// The regions of interest of a tile's overlay and shutter pixels and what
// they were made from: the covered region's geometry, the shutters' shapes
// and the overlay plane's bytes.
struct CMMmaskCache {
  std::vector<int64_t> key;
  std::vector<uint8_t> overlay;
  // Reference form (caches off): the engine's regions, one per overlay plane.
  std::array<GPobject *, kMMoverlayPlanes> overlayRoi{};
  GPobject *shutterRoi = nullptr;
  // Kept form: runs of the region's pixels, filled straight into its rows.
  std::array<std::vector<MMmaskRun>, kMMoverlayPlanes> overlayRuns;
  std::vector<MMmaskRun> shutterRuns;
  ~CMMmaskCache() {
    freeObject(shutterRoi);
    for (GPobject *roi : overlayRoi) freeObject(roi);
  }
};

uint32_t MMoverlayPlaneColour(int32_t plane, int32_t bits) {
  if (plane < 0 || plane >= kMMoverlayPlanes || plane == bits - 1) return kMMoverlayColour;
  return kMMplaneColours[plane];
}

void MMfreeMaskCache(CMMmaskCache *cache) { delete cache; }

GPobject *MMnewPointVector(const char *name, int64_t x, int64_t y) {
  GPobject *o = GPnewObject(GP_KIND_VECTOR, name);
  if (!o) return nullptr;
  int32_t *d = nullptr;
  if (GPallocObject(o, 2, 0, 0, 1, 'l', 0.0) == 0) d = static_cast<int32_t *>(GPgetData(o));
  if (!d) {
    GPfreeObject(o);
    return nullptr;
  }
  d[0] = int32_t(x);
  d[1] = int32_t(y);
  return o;
}

RECT MMircCoveredRegion(CIrc *tile, const RECT &region, int32_t x, int32_t y, int64_t width,
                        int64_t height) {
  const SIZE zoomed = tile->GetZoomedSize();
  const POINT origin = tile->GetImageOrigin();
  const int64_t rw = int64_t(region.right) - region.left, rh = int64_t(region.bottom) - region.top;
  // The destination bounds the region as well: nothing is written outside it.
  const int64_t dx = int64_t(region.left) - x, dy = int64_t(region.top) - y;
  const int64_t left = std::max<int64_t>({x, origin.x, -dx});
  const int64_t top = std::max<int64_t>({y, origin.y, -dy});
  const int64_t right = std::min<int64_t>({x + rw, int64_t(origin.x) + zoomed.cx, width - dx});
  const int64_t bottom = std::min<int64_t>({y + rh, int64_t(origin.y) + zoomed.cy, height - dy});
  if (right <= left || bottom <= top) return RECT{region.left, region.top, region.left, region.top};
  return RECT{int32_t(left + dx), int32_t(top + dy), int32_t(right + dx), int32_t(bottom + dy)};
}

void MMsetRenderBandBytes(uint32_t bytes) { bandBytes = bytes ? bytes : kMMbandBytes; }

void MMsetPlacePath(MMplacePath path) {
#if defined(MM_PLACE_AVX512)
  placePath.store(path, std::memory_order_relaxed);
#else
  (void)path;
#endif
}

CMMdisplayHost *MMgetDisplayHost(void) { return currentHost ? currentHost : &defaultHost; }
void MMsetDisplayHost(CMMdisplayHost *host) { currentHost = host; }

// The objects of one call; the destructor frees those the call made and
// lets the frame go. With a current render context the view, corner, size
// and band objects are the context's; with the caches on the frame keeps its
// pixel and overlay images for the next render.
struct MMircRenderCall {
  CMMframe *frame = nullptr;
  CMMrenderContext *context = MMactiveRenderContext();
  bool keepImages = MMrenderCachesOn();
  GPobject *pixels = nullptr, *overlay = nullptr;
  GPobject *ulc = nullptr, *size = nullptr, *mosaicUlc = nullptr, *mosaicLrc = nullptr;
  GPobject *sub = nullptr, *inter = nullptr;
  // Geometry of the call.
  CImageOrientation orientation;
  RECT visible{};  // V: the covered part in tile coordinates
  POINT origin{};
  SIZE zoomed{};  // view orientation
  int32_t width = 0, height = 0;

  bool bandBorrowed = false;  // inter is the context's band image

  ~MMircRenderCall() {
    if (!bandBorrowed) freeObject(inter);
    if (!context) {
      freeObject(sub);
      freeObject(mosaicLrc);
      freeObject(mosaicUlc);
      freeObject(size);
      freeObject(ulc);
    }
    if (keepImages) return;
    if (overlay) frame->FreeOverlayImage();
    if (pixels) frame->FreePixelImage();
  }

  // The common set-up after the pixels are locked: clips the region and
  // makes the corner vectors and the sub-image. A render status to return,
  // or 1 to go on.
  int32_t prepare(CIrc *tile, GPobject *destination, RECT &region, int32_t x, int32_t y) {
    orientation = tile->GetOrientationState();
    zoomed = tile->GetZoomedSize();
    origin = tile->GetImageOrigin();
    const RECT covered =
        MMircCoveredRegion(tile, region, x, y, GPgetWidth(destination), GPgetHeight(destination));
    if (covered.right <= covered.left || covered.bottom <= covered.top) {
      region = covered;
      return MM_RENDER_NOTHING;
    }
    const int64_t dx = int64_t(region.left) - x, dy = int64_t(region.top) - y;
    const int64_t left = covered.left - dx, top = covered.top - dy;
    const int64_t right = covered.right - dx, bottom = covered.bottom - dy;
    visible = RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    region = covered;
    width = int32_t(right - left);
    height = int32_t(bottom - top);
    if (width <= kMMminRegionSide || height <= kMMminRegionSide) return MM_RENDER_NOTHING;

    // The visible part in the stored orientation of the zoomed image.
    CImageOrientation inverse = orientation;
    inverse.Invert();
    int32_t x1 = int32_t(left - origin.x), y1 = int32_t(top - origin.y);
    int32_t x2 = x1 + width - 1, y2 = y1 + height - 1;
    inverse.MapCoordinates(x1, y1, zoomed.cx, zoomed.cy, true);
    inverse.MapCoordinates(x2, y2, zoomed.cx, zoomed.cy, true);
    CImageSize stored{zoomed.cx, zoomed.cy};
    orientation.TransformSize(stored);
    if (context) {
      sub = context->SubImage(destination, region);
      ulc = context->Corner();
      size = context->Size();
      int32_t *u = ulc ? static_cast<int32_t *>(GPgetData(ulc)) : nullptr;
      int32_t *s = size ? static_cast<int32_t *>(GPgetData(size)) : nullptr;
      if (!sub || !u || !s) return MM_RENDER_NOTHING;
      u[0] = std::min(x1, x2);
      u[1] = std::min(y1, y2);
      s[0] = int32_t(stored.cx);
      s[1] = int32_t(stored.cy);
      return 1;
    }
    mosaicUlc = MMnewPointVector("Mosaic_ULC", region.left + 1, region.top + 1);
    mosaicLrc = MMnewPointVector("Mosaic_LRC", region.right, region.bottom);
    ulc = MMnewPointVector("Destination_ULC", std::min(x1, x2), std::min(y1, y2));
    size = MMnewPointVector("Destination_Size", stored.cx, stored.cy);
    sub = GPnewObject(GP_KIND_IMAGE, "subImage");
    if (!mosaicUlc || !mosaicLrc || !ulc || !size || !sub) return MM_RENDER_NOTHING;
    if (GPsubImage(mosaicUlc, mosaicLrc, destination, sub) != 0) return MM_RENDER_NOTHING;
    return 1;
  }

  bool transposesNonSquare() const { return orientation.IsTransposed() && width != height; }

  // The target of the resampling with the caches off: "interImage" for a
  // transposing orientation of a non-square region, turned into the
  // sub-image afterwards, else the sub-image itself (turned in place).
  GPobject *resampleTarget() {
    if (!transposesNonSquare()) return sub;
    const bool transposed = orientation.IsTransposed();
    const int32_t iw = transposed ? height : width, ih = transposed ? width : height;
    inter = GPnewObject(GP_KIND_IMAGE, "interImage");
    if (!inter || GPallocObject(inter, iw, ih, 0, 1, GPgetElementType(sub), 0.0) != 0)
      return nullptr;
    return inter;
  }

  // Resamples the visible part in stored orientation through resample
  // (target image -> engine status) and turns it into the sub-image. With
  // the caches on, a turned region goes band by band through a small kept
  // buffer, each band written straight to its turned place: the whole
  // region never lies in memory unturned.
  template <class F>
  int32_t resampleOriented(F &&resample) {
    if (!MMrenderCachesOn() || orientation.Get() == 0 || !placeable(sub)) {
      GPobject *target = resampleTarget();
      if (!target || resample(target) != 0) return MM_RENDER_NOTHING;
      return orient();
    }
    return resampleInBands(resample);
  }

  template <class F>
  int32_t resampleInBands(F &resample) {
    const bool transposed = orientation.IsTransposed();
    const int32_t iw = transposed ? height : width, ih = transposed ? width : height;
    const char type = GPgetElementType(sub);
    GParray *d = placeable(sub);
    int32_t *corner = static_cast<int32_t *>(GPgetData(ulc));
    if (!d || !corner) return MM_RENDER_NOTHING;
    const int element = d->GetElementSize();
    // A transposing turn resamples bands of columns, which become whole
    // destination rows; a mirror resamples bands of rows.
    const bool columns = transposed;
    const int32_t extent = columns ? iw : ih, across = columns ? ih : iw;
    const int32_t band = std::clamp(int32_t(bandBytes / (size_t(across) * size_t(element))),
                                    std::min(kMMminBandRows, extent), extent);
    // UI thread only: renders run one after another.
    static std::vector<uint32_t> memory;
    static std::vector<uint8_t *> rows;
    try {
      const size_t words = (size_t(across) * size_t(band) * size_t(element) + 3) / 4;
      if (memory.size() < words) memory.resize(words);
      rows.resize(size_t(height));
    } catch (const std::bad_alloc &) {
      return MM_RENDER_NOTHING;
    }
    GPkRowStarts(d, element, static_cast<uint8_t *>(d->data), height, rows.data());
    // Where inter pixel (x, y) goes: origin + x * stepX + y * stepY.
    MMbandPlacement at;
    int32_t px = 0, py = 0;
    orientation.MapCoordinates(px, py, iw, ih, true);
    at.x0 = px;
    at.y0 = py;
    int32_t qx = 1, qy = 0;
    orientation.MapCoordinates(qx, qy, iw, ih, true);
    at.xx = qx - px;
    at.xy = qy - py;
    qx = 0;
    qy = 1;
    orientation.MapCoordinates(qx, qy, iw, ih, true);
    at.yx = qx - px;
    at.yy = qy - py;
    int32_t &moved = corner[columns ? 0 : 1];
    const int32_t start = moved;
    int32_t st = MM_RENDER_DRAWN;
    for (int32_t k0 = 0; k0 < extent; k0 += band) {
      const int32_t n = std::min(band, extent - k0);
      const int32_t bw = columns ? n : iw, bh = columns ? ih : n;
      if (context) {
        inter = context->BandImage(bw, bh, type, memory.data());
        bandBorrowed = true;
        if (!inter) {
          st = MM_RENDER_NOTHING;
          break;
        }
      } else if (!inter || GPgetWidth(inter) != bw || GPgetHeight(inter) != bh) {
        freeObject(inter);
        inter = GPnewObject(GP_KIND_IMAGE, "interImage");
        if (!inter || GPallocObject(inter, bw, bh, 0, 1, type, 0.0) != 0 ||
            !GPattachFrameData(inter, 1, memory.data())) {
          st = MM_RENDER_NOTHING;
          break;
        }
      }
      moved = start + k0;
      MMbandSink place{element, columns ? k0 : 0, &at, rows.data()};
      GProwSink sink;
      sink.put = &MMbandSink::put;
      sink.ctx = &place;
      // Blocks start where the destination's lines do.
      sink.phase = alignedHead(element, at, rows.data(), columns ? k0 : 0, 0);
      // A column band's rows are the destination's rows' pieces.
      if (columns) GPrenderSetRowSink(&sink);
      const int failed = resample(inter);
      GPrenderSetRowSink(nullptr);
      if (failed != 0) {
        st = MM_RENDER_NOTHING;
        break;
      }
      if (!sink.used)
        MMplaceBand(memory.data(), element, bw, bh, columns ? k0 : 0, columns ? 0 : k0, at,
                    rows.data());
    }
    moved = start;
#if defined(__SSE2__)
    _mm_sfence();  // streamed lines are in memory before anything reads them
#endif
    return st;
  }

  int32_t orient() {
    return orientation.ApplyToImage(inter ? inter : sub, sub) ? MM_RENDER_DRAWN : MM_RENDER_NOTHING;
  }
};

int32_t CIrc::drawMasks(GPobject *sub, const RECT &visible, POINT origin, SIZE zoomed,
                        GPobject *overlay, bool shutter, bool paletteDestination) {
  DCODpresentationState *ps = shutter ? GetPresentationState() : nullptr;
  const bool shutters = ps && ps->shutters && ps->shutterCount > 0;
  const char overlayType = overlay ? GPgetElementType(overlay) : 0;
  const bool overlays =
      overlay && (overlayType == 'C' || overlayType == 'S') && MMgetDisplayHost()->GetShowOverlay();
  if (!shutters && !overlays) return 0;
  const int64_t w = int64_t(visible.right) - visible.left,
                h = int64_t(visible.bottom) - visible.top;
  const CImageOrientation o = GetOrientationState();
  CImageOrientation inverse = o;
  inverse.Invert();
  CImageSize stored{zoomed.cx, zoomed.cy};
  o.TransformSize(stored);
  const int64_t cols = m_frame->GetColumns(), rows = m_frame->GetRows();
  const int64_t ow = overlays ? GPgetWidth(overlay) : 0, oh = overlays ? GPgetHeight(overlay) : 0;
  const uint8_t *o8 =
      overlays && overlayType == 'C' ? static_cast<uint8_t *>(GPgetData(overlay)) : nullptr;
  const uint16_t *o16 =
      overlays && overlayType == 'S' ? static_cast<uint16_t *>(GPgetData(overlay)) : nullptr;
  if (stored.cx <= 0 || stored.cy <= 0) return 0;

  // Bitmap element types are filled row by row; any other goes through the
  // engine's regions.
  const char type = GPgetElementType(sub);
  const bool cached = MMrenderCachesOn();
  const bool direct = cached && (type == 'C' || type == 'L') && placeable(sub);
  // What the masks depend on: the region's geometry, the shutters' shapes
  // and the overlay plane's bytes.
  const uint8_t *overlayBytes = o8 ? o8 : reinterpret_cast<const uint8_t *>(o16);
  const size_t overlayLength = overlays ? size_t(ow * oh) * (o8 ? 1 : 2) : 0;
  // Built in a kept vector: a steady render allocates nothing (UI thread).
  static std::vector<int64_t> key;
  try {
    key = {visible.left, visible.top, visible.right, visible.bottom, origin.x, origin.y, zoomed.cx,
           zoomed.cy,    o.Get(),     cols,          rows,           shutters, overlays, ow,
           oh,           overlayType, direct};
    for (int32_t k = 0; shutters && k < ps->shutterCount; ++k) {
      const DCODshutter &z = ps->shutters[k];
      key.insert(key.end(), {z.shutterShape, z.leftEdge, z.upperEdge, z.rightEdge, z.lowerEdge,
                             z.radius, z.centerX, z.centerY, z.vertexCount});
      for (int64_t v = 0; z.vertices && v < 2 * int64_t(z.vertexCount); ++v)
        key.push_back(z.vertices[v]);
    }
  } catch (const std::bad_alloc &) {
    return GP_E_NOMEM;
  }
  const bool hit =
      cached && m_masks && m_masks->key == key && m_masks->overlay.size() == overlayLength &&
      (!overlayLength || std::memcmp(m_masks->overlay.data(), overlayBytes, overlayLength) == 0);
  CMMmaskCache once;  // the regions of this render alone, with the caches off
  CMMmaskCache *masks = cached ? m_masks : &once;
  int st = 0;
  if (!hit) {
    if (cached) {
      delete m_masks;
      m_masks = masks = new (std::nothrow) CMMmaskCache;
      if (!masks) return GP_E_NOMEM;
    }
    std::vector<uint8_t> marks;
    unsigned planesSeen = 0;
    // Each destination pixel takes the stored pixel the resampler anchors it
    // on (upper-left, rounding down), so masks cover exactly the display
    // pixels of the image pixels they name.
    auto mark = [&](uint8_t &m, int64_t c, int64_t r, int64_t oc, int64_t orr) {
      if (shutters)
        for (int32_t k = 0; k < ps->shutterCount && m == MaskNone; ++k)
          if (shuttered(ps->shutters[k], c, r)) m = MaskShutter;
      if (m == MaskNone && overlays && oc >= 0 && oc < ow && orr >= 0 && orr < oh) {
        const int64_t k = orr * ow + oc;
        // The first plane set at the pixel shows.
        const unsigned v = o8 ? o8[k] : o16 ? o16[k] : 0;
        if (v != 0) {
          const int plane = std::countr_zero(v);
          m = uint8_t(MaskOverlay + plane);
          planesSeen |= 1u << plane;
        }
      }
    };
    const int32_t x0 = int32_t(visible.left - origin.x), y0 = int32_t(visible.top - origin.y);
    try {
      marks.assign(size_t(w * h), MaskNone);
      if (!MMrenderCachesOn()) {
        // The reference: every pixel mapped on its own.
        for (int64_t j = 0; j < h; ++j)
          for (int64_t i = 0; i < w; ++i) {
            int32_t sx = int32_t(x0 + i), sy = int32_t(y0 + j);
            inverse.MapCoordinates(sx, sy, zoomed.cx, zoomed.cy, true);
            mark(marks[size_t(j * w + i)], int64_t(sx) * cols / stored.cx + 1,
                 int64_t(sy) * rows / stored.cy + 1, int64_t(sx) * ow / stored.cx,
                 int64_t(sy) * oh / stored.cy);
          }
      } else {
        // The mapping is a rigid transform, so a pixel's stored coordinates
        // are its column's part plus its row's; the divisions go in tables
        // over the few stored coordinates the region reaches.
        int32_t bx = x0, by = y0;
        inverse.MapCoordinates(bx, by, zoomed.cx, zoomed.cy, true);
        std::vector<int32_t> ix(static_cast<size_t>(w)), iy(ix.size()), jx(static_cast<size_t>(h)),
            jy(jx.size());
        for (int64_t i = 0; i < w; ++i) {
          int32_t a = int32_t(x0 + i), b = y0;
          inverse.MapCoordinates(a, b, zoomed.cx, zoomed.cy, true);
          ix[size_t(i)] = a - bx;
          iy[size_t(i)] = b - by;
        }
        for (int64_t j = 0; j < h; ++j) {
          int32_t a = x0, b = int32_t(y0 + j);
          inverse.MapCoordinates(a, b, zoomed.cx, zoomed.cy, true);
          jx[size_t(j)] = a;
          jy[size_t(j)] = b;
        }
        auto span = [](const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
          const auto [a0, a1] = std::minmax_element(a.begin(), a.end());
          const auto [b0, b1] = std::minmax_element(b.begin(), b.end());
          return std::pair<int64_t, int64_t>(int64_t(*a0) + *b0, int64_t(*a1) + *b1);
        };
        const auto [sxMin, sxMax] = span(ix, jx);
        const auto [syMin, syMax] = span(iy, jy);
        std::vector<int64_t> col(size_t(sxMax - sxMin + 1)), ocol(col.size());
        std::vector<int64_t> row(size_t(syMax - syMin + 1)), orow(row.size());
        for (size_t k = 0; k < col.size(); ++k) {
          const int64_t sx = sxMin + int64_t(k);
          col[k] = sx * cols / stored.cx + 1;
          ocol[k] = sx * ow / stored.cx;
        }
        for (size_t k = 0; k < row.size(); ++k) {
          const int64_t sy = syMin + int64_t(k);
          row[k] = sy * rows / stored.cy + 1;
          orow[k] = sy * oh / stored.cy;
        }
        for (int64_t j = 0; j < h; ++j) {
          uint8_t *line = marks.data() + j * w;
          const int64_t jxj = jx[size_t(j)] - sxMin, jyj = jy[size_t(j)] - syMin;
          for (int64_t i = 0; i < w; ++i) {
            const size_t cx = size_t(ix[size_t(i)] + jxj), cy = size_t(iy[size_t(i)] + jyj);
            mark(line[i], col[cx], row[cy], ocol[cx], orow[cy]);
          }
        }
      }
    } catch (const std::bad_alloc &) {
      return GP_E_NOMEM;
    }

    if (direct) {
      try {
        if (overlays)
          runsWhere(marks, w, h, MaskOverlay, masks->overlayRuns.size(), masks->overlayRuns.data());
        if (shutters) runsWhere(marks, w, h, MaskShutter, 1, &masks->shutterRuns);
      } catch (const std::bad_alloc &) {
        st = GP_E_NOMEM;
      }
    } else {
      GPobject *mask = GPnewObject(GP_KIND_IMAGE, "shutterMask");
      st = mask ? GPallocObject(mask, int(w), int(h), 0, 1, 'C', 0.0) : GP_E_NOMEM;
      for (int32_t p = 0; !st && overlays && p < kMMoverlayPlanes; ++p)
        if (planesSeen & (1u << p))
          st = roiWhere(mask, uint8_t(MaskOverlay + p), marks, &masks->overlayRoi[size_t(p)]);
      if (!st && shutters) st = roiWhere(mask, MaskShutter, marks, &masks->shutterRoi);
      freeObject(mask);
    }
    if (!st && cached) {
      try {
        masks->key = key;
        masks->overlay.assign(overlayBytes, overlayBytes + overlayLength);
      } catch (const std::bad_alloc &) {
        masks->key.clear();  // never matches
      }
    }
    if (st) {
      if (cached) {
        delete m_masks;
        m_masks = nullptr;
      }
      return st;
    }
  }

  const bool wide = type == 'L' || type == 'l';
  GPobject *dispLut = GetDisplayLut();
  const uint8_t *palette = paletteDestination && dispLut && GPgetElementType(dispLut) == 'C'
                               ? static_cast<uint8_t *>(GPgetData(dispLut))
                               : nullptr;
  auto level = [&](int32_t v) -> double {
    v = std::clamp(v, 0, kMMtopDisplayLevel);
    if (wide) return double(uint32_t(v) * kMMgreyBytes);
    return palette ? palette[v] : v;
  };
  auto fill = [&](GPobject *roi, const std::vector<MMmaskRun> &runs, double value) {
    return direct ? fillRuns(sub, runs, type, value) : fillRoi(sub, roi, type, value);
  };
  // Each plane in its own colour; a palette destination has no room for
  // colours beside the image's range: every plane at the top level.
  const int32_t overlayBits = overlayType == 'C' ? 8 : 16;
  for (int32_t p = 0; overlays && !st && p < kMMoverlayPlanes; ++p)
    st = fill(masks->overlayRoi[size_t(p)], masks->overlayRuns[size_t(p)],
              wide ? double(MMoverlayPlaneColour(p, overlayBits)) : level(kMMtopDisplayLevel));
  if (!st && shutters) {
    // Every shutter of the state shares its one presentation value.
    const uint16_t p = uint16_t(ps->shutters[0].presentationValue);
    const int32_t v8 = MMrnd(p * double(kMMtopDisplayLevel) / kMMmaxPValue);
    st = fill(masks->shutterRoi, masks->shutterRuns, level(v8));
  }
  return st;
}

int32_t CIrc::RenderWithLut(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t fast,
                            int32_t flags) {
  if (!m_frame || !destination || !m_lutSet) return MM_RENDER_NOTHING;
  if (!m_frame->IsFrameValid())
    return m_frame->IsFrameLoaded() ? MM_RENDER_INVALID : MM_RENDER_NOT_READ;
  MMircRenderCall call;
  call.frame = m_frame;
  if (!(flags & MM_RENDER_NO_SHUTTER_OVERLAY) && !(m_flags & FlagHideOverlays))
    call.overlay = m_frame->GetOverlayImage(GetPresentationState());

  // The table covers the frame's stored range before every render.
  CMMwlLutCache *cache = m_lutSet->GetCache();
  if (!cache || !m_window || !coverStoredRange()) return MM_RENDER_NOTHING;
  // Frames without rescale map stored values as they are.
  static CMMmodalityLut *const identity = new CMMmodalityLut;
  CMMmodalityLut *modality = m_frame->GetModalityLut() ? m_frame->GetModalityLut() : identity;
  const int mode = fast ? static_cast<int>(GP_MODE_NEAREST) : GetInterpolation();
  GPobject *lut = cache->Build(m_window, m_lutSet->GetCorrection(), modality,
                               m_frame->GetStoredMin(), m_frame->GetStoredMax(), staysInRange(mode),
                               m_frame->GetMinValue(), m_frame->GetMaxValue());
  if (!lut) return MM_RENDER_NOTHING;
  // The table is indexed from its own first stored value.
  const int32_t minStored = cache->GetMinStored();

  call.pixels = m_frame->GetPixelImage();
  if (!call.pixels) return MM_RENDER_NOTHING;
  const int32_t go = call.prepare(this, destination, region, x, y);
  if (go != 1) return go;

  const bool palette = MMisPaletteDevice();
  const char type = GPgetElementType(destination);
  GPobject *table = lut;
  if (palette || type == 'l' || type == 'L') {
    if (!m_lutSet->GetDisplayLut() && !m_lutSet->FillDisplayLut()) return MM_RENDER_NOTHING;
    table = m_lutSet->Compose(lut, cache->GetSerial());
    if (!table) return MM_RENDER_NOTHING;
  }
  const int32_t result = call.resampleOriented([&](GPobject *target) {
    return GPreSizeLut(table, call.pixels, target, call.ulc, nullptr, call.size, mode, -minStored);
  });
  if (result != MM_RENDER_DRAWN) return result;
  const bool shutter = !(flags & MM_RENDER_NO_SHUTTER_OVERLAY);
  if (drawMasks(call.sub, call.visible, call.origin, call.zoomed, call.overlay, shutter,
                palette && type == 'C') != 0)
    return MM_RENDER_NOTHING;
  return MM_RENDER_DRAWN;
}

int32_t CIrc::RenderNoLut(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t,
                          int32_t flags) {
  if (!m_frame || !destination) return MM_RENDER_NOTHING;
  if (!m_frame->IsFrameValid())
    return m_frame->IsFrameLoaded() ? MM_RENDER_INVALID : MM_RENDER_NOT_READ;
  MMircRenderCall call;
  call.frame = m_frame;
  if (!(flags & MM_RENDER_NO_SHUTTER_OVERLAY) && !(m_flags & FlagHideOverlays))
    call.overlay = m_frame->GetOverlayImage(nullptr);
  call.pixels = m_frame->GetPixelImage();
  if (!call.pixels) return MM_RENDER_NOTHING;
  // Only 8-bit and packed 32-bit colour is resampled; anything else would
  // leave the destination's stale contents to be turned.
  const char pixelType = GPgetElementType(call.pixels);
  if (pixelType != 'C' && pixelType != 'L') return MM_RENDER_NOTHING;
  const int32_t go = call.prepare(this, destination, region, x, y);
  if (go != 1) return go;
  const int32_t result = call.resampleOriented([&](GPobject *target) {
    return GPreSize(call.pixels, target, call.ulc, nullptr, call.size, 0);
  });
  if (result != MM_RENDER_DRAWN) return result;
  if (drawMasks(call.sub, call.visible, call.origin, call.zoomed, call.overlay, false,
                MMisPaletteDevice() && GPgetElementType(destination) == 'C') != 0)
    return MM_RENDER_NOTHING;
  return MM_RENDER_DRAWN;
}
