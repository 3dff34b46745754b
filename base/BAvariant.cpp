/*
 * Holds one tagged value of which only a text lives on the heap; copying duplicates that text, so
 * each variant frees its own.
 */
#include "base/BAvariant.h"

#include <cstdlib>
#include <cstring>

BAvariant::BAvariant() : isSet(0), valueKind(BA_VARIANT_EMPTY) { value.raw = 0; }

BAvariant::BAvariant(const BAvariant &other) { copyFrom(other); }

BAvariant::~BAvariant() {
  if (valueKind == BA_VARIANT_STRING) free(value.text);
}

void BAvariant::copyFrom(const BAvariant &other) {
  isSet = other.isSet;
  valueKind = other.valueKind;
  // Copies the whole slot first, so a null text stays null; otherwise the next line replaces the
  // borrowed pointer with a duplicate.
  value.raw = other.value.raw;
  if (valueKind == BA_VARIANT_STRING && other.value.text) value.text = strdup(other.value.text);
}

BAvariant &BAvariant::operator=(const BAvariant &other) {
  // Self-assignment would free the text before copying it.
  if (this == &other) return *this;
  if (valueKind == BA_VARIANT_STRING) free(value.text);
  copyFrom(other);
  return *this;
}

int32_t BAvariant::GetInt() const { return valueKind == BA_VARIANT_INT ? value.i : 0; }

// Shares the slot member i with GetInt, but a BA_VARIANT_INT value still reads as 0 here.
int32_t BAvariant::GetInt4() const { return valueKind == BA_VARIANT_INT4 ? value.i : 0; }

float BAvariant::GetFloat() const { return valueKind == BA_VARIANT_FLOAT ? value.f : 0.0f; }

const char *BAvariant::GetString() const {
  if (valueKind != BA_VARIANT_STRING) return nullptr;
  return value.text ? value.text : "";
}
