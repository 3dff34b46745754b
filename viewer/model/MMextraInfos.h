// Modality-specific values of a series, addressed by item number: the MR
// echo and repetition times, the PET decay and dose data and units. The
// base holds no item: every getter answers "not found", every setter 0.
#pragma once

#include <cstdint>

#include "platform/mfc/afx.h"
#include "platform/mfc/afxstr.h"

// Item numbers.
enum : int32_t {
  MM_EXTRA_ECHO_TIME = 0,        // float, MR
  MM_EXTRA_REPETITION_TIME = 1,  // float, MR
  MM_EXTRA_ELAPSED_SECONDS = 2,  // int, PET: injection to acquisition
  MM_EXTRA_HALF_LIFE = 3,        // int, PET: seconds
  MM_EXTRA_TOTAL_DOSE = 4,       // float, PET: becquerels
  MM_EXTRA_PET_RESERVED_5 = 5,   // int, PET: set by nothing
  MM_EXTRA_PET_RESERVED_6 = 6,   // int, PET: set by nothing
  MM_EXTRA_UNITS = 7,            // text, PET
};

class CMMextraInfos : public CObject {
  DECLARE_DYNAMIC(CMMextraInfos)
 public:
  CMMextraInfos() = default;
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  // found (may be null) is 1 for an item the class holds, else 0 and the
  // answer 0 or empty.
  virtual float GetFloat(int32_t item, int32_t *found);
  virtual int32_t GetInt(int32_t item, int32_t *found);
  virtual int32_t GetString(int32_t item, CString &text, int32_t *found);
  // 1 when the class holds the item.
  virtual int32_t SetFloat(int32_t item, float value);
  virtual int32_t SetInt(int32_t item, int32_t value);
  virtual int32_t SetString(int32_t item, const char *text);
  // 0 for an object of another class.
  virtual int32_t CopyFrom(const CMMextraInfos &other);
  virtual CMMextraInfos *CreateEmpty() const;
  // A copy, null when it cannot be made.
  CMMextraInfos *Clone() const;

 private:
  int32_t m_refCount = 1;
};

class CMMextraImageInfosMR : public CMMextraInfos {
  DECLARE_DYNAMIC(CMMextraImageInfosMR)
 public:
  float GetFloat(int32_t item, int32_t *found) override;
  int32_t SetFloat(int32_t item, float value) override;
  int32_t CopyFrom(const CMMextraInfos &other) override;
  CMMextraInfos *CreateEmpty() const override;

 private:
  float m_echoTime = -1.0f;
  float m_repetitionTime = -1.0f;
};

class CMMextraImageInfosPET : public CMMextraInfos {
  DECLARE_DYNAMIC(CMMextraImageInfosPET)
 public:
  float GetFloat(int32_t item, int32_t *found) override;
  int32_t GetInt(int32_t item, int32_t *found) override;
  int32_t GetString(int32_t item, CString &text, int32_t *found) override;
  int32_t SetFloat(int32_t item, float value) override;
  int32_t SetInt(int32_t item, int32_t value) override;
  int32_t SetString(int32_t item, const char *text) override;
  int32_t CopyFrom(const CMMextraInfos &other) override;
  CMMextraInfos *CreateEmpty() const override;

 private:
  int32_t *intSlot(int32_t item);
  int32_t m_elapsedSeconds = -1;
  int32_t m_halfLife = -1;
  float m_totalDose = -1.0f;
  int32_t m_reserved5 = -1;
  int32_t m_reserved6 = -1;
  CString m_units;
};
