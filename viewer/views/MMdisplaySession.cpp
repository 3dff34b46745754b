/*
 * Reads display rules from the user's settings, picks the one that suits a series, and keeps a
 * separate table of tile modes per screen. The list loads numbered rules in order, and a lookup
 * returns the first whose criteria all fit, so the stored order is the priority. Values absent
 * from the settings leave a rule's earlier contents in place. The tile modes live in one
 * process-wide table that the getters and setters work on directly; settings are touched only when
 * it is loaded or saved, so loading has to come before the first use and saving after the last
 * change.
 */
#include "viewer/views/MMdisplaySession.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/BAappConfig.h"
#include "base/BAsettingsManager.h"
#include "platform/mfc/atlrx.h"
#include "viewer/model/MMtexts.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

const char kMMdisplaySessionPath[] = "Software\\KORVENT\\Qyvu\\DisplaySessionConfigs";

namespace {

const char kNumber[] = "Number";
// Rule keys count from 0: with Number at 3 the list reads Config0, Config1 and Config2.
const char kRulePrefix[] = "Config";
// The preset name that stands for the localised "Default" entry.
const char kDefaultPreset[] = "Default";

// An orientation value packs three 4-bit codes; codes above this read as 0.
constexpr int32_t kMaxOrientationCode = 6;
// The first code sits in the lowest four bits, so 0x721 unpacks to 1, 2 and 0, the 7 being above
// the highest valid code.
constexpr int32_t kOrientationBits = 4;
constexpr int32_t kOrientationMask = 0xF;

// AppConfig.ini [MISC] entries of the tile-mode fallbacks.
constexpr int kFullTileModeEntry = 42;
constexpr int kTileModeRowsEntry = 43;
constexpr int kTileModeColumnsEntry = 44;
// What AppConfig answers for an absent entry: the current value stays.
constexpr int kAbsent = INT_MIN;

const char kTileModeRows[] = "TileModeRows";
const char kTileModeColumns[] = "TileModeColumns";
const char kFullTileMode[] = "FullTileMode";

// A fresh entry is one tile by one, not full. Rows or columns may also hold -1, which
// MMhasTileMode takes as no value.
struct TileMode {
  int32_t rows = 1;
  int32_t columns = 1;
  int32_t full = 0;
};
TileMode g_tileModes[kMMtileModeScreens];

bool validScreen(int32_t screen) { return screen >= 0 && screen < kMMtileModeScreens; }

// Out-of-range counts fall back to 1 instead of being clamped to the maximum. Both -1 and 0 pass
// unchanged; -2 becomes 1.
int32_t tileCount(int32_t value) { return value < -1 || value > kMMmaxTileCount ? 1 : value; }

// "%s_%d": the value name of one screen.
std::string screenValue(const char *name, int32_t screen) {
  char text[64];
  std::snprintf(text, sizeof text, "%s_%d", name, int(screen));
  return text;
}

// The stored string up to its first NUL.
bool readString(CSettingsKey *user, const char *path, const char *name, std::string &out) {
  // Reading into a temporary keeps the caller's string untouched when the value is absent, which
  // lets Load preserve defaults.
  std::string v;
  if (!user->GetString(path, name, v)) return false;
  out.assign(v.c_str());
  return true;
}

// The signed cast restores negative numbers: a stored 0xFFFFFFFF comes back as -1. On failure the
// output keeps its value.
bool readInt(CSettingsKey *user, const char *path, const char *name, int32_t &out) {
  DWORD v;
  if (!user->GetDWORD(path, name, v)) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

CMMdisplaySession::CMMdisplaySession() : m_lutCorrection(MMloadText(kMMstrNeutralCorrection)) {}

// An empty name is filled from the first text info configuration and then cached, so later changes
// to that list no longer affect it. While the list is empty nothing is cached and the next call
// tries again.
std::string CMMdisplaySession::GetImInformation() const {
  if (m_imInformation.empty()) {
    CMMtextInfoConfigPairList *pairs = MMgetTextInfoConfigs();
    if (pairs && pairs->GetCount() > 0 && pairs->GetAt(0))
      m_imInformation = pairs->GetAt(0)->GetName();
  }
  return m_imInformation;
}

void CMMdisplaySession::GetLayout(int32_t *columns, int32_t *rows) const {
  if (columns) *columns = m_columns;
  if (rows) *rows = m_rows;
}

CMMdisplaySession::Orientation CMMdisplaySession::unpack(int32_t packed) {
  Orientation o;
  for (int i = 0; i < 3; ++i) {
    const int32_t code = (packed >> (i * kOrientationBits)) & kOrientationMask;
    o.code[i] = code > kMaxOrientationCode ? 0 : code;
  }
  return o;
}

void CMMdisplaySession::Load(CSettingsKey *user, const char *path) {
  readString(user, path, "Modality", m_modality);
  readString(user, path, "BodyPart", m_bodyPart);
  readInt(user, path, "AcqType", m_acqType);
  readString(user, path, "CallingAE", m_callingAE);
  readString(user, path, "SeriesDescription", m_seriesDescription);
  // Only a preset name just read is translated; when the value is absent, the current name stays
  // even if it equals the stored keyword.
  if (readString(user, path, "Prescale", m_prescale) && m_prescale == kDefaultPreset)
    m_prescale = MMloadText(kMMstrDefaultPreset);
  readString(user, path, "LutCorrection", m_lutCorrection);
  readString(user, path, "ImInformation", m_imInformation);
  readString(user, path, "LUT", m_lut);
  readInt(user, path, "InverseVideo", m_inverseVideo);
  readInt(user, path, "CloneSynchro", m_cloneSynchro);
  readInt(user, path, "IgnoreOverlays", m_ignoreOverlays);
  readInt(user, path, "IgnorePState", m_ignorePState);
  readInt(user, path, "WLmode", m_wlMode);
  // The layout only as a pair, and only one the mosaic can hold.
  int32_t rows, columns;
  // The short-circuit order matters: rows and columns start uninitialised and are compared only
  // once both reads have succeeded. One bad number drops the pair, so 0 rows with 3 columns
  // changes neither.
  if (readInt(user, path, "Rows", rows) && readInt(user, path, "Columns", columns) && rows >= 1 &&
      rows <= kMMmaxTileCount && columns >= 1 && columns <= kMMmaxTileCount) {
    m_rows = rows;
    m_columns = columns;
  }
  readInt(user, path, "Interpolation", m_interpolation);
  readInt(user, path, "TransaxialOrientation", m_transaxial);
  readInt(user, path, "SagittalOrientation", m_sagittal);
  readInt(user, path, "CoronalOrientation", m_coronal);
}

// An empty text criterion or a null argument matches anything; otherwise the comparison is exact
// and case-sensitive. For the acquisition type only the rule's 0 is a wildcard: an argument of 0
// does not fit a rule that asks for 2.
bool CMMdisplaySession::Fits(const char *modality, int32_t acqType, const char *bodyPart,
                             const char *callingAE, const char *description) const {
  auto same = [](const char *given, const std::string &rule) {
    return !given || rule.empty() || rule == given;
  };
  if (!same(modality, m_modality)) return false;
  if (m_acqType != 0 && m_acqType != acqType) return false;
  if (!same(bodyPart, m_bodyPart) || !same(callingAE, m_callingAE)) return false;
  if (!description || m_seriesDescription.empty()) return true;
  CAtlRegExp pattern;
  // The rule's description is a regular expression. One that does not parse makes the rule fit no
  // series that comes with a description.
  return pattern.Parse(m_seriesDescription.c_str()) == REPARSE_ERROR_OK &&
         pattern.Match(description);
}

void CMMdisplaySessionList::Load() {
  DeleteAll();
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD number = 0;
  if (!user->GetDWORD(kMMdisplaySessionPath, kNumber, number)) return;
  // Comparing as unsigned before the cast caps a huge stored number at the maximum; cast first,
  // 0xFFFFFFFF would turn into -1 and load nothing.
  const int32_t count =
      number > DWORD(kMMmaxDisplaySessions) ? kMMmaxDisplaySessions : int32_t(number);
  for (int32_t i = 0; i < count; ++i) {
    char path[sizeof kMMdisplaySessionPath + 32];
    std::snprintf(path, sizeof path, "%s\\%s%d", kMMdisplaySessionPath, kRulePrefix, int(i));
    // Running out of memory here or while the vector grows ends the loading, and the rules already
    // added stay usable.
    std::unique_ptr<CMMdisplaySession> rule(new (std::nothrow) CMMdisplaySession);
    if (!rule) return;
    rule->Load(user.Get(), path);
    try {
      m_rules.push_back(std::move(rule));
    } catch (const std::bad_alloc &) {
      return;
    }
  }
}

// A source that is itself a CMMdisplaySession is handed on under its own type. From other sources
// just the values below are taken, and the matching criteria, layout and orientations here stay as
// they were.
void CMMdisplaySession::CopyFrom(const CMMdisplaySessionValues &rule) {
  if (auto *same = dynamic_cast<const CMMdisplaySession *>(&rule)) {
    CopyFrom(*same);
    return;
  }
  m_prescale = rule.GetPrescale();
  m_wlMode = rule.GetWLmode();
  m_lutCorrection = rule.GetLutCorrection();
  m_inverseVideo = rule.GetInverseVideo();
  m_ignoreOverlays = rule.GetIgnoreOverlays();
  m_ignorePState = rule.GetIgnorePState();
  m_interpolation = rule.GetInterpolation();
  m_imInformation = rule.GetImInformation();
  m_lut = rule.GetLutName();
}

const CMMdisplaySessionValues *CMMdisplaySessionList::Match(const std::string &modality,
                                                            int32_t acqType,
                                                            const std::string &bodyPart,
                                                            const std::string &callingAE,
                                                            const std::string &description) const {
  // These pointers are never null, so an empty string is a real value here: an empty modality fits
  // only rules that leave the modality open.
  return Match(modality.c_str(), acqType, bodyPart.c_str(), callingAE.c_str(), description.c_str());
}

CMMdisplaySession *CMMdisplaySessionList::Match(const char *modality, int32_t acqType,
                                                const char *bodyPart, const char *callingAE,
                                                const char *description) const {
  // The first fit wins, so a general rule placed before a specific one hides it. The list keeps
  // ownership, and Load discards the old rules, so a returned pointer must not be held across a
  // reload.
  for (const auto &rule : m_rules)
    if (rule->Fits(modality, acqType, bodyPart, callingAE, description)) return rule.get();
  return nullptr;
}

CMMdisplaySession *CMMdisplaySessionList::GetAt(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_rules[size_t(i)].get() : nullptr;
}

void MMloadTileModes(void) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  CAppConfig *config = GetAppConfig();
  // The stored value, else the AppConfig entry, else the current value.
  auto load = [&](const char *name, int entry, int32_t screen, int32_t &value) {
    DWORD stored;
    if (user->GetDWORD(kMMdisplaySessionPath, screenValue(name, screen).c_str(), stored)) {
      value = int32_t(stored);
      return true;
    }
    // The fallback entry is the same for every screen, whereas the stored value carries the screen
    // number, as in TileModeRows_0.
    const int fallback = config->GetInt(entry, kAbsent);
    if (fallback == kAbsent) return false;
    value = fallback;
    return true;
  };
  for (int32_t screen = 0; screen < kMMtileModeScreens; ++screen) {
    TileMode &mode = g_tileModes[screen];
    // The result tells whether a value was replaced; only then is it brought into range, so an
    // absent one stays exactly as it was.
    if (load(kTileModeRows, kTileModeRowsEntry, screen, mode.rows))
      mode.rows = tileCount(mode.rows);
    if (load(kTileModeColumns, kTileModeColumnsEntry, screen, mode.columns))
      mode.columns = tileCount(mode.columns);
    if (load(kFullTileMode, kFullTileModeEntry, screen, mode.full)) mode.full = mode.full != 0;
  }
}

bool MMsaveTileModes(void) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  bool ok = true;
  for (int32_t screen = 0; screen < kMMtileModeScreens; ++screen) {
    const TileMode &mode = g_tileModes[screen];
    auto put = [&](const char *name, int32_t value) {
      // The write stands left of the && so that it still runs after an earlier failure; the result
      // is true only if every write succeeded. A -1 is stored as 0xFFFFFFFF and reads back as -1.
      ok = user->SetDWORD(kMMdisplaySessionPath, screenValue(name, screen).c_str(), DWORD(value)) &&
           ok;
    };
    put(kTileModeRows, mode.rows);
    put(kTileModeColumns, mode.columns);
    put(kFullTileMode, mode.full);
  }
  return ok;
}

void MMinitTileModes(void) { MMloadTileModes(); }
// Writes whatever the table holds, so without an earlier load the untouched 1 by 1 defaults would
// replace the stored values. A failed save is not reported.
void MMexitTileModes(void) { MMsaveTileModes(); }

// Columns come before rows, and either pointer may be null. An invalid screen yields -1, the same
// number a valid screen can hold.
void MMgetTileMode(int32_t *columns, int32_t *rows, int32_t screen) {
  const bool valid = validScreen(screen);
  if (columns) *columns = valid ? g_tileModes[screen].columns : -1;
  if (rows) *rows = valid ? g_tileModes[screen].rows : -1;
}

// Changes memory only; the settings follow at the next MMsaveTileModes. An invalid screen is
// ignored.
void MMsetTileMode(int32_t columns, int32_t rows, int32_t screen) {
  if (!validScreen(screen)) return;
  g_tileModes[screen].columns = tileCount(columns);
  g_tileModes[screen].rows = tileCount(rows);
}

bool MMisFullTileMode(int32_t screen) {
  return validScreen(screen) && g_tileModes[screen].full != 0;
}

void MMsetFullTileMode(bool flag, int32_t screen) {
  if (validScreen(screen)) g_tileModes[screen].full = flag ? 1 : 0;
}

bool MMhasTileMode(int32_t screen) {
  if (!validScreen(screen)) return false;
  // One set dimension is enough: rows -1 with columns 2 counts as a mode, and so does the 1 by 1
  // default.
  return g_tileModes[screen].rows != -1 || g_tileModes[screen].columns != -1;
}

// Stored settings are not touched, so a later load brings their values back.
void MMresetTileModes(void) {
  for (TileMode &mode : g_tileModes) mode = TileMode();
}
