// Pictures from resources. Every field of a resource is checked against the
// resource's size before it is used; the GDI calls then get a BITMAPINFO of
// our own making (40-byte header, masks or colour table) and the pixels.
#include "platform/win/gdi/resimage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/lebytes.h"
#include "platform/win/kernel/respages.h"

namespace {

constexpr DWORD kInfoHeader = 40;     // BITMAPINFOHEADER
constexpr DWORD kMasksInHeader = 52;  // larger headers hold the bit-field masks
constexpr DWORD kMaxHeader = 124;     // BITMAPV5HEADER
constexpr size_t kMaskBytes = 12;
constexpr DWORD kMaxColours = 256;
constexpr WORD kDirIcon = 1, kDirCursor = 2;
constexpr size_t kDirHeader = 6, kDirEntry = 14, kHotSpotBytes = 4;
constexpr int kNoFixedSide = 256;  // a directory's 0 means 256

// Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, which round up to 4 words or 16
// bytes. The 64-bit width keeps the product from overflowing.
int64_t rowBytes(int64_t width, int bpp) { return (width * bpp + 31) / 32 * 4; }

bool validDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Room for a BITMAPINFO with masks or a full colour table, 32-bit aligned.
struct InfoStore {
  // Header, masks and 256 colours take 40 + 12 + 1024 bytes, or 269 words. Zero filling leaves
  // unset table entries black.
  uint32_t words[(kInfoHeader + kMaskBytes + kMaxColours * 4) / 4] = {};
  // The pointer leads into this very object, so a copy of the store needs its own call.
  BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(words); }
  BYTE *bytes() { return reinterpret_cast<BYTE *>(words); }
};

// The format of icon masks: 1 bit, bottom-up, 0 black and 1 white
// (transparent).
InfoStore maskFormat(int width, int rows) {
  InfoStore f;
  BITMAPINFOHEADER h{kInfoHeader, width, rows, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(f.bytes(), &h, sizeof h);
  const RGBQUAD white{255, 255, 255, 0};
  // Entry 0 stays black from the zero filling; white goes 4 bytes further on, into entry 1.
  std::memcpy(f.bytes() + kInfoHeader + sizeof white, &white, sizeof white);
  return f;
}

// A packed DIB checked against its size. For icons and cursors the header
// height counts the colour rows and the AND mask rows below them.
struct Dib {
  InfoStore format;
  // rows is the positive count of picture rows. Whether they run top-down is kept only in the sign
  // of the format's biHeight.
  int width = 0, rows = 0, bpp = 0;
  // bits and mask point into the bytes given to readDib and own nothing, so they last only as long
  // as those bytes. The format is a separate copy.
  const BYTE *bits = nullptr;
  const BYTE *mask = nullptr;  // icons and cursors: 1-bit rows, bottom-up
  size_t bitsBytes() const { return static_cast<size_t>(rowBytes(width, bpp) * rows); }
};

// Reads the fixed 40 bytes first, then works out where the pixels start and how many bytes they
// and the mask need. The output is filled only after all of this fits in size, so d is unchanged
// on failure.
bool readDib(const BYTE *p, size_t size, bool withMask, Dib &d) {
  if (size < kInfoHeader) return false;
  DWORD headerSize = le::get32(p);
  if (headerSize < kInfoHeader || (headerSize > kInfoHeader && headerSize < kMasksInHeader) ||
      headerSize > kMaxHeader || headerSize > size)
    return false;
  int32_t width = le::getS32(p + 4), height = le::getS32(p + 8);
  WORD planes = le::get16(p + 12), bpp = le::get16(p + 14);
  DWORD compression = le::get32(p + 16), used = le::get32(p + 32);
  // INT32_MIN is refused because its positive counterpart does not fit the int that holds the row
  // count.
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || !validDepth(bpp))
    return false;
  bool fields = compression == BI_BITFIELDS;
  if (!(compression == BI_RGB || (fields && (bpp == 16 || bpp == 32)))) return false;
  int64_t rows = height < 0 ? -int64_t{height} : height;
  if (withMask) {
    // An icon's height covers two equal halves, so it must be even, and the mask is taken to
    // follow the colour rows bottom-up. A height of 64 means 32 picture rows.
    if (height < 0 || height % 2) return false;
    rows /= 2;
  }
  // At up to 8 bits, a zero count means the full table, such as 16 entries at 4 bits. Deeper
  // pictures may still carry a table, which has to be skipped to reach the pixels.
  DWORD colours = bpp <= 8 ? (used ? used : 1u << bpp) : used;
  if (colours > kMaxColours || (bpp <= 8 && colours > (1u << bpp))) return false;
  // Separate masks follow only a 40-byte header; larger ones contain them. A 4-bit picture with a
  // 40-byte header and full table has its pixels at 40 + 64 = 104.
  uint64_t at = uint64_t{headerSize} + (fields && headerSize == kInfoHeader ? kMaskBytes : 0) +
                uint64_t{colours} * 4;
  uint64_t pixels, maskBytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(rowBytes(width, bpp)),
                             static_cast<uint64_t>(rows), &pixels) ||
      (withMask && __builtin_mul_overflow(static_cast<uint64_t>(rowBytes(width, 1)),
                                          static_cast<uint64_t>(rows), &maskBytes)))
    return false;
  // The order matters: each subtraction is reached only after the test before it has shown that it
  // cannot wrap below zero.
  if (at > size || pixels > size - at || maskBytes > size - at - pixels) return false;

  d.width = width;
  d.rows = static_cast<int>(rows);
  d.bpp = bpp;
  d.bits = p + at;
  d.mask = withMask ? d.bits + pixels : nullptr;
  // The header is rebuilt at 40 bytes whatever the source had. An icon gets its halved height, a
  // bitmap keeps the sign of its own, and the colour count is dropped above 8 bits because no
  // table is copied there.
  BITMAPINFOHEADER h{kInfoHeader,
                     width,
                     withMask ? static_cast<LONG>(rows) : height,
                     1,
                     bpp,
                     compression,
                     0,
                     0,
                     0,
                     bpp <= 8 ? colours : 0,
                     0};
  BYTE *out = d.format.bytes();
  std::memcpy(out, &h, sizeof h);
  if (fields) {
    const BYTE *masks = headerSize >= kMasksInHeader ? p + kInfoHeader : p + headerSize;
    std::memcpy(out + kInfoHeader, masks, kMaskBytes);
  } else if (bpp <= 8) {
    // The table ends where the pixels begin, so its start is found by counting back from that
    // offset. The earlier limit of 256 colours keeps the copy inside the store.
    std::memcpy(out + kInfoHeader, p + at - uint64_t{colours} * 4, size_t{colours} * 4);
  }
  return true;
}

// A DIB section of the format with rows of pixels copied in.
HBITMAP sectionOf(const BITMAPINFO *info, const BYTE *bits, size_t bytes) {
  void *pixels = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  // A plain copy works because the section is created from the same format and so has the same row
  // padding and row order as the source bits.
  if (b && pixels) std::memcpy(pixels, bits, bytes);
  return b;
}

// src (w x h) drawn into target at cx x cy; target is deleted on failure.
HBITMAP drawInto(HBITMAP target, HBITMAP src, int w, int h, int cx, int cy) {
  // Callers pass the result of a create call directly, so its failure is handled here. src remains
  // the caller's in every case.
  if (!target) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, src), oldTo = SelectObject(to, target);
  BOOL ok = (cx == w && cy == h) ? BitBlt(to, 0, 0, cx, cy, from, 0, 0, SRCCOPY)
                                 : StretchBlt(to, 0, 0, cx, cy, from, 0, 0, w, h, SRCCOPY);
  // The old objects go back in before the contexts are deleted. This also releases target, which
  // must not be selected when it is deleted or handed to the caller.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  if (!ok) {
    DeleteObject(target);
    return nullptr;
  }
  return target;
}

// A DIB section of src's format at a new size.
HBITMAP resizedSection(HBITMAP src, InfoStore format, int w, int h, int cx, int cy) {
  // The format was passed by value, so changing its size here leaves the caller's copy alone.
  BITMAPINFO *info = format.info();
  info->bmiHeader.biWidth = cx;
  // Keeping the sign keeps the row order of the source format.
  info->bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -cy : cy;
  void *pixels = nullptr;
  return drawInto(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0), src, w, h,
                  cx, cy);
}

// size is written only when the resource is found. The result points at the resource's own bytes
// and is not for the caller to free.
const BYTE *resourceData(HINSTANCE module, LPCSTR name, LPCSTR type, DWORD *size) {
  HRSRC r = FindResourceA(module, name, type);
  if (!r) return nullptr;
  *size = SizeofResource(module, r);
  return static_cast<const BYTE *>(LockResource(LoadResource(module, r)));
}

// T is the structure behind a handle type, so one helper can end functions returning different
// handles: HBITMAP__ gives a null HBITMAP.
template <typename T>
T *damaged() {
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return nullptr;
}

HBITMAP loadBitmap(HINSTANCE module, LPCSTR name, int cx, int cy, UINT flags) {
  DWORD size = 0;
  const BYTE *p = resourceData(module, name, RT_BITMAP, &size);
  if (!p) return nullptr;
  Dib d;
  if (!readDib(p, size, false, d)) return damaged<HBITMAP__>();
  // A zero side keeps the picture's own size in that direction, independently of the other side.
  int w = cx ? cx : d.width, h = cy ? cy : d.rows;
  if (!(flags & LR_CREATEDIBSECTION)) {
    // A device bitmap is drawn straight from the resource's bytes: no
    // section beside it.
    HBITMAP out = CreateBitmap(w, h, 1, static_cast<UINT>(gdi::screenDepth()), nullptr);
    if (out) {
      HDC to = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(to, out);
      const INT lines = StretchDIBits(to, 0, 0, w, h, 0, 0, d.width, d.rows, d.bits,
                                      d.format.info(), DIB_RGB_COLORS, SRCCOPY);
      SelectObject(to, old);
      DeleteDC(to);
      // GDI_ERROR is an unsigned constant, hence the cast before it is compared with the signed
      // line count.
      if (lines == static_cast<INT>(GDI_ERROR)) {
        DeleteObject(out);
        out = nullptr;
      }
    }
    // The drawing reads d.bits from these pages, so they are released only after it, and also when
    // it failed.
    KernelReleaseResourcePages(module, FindResourceA(module, name, RT_BITMAP));
    return out;
  }
  HBITMAP dib = sectionOf(d.format.info(), d.bits, d.bitsBytes());
  // The section holds its own copy: a large picture's bytes need not stay.
  KernelReleaseResourcePages(module, FindResourceA(module, name, RT_BITMAP));
  if (!dib) return nullptr;
  if (w == d.width && h == d.rows) return dib;
  // The source is the section and not d.bits, whose pages have been released by now.
  HBITMAP out = resizedSection(dib, d.format, d.width, d.rows, w, h);
  DeleteObject(dib);
  return out;
}

// One directory entry: id names the resource with the picture itself, and bits is the depth used
// to break ties.
struct Picture {
  WORD id;
  int width, height, bits;
};

// The pictures a group directory lists.
bool readGroup(const BYTE *p, size_t size, WORD kind, std::vector<Picture> &out) {
  if (size < kDirHeader || le::get16(p) != 0 || le::get16(p + 2) != kind) return false;
  WORD count = le::get16(p + 4);
  // An empty directory is refused, which lets nearest take the first element unchecked. Two
  // entries need 6 + 2 * 14 = 34 bytes.
  if (count == 0 || kDirHeader + size_t{count} * kDirEntry > size) return false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE *e = p + kDirHeader + size_t{i} * kDirEntry;
    Picture pic{le::get16(e + 12), 0, 0, le::get16(e + 6)};
    if (kind == kDirIcon) {
      pic.width = e[0] ? e[0] : kNoFixedSide;
      pic.height = e[1] ? e[1] : kNoFixedSide;
    } else {
      pic.width = le::get16(e);
      // A cursor's listed height includes the mask rows, so 64 stands for a picture 32 high.
      pic.height = le::get16(e + 2) / 2;
    }
    out.push_back(pic);
  }
  return true;
}

// The picture nearest the size asked for (a 0 side: any); the first for
// no size; ties go to the larger picture, then the deeper one.
const Picture &nearest(const std::vector<Picture> &pics, int cx, int cy) {
  if (!cx && !cy) return pics.front();
  const Picture *best = &pics.front();
  // The score sums the differences of the sides asked for. For 40 x 40, pictures of 32 and 48 both
  // score 16, and the tie goes to 48 for its larger area. On a full tie the earlier entry stays.
  auto score = [&](const Picture &p) {
    return (cx ? std::abs(p.width - cx) : 0) + (cy ? std::abs(p.height - cy) : 0);
  };
  for (const Picture &p : pics) {
    int s = score(p), b = score(*best);
    if (s < b ||
        (s == b && (p.width * p.height > best->width * best->height ||
                    (p.width * p.height == best->width * best->height && p.bits > best->bits))))
      best = &p;
  }
  return *best;
}

// Goes from the group directory to the best entry, then to that entry's own resource, and makes a
// colour and a mask bitmap from it. Both are brought to the wanted size before they are joined
// into an icon or cursor.
HICON loadIconOrCursor(HINSTANCE module, LPCSTR name, bool icon, int cx, int cy) {
  DWORD size = 0;
  const BYTE *dir = resourceData(module, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, &size);
  if (!dir) return nullptr;
  std::vector<Picture> pics;
  if (!readGroup(dir, size, icon ? kDirIcon : kDirCursor, pics)) return damaged<HICON__>();
  const Picture &pic = nearest(pics, cx, cy);
  // size is reused and from here on holds the picture's length, no longer the directory's.
  const BYTE *p = resourceData(module, MAKEINTRESOURCE(pic.id), icon ? RT_ICON : RT_CURSOR, &size);
  if (!p) return damaged<HICON__>();
  POINT hot{0, 0};
  if (!icon) {
    if (size < kHotSpotBytes) return damaged<HICON__>();
    hot = POINT{le::get16(p), le::get16(p + 2)};
    // A cursor's hot spot stands before its DIB. Pointer and size move together so that readDib
    // checks against the bytes that are really left.
    p += kHotSpotBytes;
    size -= kHotSpotBytes;
  }
  Dib d;
  if (!readDib(p, size, true, d)) return damaged<HICON__>();
  int w = cx ? cx : d.width, h = cy ? cy : d.rows;
  InfoStore maskInfo = maskFormat(d.width, d.rows);
  HBITMAP colour = sectionOf(d.format.info(), d.bits, d.bitsBytes());
  HBITMAP mask =
      sectionOf(maskInfo.info(), d.mask, static_cast<size_t>(rowBytes(d.width, 1) * d.rows));
  if (colour && mask && (w != d.width || h != d.rows)) {
    HBITMAP c2 = resizedSection(colour, d.format, d.width, d.rows, w, h);
    HBITMAP m2 = resizedSection(mask, maskInfo, d.width, d.rows, w, h);
    // The originals go whether or not the resizing worked. If either new bitmap is null, the check
    // below skips the icon and the other one is still deleted.
    DeleteObject(colour);
    DeleteObject(mask);
    colour = c2;
    mask = m2;
    // The hot spot scales with the picture: x = 8 in a width of 32 becomes 12 at 48. Multiplying
    // before dividing keeps the precision.
    hot.x = hot.x * w / d.width;
    hot.y = hot.y * h / d.rows;
  }
  HICON out = nullptr;
  if (colour && mask) {
    ICONINFO ii{icon ? TRUE : FALSE, static_cast<DWORD>(hot.x), static_cast<DWORD>(hot.y), mask,
                colour};
    out = CreateIconIndirect(&ii);
  }
  // Both bitmaps are deleted on success and on failure alike, since only the icon handle is
  // returned.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return out;
}

}  // namespace

HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, INT cx, INT cy, UINT flags) {
  if (!module || !name || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Bitmaps leave before the default size is applied, so LR_DEFAULTSIZE has no effect on them.
  if (type == IMAGE_BITMAP) return loadBitmap(module, name, cx, cy, flags);
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool icon = type == IMAGE_ICON;
  if (flags & LR_DEFAULTSIZE) {
    // Only a side given as 0 takes the system size; an explicit side is kept even with
    // LR_DEFAULTSIZE.
    if (!cx) cx = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
    if (!cy) cy = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
  }
  return loadIconOrCursor(module, name, icon, cx, cy);
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
  // Zero sides keep the picture's own size, and without LR_CREATEDIBSECTION the result is a device
  // bitmap at screen depth.
  return static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HICON LoadModuleIconA(HINSTANCE module, LPCSTR name) {
  // Zero sides with LR_DEFAULTSIZE select the system icon size, so the picture is chosen and
  // scaled for that.
  return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HCURSOR LoadModuleCursorA(HINSTANCE module, LPCSTR name) {
  return static_cast<HCURSOR>(LoadImageA(module, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

size_t PackedDibBitsOffset(const void *dib, size_t size) {
  Dib d;
  // The whole DIB must check out, pixels included, before an offset is given. Zero is unambiguous
  // as failure because a valid offset is at least the 40 header bytes.
  if (!dib || !readDib(static_cast<const BYTE *>(dib), size, false, d)) return 0;
  return static_cast<size_t>(d.bits - static_cast<const BYTE *>(dib));
}
