// Owner-drawn icon menus: a menu tree turned into owner-drawn items showing
// a 16 x 15 icon column, bold or italic texts, accelerator texts at the
// right edge and check boxes, drawn flat while visual themes are active and
// in the button-face style otherwise. Icons come from toolbar resources:
// a button whose command is also a menu command lends its image to the item.
//
// Ownership: the root CQyUIIconMenu owns every item data object of its tree
// and the CQyUIIconMenu objects of the sub-menus; destroying the root
// destroys the tree's menu handles. The owner window of a tracked menu
// routes WM_MEASUREITEM and WM_DRAWITEM to the CMenu of each handle.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxwin.h"

class CQyUIMenuItemList;
class CQyUIIconMenu;

// One owner-drawn item's data, and the node of a menu model.
class CQyUIMenuItem {
 public:
  // Low byte of the kind word; bits above it are the text style.
  enum {
    KindCommand = 0,
    KindSeparator = 1,
    KindPopup = 2,
    KindTitle = 4,
    KindCheckCommand = 8,
    KindMask = 0xFF,
    StyleBold = 0x100,
    StyleItalic = 0x200,
    StyleMask = 0xFF00,
  };

  CQyUIMenuItem();
  CQyUIMenuItem(const CQyUIMenuItem &) = delete;
  CQyUIMenuItem &operator=(const CQyUIMenuItem &) = delete;
  virtual ~CQyUIMenuItem();

  // Whether p is an item alive now: item data of menus is trusted only then.
  static bool IsLive(const void *p);

  void SetCommand(UINT commandId, UINT stringId);
  void SetCommandText(UINT commandId, const char *text);
  void SetCheckCommand(UINT commandId, UINT stringId);
  void SetTitleId(UINT stringId);
  void SetTitle(const char *text);
  void SetPopup(const char *text, CQyUIMenuItemList *subList);
  void SetPopupId(UINT stringId, CQyUIMenuItemList *subList);
  void SetSeparator() { m_kind = KindSeparator; }
  void SetBold(BOOL bold);
  uint32_t SetItalic(BOOL italic);

  BOOL IsSeparator() const { return (m_kind & KindSeparator) != 0; }
  BOOL IsTitle() const { return (m_kind & KindTitle) != 0; }
  BOOL IsCheckCommand() const { return (m_kind & KindCheckCommand) != 0; }
  BOOL IsPopup() const { return (m_kind & KindPopup) != 0 && m_subList != nullptr; }

  CQyUIMenuItemList *m_ownerList = nullptr;
  CMenu *m_menu = nullptr;
  uint32_t m_kind = KindCommand;
  uint32_t m_menuFlags = 0;
  UINT m_commandId = 0;
  CString m_text;
  CQyUIMenuItemList *m_subList = nullptr;
  int m_iconIndex = -1;

 private:
  void setKind(uint32_t kind) { m_kind = (m_kind & StyleMask) | kind; }
};

// An ordered list of owned items; a popup item owns its sub-list.
class CQyUIMenuItemList {
 public:
  CQyUIMenuItemList() = default;
  CQyUIMenuItemList(const CQyUIMenuItemList &) = delete;
  CQyUIMenuItemList &operator=(const CQyUIMenuItemList &) = delete;
  virtual ~CQyUIMenuItemList() { RemoveAll(); }

  void Add(CQyUIMenuItem *item);
  void RemoveAll();
  // Drops leading and repeated separators (in sub-lists too) and a
  // trailing one.
  void TrimSeparators();

  CPtrList m_items;                      // of CQyUIMenuItem, owned
  CQyUIMenuItem *m_ownerItem = nullptr;  // the popup item owning this list
};

// The theme probe: whether visual themes are active (cached) and the theme
// library's dialog texture.
class QyUIthemeApi {
 public:
  BOOL IsThemeActive();
  void EnableThemeDialogTexture(HWND wnd, DWORD flags);

  HMODULE m_module = nullptr;  // "UxTheme.dll"; null when missing
  int m_themeActive = -1;      // -1 not yet asked, 0 no, 1 yes
};

// The single probe.
QyUIthemeApi *QyUIgetThemeApi();
// Start-up: loads "UxTheme.dll" into the probe (kept until exit).
void QyUIloadThemeLibrary();
// Tests: the library loaded again as the display now says and the cached
// answer forgotten.
void QyUIresetThemeApi();

class CQyUIIconMenu : public CMenu {
 public:
  explicit CQyUIIconMenu(CQyUIIconMenu *root);
  ~CQyUIIconMenu() override;

  void SetOwnerDrawPopups(BOOL on) { m_ownerDrawPopups = on; }
  // Called on the root with the menu object to convert (the root itself for
  // a top menu). FALSE when an item cannot be allocated or a sub-menu's
  // conversion fails; what was converted stays converted.
  BOOL MakeOwnerDraw(CQyUIIconMenu *menu);
  // Icons of the toolbar resource for the items of its commands that have
  // none yet. FALSE without the image list, the toolbar or its bitmap.
  BOOL LoadToolBarIcons(UINT toolbarId);
  // The item's text from its data; FALSE when the item does not exist or
  // holds no item data of ours.
  BOOL GetItemText(UINT item, CString &text, BOOL byPosition);
  // FALSE when the item does not exist; its data (if ours) becomes bold.
  BOOL SetItemBold(UINT item, BOOL byPosition);
  // The WM_MENUCHAR answer: for a popup, the first item whose text holds "&"
  // and the character (either case) is executed; otherwise 0.
  static LRESULT FindMenuChar(UINT ch, UINT flags, CMenu *menu);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  virtual BOOL DestroyOwnedMenus();

  // c + factor x (255 - c) per channel for a factor in (0, 1].
  static COLORREF LightenColor(COLORREF colour, double factor);

  CQyUIIconMenu *m_root;
  CImageList m_imageList;
  int m_imageListState = -1;  // -1 not created, 0 created
  CPtrList m_subMenus;        // of CQyUIIconMenu, owned
  CQyUIMenuItemList m_items;
  BOOL m_ownerDrawPopups = TRUE;
  int m_gap = 6;
  int m_iconWidth = 16;
  int m_iconHeight = 15;

 protected:
  void DrawItemThemed(LPDRAWITEMSTRUCT dis);
  void DrawItemClassic(LPDRAWITEMSTRUCT dis);

 private:
  void drawText(HDC dc, RECT item, const CQyUIMenuItem &data, COLORREF colour) const;
  void drawIcon(HDC dc, int index, int x, int y);
};
