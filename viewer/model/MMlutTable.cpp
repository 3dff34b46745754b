/*
 * Stores lookup tables of 8- or 16-bit elements in GP objects and maps pixel values through them
 * or through a linear rescale. Fill lays a LUT's entries out over a range of values, scaling their
 * depth and repeating the end entries where the range exceeds the LUT. CMMmodalityLut owns one
 * such table and caches its data pointer, start and length for Apply, so adoptTable must follow
 * each change of the table. Without a usable table, slope and intercept apply.
 */
#include "viewer/model/MMlutTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gp/GPobject.h"
#include "objects/OBlut.h"

namespace {

constexpr int32_t kMaxBits = 16;
constexpr int32_t kByteDepth = 8;
constexpr int32_t kResampledLength = 256;
constexpr uint32_t kByteMax = 255;
constexpr uint32_t kShortMax = 65535;
// Fields of a modality LUT record.
constexpr int32_t kRescaleIntercept = OB_FIELD(22, 14);
constexpr int32_t kRescaleSlope = OB_FIELD(22, 15);

// Entry e scaled from source to target bits (target 0 keeps it).
uint32_t scaleEntry(uint32_t e, int32_t sourceBits, int32_t targetBits) {
  // From 12 to 8 bits 4095 becomes 255; from 8 to 16 bits 255 becomes 65280.
  if (targetBits == 0 || targetBits == sourceBits) return e;
  if (targetBits < sourceBits) return e >> (sourceBits - targetBits);
  return std::min<uint32_t>(e << (targetBits - sourceBits), kShortMax);
}

}  // namespace

CMMlutTable::~CMMlutTable() { Clear(); }

void CMMlutTable::Clear() {
  if (m_object) GPfreeObject(m_object);
  m_object = nullptr;
  m_count = 0;
  m_length = 0;
  m_first = 0;
  m_elementSize = 0;
}

// Expects a cleared table, as it overwrites m_object without freeing it.
bool CMMlutTable::allocate(int32_t length, int32_t elementSize) {
  m_object = GPnewObject(GP_KIND_VECTOR, "LUT");
  if (!m_object) return false;
  if (GPallocObject(m_object, length, 0, 0, 1, elementSize == 1 ? 'C' : 'S', 0.0) != 0 ||
      !GPgetData(m_object)) {
    Clear();
    return false;
  }
  m_length = length;
  m_elementSize = elementSize;
  return true;
}

// Unless resampled, element i answers for value lo + i. The data must not come from this table,
// since Clear frees it first; a refused call leaves the table empty.
bool CMMlutTable::Fill(int32_t n, int32_t first, int32_t sourceBits, const uint16_t *data,
                       int32_t lo, int32_t hi, bool resample, int32_t targetBits) {
  Clear();
  if (!data || n < 1 || hi < lo || sourceBits < 1 || sourceBits > kMaxBits || targetBits < 0 ||
      targetBits > kMaxBits)
    return false;
  const int64_t span = int64_t(hi) - lo + 1;
  if (span > kMaxElements) return false;
  const int32_t depth = targetBits ? targetBits : sourceBits;
  const int32_t elementSize = depth <= kByteDepth ? 1 : 2;
  const uint32_t ceiling = elementSize == 1 ? kByteMax : kShortMax;
  auto entry = [&](int64_t k) {
    k = std::clamp<int64_t>(k, 0, n - 1);
    // The ceiling catches entries above their stated depth: 256 passed as 8-bit data is stored as
    // 255 and does not wrap to 0.
    return std::min(scaleEntry(data[k], sourceBits, targetBits), ceiling);
  };
  // Resampling applies to byte tables alone; a 16-bit one keeps one element per value.
  const int32_t length = resample && elementSize == 1 ? kResampledLength : int32_t(span);
  if (!allocate(length, elementSize)) return false;
  m_count = n;
  m_first = lo;
  void *out = GPgetData(m_object);
  auto put = [&](int32_t i, uint32_t v) {
    if (elementSize == 1)
      static_cast<uint8_t *>(out)[i] = uint8_t(v);
    else
      static_cast<uint16_t *>(out)[i] = uint16_t(v);
  };
  if (length == kResampledLength && resample && elementSize == 1) {
    // Ignores first, lo and hi. With n 16, element 255 asks for entry 16, which the clamp in entry
    // turns into 15.
    for (int32_t j = 0; j < length; ++j)
      put(j, entry(std::llround(double(j) * n / kResampledLength)));
    return true;
  }
  // Elements before the LUT's first mapped value take entry 0; a start
  // beyond the LUT takes its last entry from there on.
  const int64_t lead = std::min<int64_t>(std::max<int64_t>(int64_t(first) - lo, 0), length);
  // With first 5 and lo 0, elements 0..4 repeat entry 0 and element 6 takes entry 1. With first 0
  // and lo 3, lead is 0 and element 0 takes entry 3.
  const int64_t start = int64_t(lo) - first;  // entry of element `lead`
  for (int64_t i = 0; i < length; ++i)
    put(int32_t(i), i < lead ? entry(0) : entry(std::max<int64_t>(start, 0) + (i - lead)));
  return true;
}

bool CMMlutTable::Copy(const CMMlutTable &other) {
  Clear();
  if (other.IsEmpty()) return false;
  if (!allocate(other.m_length, other.m_elementSize)) return false;
  std::memcpy(GPgetData(m_object), GPgetData(other.m_object),
              size_t(other.m_length) * size_t(other.m_elementSize));
  m_count = other.m_count;
  m_first = other.m_first;
  return true;
}

// Takes an element index, not a pixel value; an index outside the table reads its nearest end.
uint32_t CMMlutTable::At(int64_t i) const {
  if (IsEmpty()) return 0;
  i = std::clamp<int64_t>(i, 0, m_length - 1);
  const void *d = GPgetData(m_object);
  return m_elementSize == 1 ? static_cast<const uint8_t *>(d)[i]
                            : static_cast<const uint16_t *>(d)[i];
}

const uint8_t *CMMlutTable::Bytes() const {
  return m_elementSize == 1 ? static_cast<const uint8_t *>(GPgetData(m_object)) : nullptr;
}

const uint16_t *CMMlutTable::Shorts() const {
  return m_elementSize == 2 ? static_cast<const uint16_t *>(GPgetData(m_object)) : nullptr;
}

// ---- modality rescale ---------------------------------------------------------

CMMmodalityLut::~CMMmodalityLut() { delete m_table; }

float CMMmodalityLut::Apply(int32_t v) const {
  if (!m_tableData) return float(v) * m_slope + m_intercept;
  // With m_first -1000, value -1200 reads element 0. The subtraction is done in 64 bits so it
  // cannot overflow, and adoptTable ensures a count of at least 1 here.
  const int64_t index = std::clamp<int64_t>(int64_t(v) - m_first, 0, m_count - 1);
  return float(m_tableData[index]);
}

int CMMmodalityLut::GetKind() const {
  if (m_tableData) return KindTable;
  return m_slope == 1.0f && m_intercept == 0.0f ? KindIdentity : KindLinear;
}

bool CMMmodalityLut::IsSame(const CMMmodalityLut &other) const {
  return !m_tableData && !other.m_tableData && m_slope == other.m_slope &&
         m_intercept == other.m_intercept;
}

// A byte table has no Shorts, so it counts as unusable and Apply falls back to the rescale.
// Without this call after a delete, Apply would read freed memory.
void CMMmodalityLut::adoptTable() {
  const bool usable = m_table && m_table->Shorts() && m_table->GetLength() > 0;
  m_tableData = usable ? m_table->Shorts() : nullptr;
  m_first = usable ? m_table->GetFirst() : 0;
  m_count = usable ? m_table->GetLength() : 0;
}

void CMMmodalityLut::ClearTable() {
  delete m_table;
  m_table = nullptr;
  adoptTable();
  MarkChanged();
}

bool CMMmodalityLut::CopyFrom(const CMMmodalityLut &other) {
  if (&other == this) return true;
  m_slope = other.m_slope;
  m_intercept = other.m_intercept;
  const bool copied = MMcopyLutTable(m_table, other.m_table);
  // Needed after a failed copy too, because the old table has been deleted by then.
  adoptTable();
  MarkChanged();
  return copied;
}

CMMmodalityLut *CMMmodalityLut::Clone() const {
  auto *copy = new (std::nothrow) CMMmodalityLut;
  if (copy && !copy->CopyFrom(*this)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

void CMMmodalityLut::SetRescale(float slope, float intercept) {
  m_slope = slope;
  m_intercept = intercept;
  MarkChanged();
}

// Prefers the image's own record and turns to the series' when that one is missing, unreadable or
// has slope 0. When it returns 0 the table is gone, but the previous slope and intercept remain.
int CMMmodalityLut::Load(imageOB *image) {
  ClearTable();
  if (!image) return 0;
  float slope = 0, intercept = 0;
  auto read = [&](modalityLutOB *record) {
    return record &&
           OBmodalityLutVaGet(record, kRescaleIntercept, &intercept, kRescaleSlope, &slope, 0) == 0;
  };
  bool found = read(image->modalityLut) && slope != 0;
  if (!found) found = read(image->series ? image->series->modalityLut : nullptr);
  if (!found) return 0;
  SetRescale(slope, intercept);
  return 1;
}

// Equal source and target depths leave the entries unscaled and give 16-bit elements, the kind
// adoptTable accepts.
bool CMMmodalityLut::SetTable(int32_t count, int32_t first, const uint16_t *data, int32_t lo,
                              int32_t hi, char elementType) {
  // With a signed element type the first value is signed too: 64512 with type 's' becomes -1024.
  if (elementType == 'c') first = int8_t(first);
  if (elementType == 's') first = int16_t(first);
  ClearTable();
  m_table = new (std::nothrow) CMMlutTable;
  const bool filled =
      m_table && m_table->Fill(count, first, kMaxBits, data, lo, hi, false, kMaxBits);
  if (!filled) {
    delete m_table;
    m_table = nullptr;
  }
  adoptTable();
  return filled;
}

// Deletes the target before copying, so the two must be different tables. A null source counts as
// success; after a failure target is null.
bool MMcopyLutTable(CMMlutTable *&target, const CMMlutTable *source) {
  delete target;
  target = nullptr;
  if (!source) return true;
  target = new (std::nothrow) CMMlutTable;
  if (target && target->Copy(*source)) return true;
  delete target;
  target = nullptr;
  return false;
}

// Finds the smallest depth whose power of two reaches the largest entry: 4095 gives 12, and so
// does 4096. No data gives 8.
int32_t MMlutDataBits(int32_t count, const uint16_t *data) {
  uint32_t largest = 0;
  for (int32_t i = 0; data && i < count; ++i) largest = std::max<uint32_t>(largest, data[i]);
  int32_t bits = 0;
  while (bits < kMaxBits && (uint32_t(1) << bits) < largest) ++bits;
  return std::clamp(bits, kByteDepth, kMaxBits);
}
