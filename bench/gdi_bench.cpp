// What every paint of a view costs in the drawing core: copying a 3840 x
// 2160 32-bit picture to another device context (beside a plain memcpy of
// the same bytes, the floor), and drawing 50 shadowed corner-text lines
// (Latin, and with an Arabic name in front; every line is reordered and
// shaped, each short line once while it is drawn again and again).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/gdi_surface.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"

namespace {

using benchgdi::kHeight;
using benchgdi::kWidth;

using benchgdi::Surface;

BENCHMARK(benchgdi::BM_BitBlt3840x2160)->Unit(benchmark::kMillisecond);

void BM_Memcpy3840x2160(benchmark::State &st) {
  std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x5A5A5A), dst(src.size());
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_Memcpy3840x2160)->Unit(benchmark::kMillisecond);

// 50 lines of corner text, each drawn twice (black shadow, then colour).
void BM_CornerText50Lines(benchmark::State &st, const char *prefix) {
  Surface s(1024, 1024);
  HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ old = SelectObject(s.dc, font);
  SetBkMode(s.dc, TRANSPARENT);
  char lines[50][96];
  for (int i = 0; i < 50; ++i)
    std::snprintf(lines[i], sizeof lines[i], "%sIm %d/250  W 400 L 40  Se %d  %d.50 mm", prefix,
                  i + 1, i % 7, i * 3);
  for (auto _ : st) {
    for (int i = 0; i < 50; ++i) {
      RECT r{4 + 1, 4 + 1 + i * 18, 1000, 4 + 1 + (i + 1) * 18};
      SetTextColor(s.dc, RGB(0, 0, 0));
      DrawTextA(s.dc, lines[i], -1, &r, DT_NOPREFIX | DT_SINGLELINE);
      OffsetRect(&r, -1, -1);
      SetTextColor(s.dc, RGB(255, 255, 0));
      DrawTextA(s.dc, lines[i], -1, &r, DT_NOPREFIX | DT_SINGLELINE);
    }
    benchmark::DoNotOptimize(s.bits);
  }
  SelectObject(s.dc, old);
  DeleteObject(font);
}
BENCHMARK_CAPTURE(BM_CornerText50Lines, latin, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CornerText50Lines, arabic_name,
                  "\xD9\x82\xD8\xA8\xD8\xA7\xD9\x86\xD9\x8A, "
                  "\xD9\x84\xD9\x86\xD8\xB2\xD8\xA7\xD8\xB1  ")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
