// A small drawing surface for pixel tests: a memory device context with a
// 32-bit top-down DIB section selected, and its pixels as rows of
// characters (one character per colour, from a legend) to compare with
// tables written in the test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"

class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : w_(width), h_(height) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bmp_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_),
                            nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
    if (fill != RGB(0, 0, 0)) clear(fill);  // a new section is black already
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t *bits() const { return bits_; }
  void clear(COLORREF c) {
    uint32_t v = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int i = 0; i < w_ * h_; ++i) bits_[i] = v;
  }
  COLORREF at(int x, int y) const {
    uint32_t v = bits_[y * w_ + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // Rows of characters: '.' white, '#' black, 'r' red, 'g' green, 'b' blue,
  // others from the extra legend, '?' for anything else.
  std::vector<std::string> rows(const std::map<COLORREF, char> &extra = {}) const {
    std::vector<std::string> out;
    for (int y = 0; y < h_; ++y) {
      std::string r;
      for (int x = 0; x < w_; ++x) r += charFor(at(x, y), extra);
      out.push_back(r);
    }
    return out;
  }
  // Number of pixels of a colour.
  int count(COLORREF c) const {
    const uint32_t v = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    int n = 0;
    for (int i = 0; i < w_ * h_; ++i) n += (bits_[i] & 0xFFFFFF) == v;
    return n;
  }
  // Bounding box of the pixels that differ from a colour (empty when none).
  RECT extent(COLORREF background) const {
    RECT r{w_, h_, 0, 0};
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (at(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right <= r.left) r = RECT{0, 0, 0, 0};
    return r;
  }

 private:
  static char charFor(COLORREF c, const std::map<COLORREF, char> &extra) {
    auto it = extra.find(c);
    if (it != extra.end()) return it->second;
    switch (c) {
      case RGB(255, 255, 255):
        return '.';
      case RGB(0, 0, 0):
        return '#';
      case RGB(255, 0, 0):
        return 'r';
      case RGB(0, 255, 0):
        return 'g';
      case RGB(0, 0, 255):
        return 'b';
      default:
        return '?';
    }
  }
  int w_, h_;
  uint32_t *bits_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Selects an object for one scope and deletes it afterwards.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  Selected(const Selected &) = delete;
  Selected &operator=(const Selected &) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_, old_;
};

// Live GDI objects of every kind, to check that a test gives back what it took.
struct LiveCounts {
  LONG pens = GdiLiveObjects(OBJ_PEN), brushes = GdiLiveObjects(OBJ_BRUSH),
       fonts = GdiLiveObjects(OBJ_FONT), bitmaps = GdiLiveObjects(OBJ_BITMAP),
       palettes = GdiLiveObjects(OBJ_PAL), regions = GdiLiveObjects(OBJ_REGION),
       dcs = GdiLiveObjects(OBJ_DC), icons = GdiLiveIcons();
  bool operator==(const LiveCounts &o) const {
    return pens == o.pens && brushes == o.brushes && fonts == o.fonts && bitmaps == o.bitmaps &&
           palettes == o.palettes && regions == o.regions && dcs == o.dcs && icons == o.icons;
  }
};
