// What a localizer block of the text information asks of a tile's inset of
// the scout image; the inset draws by it.
#pragma once

#include <cstdint>

#include "viewer/model/MMrefCount.h"

// Localizer inset settings of a localizer block; reference counted.
class CMMlocalizerSettings {
 public:
  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  int32_t m_visible = 0;
  int32_t m_showBounds = 0;
  int32_t m_showFrameNumber = 0;
  int32_t m_showOrientation = 0;
  float m_percentView = 0.3f;

 private:
  int32_t m_refCount = 1;
};
