/*
 * Maps rows of samples or indices through a lookup table, using vector code where the processor
 * level allows and plain loops otherwise. For 32-bit indices, GPlutTablePrepare picks a row
 * function once and GPlutRow then runs it for each row, so the table must outlive those calls. For
 * 8 and 16-bit samples, valueTable works out the clamp, offset and table access beforehand for
 * each possible bit pattern, after which the table row functions need a single read per sample.
 * The vector and plain row functions share the same signatures, so a missing vector version is
 * replaced by the plain one.
 */
#include "gp/GPfastLut.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gp/GPfastLutRows.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkReal.h"
#include "gp/GPkScratch.h"

namespace {

using gpfl::RowArgs;

using gpk::load;
using gpk::store;

template <class Lt, class Dt>
void rowScalar(const uint8_t* lut, int64_t N, const int32_t* idx, int64_t n, uint8_t* dst) {
  for (int64_t x = 0; x < n; ++x) gplut::put<Lt, Dt>(dst, x, lut, N, idx[x]);
}

// Plain C++, as the reference: the clamps branch (well predicted on image
// data; the branch-free form ran at half the speed).
template <class St, class Tt, class Dt>
void rowPortable(const RowArgs& a, const uint8_t* src, int64_t n, uint8_t* dst) {
  const int32_t smin = a.smin, smax = a.smax;
  const uint32_t off = a.off;
  const uint8_t* lut = a.lut;
  const int64_t N = a.N;
  for (int64_t x = 0; x < n; ++x) {
    int32_t v = int32_t(load<St>(src + x * int64_t(sizeof(St))));
    if (v < smin) v = smin;
    if (v > smax) v = smax;
    // The addition is done unsigned because signed overflow is undefined. The sum wraps modulo
    // 2^32, and Filler::wrap reproduces this for the value tables.
    gplut::put<Tt, Dt>(dst, x, lut, N, int32_t(uint32_t(v) + off));
  }
}

// Wraps the function template in a class template, the form in which rowOf takes its candidates.
template <class St, class Tt, class Dt> struct Row {
  static constexpr gpfl::RowFn fn = &rowPortable<St, Tt, Dt>;
};

gpfl::RowFn portableRow(int kind, int lutWidth, int dstWidth) {
  return gpfl::rowOf<Row>(kind, lutWidth, dstWidth);
}

template <class Dt>
void spreadPortable(const uint8_t* t, const int32_t* col, const uint8_t*, int64_t n,
                    uint8_t* dst) {
  for (int64_t x = 0; x < n; ++x)
    store<Dt>(dst + x * int64_t(sizeof(Dt)), load<Dt>(t + int64_t(col[x]) * int64_t(sizeof(Dt))));
}

// Samples read eight bytes at a time; each entry loaded and stored alone
// (fewer, wider stores cost more shifting than they save).
template <class Bits, class Dt>
void tableRow(const uint8_t* vt, const uint8_t* src, int64_t n, uint8_t* dst) {
  // A 64-bit word holds eight 1-byte or four 2-byte samples, so a step handles 16 or 8 of them.
  // Shifting by bits*k yields sample k in memory order on a little-endian machine. The last loop
  // takes the remainder.
  constexpr int per = 8 / sizeof(Bits), bits = 8 * sizeof(Bits);
  constexpr uint64_t mask = (uint64_t(1) << bits) - 1;
  constexpr int64_t ds = sizeof(Dt);
  int64_t x = 0;
  for (; x + 2 * per <= n; x += 2 * per) {
    const uint64_t a = load<uint64_t>(src + x * int64_t(sizeof(Bits)));
    const uint64_t b = load<uint64_t>(src + (x + per) * int64_t(sizeof(Bits)));
    for (int k = 0; k < per; ++k)
      store<Dt>(dst + (x + k) * ds, load<Dt>(vt + int64_t((a >> (bits * k)) & mask) * ds));
    for (int k = 0; k < per; ++k)
      store<Dt>(dst + (x + per + k) * ds, load<Dt>(vt + int64_t((b >> (bits * k)) & mask) * ds));
  }
  for (; x < n; ++x)
    store<Dt>(dst + x * ds,
              load<Dt>(vt + int64_t(load<Bits>(src + x * int64_t(sizeof(Bits)))) * ds));
}

template <class Bits, class Dt>
void tableCols(const uint8_t* vt, const uint8_t* src, const int32_t* col, int64_t n,
               uint8_t* dst) {
  constexpr int64_t ds = sizeof(Dt);
  for (int64_t x = 0; x < n; ++x)
    store<Dt>(dst + x * ds,
           load<Dt>(vt + int64_t(load<Bits>(src + int64_t(col[x]) * int64_t(sizeof(Bits)))) * ds));
}

// Value tables: entries for consecutive sample values, in runs.
struct Filler {
  const uint8_t* lut;
  int64_t N;
  int lutWidth, dstWidth;
  uint8_t* vt;

  uint32_t entry(int64_t i) const {
    const uint8_t* p = lut + i * lutWidth;
    return lutWidth == 1 ? p[0] : lutWidth == 2 ? load<uint16_t>(p) : load<uint32_t>(p);
  }
  template <class Dt> void fillT(int64_t pos, int64_t n, uint32_t e) const {
    // Writes through a typed pointer, so the table must be aligned for Dt. Memory from
    // valueTableRoom is, as operator new aligns for ordinary types.
    Dt* d = reinterpret_cast<Dt*>(vt) + pos;
    std::fill(d, d + n, Dt(e));
  }
  void fill(int64_t pos, int64_t n, int64_t i) const {
    // Empty runs are normal, since linear passes them when nothing lies outside the table. Leaving
    // here also avoids reading an entry for nothing.
    if (n <= 0) return;
    const uint32_t e = entry(i);
    if (dstWidth == 1) std::memset(vt + pos, int(uint8_t(e)), size_t(n));
    else if (dstWidth == 2) fillT<uint16_t>(pos, n, e);
    else fillT<uint32_t>(pos, n, e);
  }
  template <class Tt, class Dt> void copyT(int64_t pos, int64_t n, int64_t i) const {
    for (int64_t k = 0; k < n; ++k)
      store<Dt>(vt + (pos + k) * int64_t(sizeof(Dt)),
             Dt(load<Tt>(lut + (i + k) * int64_t(sizeof(Tt)))));
  }
  template <class Tt> void copyL(int64_t pos, int64_t n, int64_t i) const {
    if (dstWidth == 1) copyT<Tt, uint8_t>(pos, n, i);
    else if (dstWidth == 2) copyT<Tt, uint16_t>(pos, n, i);
    else copyT<Tt, uint32_t>(pos, n, i);
  }
  // n entries from table index i0 on (64-bit, already wrapped), clamped.
  void linear(int64_t pos, int64_t n, int64_t i0) const {
    // Splits the run into a part before the table, a part inside it and a part after it. With N =
    // 256, i0 = -10 and n = 300, below is 10 and upTo is 266: ten copies of entry 0, the 256
    // entries, then 34 copies of entry 255.
    const int64_t below = std::clamp<int64_t>(-i0, 0, n);
    const int64_t upTo = std::clamp<int64_t>(N - i0, below, n);
    fill(pos, below, 0);
    if (upTo > below) {
      if (lutWidth == 1) copyL<uint8_t>(pos + below, upTo - below, i0 + below);
      else if (lutWidth == 2) copyL<uint16_t>(pos + below, upTo - below, i0 + below);
      else copyL<uint32_t>(pos + below, upTo - below, i0 + below);
    }
    fill(pos + upTo, n - upTo, N - 1);
  }
  // One correction is enough, because the sum of two 32-bit values is off by at most one multiple
  // of 2^32. For example, 2147483648 becomes -2147483648.
  static int64_t wrap(int64_t s) {
    return s > INT32_MAX ? s - (int64_t(1) << 32) : s < INT32_MIN ? s + (int64_t(1) << 32) : s;
  }
  static int64_t held(int64_t i, int64_t N) { return i < 0 ? 0 : i > N - 1 ? N - 1 : i; }
  // Sample values [va, vb] at positions from pos on.
  void values(int64_t va, int64_t vb, int64_t pos, const RowArgs& a) const {
    const int64_t off = int32_t(a.off);
    // Below and above the sample clamp: one entry each.
    if (va < a.smin) {
      const int64_t e = std::min<int64_t>(vb, int64_t(a.smin) - 1);
      fill(pos, e - va + 1, held(wrap(a.smin + off), N));
      pos += e - va + 1;
      va = e + 1;
    }
    const int64_t mid = std::min<int64_t>(vb, a.smax);
    while (va <= mid) {
      // A piece on which the 32-bit sum does not wrap anew.
      const int64_t s = va + off;
      int64_t e = mid;
      // Stops at the last sample whose sum still fits. With off = 2147483647 and samples 0 to 10,
      // sample 0 forms a piece of its own, and samples 1 to 10 wrap to negative indices and get
      // entry 0.
      if (s <= INT32_MAX && s >= INT32_MIN) e = std::min<int64_t>(mid, INT32_MAX - off);
      else if (s < INT32_MIN) e = std::min<int64_t>(mid, int64_t(INT32_MIN) - 1 - off);
      linear(pos, e - va + 1, wrap(s));
      pos += e - va + 1;
      va = e + 1;
    }
    if (va <= vb) fill(pos, vb - va + 1, held(wrap(int64_t(a.smax) + off), N));
  }
};

}  // namespace

namespace gpfl {

RowFn rowFor(int isa, int kind, int lutWidth, int dstWidth) {
  RowFn f = nullptr;
#if defined(__x86_64__)
  if (isa >= GP_ISA_AVX512) f = rowAvx512(kind, lutWidth, dstWidth);
  else if (isa == GP_ISA_AVX2) f = rowAvx2(kind, lutWidth, dstWidth);
#endif
  // Also reached when the vector chooser has no function for these widths. A negative level skips
  // this fallback and gives null.
  if (!f && isa >= 0) f = portableRow(kind, lutWidth, dstWidth);
  return f;
}

SpreadFn spreadFor(int isa, int dstWidth) {
  SpreadFn f = nullptr;
#if defined(__x86_64__)
  if (isa >= GP_ISA_AVX512) f = spreadAvx512(dstWidth);
  else if (isa == GP_ISA_AVX2) f = spreadAvx2(dstWidth);
#endif
  if (!f && isa >= 0) {
    if (dstWidth == 1) f = &spreadPortable<uint8_t>;
    else if (dstWidth == 2) f = &spreadPortable<uint16_t>;
    else if (dstWidth == 4) f = &spreadPortable<uint32_t>;
  }
  return f;
}

// Narrows the clamp range so that sample plus offset stays within 32 bits. For kS16 and off =
// -2147483640, smin becomes -8, whose sum is exactly INT32_MIN. Zero always remains in the range,
// so smin never exceeds smax. Meant for the 8 and 16-bit kinds; any other would get 0 to 127.
void noWrapBounds(int kind, int32_t off, RowArgs& a) {
  const int64_t lo = kind == kS16 ? -32768 : kind == kS8 ? -128 : 0;
  const int64_t hi = kind == kU16 ? 65535 : kind == kS16 ? 32767 : kind == kU8 ? 255 : 127;
  a.off = uint32_t(off);
  a.smin = int32_t(std::max<int64_t>(lo, int64_t(INT32_MIN) - off));
  a.smax = int32_t(std::min<int64_t>(hi, int64_t(INT32_MAX) - off));
}

// Returns a buffer that belongs to the calling thread and is reused by later calls. A larger
// request frees the old block first, so earlier pointers become invalid and contents are lost.
// After a failed allocation the size is 0, and the next call tries again.
uint8_t* valueTableRoom(int64_t bytes) {
  struct Room {
    uint8_t* p = nullptr;
    int64_t size = 0;
    ~Room() { ::operator delete(p); }
  };
  thread_local Room room;
  if (room.size < bytes) {
    ::operator delete(room.p);
    room.p = static_cast<uint8_t*>(::operator new(size_t(bytes), std::nothrow));
    room.size = room.p ? bytes : 0;
  }
  return room.p;
}

TableRowFn tableRowFor(int kind, int dstWidth) {
  const bool wide = kind == kS16 || kind == kU16;
  // No value table for 32-bit samples: it would need 2^32 entries. Signedness does not matter for
  // the other kinds, since they are looked up by bit pattern.
  if (kind == kI32) return nullptr;
  switch (dstWidth) {
    case 1: return wide ? &tableRow<uint16_t, uint8_t> : &tableRow<uint8_t, uint8_t>;
    case 2: return wide ? &tableRow<uint16_t, uint16_t> : &tableRow<uint8_t, uint16_t>;
    case 4: return wide ? &tableRow<uint16_t, uint32_t> : &tableRow<uint8_t, uint32_t>;
    default: return nullptr;
  }
}

TableColsFn tableColsFor(int kind, int dstWidth) {
  const bool wide = kind == kS16 || kind == kU16;
  if (kind == kI32) return nullptr;
  switch (dstWidth) {
    case 1: return wide ? &tableCols<uint16_t, uint8_t> : &tableCols<uint8_t, uint8_t>;
    case 2: return wide ? &tableCols<uint16_t, uint16_t> : &tableCols<uint8_t, uint16_t>;
    case 4: return wide ? &tableCols<uint16_t, uint32_t> : &tableCols<uint8_t, uint32_t>;
    default: return nullptr;
  }
}

// The room at vt must hold 256 entries for the 8-bit kinds or 65536 for the 16-bit kinds, each
// dstWidth bytes wide. Other kinds leave it untouched.
void valueTable(int kind, const RowArgs& a, int lutWidth, int dstWidth, uint8_t* vt) {
  const Filler f{a.lut, a.N, lutWidth, dstWidth, vt};
  // Positions are the samples' bit patterns: negative values sit above.
  switch (kind) {
    case kS16:
      f.values(0, 32767, 0, a);
      // Sample -1 has the bit pattern 65535 and lands there: 32768 plus its offset of 32767 within
      // this run.
      f.values(-32768, -1, 32768, a);
      break;
    case kU16: f.values(0, 65535, 0, a); break;
    case kS8:
      f.values(0, 127, 0, a);
      f.values(-128, -1, 128, a);
      break;
    case kU8: f.values(0, 255, 0, a); break;
    default: break;
  }
}

}  // namespace gpfl

GPlutTable::~GPlutTable() = default;

bool GPlutTablePrepare(GPlutTable& t, const uint8_t* lut, int64_t N, int lutWidth, int dstWidth,
                       int64_t pixels) {
  t.lut = lut;
  t.N = N;
  t.lutWidth = lutWidth;
  t.dstWidth = dstWidth;
  t.isa = GPrenderIsa();
  t.work = nullptr;
  t.row = nullptr;
  // Gathers of a 1-byte table read words ending inside it and shift; a
  // widened copy gathers about a tenth faster, worth its building only for
  // many more pixels than entries.
  if (t.isa > GP_ISA_PORTABLE && lutWidth == 1 && pixels >= 8 * N && N <= (int64_t(1) << 20)) {
    // Without room for it the table is gathered as it is.
    // Kept by the thread: one call prepares one table at a time.
    thread_local GPkScratch<uint32_t> wideRoom;
    if (uint32_t* wide = wideRoom.get(size_t(N))) {
      for (int64_t i = 0; i < N; ++i) wide[i] = lut[i];
      // Points into the thread's room, so preparing another table on this thread can overwrite it.
      // Finish the rows of one table before preparing the next.
      t.work = wide;
    }
  }
  // The vector steps read every entry within the table, so need no copy of
  // it; the plain level is the reference loop itself.
  if (t.isa > GP_ISA_PORTABLE) {
    // The width passed must describe the table actually read: 4 bytes for the widened copy, the
    // original width otherwise. A null result is allowed and leaves GPlutRow on its plain loops.
    t.row = gpfl::rowFor(t.isa, gpfl::kI32, t.work ? 4 : lutWidth, dstWidth);
    t.args.lut = t.work ? static_cast<const uint8_t*>(t.work) : lut;
    t.args.N = N;
  }
  return true;
}

void GPlutRow(const GPlutTable& t, const int32_t* idx, int64_t n, uint8_t* dst) {
  if (t.row) {
    t.row(t.args, reinterpret_cast<const uint8_t*>(idx), n, dst);
    return;
  }
  // The plain loops read the original table, not the widened copy. They tell width 1 from
  // everything else, which is taken as 4 bytes, so both widths have to be 1 or 4 here.
  if (t.lutWidth == 1) {
    if (t.dstWidth == 1) rowScalar<uint8_t, uint8_t>(t.lut, t.N, idx, n, dst);
    else rowScalar<uint8_t, uint32_t>(t.lut, t.N, idx, n, dst);
  } else {
    if (t.dstWidth == 1) rowScalar<uint32_t, uint8_t>(t.lut, t.N, idx, n, dst);
    else rowScalar<uint32_t, uint32_t>(t.lut, t.N, idx, n, dst);
  }
}
