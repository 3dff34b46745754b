// The compiled-in tables of the information-variable catalogue.
#pragma once

#include <stdint.h>

#include "base/BAnameTable.h"
#include "objects/IOcatalogue.h"

struct IOcatalogueEntry {
  int32_t code;
  IoNstruct descriptor;
};

// Name table entries, "-" first, unsorted until the first look-up.
extern BAnameEntry IOnameEntries[];
extern const int32_t IOnameEntryCount;
// Descriptors in increasing code order.
extern const IOcatalogueEntry IOcatalogueEntries[];
extern const int32_t IOcatalogueEntryCount;
