/*
 * Builds, shows and runs the pop-up menus of a record, a connection and the list header. For a
 * record, control runs from ShowForRecord through TableFor, which lists the changes to the menu
 * resource, BuildMenu, which applies them to a freshly loaded copy, and trackAt, which waits for
 * the choice, to RunCommand. The connection and header menus share BuildMenu and trackAt but
 * handle the chosen command themselves. Opening, showing and completing work on the desktop's
 * selected nodes of the record's type, not just on the clicked one. Between calls the code keeps
 * two information sheet handlers and the static check rows that TableFor's result points to.
 */
#include "Sl/SLpopupMenus.h"

#include <strings.h>

#include "Sl/SLconnection.h"
#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLdesktopScopes.h"
#include "Sl/SLentry.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLmenuIds.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLwindowIds.h"
#include "objects/OBdocument.h"
#include "objects/OBhub.h"
#include "platform/mfc/afxwin.h"
#include "ui/QyUIIconMenu.h"
#include "ui/QyUITreeList.h"

using namespace sldesktop;

namespace {

// The index of a text is its command's offset from ID_SL_STUDY_STATUS_FIRST, so the order must
// stay in step with the command ids: "ARRIVED" at index 2 belongs to the first command + 2.
constexpr const char *kStudyStatus[] = {"CREATED", "SCHEDULED", "ARRIVED",  "CANCELLED",
                                        "STARTED", "COMPLETED", "VERIFIED", "REJECTED",
                                        "READ",    "REPORTED",  "CLOSED"};
// Indexed by offset from ID_SL_TEXT_STATUS_FIRST in the same way; the fallback below relies on
// "TRANSCRIBED" staying at index 2.
constexpr const char *kReportStatus[] = {"CREATED", "RECORDED", "TRANSCRIBED", "APPROVED"};
constexpr UINT kReportStatusFallback = ID_SL_TEXT_STATUS_FIRST + 2;  // "TRANSCRIBED"
constexpr int32_t kStudyStatusType = DB_Study;
constexpr int32_t kReportStatusType = DB_Text;
// The connection kind whose menu offers its command.
constexpr int32_t kCommandConnectionKind = 1;

// The window's own sheets unless a caller sets others.
SLinfoSheetHandler &patientInfo() {
  // Kept in a function-local static and returned by reference, so the default exists on first use
  // and SLsetPopupInfoHandlers can replace it in place. The default yields false without a window
  // or a node.
  static SLinfoSheetHandler h = [](CSLmanager *window, SLnode *node) {
    return window && node && window->ShowPatientInfo(node, node->GetRecord(), window);
  };
  return h;
}
SLinfoSheetHandler &studyInfo() {
  static SLinfoSheetHandler h = [](CSLmanager *window, SLnode *node) {
    return window && node && window->ShowStudyInfo(node, node->GetRecord(), window);
  };
  return h;
}

// Null for a null record or when there is no registry. Callers must expect that: TableFor then
// drops the items that need a connection, and a status change is taken back.
SLconnection *connectionOf(DBobject *record) {
  SLconnectionRegistry *registry = record ? SLfindConnectionRegistry() : nullptr;
  return registry ? registry->FindBySourceId(record->sourceId) : nullptr;
}

// The third field decides how applyTable reads the id: zero means a command id, non-zero a
// position.
SLmenuEntry remove(int32_t command) { return {command, SL_MENU_REMOVE, 0}; }
SLmenuEntry removeAt(int32_t position) { return {position, SL_MENU_REMOVE, SL_MENU_BY_POSITION}; }

// The chosen nodes of the record's kind in its list pane, held.
class Chosen {
 public:
  // Patients are taken from pane 0, every other type from pane 1. Without a desktop the list stays
  // empty, so count() is 0 and each() calls nothing.
  Chosen(SLdesktop *desktop, int32_t type) {
    if (desktop) desktop->GetSelectedNodes(m_list, type, type == DB_Patient ? 0 : 1);
    for (POSITION p = m_list.GetHeadPosition(); p;)
      static_cast<SLnode *>(m_list.GetNext(p))->AddReference();
  }
  // Gives back the one reference per node that the constructor took; the list must therefore not
  // gain or lose nodes in between.
  ~Chosen() {
    for (POSITION p = m_list.GetHeadPosition(); p;)
      static_cast<SLnode *>(m_list.GetNext(p))->Release();
  }
  // A copy would release the same references a second time.
  Chosen(const Chosen &) = delete;
  Chosen &operator=(const Chosen &) = delete;
  int count() const { return static_cast<int>(m_list.GetCount()); }
  CPtrList &list() { return m_list; }
  template <class F>
  void each(F f) {
    // An earlier call of f may take later nodes out of the tree. The held references keep those
    // nodes valid, and the inTree test skips them.
    for (POSITION p = m_list.GetHeadPosition(); p;) {
      auto *n = static_cast<SLnode *>(m_list.GetNext(p));
      if (inTree(n)) f(n);
    }
  }

 private:
  CPtrList m_list;
};

// Applies a table to a menu; removals by command find the item anywhere.
void applyTable(HMENU menu, const SLmenuEntry *table) {
  // A row with an id of 0 or less and a zero value ends the table, so each table needs such a row.
  // A row for position 0 does not end it as long as its value is non-zero. A null table changes
  // nothing.
  for (const SLmenuEntry *e = table; e && !(e->id <= 0 && e->value == 0); ++e) {
    const UINT by = e->value ? MF_BYPOSITION : MF_BYCOMMAND;
    if (e->flags & SL_MENU_CHECK) CheckMenuItem(menu, static_cast<UINT>(e->id), by | MF_CHECKED);
    if (e->flags & SL_MENU_GREY) EnableMenuItem(menu, static_cast<UINT>(e->id), by | MF_GRAYED);
    if (e->flags & SL_MENU_REMOVE) DeleteMenu(menu, static_cast<UINT>(e->id), by);
    // A row without flags but with a value is a link: its id is the position of a sub-menu and its
    // value the address of that sub-menu's own table. If no sub-menu is there, the row is ignored.
    if (!(e->flags & (SL_MENU_CHECK | SL_MENU_GREY | SL_MENU_REMOVE)) && e->value)
      if (HMENU sub = GetSubMenu(menu, e->id))
        applyTable(sub, reinterpret_cast<const SLmenuEntry *>(e->value));
  }
}

bool isSeparator(HMENU menu, int position) {
  return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

// No separator at the top, after another, or at the bottom; in sub-menus too.
void tidySeparators(HMENU menu) {
  // After a deletion the next item slides into place i, so i moves on only when an item is kept.
  // With separator, A, separator, separator, B, separator, this loop leaves A, separator, B,
  // separator, and the loop from the bottom then removes the last one.
  for (int i = 0; i < GetMenuItemCount(menu);) {
    if (isSeparator(menu, i) && (i == 0 || isSeparator(menu, i - 1))) {
      DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
      continue;
    }
    if (HMENU sub = GetSubMenu(menu, i)) tidySeparators(sub);
    ++i;
  }
  int last = GetMenuItemCount(menu) - 1;
  while (last >= 0 && isSeparator(menu, last))
    DeleteMenu(menu, static_cast<UINT>(last--), MF_BYPOSITION);
}

// TPM_RETURNCMD makes the call return the chosen command id instead of a success value, and
// TPM_NONOTIFY keeps the owner from getting menu messages for it. The result is 0 when the menu is
// dismissed. x and y are screen coordinates.
UINT trackAt(CQyUIIconMenu *menu, int x, int y, CWnd *owner) {
  if (!menu) return 0;
  return static_cast<UINT>(
      menu->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, owner));
}

// The lower bound is tested before the subtraction because UINT would wrap. With a count of 11,
// first + 10 gives 10 and first + 11 gives -1.
int commandIndex(UINT command, UINT first, size_t count) {
  return command >= first && command < first + count ? static_cast<int>(command - first) : -1;
}

}  // namespace

// Replaces both handlers for all later commands. An empty handler is allowed: RunCommand tests for
// it, shows nothing and still reports the command as handled.
void SLsetPopupInfoHandlers(SLinfoSheetHandler patient, SLinfoSheetHandler study) {
  patientInfo() = std::move(patient);
  studyInfo() = std::move(study);
}

// --- status texts -------------------------------------------------------------------------

UINT SLpopupMenus::StudyStatusCommand(const char *status) {
  // The comparison ignores case, so "arrived" gives the first command + 2. A null or unknown
  // status gives the first command, and the menu then checks "CREATED".
  for (size_t i = 0; i < std::size(kStudyStatus); ++i)
    if (status && strcasecmp(status, kStudyStatus[i]) == 0) return ID_SL_STUDY_STATUS_FIRST + i;
  return ID_SL_STUDY_STATUS_FIRST;
}

// A command outside the status range gives "CREATED", so the result is never null.
const char *SLpopupMenus::StudyStatusText(UINT command) {
  const int i = commandIndex(command, ID_SL_STUDY_STATUS_FIRST, std::size(kStudyStatus));
  return kStudyStatus[i < 0 ? 0 : i];
}

// Unlike a study's status, a null or unknown report status falls back to "TRANSCRIBED", not to the
// first text.
UINT SLpopupMenus::ReportStatusCommand(const char *status) {
  for (size_t i = 0; i < std::size(kReportStatus); ++i)
    if (status && strcasecmp(status, kReportStatus[i]) == 0) return ID_SL_TEXT_STATUS_FIRST + i;
  return kReportStatusFallback;
}

const char *SLpopupMenus::ReportStatusText(UINT command) {
  // The first command + 2 has no case of its own: it reaches the return below the switch, whose
  // index is also 2. Any other command ends there too, so the result is never null.
  switch (command) {
    case ID_SL_TEXT_STATUS_FIRST:
    case ID_SL_TEXT_STATUS_FIRST + 1:
    case ID_SL_TEXT_STATUS_LAST:
      return kReportStatus[command - ID_SL_TEXT_STATUS_FIRST];
  }
  return kReportStatus[kReportStatusFallback - ID_SL_TEXT_STATUS_FIRST];
}

namespace {

// Asks whether the status goes from its current text to wanted; on OK sets
// it and tells the connection, which may refuse (the old text comes back).
int changeStatus(CSLmanager *window, UINT question, const CString &old, const char *wanted,
                 const std::function<void(const char *)> &set,
                 const std::function<int(HWND)> &tell) {
  // Each path returns 1, also after a cancelled question or a refusal: the command counts as
  // handled, and the result does not tell whether the status changed. An equal status, ignoring
  // case, asks nothing.
  if (old.CompareNoCase(wanted) == 0) return 1;
  HWND owner = window ? window->GetSafeHwnd() : nullptr;
  const CString text = SLformatString(question, {old, wanted});
  if (MessageBoxA(owner, text, SLloadString(IDS_SL_WINDOW_CAPTION),
                  MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
    return 1;
  set(wanted);
  // The new text must already be in the record here, because the connection is given only the
  // record and the owner window, not the status. Any result but 0 is a refusal and restores the
  // old text; the window is redrawn only after success.
  if (tell(owner) != 0)
    set(old);
  else if (window)
    window->Invalidate();
  return 1;
}

}  // namespace

// Returns 0 only without a study. When no connection is found, the callback answers -1, so a
// confirmed change is undone again.
int SLpopupMenus::ChangeStudyStatus(UINT command, studyOB *study, CSLmanager *window) {
  if (!study) return 0;
  SLconnection *connection = connectionOf(study);
  return changeStatus(
      window, IDS_SL_STUDY_STATUS_QUESTION, SLgetTextField(study, IoNstudyStatusID),
      StudyStatusText(command), [&](const char *t) { OBstudyVaSet(study, IoNstudyStatusID, t, 0); },
      [&](HWND owner) { return connection ? connection->ChangeStudyStatus(study, owner) : -1; });
}

// Works like ChangeStudyStatus on a report's text record: 0 only without a record, and a confirmed
// change is undone when there is no connection.
int SLpopupMenus::ChangeReportStatus(UINT command, textOB *text, CSLmanager *window) {
  if (!text) return 0;
  SLconnection *connection = connectionOf(text);
  return changeStatus(
      window, IDS_SL_REPORT_STATUS_QUESTION, SLgetTextField(text, IoNtextStatus),
      ReportStatusText(command), [&](const char *t) { OBtextVaSet(text, IoNtextStatus, t, 0); },
      [&](HWND owner) { return connection ? connection->ChangeReportStatus(text, owner) : -1; });
}

// --- tables -------------------------------------------------------------------------------

int SLpopupMenus::PositionFor(int32_t type) {
  // The result is the popup's position in the menu resource's bar, so the SL_POPUP values must
  // follow the order there. For other types -1 keeps ShowForRecord from opening a menu.
  switch (type) {
    case DB_Patient:
      return SL_POPUP_PATIENT;
    case DB_Study:
      return SL_POPUP_STUDY;
    case DB_Series:
      return SL_POPUP_SERIES;
    case DB_Image:
      return SL_POPUP_IMAGE;
    case DB_Text:
      return SL_POPUP_TEXT;
    case DB_KeyImageNote:
      return SL_POPUP_KEY_IMAGE_NOTE;
  }
  return -1;
}

// Starts from the full popup of the resource and collects what to take away or check for this
// record, connection and selection. Without a record the table holds just its end row. The result
// may point to static rows that the next call for the same type overwrites, so apply it before
// calling again.
std::vector<SLmenuEntry> SLpopupMenus::TableFor(CSLmanager *window, SLdesktop *desktop,
                                                SLnode *node, DBobject *record,
                                                UINT *defaultCommand) {
  std::vector<SLmenuEntry> t;
  UINT def = 0;
  const int32_t type = record ? record->objectType : -1;
  SLconnection *connection = record ? connectionOf(record) : nullptr;
  Chosen chosen(desktop, type);
  // The information items of studies, series, images and texts go unless exactly one node is
  // chosen, and the status popups need this too.
  const bool one = chosen.count() == 1;
  // The reload items need a desktop to do the work and a node to start from.
  const bool both = desktop && node;
  const bool extra = SLmanagerIsExtraCommandEnabled(window);
  const bool complete = connection && connection->CanCompleteSubtree();
  // Status popups go first: they are removed by position.
  switch (type) {
    case DB_Patient:
      t = {remove(ID_SL_PATIENT_NOP_A), remove(ID_SL_PATIENT_NOP_B), remove(ID_SL_PATIENT_X2),
           remove(ID_SL_PATIENT_X1), remove(ID_SL_PATIENT_X3)};
      if (!both) t.push_back(remove(ID_SL_PATIENT_RELOAD));
      break;
    case DB_Study: {
      def = window && window->IsLevel4() ? ID_SL_STUDY_OPEN : ID_SL_STUDY_SHOW;
      if (one && connection && connection->CanChangeStatus(kStudyStatusType) && extra) {
        const UINT current = StudyStatusCommand(SLgetTextField(record, IoNstudyStatusID));
        // Checked through the popup's sub-table (a static one per command).
        static SLmenuEntry check[2];
        // The returned table keeps only the address of these rows, so they must outlive this call;
        // a plain local array would be gone when BuildMenu reads it. For "ARRIVED" the first row
        // checks the first status command + 2 and the second ends the sub-table.
        check[0] = {static_cast<int32_t>(current), SL_MENU_CHECK, 0};
        check[1] = {0, 0, 0};
        t.push_back({SL_POPUP_STUDY_STATUS, 0, reinterpret_cast<intptr_t>(check)});
      } else {
        // Pushed before the removals by command below, while the positions are still those of the
        // resource; an item removed earlier could shift the popup to another place.
        t.push_back(removeAt(SL_POPUP_STUDY_STATUS));
      }
      for (int32_t c : {ID_SL_STUDY_X1, ID_SL_STUDY_NOP, ID_SL_STUDY_X2, ID_SL_STUDY_OPEN_TAGGED,
                        ID_SL_STUDY_X3})
        t.push_back(remove(c));
      if (!both) t.push_back(remove(ID_SL_STUDY_RELOAD));
      if (!complete) t.push_back(remove(ID_SL_STUDY_COMPLETE));
      if (!connection || !connection->CanRecordCommand1(record))
        t.push_back(remove(ID_SL_STUDY_COMMAND1));
      if (!connection || !connection->CanRecordCommand2(record, false))
        t.push_back(remove(ID_SL_STUDY_COMMAND2));
      if (!one) t.push_back(remove(ID_SL_STUDY_INFO));
      break;
    }
    case DB_Series:
      def = window && window->IsLevel2() ? ID_SL_SERIES_SHOW_IMAGES : ID_SL_SERIES_OPEN;
      if (window && window->IsLevel2()) t.push_back(remove(ID_SL_SERIES_SHOW_IMAGES));
      if (!both) t.push_back(remove(ID_SL_SERIES_RELOAD));
      t.push_back(remove(ID_SL_SERIES_OPEN_TAGGED));
      if (!complete) t.push_back(remove(ID_SL_SERIES_COMPLETE));
      if (!one) t.push_back(remove(ID_SL_SERIES_INFO));
      t.push_back(remove(ID_SL_SERIES_X1));
      t.push_back(remove(ID_SL_SERIES_X2));
      break;
    case DB_Image:
      def = ID_SL_IMAGE_OPEN;
      if (!complete) t.push_back(remove(ID_SL_IMAGE_COMPLETE));
      if (!one) t.push_back(remove(ID_SL_IMAGE_INFO));
      t.push_back(remove(ID_SL_IMAGE_X1));
      t.push_back(remove(ID_SL_IMAGE_X2));
      break;
    case DB_Text:
      def = ID_SL_TEXT_OPEN;
      if (one && connection && connection->CanChangeStatus(kReportStatusType) && extra) {
        const UINT current = ReportStatusCommand(SLgetTextField(record, IoNtextStatus));
        static SLmenuEntry check[2];
        check[0] = {static_cast<int32_t>(current), SL_MENU_CHECK, 0};
        check[1] = {0, 0, 0};
        t.push_back({SL_POPUP_TEXT_STATUS, 0, reinterpret_cast<intptr_t>(check)});
      } else {
        t.push_back(removeAt(SL_POPUP_TEXT_STATUS));
      }
      if (!one) t.push_back(remove(ID_SL_TEXT_INFO));
      t.push_back(remove(ID_SL_TEXT_X2));
      t.push_back(remove(ID_SL_TEXT_X1));
      break;
    case DB_KeyImageNote:
      def = ID_SL_KIN_OPEN;
      break;
  }
  // Ends the table for applyTable, which gets a bare pointer and no length.
  t.push_back({0, 0, 0});
  if (defaultCommand) *defaultCommand = def;
  return t;
}

// Returns a new menu that the caller must hand to DestroyBuiltMenu, or null when the resource, the
// popup or its removal from the bar fails. The table must be closed by an end row. A
// defaultCommand of 0 makes no item bold.
CQyUIIconMenu *SLpopupMenus::BuildMenu(int position, const std::vector<SLmenuEntry> &table,
                                       UINT defaultCommand) {
  HMENU loaded = LoadMenuA(SLgetResourceModule(), MAKEINTRESOURCEA(IDR_SL_POPUP_MENUS));
  if (!loaded) return nullptr;
  HMENU popup = GetSubMenu(loaded, position);
  // The popup leaves its bar, which goes.
  if (!popup || !RemoveMenu(loaded, static_cast<UINT>(position), MF_BYPOSITION)) {
    // The popup is still part of the bar here, so destroying the bar frees both.
    DestroyMenu(loaded);
    return nullptr;
  }
  // DestroyMenu also destroys the sub-menus still attached. RemoveMenu has only detached the
  // popup, so its handle stays valid and now has to be freed through the wrapper.
  DestroyMenu(loaded);
  applyTable(popup, table.data());
  tidySeparators(popup);
  auto *menu = new CQyUIIconMenu(nullptr);
  menu->Attach(popup);
  menu->MakeOwnerDraw(menu);
  menu->LoadToolBarIcons(IDR_SL_MENU_ICONS);
  if (defaultCommand) menu->SetItemBold(defaultCommand, FALSE);
  return menu;
}

// Frees the menu handle first and then the heap object that BuildMenu made; null is accepted.
void SLpopupMenus::DestroyBuiltMenu(CQyUIIconMenu *menu) {
  if (!menu) return;
  menu->DestroyMenu();
  delete menu;
}

// --- running ------------------------------------------------------------------------------

int SLpopupMenus::RunCommand(UINT command, CSLmanager *window, SLdesktop *desktop, SLnode *node,
                             DBobject *record) {
  // Returns 1 when the command was handled, even if there was nothing to do, and 0 for no command,
  // no record or a command this record type does not answer. Status commands return the result of
  // their change method.
  if (!command || !record) return 0;
  const int32_t type = record->objectType;
  WaitCursor wait;
  // The selection is read and held once for the whole command, so a reload that changes the tree
  // does not alter which nodes are worked on.
  Chosen chosen(desktop, type);
  // Passes the whole selection to the window in one call, without the inTree test that each()
  // makes.
  auto openChosen = [&](bool tagged) {
    if (window) window->OpenNodes(chosen.list(), tagged);
    return 1;
  };
  auto completeChosen = [&] {
    chosen.each([&](SLnode *n) {
      if (window) window->LoadAndComplete(n);
    });
    return 1;
  };
  switch (type) {
    case DB_Patient:
      switch (command) {
        case ID_SL_PATIENT_INFO:
          if (patientInfo()) patientInfo()(window, node);
          return 1;
        case ID_SL_PATIENT_RELOAD:
          // Acts on the clicked node alone, not on the selection, and so makes its own tests for a
          // desktop and for the node still being in the tree.
          if (desktop && inTree(node)) desktop->ReloadPatient(node);
          return 1;
        case ID_SL_PATIENT_NOP_A:
        case ID_SL_PATIENT_NOP_B:
          return 1;
      }
      return 0;
    case DB_Study:
      // Status commands form a range of ids and are caught before the switch. They change only the
      // record given, not the other chosen studies.
      if (command >= ID_SL_STUDY_STATUS_FIRST && command <= ID_SL_STUDY_STATUS_LAST)
        return ChangeStudyStatus(command, static_cast<studyOB *>(record), window);
      switch (command) {
        case ID_SL_STUDY_INFO:
          if (studyInfo()) studyInfo()(window, node);
          return 1;
        case ID_SL_STUDY_SHOW:
          // desktop needs no null test in these callbacks: without a desktop the selection is
          // empty and the callback is not called.
          chosen.each([&](SLnode *n) { desktop->ShowOrLoad(n); });
          return 1;
        case ID_SL_STUDY_RELOAD:
          chosen.each([&](SLnode *n) { desktop->ReloadStudy(n, false); });
          return 1;
        case ID_SL_STUDY_NOP:
          return 1;
        case ID_SL_STUDY_OPEN:
          return openChosen(false);
        case ID_SL_STUDY_OPEN_TAGGED:
          return openChosen(true);
        case ID_SL_STUDY_COMPLETE:
          return completeChosen();
      }
      return 0;
    case DB_Series:
      switch (command) {
        case ID_SL_SERIES_SHOW_IMAGES:
          chosen.each([&](SLnode *n) { desktop->ExpandSeries(n); });
          return 1;
        case ID_SL_SERIES_OPEN:
          return openChosen(false);
        case ID_SL_SERIES_OPEN_TAGGED:
          return openChosen(true);
        case ID_SL_SERIES_RELOAD:
          chosen.each([&](SLnode *n) { desktop->ReloadSeries(n, false); });
          return 1;
        case ID_SL_SERIES_COMPLETE:
          return completeChosen();
      }
      return 0;
    case DB_Image:
      if (command == ID_SL_IMAGE_OPEN) return openChosen(false);
      if (command == ID_SL_IMAGE_COMPLETE) return completeChosen();
      return 0;
    case DB_Text:
      if (command >= ID_SL_TEXT_STATUS_FIRST && command <= ID_SL_TEXT_STATUS_LAST)
        return ChangeReportStatus(command, static_cast<textOB *>(record), window);
      if (command == ID_SL_TEXT_OPEN) return openChosen(false);
      return 0;
    case DB_KeyImageNote:
      if (command == ID_SL_KIN_OPEN) return openChosen(false);
      if (command == ID_SL_KIN_NOP) return 1;
      return 0;
  }
  return 0;
}

int SLpopupMenus::ShowForRecord(CSLmanager *window, SLdesktop *desktop, SLnode *node,
                                DBobject *record, CQyUITreeListEvent *event) {
  const int position = record ? PositionFor(record->objectType) : -1;
  if (position < 0) return 0;
  // The click point: pane client -> screen.
  POINT at{event ? event->x : 0, event ? event->y : 0};
  // The event's point is relative to the node's pane, while the menu needs screen coordinates.
  // Without an event the menu opens at the pane's top left corner; without a node or pane the
  // point is used as it is.
  if (node && node->GetPane()) ::ClientToScreen(node->GetPane()->GetSafeHwnd(), &at);
  UINT def = 0;
  const std::vector<SLmenuEntry> table = TableFor(window, desktop, node, record, &def);
  CQyUIIconMenu *menu = BuildMenu(position, table, def);
  if (!menu) return 0;
  // Messages are handled while the menu is open, so the tree can change under it. The hold is
  // taken before that and lasts until the return, covering the inTree test and the command.
  CQyUITreeListItemHold hold(node);
  const UINT command = trackAt(menu, at.x, at.y, desktop ? static_cast<CWnd *>(desktop) : window);
  DestroyBuiltMenu(menu);
  // A node that left the tree while the menu was open ends the call, whatever was chosen. A call
  // without a node goes on with the record alone.
  if (node && !inTree(node)) return 0;
  return RunCommand(command, window, desktop, node, record);
}

int SLpopupMenus::ShowForConnection(CSLmanager *window, SLconnection *connection) {
  if (!connection) return 0;
  std::vector<SLmenuEntry> table;
  // Only connections of kind 1 keep the command; for kind 2, say, the table is one removal and the
  // end row.
  if (connection->GetKind() != kCommandConnectionKind)
    table.push_back(remove(ID_SL_CONNECTION_COMMAND));
  table.push_back({0, 0, 0});
  CQyUIIconMenu *menu = BuildMenu(SL_POPUP_CONNECTION, table, 0);
  if (!menu) return 0;
  POINT at{};
  // There is no event to take a point from, so the menu opens at the mouse cursor, already in
  // screen coordinates.
  GetCursorPos(&at);
  const UINT command = trackAt(menu, at.x, at.y, window);
  DestroyBuiltMenu(menu);
  // A dismissed menu gives 0 and runs nothing; otherwise the result is the connection's own.
  if (command == ID_SL_CONNECTION_COMMAND)
    return connection->RunConnectionCommand(window ? window->GetSafeHwnd() : nullptr);
  return 0;
}

int SLpopupMenus::ShowHeaderMenu(SLdesktop *desktop, CQyUITreeListEvent *event, int firstState,
                                 int secondState) {
  std::vector<SLmenuEntry> table;
  for (auto [command, state] : {std::pair<int32_t, int>{ID_SL_HEADER_ASCENDING, firstState},
                                std::pair<int32_t, int>{ID_SL_HEADER_DESCENDING, secondState}}) {
    // A state of -1 greys the item, 1 checks it, and any other value leaves it as loaded. With 1
    // and -1 the table checks the ascending item, greys the descending one and ends.
    if (state == -1) table.push_back({command, SL_MENU_GREY, 0});
    if (state == 1) table.push_back({command, SL_MENU_CHECK, 0});
  }
  table.push_back({0, 0, 0});
  CQyUIIconMenu *menu = BuildMenu(SL_POPUP_HEADER, table, 0);
  if (!menu) return 0;
  const UINT command = trackAt(menu, event ? event->x : 0, event ? event->y : 0, desktop);
  DestroyBuiltMenu(menu);
  // The command is handed back, not run, so the caller has to do the sorting; 0 means that the
  // menu was dismissed or could not be built.
  return static_cast<int>(command);
}
