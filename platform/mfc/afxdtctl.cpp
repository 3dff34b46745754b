// CDateTimeCtrl and DDX_DateTimeCtrl.
#include "platform/mfc/afxdtctl.h"

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

bool AfxOleDateToSystemTime(const COleDateTime &value, SYSTEMTIME *out) {
  // Both early returns come before the first write, so *out is untouched on failure.
  if (!out || value.GetStatus() != COleDateTime::valid) return false;
  int y = value.GetYear();
  // A negative year would wrap in the unsigned wYear: -1 would become 65535.
  if (y < 0) return false;
  *out = SYSTEMTIME{};
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(value.GetMonth());
  out->wDay = static_cast<WORD>(value.GetDay());
  // COleDateTime counts weekdays from 1 for Sunday, SYSTEMTIME from 0, so a Saturday goes from 7
  // to 6.
  out->wDayOfWeek = static_cast<WORD>(value.GetDayOfWeek() - 1);
  out->wHour = static_cast<WORD>(value.GetHour());
  out->wMinute = static_cast<WORD>(value.GetMinute());
  out->wSecond = static_cast<WORD>(value.GetSecond());
  return true;
}

COleDateTime AfxSystemTimeToOleDate(const SYSTEMTIME &st) {
  // Milliseconds are dropped, and wDayOfWeek is ignored because the date already determines it.
  return COleDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME pTimeDest) const {
  return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
}

BOOL CDateTimeCtrl::GetTime(COleDateTime &timeDest) const {
  SYSTEMTIME st{};
  DWORD r = GetTime(&st);
  if (r == static_cast<DWORD>(GDT_NONE)) {
    timeDest = COleDateTime();
    timeDest.SetStatus(COleDateTime::null);
    return TRUE;
  }
  // Any other answer is a failure and leaves timeDest as the caller had it.
  if (r != static_cast<DWORD>(GDT_VALID)) return FALSE;
  timeDest = AfxSystemTimeToOleDate(st);
  return TRUE;
}

BOOL CDateTimeCtrl::SetTime(LPSYSTEMTIME pTimeNew) {
  return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE,
                                       reinterpret_cast<LPARAM>(pTimeNew)));
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime &timeNew) {
  SYSTEMTIME st;
  // st needs no initial value, as it is passed on only after the conversion has filled it.
  return AfxOleDateToSystemTime(timeNew, &st) ? SetTime(&st) : SetTime(nullptr);
}

// Saving turns every answer but GDT_VALID into a null value, where GetTime would return FALSE for
// an error. Loading sends the value only if it converts, and clears the picker if either step
// fails.
void DDX_DateTimeCtrl(CDataExchange *pDX, int nIDC, COleDateTime &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  SYSTEMTIME st{};
  if (pDX->m_bSaveAndValidate) {
    LRESULT r = ::SendMessageA(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    if (r == GDT_VALID) {
      value = AfxSystemTimeToOleDate(st);
    } else {
      value = COleDateTime();
      value.SetStatus(COleDateTime::null);
    }
    return;
  }
  // A value the picker cannot show (before 1601) shows as none.
  if (!AfxOleDateToSystemTime(value, &st) ||
      !::SendMessageA(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)))
    ::SendMessageA(h, DTM_SETSYSTEMTIME, GDT_NONE, 0);
}
