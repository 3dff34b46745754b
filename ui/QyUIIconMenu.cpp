/*
 * Turns an existing menu tree into owner-drawn entries with icons and styled text, and draws them.
 * MakeOwnerDraw stores a CQyUIMenuItem pointer as each converted entry's item data; the later
 * lookups, measuring and drawing read that pointer back from the menu and check it against a set
 * of live items before using it. The root menu holds the items, the sub-menu objects and the icon
 * list, so sub-menus pass their drawing to it. Icons are matched to entries through that item
 * data, so MakeOwnerDraw has to run before LoadToolBarIcons. The theme probe picks one of two
 * drawing styles and caches its answer.
 */
#include "ui/QyUIIconMenu.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <set>
#include <string>

#include "platform/mfc/afxdll.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/restemplate.h"

namespace {

// Item data pointers handed out and not yet deleted.
std::set<const void *> &liveItems() {
  // Created on first use, so an item built during static initialisation finds it ready. The set
  // has no lock: items must be created, looked up and deleted on one thread.
  static std::set<const void *> items;
  return items;
}

// Compares the address before any use of it, so item data that some other code put into a menu
// yields null and is never dereferenced.
CQyUIMenuItem *itemOf(ULONG_PTR data) {
  void *p = reinterpret_cast<void *>(data);
  return CQyUIMenuItem::IsLive(p) ? static_cast<CQyUIMenuItem *>(p) : nullptr;
}

CString loadString(UINT id) {
  CString s;
  if (id) s.LoadString(id);
  return s;
}

constexpr int kBoldWeight = 700;
// Text inset after the icon column, and the accelerator's room.
constexpr int kTextInset = 4;
// The classic style's icon box: the icon plus a frame on each side.
constexpr int kClassicBoxPad = 4;
// Themed fills: hot items, checked hot items, checked idle items.
constexpr double kHotLighten = 0.7;
constexpr double kCheckedHotLighten = 0.55;
constexpr double kCheckedLighten = 0.85;
constexpr double kClassicCheckedLighten = 0.6;
// The grey a toolbar bitmap uses for its button face.
constexpr COLORREF kToolbarGrey = RGB(192, 192, 192);
// comctl32's major version from which themes can be active.
constexpr DWORD kThemedComCtlMajor = 6;
constexpr char kThemeLibrary[] = "UxTheme.dll";

// The menu font of the non-client metrics, bold or italic as asked.
HFONT createMenuFont(const CQyUIMenuItem *item) {
  // The caller owns the font and must select it out of the device context before deleting it.
  // Measuring and drawing both take their font from here, so the measured width fits the drawn
  // text, bold included.
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  LOGFONTA font = ncm.lfMenuFont;
  if (item && (item->m_kind & CQyUIMenuItem::StyleBold)) font.lfWeight = kBoldWeight;
  if (item && (item->m_kind & CQyUIMenuItem::StyleItalic)) font.lfItalic = TRUE;
  return CreateFontIndirectA(&font);
}

// The main window, else the desktop, whose device context is the screen's
// (null asks GetDC for it).
HWND referenceWindow() {
  CWnd *main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

void fill(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void frame(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// A one-pixel frame: top and left in one colour, bottom and right in another.
void frame3d(HDC dc, const RECT &r, COLORREF topLeft, COLORREF bottomRight) {
  // FillRect leaves out the right and bottom edges. The two top-left strips stop one pixel short,
  // so the top right and bottom left corners take the second colour: in a 20 x 19 box at 0,0 these
  // are the pixels (19,0) and (0,18).
  fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

// Seven vertical strokes, each from its start down to (excluding) its end;
// pen 1 makes every stroke one pixel shorter.
void drawCheckMark(HDC dc, int x, int y, int pen, COLORREF colour) {
  // With pen 0 the mark covers 7 x 7 pixels from x,y; its lowest point is the third column, rows y
  // + 4 to y + 6.
  static const int kStrokes[7][2] = {{2, 5}, {3, 6}, {4, 7}, {3, 6}, {2, 5}, {1, 4}, {0, 3}};
  HPEN p = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, p);
  for (int k = 0; k < 7; k++) {
    MoveToEx(dc, x + k, y + kStrokes[k][0], nullptr);
    LineTo(dc, x + k, y + kStrokes[k][1] - pen);
  }
  SelectObject(dc, old);
  DeleteObject(p);
}

void drawSeparator(HDC dc, RECT r, COLORREF background) {
  fill(dc, r, background);
  // The line goes to the middle of the item: the 3 pixels MeasureItem gives a separator put it one
  // pixel below the top.
  r.top += (r.bottom - r.top) / 2;
  DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
}

// Counts characters, not bytes, of a UTF-8 text.
int characterCount(const CString &text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: of the two bytes C3 A9, C3
  // counts and A9 does not, which makes one character.
  int n = 0;
  for (const char *p = text; *p; p++)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) n++;
  return n;
}

// False when the menu has no such item; the output is then left untouched, so callers set it to 0
// first.
bool itemData(HMENU menu, UINT item, BOOL byPosition, ULONG_PTR *data) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  if (!GetMenuItemInfoA(menu, item, byPosition, &info)) return false;
  *data = info.dwItemData;
  return true;
}

// The toolbar image drawn over the button face into a bitmap compatible with
// the reference device; the device's rendering of the toolbar grey becomes
// the button face. Null on failure.
HBITMAP copyIconToBitmap(HDC reference, HIMAGELIST images, int index, int cx, int cy) {
  HDC mem = CreateCompatibleDC(reference);
  HBITMAP bitmap = CreateCompatibleBitmap(reference, cx, cy);
  // Either of the two may have failed alone, so each is released on its own.
  if (!mem || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    return nullptr;
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  HGDIOBJ old = SelectObject(mem, bitmap);
  fill(mem, RECT{0, 0, cx, cy}, face);
  if (HICON icon = ImageList_GetIcon(images, index, ILD_NORMAL)) {
    DrawIconEx(mem, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  // The device's grey: what a fill of the toolbar grey reads back as.
  HDC probe = CreateCompatibleDC(reference);
  HBITMAP probeBitmap = CreateCompatibleBitmap(reference, cx, cy);
  COLORREF grey = kToolbarGrey;
  if (probe && probeBitmap) {
    HGDIOBJ oldProbe = SelectObject(probe, probeBitmap);
    fill(probe, RECT{0, 0, cx, cy}, kToolbarGrey);
    // A display with fewer colours may store the grey as a slightly different value, and only that
    // value would match in the loop below. If the probe cannot be made, the nominal grey is used.
    grey = GetPixel(probe, 1, 1);
    SelectObject(probe, oldProbe);
  }
  if (probeBitmap) DeleteObject(probeBitmap);
  if (probe) DeleteDC(probe);
  // LoadToolBarIcons adds this bitmap with the button face as its mask colour, so each pixel
  // changed here becomes transparent in the menu.
  for (int y = 0; y < cy; y++)
    for (int x = 0; x < cx; x++)
      if (GetPixel(mem, x, y) == grey) SetPixel(mem, x, y, face);
  // The bitmap must be out of the device context before it is handed on: the caller adds it to an
  // image list and deletes it, and neither works on a selected bitmap.
  SelectObject(mem, old);
  DeleteDC(mem);
  return bitmap;
}

// What both drawing styles start from: our item, and the state with a grey
// item never selected.
struct DrawRequest {
  const CQyUIMenuItem *item = nullptr;
  HDC dc = nullptr;
  RECT rc{};
  bool grey = false, selected = false, checked = false;
};

bool readRequest(LPDRAWITEMSTRUCT dis, DrawRequest &q) {
  q.item = itemOf(dis->itemData);
  // Item data that is not ours ends the request here, and both drawing styles then paint nothing.
  if (!q.item) return false;
  q.dc = dis->hDC;
  q.rc = dis->rcItem;
  q.grey = (dis->itemState & ODS_GRAYED) != 0;
  q.selected = !q.grey && (dis->itemState & ODS_SELECTED) != 0;
  q.checked = (dis->itemState & ODS_CHECKED) != 0;
  return true;
}

}  // namespace

// --- items ---------------------------------------------------------------------------

CQyUIMenuItem::CQyUIMenuItem() { liveItems().insert(this); }

// From here on itemOf answers null for this address, even if a menu still holds it. The sub-list
// is not deleted here; the list holding the item does that.
CQyUIMenuItem::~CQyUIMenuItem() { liveItems().erase(this); }

bool CQyUIMenuItem::IsLive(const void *p) { return p && liveItems().count(p) != 0; }

void CQyUIMenuItem::SetCommand(UINT commandId, UINT stringId) {
  SetCommandText(commandId, loadString(stringId));
}

void CQyUIMenuItem::SetCommandText(UINT commandId, const char *text) {
  // setKind replaces the low byte and keeps the style bits, so an item made bold or italic earlier
  // stays so when its text is set. SetSeparator, by contrast, clears them.
  setKind(KindCommand);
  m_commandId = commandId;
  m_text = text ? text : "";
}

void CQyUIMenuItem::SetCheckCommand(UINT commandId, UINT stringId) {
  setKind(KindCheckCommand);
  m_commandId = commandId;
  m_text = loadString(stringId);
}

void CQyUIMenuItem::SetTitleId(UINT stringId) { SetTitle(loadString(stringId)); }

void CQyUIMenuItem::SetTitle(const char *text) {
  setKind(KindTitle);
  m_commandId = 0;
  m_text = text ? text : "";
}

void CQyUIMenuItem::SetPopup(const char *text, CQyUIMenuItemList *subList) {
  setKind(KindPopup);
  m_commandId = 0;
  m_text = text ? text : "";
  // The list that holds this item will delete the sub-list with it, so the sub-list must come from
  // new and belong to a single popup item.
  m_subList = subList;
  if (subList) subList->m_ownerItem = this;
}

void CQyUIMenuItem::SetPopupId(UINT stringId, CQyUIMenuItemList *subList) {
  SetPopup(loadString(stringId), subList);
}

void CQyUIMenuItem::SetBold(BOOL bold) {
  if (bold)
    m_kind |= StyleBold;
  else
    m_kind &= ~static_cast<uint32_t>(StyleBold);
}

uint32_t CQyUIMenuItem::SetItalic(BOOL italic) {
  if (italic)
    m_kind |= StyleItalic;
  else
    m_kind &= ~static_cast<uint32_t>(StyleItalic);
  return m_kind;
}

// The list deletes the item later, so it must come from new and be added once, to one list. Null
// is ignored.
void CQyUIMenuItemList::Add(CQyUIMenuItem *item) {
  if (!item) return;
  m_items.AddTail(item);
  item->m_ownerList = this;
}

void CQyUIMenuItemList::RemoveAll() {
  while (!m_items.IsEmpty()) {
    auto *item = static_cast<CQyUIMenuItem *>(m_items.RemoveHead());
    // Deleting the sub-list runs its own RemoveAll, so a whole model goes recursively from its top
    // list.
    delete item->m_subList;
    item->m_subList = nullptr;
    item->m_ownerList = nullptr;
    delete item;
  }
}

// With S for a separator, the list S A S S B S becomes A S B: the first S and the repeated one go
// in the loop, the last one after it.
void CQyUIMenuItemList::TrimSeparators() {
  bool afterSeparator = true;  // a separator first in the list goes too
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    // GetNext moves pos on to the following node, so the current node is remembered here and can
    // be removed without upsetting the walk.
    POSITION at = pos;
    auto *item = static_cast<CQyUIMenuItem *>(m_items.GetNext(pos));
    if (item->IsSeparator()) {
      if (afterSeparator) {
        m_items.RemoveAt(at);
        delete item->m_subList;
        delete item;
        continue;
      }
      afterSeparator = true;
    } else {
      afterSeparator = false;
      if (item->m_subList) item->m_subList->TrimSeparators();
    }
  }
  // The loop leaves no two separators in a row, so removing one from the tail is enough. The list
  // may be empty by now, which has to be ruled out before GetTail.
  if (!m_items.IsEmpty() && static_cast<CQyUIMenuItem *>(m_items.GetTail())->IsSeparator()) {
    auto *last = static_cast<CQyUIMenuItem *>(m_items.RemoveTail());
    delete last->m_subList;
    delete last;
  }
}

// --- theme probe ----------------------------------------------------------------------

QyUIthemeApi *QyUIgetThemeApi() {
  static QyUIthemeApi api;
  return &api;
}

void QyUIloadThemeLibrary() {
  QyUIthemeApi *api = QyUIgetThemeApi();
  // A second call keeps the loaded module; after a failed load the next call tries again.
  if (!api->m_module) api->m_module = LoadLibraryA(kThemeLibrary);
}

void QyUIresetThemeApi() {
  QyUIthemeApi *api = QyUIgetThemeApi();
  if (api->m_module) FreeLibrary(api->m_module);
  api->m_module = nullptr;
  // Without this the next IsThemeActive would repeat the answer found for the old module.
  api->m_themeActive = -1;
  QyUIloadThemeLibrary();
}

// Load the theme library before the first call: with no module the answer is 0, and that is cached
// until QyUIresetThemeApi. Themes count as active when comctl32 reports major version 6 and
// IsAppThemed says yes; a failure on the way gives 0.
BOOL QyUIthemeApi::IsThemeActive() {
  if (m_themeActive >= 0) return m_themeActive;
  DWORD major = 0;
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    using DllGetVersionProc = HRESULT (*)(DLLVERSIONINFO *);
    if (FARPROC proc = GetProcAddress(comctl, "DllGetVersion")) {
      DLLVERSIONINFO info{};
      info.cbSize = sizeof info;
      if (reinterpret_cast<DllGetVersionProc>(reinterpret_cast<void (*)()>(proc))(&info) >= 0)
        major = info.dwMajorVersion;
    }
    FreeLibrary(comctl);
  }
  m_themeActive = 0;
  if (major == kThemedComCtlMajor && m_module) {
    using IsAppThemedProc = BOOL (*)();
    if (FARPROC proc = GetProcAddress(m_module, "IsAppThemed"))
      m_themeActive =
          reinterpret_cast<IsAppThemedProc>(reinterpret_cast<void (*)()>(proc))() ? 1 : 0;
  }
  return m_themeActive;
}

void QyUIthemeApi::EnableThemeDialogTexture(HWND wnd, DWORD flags) {
  if (!m_module) return;
  using EnableProc = HRESULT (*)(HWND, DWORD);
  if (FARPROC proc = GetProcAddress(m_module, "EnableThemeDialogTexture"))
    reinterpret_cast<EnableProc>(reinterpret_cast<void (*)()>(proc))(wnd, flags);
}

// --- icon menu ------------------------------------------------------------------------

CQyUIIconMenu::CQyUIIconMenu(CQyUIIconMenu *root) : m_root(root) {}

// The menu handles go first, while the items still exist. m_items is a member and is destroyed
// after this body, so no menu of the tree is left holding a pointer to a deleted item.
CQyUIIconMenu::~CQyUIIconMenu() { DestroyOwnedMenus(); }

// The recursion changes the argument but not the object: items and sub-menu objects at every depth
// are collected in the root this was called on.
BOOL CQyUIIconMenu::MakeOwnerDraw(CQyUIIconMenu *menu) {
  if (!menu) return FALSE;
  HMENU h = menu->m_hMenu;
  // An invalid handle gives -1, so the loop does not run and the answer is TRUE.
  int count = ::GetMenuItemCount(h);
  for (int pos = 0; pos < count; pos++) {
    const UINT at = static_cast<UINT>(pos);
    CString text;
    // The text has to be read before ModifyMenu turns the entry into an owner-drawn one, which has
    // no string of its own. Measuring, drawing and the menu keys use the copy kept in the item.
    menu->GetMenuString(at, text, MF_BYPOSITION);
    auto *item = new (std::nothrow) CQyUIMenuItem;
    if (!item) return FALSE;
    item->m_menu = menu;
    // Handed to the list before anything else can fail, so an early return does not leak it.
    m_items.Add(item);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_STATE;
    ::GetMenuItemInfoA(h, at, TRUE, &info);
    // The MFS_ state bits have the values of the matching MF_ flags, so a grey or checked entry
    // stays so after the change.
    const UINT byPosition = info.fState | MF_BYPOSITION | MF_OWNERDRAW;
    // With MF_OWNERDRAW the last argument of ModifyMenu is stored as the entry's item data instead
    // of being read as text.
    const auto data = reinterpret_cast<LPCSTR>(item);
    if (HMENU sub = ::GetSubMenu(h, pos)) {
      item->m_kind = CQyUIMenuItem::KindPopup;
      // With m_ownerDrawPopups off, popups directly in the top menu keep their system look and get
      // no item data; those in deeper menus are converted regardless, and the sub-menu's contents
      // are converted in both cases.
      item->m_text = text;
      // The entry keeps its sub-menu: only its type and data change.
      if (m_ownerDrawPopups || menu->m_root) ::ModifyMenuA(h, at, byPosition, 0, data);
      auto *child = new (std::nothrow) CQyUIIconMenu(this);
      if (!child) return FALSE;
      // Parents are appended before the recursion adds their children, an order DestroyOwnedMenus
      // relies on.
      m_subMenus.AddTail(child);
      child->Attach(sub);
      if (!MakeOwnerDraw(child)) return FALSE;
    } else if (info.fType & MFT_SEPARATOR) {
      item->m_kind = CQyUIMenuItem::KindSeparator;
      // Still a separator to the menu: never selected, skipped by the keys.
      ::ModifyMenuA(h, at, MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR, 0, data);
    } else {
      item->m_kind = CQyUIMenuItem::KindCommand;
      item->m_commandId = ::GetMenuItemID(h, pos);
      item->m_text = text;
      ::ModifyMenuA(h, at, byPosition, item->m_commandId, data);
    }
  }
  return TRUE;
}

// Call this on the root, since sub-menus draw through it and the icon indices set here refer to
// its image list. It can be called for several toolbars; the first one to supply an icon for a
// command wins.
BOOL CQyUIIconMenu::LoadToolBarIcons(UINT toolbarId) {
  // The list is created once and shared by later calls. A failed creation leaves the state at -1,
  // so the next call tries again.
  if (m_imageListState < 0) {
    if (!m_imageList.Create(m_iconWidth, m_iconHeight, ILC_COLORDDB | ILC_MASK, 1, 1)) return FALSE;
    m_imageListState = 0;
  }
  LPCSTR name = MAKEINTRESOURCEA(toolbarId);
  TOOLBAR_TEMPLATE toolbar;
  if (!LoadToolbarTemplate(AfxFindResourceHandle(name, RT_TOOLBAR), name, &toolbar)) return FALSE;
  HBITMAP strip = LoadBitmapA(AfxFindResourceHandle(name, RT_BITMAP), name);
  if (!strip) return FALSE;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The strip is cut at the menu's icon width but the toolbar's own height; copyIconToBitmap then
  // scales each image to the menu's icon size.
  HIMAGELIST images = ImageList_Create(m_iconWidth, toolbar.height, ILC_COLORDDB | ILC_MASK,
                                       static_cast<int>(toolbar.ids.size()), 1);
  if (!images || ImageList_AddMasked(images, strip, face) < 0) {
    if (images) ImageList_Destroy(images);
    DeleteObject(strip);
    return FALSE;
  }
  DeleteObject(strip);

  HWND reference = referenceWindow();
  HDC dc = GetDC(reference);
  int separators = 0;
  for (size_t button = 0; button < toolbar.ids.size(); button++) {
    const UINT command = toolbar.ids[button];
    if (command == 0) {
      separators++;
      continue;
    }
    // A lookup by command also searches the sub-menus, so one call on the root reaches the whole
    // tree. Commands absent from it are skipped.
    if (::GetMenuState(m_hMenu, command, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
    ULONG_PTR data = 0;
    if (!itemData(m_hMenu, command, FALSE, &data)) continue;
    CQyUIMenuItem *item = itemOf(data);
    if (!item || item->m_iconIndex >= 0) continue;
    // Separators take a place among the ids but have no image in the strip. For the ids 10, 0, 20
    // the last button is number 2 with one separator before it, so its image is 1.
    const int image = static_cast<int>(button) - separators;
    if (image >= ImageList_GetImageCount(images)) continue;  // a bitmap short of images
    HBITMAP bitmap = copyIconToBitmap(dc, images, image, m_iconWidth, m_iconHeight);
    if (!bitmap) continue;
    // The image list keeps its own copy, so the bitmap can be deleted at once. If adding fails,
    // the item simply stays without an icon.
    int index = ImageList_AddMasked(m_imageList.m_hImageList, bitmap, face);
    DeleteObject(bitmap);
    if (index >= 0) item->m_iconIndex = index;
  }
  ReleaseDC(reference, dc);
  ImageList_Destroy(images);
  return TRUE;
}

BOOL CQyUIIconMenu::GetItemText(UINT item, CString &text, BOOL byPosition) {
  ULONG_PTR data = 0;
  if (!itemData(m_hMenu, item, byPosition, &data)) return FALSE;
  CQyUIMenuItem *entry = itemOf(data);
  if (!entry) return FALSE;
  text = entry->m_text;
  return TRUE;
}

BOOL CQyUIIconMenu::SetItemBold(UINT item, BOOL byPosition) {
  ULONG_PTR data = 0;
  if (!itemData(m_hMenu, item, byPosition, &data)) return FALSE;
  if (CQyUIMenuItem *entry = itemOf(data)) entry->SetBold(TRUE);
  return TRUE;
}

LRESULT CQyUIIconMenu::FindMenuChar(UINT ch, UINT flags, CMenu *menu) {
  if (!(flags & MF_POPUP) || !menu || !menu->m_hMenu) return 0;
  // Both sides are lowered before comparing: the key F looks for "&f", which is found in "&File"
  // once that has become "&file".
  std::string key = "&";
  key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int count = ::GetMenuItemCount(menu->m_hMenu);
  for (int pos = 0; pos < count; pos++) {
    ULONG_PTR data = 0;
    if (!itemData(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &data)) continue;
    CQyUIMenuItem *entry = itemOf(data);
    if (!entry) continue;
    std::string text(entry->m_text);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find(key) != std::string::npos) return MAKELRESULT(pos, MNC_EXECUTE);
  }
  return 0;
}

// A sub-menu measures with its own icon sizes and gap but is drawn with the root's, so these
// values must be kept equal across the tree.
void CQyUIIconMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (!mis) return;
  const CQyUIMenuItem *item = itemOf(mis->itemData);
  if (item && item->IsSeparator()) {
    // No width of its own, so a separator never widens the menu.
    mis->itemWidth = 0;
    mis->itemHeight = 3;
    return;
  }
  int textWidth = 0;
  if (item && !item->m_text.IsEmpty()) {
    HWND reference = referenceWindow();
    HDC dc = GetDC(reference);
    HFONT font = createMenuFont(item);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only enlarges the rectangle to fit the text and draws nothing.
    DrawTextA(dc, item->m_text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(reference, dc);
    // Adds room for about three average characters. Ten characters measuring 97 pixels give w =
    // 100 and 100 + 3 x 10 = 130; with the default icon, gap and inset the item is 130 + 16 + 6 +
    // 4 = 156 wide.
    const int w = (r.right - r.left) + 3;
    textWidth = w + 3 * (w / std::max(1, characterCount(item->m_text)));
  }
  mis->itemWidth = static_cast<UINT>(textWidth + m_iconWidth + m_gap + kTextInset);
  // With the default sizes the height is at least 15 + 6 = 21 pixels, or the system's menu height
  // if that is greater.
  mis->itemHeight = static_cast<UINT>(std::max(GetSystemMetrics(SM_CYMENU), m_iconHeight + m_gap));
}

void CQyUIIconMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  // The icon indices in the items are valid in the root's image list, so a sub-menu must not draw
  // them itself.
  if (m_root) {
    m_root->DrawItem(dis);
    return;
  }
  if (QyUIgetThemeApi()->IsThemeActive())
    DrawItemThemed(dis);
  else
    DrawItemClassic(dis);
}

COLORREF CQyUIIconMenu::LightenColor(COLORREF colour, double factor) {
  // Written as a negation so that a NaN factor is turned away too. For c = 100 and factor 0.7 the
  // result is 100 + 108.5, cut to 208; a factor of 1 gives white.
  if (!(factor > 0 && factor <= 1)) return colour;
  auto up = [factor](int c) { return static_cast<BYTE>(c + factor * (255 - c)); };
  return RGB(up(GetRValue(colour)), up(GetGValue(colour)), up(GetBValue(colour)));
}

void CQyUIIconMenu::drawIcon(HDC dc, int index, int x, int y) {
  // Pixels masked out when the icon was added are left alone, so the fill painted beforehand shows
  // through.
  ImageList_Draw(m_imageList.m_hImageList, index, dc, x, y, ILD_TRANSPARENT);
}

// Paints from back to front: row, icon column or check box, icon or mark, then text. The fills are
// opaque, so a later fill would wipe out what is already drawn.
void CQyUIIconMenu::DrawItemThemed(LPDRAWITEMSTRUCT dis) {
  DrawRequest q;
  if (!readRequest(dis, q)) return;
  const CQyUIMenuItem *item = q.item;
  HDC dc = q.dc;
  const RECT rc = q.rc;
  const bool hot = q.selected;
  const bool checked = q.checked;
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF hotFill = LightenColor(highlight, kHotLighten);
  if (item->IsSeparator()) {
    drawSeparator(dc, rc, background);
    return;
  }
  const RECT column{rc.left, rc.top, rc.left + m_iconWidth + m_gap, rc.bottom};
  if (!hot) {
    fill(dc, rc, background);
    fill(dc, column, background);
    frame(dc, rc, background);
    frame(dc, column, background);
  } else {
    fill(dc, rc, hotFill);
    frame(dc, rc, highlight);
  }
  // Centres the icon, with halves rounded up before the cut: the default gap of 6 gives (6 + 1) x
  // 0.5, so x = 3, and a 21-pixel row gives y = 3. A row lower than the icon gives 0 instead of a
  // negative offset.
  const int x = std::max(0, static_cast<int>((m_iconWidth + m_gap - m_iconWidth + 1) * 0.5));
  const int y = std::max(0, static_cast<int>(((rc.bottom - rc.top) - m_iconHeight + 1) * 0.5));
  if (item->m_iconIndex >= 0) {
    if (hot) {
      fill(dc, rc, checked ? LightenColor(highlight, kCheckedHotLighten) : hotFill);
      frame(dc, rc, highlight);
      // A checked icon is drawn one pixel up and to the left, here and in the idle case below.
      const int lift = checked ? 1 : 0;
      drawIcon(dc, item->m_iconIndex, rc.left + x - lift, rc.top + y - lift);
    } else if (checked) {
      fill(dc, column, LightenColor(highlight, kCheckedLighten));
      frame(dc, column, highlight);
      drawIcon(dc, item->m_iconIndex, rc.left + x - 1, rc.top + y - 1);
    } else {
      fill(dc, column, background);
      frame(dc, column, background);
      drawIcon(dc, item->m_iconIndex, rc.left + x, rc.top + y);
    }
  } else if (checked) {
    const RECT box{rc.left + 1, rc.top + y, rc.left + 1 + m_iconWidth, rc.top + y + m_iconHeight};
    fill(dc, box, LightenColor(highlight, hot ? kCheckedHotLighten : kCheckedLighten));
    frame(dc, box, highlight);
    // Centres the 7-pixel mark in the box: for 16 x 15 the offsets are 8 - 3 = 5 and 7 - 3 = 4.
    drawCheckMark(dc, box.left + std::max(0, m_iconWidth / 2 - 3),
                  box.top + std::max(0, m_iconHeight / 2 - 3), 0, GetSysColor(COLOR_MENUTEXT));
  }
  drawText(dc, rc, *item, GetSysColor(q.grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
}

void CQyUIIconMenu::DrawItemClassic(LPDRAWITEMSTRUCT dis) {
  DrawRequest q;
  if (!readRequest(dis, q)) return;
  const CQyUIMenuItem *item = q.item;
  HDC dc = q.dc;
  const RECT rc = q.rc;
  const bool selected = q.selected;
  const bool checked = q.checked;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  if (item->IsSeparator()) {
    drawSeparator(dc, rc, face);
    return;
  }
  int textColour = COLOR_MENUTEXT;
  if (!selected) {
    fill(dc, rc, face);
    frame(dc, rc, face);
  } else {
    // The highlight starts after the icon box, 16 + 4 = 20 pixels in by default, so the icon keeps
    // a button-face background.
    fill(dc, RECT{rc.left + m_iconWidth + kClassicBoxPad, rc.top, rc.right, rc.bottom},
         GetSysColor(COLOR_HIGHLIGHT));
    textColour = COLOR_HIGHLIGHTTEXT;
  }
  // The space above the icon box: a 21-pixel row leaves (21 - 15 - 4) / 2 = 1.
  const int a = std::max(0, ((rc.bottom - rc.top) - m_iconHeight - kClassicBoxPad) / 2);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  if (item->m_iconIndex >= 0) {
    // The inner area stops one pixel inside the outer box on each side, leaving room for the
    // frame. By default the outer box is 20 x 19 and the inner 18 x 17, and the icon drawn at +2
    // keeps one more pixel free all round.
    const RECT inner{rc.left + 1, rc.top + a + 1, rc.left + m_iconWidth + 3,
                     rc.top + a + m_iconHeight + 3};
    const RECT outer{rc.left, rc.top + a, rc.left + m_iconWidth + kClassicBoxPad,
                     rc.top + a + m_iconHeight + kClassicBoxPad};
    // Shadow at the top left makes the box look pressed in, which marks a checked item; light at
    // the top left makes it look raised, for a selected unchecked one.
    if (selected) {
      fill(dc, inner, face);
      if (checked)
        frame3d(dc, outer, shadow, light);
      else
        frame3d(dc, outer, light, shadow);
    } else if (checked) {
      fill(dc, inner, LightenColor(face, kClassicCheckedLighten));
      frame3d(dc, outer, shadow, light);
    } else {
      fill(dc, inner, face);
      frame(dc, outer, face);
    }
    drawIcon(dc, item->m_iconIndex, rc.left + 2, rc.top + a + 2);
  } else if (checked) {
    RECT box{rc.left + 1, rc.top + a + 2, rc.left + m_iconWidth + 1, rc.top + a + m_iconHeight + 2};
    fill(dc, box, selected ? face : LightenColor(face, kClassicCheckedLighten));
    DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
    drawCheckMark(dc, box.left + 4, box.top + 4, 1, GetSysColor(COLOR_MENUTEXT));
  }
  if (q.grey) textColour = COLOR_GRAYTEXT;
  drawText(dc, rc, *item, GetSysColor(textColour));
}

void CQyUIIconMenu::drawText(HDC dc, RECT rc, const CQyUIMenuItem &item, COLORREF colour) const {
  rc.left += m_iconWidth + m_gap + kTextInset;
  if (item.m_text.IsEmpty()) return;
  HFONT font = createMenuFont(&item);
  HGDIOBJ oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = SetTextColor(dc, colour);
  RECT r = rc;
  // Both edges move, so the text is centred in the same height but sits one pixel higher.
  r.top -= 1;
  r.bottom -= 1;
  std::string text(item.m_text);
  std::string label = text, accelerator;
  // The first tab ends the label and the last one starts the accelerator: "Open\tCtrl+O" is drawn
  // as "Open" on the left and "Ctrl+O" on the right. Anything between two tabs is not drawn.
  size_t firstTab = text.find('\t');
  if (firstTab != std::string::npos) {
    label = text.substr(0, firstTab);
    accelerator = text.substr(text.rfind('\t') + 1);
    // Keeps the accelerator an icon's width away from the right edge; the label is clipped at the
    // same place.
    r.right -= m_iconWidth;
  }
  DrawTextA(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
  if (!accelerator.empty())
    DrawTextA(dc, accelerator.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  // The device context belongs to the caller, so its colour, mode and font are put back; the font
  // must also be deselected before it can be deleted.
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

BOOL CQyUIIconMenu::DestroyOwnedMenus() {
  // Deepest first: a sub-menu's objects were added after its parent's.
  while (!m_subMenus.IsEmpty()) {
    auto *sub = static_cast<CQyUIIconMenu *>(m_subMenus.RemoveTail());
    // Done before the parent's DestroyMenu, which would destroy the sub-menu handles as well and
    // leave these objects holding dead ones.
    sub->DestroyMenu();
    delete sub;
  }
  // A second call, such as the destructor's after an explicit one, finds the list empty and no
  // handle attached, and does nothing. The item data objects stay until this menu object is itself
  // destroyed.
  DestroyMenu();
  return TRUE;
}
