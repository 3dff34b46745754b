// Shared by the codec fuzz targets: a read-only stream over the input bytes.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <cstdint>

#include "base/BAstream.h"

inline BAstream *fuzzStream(const uint8_t *data, size_t size) {
  if (size == 0) return nullptr;
  FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!f) return nullptr;
  BAstream *s = BAstreamFromFile(f);
  if (!s) fclose(f);
  return s;
}
