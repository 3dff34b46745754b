/*
 * Carries a window's address from drag to drop: the source copies the pointer's bytes into a
 * global block on request, and the drop side copies them out again. Only the address travels, so
 * it means something only inside the same process.
 */
#include "Sl/SLdragSource.h"

#include <cstring>

#include "platform/win/kernel/globalmem.h"

BOOL SLdragSource::OnRenderGlobalData(LPFORMATETC format, HGLOBAL *global) {
  const CLIPFORMAT f = format ? format->cfFormat : 0;
  if (f != SL_FORMAT_OBJECTS && f != SL_FORMAT_OBJECTS_ALT && f != SL_FORMAT_OBJECTS_ALT0)
    return COleDataSource::OnRenderGlobalData(format, global);
  // A fresh block each time: a receiver frees what it got.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof m_window);
  if (!block) return FALSE;
  if (void *p = GlobalLock(block)) {
    std::memcpy(p, &m_window, sizeof m_window);
    GlobalUnlock(block);
  }
  *global = block;
  return TRUE;
}

CSLmanager *SLtakeDraggedWindow(HGLOBAL block) {
  if (!block) return nullptr;
  CSLmanager *window = nullptr;
  if (GlobalSize(block) == sizeof window)
    if (const void *p = GlobalLock(block)) {
      std::memcpy(&window, p, sizeof window);
      GlobalUnlock(block);
    }
  // Reached even when the size is wrong or the lock fails, so the caller must not touch the handle
  // afterwards.
  GlobalFree(block);
  return window;
}
