// The study list's entry functions: what the main frame, the viewer and the
// report settings call. Each forwards to one operation of the selection
// window or of a connection and keeps no state.
#pragma once

#include <cstdint>
#include <functional>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxstr.h"

class CSLmanager;
class CWnd;
class SLconnection;
class SLnode;
class SLnodeFactory;

// Window life. Create takes one reference on the code pages on success;
// Destroy gives it back for a window that Create made.
bool SLmanagerCreate(CSLmanager **window, CWnd *parent, int positioned);
bool SLmanagerDestroy(CSLmanager *window);
bool SLmanagerSetNodeFactory(CSLmanager *window, SLnodeFactory *factory);
bool SLmanagerSetReportingEnabled(CSLmanager *window, int on);
bool SLmanagerIsVisible(CSLmanager *window);
// The window's handle (null for none): the owner of a box about the list.
HWND SLmanagerGetHandle(CSLmanager *window);
bool SLmanagerShow(CSLmanager *window);
bool SLmanagerHide(CSLmanager *window);
bool SLmanagerRefresh(CSLmanager *window, int show);

// Opening and media.
// whenOpened: what the caller does once the patients are listed (telling
// SLmanagerGetOpenMessage, for one), run then, inside whatever loop the
// user opened meanwhile: never only once that loop ends.
bool SLmanagerOpenDicomDir(CSLmanager *window, const char *folder,
                           const std::function<void()> &whenOpened = {});
// What the last SLmanagerOpenDicomDir has to tell the user, naming the
// folder: why it failed, or what its read left out; empty when nothing. The
// open shows no box of its own (no one may be at the screen of a start):
// the caller tells it.
CString SLmanagerGetOpenMessage(CSLmanager *window);
bool SLmanagerScanMedia(CSLmanager *window);
// Only for a window alive now (drop data names it by address).
bool SLmanagerOpenSelected(CSLmanager *window, int position, int screen);
bool SLmanagerOpenSelectedAlternate(CSLmanager *window, int position, int screen);
// No connection of this system opens files: -1.
int SLmanagerOpenFile(CSLmanager *window, const char *path, int option);
int SLmanagerOpenFiles(CSLmanager *window, CWnd *owner);
int SLmanagerImportFiles(CSLmanager *window);

// Nodes.
SLnode *SLmanagerFindNode(CSLmanager *window, int32_t serial);
bool SLmanagerShowNode(CSLmanager *window, int32_t serial);
bool SLmanagerMarkNodeFailed(CSLmanager *window, SLnode *node, int repaint);
bool SLmanagerRemoveNode(CSLmanager *window, SLnode *node);
// Load, then open in the viewer; true on success.
bool SLmanagerOpenNode(CSLmanager *window, SLnode *node);
bool SLmanagerLoadNode(CSLmanager *window, SLnode *node);
// The node's icon and row drawn again.
bool SLmanagerRefreshNode(CSLmanager *window, SLnode *node);
bool SLmanagerSelectStudy(CSLmanager *window, studyOB **study);
bool SLmanagerDeleteSeries(CSLmanager *window, seriesOB *series);

// Options.
bool SLmanagerIsExtraCommandEnabled(CSLmanager *window);
bool SLmanagerIsOptionalModeEnabled(CSLmanager *window);
int SLmanagerRunOptionalMode(CSLmanager *window);
void SLmanagerNotifyCommand(CSLmanager *window);

// Connections.
bool SLconnectionCanInsert(SLconnection *connection, int32_t type);
bool SLconnectionCanDelete(SLconnection *connection, int32_t type);
bool SLconnectionCanEditContent(SLconnection *connection, int32_t type);
void SLconnectionSetBatchMode(SLconnection *connection, int on);
