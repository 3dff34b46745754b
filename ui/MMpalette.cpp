#include "ui/MMpalette.h"

#include <cstdlib>

#include "ui/MultiMon.h"

namespace {

constexpr WORD kPaletteVersion = 0x300;

// -1 unknown, else the cached answer.
int paletteDeviceAnswer = -1;

// Builds a 256-entry logical palette whose entry i is fill(i) and attaches
// it to the object.
template <class Fill>
bool createPalette(CPalette &palette, Fill fill) {
  palette.DeleteObject();
  const size_t bytes = sizeof(LOGPALETTE) + (kMMpaletteSize - 1) * sizeof(PALETTEENTRY);
  auto *lp = static_cast<LOGPALETTE *>(std::malloc(bytes));
  if (!lp) return false;
  lp->palVersion = kPaletteVersion;
  lp->palNumEntries = kMMpaletteSize;
  PALETTEENTRY *entries = lp->palPalEntry;
  for (int i = 0; i < kMMpaletteSize; ++i) entries[i] = fill(static_cast<BYTE>(i));
  const bool made = palette.CreatePalette(lp) != FALSE;
  std::free(lp);
  return made;
}

}  // namespace

bool MMisPaletteDevice(void) {
  if (paletteDeviceAnswer < 0) {
    HDC dc = MultiMonGetDC();
    paletteDeviceAnswer = dc && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
    if (dc) MultiMonReleaseDC(dc);
  }
  return paletteDeviceAnswer == 1;
}

void MMresetPaletteDeviceAnswer(void) { paletteDeviceAnswer = -1; }

bool MMcreateGrayPalette(CPalette &palette) {
  return createPalette(palette, [](BYTE i) { return PALETTEENTRY{i, i, i, 0}; });
}

bool MMcreateSystemIndexPalette(CPalette &palette) {
  return createPalette(palette, [](BYTE i) { return PALETTEENTRY{i, 0, 0, PC_EXPLICIT}; });
}
