/*
 * Hands out palettes by LUT index from one vector of slots, building each on demand. The slots
 * have two layouts: on a palette device slot 0 is the halftone and slot 1 the shared display
 * palette, otherwise slot n belongs to LUT index n. A change of screen kind therefore needs
 * MMfreePaletteCache before the next lookup.
 */
#include "viewer/render/MMpaletteCache.h"

#include <memory>
#include <new>
#include <vector>

#include "viewer/render/MMlutCatalog.h"

namespace {

constexpr int kHalftoneIndex = -1;
constexpr int kHalftoneSlot = 0;
constexpr int kSharedSlot = 1;

class CMMpaletteCache {
 public:
  std::vector<std::unique_ptr<CPalette>> slots;
  bool colourRangeChanged = false;

  // The slot, grown to hold index i.
  std::unique_ptr<CPalette> *slot(size_t i) {
    // Growing moves the slots, so a slot pointer must not be kept across another call; the
    // palettes themselves stay where they are.
    try {
      if (slots.size() <= i) slots.resize(i + 1);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    return &slots[i];
  }
};

// Made on first use and never destroyed: palettes must not outlive the
// drawing layer's own tables in the order of destruction at exit.
CMMpaletteCache &cache() {
  static CMMpaletteCache *c = new CMMpaletteCache;
  return *c;
}

// A new palette built by make, or null.
template <class Make>
std::unique_ptr<CPalette> build(Make make) {
  std::unique_ptr<CPalette> p(new (std::nothrow) CPalette);
  if (p && !make(*p)) p.reset();
  return p;
}

bool buildShared(CPalette &palette, int index) {
  // Index 0 keeps the catalogue's current table; index 3 makes entry 2 current.
  if (index != 0) MMlutCatalog.SetCurrent(index - 1);
  const MMlutEntry *lut =
      MMlutCatalog.GetCount() > 0 ? MMlutCatalog.GetLut(MMlutCatalog.GetCurrent()) : nullptr;
  return MMcreateDisplayPalette(palette, lut ? lut->colours.data() : nullptr, lut ? lut->count : 0,
                                MMdisplayPaletteLayout, true);
}

}  // namespace

CPalette *MMgetLutPalette(int index) {
  const int count = MMlutCatalog.GetCount();
  if (MMisPaletteDevice()) {
    if (index < kHalftoneIndex || index > count) return nullptr;
    // Every index from 0 up lands in the same slot, so the index matters just when the shared
    // palette is built or rebuilt.
    const size_t at = index == kHalftoneIndex ? kHalftoneSlot : kSharedSlot;
    std::unique_ptr<CPalette> *s = cache().slot(at);
    if (!s) return nullptr;
    if (!*s) {
      *s = index == kHalftoneIndex ? build([](CPalette &p) { return MMcreateHalftonePalette(p); })
                                   : build([&](CPalette &p) { return buildShared(p, index); });
      if (at == kSharedSlot && *s) cache().colourRangeChanged = false;
    } else if (at == kSharedSlot && cache().colourRangeChanged) {
      std::unique_ptr<CPalette> rebuilt = build([&](CPalette &p) { return buildShared(p, index); });
      // On failure the old palette and the mark both stay, so the next call tries again. On
      // success the old palette is deleted, and pointers to it with it.
      if (!rebuilt) return nullptr;
      *s = std::move(rebuilt);
      cache().colourRangeChanged = false;
    }
    return s->get();
  }
  if (index < 0 || index > count) return nullptr;
  std::unique_ptr<CPalette> *s = cache().slot(size_t(index));
  if (!s) return nullptr;
  if (!*s) {
    if (index == 0) {
      *s = build([](CPalette &p) { return MMcreateGrayPalette(p); });
    } else {
      const MMlutEntry *lut = MMlutCatalog.GetLut(index - 1);
      if (!lut) return nullptr;
      *s = build(
          [&](CPalette &p) { return MMcreateLutPalette(p, lut->colours.data(), lut->count); });
    }
  }
  return s->get();
}

void MMsetCurrentLut(int index) {
  if (!MMisPaletteDevice()) return;
  // Index 0 gives -1, which the catalogue ignores; the rebuild is still marked.
  MMlutCatalog.SetCurrent(index - 1);
  cache().colourRangeChanged = true;
}

void MMfreePaletteCache(void) {
  cache().slots.clear();
  cache().colourRangeChanged = false;
}
