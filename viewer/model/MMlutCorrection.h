// LUT correction: reshapes the 0..255 output of the window/level mapping
// (power curve, optional centre, steps, clip or wrap, inverse) or carries a
// custom 256-entry table. Named corrections come from the settings store
// ("LutCorrectionConfigs") and are read once per run.
#pragma once

#include "viewer/model/MMrefCount.h"
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/model/MMlutTable.h"

// Curve ends and steps.
constexpr int32_t kMMcorrectionCoefMin = -100;
constexpr int32_t kMMcorrectionCoefMax = 100;

class CMMlutCorrection {
 public:
  // Outside the window: 0 black below and white above, 1 black above, 2 white below.
  enum { ClipNone = 0, ClipAboveBlack = 1, ClipBelowWhite = 2 };
  // What GetMode answers.
  enum { ModeNone = 0, ModeCustom = 1, ModeCurve = 3 };

  CMMlutCorrection() = default;
  ~CMMlutCorrection();
  CMMlutCorrection(const CMMlutCorrection &) = delete;
  CMMlutCorrection &operator=(const CMMlutCorrection &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  // Every setting 0 and the name empty; keeps the inverse flag and the custom LUT.
  void Reset();
  bool CopyFrom(const CMMlutCorrection *source);
  CMMlutCorrection *Clone() const;
  bool Equals(const CMMlutCorrection *other) const;
  // 1 with a custom LUT, else 3 when steps, clip/wrap, centre or coefficient
  // is set, else 0; stored in the mode field.
  int GetMode();
  // The stored mode as it stands (a configuration read from the store is 3).
  int32_t GetStoredMode() const { return m_mode; }
  void SetStoredMode(int32_t mode) { m_mode = mode; }

  const std::string &GetName() const { return m_name; }
  void SetName(const std::string &name);
  bool GetInverse() const { return m_inverse != 0; }
  void SetInverse(bool inverse);
  int32_t GetClipWrap() const { return m_clipWrap; }
  void SetClipWrap(int32_t mode);
  int32_t GetSteps() const { return m_steps; }
  void SetSteps(int32_t steps);
  int32_t GetCoefficient() const { return m_coefficient; }
  void SetCoefficient(int32_t coefficient);
  int32_t GetCenter() const { return m_center; }
  bool IsCenterOn() const { return m_centerOn != 0; }
  // Stores the centre and switches it on when it is not 0.
  void SetCenter(int32_t center);
  double GetGammaPower() const;

  // A 256-entry 8-bit table from count entries of data whose depth is
  // ceil(log2(largest entry)) clamped to 8..16; mode 1. False (no table)
  // for a count below 1, no data or a failed allocation.
  bool SetCustomLut(int32_t count, const uint16_t *data);
  const CMMlutTable *GetCustomLut() const { return m_customLut; }

  // The curve over n table positions for values lo..hi with the window
  // start..end, outputs 0..outMax. False with an all-zero table when the
  // window maps to no position, hi <= lo or n < 2; false without a table.
  bool BuildCurve(int32_t n, int32_t outMax, double lo, double hi, double start, double end,
                  uint16_t *table) const;
  // The same curve as points (i, outMax - table[i]) for drawing.
  bool BuildCurvePoints(int32_t n, int32_t outMax, double lo, double hi, double start, double end,
                        std::vector<std::pair<int32_t, int32_t>> *points) const;

  uint32_t GetChangeCount() const { return m_changes; }
  void MarkChanged() { ++m_changes; }

 private:
  int32_t m_refCount = 1;
  int32_t m_inverse = 0;
  std::string m_name;
  int32_t m_centerOn = 0;
  int32_t m_clipWrap = 0;
  int32_t m_steps = 0;
  int32_t m_mode = 0;
  int32_t m_coefficient = 0;
  int32_t m_center = 0;
  CMMlutTable *m_customLut = nullptr;
  uint32_t m_changes = 0;
};

// A list of correction references handed to callers; Filled tells that
// MMgetLutCorrectionConfigs ran over it.
class CMMlutCorrectionList {
 public:
  CMMlutCorrectionList() = default;
  ~CMMlutCorrectionList() { RemoveAll(); }
  CMMlutCorrectionList(const CMMlutCorrectionList &) = delete;
  CMMlutCorrectionList &operator=(const CMMlutCorrectionList &) = delete;

  void RemoveAll();
  // Takes one reference of the caller's.
  bool Add(CMMlutCorrection *correction);
  int GetCount() const { return int(m_items.size()); }
  CMMlutCorrection *GetAt(int i) const;
  bool IsFilled() const { return m_filled; }
  void SetFilled() { m_filled = true; }

 private:
  std::vector<CMMlutCorrection *> m_items;
  bool m_filled = false;
};

// Reads the configurations once per run (a neutral entry first).
void MMloadLutCorrectionConfigs(void);
// Empties list and appends every configuration with a reference of its own.
void MMgetLutCorrectionConfigs(CMMlutCorrectionList &list);
// Releases the configurations (the main frame, before it closes).
void MMfreeLutCorrectionConfigs(void);
// Forgets that the configurations were read (tests: a new run).
void MMresetLutCorrectionConfigs(void);
