// What the viewer's context menus need around them: the application's view
// as the menus ask it, the study-list calls they make, the navigation tree
// of open patients, studies and series, and the choices that run after the
// menu has returned.
//
// Opening and closing windows never run while a menu is tracked: a handler
// of the window they may destroy is on the stack. They are posted to the MDI
// client (which outlives every series window) as a record naming the owner
// view by serial number and holding its nodes by reference. UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"

class CIrc;
class CMMcontextMenu;
class CMMmdiClient;
class CMMmenuItem;
class CMMviewMosaic;
class CQyUIMenuItemList;
class CSLmanager;
class DCODpresentationStateList;
class SLconnection;
class SLnode;

// What the menus ask of the application's viewer view (the view class
// implements it; a view without it is a plain mosaic view).
class CMMappViewLink {
 public:
  virtual ~CMMappViewLink() = default;
  // The series node of the view's document (the first of its node list),
  // null while it has none.
  virtual SLnode *GetSeriesNode() = 0;
  // The resource id of the document's template.
  virtual int32_t GetTemplateId() = 0;
  // A value of the view's display session ("IgnorePState" ...).
  virtual int32_t GetDisplaySessionItem(const char *name) = 0;
  // The presentation states of the image of tile's frame (not referenced),
  // null when it has none.
  virtual DCODpresentationStateList *GetPresentationStates(CIrc *tile) = 0;
};

// The application view's link of a window, or null.
CMMappViewLink *MMgetAppViewLink(CWnd *view);

// The template whose series get the full menu (presets, pseudo-colours,
// colour bar).
constexpr int32_t kMMfullMenuTemplate = 129;

// The study list's entry functions as the menus call them; tests replace
// them. Null restores the entry functions.
struct MMstudyListCalls {
  bool (*openNode)(CSLmanager *window, SLnode *node);
  bool (*loadNode)(CSLmanager *window, SLnode *node);
  void (*setBatchMode)(SLconnection *connection, int on);
};
void MMsetStudyListCalls(const MMstudyListCalls *calls);
const MMstudyListCalls &MMgetStudyListCalls();

// The navigation tree of the context menus.
class CMMnavTree {
 public:
  // Where a re-tracked level appears, from the click point.
  static constexpr int kRetrackDx = 64;
  static constexpr int kRetrackDy = 32;

  // Appends the tree popup (text 6372, icon 2) to list for owner (null: the
  // MDI client's menu); false when the tree has no entry.
  static bool Build(CWnd *owner, CQyUIMenuItemList &list);
  // Runs a kind-1 choice of menu at the click point; the id to report (the
  // item's, or the one chosen in a re-tracked level).
  static UINT Choose(CMMcontextMenu *menu, CMMmenuItem *item, CWnd *owner, POINT click);
  // Runs a kind-5 choice: every series of the study opens, posted.
  static void OpenStudy(CWnd *anchor, SLnode *study);
  // The level of a study loaded while the menu is open: one item per
  // series, a separator and the item that opens the whole study; *text the
  // study's popup text. Null without memory.
  static CQyUIMenuItemList *BuildStudySeries(SLnode *study, CString *text);
  // The icon of a study with series.
  static constexpr int kIconStudy = 7;
};

// Posted choices.
enum MMpostedAction : int32_t {
  kMMpostOpenNode = 1,   // the node opens through the study list
  kMMpostOpenStudy = 5,  // every series of the study opens
  kMMpostCloseStudy = 9,
  kMMpostClosePatient = 10,
  kMMpostCloseOthers = 11,
  kMMpostCloseOtherStudies = 12,
  kMMpostCloseOtherPatients = 13,
};
// The message the MDI client runs them by (lParam: the record).
constexpr UINT kMMmsgRunMenuChoice = WM_APP + 20;

// While a context menu is tracked a series frame puts its close off: true
// when it did (the close is posted again once the last menu has returned).
bool MMdeferFrameClose(CWnd *frame);

// The MDI client of the window (a view, a frame or the client itself), null.
CMMmdiClient *MMfindMdiClient(CWnd *window);
// Posts action on node (a reference held until it ran) to the MDI client of
// anchor; false (nothing done) without a client.
bool MMpostMenuChoice(CWnd *anchor, int32_t action, SLnode *node);
// Runs a posted record and frees it (the MDI client's handler).
void MMrunMenuChoice(LPARAM record);

// The right-click handlers: the view's menu at a screen point (the flags
// and screens as the view knows them), and the MDI client's background
// menu (registered with the client at start-up).
UINT MMshowViewContextMenu(CWnd *view, CPoint point);
// The view's menu with the full-menu flag and screens given: the id chosen.
UINT MMtrackViewContextMenu(CWnd *view, CPoint point, BOOL fullMenu, int32_t screen,
                            int32_t screens);
// The same in the form of the mosaic view's context-menu hook.
void MMviewContextMenu(CMMviewMosaic *view, CPoint point, BOOL greyscale, int32_t screen,
                       int32_t screens);
void MMregisterContextMenus(void);
