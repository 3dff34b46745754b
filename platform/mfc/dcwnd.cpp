// Device contexts of windows: painting, the client area, the whole window.
#include "platform/mfc/afxwin.h"

// Each class takes a window's device context in its constructor, throwing if none comes, and gives
// it back in its destructor.
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(AfxHwnd(pWnd)) {
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint works from m_ps, so the handle can be detached after it.
  Detach();
}

CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(AfxHwnd(pWnd)) {
  if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}

// Detach yields the handle for ReleaseDC and empties the object, leaving the base destructor no DC
// to delete.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(AfxHwnd(pWnd)) {
  if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
