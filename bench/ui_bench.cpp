// What the DIB section costs on its hot paths: drawing a 2048 x 2048 8-bit
// mosaic with its palette onto the screen (the colour table refreshed from
// the palette at every draw), and flipping and grey-converting a 4096 x 4096
// 24-bit picture as printing and export do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/win/display/display.h"
#include "ui/QyUIdibSection.h"

namespace {

constexpr int kMosaic = 2048, kPicture = 4096;

class Dib : public CQyUIdibSection {
 public:
  // The base class's pixel pointer, opened up so that the benchmarks can fill the picture
  // directly.
  BYTE *bits() { return m_bits; }
};

void BM_Draw2048Palette8(benchmark::State &st) {
  DISPLAY_CONFIG saved, c;
  // The display configuration is shared by the process, so it is saved here and put back at the
  // end. The screen is made exactly the mosaic's size, so no part of the draw is clipped.
  DisplayGetConfig(&saved);
  c = saved;
  c.width = c.height = kMosaic;
  c.workArea = RECT{0, 0, kMosaic, kMosaic};
  DisplayConfigure(&c);
  CPalette palette;
  // LOGPALETTE already contains one entry, so room for 255 more makes 256.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto *lp = reinterpret_cast<LOGPALETTE *>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  PALETTEENTRY *e = lp->palPalEntry;
  // Entry 200, for example, becomes red 200, green 55, blue 100.
  for (int i = 0; i < 256; ++i) e[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  palette.CreatePalette(lp);
  Dib dib;
  dib.Create(kMosaic, -kMosaic, 8, &palette, nullptr);
  // A row of 2048 one-byte pixels is a multiple of 4, so rows have no padding and one running
  // index reaches every pixel.
  for (size_t i = 0; i < size_t(kMosaic) * kMosaic; ++i) dib.bits()[i] = BYTE(i * 7);
  CDC screen;
  screen.Attach(GetDC(nullptr));
  if (!dib.Draw(&screen, 0, 0, kMosaic, kMosaic, 0, 0, &palette)) st.SkipWithError("Draw failed");
  for (auto _ : st)
    benchmark::DoNotOptimize(dib.Draw(&screen, 0, 0, kMosaic, kMosaic, 0, 0, &palette));
  // Detach comes first, so that the CDC destructor does not delete a context that was obtained
  // with GetDC.
  ReleaseDC(nullptr, screen.Detach());
  DisplayConfigure(&saved);
  st.SetItemsProcessed(st.iterations() * int64_t(kMosaic) * kMosaic);
}
BENCHMARK(BM_Draw2048Palette8)->Unit(benchmark::kMillisecond);

void fillPicture(Dib &dib) {
  dib.Create(kPicture, -kPicture, 24, nullptr, nullptr);
  // Rows of 4096 x 3 = 12,288 bytes need no padding either, so the whole picture is 50,331,648
  // bytes.
  const size_t bytes = size_t(kPicture) * 3 * kPicture;
  for (size_t i = 0; i < bytes; ++i) dib.bits()[i] = BYTE(i * 13);
}

void BM_FlipVertical4096x24(benchmark::State &st) {
  Dib dib;
  fillPicture(dib);
  for (auto _ : st) benchmark::DoNotOptimize(dib.FlipVertical());
  st.SetBytesProcessed(st.iterations() * int64_t(kPicture) * kPicture * 3);
}
BENCHMARK(BM_FlipVertical4096x24)->Unit(benchmark::kMillisecond);

void BM_ConvertToGrey8_4096x24(benchmark::State &st) {
  Dib dib;
  for (auto _ : st) {
    st.PauseTiming();
    // The conversion changes the picture itself, so every pass needs a fresh 24-bit one, made off
    // the clock.
    fillPicture(dib);
    st.ResumeTiming();
    benchmark::DoNotOptimize(dib.ConvertToGrey8());
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kPicture) * kPicture * 3);
}
BENCHMARK(BM_ConvertToGrey8_4096x24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
