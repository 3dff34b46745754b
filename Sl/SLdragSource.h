// Drag data of the study list: the desktop offers the chosen rows as the
// study-list window's address in private clipboard formats, rendered on
// request; the main frame and the views open them through
// SLmanagerOpenSelected after a drop.
//
// Ownership: every request gets a fresh block (the receiver's to free,
// SLtakeDraggedWindow does); the source keeps none.
#pragma once

#include "platform/mfc/afxole.h"

class CSLmanager;

// Private clipboard formats of study-list objects: 525 opens the chosen
// nodes, 524 is accepted and does nothing, 523 is offered by none.
enum : CLIPFORMAT {
  SL_FORMAT_OBJECTS_ALT0 = 523,
  SL_FORMAT_OBJECTS_ALT = 524,
  SL_FORMAT_OBJECTS = 525,
};

class SLdragSource : public COleDataSource {
 public:
  explicit SLdragSource(CSLmanager *window) : m_window(window) {}
  BOOL OnRenderGlobalData(LPFORMATETC format, HGLOBAL *global) override;

 private:
  CSLmanager *m_window;
};

// The window a dropped block names, the block freed; null for a block that
// is not one of ours (wrong size). The window may be gone: callers hand it
// to SLmanagerOpenSelected, which checks.
CSLmanager *SLtakeDraggedWindow(HGLOBAL block);
