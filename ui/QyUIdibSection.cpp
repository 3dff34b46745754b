/*
 * Holds one image as a Windows DIB section: a bitmap handle for GDI, a pointer to its pixels, and
 * a header block describing both. The three members are made together by CreateSection and
 * released together by Free, and an object without them is empty. Create makes a blank image, and
 * CreateFromPackedDib fills a 24-bit one from a packed block after readPackedDib has checked it.
 * Draw, FlipVertical and ConvertToGrey8 work on the image held, while CaptureWindow leaves it
 * alone and returns screen contents as a new packed block.
 */
#include "ui/QyUIdibSection.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/win/display/metrics.h"
#include "platform/win/kernel/lebytes.h"
#include "ui/MMpalette.h"

IMPLEMENT_DYNAMIC(CQyUIdibSection, CObject)

namespace {

constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kRgbQuadBytes = 4;
constexpr size_t kMaskBytes = 3 * 4;
// The largest image in bytes, so that a size which passes the check fits both an int and the
// header's biSizeImage.
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;
constexpr int kColorTableSize = 256;
constexpr BYTE kGreyDepth = 8, kTrueColorDepth = 24, kMaskedDepth = 32;

// Bytes of one row padded to 4 bytes.
int64_t paddedStride(int64_t width, int depth) { return (width * depth + 31) / 32 * 4; }

int64_t absHeight(const BITMAPINFOHEADER &h) {
  // Widened before negating, because the negative of INT32_MIN does not fit in 32 bits.
  return h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
}

// Whether rows of stride bytes fit the largest image the class makes.
bool imageFits(int64_t stride, int64_t rows) { return rows <= kMaxImageBytes / stride; }

bool supportedDepth(int depth) { return depth == 8 || depth == 16 || depth == 24 || depth == 32; }

// The two structures order their bytes differently, red first in the palette and blue first in the
// table, so a plain memory copy would swap the colours. Both arrays must hold 256 entries.
void paletteToTable(const PALETTEENTRY *entries, RGBQUAD *table) {
  for (int i = 0; i < kColorTableSize; ++i)
    table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
}

// The packed DIB's fields, read byte by byte from the block.
struct PackedDib {
  int32_t width = 0, height = 0;
  int depth = 0;
  uint32_t compression = 0;
  size_t tableEntries = 0;
  // This pointer and pixels point into the caller's block and are valid only while it stays
  // locked.
  const uint8_t *table = nullptr;
  uint32_t masks[3] = {};
  const uint8_t *pixels = nullptr;
  int64_t stride = 0;
};

// Checks the block and locates its parts; false when it does not hold what
// its header announces or has a depth this class does not take.
bool readPackedDib(const uint8_t *block, size_t size, PackedDib &dib) {
  // The fixed 40 bytes must be there before a field is read. The size the header gives for itself
  // is then checked against the block, so that later offsets start inside it.
  if (size < kInfoHeaderBytes) return false;
  const uint32_t headerSize = le::get32(block);
  if (headerSize < kInfoHeaderBytes || headerSize > size) return false;
  dib.width = le::getS32(block + 4);
  dib.height = le::getS32(block + 8);
  dib.depth = le::get16(block + 14);
  dib.compression = le::get32(block + 16);
  const uint32_t clrUsed = le::get32(block + 32);
  if (dib.width < 1 || dib.height == 0 || dib.height == INT32_MIN) return false;
  // Keeps the table size small for all depths. A 24-bit or 32-bit image may announce a table too;
  // it is then stepped over to reach the pixels.
  if (clrUsed > kColorTableSize) return false;
  const bool fields = dib.compression == BI_BITFIELDS;
  if (dib.depth == kGreyDepth || dib.depth == kTrueColorDepth) {
    if (dib.compression != BI_RGB) return false;
  } else if (dib.depth == kMaskedDepth) {
    if (dib.compression != BI_RGB && !fields) return false;
  } else {
    return false;
  }
  size_t at = headerSize;
  // With a 40-byte header the masks take bytes 40 to 51 and the rest starts at 52. A 108-byte
  // header has them at the same place inside itself, so the rest starts at 108.
  if (fields) {
    // Masks follow a 40-byte header; a longer header holds them itself.
    const size_t masksAt = kInfoHeaderBytes;
    if (masksAt + kMaskBytes > size) return false;
    for (int i = 0; i < 3; ++i) dib.masks[i] = le::get32(block + masksAt + 4 * i);
    if (headerSize < masksAt + kMaskBytes) at = masksAt + kMaskBytes;
    // maskedChannel looks for the lowest set bit of a mask and would not find one in zero.
    if (!dib.masks[0] || !dib.masks[1] || !dib.masks[2]) return false;
  } else if (dib.depth == kMaskedDepth) {
    // Without masks of its own, a 32-bit pixel has blue in the lowest byte, then green, then red.
    dib.masks[0] = 0x00FF0000u;
    dib.masks[1] = 0x0000FF00u;
    dib.masks[2] = 0x000000FFu;
  }
  // For 8-bit images a count of 0 stands for the full 256 entries; for the other depths it means
  // there is no table.
  dib.tableEntries = dib.depth == kGreyDepth && clrUsed == 0 ? kColorTableSize : clrUsed;
  // At this point the offset is never past the end of the block, so the subtraction cannot wrap
  // round.
  if (dib.tableEntries * kRgbQuadBytes > size - at) return false;
  dib.table = block + at;
  at += dib.tableEntries * kRgbQuadBytes;
  // A 5-pixel row at 24 bits has 120 bits: (120 + 31) / 32 is 4, times 4 gives 16 bytes, one of
  // them padding. The rows must all lie within what is left of the block.
  dib.stride = paddedStride(dib.width, dib.depth);
  const int64_t rows = dib.height < 0 ? -int64_t{dib.height} : dib.height;
  if (!imageFits(dib.stride, rows) || static_cast<uint64_t>(dib.stride * rows) > size - at)
    return false;
  dib.pixels = block + at;
  return true;
}

// One colour channel of a masked pixel scaled to 8 bits.
BYTE maskedChannel(uint32_t pixel, uint32_t mask) {
  // The mask must not be zero. For 0x7C00 the shift is 10 and the width 5 bits, so a channel value
  // of 16 becomes 16 * 255 / 31 = 131, and the full 31 becomes 255.
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  const uint32_t top = mask >> shift;
  // The limit of 32 keeps the shift valid when the mask has all its bits set.
  int bits = 0;
  while (bits < 32 && ((top >> bits) & 1u)) ++bits;
  const uint32_t value = (pixel & mask) >> shift;
  // Wider channels lose their low bits: 10 bits with the value 1023 give 1023 >> 2 = 255.
  if (bits >= 8) return static_cast<BYTE>(value >> (bits - 8));
  const uint32_t max = (1u << bits) - 1;
  return static_cast<BYTE>(value * 255u / max);
}

// Restores a device context's palette and bitmap and releases what a
// capture took, in every way out.
struct CaptureWork {
  HWND window = nullptr;
  HDC windowDc = nullptr;
  HDC memDc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  HPALETTE previousPalette = nullptr;
  CPalette systemIndex;
  HGLOBAL block = nullptr;
  BYTE *locked = nullptr;

  // Members still null are skipped, so a return at any step releases just what was taken. The
  // palette and bitmap are selected out first, since GDI does not delete a bitmap that is still
  // selected into a device context.
  ~CaptureWork() {
    if (memDc) {
      if (previousPalette) SelectPalette(memDc, previousPalette, FALSE);
      if (previousBitmap) SelectObject(memDc, previousBitmap);
      DeleteDC(memDc);
    }
    if (windowDc) ReleaseDC(window, windowDc);
    if (bitmap) DeleteObject(bitmap);
    if (locked) GlobalUnlock(block);
    if (block) GlobalFree(block);
  }
  // The block becomes the caller's.
  HGLOBAL release() {
    // Needs a locked block. Clearing both members keeps the destructor from unlocking or freeing
    // what the caller now owns.
    GlobalUnlock(block);
    locked = nullptr;
    HGLOBAL result = block;
    block = nullptr;
    return result;
  }
};

}  // namespace

CQyUIdibSection::CQyUIdibSection() = default;

CQyUIdibSection::~CQyUIdibSection() { Free(); }

void CQyUIdibSection::Free() {
  // Deleting the bitmap also releases its pixels, so m_bits is only cleared. The header comes from
  // calloc and goes back through free; calling this on an empty object does nothing.
  if (m_bitmap) DeleteObject(m_bitmap);
  std::free(m_header);
  m_bits = nullptr;
  m_bitmap = nullptr;
  m_header = nullptr;
}

// Works only on the caller's variables, not on the members, so ConvertToGrey8 can build a second
// image while the first is still in use. After a failure all three results are null.
BOOL CQyUIdibSection::CreateSection(BITMAPINFO **header, BYTE **bits, HBITMAP *bitmap, int width,
                                    int height, BYTE depth, CPalette *palette, CDC *dc) {
  if (!header || !bits || !bitmap) return FALSE;
  *header = nullptr;
  *bits = nullptr;
  *bitmap = nullptr;
  // A negative height is allowed and means that the top row comes first in memory; INT32_MIN is
  // refused with the other bad sizes.
  if (width < 1 || height == 0 || height == INT32_MIN || !supportedDepth(depth)) return FALSE;
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  const int64_t stride = paddedStride(width, depth);
  // The check divides instead of multiplying, so it cannot overflow. At 100000 pixels of 32 bits a
  // row takes 400000 bytes, and at most 5368 rows pass.
  if (!imageFits(stride, rows)) return FALSE;
  const int64_t imageBytes = stride * rows;

  // Colours come from the header (DIB_RGB_COLORS): no device is needed, and
  // the screen's device context would copy the whole screen first.
  HDC target = dc ? dc->GetSafeHdc() : nullptr;
  const size_t headerBytes = depth == kGreyDepth ? kHeaderBytes8 : kHeaderBytesOther;
  // The zeroed block leaves the whole colour table black when an 8-bit image is made without a
  // palette, and also the entries that a shorter palette does not fill.
  auto *info = static_cast<BITMAPINFO *>(std::calloc(1, headerBytes));
  bool ok = info != nullptr;
  if (ok) {
    BITMAPINFOHEADER &h = info->bmiHeader;
    h.biSize = kInfoHeaderBytes;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = depth;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(imageBytes);
    if (depth == kGreyDepth && palette) {
      PALETTEENTRY entries[kColorTableSize] = {};
      ok = palette->GetPaletteEntries(0, kColorTableSize, entries) != 0;
      if (ok) {
        paletteToTable(entries, info->bmiColors);
        h.biClrUsed = kColorTableSize;
      }
    }
  }
  void *pixels = nullptr;
  HBITMAP made = nullptr;
  if (ok) {
    made = CreateDIBSection(target, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ok = made && pixels;
  }
  if (!ok) {
    if (made) DeleteObject(made);
    std::free(info);
    return FALSE;
  }
  *header = info;
  *bits = static_cast<BYTE *>(pixels);
  *bitmap = made;
  return TRUE;
}

BOOL CQyUIdibSection::Create(int width, int height, BYTE depth, CPalette *palette, CDC *dc) {
  // The old image goes first, so a failed call leaves the object empty rather than with its former
  // image.
  Free();
  return CreateSection(&m_header, &m_bits, &m_bitmap, width, height, depth, palette, dc);
}

CSize CQyUIdibSection::GetSize() const {
  if (!m_header) return CSize(0, 0);
  // The height is given as a positive number for both row orders.
  return CSize(m_header->bmiHeader.biWidth, static_cast<int>(absHeight(m_header->bmiHeader)));
}

BYTE CQyUIdibSection::GetBitsPerPixel() const {
  return m_header ? static_cast<BYTE>(m_header->bmiHeader.biBitCount) : 0;
}

BOOL CQyUIdibSection::Draw(CDC *dc, int x, int y, int width, int height, int sx, int sy,
                           CPalette *palette) {
  if (!m_bitmap || !dc || !dc->GetSafeHdc()) return FALSE;
  HDC target = dc->GetSafeHdc();
  HDC mem = CreateCompatibleDC(target);
  if (!mem) return FALSE;
  HGDIOBJ previousBitmap = SelectObject(mem, m_bitmap);
  const bool paletteDevice = MMisPaletteDevice();
  HPALETTE previousPalette = nullptr;
  if (paletteDevice && palette) previousPalette = SelectPalette(target, *palette, FALSE);

  bool ok = true;
  if (palette) {
    // For an 8-bit image the palette replaces the colours for good, in the header as well as in
    // the bitmap, so later calls without a palette draw with it too. The bitmap must be selected
    // into mem for SetDIBColorTable to reach it.
    if (m_header && m_header->bmiHeader.biBitCount == kGreyDepth) {
      PALETTEENTRY entries[kColorTableSize] = {};
      ok = palette->GetPaletteEntries(0, kColorTableSize, entries) != 0;
      if (ok) {
        paletteToTable(entries, m_header->bmiColors);
        SetDIBColorTable(mem, 0, kColorTableSize, m_header->bmiColors);
      }
    }
    if (ok && paletteDevice) {
      RealizePalette(mem);
      RealizePalette(target);
    }
  }
  BOOL drawn = FALSE;
  if (ok) {
    drawn = BitBlt(target, x, y, width, height, mem, sx, sy, SRCCOPY);
    // GDI may batch its calls; flushing makes sure it has finished with the bitmap before code
    // touches the pixels through m_bits.
    if (drawn) GdiFlush();
  }
  if (previousPalette) SelectPalette(target, previousPalette, FALSE);
  // The bitmap is selected out again, or a later DeleteObject in Free would fail.
  SelectObject(mem, previousBitmap);
  DeleteDC(mem);
  return drawn ? TRUE : FALSE;
}

BOOL CQyUIdibSection::FlipVertical() {
  if (!m_header) return FALSE;
  BITMAPINFOHEADER &h = m_header->bmiHeader;
  const size_t stride = static_cast<size_t>(paddedStride(h.biWidth, h.biBitCount));
  // The one buffer is taken before a row is moved, so running out of memory leaves the image
  // unchanged.
  std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[stride]);
  if (!row) return FALSE;
  const int64_t n = absHeight(h);
  // Rows are swapped from the outside in: with 5 rows, 0 and 4, then 1 and 3, while the middle one
  // stays. The sign of the height in the header then changes with the row order.
  for (int64_t i = 0; i < n / 2; ++i) {
    BYTE *a = m_bits + static_cast<size_t>(i) * stride;
    BYTE *b = m_bits + static_cast<size_t>(n - 1 - i) * stride;
    std::memcpy(row.get(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.get(), stride);
  }
  h.biHeight = -h.biHeight;
  return TRUE;
}

BOOL CQyUIdibSection::ConvertToGrey8() {
  if (!m_header || m_header->bmiHeader.biBitCount != kTrueColorDepth) return FALSE;
  CPalette grey;
  if (!MMcreateGrayPalette(grey)) return FALSE;
  const BITMAPINFOHEADER &h = m_header->bmiHeader;
  BITMAPINFO *header = nullptr;
  BYTE *bits = nullptr;
  HBITMAP bitmap = nullptr;
  // The new section gets the same signed height, so its rows lie in the same order and can be
  // converted one by one. Until it exists the old image is untouched, so a failure loses nothing.
  if (!CreateSection(&header, &bits, &bitmap, h.biWidth, h.biHeight, kGreyDepth, &grey, nullptr))
    return FALSE;
  const size_t from = static_cast<size_t>(paddedStride(h.biWidth, kTrueColorDepth));
  const size_t to = static_cast<size_t>(paddedStride(h.biWidth, kGreyDepth));
  const int64_t rows = absHeight(h);
  for (int64_t y = 0; y < rows; ++y) {
    const BYTE *s = m_bits + static_cast<size_t>(y) * from;
    BYTE *d = bits + static_cast<size_t>(y) * to;
    // The plain average of the three channels becomes the palette index: 30, 60 and 90 give 60.
    // Rows of both images are padded, so each starts at its own stride.
    for (int32_t x = 0; x < h.biWidth; ++x, s += 3)
      d[x] = static_cast<BYTE>((s[0] + s[1] + s[2]) / 3);
  }
  // Only now may the old image go, as h refers into its header and the loop reads its pixels.
  Free();
  m_header = header;
  m_bits = bits;
  m_bitmap = bitmap;
  return TRUE;
}

BOOL CQyUIdibSection::CreateFromPackedDib(HGLOBAL dib, CDC *dc) {
  // The old image is dropped before the block is looked at, so a block that is refused leaves the
  // object empty. The block itself stays the caller's and is only locked and unlocked here.
  Free();
  auto *block = static_cast<const uint8_t *>(GlobalLock(dib));
  if (!block) return FALSE;
  PackedDib src;
  // Create runs only if the block passed the check. It gets the height with its sign, so source
  // row y is also target row y, whichever way up the image is.
  BOOL ok = readPackedDib(block, GlobalSize(dib), src) &&
            Create(src.width, src.height, kTrueColorDepth, nullptr, dc);
  if (ok) {
    const size_t to = static_cast<size_t>(paddedStride(src.width, kTrueColorDepth));
    const int64_t rows = src.height < 0 ? -int64_t{src.height} : src.height;
    for (int64_t y = 0; y < rows; ++y) {
      const uint8_t *s = src.pixels + static_cast<size_t>(y * src.stride);
      BYTE *d = m_bits + static_cast<size_t>(y) * to;
      if (src.depth == kTrueColorDepth) {
        // Both rows have the same width and depth and so the same stride; the padding is copied
        // along.
        std::memcpy(d, s, to);
        continue;
      }
      for (int32_t x = 0; x < src.width; ++x, d += 3) {
        if (src.depth == kGreyDepth) {
          // An index past the table is black.
          const size_t index = s[x];
          if (index < src.tableEntries)
            std::memcpy(d, src.table + index * kRgbQuadBytes, 3);
          else
            d[0] = d[1] = d[2] = 0;
        } else {
          const uint32_t pixel = le::get32(s + 4 * static_cast<size_t>(x));
          // The masks are kept in the order red, green, blue, while a 24-bit pixel stores blue
          // first, hence the reversed indexes.
          d[0] = maskedChannel(pixel, src.masks[2]);
          d[1] = maskedChannel(pixel, src.masks[1]);
          d[2] = maskedChannel(pixel, src.masks[0]);
        }
      }
    }
  }
  GlobalUnlock(dib);
  return ok;
}

// Returns a movable block that the caller must free, or null. A null window means the whole
// screen, and without a rectangle the area is as large as the primary screen, starting at the
// device context's origin.
HGLOBAL CQyUIdibSection::CaptureWindow(HWND wnd, const RECT *rect) {
  const bool paletteDevice = MMisPaletteDevice();
  CaptureWork work;
  work.window = wnd;
  work.windowDc = GetDC(wnd);
  if (!work.windowDc) return nullptr;
  if (paletteDevice && !MMcreateSystemIndexPalette(work.systemIndex)) return nullptr;
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (rect) area = *rect;
  // Computed in 64 bits, since an edge at -2000000000 and one at 2000000000 lie further apart than
  // an int can hold.
  const int64_t width = int64_t{area.right} - area.left, height = int64_t{area.bottom} - area.top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  work.memDc = CreateCompatibleDC(work.windowDc);
  if (!work.memDc) return nullptr;
  // Made from the window's device context: a new memory one holds a monochrome bitmap, and a
  // bitmap compatible with it would have no colours.
  work.bitmap = CreateCompatibleBitmap(work.windowDc, w, h);
  if (!work.bitmap) return nullptr;
  work.previousBitmap = SelectObject(work.memDc, work.bitmap);
  if (paletteDevice) work.previousPalette = SelectPalette(work.memDc, work.systemIndex, FALSE);
  if (!BitBlt(work.memDc, 0, 0, w, h, work.windowDc, area.left, area.top, SRCCOPY)) return nullptr;

  // The format first: biBitCount 0 asks for the bitmap's own.
  auto *format = static_cast<BITMAPINFO *>(std::calloc(1, kHeaderBytes8));
  if (!format) return nullptr;
  std::unique_ptr<BITMAPINFO, decltype(&std::free)> formatOwner(format, &std::free);
  format->bmiHeader.biSize = kInfoHeaderBytes;
  if (GetDIBits(work.windowDc, work.bitmap, 0, static_cast<UINT>(h), nullptr, format,
                DIB_RGB_COLORS) <= 0)
    return nullptr;
  const BITMAPINFOHEADER &fh = format->bmiHeader;
  if (fh.biBitCount < kGreyDepth) return nullptr;
  // Pixels start right after the header and what belongs to it: the colour table at 8 bits, three
  // masks with BI_BITFIELDS (40 + 12 = 52 bytes), otherwise nothing. readPackedDib expects the
  // same arrangement.
  const size_t headerBytes = fh.biBitCount == kGreyDepth        ? kHeaderBytes8
                             : fh.biCompression == BI_BITFIELDS ? kInfoHeaderBytes + kMaskBytes
                                                                : kInfoHeaderBytes;
  work.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, headerBytes + fh.biSizeImage);
  if (!work.block) return nullptr;
  work.locked = static_cast<BYTE *>(GlobalLock(work.block));
  if (!work.locked) return nullptr;
  std::memcpy(work.locked, format, headerBytes);
  auto *blockInfo = reinterpret_cast<BITMAPINFO *>(work.locked);
  // Fewer rows than asked for count as a failure, and work then frees the block.
  if (GetDIBits(work.windowDc, work.bitmap, 0, static_cast<UINT>(h), work.locked + headerBytes,
                blockInfo, DIB_RGB_COLORS) != h)
    return nullptr;
  // An 8-bit capture holds indexes into the system palette, so its colours are put into the table.
  // If no entries are returned, the table stays as it was.
  if (fh.biBitCount == kGreyDepth) {
    PALETTEENTRY entries[kColorTableSize] = {};
    const UINT got = GetSystemPaletteEntries(work.windowDc, 0, kColorTableSize, entries);
    for (UINT i = 0; i < got && i < kColorTableSize; ++i)
      blockInfo->bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  }
  return work.release();
}
