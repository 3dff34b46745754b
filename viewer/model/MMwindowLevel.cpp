/*
 * Holds a window over a data range and turns it into an 8-bit render table. The setters edit the
 * bounds, record where they came from and raise the change count. Build8BitLut maps stored values
 * through the rescale, then through the VOI LUT or the linear window, and last through the
 * correction. A full-range window does not follow a new data range by itself: RefreshFullRange has
 * to be called after SetDataRange.
 */
#include "viewer/model/MMwindowLevel.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <new>
#include <string>

#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMtexts.h"

namespace {

constexpr int kLevels = 256;
constexpr int kTopLevel = kLevels - 1;
constexpr int32_t kOutBits = 8;

// Nearest integer of a float bound, kept inside the 32-bit range.
int32_t roundBound(float v) {
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. The clamp comes before the cast
  // because an unset bound near 3.4e38 does not fit an int32_t.
  const double r = std::floor(double(v) + 0.5);
  return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

CMMwindowLevel::~CMMwindowLevel() { delete m_voiLut; }

// Copies window, name, type and VOI LUT, while the mode decides about the data range. The options
// and the reference count stay the target's own. False can also mean that the table was not copied
// after the other fields were.
bool CMMwindowLevel::CopyFrom(const CMMwindowLevel *source, int mode) {
  if (!source) return false;
  if (mode == CopyDataRange) {
    m_dataMin = source->m_dataMin;
    m_dataMax = source->m_dataMax;
  } else if (mode == ResetDataRange) {
    m_dataMin = kMMwlUnbounded;
    m_dataMax = -kMMwlUnbounded;
  }
  m_windowMax = source->m_windowMax;
  m_windowMin = source->m_windowMin;
  MarkChanged();
  // Copying a state onto itself is a way to empty its data range; name, type and table are already
  // in place.
  if (source == this) return true;
  m_name = source->m_name;
  m_type = source->m_type;
  return MMcopyLutTable(m_voiLut, source->m_voiLut);
}

// The copy starts with one reference, which passes to the caller.
CMMwindowLevel *CMMwindowLevel::Create(int mode) const {
  auto *copy = new (std::nothrow) CMMwindowLevel;
  if (copy && !copy->CopyFrom(this, mode)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

void CMMwindowLevel::SetName(const std::string &name) {
  m_name = name;
  MarkChanged();
}

bool CMMwindowLevel::SetType(int32_t type) {
  m_type = type;
  MarkChanged();
  // Other types are mere labels here: window and VOI LUT stay as they are.
  if (type != TypeFullRange) return false;
  const bool changed = m_windowMin != m_dataMin || m_windowMax != m_dataMax;
  m_windowMin = m_dataMin;
  m_windowMax = m_dataMax;
  delete m_voiLut;
  m_voiLut = nullptr;
  return changed;
}

void CMMwindowLevel::UpdateType() {
  // Windows that came from the image, a VOI LUT or storage keep that origin; the rest are classed
  // by comparing window and data range.
  if (m_type == TypeImage || m_type == TypeVoiLut || m_type == TypeStored) return;
  m_type = m_windowMin == m_dataMin && m_windowMax == m_dataMax ? TypeFullRange : TypeCustom;
  MarkChanged();
}

void CMMwindowLevel::GetDataRange(float &min, float &max) const {
  min = m_dataMin;
  max = m_dataMax;
}

bool CMMwindowLevel::SetDataRange(float min, float max) {
  const bool changed = min != m_dataMin || max != m_dataMax;
  m_dataMin = min;
  m_dataMax = max;
  MarkChanged();
  return changed;
}

void CMMwindowLevel::SetWindowRaw(float min, float max) {
  m_windowMin = min;
  m_windowMax = max;
  MarkChanged();
}

// Takes width before centre, the reverse of MMcenterWidthToMinMax.
int CMMwindowLevel::SetCenterWidth(float width, float center) {
  MMcenterWidthToMinMax(center, std::max(width, kMMwlMinWidth), m_windowMin, m_windowMax);
  m_type = TypeCustom;
  MarkChanged();
  return 1;
}

int CMMwindowLevel::SetWindowMin(float v) {
  // Limits apply only with a real data range; against the initial, inverted one every value would
  // be pulled to -3.4e38. A minimum that reaches the maximum pushes it up.
  if (validRange()) {
    v = std::min(v, m_dataMax);
    if (m_windowMax - kMMwlMinWidth < v) m_windowMax = v + kMMwlMinWidth;
  }
  m_windowMin = v;
  m_type = TypeCustom;
  MarkChanged();
  return 1;
}

int CMMwindowLevel::SetWindowMax(float v) {
  // Mirror of SetWindowMin: a maximum that reaches the minimum pushes it down.
  if (validRange()) {
    v = std::max(v, m_dataMin);
    if (m_windowMin + kMMwlMinWidth > v) m_windowMin = v - kMMwlMinWidth;
  }
  m_windowMax = v;
  m_type = TypeCustom;
  MarkChanged();
  return 1;
}

float CMMwindowLevel::GetWidth() const {
  const float d = m_windowMax - m_windowMin;
  // Wide windows include both ends: 0 to 255 has width 256 and centre 128, from which
  // MMcenterWidthToMinMax gives 0 and 255 again.
  return d >= kMMwlIntegerSpan ? d + 1 : d;
}

float CMMwindowLevel::GetCenter() const {
  const float d = m_windowMax - m_windowMin;
  return d >= kMMwlIntegerSpan ? (m_windowMin + m_windowMax + 1) / 2
                               : (m_windowMin + m_windowMax) / 2;
}

int CMMwindowLevel::SetWidth(float width) {
  MMcenterWidthToMinMax(GetCenter(), std::max(width, kMMwlMinWidth), m_windowMin, m_windowMax);
  m_type = TypeCustom;
  MarkChanged();
  return 1;
}

int CMMwindowLevel::SetCenter(float center) {
  MMcenterWidthToMinMax(center, GetWidth(), m_windowMin, m_windowMax);
  m_type = TypeCustom;
  MarkChanged();
  return 1;
}

bool CMMwindowLevel::RefreshFullRange() {
  // SetType runs only for a full-range window, so a window of another type is never overwritten.
  return m_type == TypeFullRange && SetType(TypeFullRange);
}

// Name and type are not compared, and a state with a VOI LUT equals nothing, itself included.
bool CMMwindowLevel::IsSame(const CMMwindowLevel *other) const {
  return other && m_windowMin == other->m_windowMin && m_windowMax == other->m_windowMax &&
         m_dataMin == other->m_dataMin && m_dataMax == other->m_dataMax && !m_voiLut &&
         !other->m_voiLut;
}

bool CMMwindowLevel::SetVoiLut(int32_t count, int32_t first, int32_t /*declaredBits*/,
                               const uint16_t *data) {
  // Type and window change before the table is made, so they stay changed when the result is
  // false.
  m_type = TypeVoiLut;
  m_windowMin = m_dataMin;
  m_windowMax = m_dataMax;
  MarkChanged();
  if (!m_voiLut) m_voiLut = new (std::nothrow) CMMlutTable;
  if (!m_voiLut) return false;
  // The data's own depth: a descriptor may declare fewer bits than used.
  const int32_t bits = MMlutDataBits(count, data);
  return m_voiLut->Fill(count, first, bits, data, roundBound(m_dataMin), roundBound(m_dataMax),
                        false, kOutBits);
}

bool CMMwindowLevel::Build8BitLut(uint8_t *destination, int32_t count, int32_t first,
                                  const CMMmodalityLut *rescale,
                                  CMMlutCorrection *correction) const {
  if (!destination || count <= 0 || !rescale || !correction) return false;
  double w = double(m_windowMax) - double(m_windowMin);
  // Equal bounds would divide by zero below; the tiny width makes the window a step at its centre.
  if (w <= 0) w = kMMwlMinWidth;
  const double c = (double(m_windowMin) + double(m_windowMax)) / 2;
  const double lo = c - w / 2, hi = c + w / 2;

  uint8_t curve[kLevels];
  // Stays null when levels need no correction; otherwise it points to 256 output bytes, one for
  // each level.
  const uint8_t *table = nullptr;
  switch (correction->GetMode()) {
    case CMMlutCorrection::ModeCustom:
      table = correction->GetCustomLut()->Bytes();
      break;
    case CMMlutCorrection::ModeCurve: {
      uint16_t wide[kLevels];
      correction->BuildCurve(kLevels, kTopLevel, 0.0, kTopLevel, 0.0, kTopLevel, wide);
      for (int i = 0; i < kLevels; ++i) curve[i] = uint8_t(std::min<int>(wide[i], kTopLevel));
      table = curve;
      break;
    }
    default:
      if (correction->GetInverse()) {
        for (int i = 0; i < kLevels; ++i) curve[i] = uint8_t(kTopLevel - i);
        table = curve;
      }
      break;
  }
  auto corrected = [&](int level) { return table ? table[level] : uint8_t(level); };

  const bool rescaled = rescale->GetKind() != CMMmodalityLut::KindIdentity;
  if (m_type == TypeVoiLut && m_voiLut && m_voiLut->Bytes()) {
    const uint8_t *voi = m_voiLut->Bytes();
    const int64_t last = m_voiLut->GetLength() - 1;
    for (int32_t i = 0; i < count; ++i) {
      // The table starts at the data minimum: with a minimum of -1000, the value -990 reads entry
      // 10. Values outside the table take its first or last entry.
      const double x = double(rescale->Apply(int32_t(int64_t(first) + i))) - m_dataMin;
      const int64_t index = x < 0 ? 0 : x > double(last) ? last : int64_t(x);
      destination[i] = corrected(voi[index]);
    }
    return true;
  }
  auto valueAt = [&](int32_t i) {
    // Added in 64 bits, since first + i could overflow an int32_t.
    const int32_t s = int32_t(int64_t(first) + i);
    return rescaled ? double(rescale->Apply(s)) : double(s);
  };
  // A rising rescale (the same rounded expression for every entry never
  // falls) puts the entries at or below the window first and those above it
  // last: they are filled, and only the window's own entries computed.
  int32_t begin = 0, end = count;
  const int kind = rescale->GetKind();
  if (kind == CMMmodalityLut::KindIdentity ||
      (kind == CMMmodalityLut::KindLinear && rescale->GetSlope() > 0)) {
    // The first entry in [from, to) where holds is false (holds falls once).
    auto firstNot = [](int32_t from, int32_t to, auto &&holds) {
      while (from < to) {
        const int32_t mid = from + (to - from) / 2;
        if (holds(mid))
          from = mid + 1;
        else
          to = mid;
      }
      return from;
    };
    // For stored values from 0 and a window of 0 to 255 without rescale, begin is 1 and end is
    // 256, so a table of 4096 entries computes 255 of them.
    begin = firstNot(0, count, [&](int32_t i) { return valueAt(i) <= lo; });
    end = firstNot(begin, count, [&](int32_t i) { return !(valueAt(i) > hi); });
    std::memset(destination, corrected(0), size_t(begin));
    std::memset(destination + end, corrected(kTopLevel), size_t(count - end));
  }
  // For other rescales this loop covers the whole table, which is why it tests both bounds itself.
  // In a window of 0 to 1000 the value 500 gives 0.5 x 255 = 127.5, cut to level 127.
  for (int32_t i = begin; i < end; ++i) {
    const double x = valueAt(i);
    int level;
    if (x <= lo)
      level = 0;
    else if (x > hi)
      level = kTopLevel;
    else
      level = std::clamp(int(std::trunc(((x - c) / w + 0.5) * kTopLevel)), 0, kTopLevel);
    destination[i] = corrected(level);
  }
  return true;
}

void MMcenterWidthToMinMax(float center, float width, float &min, float &max) {
  min = center - width / 2;
  // Centre 40 and width 400 give -160 and 239; width 8 gives 36 and 44, without the step of one.
  max = width >= kMMwlIntegerSpan ? center + width / 2 - 1 : center + width / 2;
}

std::string MMformatWLvalue(double value) {
  // The negated test sends NaN this way too, and keeps the int conversion below within range.
  if (!(std::abs(value) <= double(INT32_MAX))) return MMformatReal("%.6g", value);
  if (std::abs(value) < 1) return MMformatReal("%.2g", value);
  // 40.0004 shows as "40" and 40.5 as "40.50".
  if (value - std::floor(value) < 0.001) return std::to_string(int(std::floor(value)));
  return MMformatReal("%.2f", value);
}
