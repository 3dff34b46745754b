/*
 * Keeps logical palettes as objects behind handles and, for an 8-bit screen, one system palette
 * shared by the whole process. The create calls build a PaletteObject and insert it to get a
 * handle, and the later calls look it up by that handle. SelectPalette attaches a palette to a
 * device context without touching the system palette; RealizePalette then copies its colours into
 * free system entries. devicePaletteColors and GetSystemPaletteEntries read the result back. The
 * functions hold the system palette's lock while they use its state, and at other screen depths
 * realising changes nothing.
 */
#include "platform/win/gdi/palette.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"

namespace gdi {

namespace {

constexpr int kHalf = kStaticColors / 2;
// Five steps of 51 reach 255, so each channel runs from 0 to full. The 216 cube colours and 20
// greys exactly fill the 236 entries between the static halves; these counts must change together,
// or halftoneEntries runs into the upper statics.
constexpr int kCubeLevels = 6, kCubeStep = 51;
constexpr int kHalftoneGreys = 20;

// The order matters: the first ten go to the bottom of the system palette and the last ten to its
// top.
const PALETTEENTRY kStatic[kStaticColors] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// The 16 standard colours of a 16-colour device.
const Rgb kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

Rgb entryRgb(const PALETTEENTRY &e) { return makeRgb(e.peRed, e.peGreen, e.peBlue); }

// The system palette of the emulated palette device.
struct SystemPalette {
  // Guards entries, used and use. The methods below don't take it, so the caller must hold it, and
  // it must not be taken twice.
  std::mutex lock;
  PALETTEENTRY entries[kSystemPaletteSize];
  bool used[kSystemPaletteSize] = {};  // taken by a realised palette (or static)
  UINT use = SYSPAL_STATIC;

  SystemPalette() { reset(); }
  // With 20 reserved, isStatic covers 0 to 9 and 246 to 255; in the other modes only 0 and 255.
  int reserved() const { return use == SYSPAL_STATIC ? kStaticColors : 2; }
  bool isStatic(int i) const {
    return i < reserved() / 2 || i >= kSystemPaletteSize - reserved() / 2;
  }
  // Leaves use as it is and derives the reserved entries from it, so a new mode must be set before
  // this call.
  void reset() {
    std::vector<PALETTEENTRY> h = halftoneEntries();
    std::copy(h.begin(), h.end(), entries);
    for (int i = 0; i < kSystemPaletteSize; ++i) used[i] = isStatic(i);
    if (use == SYSPAL_STATIC) placeStatic();
  }
  void placeStatic() {
    for (int i = 0; i < kHalf; ++i) {
      entries[i] = kStatic[i];
      entries[kSystemPaletteSize - kHalf + i] = kStatic[kHalf + i];
    }
  }
};

SystemPalette &systemPalette() {
  // Never destroyed, so code that runs during process exit can still reach it.
  static auto *p = new SystemPalette();
  return *p;
}

bool paletteDevice() { return screenDepth() == 8; }

}  // namespace

const PALETTEENTRY *staticColorEntries() { return kStatic; }

// Cube entries lie at 10 + 36r + 6g + b: levels 1, 2, 3 give entry 61 with the colour (51, 102,
// 153). The greys follow from entry 226.
std::vector<PALETTEENTRY> halftoneEntries() {
  std::vector<PALETTEENTRY> e(kSystemPaletteSize);
  for (int i = 0; i < kHalf; ++i) {
    e[static_cast<size_t>(i)] = kStatic[i];
    e[static_cast<size_t>(kSystemPaletteSize - kHalf + i)] = kStatic[kHalf + i];
  }
  size_t at = kHalf;
  for (int r = 0; r < kCubeLevels; ++r)
    for (int g = 0; g < kCubeLevels; ++g)
      for (int b = 0; b < kCubeLevels; ++b)
        e[at++] = PALETTEENTRY{static_cast<BYTE>(r * kCubeStep), static_cast<BYTE>(g * kCubeStep),
                               static_cast<BYTE>(b * kCubeStep), 0};
  for (int i = 1; i <= kHalftoneGreys; ++i) {
    // Dividing by 21 keeps both ends out: the greys run from 12 to 242, so black and white are not
    // repeated.
    BYTE v = static_cast<BYTE>(i * 255 / (kHalftoneGreys + 1));
    e[at++] = PALETTEENTRY{v, v, v, 0};
  }
  return e;
}

// Any depth other than 4 or 1 gets a copy of the system palette, whatever the screen's own depth.
std::vector<Rgb> devicePaletteColors(int bpp) {
  if (bpp == 4) return std::vector<Rgb>(kVga, kVga + 16);
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<Rgb> out(kSystemPaletteSize);
  for (int i = 0; i < kSystemPaletteSize; ++i) out[static_cast<size_t>(i)] = entryRgb(s.entries[i]);
  return out;
}

// Built once and shared by its users. Its stock mark makes SetPaletteEntries refuse it and
// RealizePalette skip it.
std::shared_ptr<PaletteObject> stockPalette() {
  static std::once_flag once;
  static std::shared_ptr<PaletteObject> p;
  std::call_once(once, [] {
    p = std::make_shared<PaletteObject>();
    p->entries.assign(kStatic, kStatic + kStaticColors);
    makeStock(p);
  });
  return p;
}

}  // namespace gdi

using namespace gdi;

HPALETTE CreatePalette(const LOGPALETTE *lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palVersion != 0x300) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PaletteObject>();
  // The entries are copied, so the caller may free its LOGPALETTE afterwards; it must really hold
  // palNumEntries entries.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(insert(p));
}

HPALETTE CreateHalftonePalette(HDC dc) {
  // A null device context is accepted, but a handle that is given must be valid.
  if (dc && !dcOf(dc)) return nullptr;
  auto p = std::make_shared<PaletteObject>();
  p->entries = halftoneEntries();
  return static_cast<HPALETTE>(insert(p));
}

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, LPPALETTEENTRY out) {
  auto p = lookupAs<PaletteObject>(h, Kind::Palette);
  if (!p) return 0;
  UINT n = static_cast<UINT>(p->entries.size());
  if (!out) return n;
  if (start >= n) return 0;
  // start is below n here, so the subtraction can't wrap. With 20 entries, start 15 and count 10
  // yield 5.
  count = std::min(count, n - start);
  std::memcpy(out, &p->entries[start], count * sizeof(PALETTEENTRY));
  return count;
}

UINT SetPaletteEntries(HPALETTE h, UINT start, UINT count, const PALETTEENTRY *in) {
  auto p = lookupAs<PaletteObject>(h, Kind::Palette);
  // Changes stay in the logical palette; the system palette sees them at the next RealizePalette.
  if (!p || !in || p->stock) return 0;
  UINT n = static_cast<UINT>(p->entries.size());
  if (start >= n) return 0;
  count = std::min(count, n - start);
  std::memcpy(&p->entries[start], in, count * sizeof(PALETTEENTRY));
  return count;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF c) {
  auto p = lookupAs<PaletteObject>(h, Kind::Palette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  // A negative distance means no entry was looked at yet. The strict comparison below lets the
  // lowest index win a tie.
  long bestDist = -1;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY &e = p->entries[i];
    long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = static_cast<UINT>(i);
    }
  }
  return best;
}

HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL) {
  auto dc = dcOf(h);
  auto p = lookupAs<PaletteObject>(pal, Kind::Palette);
  if (!dc || !p) return nullptr;
  HPALETTE old = static_cast<HPALETTE>(dc->attrs.palette->handle);
  // The new palette goes in before the pen, brush and colours are applied again, so those calls
  // run with it in place. The old handle is returned for the caller to restore.
  dc->attrs.palette = p;
  dc->applyPen();
  dc->applyBrush();
  dc->applyColors();
  return old;
}

UINT RealizePalette(HDC h) {
  auto dc = dcOf(h);
  if (!dc) return GDI_ERROR;
  if (!paletteDevice() || dc->attrs.palette->stock) return 0;
  // Foreground realisation: the free entries are given to the logical
  // palette's colours (explicit entries name a system entry and take none;
  // colours already present are shared unless reserved or not to collapse).
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  // Each realisation drops the claims of the one before. Old colours stay in their entries but are
  // not matched, since sharing looks at used entries only.
  for (int i = 0; i < kSystemPaletteSize; ++i) s.used[i] = s.isStatic(i);
  UINT placed = 0;
  // Never moves back: entries are only taken during this loop, so those already passed stay taken.
  int next = 0;
  for (const PALETTEENTRY &e : dc->attrs.palette->entries) {
    if (e.peFlags & PC_EXPLICIT) continue;
    bool share = !(e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE));
    if (share) {
      bool found = false;
      for (int i = 0; i < kSystemPaletteSize && !found; ++i)
        found = s.used[i] && s.entries[i].peRed == e.peRed && s.entries[i].peGreen == e.peGreen &&
                s.entries[i].peBlue == e.peBlue;
      if (found) continue;
    }
    while (next < kSystemPaletteSize && s.used[next]) ++next;
    // The system palette is full, and the remaining colours get no entry of their own.
    if (next >= kSystemPaletteSize) break;
    s.entries[next] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
    s.used[next] = true;
    // Counts entries newly filled; shared and explicit colours add nothing.
    ++placed;
  }
  return placed;
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, LPPALETTEENTRY out) {
  if (!dcOf(h) || !paletteDevice()) return 0;
  if (!out) return kSystemPaletteSize;
  if (start >= kSystemPaletteSize) return 0;
  count = std::min<UINT>(count, kSystemPaletteSize - start);
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  std::memcpy(out, &s.entries[start], count * sizeof(PALETTEENTRY));
  return count;
}

UINT SetSystemPaletteUse(HDC h, UINT use) {
  if (!dcOf(h) || !paletteDevice() || use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256)
    return SYSPAL_ERROR;
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  UINT old = s.use;
  s.use = use;
  // Realising without the full static set may have overwritten entries 1 to 9 and 246 to 254, so
  // the static colours are put back.
  if (use == SYSPAL_STATIC) s.placeStatic();
  // A change of mode frees everything but the static entries; setting the same mode again keeps
  // what a palette has claimed.
  for (int i = 0; i < kSystemPaletteSize; ++i)
    s.used[i] = s.isStatic(i) || (s.used[i] && use == old);
  return old;
}

UINT GetSystemPaletteUse(HDC h) {
  if (!dcOf(h)) return SYSPAL_ERROR;
  if (!paletteDevice()) return SYSPAL_STATIC;
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  return s.use;
}

// The system palette starts over whenever the display is configured anew
// (tests switch devices).
void GdiResetSystemPalette() {
  SystemPalette &s = systemPalette();
  std::lock_guard<std::mutex> g(s.lock);
  // Must come before reset, which works out the static entries from use.
  s.use = SYSPAL_STATIC;
  s.reset();
}
