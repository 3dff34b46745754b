// Typed value of the viewer's overlay-text tokens. The owner fills isSet,
// valueKind and value directly; a text (kind 2) is owned by the variant.
#pragma once

#include <stdint.h>

enum {
  BA_VARIANT_INT = 0,
  BA_VARIANT_FLOAT = 1,
  BA_VARIANT_STRING = 2,
  BA_VARIANT_WORD = 3,
  BA_VARIANT_INT4 = 4,
  BA_VARIANT_EMPTY = 5
};

union BAvariantValue {
  intptr_t raw;  // the whole slot; a text pointer needs all of it
  int32_t i;
  float f;
  uint32_t word;
  char *text;  // heap copy, freed by the variant
};

class BAvariant {
 public:
  BAvariant();
  BAvariant(const BAvariant &other);
  virtual ~BAvariant();
  virtual BAvariant &operator=(const BAvariant &other);

  int32_t GetInt() const;
  int32_t GetInt4() const;
  float GetFloat() const;
  // The text ("" when null) for kind 2; null for every other kind.
  const char *GetString() const;

  uint8_t isSet;
  int32_t valueKind;
  BAvariantValue value;

 private:
  void copyFrom(const BAvariant &other);
};
