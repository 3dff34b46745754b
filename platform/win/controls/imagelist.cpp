// Image lists kept as 32-bit pixels and a byte mask per picture; drawing
// goes through a mask blit (AND) and a colour blit (OR) so that what lies
// under a transparent pixel stays.
#include "platform/win/controls/imagelist.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win/display/metrics.h"

// Keeps pictures of one size in ordinary memory and draws them through GDI. A new list joins a
// locked set of live handles, and a handle not found there gets the failure value. Bitmaps are
// read as top-down 32-bit pixels and cut into cells, icons are scaled to the cell size, and the
// results go into two vectors, pixels and masks. These must keep the same length and order,
// because one index reads both. Drawing turns a cell into two temporary bitmaps, blits them, and
// does the same again for an overlay.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 1;
  COLORREF background = CLR_NONE;
  // Indexed by overlay number, holding a picture index or -1. Slot 0 stays -1, since number 0 in
  // the drawing flags means no overlay.
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Per picture: cx*cy pixels 0x00RRGGBB, and cx*cy mask bytes (1: transparent).
  std::vector<std::vector<uint32_t>> pixels;
  // Filled with or without ILC_MASK; drawing and ImageList_GetIcon heed it only when that flag is
  // set.
  std::vector<std::vector<uint8_t>> masks;
};

namespace {

constexpr int kMaxSide = 4096;

// Made on first use, so a list created during another file's static initialisation finds the lock
// ready.
std::mutex &liveLock() {
  static std::mutex m;
  return m;
}
// A lookup compares handles without reading through them, so a stale pointer can be tested. Hold
// liveLock() around any use of the set.
std::set<HIMAGELIST> &live() {
  static std::set<HIMAGELIST> s;
  return s;
}

// The list behind a handle, or null for anything that is not a live list.
HIMAGELIST checked(HIMAGELIST list) {
  std::lock_guard<std::mutex> g(liveLock());
  return live().count(list) ? list : nullptr;
}

// A COLORREF has red in its low byte, so red and blue change places: 0x563412 becomes 0x123456.
// The top byte is dropped, so CLR_NONE cannot be told from white afterwards.
uint32_t rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A bitmap's pixels, top-down 0x00RRGGBB; false for a bad bitmap.
bool readBitmap(HBITMAP bmp, int *width, int *height, std::vector<uint32_t> *out) {
  BITMAP bm{};
  if (!bmp || !GetObjectA(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  if (bm.bmWidth > 65536 || bm.bmHeight > 65536) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for top-down rows, which puts pixel (x, y) at y * width + x.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  out->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines =
      GetDIBits(dc, bmp, 0, static_cast<UINT>(bm.bmHeight), out->data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != bm.bmHeight) return false;
  // The fourth byte can hold alpha. Clearing it lets the colour-key comparison and the != 0 mask
  // tests see colour alone.
  for (uint32_t &p : *out) p &= 0xFFFFFF;
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  return true;
}

// Cuts a bitmap (and its mask) into pictures; a mask pixel that is not
// black is transparent. Returns the pictures made.
bool cut(HIMAGELIST list, HBITMAP image, HBITMAP mask, std::vector<std::vector<uint32_t>> *pics,
         std::vector<std::vector<uint8_t>> *masks) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!readBitmap(image, &w, &h, &px)) return false;
  int mw = 0, mh = 0;
  std::vector<uint32_t> mpx;
  bool haveMask = mask && readBitmap(mask, &mw, &mh, &mpx);
  // Whole cells only: a width of 70 with cx 16 gives 4 pictures and drops 6 columns. A bitmap
  // narrower than cx gives 0, and so false.
  int count = w / list->cx;
  for (int n = 0; n < count; ++n) {
    std::vector<uint32_t> pic(static_cast<size_t>(list->cx) * list->cy, 0);
    std::vector<uint8_t> m(pic.size(), 0);
    for (int y = 0; y < list->cy; ++y)
      for (int x = 0; x < list->cx; ++x) {
        int sx = n * list->cx + x;
        size_t d = static_cast<size_t>(y) * list->cx + x;
        // Rows that a short bitmap lacks stay 0, which is black and opaque; rows beyond cy are
        // ignored.
        if (y < h) pic[d] = px[static_cast<size_t>(y) * w + sx];
        if (haveMask && y < mh && sx < mw) m[d] = mpx[static_cast<size_t>(y) * mw + sx] != 0;
      }
    pics->push_back(std::move(pic));
    masks->push_back(std::move(m));
  }
  return count > 0;
}

// A 32-bit DIB section of cx by cy, its pixels top-down.
HBITMAP dibOf(int cx, int cy, uint32_t **bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *p = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint32_t *>(p);
  return b;
}

// Mixes each channel by itself and rounds down: 200 with 100 at 25 percent gives (200 * 75 + 100 *
// 25) / 100 = 175.
uint32_t blend(uint32_t c, uint32_t with, int percent) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((with >> shift) & 0xFF);
    out |= static_cast<uint32_t>((a * (100 - percent) + b * percent) / 100) << shift;
  }
  return out;
}

// Blits two prepared cx by cy pictures: an AND mask (white keeps the
// screen) then the colour with OR.
void blitMasked(HDC dc, int x, int y, int cx, int cy, HBITMAP andBits, HBITMAP orBits) {
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, andBits);
  // The AND has to come first: it blackens the places the picture will fill, and the OR then puts
  // the colour there. Under a transparent pixel 0x123456 & 0xFFFFFF | 0 comes out unchanged.
  BitBlt(dc, x, y, cx, cy, mem, 0, 0, SRCAND);
  SelectObject(mem, orBits);
  BitBlt(dc, x, y, cx, cy, mem, 0, 0, SRCPAINT);
  // Both bitmaps must be out of the DC before the caller deletes them, as GDI does not delete a
  // selected bitmap.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Works out an AND value and an OR value for each destination pixel and passes both bitmaps to
// blitMasked. The index must be valid, and cx and cy must not exceed the list's size, because they
// bound the reads from the cell.
void drawOne(HIMAGELIST list, size_t index, HDC dc, int x, int y, int cx, int cy, COLORREF bk,
             COLORREF fg, UINT style) {
  const auto &pic = list->pixels[index];
  const auto &mask = list->masks[index];
  bool masked = (list->flags & ILC_MASK) != 0;
  // Masked pixels not transparent by this test are filled with bk. Without ILC_MASK the whole cell
  // is opaque.
  bool transparent = masked && ((style & ILD_TRANSPARENT) || bk == CLR_NONE);
  int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  uint32_t blendWith = rgbOf(fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : fg);
  if (fg == CLR_NONE) percent = 0;
  uint32_t *andPx = nullptr, *orPx = nullptr;
  HBITMAP andBmp = dibOf(cx, cy, &andPx), orBmp = dibOf(cx, cy, &orPx);
  if (!andBmp || !orBmp) {
    if (andBmp) DeleteObject(andBmp);
    if (orBmp) DeleteObject(orBmp);
    return;
  }
  for (int py = 0; py < cy; ++py)
    for (int px = 0; px < cx; ++px) {
      // Source rows have the list's width, destination rows the clipped one. With a 16 wide list
      // and cx 8, pixel (2, 1) reads element 18 and writes element 10.
      size_t s = static_cast<size_t>(py) * list->cx + px;
      size_t d = static_cast<size_t>(py) * cx + px;
      bool clear = masked && mask[s];
      if (style & ILD_MASK) {
        // The mask alone: black where the picture is, white where it is not.
        andPx[d] = 0;
        orPx[d] = clear ? 0xFFFFFF : 0;
        continue;
      }
      if (clear && transparent) {
        andPx[d] = 0xFFFFFF;
        orPx[d] = 0;
        continue;
      }
      uint32_t c = clear ? rgbOf(bk) : pic[s];
      // The background fill is left out of the blend and keeps its exact colour.
      if (percent && !clear) c = blend(c, blendWith, percent);
      andPx[d] = 0;
      orPx[d] = c;
    }
  blitMasked(dc, x, y, cx, cy, andBmp, orBmp);
  DeleteObject(andBmp);
  DeleteObject(orBmp);
}

}  // namespace

HIMAGELIST ImageList_Create(INT cx, INT cy, UINT flags, INT initial, INT grow) {
  if (cx < 1 || cy < 1 || cx > kMaxSide || cy > kMaxSide) return nullptr;
  auto *list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(1, grow);
  // The clamp bounds the space reserved up front, not the number of pictures the list may hold.
  list->pixels.reserve(static_cast<size_t>(std::clamp(initial, 0, 1024)));
  std::lock_guard<std::mutex> g(liveLock());
  live().insert(list);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard<std::mutex> g(liveLock());
    // Erasing under the lock decides which call deletes: a second one with the same handle finds
    // nothing and returns FALSE.
    if (!live().erase(list)) return FALSE;
  }
  delete list;
  return TRUE;
}

LONG ImageListLiveCount(void) {
  std::lock_guard<std::mutex> g(liveLock());
  return static_cast<LONG>(live().size());
}

INT ImageList_GetImageCount(HIMAGELIST list) {
  list = checked(list);
  return list ? static_cast<INT>(list->pixels.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, INT *cx, INT *cy) {
  list = checked(list);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

INT ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  list = checked(list);
  if (!list) return -1;
  std::vector<std::vector<uint32_t>> pics;
  std::vector<std::vector<uint8_t>> masks;
  // Cutting into local vectors first leaves the list unchanged when the bitmap cannot be used.
  if (!cut(list, image, mask, &pics, &masks)) return -1;
  INT first = static_cast<INT>(list->pixels.size());
  for (size_t i = 0; i < pics.size(); ++i) {
    list->pixels.push_back(std::move(pics[i]));
    list->masks.push_back(std::move(masks[i]));
  }
  return first;
}

INT ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  list = checked(list);
  if (!list) return -1;
  std::vector<std::vector<uint32_t>> pics;
  std::vector<std::vector<uint8_t>> masks;
  if (!cut(list, image, nullptr, &pics, &masks)) return -1;
  INT first = static_cast<INT>(list->pixels.size());
  uint32_t key = rgbOf(mask);
  for (size_t i = 0; i < pics.size(); ++i) {
    // Replaces the all-opaque mask that cut() makes without a mask bitmap. The match is exact, and
    // the pixel keeps its colour.
    for (size_t p = 0; p < pics[i].size(); ++p) masks[i][p] = pics[i][p] == key;
    list->pixels.push_back(std::move(pics[i]));
    list->masks.push_back(std::move(masks[i]));
  }
  return first;
}

BOOL ImageList_Replace(HIMAGELIST list, INT index, HBITMAP image, HBITMAP mask) {
  list = checked(list);
  if (!list || index < 0 || index >= static_cast<INT>(list->pixels.size())) return FALSE;
  std::vector<std::vector<uint32_t>> pics;
  std::vector<std::vector<uint8_t>> masks;
  if (!cut(list, image, mask, &pics, &masks)) return FALSE;
  // A true result from cut() means at least one picture; any further ones from a wide bitmap are
  // dropped.
  list->pixels[static_cast<size_t>(index)] = std::move(pics[0]);
  list->masks[static_cast<size_t>(index)] = std::move(masks[0]);
  return TRUE;
}

INT ImageList_ReplaceIcon(HIMAGELIST list, INT index, HICON icon) {
  list = checked(list);
  if (!list || index < -1 || index >= static_cast<INT>(list->pixels.size())) return -1;
  ICONINFO ii{};
  // GetIconInfo makes new bitmaps that the caller must delete, so later failures wait in ok until
  // both are released.
  if (!GetIconInfo(icon, &ii)) return -1;
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint32_t> colour, mask;
  bool ok = readBitmap(ii.hbmMask, &mw, &mh, &mask);
  if (ok && ii.hbmColor) {
    ok = readBitmap(ii.hbmColor, &w, &h, &colour);
  } else if (ok) {
    // A monochrome icon: the mask's upper half is the mask, the lower the picture.
    w = mw;
    h = mh / 2;
    // For a 32 by 64 mask, w and h are 32 and the picture starts at element 1024.
    colour.assign(mask.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(w) * h),
                  mask.end());
    mh = h;
  }
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (!ok) return -1;
  // Scaled to the list's size by nearest pixels.
  std::vector<uint32_t> pic(static_cast<size_t>(list->cx) * list->cy);
  std::vector<uint8_t> m(pic.size());
  for (int y = 0; y < list->cy; ++y)
    for (int x = 0; x < list->cx; ++x) {
      // Rounds down: with a 32 wide icon and a list of 16, x 5 reads column 10.
      int sx = x * w / list->cx, sy = y * h / list->cy;
      size_t d = static_cast<size_t>(y) * list->cx + x;
      pic[d] = colour[static_cast<size_t>(sy) * w + sx];
      // Where the mask is smaller than the colour bitmap, its last column or row serves for the
      // rest.
      int mx = std::min(sx, mw - 1), my = std::min(sy, mh - 1);
      m[d] = mask[static_cast<size_t>(my) * mw + mx] != 0;
    }
  // The list keeps no mask of its own without ILC_MASK: the masked pixels
  // show the icon's own colour (black).
  if (index == -1) {
    list->pixels.push_back(std::move(pic));
    list->masks.push_back(std::move(m));
    return static_cast<INT>(list->pixels.size()) - 1;
  }
  list->pixels[static_cast<size_t>(index)] = std::move(pic);
  list->masks[static_cast<size_t>(index)] = std::move(m);
  return index;
}

BOOL ImageList_Remove(HIMAGELIST list, INT index) {
  list = checked(list);
  if (!list) return FALSE;
  if (index == -1) {
    list->pixels.clear();
    list->masks.clear();
  } else if (index >= 0 && index < static_cast<INT>(list->pixels.size())) {
    list->pixels.erase(list->pixels.begin() + index);
    list->masks.erase(list->masks.begin() + index);
  } else {
    return FALSE;
  }
  // Overlays hold picture indices and must follow the shift: after picture 2 is removed, an
  // overlay on 2 becomes -1 and one on 5 becomes 4. ImageList_DrawEx relies on this, testing only
  // that the index is not negative.
  for (int &o : list->overlays)
    if (o == index || index == -1)
      o = -1;
    else if (o > index)
      --o;
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, INT index, UINT) {
  list = checked(list);
  if (!list || index < 0 || index >= static_cast<INT>(list->pixels.size())) return nullptr;
  const auto &pic = list->pixels[static_cast<size_t>(index)];
  const auto &m = list->masks[static_cast<size_t>(index)];
  bool masked = (list->flags & ILC_MASK) != 0;
  std::vector<uint32_t> colour(pic.size());
  // A monochrome mask with rows padded to 16 bits, as CreateBitmap takes.
  size_t stride = static_cast<size_t>((list->cx + 15) / 16) * 2;
  // A cx of 17 gives a stride of 4 bytes, 16 gives 2. The leftmost pixel is the high bit, so x 10
  // sets 0x20 in byte 1 of its row.
  std::vector<uint8_t> bits(stride * static_cast<size_t>(list->cy), 0);
  for (int y = 0; y < list->cy; ++y)
    for (int x = 0; x < list->cx; ++x) {
      size_t i = static_cast<size_t>(y) * list->cx + x;
      bool clear = masked && m[i];
      // An icon's colour is XORed onto the screen where its mask bit is set, so it must be black
      // there to change nothing.
      colour[i] = clear ? 0 : pic[i];
      if (clear)
        bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] |=
            static_cast<uint8_t>(0x80 >> (x % 8));
    }
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = CreateBitmap(list->cx, list->cy, 1, 32, colour.data());
  ii.hbmMask = CreateBitmap(list->cx, list->cy, 1, 1, bits.data());
  HICON icon = ii.hbmColor && ii.hbmMask ? CreateIconIndirect(&ii) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are freed whether or not the icon was made.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return icon;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  list = checked(list);
  if (!list) return CLR_NONE;
  COLORREF old = list->background;
  list->background = colour;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  list = checked(list);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, INT index, INT overlay) {
  list = checked(list);
  if (!list || overlay < 1 || overlay > 15 || index < 0 ||
      index >= static_cast<INT>(list->pixels.size()))
    return FALSE;
  list->overlays[overlay] = index;
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, INT index, HDC dc, INT x, INT y, INT dx, INT dy,
                      COLORREF background, COLORREF foreground, UINT style) {
  list = checked(list);
  if (!list || !dc || index < 0 || index >= static_cast<INT>(list->pixels.size())) return FALSE;
  // A size can clip but not enlarge: with a 16 wide list, dx 8 draws 8 columns and dx 40 draws 16.
  // drawOne depends on this limit.
  int cx = dx > 0 ? std::min(dx, list->cx) : list->cx;
  int cy = dy > 0 ? std::min(dy, list->cy) : list->cy;
  COLORREF bk = background == CLR_DEFAULT ? list->background : background;
  drawOne(list, static_cast<size_t>(index), dc, x, y, cx, cy, bk, foreground, style);
  UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
  // The overlay goes on after the picture, transparent and unblended, even when the picture itself
  // is blended.
  if (overlay && !(style & ILD_MASK) && list->overlays[overlay] >= 0)
    drawOne(list, static_cast<size_t>(list->overlays[overlay]), dc, x, y, cx, cy, CLR_NONE,
            CLR_NONE, ILD_TRANSPARENT);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, INT index, HDC dc, INT x, INT y, UINT style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
