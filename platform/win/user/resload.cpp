// The window manager's resource calls: the standard cursors and icons are
// its own, a module's come from the resource loader; menus are built from
// their decoded templates.
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/user/winuser.h"

namespace {

// Appends the items to the menu; false (the menu partly filled, which the
// caller destroys) when a menu or item cannot be made.
bool appendItems(HMENU menu, const MENU_TEMPLATE &items) {
  for (const MENU_TEMPLATE_ITEM &item : items) {
    if (item.flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!sub) return false;
      // Appended first, so that destroying the parent frees it too.
      if (!AppendMenuA(menu, item.flags, reinterpret_cast<UINT_PTR>(sub), item.text.c_str())) {
        DestroyMenu(sub);
        return false;
      }
      if (!appendItems(sub, item.items)) return false;
    } else if (item.flags & MF_SEPARATOR) {
      if (!AppendMenuA(menu, item.flags, 0, nullptr)) return false;
    } else if (!AppendMenuA(menu, item.flags, item.id, item.text.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) {
  return module ? LoadModuleCursorA(module, name) : UserStandardCursor(name);
}

HICON LoadIconA(HINSTANCE module, LPCSTR name) {
  return module ? LoadModuleIconA(module, name) : UserStandardIcon(name);
}

HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
  MENU_TEMPLATE items;
  if (!LoadMenuTemplate(module, name, &items)) return nullptr;
  HMENU menu = CreateMenu();
  if (!menu) return nullptr;
  if (!appendItems(menu, items)) {
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}
