// The named pairs of text-information configurations in the settings: print
// pairs (header, footer) under the user root's "PrinterConfig", screen pairs
// (window, image) under "TextInfoConfig", each pair a subkey named by the
// pair with one subkey per configuration.
#pragma once

#include <cstdint>

#include "viewer/textinfo/MMtextInfoConfig.h"

// The reference-holding list of pairs; its flag marks the print list.
using CMMrefPtrList = CMMtextInfoConfigPairList;

// "PrinterConfig" and "TextInfoConfig" below the user root, and the
// configurations of the default print pair directly below "PrinterConfig".
extern const char kMMprinterConfigPath[];
extern const char kMMtextInfoConfigPath[];
extern const char kMMprinterHeaderInfo[];
extern const char kMMprinterFooterInfo[];

// Empties list and fills it with every stored pair whose two configurations
// load. The print list then gets the default pair (named "Default" in the
// user's language) at its head unless a stored pair has that name; the
// screen list is handed to the text-information manager, which keeps it and
// appends the configurations of "image_infos.xml".
void MMloadTextInfoConfigPairs(CMMrefPtrList *list);
// Writes every pair that is not predefined, then deletes the stored pairs no
// longer listed. A failed write stops before anything is deleted: false.
// Values beside the pairs (and the default print pair's "HeaderInfo" and
// "FooterInfo") are kept. Empty names and names holding a backslash are not
// written.
bool MMsaveTextInfoConfigPairs(CMMrefPtrList *list);
// The index of the first pair of that name (exact), its pair in *pair; -1
// and null when none.
int32_t MMfindTextInfoConfigPair(CMMrefPtrList *list, const char *name,
                                 CMMtextInfoConfigPair **pair);
