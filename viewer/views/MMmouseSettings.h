// Mouse bindings: one code per viewer action saying which gesture runs it,
// read from and written to the user root's "MouseSettings"; and the two
// values of the study slideshow.
//
// A code is a byte: bit 0 double-click, bit 1 Shift, bit 2 Control, bit 3
// wheel, bits 4-5 the button (0 left, 1 middle, 2 right, 3 none, only with
// the wheel). 255 is an event with several buttons held: it runs nothing.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// "Software\KORVENT\Qyvu\MouseSettings" and "...\Study Slideshow".
extern const char kMMmouseSettingsPath[];
extern const char kMMslideshowPath[];

enum : int32_t {
  kMMmouseToggleMosaic = 0,
  kMMmousePickMaxSetWL = 1,
  kMMmouseDragAndDrop = 2,
  kMMmouseNextPrevFrame = 3,
  kMMmouseNextPrevPage = 4,
  kMMmouseWindowLevel = 5,
  kMMmouseStackNavigation = 6,
  kMMmouseRoaming = 7,
  kMMmouseZoom = 8,
  kMMmouseSelectFrame = 9,
  kMMmouseMaximizeView = 10,
  kMMmousePhotocomposer = 11,
  kMMmouseActionCount = 12
};

// Code parts.
enum : uint8_t {
  kMMmouseDoubleClick = 0x01,
  kMMmouseShift = 0x02,
  kMMmouseControl = 0x04,
  kMMmouseWheel = 0x08,
  kMMmouseButtonShift = 4,
  kMMmouseButtonLeft = 0,
  kMMmouseButtonMiddle = 1,
  kMMmouseButtonRight = 2,
  kMMmouseButtonNone = 3,
  kMMmouseChord = 255
};

// The action names: registry value names, fixed 32-byte entries.
constexpr int kMMmouseNameBytes = 32;
extern const char kMMmouseActionNames[kMMmouseActionCount][kMMmouseNameBytes];

class CMMmouseSettings {
 public:
  CMMmouseSettings() { SetDefaults(); }

  // keyFlags are the MK_ flags of the message, the pressed button's
  // included for button messages.
  static uint8_t EncodeEvent(UINT keyFlags, BOOL doubleClick, BOOL wheel);
  // Whether code runs action: a current action takes the plain left button
  // from the actions bound to it.
  BOOL IsBound(int32_t action, uint8_t code) const;
  // Whether the action's mode waits for the double-click time to start.
  BOOL GetDelayFlag(int32_t action, uint8_t code) const;
  // -1 clears; 1, or 0 (nothing changed) for an index outside the table.
  int32_t SetCurrentAction(int32_t action);
  int32_t GetCurrentAction() const { return m_currentAction; }
  // 255 for an index outside the table.
  uint8_t GetCode(int32_t action) const;

  void SetDefaults(void);
  // Stored codes replace the defaults; codes with bit 6 or 7 set (or above
  // a byte) count as missing. A middle-button code on a mouse with fewer
  // than three buttons brings back every default.
  void Load(void);
  // False when a write failed.
  bool Save(void) const;
  // Recomputes the delay flag of a drag action from the other codes.
  void ValidateBindings(int32_t action);

 private:
  static bool validAction(int32_t action) { return action >= 0 && action < kMMmouseActionCount; }

  uint32_t m_delay[kMMmouseActionCount];
  uint8_t m_codes[kMMmouseActionCount];
  int32_t m_currentAction = -1;
};

// The one table every view shares.
CMMmouseSettings *MMgetMouseSettings(void);

// Slideshow: enabled 0 and 5 seconds until loaded; a stored delay outside
// 1..3600 seconds is ignored.
constexpr uint32_t kMMslideshowMaxDelay = 3600;
void MMloadSlideshowSettings(void);
int32_t MMgetSlideshowEnabled(void);
uint32_t MMgetSlideshowDelay(void);
// Back to the start values (a new run, for tests).
void MMresetSlideshowSettings(void);
