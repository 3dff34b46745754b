// What the paint benchmarks share: a 32-bit top-down DIB section selected
// into its own memory DC, filled with a constant, and one BitBlt of a
// 3840 x 2160 picture between two of them, the floor of every paint.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform/win/gdi/wingdi.h"

namespace benchgdi {

constexpr int kWidth = 3840, kHeight = 2160;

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

inline void BM_BitBlt3840x2160(benchmark::State &st) {
  Surface src(kWidth, kHeight), dst(kWidth, kHeight);
  for (auto _ : st) {
    BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(dst.bits);
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kWidth) * kHeight * 4);
}

}  // namespace benchgdi
