// Context menus built at the right click from lists of item objects: an item
// list becomes an owner-drawn popup menu (nested levels for popup items),
// command items take their grey and check state from the owner's update
// handlers, object items get ids above every fixed command id of the menu,
// so that an id tells by itself who handles it: the owner (fixed commands,
// sent as WM_COMMAND) or the menu's dispatcher (object items).
//
// Ownership: the item lists belong to whoever built them (a context menu
// owns its root list, m_items); every level's CMMpopupMenu and menu handle
// belong to the root level and go with the next build or its destruction.
// An object item holds a reference on its object (kinds 1, 3, 4, 5) until
// the item is deleted, that is until its list is emptied.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "ui/QyUIIconMenu.h"

class BAcomposite;
class CMMwindowLevel;
class DCODpresentationState;

class CMMpopupMenu : public CQyUIIconMenu {
 public:
  // owner: the window of the fixed commands (null for nested levels);
  // root: the root level (null for the root itself).
  CMMpopupMenu(CWnd *owner, CMMpopupMenu *root);
  ~CMMpopupMenu() override;

  // Makes the menu of a list anew (the previous build freed first). FALSE
  // without an owner, for an empty list or an empty nested list, or when a
  // handle cannot be made.
  virtual BOOL BuildFromList(CQyUIMenuItemList &list);
  // Tracks a level at a screen point (right button, no update pass); a
  // chosen fixed command is sent to the owner. The id chosen, 0 for none.
  virtual UINT Track(CMMpopupMenu *level, int x, int y);

  // The largest id of the command items of a list, a popup counting with
  // its sub-list's.
  static UINT MaxCommandId(const CQyUIMenuItemList &list);
  // The item entered for an id, else null.
  CQyUIMenuItem *LookupItem(UINT id) const;

  CWnd *GetOwner() const { return m_owner; }
  UINT GetMaxFixedId() const { return m_maxFixedId; }

 protected:
  // The level of a list (the root itself first); null on failure.
  CMMpopupMenu *BuildPopup(CMMpopupMenu *root, CQyUIMenuItemList &list);

  CWnd *m_owner;
  UINT m_maxFixedId = 0;
  UINT m_nextFreeId = 1;
  std::unordered_map<UINT, CQyUIMenuItem *> m_itemMap;
};

// The viewer's menu items: an action kind and its objects.
class CMMmenuItem : public CQyUIMenuItem {
 public:
  enum Action {
    ActionNone = 0,
    ActionNode = 1,               // second object: a study-list node; object: its view or null
    ActionLayout = 2,             // CMMlayoutMenuItem
    ActionPreset = 3,             // object: a window/level preset
    ActionPresentationState = 4,  // object: a presentation state or null
    ActionOpenStudy = 5,          // second object: the study node
    ActionPseudoColor = 6,        // value: 0-based catalogue index
    ActionMoveWindow = 7,         // value: 0-based screen
    ActionMoveStudy = 8,          // value: 0-based screen
    ActionCloseStudy = 9,
    ActionClosePatient = 10,
    ActionCloseOthers = 11,
    ActionCloseOtherStudies = 12,
    ActionCloseOtherPatients = 13,
    ActionTextInfo = 14  // second object: the configuration or null
  };
  enum SeparatorTag { Separator };

  // A plain command, separator or popup, set up with the base's setters.
  CMMmenuItem();
  explicit CMMmenuItem(SeparatorTag);
  // Kind 14.
  CMMmenuItem(const char *text, void *configuration);
  // Kind 3: text = the preset's name; holds a reference.
  explicit CMMmenuItem(CMMwindowLevel *preset);
  // Kind 4: text = the label, or string 6058 for none; holds a reference.
  explicit CMMmenuItem(DCODpresentationState *state);
  // Kind 6, or value with another kind (7 to 13).
  CMMmenuItem(const char *text, int32_t value, int action = ActionPseudoColor);
  // Kinds 1 and 5: holds a reference on the node.
  CMMmenuItem(const char *text, int action, CWnd *view, BAcomposite *node);
  ~CMMmenuItem() override;

  int GetAction() const { return m_action; }
  int32_t GetValue() const { return m_value; }
  // Kind 1: the serial number of the item's view (0: none).
  void SetValue(int32_t value) { m_value = value; }
  CWnd *GetView() const { return m_view; }
  BAcomposite *GetNode() const { return m_node; }
  CMMwindowLevel *GetPreset() const { return m_preset; }
  DCODpresentationState *GetPresentationState() const { return m_state; }
  void *GetConfiguration() const { return m_configuration; }

 protected:
  int m_action = ActionNone;

 private:
  int32_t m_value = 0;
  CWnd *m_view = nullptr;
  BAcomposite *m_node = nullptr;             // referenced
  CMMwindowLevel *m_preset = nullptr;        // referenced
  DCODpresentationState *m_state = nullptr;  // referenced
  void *m_configuration = nullptr;
};

// A tile layout of a screen (kind 2): text from a string resource and an icon.
class CMMlayoutMenuItem : public CMMmenuItem {
 public:
  CMMlayoutMenuItem(UINT textId, int icon, int columns, int rows, BOOL custom);

  BOOL m_custom;
  int m_columns;
  int m_rows;
};

// A view's context menu: built over its owner with the icons of bitmap 6414.
// Build and Dispatch say what the menu holds and does; this base builds
// nothing and only tracks.
class CMMcontextMenu : public CMMpopupMenu {
 public:
  explicit CMMcontextMenu(CWnd *view);
  ~CMMcontextMenu() override;

  // Builds, tracks and dispatches at a screen point: the id chosen or 0.
  virtual UINT TrackAndRun(int x, int y);
  // Fills m_items; FALSE when nothing can be offered.
  virtual BOOL Build();
  // Tracks the root level and carries the choice out: the id chosen or 0.
  virtual UINT Dispatch(CMMpopupMenu *level, int x, int y);
  // Carries out the choice of id (a fixed command has been sent already).
  virtual UINT RunChoice(UINT id, POINT click);
  // A study item whose children were just loaded: it becomes a popup of
  // its series (withSeries) or a grayed item, and its level is tracked
  // again away from the click; the id chosen there, run, or 0.
  UINT ReplaceAndRetrack(CMMmenuItem *item, bool withSeries, POINT click);

  void SetScreens(int screen, int count) {
    m_screen = screen;
    m_screenCount = count;
  }
  void SetTileLayout(BOOL on) { m_tileLayout = on; }
  void SetFullMenu(BOOL on) { m_fullMenu = on; }

  // Icon geometry of bitmap 6414.
  static constexpr int kIconWidth = 16;
  static constexpr int kIconGrowth = 20;
  static constexpr COLORREF kIconMask = RGB(255, 0, 255);

 protected:
  CPoint m_click{0, 0};
  BOOL m_fullMenu = TRUE;
  int m_screen = 0;
  int m_screenCount = 1;
  BOOL m_tileLayout = FALSE;
  // The tile's window/level and presentation state, referenced from the
  // build to the end of the dispatch.
  CMMwindowLevel *m_windowLevel = nullptr;
  DCODpresentationState *m_state = nullptr;

 private:
  void releaseTileState();
};

// The MDI client's background menu over the client: the view found on the
// clicked screen (may be null) and that screen. Its own Build and Dispatch
// come with its content.
class CMMmdiClientMenu : public CMMcontextMenu {
 public:
  CMMmdiClientMenu(CWnd *client, CWnd *view, int screen)
      : CMMcontextMenu(client), m_view(view), m_clickedScreen(screen) {}

  BOOL Build() override;
  UINT RunChoice(UINT id, POINT click) override;

 protected:
  CWnd *m_view;
  int m_clickedScreen;
};
