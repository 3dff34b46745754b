// The selection window's open operations: each loads through the desktop,
// then opens; and the set of live windows that drag data may name.
#include <set>

#include "Sl/SLdesktop.h"
#include "Sl/SLentry.h"
#include "Sl/SLmanager.h"

namespace {

// The set is built on first use, so a window tracked during static initialisation would already
// find it there.
std::set<const CSLmanager *> &liveWindows() {
  static std::set<const CSLmanager *> windows;
  return windows;
}

}  // namespace

void SLtrackLiveWindow(const CSLmanager *window, bool on) {
  if (on)
    liveWindows().insert(window);
  else
    liveWindows().erase(window);
}

// Compares the address alone and never reads through it, so a pointer to a window already
// destroyed can be passed.
bool CSLmanager::IsLiveWindow(const CSLmanager *window) {
  return window && liveWindows().count(window) > 0;
}

bool CSLmanager::OpenSelected(int32_t position, int32_t screen) {
  if (!m_desktop) return false;
  return m_desktop->OpenSelected(m_desktop->GetDraggedType(), position, screen);
}

// Returns 0 when the node was loaded and opened, otherwise -1. A load that returns true but sets
// stop counts as failure, so nothing is opened after it.
int CSLmanager::OpenNode(SLnode *node, bool taggedOnly) {
  if (!m_desktop || !node) return -1;
  bool stop = false;
  if (!m_desktop->LoadNode(node, false, &stop) || stop) return -1;
  return m_desktop->OpenNode(node, taggedOnly) ? 0 : -1;
}

// Follows OpenNode's order for a whole list: one load call covers the nodes, and opening starts
// after it succeeded without a stop.
int CSLmanager::OpenNodes(CPtrList &nodes, bool taggedOnly) {
  if (!m_desktop) return -1;
  bool stop = false;
  if (!m_desktop->LoadNodes(nodes, false, &stop) || stop) return -1;
  return m_desktop->OpenNodes(nodes, taggedOnly) ? 0 : -1;
}

int CSLmanager::LoadNode(SLnode *node) {
  if (!m_desktop || !node) return -1;
  return m_desktop->LoadNode(node, false, nullptr) ? 0 : -1;
}

// Loads the subtree before CompleteNode runs; a failed or stopped load leaves the node
// uncompleted.
int CSLmanager::LoadAndComplete(SLnode *node) {
  if (!m_desktop || !node) return -1;
  bool stop = false;
  if (!m_desktop->LoadSubtree(node, false, &stop) || stop) return -1;
  return m_desktop->CompleteNode(node) ? 0 : -1;
}

// --- entry functions ----------------------------------------------------------------------

bool SLmanagerOpenSelected(CSLmanager *window, int position, int screen) {
  // Drop data carries the window's address: act only for a window alive now.
  return CSLmanager::IsLiveWindow(window) && window->OpenSelected(position, screen);
}

// Turns the 0 or -1 of OpenNode into a bool. Unlike SLmanagerOpenSelected it tests the window for
// null alone, so the caller must pass a living one.
bool SLmanagerOpenNode(CSLmanager *window, SLnode *node) {
  return window && window->OpenNode(node, false) == 0;
}

bool SLmanagerLoadNode(CSLmanager *window, SLnode *node) {
  return window && window->LoadNode(node) == 0;
}
