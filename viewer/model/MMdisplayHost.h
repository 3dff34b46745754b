// What the tiles read of the windows above them: the main frame's display
// settings and the display session that matched a series. The series
// windows implement both; until one is installed the defaults answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

// The main frame's settings the renderer reads.
class CMMdisplayHost {
 public:
  virtual ~CMMdisplayHost() = default;
  // "ShowOverlay": overlay planes drawn (default on).
  virtual bool GetShowOverlay() { return true; }
  // "Screen Pixel Size Y" in millimetres; 0 when unknown.
  virtual float GetScreenPixelSizeY() { return 0.0f; }
  // "WorkspaceColor": localizer lines drawn white (default off).
  virtual bool GetWorkspaceColor() { return false; }
  // Invalidates (erasing) and updates at once every series view but
  // except (null: every one).
  virtual void InvalidateSeriesViews(HWND except) { (void)except; }
  // "Copy Settings": "All frames", "Window info", "Frame info" (what a copy
  // without options renders).
  virtual void GetCopySettings(int32_t *allFrames, int32_t *windowInfo, int32_t *frameInfo) {
    if (allFrames) *allFrames = 0;
    if (windowInfo) *windowInfo = 1;
    if (frameInfo) *frameInfo = 1;
  }
};

// The host in use (a default one when none is installed); never null.
CMMdisplayHost *MMgetDisplayHost(void);
// Installs host (not owned; null restores the default).
void MMsetDisplayHost(CMMdisplayHost *host);

// The values of a display-session rule that a tile applies.
class CMMdisplaySessionValues {
 public:
  virtual ~CMMdisplaySessionValues() = default;
  // "Prescale": the window/level preset name ("Default" when not set).
  virtual std::string GetPrescale() const = 0;
  // "WLmode": 0 independent tiles, 1 the view's tiles share one window/level,
  // 2 a tile takes the window of the tile shown before it.
  virtual int32_t GetWLmode() const = 0;
  virtual std::string GetLutCorrection() const = 0;
  virtual int32_t GetInverseVideo() const = 0;
  virtual int32_t GetIgnoreOverlays() const = 0;
  virtual int32_t GetIgnorePState() const = 0;
  // Interpolation byte; below 0 keeps the tile's.
  virtual int32_t GetInterpolation() const = 0;
  virtual std::string GetImInformation() const = 0;
  // The pseudo-colour LUT's name.
  virtual std::string GetLutName() const = 0;
};

// The series' display context as the series image fills it (the display
// sessions implement it).
class MMdisplaySessionContext {
 public:
  virtual ~MMdisplaySessionContext() = default;
  // Takes a matching rule's values.
  virtual void CopyFrom(const CMMdisplaySessionValues &rule) = 0;
  virtual void SetImInformation(const std::string &name) = 0;
  virtual void SetPrescale(const std::string &name) = 0;
};

// The display-session rules (loaded once by their owner).
class MMdisplaySessionRules {
 public:
  virtual ~MMdisplaySessionRules() = default;
  // The first rule that fits the series, or null; owned by the rules.
  virtual const CMMdisplaySessionValues *Match(const std::string &modality, int32_t acquisitionType,
                                               const std::string &bodyPart,
                                               const std::string &callingAe,
                                               const std::string &description) const = 0;
};

class CMMframe;

// What a presentation state keys a frame by; the concrete frames offer it.
class CMMframeIdentity {
 public:
  virtual ~CMMframeIdentity() = default;
  virtual std::string GetSopInstanceUid() = 0;
  // 1-based within its image.
  virtual int32_t GetFrameNumber() = 0;
  // The modality code of its image record; empty without record.
  virtual std::string GetModality() { return std::string(); }
  // A lookup table of the image's own dataset that the display applies in
  // place of a presentation LUT: 1 with *table (malloc'd, the caller frees
  // it) of *count 16-bit entries from *first; 0 without one.
  virtual int32_t GetOwnLut(int32_t *count, int32_t *first, uint16_t **table) {
    (void)count, (void)first;
    if (table) *table = nullptr;
    return 0;
  }
};
// The frame's identity; null for frames without one.
CMMframeIdentity *MMgetFrameIdentity(CMMframe *frame);
