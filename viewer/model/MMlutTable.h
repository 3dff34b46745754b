// The lookup tables of the contrast path: the LUT table object (a DICOM LUT
// turned into a GP vector indexed by stored value) and a frame's modality
// rescale. Both are plain values of the UI thread.
#pragma once

#include "viewer/model/MMrefCount.h"
#include <cstdint>

class CMMimageNode;
struct GPobject;
struct imageOB;

// Owns one GP vector "LUT" of 8-bit ('C') or 16-bit ('S') elements; element
// i is the LUT's output for stored value First() + i.
class CMMlutTable {
 public:
  // Largest element count a table may cover (one 16-bit range).
  static constexpr int32_t kMaxElements = 65536;

  CMMlutTable() = default;
  ~CMMlutTable();
  CMMlutTable(const CMMlutTable &) = delete;
  CMMlutTable &operator=(const CMMlutTable &) = delete;

  // Builds the table for stored values lo..hi from n entries of data whose
  // first entry maps stored value first. Entries are scaled from sourceBits
  // to targetBits (0: kept as they are); a depth of 8 bits or less gives
  // 8-bit elements, entries above 255 becoming 255. With resample the table
  // has 256 elements instead, element j taking entry round(j * n / 256).
  // Refuses (empty table, false) n < 1, hi < lo, more than kMaxElements
  // elements, bits outside 1..16 (target 0..16) or a failed allocation.
  bool Fill(int32_t n, int32_t first, int32_t sourceBits, const uint16_t *data, int32_t lo,
            int32_t hi, bool resample, int32_t targetBits);
  // A copy of other's elements; a failed copy leaves this table empty.
  bool Copy(const CMMlutTable &other);
  void Clear();

  bool IsEmpty() const { return m_object == nullptr; }
  // Source entries the table was filled from (0 when empty).
  int32_t GetCount() const { return m_count; }
  // Elements of the GP vector (0 when empty).
  int32_t GetLength() const { return m_length; }
  int32_t GetFirst() const { return m_first; }
  // 1 for 8-bit elements, 2 for 16-bit, 0 when empty.
  int32_t GetElementSize() const { return m_elementSize; }
  // Element i, i clamped to the table; 0 for an empty table.
  uint32_t At(int64_t i) const;
  // The 8-bit or 16-bit elements; null for the other size or an empty table.
  const uint8_t *Bytes() const;
  const uint16_t *Shorts() const;
  GPobject *GetObject() const { return m_object; }

 private:
  bool allocate(int32_t length, int32_t elementSize);

  GPobject *m_object = nullptr;
  int32_t m_count = 0;
  int32_t m_length = 0;
  int32_t m_first = 0;
  int32_t m_elementSize = 0;
};

// A frame's modality rescale: slope and intercept, or a 16-bit table.
// Reference counted: created with count 1, Release deletes at 0.
class CMMmodalityLut {
 public:
  // What GetKind answers.
  enum { KindLinear = 0, KindTable = 1, KindIdentity = 2 };

  CMMmodalityLut() = default;
  virtual ~CMMmodalityLut();
  CMMmodalityLut(const CMMmodalityLut &) = delete;
  CMMmodalityLut &operator=(const CMMmodalityLut &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  // Modality value of stored value v.
  float Apply(int32_t v) const;
  int GetKind() const;
  bool HasTable() const { return m_tableData != nullptr; }
  bool IsSame(const CMMmodalityLut &other) const;
  bool IsSameAs(const CMMmodalityLut *other) const { return other && IsSame(*other); }
  bool CopyFrom(const CMMmodalityLut &other);
  // A new rescale copied from this one; null on failure.
  CMMmodalityLut *Clone() const;

  float GetSlope() const { return m_slope; }
  float GetIntercept() const { return m_intercept; }
  void SetRescale(float slope, float intercept);
  // Slope and intercept of the image's modality LUT record, else (none,
  // unreadable, slope 0) of its series'; the table cleared. 0 keeps slope
  // and intercept when neither can be read.
  int Load(imageOB *image);
  // A table from a presentation state: count entries, the first mapped
  // value read as signed 8-bit for 'c' and signed 16-bit for 's', filled
  // for stored values lo..hi at 16-bit depth. False leaves no table.
  bool SetTable(int32_t count, int32_t first, const uint16_t *data, int32_t lo, int32_t hi,
                char elementType);
  void ClearTable();
  // Load of the node's image; a rescale that stayed the identity on an image
  // whose modality LUT is a table (other than the special X-ray one) gets an
  // empty table for Refresh to fill, and the result 1.
  int LoadForNode(CMMimageNode *node);
  // Fills that table from the node's Modality LUT Sequence over the image's
  // stored range; nothing without table or sequence.
  void Refresh(CMMimageNode *node);
  // A table, filled or waiting for Refresh.
  bool HasTableObject() const { return m_table != nullptr; }

  // Bumped by every change; the render cache compares it.
  uint32_t GetChangeCount() const { return m_changes; }
  void MarkChanged() { ++m_changes; }

 private:
  void adoptTable();

  int32_t m_refCount = 1;
  float m_slope = 1.0f;
  float m_intercept = 0.0f;
  CMMlutTable *m_table = nullptr;
  const uint16_t *m_tableData = nullptr;
  int32_t m_first = 0;
  int32_t m_count = 0;
  uint32_t m_changes = 0;
};

// Replaces target by a deep copy of source, or by none for a null source;
// false (target none) when the copy cannot be made. Copies never share a table.
bool MMcopyLutTable(CMMlutTable *&target, const CMMlutTable *source);

// Depth of LUT data from its largest entry: ceil(log2(largest)) clamped to
// 8..16 (8 for a largest entry of 0 or 1). The declared bits of a LUT
// Descriptor are not trusted.
int32_t MMlutDataBits(int32_t count, const uint16_t *data);
