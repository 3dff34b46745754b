// CDateTimeCtrl over the layer's date-time picker, and its data exchange
// with COleDateTime values: a picker without a value (its check box
// cleared) exchanges a null value.
#pragma once

#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/datetime.h"

#ifndef ON_DTN_DATETIMECHANGE
#define ON_DTN_DATETIMECHANGE(id, memberFxn) ON_NOTIFY(DTN_DATETIMECHANGE, id, memberFxn)
#endif

class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(DATETIMEPICK_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // GDT_VALID or GDT_NONE.
  DWORD GetTime(LPSYSTEMTIME pTimeDest) const;
  // TRUE with the value; a cleared picker gives a null value and TRUE.
  BOOL GetTime(COleDateTime &timeDest) const;
  BOOL SetTime(LPSYSTEMTIME pTimeNew = nullptr);
  // A null or invalid value clears the picker (with DTS_SHOWNONE).
  BOOL SetTime(const COleDateTime &timeNew);
};

// The value as a SYSTEMTIME and back; false for a value that is not valid.
bool AfxOleDateToSystemTime(const COleDateTime &value, SYSTEMTIME *out);
COleDateTime AfxSystemTimeToOleDate(const SYSTEMTIME &st);

void DDX_DateTimeCtrl(CDataExchange *pDX, int nIDC, COleDateTime &value);
