/*
 * Turns mouse messages into one-byte gesture codes and matches them against a table with one code
 * per action. EncodeEvent makes the code, IsBound compares it with the table and the current
 * action, and GetDelayFlag answers from flags that ValidateBindings derived from the codes. Load
 * lays stored codes over those in the table, then recomputes the flags of the four drag actions,
 * so a change of codes needs that last step too. The slideshow values at the end are file-level
 * state apart from the table.
 */
#include "viewer/views/MMmouseSettings.h"

#include "base/BAsettingsManager.h"
#include "platform/win/display/metrics.h"
#include "platform/win/user/winuser.h"

const char kMMmouseSettingsPath[] = "Software\\KORVENT\\Qyvu\\MouseSettings";
const char kMMslideshowPath[] = "Software\\KORVENT\\Qyvu\\Study Slideshow";

const char kMMmouseActionNames[kMMmouseActionCount][kMMmouseNameBytes] = {
    "Toggle Mosaic Mode",     "Pick Max and Set WL",
    "Drag and Drop",          "Next/Prev. Frame",
    "Next/Prev. Page",        "Dynamic Window Level Change",
    "Stack Navigation",       "Roaming",
    "Interactive Zoom",       "Select Active Frame",
    "Maximize/Minimize View", "Insert in photocomposer"};

namespace {

// Default gestures. "Next/Prev. Page" is Shift + wheel: a gesture no event
// produces would leave paging unbound.
const uint8_t kDefaultCodes[kMMmouseActionCount] = {1, 6, 2, 56, 58, 0, 32, 4, 36, 0, 3, 20};

// The drag actions, in the order their delay flags are worked out.
const int32_t kDragActions[] = {kMMmouseWindowLevel, kMMmouseStackNavigation, kMMmouseZoom,
                                kMMmouseRoaming};

// Bits 6 and 7 are never set in a code an event produces.
constexpr DWORD kMaxStoredCode = 0x3F;
constexpr int kFullMouse = 3;

constexpr uint8_t kModifiers = kMMmouseShift | kMMmouseControl;

uint8_t button(uint8_t code) { return (code >> kMMmouseButtonShift) & 3; }

const char kEnabled[] = "Enabled";
const char kDelay[] = "Delay";
constexpr uint32_t kDefaultDelay = 5;
int32_t g_slideshowEnabled = 0;
uint32_t g_slideshowDelay = kDefaultDelay;

}  // namespace

uint8_t CMMmouseSettings::EncodeEvent(UINT keyFlags, BOOL doubleClick, BOOL wheel) {
  // Each !! makes 0 or 1 of a flag, so left plus right sums to 2 and the event becomes the chord
  // code.
  const int buttons =
      !!(keyFlags & MK_LBUTTON) + !!(keyFlags & MK_RBUTTON) + !!(keyFlags & MK_MBUTTON);
  if (buttons > 1) return kMMmouseChord;
  // Left is also the fallback: an event with neither a button flag nor the wheel encodes like the
  // plain left button, as 0.
  uint8_t field = kMMmouseButtonLeft;
  if (keyFlags & MK_MBUTTON)
    field = kMMmouseButtonMiddle;
  else if (keyFlags & MK_RBUTTON)
    field = kMMmouseButtonRight;
  else if (!(keyFlags & MK_LBUTTON) && wheel)
    field = kMMmouseButtonNone;
  // Shift + wheel with no button held gives 3 << 4 = 48, plus 8 for the wheel and 2 for Shift: 58,
  // the default of "Next/Prev. Page".
  uint8_t code = uint8_t(field << kMMmouseButtonShift);
  if (doubleClick) code |= kMMmouseDoubleClick;
  if (wheel) code |= kMMmouseWheel;
  if (keyFlags & MK_CONTROL) code |= kMMmouseControl;
  if (keyFlags & MK_SHIFT) code |= kMMmouseShift;
  return code;
}

BOOL CMMmouseSettings::IsBound(int32_t action, uint8_t code) const {
  if (validAction(action) && code == m_codes[action])
    return code != 0 || m_currentAction == -1 || action == m_currentAction;
  // Reached also when the action's own code differs: with Roaming current (default code 4), code 0
  // runs Roaming and no longer Window Level, whose default is 0. The -1 test keeps "no current
  // action" from matching itself.
  return code == 0 && action == m_currentAction && action != -1;
}

BOOL CMMmouseSettings::GetDelayFlag(int32_t action, uint8_t code) const {
  // The stored flag was worked out for the action's own code, not for the plain left button it has
  // borrowed, so it is not consulted here.
  if (code == 0 && action == m_currentAction && action != -1) return TRUE;
  return validAction(action) ? m_delay[action] != 0 : FALSE;
}

int32_t CMMmouseSettings::SetCurrentAction(int32_t action) {
  if (action != -1 && !validAction(action)) return 0;
  m_currentAction = action;
  return 1;
}

uint8_t CMMmouseSettings::GetCode(int32_t action) const {
  return validAction(action) ? m_codes[action] : uint8_t(kMMmouseChord);
}

void CMMmouseSettings::SetDefaults(void) {
  for (int32_t i = 0; i < kMMmouseActionCount; ++i) {
    m_delay[i] = 1;
    m_codes[i] = kDefaultCodes[i];
  }
  m_currentAction = -1;
}

void CMMmouseSettings::ValidateBindings(int32_t action) {
  if (!validAction(action)) return;
  const uint8_t code = m_codes[action];
  // With the defaults, Window Level (0) equals Select Frame and keeps 1, Stack Navigation (32)
  // keeps 1 for its right button, and Roaming (4, left with Control) drops to 0.
  uint32_t flag = 1;
  if (code != m_codes[kMMmouseSelectFrame] && button(code) != kMMmouseButtonRight) flag = 0;
  // A press that may become a double-click looks the same at first, so codes are compared without
  // that bit: a drag on 0 must wait for Toggle Mosaic on 1.
  const uint8_t bare = code & ~kMMmouseDoubleClick;
  for (int32_t other : {kMMmouseSelectFrame, kMMmouseToggleMosaic, kMMmousePickMaxSetWL})
    if (bare == (m_codes[other] & ~kMMmouseDoubleClick)) flag = 1;
  if (button(code) == kMMmouseButtonMiddle) {
    for (int32_t other : {kMMmouseNextPrevFrame, kMMmouseNextPrevPage}) {
      const uint8_t o = m_codes[other];
      if ((o >> kMMmouseButtonShift) == kMMmouseButtonMiddle &&
          (o & kModifiers) == (code & kModifiers))
        flag = 1;
    }
  }
  m_delay[action] = flag;
}

void CMMmouseSettings::Load(void) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  bool middle = false;
  for (int32_t i = 0; i < kMMmouseActionCount; ++i) {
    DWORD v;
    // The range test precedes the narrowing; a stored 256 would otherwise turn into 0, the plain
    // left button.
    if (user->GetDWORD(kMMmouseSettingsPath, kMMmouseActionNames[i], v) && v <= kMaxStoredCode)
      m_codes[i] = uint8_t(v);
    if (button(m_codes[i]) == kMMmouseButtonMiddle) middle = true;
  }
  if (middle && GetSystemMetrics(SM_CMOUSEBUTTONS) < kFullMouse) SetDefaults();
  // This runs after the whole table is final, because a flag depends on the codes of other
  // actions.
  for (int32_t action : kDragActions) ValidateBindings(action);
}

bool CMMmouseSettings::Save(void) const {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  bool ok = true;
  for (int32_t i = 0; i < kMMmouseActionCount; ++i)
    ok = user->SetDWORD(kMMmouseSettingsPath, kMMmouseActionNames[i], m_codes[i]) && ok;
  return ok;
}

CMMmouseSettings *MMgetMouseSettings(void) {
  static CMMmouseSettings settings;
  return &settings;
}

void MMloadSlideshowSettings(void) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v;
  if (user->GetDWORD(kMMslideshowPath, kEnabled, v) && v != 0) g_slideshowEnabled = 1;
  if (user->GetDWORD(kMMslideshowPath, kDelay, v) && v >= 1 && v <= kMMslideshowMaxDelay)
    g_slideshowDelay = v;
}

int32_t MMgetSlideshowEnabled(void) { return g_slideshowEnabled; }
uint32_t MMgetSlideshowDelay(void) { return g_slideshowDelay; }

void MMresetSlideshowSettings(void) {
  g_slideshowEnabled = 0;
  g_slideshowDelay = kDefaultDelay;
}
