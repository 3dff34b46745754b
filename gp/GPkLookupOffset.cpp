// "lookupTableOffset": every element becomes the table entry at its value
// plus the offset, held inside the table. No resampling.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "gp/GPfastLutRows.h"
#include "gp/GPfastRender.h"
#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

template <class St, class Tt, class Dt>
void lookupRun(const uint8_t* s, uint8_t* d, int64_t length, const uint8_t* t, int64_t N,
               uint32_t offset) {
  for (int64_t i = 0; i < length; ++i) {
    // Signed 32-bit sum that wraps: tables are indexed that way.
    const int32_t idx = int32_t(uint32_t(int32_t(load<St>(s + i * sizeof(St)))) + offset);
    const int64_t e = idx <= 0 ? 0 : (idx > N - 1 ? N - 1 : idx);
    store<Dt>(d + i * sizeof(Dt), Dt(load<Tt>(t + e * sizeof(Tt))));
  }
}

// The fast form of a call: for a call large enough to pay for it, a table
// of every sample value read with plain loads; otherwise the row step of
// the vector level. Neither: the reference loop.
template <class St, class Tt, class Dt> struct FastLookup {
  gpfl::RowFn fn = nullptr;
  gpfl::TableRowFn tableFn = nullptr;
  gpfl::RowArgs args;
  const uint8_t* vt = nullptr;

  void prepare(const uint8_t* t, int64_t N, uint32_t offset, int64_t count) {
    const int isa = GPrenderIsa();
    if (isa < 0) return;
    args.lut = t;
    args.N = N;
    args.off = offset;
    constexpr int kind = gpfl::srcKind<St>();
    constexpr int64_t values = gpfl::valueCount(kind);
    if (gpfl::valueTablePays(count, kind, int(sizeof(Dt)))) {
      if (uint8_t* room = gpfl::valueTableRoom(values * int64_t(sizeof(Dt)))) {
        gpfl::valueTable(kind, args, int(sizeof(Tt)), int(sizeof(Dt)), room);
        vt = room;
        tableFn = gpfl::tableRowFor(kind, int(sizeof(Dt)));
        return;
      }
    }
    fn = gpfl::rowFor(isa, kind, int(sizeof(Tt)), int(sizeof(Dt)));
  }

  void run(const uint8_t* s, uint8_t* d, int64_t length, const uint8_t* t, int64_t N,
           uint32_t offset) const {
    if (tableFn) tableFn(vt, s, length, d);
    else if (fn) fn(args, s, length, d);
    else lookupRun<St, Tt, Dt>(s, d, length, t, N, offset);
  }
};

template <class St, class Tt, class Dt> int kLookupOffset(GPopNode* op) {
  GParray* in[3] = {};
  GParray* dst = nullptr;
  int st = GPkFetch(op, 3, in, &dst);
  if (st) return st;
  GParray *src = in[0], *table = in[1], *off = in[2];
  uint8_t* s = bytesOf(src, int(sizeof(St)));
  const uint8_t* t = bytesOf(table, int(sizeof(Tt)));
  const uint8_t* o = bytesOf(off, 4);
  uint8_t* d = bytesOf(dst, int(sizeof(Dt)));
  if (!s || !t || !o || !d) return GP_E_NOMEM;
  const int64_t N = table->GetDimSize(0);
  // No entry to return from an empty table or for an empty offset; a
  // destination of another shape than the source would be overrun.
  if (N < 1 || off->ElementCount() < 1 || !GPsameShape(src, dst)) return GP_E_SHAPE;
  // Entries are read as consecutive elements: a table view without a
  // contiguous first dimension is read through a contiguous copy.
  GParray* tableCopy = nullptr;
  if (table->ndims >= 1 && table->GetContiguousDims() < 1) {
    st = GPkContiguousCopy(table, &tableCopy);
    if (st || !tableCopy || !(t = bytesOf(tableCopy, int(sizeof(Tt))))) {
      delete tableCopy;
      return st ? st : GP_E_NOMEM;
    }
  }
  const uint32_t offset = load<uint32_t>(o);
  const int k = std::min(dst->GetContiguousDims(), src->GetContiguousDims());
  const int64_t count = src->ElementCount();
  if (count > 0) {
    FastLookup<St, Tt, Dt> fast;
    fast.prepare(t, N, offset, count);
    const Runs r = runsOf(src, k);
    if (r.runs == 1) {
      // One run: bands of its elements.
      auto band = [&](int64_t a, int64_t b) {
        fast.run(s + a * int64_t(sizeof(St)), d + a * int64_t(sizeof(Dt)), b - a,
                              t, N, offset);
        return 0;
      };
      GPrenderBandsOf(r.length, count >= GP_RENDER_MIN_LOOKUP ? count : 0, band);
    } else {
      // Several runs: their starts are found in order, then banded.
      std::vector<uint8_t*> srcRuns, dstRuns;
      bool banded = false;
      if (count >= GP_RENDER_MIN_LOOKUP && !GPrenderScalar() && GPrenderThreads() > 1) {
        try {
          srcRuns.reserve(size_t(r.runs));
          dstRuns.reserve(size_t(r.runs));
          banded = true;
        } catch (const std::bad_alloc&) {
          // No room for the run table: one thread walks the runs.
        }
      }
      if (banded) {
        for (int64_t run = 0;;) {
          srcRuns.push_back(s);
          dstRuns.push_back(d);
          if (++run >= r.runs) break;
          s = stepOf(src, int(sizeof(St)), r.k, s);
          d = stepOf(dst, int(sizeof(Dt)), r.k, d);
        }
        auto band = [&](int64_t a, int64_t b) {
          for (int64_t run = a; run < b; ++run)
            fast.run(srcRuns[size_t(run)], dstRuns[size_t(run)], r.length, t, N,
                                  offset);
          return 0;
        };
        GPrenderBandsOf(r.runs, count, band);
      } else {
        for (int64_t run = 0;;) {
          fast.run(s, d, r.length, t, N, offset);
          if (++run >= r.runs) break;
          s = stepOf(src, int(sizeof(St)), r.k, s);
          d = stepOf(dst, int(sizeof(Dt)), r.k, d);
        }
      }
    }
  }
  delete tableCopy;
  return 0;
}

// Source s S c C, table L S C, destination L S C: 9 x source + 3 x table + destination.
template <class St> constexpr std::array<GPkernel, 9> bySource() {
  return {&kLookupOffset<St, uint32_t, uint32_t>, &kLookupOffset<St, uint32_t, uint16_t>,
          &kLookupOffset<St, uint32_t, uint8_t>,  &kLookupOffset<St, uint16_t, uint32_t>,
          &kLookupOffset<St, uint16_t, uint16_t>, &kLookupOffset<St, uint16_t, uint8_t>,
          &kLookupOffset<St, uint8_t, uint32_t>,  &kLookupOffset<St, uint8_t, uint16_t>,
          &kLookupOffset<St, uint8_t, uint8_t>};
}

constexpr std::array<GPkernel, 36> makeTable() {
  std::array<GPkernel, 36> t{};
  const auto a = bySource<int16_t>(), b = bySource<uint16_t>(), c = bySource<int8_t>(),
             e = bySource<uint8_t>();
  for (int i = 0; i < 9; ++i) {
    t[size_t(i)] = a[size_t(i)];
    t[size_t(9 + i)] = b[size_t(i)];
    t[size_t(18 + i)] = c[size_t(i)];
    t[size_t(27 + i)] = e[size_t(i)];
  }
  return t;
}

}  // namespace

const std::array<GPkernel, 36> GPkernelsLookupTableOffset = makeTable();
