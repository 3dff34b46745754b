// The text overlay of a 4 x 4 mosaic: the lay-out pass (evaluation,
// measuring, placing, edge letters) and one paint of its items, on a
// headless 32-bit surface. Budget: 2 ms and 1 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextOverlay.h"

namespace {

constexpr int kTile = 256;
constexpr int kColumns = 4;

// A frame with geometry only: the overlay never reads its pixels.
class Frame : public CMMframe {
 public:
  // The creator's reference to the orientation is dropped once the frame has been given it.
  Frame() : CMMframe(nullptr) {
    auto *o = new CMMimageOrientation(MMvec3{0, 1, 0}, MMvec3{1, 0, 0});
    SetOrientation(o);
    o->Release();
  }
  // 512 samples at a spacing of 0.5 make an extent of 256 along each axis; equal spacings agree
  // with the aspect ratio of 1.
  int32_t GetColumns() override { return 512; }
  int32_t GetRows() override { return 512; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return 0.5f; }
  float GetSpacingY() override { return 0.5f; }
  float GetAspectRatio() override { return 1; }
  float GetSpacingBetweenSlices() override { return 0; }
  float GetSliceThickness() override { return 0; }
  int32_t HasCalibratedSpacing() override { return 1; }
  int32_t GetStoredMin() override { return 0; }
  // 4095 is the largest unsigned value in the 12 bits GetBitsStored reports (2^12 - 1), so keep
  // the two together.
  int32_t GetStoredMax() override { return 4095; }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 4095; }
  int32_t GetPixelRepresentation() override { return 0; }
  int32_t GetBitsStored() override { return 12; }
  char GetElementType() override { return 'S'; }
  int32_t GetBitsAllocated() override { return 16; }
  int32_t GetPhotometric() override { return 2; }
  GPobject *GetPixelImage() override { return nullptr; }
  void FreePixelImage() override {}
  GPobject *GetOverlayImage(DCODpresentationState *) override { return nullptr; }
  void FreeOverlayImage() override {}
  int32_t IsFrameValid() override { return 1; }
  int32_t IsFrameLoaded() override { return 1; }
  uint32_t GetImageNumber() override { return 7; }
  uint64_t GetSortNumber() override { return 0; }
};

struct Layout : CMMtextLayoutSource {
  std::vector<CIrc *> tiles;
  int GetTileCount() override { return int(tiles.size()); }
  // Tile numbers start at 1 while the vector starts at 0; passing 0 would index far outside it.
  CIrc *GetTileIrc(int i) override { return tiles[size_t(i - 1)]; }
  RECT GetTileRect(int i) override {
    // Tiles run row by row. For tile 6, (6 - 1) % 4 = 1 and (6 - 1) / 4 = 1, so its rectangle is
    // 256, 256, 512, 512.
    const int x = (i - 1) % kColumns * kTile, y = (i - 1) / kColumns * kTile;
    return RECT{x, y, x + kTile, y + kTile};
  }
};

struct View {
  std::vector<Frame *> frames;
  Layout layout;
  CMMtextInfoConfigPair *pair = new CMMtextInfoConfigPair;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  CMMtextOverlay overlay;
  View() {
    // The default blocks must exist before the two configurations below take them, and the
    // destructor frees them last, after the pair has been released.
    MMmakeDefaultTextBlocks();
    auto *window = new CMMtextInfoConfig, *image = new CMMtextInfoConfig;
    window->SetBlocks(MMgetWindowDefaultBlocks());
    image->SetBlocks(MMgetImageDefaultBlocks());
    // The ruler comes on top of the default image blocks, so each tile's lay-out has a calliper to
    // handle besides text. Its type is set before the block joins the configuration.
    auto *ruler = CMMtextInfoBlock::CreateDefault("Ruler", 8, 10, 96, 0, nullptr);
    ruler->SetType(CMMtextInfoBlock::TypeCalliper);
    image->AddBlock(-1, ruler);
    pair->SetConfig(1, window);
    pair->SetConfig(2, image);
    // From here the pair stands for both configurations; only the local references end.
    window->Release();
    image->Release();
    // kColumns serves as the row count too, which gives 16 tiles. Another value changes the tile
    // count, the bitmap and the view rectangle together.
    for (int i = 0; i < kColumns * kColumns; ++i) {
      auto *f = new Frame;
      frames.push_back(f);
      CIrc *t = new CIrc(f);
      t->EnsureDisplaySettings();
      // Every tile gets the same rectangle at the origin; its place in the mosaic comes from
      // Layout::GetTileRect.
      t->SetRect(RECT{0, 0, kTile, kTile});
      t->m_imageNumber = int32_t(i + 1);
      t->SetTextInfoConfig(pair);
      layout.tiles.push_back(t);
    }
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, with row 0 at the top like the tile
    // rectangles. It is 1024 x 1024 at 32 bits, 4 MiB.
    bi.bmiHeader =
        BITMAPINFOHEADER{40, kColumns * kTile, -kColumns * kTile, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~View() {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // Tiles go before the frames they were built on, and each lets go of the pair before the
    // pair's own release below.
    for (CIrc *t : layout.tiles) {
      t->SetTextInfoConfig(nullptr);
      t->Release();
    }
    for (Frame *f : frames) delete f;
    pair->Release();
    MMfreeDefaultTextBlocks();
  }
  void layOut() {
    overlay.DrawView(dc, pair, &layout, RECT{0, 0, kColumns * kTile, kColumns * kTile}, nullptr,
                     1920, 1200);
  }
};

void layOut(benchmark::State &st) {
  View v;
  for (auto _ : st) {
    v.layOut();
    benchmark::DoNotOptimize(v.overlay.GetImageItems().data());
  }
}

// Paint draws the items the last lay-out left in the overlay, so one untimed pass has to run
// first. The 1920 and 1200 match those given to DrawView.
void paint(benchmark::State &st) {
  View v;
  v.layOut();
  for (auto _ : st) v.overlay.Paint(v.dc, 0, 0, 1920, 1200);
}

}  // namespace

BENCHMARK(layOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(paint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
