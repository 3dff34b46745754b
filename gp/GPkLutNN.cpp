// Nearest-neighbour LUT resizers: "reSizeLutNN" (whole source onto the whole
// destination, no offset) and "reSizeLutOffsetNN" (a window of the zoomed
// image, with the record's offset). Positions are anchored at the upper-left
// corner and round down.
#include <cstring>
#include <memory>
#include <new>

#include "gp/GParray.h"
#include "gp/GPfastLutRows.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkScratch.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Destination rows in bands. A destination row that takes the same source
// row as the one above it is a copy of it. Enlarging, a row is the looked-up
// span of its source row spread over the destination columns; shrinking,
// the columns' samples are gathered first, then looked up.
template <class Lt, class St, class Dt> int fastNN(GPkLutWork& w, const int32_t* col, int isa) {
  gpfl::RowArgs args;
  args.lut = w.lutData;
  args.N = w.N;
  // The 64-bit sum of sample and offset, without wrapping, held in the table.
  gpfl::noWrapBounds(gpfl::srcKind<St>(), w.offset, args);
  const bool enlarge = w.srcW <= w.FW;
  const int64_t dstW = w.dstW, c0 = col[0], span = col[dstW - 1] - c0 + 1;
  const gpfl::RowFn look =
      gpfl::rowFor(isa, enlarge ? gpfl::srcKind<St>() : gpfl::kI32, sizeof(Lt), sizeof(Dt));
  const gpfl::SpreadFn spread = gpfl::spreadFor(isa, sizeof(Dt));
  if (!look || !spread) return GP_E_NOMEM;
  // A table of every sample value, when the call looks up enough samples to
  // pay for it: read with plain loads, it beats the gathers of the row step.
  constexpr int kind = gpfl::srcKind<St>();
  const int64_t rowsUsed = (w.Y0 + w.dstH - 1) * w.srcH / w.FH - w.Y0 * w.srcH / w.FH + 1;
  uint8_t* vt = nullptr;
  if (gpfl::valueTablePays(rowsUsed * (enlarge ? span : dstW), kind, int(sizeof(Dt)))) {
    vt = gpfl::valueTableRoom(gpfl::valueCount(kind) * int64_t(sizeof(Dt)));
    if (vt) gpfl::valueTable(kind, args, sizeof(Lt), sizeof(Dt), vt);
  }
  const gpfl::TableRowFn tableRow = gpfl::tableRowFor(kind, sizeof(Dt));
  const gpfl::TableColsFn tableCols = gpfl::tableColsFor(kind, sizeof(Dt));
  // Enlarging: columns from the span's start, and for 1-byte elements the
  // shuffle of each 16 columns from their first.
  thread_local GPkScratch<int32_t> relRoom;
  thread_local GPkScratch<uint8_t> ctrlRoom;
  int32_t* rel = nullptr;
  uint8_t* ctrl = nullptr;
  if (enlarge) {
    rel = relRoom.get(size_t(dstW));
    ctrl = ctrlRoom.get(size_t(dstW));
    if (!rel || !ctrl) return GP_E_NOMEM;
    for (int64_t x = 0; x < dstW; ++x) {
      rel[size_t(x)] = int32_t(col[x] - c0);
      ctrl[size_t(x)] = uint8_t(col[x] - col[x - x % 16]);
    }
  }
  const int64_t rowBytes = dstW * int64_t(sizeof(Dt));
  auto band = [&](int64_t a, int64_t b) -> int {
    // Work row: the looked-up span (readable 16 elements on), or the
    // gathered samples.
    const size_t bytes = enlarge ? size_t((span + 16) * int64_t(sizeof(Dt))) : size_t(dstW * 4);
    thread_local GPkScratch<uint8_t> workRoom;  // each band's thread its own
    uint8_t* const work = workRoom.get(bytes);
    if (!work) return GP_E_NOMEM;
    // The spread reads past the span (and drops what it reads): defined bytes.
    if (enlarge) std::memset(work + span * int64_t(sizeof(Dt)), 0, 16 * sizeof(Dt));
    int64_t prev = -1;
    for (int64_t y = a; y < b; ++y) {
      const int64_t sy = (w.Y0 + y) * w.srcH / w.FH;
      uint8_t* d = w.dstRows[size_t(y)];
      if (sy == prev) {
        std::memcpy(d, w.dstRows[size_t(y - 1)], size_t(rowBytes));
        continue;
      }
      prev = sy;
      const uint8_t* s = w.srcRows[size_t(sy)];
      if (enlarge) {
        // Columns one to one: the looked-up span is the row.
        uint8_t* to = span == dstW ? d : work;
        if (vt) tableRow(vt, s + c0 * int64_t(sizeof(St)), span, to);
        else look(args, s + c0 * int64_t(sizeof(St)), span, to);
        if (to != d) spread(work, rel, ctrl, dstW, d);
      } else if (vt) {
        tableCols(vt, s, col, dstW, d);
      } else {
        int32_t* v = reinterpret_cast<int32_t*>(work);
        for (int64_t x = 0; x < dstW; ++x) v[x] = sample<St>(s, col[x]);
        look(args, work, dstW, d);
      }
    }
    return 0;
  };
  // As cheap per pixel as a plain lookup: banded from the same size.
  const int64_t pixels = w.dstW * w.dstH;
  return GPrenderBandsOf(w.dstH, pixels >= GP_RENDER_MIN_LOOKUP ? pixels : 0, band);
}

template <bool Record, class Lt, class St, class Dt> int kResizeLutNN(GPopNode* op) {
  GPkLutWork w;
  int st = GPkLutOpen(op, Record, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
  if (st) return st;
  thread_local GPkScratch<int32_t> colRoom;
  int32_t* col = colRoom.get(size_t(w.dstW));
  if (!col) return w.finish(GP_E_NOMEM);
  for (int64_t x = 0, n = w.X0 * w.srcW; x < w.dstW; ++x, n += w.srcW) col[x] = int32_t(n / w.FW);
  // Without a record the check of the operator guarantees every unsigned
  // value an entry; the clamp also keeps negative samples inside the table.
  const int isa = GPrenderIsa();
  if (isa >= 0 && w.N <= int64_t(INT32_MAX) + 1) {
    st = fastNN<Lt, St, Dt>(w, col, isa);
    return w.finish(st);
  }
  const int64_t offset = w.offset;
  for (int64_t y = 0; y < w.dstH; ++y) {
    const uint8_t* s = w.srcRows[size_t((w.Y0 + y) * w.srcH / w.FH)];
    uint8_t* d = w.dstRows[size_t(y)];
    for (int64_t x = 0; x < w.dstW; ++x)
      put<Lt, Dt>(d, x, w.lutData, w.N, sample<St>(s, col[x]) + offset);
  }
  return w.finish(0);
}

template <class Lt, class St, class Dt> struct Plain {
  static int run(GPopNode* op) { return kResizeLutNN<false, Lt, St, Dt>(op); }
};
template <class Lt, class St, class Dt> struct Offset {
  static int run(GPopNode* op) { return kResizeLutNN<true, Lt, St, Dt>(op); }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutNN = table<Plain>();
const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetNN = table<Offset>();
