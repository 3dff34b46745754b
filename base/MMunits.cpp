/*
 * Converts patient weights and heights between units by table lookup, formats them for display,
 * and keeps the user's unit choice in one file-wide state backed by the settings store. Getters
 * and setters load that state first, so the store is read once until MMresetUnits clears the
 * state. A setter then updates the state and writes the unit's name, which a later load matches
 * back to its index. That index also selects table rows, names and resource strings, so they must
 * all keep the same order.
 */
#include "base/MMunits.h"

#include <cmath>
#include <cstring>

#include "base/BAsettingsManager.h"
#include "platform/mfc/afxctrls.h"

const char *const MMweightUnitNames[MM_UNIT_COUNT] = {"KILOGRAMS", "GRAMS", "POUNDS"};
const char *const MMheightUnitNames[MM_UNIT_COUNT] = {"METERS", "CENTIMETERS", "FEETS"};

namespace {

// Rows are the source unit, columns the target: 70 kg to pounds uses [0][2], 70 x 2.2046226 =
// 154.32. Each direction is rounded on its own, so converting back gives about 69.9996, not 70.
constexpr double kWeightFactors[MM_UNIT_COUNT][MM_UNIT_COUNT] = {
    {1, 1000, 2.2046226},
    {0.001, 1, 0.0022046226},
    {0.45359, 453.59, 1},
};
constexpr double kHeightFactors[MM_UNIT_COUNT][MM_UNIT_COUNT] = {
    {1, 100, 3.28084},
    {0.01, 1, 0.0328084},
    {0.3048, 30.48, 1},
};

// Resource strings of the unit names, first of each kind.
constexpr UINT kWeightNameStrings = 10045;
constexpr UINT kHeightNameStrings = 10048;

const char kUnitsPath[] = "Software\\KORVENT\\Qyvu\\UNITS";
const char kWeightValue[] = "WEIGHT_UNIT";
const char kHeightValue[] = "HEIGHT_UNIT";

struct UnitState {
  bool loaded = false;
  int32_t weight = MM_KILOGRAMS;
  int32_t height = MM_CENTIMETERS;
};
UnitState g_units;

bool validUnit(int32_t unit) { return unit >= 0 && unit < MM_UNIT_COUNT; }

double convert(const double (&factors)[MM_UNIT_COUNT][MM_UNIT_COUNT], int32_t from, int32_t to,
               double value) {
  if (!validUnit(from) || !validUnit(to)) return value;
  return value * factors[from][to];
}

// Half rounded up, clamped to the int range first.
int roundHalfUp(double value) {
  // 2.5 gives 3 and -2.5 gives -2. Clamping precedes the cast because casting an out-of-range
  // double to int is undefined.
  double r = std::floor(value + 0.5);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

// The stored unit name's index, or keep when it names none (case counts).
int32_t unitFromText(const std::string &text, const char *const (&names)[MM_UNIT_COUNT],
                     int32_t keep) {
  for (int32_t i = 0; i < MM_UNIT_COUNT; i++)
    if (text == names[i]) return i;
  return keep;
}

void loadUnits() {
  if (g_units.loaded) return;
  // Set before reading, so a user root that cannot be opened is not tried again and the defaults
  // stay.
  g_units.loaded = true;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (!user) return;
  std::string text;
  if (user->GetString(kUnitsPath, kWeightValue, text))
    g_units.weight = unitFromText(text, MMweightUnitNames, g_units.weight);
  text.clear();
  if (user->GetString(kUnitsPath, kHeightValue, text))
    g_units.height = unitFromText(text, MMheightUnitNames, g_units.height);
}

void storeUnit(int32_t &current, int32_t unit, const char *valueName,
               const char *const (&names)[MM_UNIT_COUNT]) {
  if (!validUnit(unit) || unit == current) return;
  current = unit;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (user) user->SetString(kUnitsPath, valueName, names[unit]);
}

void fillCombo(CComboBox *combo, UINT firstString) {
  if (!combo) return;
  combo->ResetContent();
  for (UINT i = 0; i < MM_UNIT_COUNT; i++) {
    CString name;
    // The strings of a kind must have consecutive ids: heights use 10048 to 10050. The combo index
    // equals the unit index only if the box does not sort.
    name.LoadString(firstString + i);
    combo->AddString(name);
  }
}

}  // namespace

double MMconvertWeight(int32_t fromUnit, int32_t toUnit, double value) {
  return convert(kWeightFactors, fromUnit, toUnit, value);
}

double MMconvertHeight(int32_t fromUnit, int32_t toUnit, double value) {
  return convert(kHeightFactors, fromUnit, toUnit, value);
}

CString MMformatWeight(int32_t unit, double value) {
  CString text("0");
  if (!std::isfinite(value)) return text;
  // Limits are strict: exactly 10 kg prints "10.000", 10.04 prints "10.0", and 0.1 or a negative
  // value stays "0".
  switch (unit) {
    case MM_KILOGRAMS:
      if (value > 10)
        text.Format("%0.1f", value);
      else if (value > 0.1)
        text.Format("%.3f", value);
      break;
    case MM_GRAMS:
      if (value > 1) text.Format("%d", roundHalfUp(value));
      break;
    case MM_POUNDS:
      if (value > 20)
        text.Format("%0.1f", value);
      else if (value > 0.2)
        text.Format("%.3f", value);
      break;
    default:
      break;
  }
  return text;
}

CString MMformatHeight(int32_t unit, double value) {
  CString text;
  if (!std::isfinite(value)) return text;
  switch (unit) {
    case MM_METERS:
      if (value > 0.1) text.Format("%.2f", value);
      break;
    case MM_CENTIMETERS:
      // 175.5 prints "176"; exactly 10 leaves the text empty.
      if (value > 10) text.Format("%d", roundHalfUp(value));
      break;
    case MM_FEET:
      if (value > 0.32) text.Format("%.2f", value);
      break;
    default:
      break;
  }
  return text;
}

void MMfillWeightUnitCombo(CComboBox *combo) { fillCombo(combo, kWeightNameStrings); }
void MMfillHeightUnitCombo(CComboBox *combo) { fillCombo(combo, kHeightNameStrings); }

int32_t MMgetWeightUnit(void) {
  loadUnits();
  return g_units.weight;
}

int32_t MMgetHeightUnit(void) {
  loadUnits();
  return g_units.height;
}

void MMsetWeightUnit(int32_t unit) {
  // Without loading first, choosing kilograms while the store holds pounds would equal the default
  // and be ignored.
  loadUnits();
  storeUnit(g_units.weight, unit, kWeightValue, MMweightUnitNames);
}

void MMsetHeightUnit(int32_t unit) {
  loadUnits();
  storeUnit(g_units.height, unit, kHeightValue, MMheightUnitNames);
}

void MMresetUnits(void) { g_units = UnitState{}; }
