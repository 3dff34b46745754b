#include "gp/GPfastLut.h"

#include <cstring>

#include "gp/GPfastRender.h"

namespace {

template <class Lt, class Dt>
void rowScalar(const uint8_t* lut, int64_t N, const int32_t* idx, int64_t n, uint8_t* dst) {
  for (int64_t x = 0; x < n; ++x) {
    int64_t i = idx[x];
    if (i < 0) i = 0;
    if (i > N - 1) i = N - 1;
    Lt e;
    std::memcpy(&e, lut + i * int64_t(sizeof(Lt)), sizeof(Lt));
    const Dt v = Dt(e);
    std::memcpy(dst + x * int64_t(sizeof(Dt)), &v, sizeof(Dt));
  }
}

}  // namespace

GPlutTable::~GPlutTable() { ::operator delete(work); }

bool GPlutTablePrepare(GPlutTable& t, const uint8_t* lut, int64_t N, int lutWidth, int dstWidth,
                       int64_t /*pixels*/) {
  t.lut = lut;
  t.N = N;
  t.lutWidth = lutWidth;
  t.dstWidth = dstWidth;
  t.isa = GPrenderIsa();
  return true;
}

void GPlutRow(const GPlutTable& t, const int32_t* idx, int64_t n, uint8_t* dst) {
  if (t.lutWidth == 1) {
    if (t.dstWidth == 1) rowScalar<uint8_t, uint8_t>(t.lut, t.N, idx, n, dst);
    else rowScalar<uint8_t, uint32_t>(t.lut, t.N, idx, n, dst);
  } else {
    if (t.dstWidth == 1) rowScalar<uint32_t, uint8_t>(t.lut, t.N, idx, n, dst);
    else rowScalar<uint32_t, uint32_t>(t.lut, t.N, idx, n, dst);
  }
}
