// PNG files of 32-bit pictures (blue, green, red, unused bytes a pixel), as
// surfaces hold them. Written as 8-bit RGB; read back from any PNG libpng
// decodes, converted to the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

bool PngWriteBgra(const char *path, const uint8_t *pixels, int width, int height, size_t stride);
// The same PNG in memory.
bool PngEncodeBgra(const uint8_t *pixels, int width, int height, size_t stride,
                   std::vector<uint8_t> &out);
bool PngReadBgra(const char *path, std::vector<uint8_t> &pixels, int &width, int &height);
