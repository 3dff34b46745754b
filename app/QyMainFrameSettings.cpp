// The main frame's settings: read when its window is made, written when it
// goes (the store is read-only while the program runs, so the writes keep
// nothing then).
#include <strings.h>

#include <iterator>

#include "app/QyMainFrame.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "ui/MMpalette.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMopenOptions.h"

namespace {

// Moves the frame's stored preferences between a registry-like settings store and the running
// program. Loading runs the hooks and the mouse, slideshow and tile setup first, then reads the
// mode values into m_modes and pushes them into the display mode classes. Saving goes the other
// way: it pulls the modes' current values back into m_modes and writes them under the same paths
// and names. Out-of-range numbers fall back to defaults on loading, and hot spot numbers in the
// old order are converted at the end of it.
constexpr char kRoot[] = "Software\\KORVENT\\Qyvu";
constexpr char kWindowLevel[] = "Software\\KORVENT\\Qyvu\\WL";
constexpr char kRoaming[] = "Software\\KORVENT\\Qyvu\\Roaming";
constexpr char kZoom[] = "Software\\KORVENT\\Qyvu\\Zoom";
constexpr char kStack[] = "Software\\KORVENT\\Qyvu\\Stack Navigation";
constexpr char kCopy[] = "Software\\KORVENT\\Qyvu\\Copy Settings";
constexpr char kTextInfo[] = "Software\\KORVENT\\Qyvu\\TextInfoConfig";
constexpr char kSelectionWindow[] = "Software\\KORVENT\\Selection Window";
constexpr char kFlags[] = "flags";
constexpr char kSizeValue[] = "size value";
constexpr char kAcceleration[] = "mouse acceleration";
constexpr char kAllFrames[] = "All frames";
constexpr char kFrameInfo[] = "Frame info";
constexpr char kWindowInfo[] = "Window info";
constexpr char kShowOverlay[] = "ShowOverlay";
constexpr char kColumnLayout[] = "KinColW";
constexpr char kHotspot[] = "Hotspot";

constexpr int32_t kSizeMin = 256, kSizeMax = 1024, kSizeDefault = 256;
constexpr int32_t kAccelMin = 1, kAccelMax = 7, kAccelDefault = 4;
constexpr int kEnumerateAll = SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS;

// The text blocks' hot spots were once numbered by rows; now by position.
constexpr DWORD kHotspotOrder[] = {0, 4, 1, 5, 6, 7, 2, 8, 3};

// A null key, or a GetDWORD that reports failure, gives the fallback, so callers may pass
// user.Get() without checking that the store opened.
DWORD readDWORD(CSettingsKey *key, const char *path, const char *name, DWORD fallback) {
  DWORD v;
  return key && key->GetDWORD(path, name, v) ? v : fallback;
}

// Both limits are inclusive, and a value outside them is replaced by the fallback, not clamped: a
// stored size of 2000 loads as 256, not 1024. The comparison is unsigned, so a negative number
// stored as a DWORD is very large and is refused as well.
int32_t inRange(DWORD v, int32_t low, int32_t high, int32_t fallback) {
  return v >= static_cast<DWORD>(low) && v <= static_cast<DWORD>(high) ? static_cast<int32_t>(v)
                                                                       : fallback;
}

// Writes every "Hotspot" value below the text configurations back in the
// new numbering.
class HotspotRenumbering : public CSettingsVisitor {
 public:
  // Keeps a bare pointer, so the target must outlive the visitor. It has to be the key being
  // enumerated, because VisitValue writes to the path it is handed.
  explicit HotspotRenumbering(CSettingsKey *target) : m_target(target) {}
  // Returns true for values it skips too, so that one unrelated or unreadable entry doesn't end
  // the walk before later hot spots are reached.
  bool VisitValue(const char *path, const char *name, const CSettingsValue &value, int) override {
    DWORD old;
    if (!name || strcasecmp(name, kHotspot) != 0 || !value.GetDWORD(old)) return true;
    // The old number is the index and the entry is the new number: 1 becomes 4 and 8 becomes 3.
    // Numbers from 9 up are kept. A second pass would change the result again (1 to 4, then 4 to
    // 6), so the same values must not be converted twice.
    const DWORD renumbered = old < std::size(kHotspotOrder) ? kHotspotOrder[old] : old;
    m_target->SetDWORD(path, name, renumbered);
    return true;
  }
  bool VisitKey(const char *, const char *, int) override { return true; }

 private:
  CSettingsKey *m_target;
};

// Subkeys alone don't count: a path that holds only other keys gives false, as does a null key.
bool hasValues(CSettingsKey *key, const char *path) {
  int subKeys = 0, values = 0;
  return key && key->HasContent(path, subKeys, values) && values > 0;
}

// The display modes keep their settings in their classes: handed over after
// loading, asked back before saving.
void applyModeSettings(const QyModeSettings &m) {
  // Only the low eight bits reach the mode: stored flags of 286 arrive as 30.
  CMMdispModeDWL::SetFlags(static_cast<uint8_t>(m.wlFlags));
  CMMdispModeDWL::SetSizeValue(m.wlSizeValue);
  CMMdispModeDWL::SetAcceleration(m.wlAcceleration);
  CMMdispModeRoaming::SetFlags(m.roamingFlags);
  CMMdispModeZoom::SetFlags(m.zoomFlags);
  CMMdispModeZoom::SetAcceleration(m.zoomAcceleration);
  CMMdispModeStack::SetFlags(m.stackFlags);
  CMMdispModeStack::SetAcceleration(m.stackAcceleration);
}

void collectModeSettings(QyModeSettings &m) {
  m.wlFlags = CMMdispModeDWL::GetFlags();
  m.wlSizeValue = CMMdispModeDWL::GetSizeValue();
  m.wlAcceleration = CMMdispModeDWL::GetAcceleration();
  m.roamingFlags = CMMdispModeRoaming::GetFlags();
  m.zoomFlags = CMMdispModeZoom::GetFlags();
  m.zoomAcceleration = CMMdispModeZoom::GetAcceleration();
  m.stackFlags = CMMdispModeStack::GetFlags();
  m.stackAcceleration = CMMdispModeStack::GetAcceleration();
}

}  // namespace

void CQyMainFrame::LoadSettings() {
  const QyMainFrameHooks &hooks = QyGetMainFrameHooks();
  if (hooks.loadViewerSettings) hooks.loadViewerSettings();
  MMgetMouseSettings()->Load();
  MMloadSlideshowSettings();
  if (hooks.loadDocumentSettings) hooks.loadDocumentSettings();
  MMinitTileModes();

  CSettingsKeyPtr machine, user;
  GetSettingsManager()->OpenMachineRoot(machine);
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v;
  // When the machine store or the value is missing, m_bShowOverlay keeps what it held before.
  if (machine && machine->GetDWORD(kRoot, kShowOverlay, v)) m_bShowOverlay = v != 0;

  QyModeSettings &m = m_modes;
  m.wlFlags = readDWORD(user.Get(), kWindowLevel, kFlags, 30);
  m.wlSizeValue = inRange(readDWORD(user.Get(), kWindowLevel, kSizeValue, kSizeDefault), kSizeMin,
                          kSizeMax, kSizeDefault);
  m.wlAcceleration = inRange(readDWORD(user.Get(), kWindowLevel, kAcceleration, kAccelDefault),
                             kAccelMin, kAccelMax, kAccelDefault);
  // Any nonzero stored number loads as 1; the zoom and stack flags below are folded the same way.
  m.roamingFlags = readDWORD(user.Get(), kRoaming, kFlags, 1) != 0;
  m.zoomFlags = readDWORD(user.Get(), kZoom, kFlags, 1) != 0;
  m.zoomAcceleration = inRange(readDWORD(user.Get(), kZoom, kAcceleration, kAccelDefault),
                               kAccelMin, kAccelMax, kAccelDefault);
  m.stackFlags = readDWORD(user.Get(), kStack, kFlags, 1) != 0;
  m.stackAcceleration = inRange(readDWORD(user.Get(), kStack, kAcceleration, kAccelDefault),
                                kAccelMin, kAccelMax, kAccelDefault);
  // Has to follow all the reads above, since the mode classes receive copies of the fields as they
  // stand now.
  applyModeSettings(m);

  MMreadPaletteSettings(MMdisplayPaletteLayout);
  MMgetOpenOptions()->Load();
  m_bCopyAllFrames = readDWORD(user.Get(), kCopy, kAllFrames, 1);
  m_bCopyFrameInfo = readDWORD(user.Get(), kCopy, kFrameInfo, 1);
  m_bCopyWindowInfo = readDWORD(user.Get(), kCopy, kWindowInfo, 1);

  // Settings written before the column layouts existed number the hot
  // spots the old way.
  CStringList columns;
  // Conversion needs both signs of older settings: values directly under the root path, and no
  // column layout. An empty store is left alone, and a layout that can be read marks the numbers
  // as already positional.
  if (user && hasValues(user.Get(), kRoot) &&
      !user->GetMultiString(kSelectionWindow, kColumnLayout, columns)) {
    HotspotRenumbering renumbering(user.Get());
    user->Enumerate(renumbering, kTextInfo, kEnumerateAll);
  }
}

void CQyMainFrame::SaveSettings() {
  const QyMainFrameHooks &hooks = QyGetMainFrameHooks();
  MMwritePaletteSettings(MMdisplayPaletteLayout);
  MMgetMouseSettings()->Save();
  if (hooks.saveDocumentSettings) hooks.saveDocumentSettings();
  // Must come before the writes below, which take their mode values from m_modes; without it they
  // would store what was last loaded or collected. It also runs ahead of the null check, so
  // m_modes is refreshed even when the user store can't be opened.
  collectModeSettings(m_modes);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (!user) return;
  const QyModeSettings &m = m_modes;
  user->SetDWORD(kWindowLevel, kFlags, m.wlFlags);
  user->SetDWORD(kWindowLevel, kSizeValue, static_cast<DWORD>(m.wlSizeValue));
  user->SetDWORD(kWindowLevel, kAcceleration, static_cast<DWORD>(m.wlAcceleration));
  user->SetDWORD(kRoaming, kFlags, m.roamingFlags ? 1 : 0);
  user->SetDWORD(kZoom, kFlags, static_cast<DWORD>(m.zoomFlags));
  user->SetDWORD(kZoom, kAcceleration, static_cast<DWORD>(m.zoomAcceleration));
  user->SetDWORD(kStack, kFlags, static_cast<DWORD>(m.stackFlags));
  user->SetDWORD(kStack, kAcceleration, static_cast<DWORD>(m.stackAcceleration));
  user->SetDWORD(kCopy, kAllFrames, static_cast<DWORD>(m_bCopyAllFrames));
  user->SetDWORD(kCopy, kFrameInfo, static_cast<DWORD>(m_bCopyFrameInfo));
  user->SetDWORD(kCopy, kWindowInfo, static_cast<DWORD>(m_bCopyWindowInfo));
}
