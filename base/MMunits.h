// The units in which patient weight and height are shown, their conversion,
// their display texts and the user's choice kept in the settings store
// ("Software\KORVENT\Qyvu\UNITS", values "WEIGHT_UNIT" and "HEIGHT_UNIT"
// holding the unit names below).
#pragma once

#include <stdint.h>

#include "platform/mfc/afxstr.h"

class CComboBox;

enum { MM_UNIT_COUNT = 3 };
// Weight units; their names are the stored texts.
enum { MM_KILOGRAMS = 0, MM_GRAMS = 1, MM_POUNDS = 2 };
// Height units.
enum { MM_METERS = 0, MM_CENTIMETERS = 1, MM_FEET = 2 };

extern const char *const MMweightUnitNames[MM_UNIT_COUNT];  // "KILOGRAMS" ...
extern const char *const MMheightUnitNames[MM_UNIT_COUNT];  // "METERS" ...

// value x factor[from][to]; the value unchanged for an index outside 0..2.
double MMconvertWeight(int32_t fromUnit, int32_t toUnit, double value);
double MMconvertHeight(int32_t fromUnit, int32_t toUnit, double value);

// Display texts: weight "0" and height "" when the value is too small for
// its unit, the unit is unknown or the value is not finite. Values are
// clamped before they become integers.
CString MMformatWeight(int32_t unit, double value);
CString MMformatHeight(int32_t unit, double value);

// Empties the combo box and adds the three unit names of the resource
// strings, in index order.
void MMfillWeightUnitCombo(CComboBox *combo);
void MMfillHeightUnitCombo(CComboBox *combo);

// The current units; the first call of either reads both from the user root
// (defaults: kilograms, centimeters).
int32_t MMgetWeightUnit(void);
int32_t MMgetHeightUnit(void);
// Ignored outside 0..2 or when unchanged; otherwise current and stored (a
// read-only store keeps the choice for this run only).
void MMsetWeightUnit(int32_t unit);
void MMsetHeightUnit(int32_t unit);
// Forgets the units read, so the next get reads the store again (tests).
void MMresetUnits(void);
