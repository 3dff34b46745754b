// The main frame's localizer switches and its reference-line manager.
#include <new>

#include "app/QyMainFrame.h"
#include "app/QyWinView.h"
#include "viewer/render/MMlocalizer.h"

// Keeps three on/off switches for localizer planes and creates their manager on demand. Each
// toggle fetches the manager, flips its switch, then has the active view publish again or
// withdraws planes through the manager. The switches are frame fields, so they outlast a deleted
// manager.
void CQyMainFrame::LocalizerManagerDelete::operator()(CMMlocalizerManager *manager) const {
  delete manager;
}

// Null when the nothrow allocation fails, so callers test the result; the next call tries again.
CMMlocalizerManager *CQyMainFrame::GetLocalizerManager() {
  if (!m_pLocalizerManager) m_pLocalizerManager.reset(new (std::nothrow) CMMlocalizerManager);
  return m_pLocalizerManager.get();
}

// Pointers handed out earlier dangle after this.
void CQyMainFrame::DeleteLocalizerManager() { m_pLocalizerManager.reset(); }

QyLocalizerSwitches CQyMainFrame::GetLocalizerSwitches() const {
  QyLocalizerSwitches s;
  s.all = m_bLocalizerAll;
  s.firstLast = m_bLocalizerFirstLast;
  s.current = m_bLocalizerCurrent;
  return s;
}

void CQyMainFrame::ToggleLocalizerCurrent() {
  CMMlocalizerManager *manager = GetLocalizerManager();
  m_bLocalizerCurrent = !m_bLocalizerCurrent;
  if (m_bLocalizerCurrent)
    republishLocalizerPlanes();
  else if (manager)
    manager->SetCurrentPlane(nullptr, nullptr, true);
}

void CQyMainFrame::ToggleLocalizerFirstLast() {
  CMMlocalizerManager *manager = GetLocalizerManager();
  m_bLocalizerFirstLast = !m_bLocalizerFirstLast;
  if (m_bLocalizerFirstLast) {
    republishLocalizerPlanes();
  } else if (manager) {
    manager->SetFirstPlane(nullptr, nullptr);
    manager->SetLastPlane(nullptr, nullptr, true);
  }
}

void CQyMainFrame::ToggleLocalizerAll() {
  CMMlocalizerManager *manager = GetLocalizerManager();
  m_bLocalizerAll = !m_bLocalizerAll;
  if (m_bLocalizerAll)
    republishLocalizerPlanes();
  else if (manager)
    manager->ClearPlanes(true);
}

// With no active view, or one that is not a CQyWinView, nothing is published, yet the caller's
// switch stays on.
void CQyMainFrame::republishLocalizerPlanes() {
  if (auto *view = dynamic_cast<CQyWinView *>(GetActiveChildView()))
    view->PublishLocalizerPlanes(nullptr);
}
