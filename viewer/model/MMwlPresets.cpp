/*
 * Keeps named configurations of window presets and function-key bindings, in memory and in the
 * user's settings. g_configs owns one reference to each list; MMensureContrastShortcutConfigs
 * fills it once, by walking the settings with CMMcontrastConfigVisitor. Lists shown elsewhere take
 * their presets from these configurations by reference, so the CMMwindowLevel objects are shared,
 * not copied. MMfindShortcutPreset does not load anything and finds nothing until a load has run.
 */
#include "viewer/model/MMwlPresets.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "base/BAsettingsManager.h"
#include "viewer/model/MMtexts.h"

const char kMMallConfig[] = "All";

namespace {

const char kAppPath[] = "Software\\KORVENT\\Qyvu";
const char kShortcutsPath[] = "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs";
const char kPrescalePath[] = "Software\\KORVENT\\Qyvu\\ContrastPrescaleConfigs";
const char kListKey[] = "ListWL";
const char kKeysKey[] = "Keys";
const char kMin[] = "Min";
const char kMax[] = "Max";
const char kRescaledCenter[] = "RescaledCenter";
const char kRescaledWidth[] = "RescaledWidth";
const char kCenter[] = "Center";
const char kWidth[] = "Width";
const char kPredef100[] = "QyPredef100";
const char kPredef100Name[] = "100%";
constexpr int kKeyCount = kMMlastPresetKey - kMMfirstPresetKey + 1;
constexpr DWORD kFloatBytes = 4;

using ConfigMap = std::map<std::string, CMMwlPresetList *>;
ConfigMap *g_configs = nullptr;
// Separate from g_configs: it records that a load was tried, even one that left no map.
bool g_configsRead = false;

// The settings name of a key binding: 5 gives "F5".
std::string keyName(int n) { return 'F' + std::to_string(n); }

CSettingsKeyPtr userRoot() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  return user;
}

// A binary float32 of exactly four bytes, finite; anything else is missing.
bool readFloat(CSettingsKey *key, const std::string &path, const char *name, float &out) {
  CSettingsValue value;
  if (!key->GetValue(path.c_str(), name, value)) return false;
  if (value.type != CSettingsValue::TypeBinary || value.size != kFloatBytes || !value.data)
    return false;
  // Assembled from the lowest byte up, so the stored form does not depend on the machine: 00 00 80
  // 3F is 0x3F800000, or 1.0.
  const auto *b = static_cast<const uint8_t *>(value.data);
  const uint32_t bits =
      uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  // An infinity or NaN counts as missing, and out keeps its former value, as in the other
  // failures.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

// Writes the byte order that readFloat expects; the two must change together.
bool writeFloat(CSettingsKey *key, const std::string &path, const char *name, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint8_t b[kFloatBytes] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                                  uint8_t(bits >> 24)};
  return key->SetBinary(path.c_str(), name, b, kFloatBytes);
}

bool keyExists(CSettingsKey *key, const char *path, bool ownLayerOnly) {
  int subKeys = 0, values = 0;
  const bool found = ownLayerOnly ? key->HasOwnContent(path, subKeys, values)
                                  : key->HasContent(path, subKeys, values);
  // A key that exists but is empty counts as absent.
  return found && subKeys + values > 0;
}

// The caller receives the preset's first reference. Its data range is still the empty one, as only
// the window is known here.
CMMwindowLevel *newPreset(const std::string &name, float min, float max) {
  auto *p = new (std::nothrow) CMMwindowLevel;
  if (!p) return nullptr;
  p->SetWindowRaw(min, max);
  p->SetType(CMMwindowLevel::TypeCustom);
  p->SetName(name);
  return p;
}

// Looks up without loading. The list stays owned by the map, so a caller who keeps it beyond a
// reload needs a reference of its own.
CMMwlPresetList *configNamed(const std::string &name) {
  if (!g_configs) return nullptr;
  auto it = g_configs->find(name);
  return it == g_configs->end() ? nullptr : it->second;
}

// Takes over the caller's reference, also on failure, after which the list must not be used. A
// list of the same name is released and replaced. g_configs must exist.
bool enterConfig(CMMwlPresetList *list) {
  try {
    auto [it, added] = g_configs->emplace(list->GetName(), list);
    if (!added) {
      it->second->Release();
      it->second = list;
    }
    return true;
  } catch (const std::bad_alloc &) {
    list->Release();
    return false;
  }
}

// Walks both forms: the older one (every key a preset of "All") and the
// current one (configurations, their bindings and presets by depth).
class CMMcontrastConfigVisitor : public CSettingsVisitor {
 public:
  CMMcontrastConfigVisitor(CSettingsKey *key, bool olderForm) : m_key(key), m_older(olderForm) {}

  bool VisitValue(const char *, const char *, const CSettingsValue &, int) override { return true; }
  bool VisitKey(const char *fullPath, const char *name, int depth) override {
    return m_older ? visitOlder(fullPath, name) : visitCurrent(fullPath, name, depth);
  }

 private:
  bool visitOlder(const std::string &path, const std::string &name) {
    float min = 0, max = 0, a = 0, b = 0;
    DWORD c = 0, w = 0;
    // The three stored forms are tried in order of preference: bounds, then centre and width as
    // floats, then as whole numbers. The first branch is empty because readFloat has already
    // filled min and max. Center 40 with Width 400 becomes -160 to 239.
    if (readFloat(m_key, path, kMin, min) && readFloat(m_key, path, kMax, max)) {
    } else if (readFloat(m_key, path, kRescaledCenter, a) &&
               readFloat(m_key, path, kRescaledWidth, b)) {
      MMcenterWidthToMinMax(a, b, min, max);
    } else if (m_key->GetDWORD(path.c_str(), kCenter, c) &&
               m_key->GetDWORD(path.c_str(), kWidth, w)) {
      MMcenterWidthToMinMax(float(c), float(w), min, max);
    } else {
      return true;  // no window: skipped
    }
    CMMwlPresetList *all = configNamed(kMMallConfig);
    // Made on the first usable preset, so older settings without any window leave no "All"
    // configuration behind.
    if (!all) {
      all = new (std::nothrow) CMMwlPresetList(kMMallConfig);
      if (!all || !enterConfig(all)) return false;
    }
    CMMwindowLevel *preset = newPreset(name, min, max);
    if (!preset || !all->Add(preset)) return false;
    // Stored again in the current form, under which the next load looks first. A failed write does
    // not stop the walk; the preset is in memory already.
    MMwriteWLPresetValues(kMMallConfig, name, min, max);
    return true;
  }

  bool visitCurrent(const std::string &path, const std::string &name, int depth) {
    // A key at depth 0 starts a configuration, and deeper keys belong to the last one started.
    // This relies on the walk visiting a parent before its children.
    if (depth == 0) {
      auto *list = new (std::nothrow) CMMwlPresetList(name);
      if (!list || !enterConfig(list)) return false;
      m_current = list;
      m_currentPath = path;
      return true;
    }
    if (!m_current) return true;
    if (depth == 1) {
      // The preset list's own key needs no work at this depth; its presets arrive one level
      // deeper.
      if (name != kKeysKey) return true;
      for (int n = kMMfirstPresetKey; n <= kMMlastPresetKey; ++n) {
        std::string bound;
        if (m_key->GetString(path.c_str(), keyName(n).c_str(), bound)) m_current->SetKey(n, bound);
      }
      return true;
    }
    // Rebuilt under ListWL instead of taken from the walk, so a deeper key counts only if that
    // place holds both Min and Max for its name.
    const std::string presetPath = m_currentPath + "\\" + kListKey + "\\" + name;
    float min = 0, max = 0;
    if (!readFloat(m_key, presetPath, kMin, min) || !readFloat(m_key, presetPath, kMax, max))
      return true;
    CMMwindowLevel *preset = newPreset(name, min, max);
    return preset && m_current->Add(preset);
  }

  CSettingsKey *m_key;
  bool m_older;
  CMMwlPresetList *m_current = nullptr;
  std::string m_currentPath;
};

}  // namespace

// ---- preset lists ----------------------------------------------------------------

CMMwlPresetList::CMMwlPresetList() { m_keys.resize(kKeyCount); }

// Starts without key slots, unlike the default constructor; SetKey adds them as needed.
CMMwlPresetList::CMMwlPresetList(const std::string &name) : m_name(name) {}

CMMwlPresetList::~CMMwlPresetList() { RemoveAll(); }

void CMMwlPresetList::SetName(const std::string &name) {
  if (name != m_name) m_name = name;
}

std::string CMMwlPresetList::GetKey(int n) const {
  const int i = n - kMMfirstPresetKey;
  // A valid key without a slot yet reads as empty, which means unbound.
  if (n < kMMfirstPresetKey || n > kMMlastPresetKey || i >= int(m_keys.size())) return {};
  return m_keys[size_t(i)];
}

bool CMMwlPresetList::SetKey(int n, const std::string &preset) {
  if (n < kMMfirstPresetKey || n > kMMlastPresetKey) return false;
  const size_t i = size_t(n - kMMfirstPresetKey);
  try {
    // Grows just far enough for this key; slots skipped on the way are empty and so unbound.
    if (m_keys.size() <= i) m_keys.resize(i + 1);
    m_keys[i] = preset;
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

CMMwindowLevel *CMMwlPresetList::GetAt(int i) const {
  return i >= 0 && i < GetCount() ? m_presets[size_t(i)] : nullptr;
}

CMMwindowLevel *CMMwlPresetList::FindByName(const std::string &name) const {
  for (CMMwindowLevel *p : m_presets)
    if (p->GetName() == name) return p;
  return nullptr;
}

bool CMMwlPresetList::Add(CMMwindowLevel *preset) { return MMinsertRef(m_presets, -1, preset); }

bool CMMwlPresetList::AddHead(CMMwindowLevel *preset) { return MMinsertRef(m_presets, 0, preset); }

// The list gives up its reference. The result is a preset that others still hold, without a
// reference for the caller; null means the list was empty or the preset is gone.
CMMwindowLevel *CMMwlPresetList::RemoveLast() {
  if (m_presets.empty()) return nullptr;
  CMMwindowLevel *last = m_presets.back();
  m_presets.pop_back();
  return last->Release() > 0 ? last : nullptr;
}

void CMMwlPresetList::RemoveAll() {
  for (CMMwindowLevel *p : m_presets) p->Release();
  m_presets.clear();
}

void CMMwlPresetList::AddModalityPresets() {
  RemoveAll();
  MMensureContrastShortcutConfigs();
  const CMMwlPresetList *config = configNamed(m_name);
  if (!config || config == this) return;
  for (CMMwindowLevel *p : config->m_presets) {
    // The list releases its presets in RemoveAll, so each shared one needs a reference for it
    // first.
    p->AddRef();
    if (!Add(p)) return;
  }
}

void CMMwlPresetList::Build() {
  AddModalityPresets();
  auto *preset = new (std::nothrow) CMMwindowLevel;
  if (!preset) return;
  // This entry carries no window values: its bounds stay unset and its type tells it apart from
  // the real presets.
  preset->SetType(CMMwindowLevel::TypeDefault);
  preset->SetName(MMloadText(kMMstrDefaultPreset));
  Add(preset);
}

void CMMwlPresetList::AddDefaultPresets() {
  MMensureContrastShortcutConfigs();
  const CMMwlPresetList *all = configNamed(kMMallConfig);
  // Adding "All" to itself would grow the container while it is being walked.
  if (!all || all == this) return;
  // Walked backwards because each preset goes to the front: A, B put before X must end as A, B, X.
  for (auto it = all->m_presets.rbegin(); it != all->m_presets.rend(); ++it) {
    (*it)->AddRef();
    if (!AddHead(*it)) return;
  }
}

void CMMwlPresetList::AddDefaultPresetsUnlessAll() {
  if (m_name != kMMallConfig) AddDefaultPresets();
}

void CMMwlPresetList::AddPredefined100() {
  CSettingsKeyPtr user = userRoot();
  // Preset to 1, so the entry is shown when the user's settings cannot be opened; a stored 0 hides
  // it.
  DWORD shown = 1;
  if (user) user->GetDWORD(kAppPath, kPredef100, shown);
  if (shown == 0) return;
  auto *preset = new (std::nothrow) CMMwindowLevel;
  if (!preset) return;
  preset->SetName(kPredef100Name);
  // The data range is still empty, so the window is inverted until a range is set and
  // RefreshFullRange is called.
  preset->SetType(CMMwindowLevel::TypeFullRange);
  AddHead(preset);
}

bool CMMwlPresetList::SaveShortcuts() const {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const std::string keys = std::string(kShortcutsPath) + "\\" + m_name + "\\" + kKeysKey;
  // The write stands before "&& ok" in both loops, so one failure does not keep the remaining
  // entries from being written.
  bool ok = true;
  for (int n = kMMfirstPresetKey; n < int(m_keys.size()) + kMMfirstPresetKey; ++n)
    ok = user->SetString(keys.c_str(), keyName(n).c_str(), m_keys[size_t(n - kMMfirstPresetKey)]) &&
         ok;
  for (const CMMwindowLevel *p : m_presets)
    ok = MMwriteWLPresetValues(m_name, p->GetName(), p->GetWindowMin(), p->GetWindowMax()) && ok;
  return ok;
}

// ---- configurations ------------------------------------------------------------

bool MMwriteWLPresetValues(const std::string &config, const std::string &preset, float min,
                           float max) {
  CSettingsKeyPtr user = userRoot();
  if (!user) return false;
  const std::string path =
      std::string(kShortcutsPath) + "\\" + config + "\\" + kListKey + "\\" + preset;
  return writeFloat(user.Get(), path, kMin, min) && writeFloat(user.Get(), path, kMax, max);
}

void MMloadContrastShortcutConfigs(void) {
  // A reload keeps the map but releases its lists, so list pointers found earlier may no longer be
  // valid. Presets that other lists share live on through their own references.
  if (g_configs) {
    for (auto &entry : *g_configs) entry.second->Release();
    g_configs->clear();
  } else {
    g_configs = new (std::nothrow) ConfigMap;
    if (!g_configs) return;
  }
  CSettingsKeyPtr user = userRoot();
  if (!user) return;
  // The older form is read only when the current one has no content in any layer, so it cannot
  // override newer settings.
  const bool older =
      !keyExists(user.Get(), kShortcutsPath, false) && keyExists(user.Get(), kPrescalePath, false);
  if (older) {
    CMMcontrastConfigVisitor visitor(user.Get(), true);
    user->Enumerate(visitor, kPrescalePath, SETTINGS_ENUM_KEYS);
    return;
  }
  CMMcontrastConfigVisitor visitor(user.Get(), false);
  user->Enumerate(visitor, kShortcutsPath, SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS);
  // Defaults that came from the fallback layer become the user's own.
  if (!keyExists(user.Get(), kShortcutsPath, true))
    for (auto &entry : *g_configs) entry.second->SaveShortcuts();
}

void MMensureContrastShortcutConfigs(void) {
  if (g_configsRead) return;
  // Set before loading, so a load that fails is not repeated on every call.
  g_configsRead = true;
  MMloadContrastShortcutConfigs();
}

CMMwlPresetList *MMfindContrastShortcutConfig(const std::string &name) {
  MMensureContrastShortcutConfigs();
  return configNamed(name);
}

CMMwindowLevel *MMfindShortcutPreset(int n, const std::string &config) {
  if (!g_configs) return nullptr;
  const CMMwlPresetList *list = configNamed(config);
  const std::string binding = list ? list->GetKey(n) : std::string();
  if (binding.empty()) return nullptr;
  // The configuration's own presets win over those of "All" with the same name. An unknown
  // configuration or unbound key has already ended above with an empty binding.
  if (CMMwindowLevel *p = list->FindByName(binding)) return p;
  const CMMwlPresetList *all = configNamed(kMMallConfig);
  return all ? all->FindByName(binding) : nullptr;
}

// Leaves g_configsRead set, so later lookups find nothing instead of loading again;
// MMresetContrastShortcutConfigs is the way to allow a fresh load.
void MMfreeContrastShortcutConfigs(void) {
  if (!g_configs) return;
  for (auto &entry : *g_configs) entry.second->Release();
  delete g_configs;
  g_configs = nullptr;
}

void MMresetContrastShortcutConfigs(void) {
  MMfreeContrastShortcutConfigs();
  g_configsRead = false;
}
