// Window/level presets through the settings store: the current form, the
// older form migrated, F-key bindings, "QyPredef100", malformed values and
// a read-only store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "viewer/model/MMwlPresets.h"
#include "viewer_env.h"

namespace {

// The stored tree: below a configuration such as CT or All, ListWL has one key per preset with Min
// and Max as four-byte floats, and Keys has strings F2 to F12 that name a preset. The tests write
// it through user, then build lists and look presets up by key.
const char kShortcuts[] = "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs";
// Older layout: one key per preset directly below this path, with no configuration level. Its
// presets turn up under All.
const char kPrescale[] = "Software\\KORVENT\\Qyvu\\ContrastPrescaleConfigs";

class Presets : public viewerenv::SettingsTest {
 protected:
  // Stores the float's raw four bytes, the form a valid Min or Max has; the malformed-value test
  // departs from it in size or type.
  void putFloat(const std::string &path, const char *name, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    user->SetBinary(path.c_str(), name, b, 4);
  }
  void putPreset(const std::string &config, const std::string &name, float min, float max) {
    const std::string p = std::string(kShortcuts) + "\\" + config + "\\ListWL\\" + name;
    putFloat(p, "Min", min);
    putFloat(p, "Max", max);
  }
  void bind(const std::string &config, int n, const std::string &preset) {
    const std::string p = std::string(kShortcuts) + "\\" + config + "\\Keys";
    user->SetString(p.c_str(), ("F" + std::to_string(n)).c_str(), preset);
  }
  float storedFloat(const std::string &path, const char *name) {
    // Starts as NaN so that a value the store does not deliver cannot pass for a stored number;
    // the read-only test depends on it.
    float v = std::nanf("");
    user->GetBinary(path.c_str(), name, &v, 4);
    return v;
  }
  // The names of a list, in order.
  static std::vector<std::string> names(const CMMwlPresetList &l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetAt(i)->GetName());
    return out;
  }
};

TEST_F(Presets, CurrentFormWithBindingsAndTheImageList) {
  putPreset("CT", "Lung", -1000, 199);
  putPreset("CT", "Bone", -300, 1699);
  putPreset("All", "Wide", -2000, 2000);
  bind("CT", 2, "Lung");
  bind("CT", 12, "Wide");
  bind("CT", 5, "Missing");
  bind("All", 3, "Wide");

  CMMwindowLevel *lung = MMfindShortcutPreset(2, "CT");
  EXPECT_EQ(lung, nullptr) << "nothing loaded yet";
  CMMwlPresetList ct("CT");
  ct.Build();
  ct.AddDefaultPresetsUnlessAll();
  ct.AddPredefined100();
  // Wide comes from All and stands before CT's own presets. 100% goes to the front although it is
  // added last, and Default stays at the end.
  EXPECT_EQ(names(ct), (std::vector<std::string>{"100%", "Wide", "Bone", "Lung", "Default"}));
  EXPECT_EQ(ct.GetAt(0)->GetType(), CMMwindowLevel::TypeFullRange);
  EXPECT_EQ(ct.GetAt(4)->GetType(), CMMwindowLevel::TypeDefault);
  EXPECT_EQ(ct.GetAt(4)->GetWindowMax(), kMMwlUnbounded);
  const CMMwindowLevel *bone = ct.FindByName("Bone");
  ASSERT_NE(bone, nullptr);
  EXPECT_EQ(bone->GetWindowMin(), -300);
  EXPECT_EQ(bone->GetWindowMax(), 1699);
  EXPECT_EQ(bone->GetType(), CMMwindowLevel::TypeCustom);
  EXPECT_EQ(ct.FindByName("bone"), nullptr) << "names are case-sensitive";

  // Bindings and presets resolve differently. F12 of CT names Wide, which is found in All, but F3,
  // bound in All alone, gives CT nothing. F5 names no preset, MR has no configuration, and 1, 13
  // and -100 lie outside F2 to F12.
  struct Case {
    int key;
    const char *config, *preset;  // null: none
  } cases[] = {{2, "CT", "Lung"},  {12, "CT", "Wide"},  {5, "CT", nullptr},
               {3, "CT", nullptr}, {3, "All", "Wide"},  {2, "MR", nullptr},
               {1, "CT", nullptr}, {13, "CT", nullptr}, {-100, "CT", nullptr}};
  for (const Case &c : cases) {
    CMMwindowLevel *p = MMfindShortcutPreset(c.key, c.config);
    if (!c.preset)
      EXPECT_EQ(p, nullptr) << c.key << " " << c.config;
    else
      EXPECT_TRUE(p && p->GetName() == c.preset) << c.key << " " << c.config;
  }
  // "All" gets no second copy of its own presets.
  CMMwlPresetList all(kMMallConfig);
  all.Build();
  all.AddDefaultPresetsUnlessAll();
  EXPECT_EQ(names(all), (std::vector<std::string>{"Wide", "Default"}));
  // The lists share the configuration's presets by reference.
  EXPECT_EQ(all.GetAt(0), MMfindContrastShortcutConfig("All")->GetAt(0));
  // RemoveLast returns the preset while something else still holds it, and null when the list had
  // the last reference or is already empty.
  CMMwindowLevel *last = all.RemoveLast();
  EXPECT_EQ(last, nullptr) << "Default was only this list's";
  last = all.RemoveLast();
  EXPECT_NE(last, nullptr) << "Wide is still the configuration's";
  EXPECT_EQ(all.RemoveLast(), nullptr);
  MMfreeContrastShortcutConfigs();
  EXPECT_EQ(ct.FindByName("Lung")->GetWindowMax(), 199) << "the list's references keep them";
}

TEST_F(Presets, QyPredef100HidesOnlyThe100PercentEntry) {
  putPreset("MR", "T1", 0, 500);
  // Zero hides the entry, and 7 shows it just as 1 does. The value changes between lists without a
  // cache reset, so it has to be read afresh.
  for (DWORD shown : {0u, 1u, 7u}) {
    user->SetDWORD("Software\\KORVENT\\Qyvu", "QyPredef100", shown);
    CMMwlPresetList mr("MR");
    mr.Build();
    mr.AddPredefined100();
    EXPECT_EQ(names(mr), shown ? (std::vector<std::string>{"100%", "T1", "Default"})
                               : (std::vector<std::string>{"T1", "Default"}));
  }
}

TEST_F(Presets, MalformedValuesLeaveThePresetOut) {
  putPreset("CT", "Good", 1, 2);
  putPreset("CT", "NaN", std::nanf(""), 2);
  putPreset("CT", "Infinite", 0, std::numeric_limits<float>::infinity());
  const std::string base = std::string(kShortcuts) + "\\CT\\ListWL\\";
  putFloat(base + "NoMax", "Min", 1);
  // Min must be exactly four bytes of binary: three and eight both fail, and so does a DWORD,
  // although it is four bytes wide.
  const uint8_t three[3] = {0, 0, 0}, eight[8] = {};
  user->SetBinary((base + "Short").c_str(), "Min", three, 3);
  putFloat(base + "Short", "Max", 4);
  user->SetBinary((base + "Long").c_str(), "Min", eight, 8);
  putFloat(base + "Long", "Max", 4);
  user->SetDWORD((base + "Dword").c_str(), "Min", 1);
  putFloat(base + "Dword", "Max", 4);
  user->SetString((std::string(kShortcuts) + "\\CT\\Keys").c_str(), "F2", std::string(5000, 'x'));
  CMMwlPresetList ct("CT");
  // Unlike Build, AddModalityPresets adds no Default entry, so the stored presets stand alone in
  // the list.
  ct.AddModalityPresets();
  EXPECT_EQ(names(ct), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(MMfindContrastShortcutConfig("CT")->GetKey(2), std::string(5000, 'x'));
  EXPECT_EQ(MMfindShortcutPreset(2, "CT"), nullptr);
}

TEST_F(Presets, OlderFormIsMigratedToTheCurrentOne) {
  const std::string p = kPrescale;
  putFloat(p + "\\ByMinMax", "Min", -10);
  putFloat(p + "\\ByMinMax", "Max", 90);
  // Centre and width become min = centre - width / 2 and max = min + width - 1: 100 and 17 give
  // 91.5 and 107.5, and the integers 40 and 400 below give -160 and 239.
  putFloat(p + "\\ByRescaled", "RescaledCenter", 100);
  putFloat(p + "\\ByRescaled", "RescaledWidth", 17);
  user->SetDWORD((p + "\\ByInteger").c_str(), "Center", 40);
  user->SetDWORD((p + "\\ByInteger").c_str(), "Width", 400);
  user->SetDWORD((p + "\\Nothing").c_str(), "Other", 1);
  putFloat(p + "\\HalfPair", "Min", 3);  // falls through to the next pairs: none
  CMMwlPresetList all(kMMallConfig);
  all.Build();
  struct Case {
    const char *name;
    float min, max;
  } cases[] = {{"ByMinMax", -10, 90}, {"ByRescaled", 91.5f, 107.5f}, {"ByInteger", -160, 239}};
  // Three migrated presets and the Default that Build adds; Nothing and HalfPair give no entry.
  ASSERT_EQ(all.GetCount(), 4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CMMwindowLevel *w = all.FindByName(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->GetWindowMin(), c.min);
    EXPECT_FLOAT_EQ(w->GetWindowMax(), c.max);
    const std::string current = std::string(kShortcuts) + "\\All\\ListWL\\" + c.name;
    EXPECT_FLOAT_EQ(storedFloat(current, "Min"), c.min);
    EXPECT_FLOAT_EQ(storedFloat(current, "Max"), c.max);
  }
  // A new run reads the current form; the older one is no longer used.
  user->Delete(kPrescale, nullptr);
  // Without the reset, presets already in memory could answer and the stored form would go
  // untested.
  viewerenv::resetCaches();
  CMMwlPresetList again(kMMallConfig);
  again.AddModalityPresets();
  EXPECT_EQ(again.GetCount(), 3);
}

TEST_F(Presets, ReadOnlyStoreMigratesInMemoryOnly) {
  putFloat(std::string(kPrescale) + "\\Old", "Min", 1);
  putFloat(std::string(kPrescale) + "\\Old", "Max", 2);
  // Set after the two writes above, which a read-only store would drop.
  GetSettingsManager()->SetReadOnly(TRUE);
  CMMwlPresetList all(kMMallConfig);
  all.AddModalityPresets();
  ASSERT_EQ(all.GetCount(), 1);
  EXPECT_EQ(all.GetAt(0)->GetName(), "Old");
  int keys = 0, values = 0;
  // An existing but empty key is accepted; a subkey or value in it is not.
  EXPECT_FALSE(user->HasContent(kShortcuts, keys, values) && keys + values > 0)
      << "nothing written while read-only";
  EXPECT_TRUE(MMwriteWLPresetValues("CT", "X", 1, 2)) << "writes report success";
  EXPECT_TRUE(std::isnan(storedFloat(std::string(kShortcuts) + "\\CT\\ListWL\\X", "Min")));
}

TEST_F(Presets, SaveShortcutsRoundTrip) {
  CMMwlPresetList list("PT");
  EXPECT_EQ(list.GetKeyCount(), 0);
  // Keys are slots counted from F2: setting F4 makes three of them, with F3 left empty. 1 and 13
  // are refused and do not change the count.
  EXPECT_TRUE(list.SetKey(4, "Hot"));
  EXPECT_FALSE(list.SetKey(1, "x"));
  EXPECT_FALSE(list.SetKey(13, "x"));
  EXPECT_EQ(list.GetKeyCount(), 3);
  EXPECT_EQ(list.GetKey(3), "");
  EXPECT_EQ(list.GetKey(13), "");
  auto *hot = new CMMwindowLevel;
  hot->SetName("Hot");
  // 0.25 and 5.5 are exact in binary, so the values read back can be compared for equality.
  hot->SetWindowRaw(0.25f, 5.5f);
  list.Add(hot);
  ASSERT_TRUE(list.SaveShortcuts());
  CMMwlPresetList temporary;
  // A list made without a name starts with 11 keys, F2 to F12, where the named one above started
  // with none.
  EXPECT_EQ(temporary.GetKeyCount(), 11);
  EXPECT_EQ(temporary.GetName(), "");
  // SaveShortcuts writes the store but does not load the configurations, so the lookup fails until
  // they are read below.
  CMMwindowLevel *p = MMfindShortcutPreset(4, "PT");
  EXPECT_EQ(p, nullptr);
  MMensureContrastShortcutConfigs();
  p = MMfindShortcutPreset(4, "PT");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetWindowMin(), 0.25f);
  EXPECT_EQ(p->GetWindowMax(), 5.5f);
}

}  // namespace
