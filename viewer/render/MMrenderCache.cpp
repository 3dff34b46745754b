// What a steady-state render reuses instead of rebuilding: the composed
// window/level and display table, and the switch that turns the caches off.
#include <cstring>
#include <new>

#include "gp/GPobject.h"
#include "viewer/render/MMirc.h"

namespace {
bool cachesOn = true;
// out[i] = disp[lut[i]]: 8-bit levels through the display LUT (256 entries
// of the output's type), in a plain loop; other types go to the engine.
bool compose(GPobject *disp, GPobject *lut, GPobject *out) {
  const uint8_t *levels = static_cast<const uint8_t *>(GPgetData(lut));
  const char type = GPgetElementType(out);
  void *to = GPgetData(out);
  if (GPgetElementType(lut) != 'C' || !levels || !to || GPgetElementType(disp) != type ||
      (type != 'C' && type != 'L'))
    return GPlookupTable(disp, lut, out) == 0;
  const int32_t n = GPgetWidth(out);
  if (type == 'L') {
    const uint32_t *d = static_cast<const uint32_t *>(GPgetData(disp));
    uint32_t *o = static_cast<uint32_t *>(to);
    for (int32_t i = 0; i < n; ++i) o[i] = d[levels[i]];
  } else {
    const uint8_t *d = static_cast<const uint8_t *>(GPgetData(disp));
    uint8_t *o = static_cast<uint8_t *>(to);
    for (int32_t i = 0; i < n; ++i) o[i] = d[levels[i]];
  }
  return true;
}

}  // namespace

void MMsetRenderCaches(bool on) { cachesOn = on; }
bool MMrenderCachesOn() { return cachesOn; }

GPobject *CMMlutSet::Compose(GPobject *lut, uint64_t serial) {
  GPobject *disp = m_displayLut;
  if (!lut || !disp) return nullptr;
  const char type = GPgetElementType(disp);
  const size_t bytes = size_t(kMMdisplayLevels) * (type == 'C' ? 1 : 4);
  const uint8_t *entries = static_cast<const uint8_t *>(GPgetData(disp));
  if (!entries || GPgetWidth(disp) != kMMdisplayLevels) return nullptr;
  const int32_t length = GPgetWidth(lut);
  if (cachesOn && m_composed && m_composedSerial == serial && GPgetWidth(m_composed) == length &&
      GPgetElementType(m_composed) == type && m_composedDisplay.size() == bytes &&
      std::memcmp(m_composedDisplay.data(), entries, bytes) == 0)
    return m_composed;
  // The old table goes first: it is remade for the new inputs.
  if (m_composed) GPfreeObject(m_composed);
  m_composedDisplay.clear();
  m_composed = GPnewObject(GP_KIND_VECTOR, "localLut");
  if (!m_composed) return nullptr;
  if (GPallocObject(m_composed, length, 0, 0, 1, type, 0.0) != 0 ||
      !compose(disp, lut, m_composed)) {
    GPfreeObject(m_composed);
    m_composed = nullptr;
    return nullptr;
  }
  try {
    m_composedDisplay.assign(entries, entries + bytes);
  } catch (const std::bad_alloc &) {
    m_composedDisplay.clear();  // never matches: the next render composes again
  }
  m_composedSerial = serial;
  return m_composed;
}
