// The desktop's context menus: one builder per object kind, one for a
// connection and one for a column header. A builder loads its popup of menu
// 166, removes, greys or checks items by the node's connection and what is
// chosen in the desktop, runs the owner-drawn menu and carries out the
// command through the selection window, the desktop or the connection.
//
// Ownership: the object holds nothing; a built menu is the caller's
// (SLdestroyBuiltMenu).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "platform/win/types.h"

class CMenu;
class CQyUIIconMenu;
class CSLmanager;
class SLconnection;
class SLdesktop;
class SLnode;
struct CQyUITreeListEvent;

// One entry of a menu table. id is a command, or a position when value is
// not 0; flags check (0x10), grey (0x02) or remove (0x08); with none of
// them, value is the sub-table for the popup at position id.
struct SLmenuEntry {
  int32_t id;
  uint32_t flags;
  intptr_t value;
};
enum : uint32_t { SL_MENU_CHECK = 0x10, SL_MENU_GREY = 0x02, SL_MENU_REMOVE = 0x08 };
// value of an entry whose id is a position.
constexpr intptr_t SL_MENU_BY_POSITION = 1;

// The information sheets the patient and study menus open (35008, 35012):
// the window's ShowPatientInfo/ShowStudyInfo unless set otherwise (an empty
// handler makes the commands do nothing). True when shown.
using SLinfoSheetHandler = std::function<bool(CSLmanager *window, SLnode *node)>;
void SLsetPopupInfoHandlers(SLinfoSheetHandler patient, SLinfoSheetHandler study);

class SLpopupMenus {
 public:
  virtual ~SLpopupMenus() = default;

  // The builder of the record's type; 0 for other types. 1 when the chosen
  // command was carried out (or needed nothing), 0 when none was chosen.
  virtual int ShowForRecord(CSLmanager *window, SLdesktop *desktop, SLnode *node, DBobject *record,
                            CQyUITreeListEvent *event);
  virtual int ShowForConnection(CSLmanager *window, SLconnection *connection);
  // The header menu at the event's (screen) point; the chosen command.
  virtual int ShowHeaderMenu(SLdesktop *desktop, CQyUITreeListEvent *event, int firstState,
                             int secondState);

  // The table and default command of a record menu, as the builder makes it
  // (tests read the menus they give through BuildMenu).
  static std::vector<SLmenuEntry> TableFor(CSLmanager *window, SLdesktop *desktop, SLnode *node,
                                           DBobject *record, UINT *defaultCommand);
  // The popup at position of menu 166 with the table applied, separators
  // tidied, owner-drawn with the toolbar's icons and the default bold.
  static CQyUIIconMenu *BuildMenu(int position, const std::vector<SLmenuEntry> &table,
                                  UINT defaultCommand);
  static void DestroyBuiltMenu(CQyUIIconMenu *menu);
  // Carries out a record menu's command; 0 when it is not the builder's.
  static int RunCommand(UINT command, CSLmanager *window, SLdesktop *desktop, SLnode *node,
                        DBobject *record);
  // The popup position of a record type; -1 for other types.
  static int PositionFor(int32_t type);

  // Status changes: the command's status text, a question (OK/Cancel), the
  // connection told; a refusal puts the old status back. 1 when done.
  static int ChangeStudyStatus(UINT command, studyOB *study, CSLmanager *window);
  static int ChangeReportStatus(UINT command, textOB *text, CSLmanager *window);
  // The command of a status text (case-insensitive; unknown texts count as
  // "CREATED" for studies, "TRANSCRIBED" for reports) and the text of a
  // command.
  static UINT StudyStatusCommand(const char *status);
  static const char *StudyStatusText(UINT command);
  static UINT ReportStatusCommand(const char *status);
  static const char *ReportStatusText(UINT command);
};
