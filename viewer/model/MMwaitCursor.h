// The wait cursor for the scope of a long operation on the UI thread.
#pragma once

#include "platform/mfc/afxwin.h"

class CMMwaitCursor {
 public:
  CMMwaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~CMMwaitCursor() { SetCursor(m_previous); }
  CMMwaitCursor(const CMMwaitCursor &) = delete;
  CMMwaitCursor &operator=(const CMMwaitCursor &) = delete;

 private:
  HCURSOR m_previous;
};
