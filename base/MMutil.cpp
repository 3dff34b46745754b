/*
 * Gathers independent helpers: segment and line intersection, a cached font character set, a DLL
 * version query, and menu search and copying. FindMenuItemById and MergeMenu are thin entry points
 * over two recursive walkers, findInMenu and appendItems, which take sub-menus depth first. The
 * character set is the only state kept between calls; it is read from the configuration on demand
 * and held until reset.
 */
#include "base/MMutil.h"

#include "base/BAappConfig.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/winuser.h"

namespace {

constexpr int kFontCharacterSetEntry = 35;
constexpr BYTE kNotRead = 255;
BYTE g_fontCharacterSet = kNotRead;

// Longest item text a merge copies.
constexpr int kMaxItemText = 1024;
// GetMenuState: the item flags sit in the low byte; a popup's item count above.
constexpr UINT kMenuFlagsMask = 0xFFu;
constexpr UINT kStateUnreadable = static_cast<UINT>(-1);

// NotFound lets a parent menu go on with its remaining items; Broken ends the whole search at
// every level.
enum class Search { Found, NotFound, Broken };

Search findInMenu(HMENU menu, UINT id, HMENU *foundMenu, int32_t *position) {
  int count = GetMenuItemCount(menu);
  if (count < 0) return Search::Broken;
  // Going backwards, an id that occurs twice in a menu is reported at its higher position.
  for (int i = count - 1; i >= 0; i--) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // Must precede the popup test, since the all-ones value has the MF_POPUP bit set too.
    if (state == kStateUnreadable) return Search::Broken;
    if (state & MF_POPUP) {
      Search s = findInMenu(GetSubMenu(menu, i), id, foundMenu, position);
      if (s != Search::NotFound) return s;
    } else if (GetMenuItemID(menu, i) == id) {
      *foundMenu = menu;
      *position = i;
      return Search::Found;
    }
  }
  return Search::NotFound;
}

// Appends source's items to target in order, sub-menus copied as new popups.
bool appendItems(HMENU target, HMENU source) {
  int count = GetMenuItemCount(source);
  if (count < 0) return false;
  char text[kMaxItemText + 1];
  for (int i = 0; i < count; i++) {
    UINT state = GetMenuState(source, static_cast<UINT>(i), MF_BYPOSITION);
    if (state == kStateUnreadable) return false;
    text[0] = '\0';
    GetMenuStringA(source, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (state & MF_POPUP) {
      HMENU copy = CreatePopupMenu();
      if (!copy) return false;
      if (!appendItems(copy, GetSubMenu(source, i)) ||
          !InsertMenuA(target, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP,
                       reinterpret_cast<UINT_PTR>(copy), text)) {
        // Until it is inserted the copy belongs to no menu, so it must be destroyed here. Items
        // already appended to target stay there.
        DestroyMenu(copy);
        return false;
      }
    } else {
      // The low byte carries states such as checked and greyed over to the copy.
      UINT flags = (state & kMenuFlagsMask) | MF_STRING;
      if (state & MF_SEPARATOR) flags = MF_SEPARATOR;
      if (!AppendMenuA(target, flags, GetMenuItemID(source, i), text)) return false;
    }
  }
  return true;
}

}  // namespace

int32_t MMintersectSegmentLine(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4, double *x, double *y, double *t) {
  *x = 0;
  *y = 0;
  *t = 0;
  // For the segment (0,0)-(4,0) and the line through (1,-1) and (1,1), d = 2 x 4 - 0 = 8 and u =
  // (0 - 2 x -1) / 8 = 0.25, giving the point (1,0). A segment of zero length, or two equal line
  // points, also makes d zero.
  double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (d == 0) return 0;
  double u = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
  // Written as a negation so that a NaN is rejected too.
  if (!(u >= 0 && u <= 1)) return 0;
  *t = u;
  *x = x1 + (x2 - x1) * u;
  *y = y1 + (y2 - y1) * u;
  return 1;
}

int32_t LGisLogged(int32_t, int32_t) { return 0; }

BYTE MMgetFontCharacterSet(BYTE defaultValue) {
  // 255 doubles as the "not read" mark, so a configured 255 is looked up again on each call.
  if (g_fontCharacterSet == kNotRead)
    g_fontCharacterSet =
        static_cast<BYTE>(GetAppConfig()->GetInt(kFontCharacterSetEntry, defaultValue));
  return g_fontCharacterSet;
}

void MMresetFontCharacterSet(void) { g_fontCharacterSet = kNotRead; }

int32_t ComCtlGetDllVersion(LPCSTR libraryName, DLLVERSIONINFO *version) {
  if (!version) return 0;
  HMODULE library = LoadLibraryA(libraryName);
  if (!library) return 0;
  using DllGetVersionProc = HRESULT (*)(DLLVERSIONINFO *);
  FARPROC proc = GetProcAddress(library, "DllGetVersion");
  if (!proc) return 0;
  *version = DLLVERSIONINFO{};
  version->cbSize = sizeof *version;
  auto getVersion = reinterpret_cast<DllGetVersionProc>(reinterpret_cast<void (*)()>(proc));
  return getVersion(version) >= 0 ? 1 : 0;
}

int32_t FindMenuItemById(HMENU menu, UINT id, HMENU *foundMenu, int32_t *position) {
  HMENU found = nullptr;
  int32_t at = -1;
  Search s = menu ? findInMenu(menu, id, &found, &at) : Search::Broken;
  if (s != Search::Found) {
    found = nullptr;
    at = -1;
  }
  if (foundMenu) *foundMenu = found;
  if (position) *position = at;
  return s == Search::Found ? 1 : 0;
}

int32_t MergeMenu(HMENU target, HMENU source, int32_t) {
  int sourceCount = GetMenuItemCount(source);
  int targetCount = GetMenuItemCount(target);
  if (sourceCount < 0 || targetCount < 0) return 0;
  // An empty source adds no separator, and an empty target does not begin with one.
  if (sourceCount > 0 && targetCount > 0 && !AppendMenuA(target, MF_SEPARATOR, 0, nullptr))
    return 0;
  return appendItems(target, source) ? 1 : 0;
}
