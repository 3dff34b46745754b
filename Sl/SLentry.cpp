/*
 * Shields the study list's callers from a null window or connection: such a call answers false,
 * null or an empty text, or does nothing, and other calls go on to the object's own method. A few
 * entries ignore the window and answer a fixed value. The set of windows made here pairs the
 * code-page reference taken in SLmanagerCreate with the one given back in SLmanagerDestroy.
 */
#include "Sl/SLentry.h"

#include <new>
#include <set>

#include "Sl/SLconnection.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLmanager.h"
#include "base/BAcodePages.h"
#include "ui/QyUITreeList.h"

namespace {

// The windows SLmanagerCreate made: only they hold a code-page reference.
std::set<const CSLmanager *> &createdWindows() {
  // Built at the first call. It has no lock, so creating and destroying windows must not overlap
  // on different threads.
  static std::set<const CSLmanager *> windows;
  return windows;
}

}  // namespace

bool SLmanagerCreate(CSLmanager **window, CWnd *parent, int positioned) {
  if (!window) return false;
  *window = nullptr;
  auto *made = new (std::nothrow) CSLmanager(parent);
  if (!made) return false;
  // A failed Create leaves the caller's pointer null and takes no code-page reference, so there is
  // nothing to destroy afterwards.
  if (!made->Create(parent, positioned != 0)) {
    delete made;
    return false;
  }
  BAcodePagesAcquire();
  createdWindows().insert(made);
  *window = made;
  return true;
}

bool SLmanagerDestroy(CSLmanager *window) {
  // erase answers 1 for a window in the set and 0 for null or one made elsewhere, so two created
  // windows give back exactly two references. Leaving the entry in would count a later window at
  // the same address as created here.
  if (createdWindows().erase(window)) BAcodePagesRelease();
  delete window;
  return true;
}

bool SLmanagerSetNodeFactory(CSLmanager *window, SLnodeFactory *factory) {
  if (!window) return false;
  window->SetNodeFactory(factory);
  return true;
}

bool SLmanagerSetReportingEnabled(CSLmanager *window, int on) {
  if (!window) return false;
  window->SetReportingEnabled(on != 0);
  return true;
}

bool SLmanagerIsVisible(CSLmanager *window) { return window && window->IsVisible(); }
HWND SLmanagerGetHandle(CSLmanager *window) { return window ? window->GetSafeHwnd() : nullptr; }
bool SLmanagerShow(CSLmanager *window) { return window && window->Show(); }
bool SLmanagerHide(CSLmanager *window) { return window && window->Hide(); }
// Only 1 counts as show: 2 or -1 is passed on as false, unlike the other int flags here, where
// anything but 0 is true.
bool SLmanagerRefresh(CSLmanager *window, int show) { return window && window->Refresh(show == 1); }

bool SLmanagerOpenDicomDir(CSLmanager *window, const char *folder,
                           const std::function<void()> &whenOpened) {
  // The callback runs here too, so a caller that continues its work in it is not left waiting.
  if (!window) {
    if (whenOpened) whenOpened();
    return false;
  }
  // The callback is not told the outcome, as the bool is dropped. whenOpened is captured by
  // reference, so OpenDicomDir must call the lambda before it returns and must not store it.
  return window->OpenDicomDir(folder, [&](bool) {
    if (whenOpened) whenOpened();
  });
}

CString SLmanagerGetOpenMessage(CSLmanager *window) {
  return window ? window->GetOpenMessage() : CString();
}

bool SLmanagerScanMedia(CSLmanager *window) { return window && window->ScanMedia(); }

bool SLmanagerOpenSelectedAlternate(CSLmanager *, int, int) { return false; }

int SLmanagerOpenFile(CSLmanager *, const char *, int) { return -1; }
int SLmanagerOpenFiles(CSLmanager *, CWnd *) { return -1; }
int SLmanagerImportFiles(CSLmanager *) { return -1; }

SLnode *SLmanagerFindNode(CSLmanager *window, int32_t serial) {
  return window ? window->FindNode(serial) : nullptr;
}

bool SLmanagerShowNode(CSLmanager *window, int32_t serial) {
  return window && window->ShowNode(serial);
}

bool SLmanagerMarkNodeFailed(CSLmanager *window, SLnode *node, int repaint) {
  if (!window) return false;
  window->MarkNodeFailed(node, repaint != 0);
  return true;
}

bool SLmanagerRemoveNode(CSLmanager *window, SLnode *node) {
  return window && window->RemoveNode(node);
}

bool SLmanagerRefreshNode(CSLmanager *window, SLnode *node) {
  if (!window || !node) return false;
  // The icon comes first so that the row is redrawn with its new state.
  node->RefreshIcon();
  node->RedrawRow(-1);
  return true;
}

bool SLmanagerSelectStudy(CSLmanager *window, studyOB **study) {
  return window && window->SelectStudy(study);
}

bool SLmanagerDeleteSeries(CSLmanager *, seriesOB *series) { return series != nullptr; }

bool SLmanagerIsExtraCommandEnabled(CSLmanager *) { return false; }
bool SLmanagerIsOptionalModeEnabled(CSLmanager *window) { return window && window->IsLevel4(); }
int SLmanagerRunOptionalMode(CSLmanager *) { return 0; }
void SLmanagerNotifyCommand(CSLmanager *) {}

// Without a connection nothing is permitted; the delete and edit queries below follow the same
// rule.
bool SLconnectionCanInsert(SLconnection *connection, int32_t type) {
  return connection && connection->CanInsert(type);
}
bool SLconnectionCanDelete(SLconnection *connection, int32_t type) {
  return connection && connection->CanDelete(type);
}
bool SLconnectionCanEditContent(SLconnection *connection, int32_t type) {
  return connection && connection->CanEditContent(type);
}
void SLconnectionSetBatchMode(SLconnection *connection, int on) {
  if (connection) connection->SetBatchMode(on != 0);
}
