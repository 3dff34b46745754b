// Printing of the class library: the print dialog, the application's
// printer kept between prints, and a view's print run.
#include <cstring>

#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/kernel/globalmem.h"

// --- CPrintDialog --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd *pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = dwFlags;
  // Setup only chooses a printer; the print form also asks for a device context, which this object
  // then owns.
  if (bPrintSetupOnly)
    m_pd.Flags |= PD_PRINTSETUP;
  else
    m_pd.Flags |= PD_RETURNDC;
  m_pd.nMinPage = m_pd.nMaxPage = 1;
  m_pd.nFromPage = m_pd.nToPage = 1;
  m_pd.nCopies = 1;
}

// Frees the device context only. The DEVMODE and DEVNAMES blocks that DoPrintDialog lends to the
// dialog go back to CWinApp, which frees them when it replaces them.
CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC) DeleteDC(m_pd.hDC);
}

INT_PTR CPrintDialog::DoModal() {
  m_pd.hwndOwner = AfxModalParent(m_pParentWnd);
  if (m_pd.hDC) {  // a new choice, a new device context
    DeleteDC(m_pd.hDC);
    m_pd.hDC = nullptr;
  }
  return PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  const DWORD flags = m_pd.Flags;
  // Reads the default printer without showing a dialog. PD_RETURNDC is left out so that no device
  // context is made, and the caller's flags are put back whatever the result.
  m_pd.Flags = (flags & ~PD_RETURNDC) | PD_RETURNDEFAULT;
  BOOL ok = PrintDlgA(&m_pd);
  m_pd.Flags = flags;
  return ok;
}

// Returns the block locked: a caller that gets a non-null pointer must GlobalUnlock m_pd.hDevMode,
// as CreatePrinterDC does.
LPDEVMODEA CPrintDialog::GetDevMode() const {
  return m_pd.hDevMode ? static_cast<LPDEVMODEA>(GlobalLock(m_pd.hDevMode)) : nullptr;
}

CString CPrintDialog::GetDeviceName() const {
  if (!m_pd.hDevNames) return CString();
  const auto *names = static_cast<const DEVNAMES *>(GlobalLock(m_pd.hDevNames));
  // The offset counts characters from the start of the block, which are bytes in this ANSI
  // structure. The name is copied before the block is unlocked.
  CString device(reinterpret_cast<const char *>(names) + names->wDeviceOffset);
  GlobalUnlock(m_pd.hDevNames);
  return device;
}

// Either the user ticked the dialog's file option or the chosen printer is itself one that writes
// files.
BOOL CPrintDialog::PrintToFile() const {
  return (m_pd.Flags & PD_PRINTTOFILE) || GetDeviceName() == PRINTER_FILE_NAME;
}

HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames) return nullptr;
  if (m_pd.hDC) DeleteDC(m_pd.hDC);
  const CString device = GetDeviceName();
  // The result replaces the deleted handle even when it is null, so the destructor never sees a
  // stale one.
  m_pd.hDC = CreateDCA(nullptr, device, nullptr, GetDevMode());
  if (m_pd.hDevMode) GlobalUnlock(m_pd.hDevMode);
  return m_pd.hDC;
}

// --- CPrintInfo ----------------------------------------------------------------------

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE)) {}

// Deleting the dialog also deletes the printer device context, so a CDC that borrowed the handle
// must be detached first.
CPrintInfo::~CPrintInfo() { delete m_pPD; }

void CPrintInfo::SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
// Page limits are held in 16 bits. The largest value, 0xFFFF, is read by OnPrepareDC as "last page
// not known".
void CPrintInfo::SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
UINT CPrintInfo::GetMinPage() const { return m_pPD->m_pd.nMinPage; }
UINT CPrintInfo::GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
UINT CPrintInfo::GetFromPage() const { return m_pPD->m_pd.nFromPage; }
UINT CPrintInfo::GetToPage() const { return m_pPD->m_pd.nToPage; }

// --- the application's printer -------------------------------------------------------

void CWinApp::UpdatePrinterSelection(BOOL bForceDefaults) {
  if (m_hDevNames && !bForceDefaults) return;
  // A fresh structure, because PrintDlg wants both handles null when asked for the defaults.
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT;
  if (!PrintDlgA(&pd)) return;
  // The old blocks are freed only once new ones have arrived; a failed query leaves the previous
  // printer in place.
  if (m_hDevMode) GlobalFree(m_hDevMode);
  if (m_hDevNames) GlobalFree(m_hDevNames);
  m_hDevMode = pd.hDevMode;
  m_hDevNames = pd.hDevNames;
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog *pPD) {
  UpdatePrinterSelection(FALSE);
  pPD->m_pd.hDevMode = m_hDevMode;
  pPD->m_pd.hDevNames = m_hDevNames;
  INT_PTR answer = pPD->DoModal();
  // The dialog replaced the blocks on OK and kept them otherwise.
  m_hDevMode = pPD->m_pd.hDevMode;
  // Copied back on Cancel too, so that the application's handles always match what the dialog
  // left. The dialog's copies are not freed by its destructor.
  m_hDevNames = pPD->m_pd.hDevNames;
  return answer;
}

// Lends the application's blocks; the caller must not free them. FALSE means there is no printer
// to offer.
BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA *pPrintDlg) {
  UpdatePrinterSelection(FALSE);
  if (!m_hDevNames || !pPrintDlg) return FALSE;
  pPrintDlg->hDevMode = m_hDevMode;
  pPrintDlg->hDevNames = m_hDevNames;
  return TRUE;
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog dlg(TRUE);
  // The answer can be ignored: DoPrintDialog has already stored the choice.
  DoPrintDialog(&dlg);
}

// --- a view's print run --------------------------------------------------------------

BOOL CView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }
void CView::OnBeginPrinting(CDC *, CPrintInfo *) {}
void CView::OnPrint(CDC *pDC, CPrintInfo *) { OnDraw(pDC); }
void CView::OnEndPrinting(CDC *, CPrintInfo *) {}

// Decides whether the current page exists. With a last page of 3 the run goes on; with 0xFFFF page
// 1 is printed and page 2 stops OnFilePrint's loop. pInfo may be null.
void CView::OnPrepareDC(CDC *, CPrintInfo *pInfo) {
  // Without a known last page, one page only.
  if (pInfo) pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

BOOL CView::DoPreparePrinting(CPrintInfo *pInfo) {
  CWinApp *app = AfxGetApp();
  if (!app) return FALSE;
  PRINTDLGA &pd = pInfo->m_pPD->m_pd;
  // Starts with the view's whole range, so a view must set its page limits before calling this.
  // The dialog may then narrow it.
  pd.nFromPage = pd.nMinPage;
  pd.nToPage = pd.nMaxPage;
  if (pInfo->m_bPreview || pInfo->m_bDirect) {
    // The application's printer, without asking; the dialog when there is
    // none (printing only).
    if (!app->GetPrinterDeviceDefaults(&pd)) {
      if (pInfo->m_bPreview || app->DoPrintDialog(pInfo->m_pPD) != IDOK) return FALSE;
    }
    // The dialog returns its own device context; one is created here only when the printer came
    // from the application's stored blocks.
    if (!pd.hDC && !pInfo->m_pPD->CreatePrinterDC()) return FALSE;
  } else {
    pInfo->m_pPD->m_pParentWnd = this;
    if (app->DoPrintDialog(pInfo->m_pPD) != IDOK) return FALSE;
  }
  pInfo->m_nNumPreviewPages = 1;
  return pd.hDC != nullptr;
}

namespace {

// The print run's own failures, reported to the user with the cause the
// printer gave.
void reportPrintFailure(const char *why) {
  CString text;
  text.LoadString(AFX_IDP_FAILED_TO_START_PRINT);
  if (why && *why) {
    // Drops the closing full stop so that the cause can follow: "Cannot print." and "no paper"
    // become "Cannot print: no paper."
    if (!text.IsEmpty() && text[text.GetLength() - 1] == '.')
      text = text.Left(text.GetLength() - 1);
    text += CString(": ") + why + ".";
  }
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The output file for a destination that prints to a file; empty when the
// user cancels.
CString askOutputFile(CWnd *owner) {
  CString filter;
  filter.LoadString(AFX_IDS_PRINTFILTER);
  CFileDialog dlg(FALSE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, owner);
  if (dlg.DoModal() != IDOK) return CString();
  return dlg.GetPathName();
}

}  // namespace

void CView::OnFilePrint() {
  CPrintInfo info;
  const MSG *msg = AfxGetCurrentMessage();
  if (msg && msg->message == WM_COMMAND && LOWORD(msg->wParam) == ID_FILE_PRINT_DIRECT)
    info.m_bDirect = TRUE;
  if (!OnPreparePrinting(&info)) return;

  CString output;
  if (info.m_pPD->PrintToFile()) {
    output = askOutputFile(this);
    // Printing has not begun, so OnEndPrinting is not due, and info's destructor frees the device
    // context.
    if (output.IsEmpty()) return;
  }

  CDC dc;
  dc.Attach(info.m_pPD->GetPrinterDC());
  dc.m_bPrinting = TRUE;
  OnBeginPrinting(&dc, &info);

  // Kept in a local because doc holds a bare pointer into it, as it does into output.
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  DOCINFOA doc{sizeof(DOCINFOA), title, output.IsEmpty() ? nullptr : static_cast<LPCSTR>(output),
               nullptr, 0};
  bool ok = dc.StartDoc(&doc) > 0;
  if (ok) {
    for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage();
         ++info.m_nCurPage) {
      // Asked before StartPage, so that a view ending the run here does not leave a blank page
      // behind.
      OnPrepareDC(&dc, &info);
      if (!info.m_bContinuePrinting) break;
      if (dc.StartPage() <= 0) {
        ok = false;
        break;
      }
      const int saved = dc.SaveDC();
      OnPrepareDC(&dc, &info);  // a new page starts with the device's defaults
      // The printable area in device pixels, turned into the logical units the view chose in the
      // OnPrepareDC call just above.
      info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
      dc.DPtoLP(&info.m_rectDraw);
      OnPrint(&dc, &info);
      dc.RestoreDC(saved);
      if (dc.EndPage() <= 0) {
        ok = false;
        break;
      }
    }
    // The document is written when it ends: a failure there is a failure.
    if (ok)
      ok = dc.EndDoc() > 0;
    else
      dc.AbortDoc();
  }
  // Runs even if StartDoc or a page failed, to balance OnBeginPrinting.
  OnEndPrinting(&dc, &info);
  // Fetched while the handle is still attached; after Detach there is nothing to ask about.
  const CString why = ok ? CString() : CString(GdiPrintFailure(dc.m_hDC));
  dc.Detach();  // the print dialog's
  if (!ok) reportPrintFailure(why);
}
