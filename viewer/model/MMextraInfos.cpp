/*
 * Holds optional values of an image under item numbers, with one class per kind of image and a
 * base that knows no items. Callers read and write through the base's virtual methods; a class
 * answers for the items it stores and reports the rest as not found or not set. Cloning combines
 * two virtual steps, creating an empty object of the same class and copying the fields into it.
 * Objects are reference counted and given up through Release.
 */
#include "viewer/model/MMextraInfos.h"

#include <new>
#include <typeinfo>

#include "viewer/model/MMrefCount.h"

IMPLEMENT_DYNAMIC(CMMextraInfos, CObject)
IMPLEMENT_DYNAMIC(CMMextraImageInfosMR, CMMextraInfos)
IMPLEMENT_DYNAMIC(CMMextraImageInfosPET, CMMextraInfos)

namespace {

// The value returned is zero, which may also be a genuine stored value, so a caller that must tell
// them apart has to pass found. A null found is accepted.
template <class T>
T notFound(int32_t *found) {
  if (found) *found = 0;
  return T();
}

template <class T>
T foundValue(int32_t *found, T value) {
  if (found) *found = 1;
  return value;
}

}  // namespace

int32_t CMMextraInfos::Release() { return MMreleaseRef(this, m_refCount); }

float CMMextraInfos::GetFloat(int32_t, int32_t *found) { return notFound<float>(found); }
int32_t CMMextraInfos::GetInt(int32_t, int32_t *found) { return notFound<int32_t>(found); }
int32_t CMMextraInfos::GetString(int32_t, CString &text, int32_t *found) {
  text.Empty();
  return notFound<int32_t>(found);
}
// For the setters 0 means that the item was not taken; the base takes none.
int32_t CMMextraInfos::SetFloat(int32_t, float) { return 0; }
int32_t CMMextraInfos::SetInt(int32_t, int32_t) { return 0; }
int32_t CMMextraInfos::SetString(int32_t, const char *) { return 0; }

// Accepts a plain base object alone, which has no items to copy. A derived class that does not
// override this therefore cannot be cloned, instead of losing its fields unnoticed.
int32_t CMMextraInfos::CopyFrom(const CMMextraInfos &other) {
  return typeid(other) == typeid(CMMextraInfos) ? 1 : 0;
}

CMMextraInfos *CMMextraInfos::CreateEmpty() const { return new (std::nothrow) CMMextraInfos; }

CMMextraInfos *CMMextraInfos::Clone() const {
  // Null when memory runs out. A class that inherits CreateEmpty from its parent gets a parent
  // object here; CopyFrom then sees two different types and refuses, so the result is null and not
  // a truncated copy.
  CMMextraInfos *copy = CreateEmpty();
  if (copy && !copy->CopyFrom(*this)) {
    copy->Release();
    copy = nullptr;
  }
  return copy;
}

float CMMextraImageInfosMR::GetFloat(int32_t item, int32_t *found) {
  switch (item) {
    case MM_EXTRA_ECHO_TIME:
      return foundValue(found, m_echoTime);
    case MM_EXTRA_REPETITION_TIME:
      return foundValue(found, m_repetitionTime);
    default:
      return notFound<float>(found);
  }
}

int32_t CMMextraImageInfosMR::SetFloat(int32_t item, float value) {
  switch (item) {
    case MM_EXTRA_ECHO_TIME:
      m_echoTime = value;
      return 1;
    case MM_EXTRA_REPETITION_TIME:
      m_repetitionTime = value;
      return 1;
    default:
      return 0;
  }
}

int32_t CMMextraImageInfosMR::CopyFrom(const CMMextraInfos &other) {
  const auto *mr = dynamic_cast<const CMMextraImageInfosMR *>(&other);
  // The cast alone would let a subclass through; comparing the types demands exactly the same
  // class on both sides. On refusal no field has been changed.
  if (!mr || typeid(other) != typeid(*this)) return 0;
  m_echoTime = mr->m_echoTime;
  m_repetitionTime = mr->m_repetitionTime;
  return 1;
}

CMMextraInfos *CMMextraImageInfosMR::CreateEmpty() const {
  return new (std::nothrow) CMMextraImageInfosMR;
}

// Getter and setter share this mapping, so an integer item that can be read can also be written.
// The pointer leads into the object itself.
int32_t *CMMextraImageInfosPET::intSlot(int32_t item) {
  switch (item) {
    case MM_EXTRA_ELAPSED_SECONDS:
      return &m_elapsedSeconds;
    case MM_EXTRA_HALF_LIFE:
      return &m_halfLife;
    case MM_EXTRA_PET_RESERVED_5:
      return &m_reserved5;
    case MM_EXTRA_PET_RESERVED_6:
      return &m_reserved6;
    default:
      return nullptr;
  }
}

float CMMextraImageInfosPET::GetFloat(int32_t item, int32_t *found) {
  // Items are not converted between types: the total dose is found through GetFloat, while GetInt
  // reports it as not found.
  return item == MM_EXTRA_TOTAL_DOSE ? foundValue(found, m_totalDose) : notFound<float>(found);
}

int32_t CMMextraImageInfosPET::GetInt(int32_t item, int32_t *found) {
  const int32_t *slot = intSlot(item);
  return slot ? foundValue(found, *slot) : notFound<int32_t>(found);
}

int32_t CMMextraImageInfosPET::GetString(int32_t item, CString &text, int32_t *found) {
  if (item != MM_EXTRA_UNITS) {
    // Emptied so that the caller does not keep text from an earlier call.
    text.Empty();
    return notFound<int32_t>(found);
  }
  text = m_units;
  return foundValue(found, 1);
}

int32_t CMMextraImageInfosPET::SetFloat(int32_t item, float value) {
  if (item != MM_EXTRA_TOTAL_DOSE) return 0;
  m_totalDose = value;
  return 1;
}

int32_t CMMextraImageInfosPET::SetInt(int32_t item, int32_t value) {
  int32_t *slot = intSlot(item);
  if (!slot) return 0;
  *slot = value;
  return 1;
}

int32_t CMMextraImageInfosPET::SetString(int32_t item, const char *text) {
  if (item != MM_EXTRA_UNITS) return 0;
  // Null is stored as empty text, and GetString still reports the item as found afterwards.
  m_units = text ? text : "";
  return 1;
}

int32_t CMMextraImageInfosPET::CopyFrom(const CMMextraInfos &other) {
  const auto *pet = dynamic_cast<const CMMextraImageInfosPET *>(&other);
  if (!pet || typeid(other) != typeid(*this)) return 0;
  // A field added to the class must be added here too, or clones would lack its value.
  m_elapsedSeconds = pet->m_elapsedSeconds;
  m_halfLife = pet->m_halfLife;
  m_totalDose = pet->m_totalDose;
  m_reserved5 = pet->m_reserved5;
  m_reserved6 = pet->m_reserved6;
  m_units = pet->m_units;
  return 1;
}

CMMextraInfos *CMMextraImageInfosPET::CreateEmpty() const {
  return new (std::nothrow) CMMextraImageInfosPET;
}
