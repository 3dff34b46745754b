/*
 * Builds the 256-entry GDI palettes used for drawing images, and reads and writes the settings
 * that divide the shared palette of a 256-colour screen. Except for the halftone palette, which
 * the system supplies, every builder describes its entries as a function of the index and lets
 * createPalette make the GDI object. The process-wide layout holds the defaults until a caller
 * passes it to MMreadPaletteSettings, and MMcreateDisplayPalette works from the layout it is
 * given. The answer about the screen's palette capability is cached until it is reset.
 */
#include "ui/MMpalette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/BAsettingsManager.h"
#include "ui/MultiMon.h"

namespace {

constexpr WORD kPaletteVersion = 0x300;

// -1 unknown, else the cached answer.
int paletteDeviceAnswer = -1;

const char kPalettePath[] = "Software\\KORVENT\\Qyvu\\palette";
const char kGrayCountValue[] = "bwcount";
const char kColorCountValue[] = "colorscount";
// Reserved entries of the shared palette, flags 5.
constexpr BYTE kSharedFlags = PC_RESERVED | PC_NOCOLLAPSE;
// Stands in when the device reports a count of reserved entries outside 0..256. Half of them lie
// at each end of the system palette, here 10 and 10.
constexpr int kStaticReserved = 20;

// Builds a 256-entry logical palette whose entry i is fill(i) and attaches
// it to the object.
template <class Fill>
bool createPalette(CPalette &palette, Fill fill) {
  // The object must hold no handle when the new palette is attached. Deleting first also means
  // that a failure leaves it empty, not with the old palette.
  palette.DeleteObject();
  // LOGPALETTE already contains one entry, so room for only 255 more is added.
  const size_t bytes = sizeof(LOGPALETTE) + (kMMpaletteSize - 1) * sizeof(PALETTEENTRY);
  auto *lp = static_cast<LOGPALETTE *>(std::malloc(bytes));
  if (!lp) return false;
  lp->palVersion = kPaletteVersion;
  lp->palNumEntries = kMMpaletteSize;
  PALETTEENTRY *entries = lp->palPalEntry;
  for (int i = 0; i < kMMpaletteSize; ++i) entries[i] = fill(static_cast<BYTE>(i));
  const bool made = palette.CreatePalette(lp) != FALSE;
  // GDI keeps its own copy of the entries, so the buffer can go whether or not the call succeeded.
  std::free(lp);
  return made;
}

// RGBQUAD lists blue first and PALETTEENTRY red first, so the channels are named one by one and
// not copied as a block.
PALETTEENTRY entryOf(const RGBQUAD &c, BYTE flags) {
  return PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, flags};
}

// The screen context for the palette builders, released on every path.
struct ScreenDC {
  HDC dc = MultiMonGetDC();
  ~ScreenDC() {
    if (dc) MultiMonReleaseDC(dc);
  }
};

}  // namespace

bool MMisPaletteDevice(void) {
  if (paletteDeviceAnswer < 0) {
    HDC dc = MultiMonGetDC();
    // A missing screen context is cached as "no" too; the screen is asked again only after
    // MMresetPaletteDeviceAnswer.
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

// By default the greys take entries 10..137 and the colours 138..209.
MMpaletteLayout MMdisplayPaletteLayout = {kMMpaletteGrayStart, kMMpaletteGrayDefault,
                                          kMMpaletteGrayStart + kMMpaletteGrayDefault,
                                          kMMpaletteColorDefault};

bool MMcreateHalftonePalette(CPalette &palette) {
  palette.DeleteObject();
  ScreenDC screen;
  if (!screen.dc) return false;
  return palette.Attach(CreateHalftonePalette(screen.dc)) != FALSE;
}

bool MMcreateLutPalette(CPalette &palette, const RGBQUAD *colours, int count) {
  // The old palette is deleted on a refusal as well, so false always goes with an empty object.
  if (!colours || count < 1) {
    palette.DeleteObject();
    return false;
  }
  return createPalette(palette, [&](BYTE i) {
    // Entry i falls at position a between two neighbouring colours and mixes them by its fraction.
    // With black and white, i = 51 gives a = 0.2 and 0.8 * 0 + 0.2 * 255 = 51. At i = 255, a is
    // exactly count - 1, so hi has to stay at lo to keep within the array. A single colour fills
    // all entries.
    const double a = double(count - 1) * i / 255.0;
    const int lo = int(a);
    const int hi = lo + 1 < count ? lo + 1 : lo;
    const double t = a - std::floor(a);
    auto mix = [&](BYTE l, BYTE h) { return BYTE(std::trunc((1 - t) * l + t * h + 0.5)); };
    return PALETTEENTRY{mix(colours[lo].rgbRed, colours[hi].rgbRed),
                        mix(colours[lo].rgbGreen, colours[hi].rgbGreen),
                        mix(colours[lo].rgbBlue, colours[hi].rgbBlue), 0};
  });
}

// The caller owns the returned object. A source with fewer than 256 entries is filled up with
// black, and a partial read counts as failure.
CPalette *MMcopyPaletteNoFlags(const CPalette &palette) {
  if (!palette.GetSafeHandle()) return nullptr;
  PALETTEENTRY entries[kMMpaletteSize] = {};
  const int count = std::min(palette.GetEntryCount(), kMMpaletteSize);
  if (count < 1 || palette.GetPaletteEntries(0, UINT(count), entries) != UINT(count))
    return nullptr;
  auto *copy = new CPalette;
  const bool made = createPalette(*copy, [&](BYTE i) {
    PALETTEENTRY e = i < count ? entries[i] : PALETTEENTRY{0, 0, 0, 0};
    e.peFlags = 0;
    return e;
  });
  if (made) return copy;
  delete copy;
  return nullptr;
}

void MMfillRamp(int start, int span, int count, BYTE *bytes) {
  if (!bytes || count < 1) return;
  // A single byte has no step, and the formula below would divide by zero.
  if (count == 1) {
    bytes[0] = BYTE(start);
    return;
  }
  // The last byte is start + span - 1: start 0, span 256 and count 3 give 0, 127, 255. Nothing is
  // clamped, so the ramp must stay within 0..255.
  for (int i = 0; i < count; ++i)
    bytes[i] = BYTE(std::trunc(start + double(span - 1) * i / (count - 1)));
}

void MMreadPaletteSettings(MMpaletteLayout &layout) {
  int32_t gray = kMMpaletteGrayDefault, colors = kMMpaletteColorDefault;
  if (MultiMonIsHighDef()) {
    gray = kMMpaletteUsable;
    colors = 0;
  } else {
    CSettingsKeyPtr user;
    GetSettingsManager()->OpenUserRoot(user);
    // Without a user key these defaults go through the check below, and their sum of 200 passes.
    DWORD g = kMMpaletteGrayDefault, c = kMMpaletteColorDefault;
    if (user) {
      user->GetDWORD(kPalettePath, kGrayCountValue, g);
      user->GetDWORD(kPalettePath, kColorCountValue, c);
    }
    const uint64_t sum = uint64_t(g) + c;
    // The pair is accepted or dropped as a whole: 200 and 50 are each allowed, but their sum 250
    // exceeds 236, so 128 and 72 stay. A negative number in the settings arrives as a huge
    // unsigned one and is refused.
    if (g <= DWORD(kMMpaletteUsable) && c <= DWORD(kMMpaletteUsable) && sum <= kMMpaletteUsable &&
        sum >= uint64_t(kMMpaletteMinimumUsed)) {
      gray = int32_t(g);
      colors = int32_t(c);
    }
  }
  layout = {kMMpaletteGrayStart, gray, kMMpaletteGrayStart + gray, colors};
}

void MMwritePaletteSettings(const MMpaletteLayout &layout) {
  // The fixed HighDef layout would otherwise overwrite the user's own counts with 236 and 0.
  if (MultiMonIsHighDef()) return;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (!user) return;
  user->SetDWORD(kPalettePath, kGrayCountValue, DWORD(layout.grayCount));
  user->SetDWORD(kPalettePath, kColorCountValue, DWORD(layout.colorCount));
}

bool MMfillPaletteRange(int start, int count, int base, int span, PALETTEENTRY *entries,
                        const RGBQUAD *colours, int colourCount, BYTE flags) {
  // The steps divide by count - 1, so a single entry cannot be filled.
  if (count < 2 || !entries) return false;
  for (int k = 0; k < count; ++k) {
    const int at = start + k;
    // Positions outside the palette are skipped and the rest still filled; the result stays true.
    if (at < 0 || at >= kMMpaletteSize) continue;
    if (colours && colourCount > 0) {
      // The colour index wraps at 256 and is then held within the colours given. With 256 colours
      // on 72 entries, k = 1 takes colour 3 and k = 71 colour 255.
      const int index =
          (base + int(std::trunc(double(span - 1) * k / (count - 1)))) % kMMpaletteSize;
      entries[at] = entryOf(colours[std::clamp(index, 0, colourCount - 1)], flags);
    } else {
      // The ramp starts one above base: base 0, span 256 and count 128 give 1, 3, 5 and so on up
      // to 255, so black does not appear in it.
      const int v =
          std::clamp(base + int(std::trunc(double(span - 2) * k / (count - 1))) + 1, 0, 255);
      entries[at] = PALETTEENTRY{BYTE(v), BYTE(v), BYTE(v), flags};
    }
  }
  return true;
}

bool MMcreateDisplayPalette(CPalette &palette, const RGBQUAD *colours, int colourCount,
                            const MMpaletteLayout &layout, bool realise) {
  palette.DeleteObject();
  ScreenDC screen;
  if (!screen.dc) return false;
  int reserved = GetDeviceCaps(screen.dc, NUMRESERVED);
  if (reserved > kMMpaletteSize || reserved < 0) reserved = kStaticReserved;
  const int size = std::clamp(GetDeviceCaps(screen.dc, SIZEPALETTE), 0, kMMpaletteSize);
  PALETTEENTRY entries[kMMpaletteSize] = {};
  // The use must end on SYSPAL_STATIC, which keeps the system's static colours in place, before
  // the entries are read.
  SetSystemPaletteUse(screen.dc, SYSPAL_NOSTATIC);
  SetSystemPaletteUse(screen.dc, SYSPAL_STATIC);
  if (size > 0) GetSystemPaletteEntries(screen.dc, 0, UINT(size), entries);
  // Entries that no range below covers keep the screen's colours with flags 0.
  for (PALETTEENTRY &e : entries) e.peFlags = 0;

  MMfillPaletteRange(layout.grayStart, layout.grayCount, 0, kMMpaletteSize, entries, nullptr, 0,
                     kSharedFlags);
  if (layout.colorCount > 0 && colours && colourCount > 0)
    MMfillPaletteRange(layout.colorStart, layout.colorCount, 0, colourCount, entries, colours,
                       colourCount, kSharedFlags);
  // g is the first entry behind the ranges in use, and l the number left before the upper reserved
  // half. The default layout with 20 reserved gives g = 210 and l = 36, filling 210..245 with
  // greys 211..245. The HighDef layout gives g = 246 and l = 0, and the fill does nothing. The
  // layout alone decides this, so without colours the colour range keeps the screen's entries.
  const bool colourRangeUsed = layout.colorStart > layout.grayStart && layout.colorCount != 0;
  const int g = colourRangeUsed || layout.grayCount == 0 ? layout.colorStart + layout.colorCount
                                                         : layout.grayStart + layout.grayCount;
  const int l = kMMpaletteSize - reserved / 2 - g;
  MMfillPaletteRange(g, l, g, l, entries, nullptr, 0, kSharedFlags);

  if (!createPalette(palette, [&](BYTE i) { return entries[i]; })) return false;
  if (realise) {
    // The previous palette goes back before the context is released, so the new one is not left
    // selected in it.
    HPALETTE previous = SelectPalette(screen.dc, palette, FALSE);
    RealizePalette(screen.dc);
    SelectPalette(screen.dc, previous, FALSE);
  }
  return true;
}
