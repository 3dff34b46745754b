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
