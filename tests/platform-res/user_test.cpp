// The window manager's resource calls: a null module names the standard
// cursors and icons, a module its own resources; menus are built from their
// templates item for item.
#include "data/platform-res/fixture_ids.h"
#include "platform-res/fixture.h"
#include "platform-res/pictures.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/user/winuser.h"

using fixture::Library;

namespace {

// GetIconInfo hands the caller two new bitmaps, so both are deleted before the point is returned.
// Failure gives (-1, -1), which no real hot spot equals, so a check against it fails instead of
// passing by chance.
POINT hotSpot(HICON icon) {
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return {-1, -1};
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  return {static_cast<LONG>(ii.xHotspot), static_cast<LONG>(ii.yHotspot)};
}

// A menu flattened to (depth, flags, id, text), as a template or as built.
struct Row {
  int depth;
  UINT flags, id;
  std::string text;
  bool operator==(const Row &o) const = default;
};

// Walks depth first: an item's row comes before the rows of its sub-menu, which are one deeper.
// The overload for built menus keeps the same order, so the two lists can be compared index by
// index.
void flatten(const MENU_TEMPLATE &items, int depth, std::vector<Row> &out) {
  for (const MENU_TEMPLATE_ITEM &i : items) {
    out.push_back({depth, i.flags, i.id, i.text});
    flatten(i.items, depth + 1, out);
  }
}

void flatten(HMENU menu, int depth, std::vector<Row> &out) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    if (sub) {
      // For an item with a sub-menu the state holds the flags in its low byte and the sub-menu's
      // item count in the next: 0x0310 is a popup of 3 items. Only the low byte goes into the row.
      EXPECT_EQ(state >> 8 & 0xFF, static_cast<UINT>(GetMenuItemCount(sub))) << text;
      out.push_back({depth, state & 0xFF, 0, text});
      flatten(sub, depth + 1, out);
    } else {
      UINT id = GetMenuItemID(menu, i);
      // A separator's id is written as 0, as is a popup's above, so that these rows can match the
      // template's.
      out.push_back({depth, state, state & MF_SEPARATOR ? 0 : id, text});
    }
  }
}

}  // namespace

TEST(UserResources, StandardPicturesForANullModuleTheModulesOwnOtherwise) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);  // shared
  EXPECT_EQ(UserCursorId(arrow), 32512u);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(IDCUR_CROSS)), nullptr);  // not a standard id

  Library lib("Fixture.DLL");
  // Counted before the module's two pictures are loaded; destroying both must bring the count back
  // here.
  LONG icons = GdiLiveIcons();
  HCURSOR cross = LoadCursorA(lib, MAKEINTRESOURCE(IDCUR_CROSS));
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(UserCursorId(cross), 0u);
  POINT hot = hotSpot(cross);
  EXPECT_EQ(hot.x, pictures::kCursorHotX);
  EXPECT_EQ(hot.y, pictures::kCursorHotY);
  EXPECT_EQ(LoadCursorA(lib, IDC_ARROW), nullptr);  // the module has none by that id
  HICON icon = LoadIconA(lib, MAKEINTRESOURCE(IDI_PICTURE));
  ASSERT_NE(icon, nullptr);
  hot = hotSpot(icon);
  // An icon's hot spot is its centre: 16 for a width of 32.
  EXPECT_EQ(hot.x, GetSystemMetrics(SM_CXICON) / 2);
  EXPECT_TRUE(DestroyIcon(cross));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(GdiLiveIcons(), icons);
}

TEST(UserResources, MenusAreBuiltItemForItem) {
  Library lib("Fixture.DLL");
  MENU_TEMPLATE decoded;
  ASSERT_TRUE(LoadMenuTemplate(lib, MAKEINTRESOURCE(IDR_MENU), &decoded));
  std::vector<Row> expected, built;
  flatten(decoded, 0, expected);
  HMENU menu = LoadMenuA(lib, MAKEINTRESOURCE(IDR_MENU));
  ASSERT_NE(menu, nullptr);
  flatten(menu, 0, built);
  EXPECT_TRUE(built == expected);
  // Names the rows that differ. It stops at the shorter list, so a missing or extra row is caught
  // by the whole comparison above.
  for (size_t i = 0; i < built.size() && i < expected.size(); ++i)
    EXPECT_TRUE(built[i] == expected[i])
        << i << ": " << built[i].flags << " " << built[i].id << " " << built[i].text;
  EXPECT_TRUE(DestroyMenu(menu));

  EXPECT_EQ(LoadMenuA(lib, MAKEINTRESOURCE(IDR_MENU + 1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}
