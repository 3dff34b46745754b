// The system's standard cursors and icons: shared objects made on first use
// and never destroyed. Cursors and icons loaded from resources come from the
// resource loader.
#include <map>
#include <mutex>

#include "platform/win/gdi/object.h"
#include "platform/win/user/window.h"

namespace {

constexpr int kSide = 32;
constexpr UINT kFirstCursor = 32512, kLastCursor = 32651;

struct Standard {
  std::mutex lock;
  std::map<UINT, HICON> cursors, icons;
  std::map<HICON, UINT> ids;
};

Standard &standard() {
  static auto *s = new Standard();
  return *s;
}

// A blank picture: the presenter draws the shape of a standard cursor from
// its id; an icon's picture is the application's to give.
HICON make(UINT id, bool icon) {
  auto o = std::make_shared<gdi::IconObject>();
  o->isIcon = icon ? TRUE : FALSE;
  o->mask = gdi::Bitmap::create(kSide, kSide, 1);
  if (!o->mask) return nullptr;
  const gdi::Rgb mono[2] = {0x000000, 0xFFFFFF};
  o->mask->setColors(mono, 2);
  for (int y = 0; y < kSide; ++y) o->mask->fillSpan(y, 0, kSide, 1);  // all transparent
  o->color = gdi::Bitmap::create(kSide, kSide, 32);
  if (!o->color) return nullptr;
  // Arrows point with their tip, the rest with their centre.
  bool tip = id == 32512 || id == 32650 || id == 32651 || id == 32649;
  o->hotX = tip ? 0 : kSide / 2;
  o->hotY = tip ? 0 : kSide / 2;
  gdi::makeStock(o);
  return static_cast<HICON>(o->handle);
}

HICON lookup(LPCSTR name, bool icon) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (icon ? (id < 32512 || id > 32517) : (id < kFirstCursor || id > kLastCursor)) return nullptr;
  Standard &s = standard();
  std::lock_guard<std::mutex> g(s.lock);
  auto &table = icon ? s.icons : s.cursors;
  auto it = table.find(id);
  if (it != table.end()) return it->second;
  HICON h = make(id, icon);
  if (!h) return nullptr;
  table[id] = h;
  if (!icon) s.ids[h] = id;
  return h;
}

}  // namespace

HCURSOR UserStandardCursor(LPCSTR id) { return lookup(id, false); }
HICON UserStandardIcon(LPCSTR id) { return lookup(id, true); }

UINT UserCursorId(HCURSOR cursor) {
  Standard &s = standard();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.ids.find(cursor);
  return it == s.ids.end() ? 0 : it->second;
}

namespace user {

bool cursorPicture(HCURSOR cursor, display::CursorPicture *out) {
  auto icon = gdi::lookupAs<gdi::IconObject>(cursor, gdi::Kind::Icon);
  if (!icon || !icon->mask) return false;
  const gdi::Bitmap &mask = *icon->mask;
  // Without a colour picture the mask is twice as high: AND above, XOR below.
  const bool mono = !icon->color;
  const int width = mask.width(), height = mono ? mask.height() / 2 : mask.height();
  if (width <= 0 || height <= 0) return false;
  if (!mono && (icon->color->width() < width || icon->color->height() < height)) return false;
  constexpr uint32_t kOpaque = 0xFF000000u, kWhite = 0xFFFFFF;
  out->width = width;
  out->height = height;
  out->hotX = static_cast<int32_t>(icon->hotX);
  out->hotY = static_cast<int32_t>(icon->hotY);
  out->argb.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (mask.get(x, y)) continue;  // the screen shows through
      uint32_t rgb = mono ? (mask.get(x, y + height) ? kWhite : 0)
                          : icon->color->decode(icon->color->get(x, y)) & kWhite;
      out->argb[static_cast<size_t>(y) * width + x] = kOpaque | rgb;
    }
  return true;
}

}  // namespace user
