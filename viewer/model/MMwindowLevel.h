// A tile's contrast: a window over the image's data range (in modality
// units), where it came from, and optionally a VOI LUT; the same class is a
// named preset. Build8BitLut turns it into the table the renderer applies
// to stored values.
#pragma once

#include "viewer/model/MMrefCount.h"
#include <cstdint>
#include <string>

#include "viewer/model/MMlutTable.h"

class CMMlutCorrection;

// Largest finite float32: the unset window and the empty data range.
constexpr float kMMwlUnbounded = 3.4028235e38f;
// Windows at least this wide are integer-valued (both ends inclusive).
constexpr float kMMwlIntegerSpan = 16.0f;
// The narrowest window kept.
constexpr float kMMwlMinWidth = 1e-10f;

class CMMwindowLevel {
 public:
  // Where the window came from.
  enum {
    TypeUnset = 0,
    TypeFullRange = 1,
    TypeCustom = 2,
    TypeImage = 3,
    TypeVoiLut = 4,
    TypeStored = 5,
    TypeDefault = 6
  };
  // CopyFrom modes for the data range.
  enum { CopyDataRange = 0, ResetDataRange = 1, KeepDataRange = 2 };
  // Option flag: rebuild the render table even when nothing changed.
  enum { OptionAlwaysRebuild = 1 };

  CMMwindowLevel() = default;
  ~CMMwindowLevel();
  CMMwindowLevel(const CMMwindowLevel &) = delete;
  CMMwindowLevel &operator=(const CMMwindowLevel &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  bool CopyFrom(const CMMwindowLevel *source, int mode);
  // A new state copied from this one with CopyFrom(this, mode); null on failure.
  CMMwindowLevel *Create(int mode) const;

  const std::string &GetName() const { return m_name; }
  void SetName(const std::string &name);
  int32_t GetType() const { return m_type; }
  // Type 1 resets the window to the data range and drops the VOI LUT; the
  // result tells whether the window changed (false for other types).
  bool SetType(int32_t type);
  void UpdateType();
  void GetDataRange(float &min, float &max) const;
  bool SetDataRange(float min, float max);
  void SetWindowRaw(float min, float max);
  int SetCenterWidth(float width, float center);
  int SetWindowMin(float v);
  int SetWindowMax(float v);
  float GetWindowMin() const { return m_windowMin; }
  float GetWindowMax() const { return m_windowMax; }
  float GetWidth() const;
  float GetCenter() const;
  int SetWidth(float width);
  int SetCenter(float center);
  bool RefreshFullRange();
  bool IsSame(const CMMwindowLevel *other) const;
  int32_t GetOptions() const { return m_options; }
  const CMMlutTable *GetVoiLut() const { return m_voiLut; }

  // A DICOM VOI LUT: type 4, window = data range, the table filled over the
  // rounded data range at 8 bits from the data's own depth. False (no
  // table) for a count below 1, no data or a range the table cannot cover.
  bool SetVoiLut(int32_t count, int32_t first, int32_t declaredBits, const uint16_t *data);

  // count output levels for stored values first, first + 1, ...
  bool Build8BitLut(uint8_t *destination, int32_t count, int32_t first,
                    const CMMmodalityLut *rescale, CMMlutCorrection *correction) const;

  uint32_t GetChangeCount() const { return m_changes; }
  void MarkChanged() { ++m_changes; }

 private:
  bool validRange() const { return m_dataMax > m_dataMin; }

  int32_t m_refCount = 1;
  std::string m_name;
  float m_windowMin = -kMMwlUnbounded;
  float m_windowMax = kMMwlUnbounded;
  float m_dataMin = kMMwlUnbounded;
  float m_dataMax = -kMMwlUnbounded;
  CMMlutTable *m_voiLut = nullptr;
  int32_t m_options = OptionAlwaysRebuild;
  int32_t m_type = TypeUnset;
  uint32_t m_changes = 0;
};

// Window bounds of a centre and width (integer-valued from width 16 up).
void MMcenterWidthToMinMax(float center, float width, float &min, float &max);
// A window value as shown: "%.2g" below 1 in magnitude, an integer when the
// fraction is below 0.001, else "%.2f"; "%.6g" outside the 32-bit range.
std::string MMformatWLvalue(double value);
