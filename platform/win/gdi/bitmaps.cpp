// Bitmaps: device bitmaps, DIB sections and the transfers between packed
// device-independent bitmaps and device contexts. Every header handed in is
// checked before its sizes are used.
#include <cstring>

#include "platform/win/gdi/dc.h"
#include "platform/win/gdi/palette.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

namespace {

// The sizes of BITMAPINFOHEADER and BITMAPV5HEADER. The lower bound ensures that the fields read
// here lie inside the header, and biSize then locates the data that follows it.
constexpr DWORD kMinHeader = 40, kMaxHeader = 124;
constexpr LONG kMaxSide = 1 << 30;
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

void invalid() { SetLastError(ERROR_INVALID_PARAMETER); }

// Rounds a bit count up to the next supported depth: 2 planes of 3 bits make 6, stored as 8.
// Anything above 32 gives 0.
int depthFor(UINT bpp) {
  if (bpp <= 1) return 1;
  if (bpp <= 4) return 4;
  if (bpp <= 8) return 8;
  if (bpp <= 16) return 16;
  if (bpp <= 24) return 24;
  return bpp <= 32 ? 32 : 0;
}

bool validDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Wraps a picture in a GDI object and returns its handle. Only DIB sections pass a header, which
// GetDIBits later consults for their row order and compression.
HBITMAP registerBitmap(BitmapPtr pic, bool dib, const BITMAPINFOHEADER *header) {
  auto b = std::make_shared<BitmapObject>();
  b->bitmap = std::move(pic);
  b->dibSection = dib;
  if (header) b->header = *header;
  return static_cast<HBITMAP>(insert(b));
}

// A device-independent format read from a header, checked.
struct DibFormat {
  // After a successful read both sides are positive; the sign of biHeight survives only in
  // bottomUp.
  int width = 0, height = 0, bpp = 0;
  bool bottomUp = true;
  DWORD compression = BI_RGB;
  // Filled for 16 and 32 bits only. The other depths leave them zero, and applyFormat() does not
  // pass those on.
  uint32_t masks[3] = {0, 0, 0};
  std::vector<Rgb> colors;
  int64_t stride() const { return paddedRowBytes(width, bpp); }
};

// Fills f from the header and the table or masks that go with it. On false f may be half filled
// and must not be used. A null dc is accepted, but palette-index colours then all come out black.
bool readFormat(const BITMAPINFO *info, UINT usage, DcObject *dc, DibFormat &f) {
  if (!info) return false;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  // INT32_MIN is refused before std::abs runs, because its positive counterpart does not fit in
  // the type.
  if (h.biSize < kMinHeader || h.biSize > kMaxHeader || h.biWidth <= 0 || h.biWidth > kMaxSide ||
      h.biHeight == 0 || h.biHeight == INT32_MIN || std::abs(h.biHeight) > kMaxSide ||
      h.biPlanes != 1 || !validDepth(h.biBitCount))
    return false;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
  f.width = h.biWidth;
  f.height = std::abs(h.biHeight);
  f.bottomUp = h.biHeight > 0;
  f.bpp = h.biBitCount;
  f.compression = h.biCompression;
  const auto *after = reinterpret_cast<const uint8_t *>(info) + h.biSize;
  if (f.compression == BI_BITFIELDS) {
    if (f.bpp != 16 && f.bpp != 32) return false;
    // Larger headers carry the masks inside, smaller ones right after.
    const auto *m = h.biSize >= 52 ? reinterpret_cast<const uint8_t *>(info) + kMinHeader : after;
    std::memcpy(f.masks, m, sizeof f.masks);
    // A channel without bits could not carry its colour, so all three masks must be present.
    if (!f.masks[0] || !f.masks[1] || !f.masks[2]) return false;
  } else if (f.compression == BI_RGB) {
    if (f.bpp == 16) std::memcpy(f.masks, kMasks555, sizeof f.masks);
    if (f.bpp == 32) std::memcpy(f.masks, kMasks888, sizeof f.masks);
  } else {
    return false;
  }
  if (f.bpp <= 8) {
    DWORD n = 1u << f.bpp;
    // Zero or an oversized count means the full table. A smaller count reads just that many
    // entries, and setColors() blackens the rest: 16 used colours at 8 bits leave entries 16 to
    // 255 black.
    if (h.biClrUsed && h.biClrUsed < n) n = h.biClrUsed;
    f.colors.resize(n);
    for (DWORD i = 0; i < n; ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        // In this mode the table holds 16-bit palette indices instead of RGBQUADs, so entries are
        // 2 bytes apart and are resolved through the device context now. memcpy avoids relying on
        // the alignment of the caller's memory.
        std::memcpy(&index, after + 2 * i, 2);
        f.colors[i] = dc ? dc->resolve(PALETTEINDEX(index)) : 0;
      } else {
        RGBQUAD q;
        std::memcpy(&q, after + 4 * i, 4);
        f.colors[i] = makeRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
    }
  }
  return true;
}

void applyFormat(Bitmap &b, const DibFormat &f) {
  if (f.bpp <= 8) b.setColors(f.colors.data(), f.colors.size());
  if (f.bpp == 16 || f.bpp == 32) b.setMasks(f.masks[0], f.masks[1], f.masks[2]);
}

// Writes the table straight after the header, 4 bytes an entry in blue, green, red order. The
// caller's block must have room for it: 1024 bytes for 256 colours.
void writeColors(BITMAPINFO *info, const std::vector<Rgb> &colors) {
  auto *out = reinterpret_cast<uint8_t *>(info) + info->bmiHeader.biSize;
  for (size_t i = 0; i < colors.size(); ++i) {
    RGBQUAD q{static_cast<BYTE>(rgbBlue(colors[i])), static_cast<BYTE>(rgbGreen(colors[i])),
              static_cast<BYTE>(rgbRed(colors[i])), 0};
    std::memcpy(out + 4 * i, &q, 4);
  }
}

void writeMasks(BITMAPINFO *info, const uint32_t *masks) {
  std::memcpy(reinterpret_cast<uint8_t *>(info) + info->bmiHeader.biSize, masks,
              3 * sizeof(uint32_t));
}

// The table pictures of an indexed depth get when converted from another
// format.
std::vector<Rgb> conversionColors(int bpp) {
  if (bpp == 8) {
    std::vector<Rgb> out;
    for (const PALETTEENTRY &e : halftoneEntries())
      out.push_back(makeRgb(e.peRed, e.peGreen, e.peBlue));
    return out;
  }
  return devicePaletteColors(bpp);
}

// Picture over a packed DIB's pixels (rows of the format), for blits.
BitmapPtr wrapDib(const DibFormat &f, const void *bits, int rows) {
  BitmapPtr b = Bitmap::wrap(static_cast<uint8_t *>(const_cast<void *>(bits)), f.width, rows, f.bpp,
                             f.bottomUp);
  if (b) applyFormat(*b, f);
  return b;
}

}  // namespace

// --- creation ----------------------------------------------------------------

HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitsPerPixel, LPCVOID bits) {
  if (width < 0 || height < 0 || planes == 0 || planes > 32 || bitsPerPixel > 32) {
    invalid();
    return nullptr;
  }
  // An empty size yields the shared stock bitmap rather than a failure, here and in
  // CreateCompatibleBitmap.
  if (width == 0 || height == 0) return static_cast<HBITMAP>(stockBitmap()->handle);
  int bpp = depthFor(planes * bitsPerPixel);
  BitmapPtr b = createDeviceBitmap(width, height, bpp);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bpp == 32) b->setMasks(kMasks888[0], kMasks888[1], kMasks888[2]);
  if (bits) {  // initial rows are padded to two bytes
    // Source and destination rows are padded differently, so rows are copied one at a time. A
    // 17-pixel row at 1 bit takes 3 bytes of data, 4 in the source; a 1-pixel row takes 1 byte, 2
    // in the source and 4 in a DIB. Only the data bytes are copied.
    size_t srcStride = static_cast<size_t>((static_cast<int64_t>(width) * bpp + 15) / 16 * 2);
    size_t rowBytes = static_cast<size_t>((static_cast<int64_t>(width) * bpp + 7) / 8);
    for (int y = 0; y < height; ++y)
      std::memcpy(b->row(y),
                  static_cast<const uint8_t *>(bits) + srcStride * static_cast<size_t>(y),
                  rowBytes);
  }
  return registerBitmap(b, false, nullptr);
}

HBITMAP CreateBitmapIndirect(const BITMAP *bm) {
  if (!bm) {
    invalid();
    return nullptr;
  }
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC h, INT width, INT height) {
  auto dc = dcOf(h);
  if (!dc || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return static_cast<HBITMAP>(stockBitmap()->handle);
  BitmapPtr b;
  // For a memory context, compatible means like the bitmap selected into it, with its depth, table
  // and masks; for other contexts it means like the screen. The setters ignore or do not use what
  // the depth has no need for.
  if (dc->type == DcObject::Type::Memory) {
    const Bitmap &like = *dc->attrs.bitmap->bitmap;
    b = Bitmap::create(width, height, like.bpp());
    if (b) {
      b->setColors(like.colors().data(), like.colors().size());
      b->setMasks(like.masks()[0], like.masks()[1], like.masks()[2]);
      // A one-bit DIB section may not be flagged monochrome itself, but a bitmap made to match it
      // always is.
      b->setMonochrome(like.monochrome() || like.bpp() == 1);
    }
  } else {
    b = createDeviceBitmap(width, height, screenDepth());
  }
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return registerBitmap(b, false, nullptr);
}

HBITMAP CreateDIBSection(HDC h, const BITMAPINFO *info, UINT usage, LPVOID *bits, HANDLE section,
                         DWORD) {
  // Cleared first, so that every failure below leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  auto dc = h ? dcOf(h) : nullptr;
  DibFormat f;
  // A null context is fine, a handle that does not resolve is not. File-mapping sections are
  // refused: the pixels always live in memory the bitmap allocates.
  if ((h && !dc) || section || !readFormat(info, usage, dc.get(), f)) {
    invalid();
    return nullptr;
  }
  BitmapPtr b = Bitmap::create(f.width, f.height, f.bpp, f.bottomUp);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  applyFormat(*b, f);
  BITMAPINFOHEADER header = info->bmiHeader;
  // Only the basic header is kept, so its size field must say so even if the caller passed a
  // larger one.
  header.biSize = kMinHeader;
  if (header.biSizeImage == 0) header.biSizeImage = static_cast<DWORD>(b->byteSize());
  HBITMAP hb = registerBitmap(b, true, &header);
  // The pointer leads into the bitmap's own memory, so it is valid only while the bitmap exists.
  if (hb && bits) *bits = b->bits();
  return hb;
}

// --- reading pixels back -------------------------------------------------------

INT GetDIBits(HDC h, HBITMAP hb, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage) {
  auto dc = dcOf(h);
  auto bo = lookupAs<BitmapObject>(hb, Kind::Bitmap);
  if (!dc || !bo || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER &hd = info->bmiHeader;
  if (hd.biSize < kMinHeader || hd.biSize > kMaxHeader) return 0;
  const Bitmap &src = *bo->bitmap;
  const int w = src.width(), hgt = src.height();

  // A zero bit count without a buffer is a query: the header is filled in, with masks or colour
  // table after it, and no pixels are read. The caller must leave room for them.
  if (!bits && hd.biBitCount == 0) {
    // The bitmap's own format.
    hd.biWidth = w;
    // Only a DIB section created top-down reports a negative height; device bitmaps are described
    // as bottom-up.
    hd.biHeight = bo->dibSection && bo->header.biHeight < 0 ? -hgt : hgt;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(src.bpp());
    hd.biCompression = bo->dibSection                         ? bo->header.biCompression
                       : (src.bpp() == 16 || src.bpp() == 32) ? BI_BITFIELDS
                                                              : BI_RGB;
    hd.biSizeImage = static_cast<DWORD>(paddedRowBytes(w, src.bpp()) * hgt);
    hd.biXPelsPerMeter = hd.biYPelsPerMeter = 0;
    hd.biClrUsed = hd.biClrImportant = 0;
    if (hd.biCompression == BI_BITFIELDS) writeMasks(info, src.masks());
    if (src.bpp() <= 8) writeColors(info, src.colors());
    return hgt;
  }

  // A format asked for: checked, completed, then (with bits) filled.
  const int bpp = hd.biBitCount;
  if (!validDepth(bpp) || (hd.biCompression != BI_RGB && hd.biCompression != BI_BITFIELDS) ||
      (hd.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) || hd.biWidth <= 0 ||
      hd.biWidth > kMaxSide || hd.biHeight == INT32_MIN || std::abs(hd.biHeight) > kMaxSide ||
      hd.biPlanes > 1)
    return 0;
  // Must be taken before a zero height is replaced below; zero counts as bottom-up.
  const bool bottomUp = hd.biHeight >= 0;
  const int64_t stride = paddedRowBytes(hd.biWidth, bpp);
  if (hd.biHeight == 0) hd.biHeight = hgt;
  hd.biPlanes = 1;
  hd.biSizeImage = static_cast<DWORD>(stride * std::abs(hd.biHeight));
  std::vector<Rgb> colors;
  if (bpp <= 8) {
    // At equal depth the bitmap's own table is handed out, so indices can be copied unchanged.
    // Otherwise pixels are matched to a fixed table for the depth asked for.
    colors = (src.bpp() == bpp && !src.colors().empty()) ? src.colors() : conversionColors(bpp);
    hd.biClrUsed = 0;
    writeColors(info, colors);
  }
  uint32_t masks[3];
  std::memcpy(masks, bpp == 16 ? kMasks555 : kMasks888, sizeof masks);
  if (hd.biCompression == BI_BITFIELDS) {
    uint32_t given[3];
    std::memcpy(given, reinterpret_cast<uint8_t *>(info) + hd.biSize, sizeof given);
    // Masks are taken from the caller only as a full set. If one is missing, defaults are used and
    // written back, so the caller knows how to read the pixels: 565 at 16 bits, unlike the 555 of
    // plain BI_RGB.
    if (given[0] && given[1] && given[2])
      std::memcpy(masks, given, sizeof masks);
    else {
      std::memcpy(masks, bpp == 16 ? kMasks565 : kMasks888, sizeof masks);
      writeMasks(info, masks);
    }
  }
  if (!bits) return hgt;
  if (start >= static_cast<UINT>(hgt)) return 0;
  // Widened to 64 bits and cut to the lines that exist: start 8 with 5 lines of a 10-line bitmap
  // gives 2.
  const int count = static_cast<int>(std::min<uint64_t>(lines, static_cast<UINT>(hgt) - start));
  if (count <= 0) return 0;
  // The destination's rows in memory order; scan line start + k goes to row k.
  BitmapPtr dst = Bitmap::wrap(static_cast<uint8_t *>(bits), hd.biWidth, count, bpp, false);
  if (!dst) return 0;
  if (bpp <= 8) dst->setColors(colors.data(), colors.size());
  if (bpp == 16 || bpp == 32) dst->setMasks(masks[0], masks[1], masks[2]);
  // Identical formats copy pixel values untouched. Going through colours would lose information:
  // duplicate table entries would collapse to the first, and bits outside the masks of a 32-bit
  // pixel would be dropped.
  const bool raw = src.bpp() == bpp &&
                   (bpp <= 8 ? src.colors() == colors
                             : std::memcmp(src.masks(), masks, sizeof masks) == 0 || bpp == 24);
  for (int k = 0; k < count; ++k) {
    int line = static_cast<int>(start) + k;
    // Scan lines of a bottom-up request count from the last row: with height 10 and start 2, k =
    // 0, 1, 2 read rows 7, 6, 5.
    int row = bottomUp ? hgt - 1 - line : line;
    for (int x = 0; x < hd.biWidth; ++x) {
      uint32_t v = 0;
      // Columns beyond the bitmap's width are written as 0 when the caller asks for a wider
      // picture.
      if (x < w) {
        uint32_t s = src.get(x, row);
        v = raw ? s : dst->encode(src.decode(s));
      }
      dst->set(x, k, v);
    }
  }
  return count;
}

// --- writing packed DIBs to a device ---------------------------------------------

INT SetDIBitsToDevice(HDC h, INT x, INT y, DWORD width, DWORD height, INT sx, INT sy, UINT start,
                      UINT lines, LPCVOID bits, const BITMAPINFO *info, UINT usage) {
  auto dc = dcOf(h);
  DibFormat f;
  if (!dc || !bits || !readFormat(info, usage, dc.get(), f) ||
      width > static_cast<DWORD>(kMaxSide) || height > static_cast<DWORD>(kMaxSide) ||
      start >= static_cast<UINT>(f.height) || lines == 0)
    return 0;
  const int rows = static_cast<int>(std::min<uint64_t>(lines, static_cast<UINT>(f.height) - start));
  BitmapPtr band = wrapDib(f, bits, rows);
  if (!band) return 0;
  // The band holds scan lines start.. of the whole picture; the source origin
  // counts from the bottom of a bottom-up picture.
  const int64_t bandTop = f.bottomUp ? f.height - static_cast<int64_t>(start) - rows : start;
  const int64_t top = f.bottomUp ? static_cast<int64_t>(f.height) - sy - height : sy;
  IntRect srcRect{sx, top - bandTop, static_cast<int64_t>(sx) + width, top - bandTop + height};
  // 0xCC is the raster code of SRCCOPY. Rectangle ends are summed in 64 bits so that large origins
  // do not overflow.
  dc->painter.blitBitmap(
      IntRect{x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height}, *band,
      srcRect, 0xCC, dc->painter.state().bkColor);
  return rows;
}

INT StretchDIBits(HDC h, INT x, INT y, INT width, INT height, INT sx, INT sy, INT sw, INT sh,
                  LPCVOID bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
  auto dc = dcOf(h);
  DibFormat f;
  if (!dc || !bits || !readFormat(info, usage, dc.get(), f)) return static_cast<INT>(GDI_ERROR);
  BitmapPtr pic = wrapDib(f, bits, f.height);
  if (!pic) return static_cast<INT>(GDI_ERROR);
  // Flips the origin for bottom-up pictures: height 100, sy 10 and sh 20 start at row 70. A
  // negative sh leaves the rectangle's bottom above its top, so its sign is preserved for the
  // blit.
  const int64_t top = f.bottomUp ? static_cast<int64_t>(f.height) - sy - sh : sy;
  IntRect srcRect{sx, top, static_cast<int64_t>(sx) + sw, top + sh};
  // The ternary raster code is the third byte of rop: SRCCOPY, 0x00CC0020, gives 0xCC.
  dc->painter.blitBitmap(
      IntRect{x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height}, *pic,
      srcRect, static_cast<uint8_t>((rop >> 16) & 0xFF), dc->painter.state().bkColor);
  // The absolute value is taken in 64 bits and capped, since that of INT32_MIN does not fit in an
  // INT.
  return static_cast<INT>(std::min<int64_t>(std::abs(static_cast<int64_t>(sh)), INT32_MAX));
}

// --- colour tables of selected DIB sections ---------------------------------------

namespace {

// Only a DIB section selected into a memory context qualifies. The shared pointer returned keeps
// the bitmap object alive while its table is used.
std::shared_ptr<BitmapObject> selectedDib(HDC h) {
  auto dc = dcOf(h);
  if (!dc || dc->type != DcObject::Type::Memory || !dc->attrs.bitmap->dibSection) return nullptr;
  return dc->attrs.bitmap;
}

}  // namespace

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD *colors) {
  auto b = selectedDib(h);
  if (!b || !colors || b->bitmap->bpp() > 8) return 0;
  const auto &table = b->bitmap->colors();
  UINT n = static_cast<UINT>(table.size());
  if (start >= n) return 0;
  // Clamping against n - start, which is positive here, avoids the overflow start + count could
  // have: start 250 and count 20 of 256 entries gives 6.
  count = std::min(count, n - start);
  for (UINT i = 0; i < count; ++i) {
    Rgb c = table[start + i];
    colors[i] = RGBQUAD{static_cast<BYTE>(rgbBlue(c)), static_cast<BYTE>(rgbGreen(c)),
                        static_cast<BYTE>(rgbRed(c)), 0};
  }
  return count;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD *colors) {
  auto b = selectedDib(h);
  if (!b || !colors || b->bitmap->bpp() > 8) return 0;
  UINT n = static_cast<UINT>(b->bitmap->colors().size());
  if (start >= n) return 0;
  count = std::min(count, n - start);
  // Pixels keep their indices, so changing an entry recolours each pixel that uses it. Going
  // through setColor() also empties the nearest-colour cache, which later conversions to this
  // bitmap depend on.
  for (UINT i = 0; i < count; ++i)
    b->bitmap->setColor(start + i,
                        makeRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue));
  return count;
}

BOOL GdiFlush(void) { return TRUE; }
