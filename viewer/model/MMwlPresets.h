// Window/level presets: named lists of CMMwindowLevel, one per contrast
// shortcut configuration (a modality code, or "All"), read once per run
// from the settings store, with presets bound to the keys F2 to F12.
#pragma once

#include "viewer/model/MMrefCount.h"
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/model/MMwindowLevel.h"

// The configuration whose presets every modality offers.
extern const char kMMallConfig[];
// Function keys that carry presets.
constexpr int kMMfirstPresetKey = 2;
constexpr int kMMlastPresetKey = 12;

class CMMwlPresetList {
 public:
  // Temporary list: no name, F2 to F12 unbound.
  CMMwlPresetList();
  explicit CMMwlPresetList(const std::string &name);
  ~CMMwlPresetList();
  CMMwlPresetList(const CMMwlPresetList &) = delete;
  CMMwlPresetList &operator=(const CMMwlPresetList &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release() { return MMreleaseRef(this, m_refCount); }

  const std::string &GetName() const { return m_name; }
  void SetName(const std::string &name);
  // The preset bound to F(n); empty outside F2..F12 or when unbound.
  std::string GetKey(int n) const;
  // False outside F2..F12.
  bool SetKey(int n, const std::string &preset);
  int GetKeyCount() const { return int(m_keys.size()); }

  int GetCount() const { return int(m_presets.size()); }
  CMMwindowLevel *GetAt(int i) const;
  // The first preset of that name (case-sensitive), no reference added.
  CMMwindowLevel *FindByName(const std::string &name) const;
  // Appends or puts first, taking one reference of the caller's.
  bool Add(CMMwindowLevel *preset);
  bool AddHead(CMMwindowLevel *preset);
  // Removes the tail; returns it when still referenced elsewhere, null when
  // it was deleted or the list was empty.
  CMMwindowLevel *RemoveLast();
  void RemoveAll();

  // The list of an image: its configuration's presets and "Default".
  void Build();
  void AddModalityPresets();
  // The "All" presets at the head, in their order.
  void AddDefaultPresets();
  void AddDefaultPresetsUnlessAll();
  // "100%" (the data range) at the head unless "QyPredef100" is 0.
  void AddPredefined100();
  // Writes the bindings and every preset's window; false when a write fails.
  bool SaveShortcuts() const;

 private:
  std::vector<CMMwindowLevel *> m_presets;
  int32_t m_refCount = 1;
  std::string m_name;
  std::vector<std::string> m_keys;
};

// Reads the configurations once per run (older form migrated).
void MMensureContrastShortcutConfigs(void);
void MMloadContrastShortcutConfigs(void);
// The configuration of that name, null when none (no reference added).
CMMwlPresetList *MMfindContrastShortcutConfig(const std::string &name);
// The preset bound to F(n) in that configuration, looked for there and in
// "All"; null when none or nothing was loaded.
CMMwindowLevel *MMfindShortcutPreset(int n, const std::string &config);
void MMfreeContrastShortcutConfigs(void);
// Forgets the configurations and that they were read (tests: a new run).
void MMresetContrastShortcutConfigs(void);
// Stores a preset's window as binary "Min" and "Max" (float32).
bool MMwriteWLPresetValues(const std::string &config, const std::string &preset, float min,
                           float max);
