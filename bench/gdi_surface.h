// A 32-bit top-down DIB section selected into its own memory DC, filled
// with a constant: the target or source of the paint benchmarks.
#pragma once

#include <cstring>

#include "platform/win/gdi/wingdi.h"

namespace benchgdi {

struct Surface {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  void *bits = nullptr;
  Surface(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    std::memset(bits, 0x5A, static_cast<size_t>(w) * h * 4);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;
};

}  // namespace benchgdi
