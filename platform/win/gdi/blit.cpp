// Blits: a rectangle of a source picture onto the target through a ternary
// raster operation, stretched by nearest pixels when the sizes differ. Source
// pixels become target values once per blit (a table for indexed sources);
// one-bit device bitmaps take the device contexts' text and background
// colours, as the Windows layer defines.
#include <cstring>

#include "platform/win/gdi/painter.h"

namespace gdi {

namespace {

bool sameFormat(const Bitmap &a, const Bitmap &b) {
  if (a.bpp() != b.bpp() || a.monochrome() != b.monochrome()) return false;
  if (a.bpp() <= 8) return a.colors() == b.colors();
  return std::memcmp(a.masks(), b.masks(), sizeof(uint32_t) * 3) == 0;
}

// Column or row of the source for a target offset i of a span n wide taken
// from a source span m wide (nearest pixel centre).
int64_t sourceOffset(int64_t i, int64_t n, int64_t m) {
  if (n == m) return i;
  return static_cast<int64_t>((static_cast<__int128>(2 * i + 1) * m) / (2 * n));
}

}  // namespace

bool Painter::blit(const IntRect &dstLogical, Painter &src, const IntRect &srcLogical,
                   uint8_t rop3) {
  src.makeTarget();
  if (!src.target_) return ropUsesSource(rop3) ? false : (patBlt(dstLogical, rop3), true);
  Transform st = src.targetTransform();
  IntPoint s0 = st.map(srcLogical.left, srcLogical.top),
           s1 = st.map(srcLogical.right, srcLogical.bottom);
  BitmapPtr keep = src.target_;  // the source stays alive even if it is its own target
  return blitBitmap(dstLogical, *keep, IntRect{s0.x, s0.y, s1.x, s1.y}, rop3, src.state_.bkColor);
}

bool Painter::blitBitmap(const IntRect &dstLogical, const Bitmap &srcIn, const IntRect &srcRect,
                         uint8_t rop3, Rgb srcBk) {
  makeTarget();
  if (!target_) return false;
  Transform tt = targetTransform();
  IntPoint d0 = tt.map(dstLogical.left, dstLogical.top),
           d1 = tt.map(dstLogical.right, dstLogical.bottom);
  const int64_t dw = d1.x - d0.x, dh = d1.y - d0.y;
  const int64_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return true;
  // A negative extent runs back from its origin, which it includes.
  auto span = [](int64_t origin, int64_t size, int64_t &lo, int64_t &hi) {
    lo = size >= 0 ? origin : origin + size + 1;
    hi = size >= 0 ? origin + size : origin + 1;
  };
  IntRect D, S;
  span(d0.x, dw, D.left, D.right);
  span(d0.y, dh, D.top, D.bottom);
  span(srcRect.left, sw, S.left, S.right);
  span(srcRect.top, sh, S.top, S.bottom);
  if (!ropUsesSource(rop3)) {
    patBltTarget(D, rop3);
    return true;
  }
  const bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
  Region vis = Region::combine(Region::fromRect(D), effectiveClip(), Region::Op::And);
  if (vis.empty()) return true;
  Bitmap &t = *target_;

  // A source that is the target itself is read from a copy when the two
  // rectangles overlap.
  BitmapPtr copy;
  const Bitmap *srcp = &srcIn;
  if (&srcIn == &t && !S.intersected(D).empty()) {
    copy = srcIn.copy();
    if (!copy) return false;
    srcp = copy.get();
  }
  const Bitmap &s = *srcp;
  const IntRect srcBounds = s.bounds();

  // Source value -> target value.
  enum class Conv { Raw, Table, ToMono, Decode } conv;
  std::vector<uint32_t> table;
  uint32_t monoKey = 0;
  if (s.monochrome() && !t.monochrome()) {
    conv = Conv::Table;
    table = {t.encode(state_.textColor), t.encode(state_.bkColor)};
  } else if (t.monochrome() && !s.monochrome()) {
    conv = Conv::ToMono;
    monoKey = srcBk & 0xFFFFFF;
  } else if (sameFormat(s, t)) {
    conv = Conv::Raw;
  } else if (s.bpp() <= 8) {
    conv = Conv::Table;
    for (Rgb c : s.colors()) table.push_back(t.encode(c));
  } else {
    conv = Conv::Decode;
  }
  auto convert = [&](uint32_t v) -> uint32_t {
    switch (conv) {
      case Conv::Raw:
        return v;
      case Conv::Table:
        return v < table.size() ? table[v] : 0;
      case Conv::ToMono:
        return s.decode(v) == monoKey ? 1u : 0u;
      default:
        return t.encode(s.decode(v));
    }
  };
  const int64_t adw = std::llabs(dw), adh = std::llabs(dh), asw = std::llabs(sw),
                ash = std::llabs(sh);
  auto srcX = [&](int64_t x) {
    int64_t o = sourceOffset(x - D.left, adw, asw);
    return mirrorX ? S.right - 1 - o : S.left + o;
  };
  auto srcY = [&](int64_t y) {
    int64_t o = sourceOffset(y - D.top, adh, ash);
    return mirrorY ? S.bottom - 1 - o : S.top + o;
  };

  const uint32_t mask = t.valueMask();
  const bool plainCopy =
      rop3 == 0xCC && conv == Conv::Raw && adw == asw && !mirrorX && t.bpp() >= 8;
  // 24-bit pictures (bitmaps from resources) onto the 32-bit screen format:
  // each row's bytes packed into words, not decoded pixel by pixel.
  const bool packedCopy = rop3 == 0xCC && conv == Conv::Decode && adw == asw && !mirrorX &&
                          s.bpp() == 24 && t.bpp() == 32 && t.standardMasks();
  const bool usesPattern = ropUsesPattern(rop3);
  BrushSampler sample(state_.brush, state_, origin_, t);
  const int bytesPerPixel = t.bpp() / 8;
  for (const Region::Band &b : vis.bands()) {
    for (int32_t y = b.top; y < b.bottom; ++y) {
      int64_t sy = srcY(y);
      if (sy < 0 || sy >= srcBounds.bottom) continue;
      for (uint32_t k = 0; k < b.count; ++k) {
        const Region::Span &sp = vis.spans()[b.first + k];
        if (plainCopy || packedCopy) {
          int64_t x0 = sp.left, x1 = sp.right, sx0 = srcX(x0);
          // Keep to the source's columns.
          if (sx0 < 0) {
            x0 -= sx0;
            sx0 = 0;
          }
          if (sx0 + (x1 - x0) > srcBounds.right) x1 = x0 + (srcBounds.right - sx0);
          if (x0 >= x1) continue;
          const uint8_t *from = s.row(static_cast<int>(sy));
          uint8_t *to = t.row(y) + x0 * bytesPerPixel;
          if (plainCopy) {
            std::memmove(to, from + sx0 * bytesPerPixel,
                         static_cast<size_t>((x1 - x0) * bytesPerPixel));
            continue;
          }
          from += sx0 * 3;
          for (int64_t n = x1 - x0; n > 0; --n, from += 3, to += 4) {
            const uint32_t v = from[0] | (from[1] << 8) | (static_cast<uint32_t>(from[2]) << 16);
            std::memcpy(to, &v, sizeof v);
          }
          continue;
        }
        for (int32_t x = sp.left; x < sp.right; ++x) {
          int64_t sx = srcX(x);
          if (sx < 0 || sx >= srcBounds.right) continue;
          uint32_t sv = convert(s.get(static_cast<int>(sx), static_cast<int>(sy)));
          if (rop3 == 0xCC) {
            t.set(x, y, sv);
            continue;
          }
          uint32_t p = 0;
          if (usesPattern && !sample.at(x, y, p)) continue;
          t.set(x, y, applyRop3(rop3, p, sv, t.get(x, y)) & mask);
        }
      }
    }
  }
  return true;
}

}  // namespace gdi
