// The view's picture on paper, on the clipboard or in a file: printing and
// preview, page set-up and the snapshot command.
#include <algorithm>
#include <vector>
#include <string>
#include <cstring>
#include <cstdio>
#include <cerrno>
#include <limits>

#include "base/BAfileUtil.h"
#include "platform/mfc/afxtracker.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/QyUIdibSection.h"
#include "viewer/interact/MMexportFile.h"
#include "viewer/interact/MMimageFiles.h"
#include "viewer/interact/MMprintCommand.h"
#include "viewer/interact/MMprinterConfigDlg.h"
#include "viewer/model/MMresIds.h"
#include "viewer/interact/MMsnapshot.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMtexts.h"
#include "viewer/views/MMprintMapping.h"
#include "viewer/views/MMview.h"
#include "viewer/views/MMviewLinks.h"

namespace {

// Negative values become 0 and anything above the int32_t maximum becomes that maximum, so the
// narrowing cast never wraps.
int32_t clampToInt32(__int128 v) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  return v > kMax ? kMax : v < 0 ? 0 : int32_t(v);
}

// The rubber band's first rectangle: 3 x 3 below and right of the press.
constexpr int32_t kBandStart = 3;

void warn(HWND owner, UINT textId) {
  const std::string text = MMloadText(textId);
  const std::string caption = MMloadText(IDS_MM_WARNING_CAPTION);
  MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// The view's standard print route for the print command.
class ViewPrint final : public CMMprintView {
 public:
  explicit ViewPrint(CMMview &view) : m_view(view) {}
  void PrintStandard() override { m_view.PrintStandard(); }
  // The header size is a required out-parameter that nobody here needs, so it is dropped. Null
  // options stand in for the choices CaptureSnapshotArea would fill in.
  HGLOBAL RenderToDib() override {
    int32_t headerSize = 0;
    return m_view.CreatePackedDib(&headerSize, nullptr);
  }
  void Redraw() override { m_view.Invalidate(FALSE); }
  CWnd *GetWindow() override { return &m_view; }

 private:
  CMMview &m_view;
};

}  // namespace

// Fits the picture into the page inside its margins, keeping its shape on paper even when the
// printer's dots are not square. With 4000 x 6000 dots inside the margins, equal resolutions and
// an 800 x 600 picture, h1 is 3000 and w2 is 8000; 6000 * 8000 >= 3000 * 4000, so the full width
// wins and the result is 4000 x 3000, placed 1500 dots below the top margin.
bool MMmapPrintPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t horzRes,
                       int32_t vertRes, int32_t logPixelsX, int32_t logPixelsY,
                       MMprintMapping *out) {
  const int64_t w = pictureWidth, h = pictureHeight;
  const int64_t pw = int64_t(horzRes) - 2 * kMMprintMargin;
  const int64_t ph = int64_t(vertRes) - 2 * kMMprintMargin;
  if (w < 1 || h < 1 || pw < 1 || ph < 1 || logPixelsX < 1 || logPixelsY < 1) return false;
  // Height when the picture spans the width, width when it spans the height.
  const __int128 h1 = __int128(pw) * h * logPixelsY / (__int128(w) * logPixelsX);
  const __int128 w2 = __int128(ph) * w * logPixelsX / (__int128(h) * logPixelsY);
  // PH / PW >= h1 / w2 by cross products (both sides fit in 128 bits).
  const bool fullWidth = __int128(ph) * w2 >= h1 * pw;
  const int64_t width = fullWidth ? pw : int64_t(clampToInt32(w2));
  const int64_t height = fullWidth ? int64_t(clampToInt32(h1)) : ph;
  out->width = int32_t(width);
  out->height = int32_t(height);
  out->x = int32_t(kMMprintMargin + pw / 2 - width / 2);
  out->y = int32_t(kMMprintMargin + ph / 2 - height / 2);
  // An extremely flat or narrow picture can round to a zero side, for example 10000 x 1 on 4000
  // dots. That is refused here too, though out has then been written; the early return leaves it
  // untouched.
  return out->width > 0 && out->height > 0;
}

// --- printing ----------------------------------------------------------------------------

void CMMview::OnFilePrint() {
  ViewPrint route(*this);
  MMprintCommand(route);
}

void CMMview::PrintStandard() {
  CMMwaitCursor wait;
  // OnPrint takes the picture's size from this rectangle, so it has to be stored before the base
  // class starts the job, which calls OnPrint before it returns.
  GetClientRect(&m_printRect);
  CView::OnFilePrint();
}

void CMMview::OnUpdateFilePrint(CCmdUI *pCmdUI) { pCmdUI->Enable(!IsCineRunning()); }

void CMMview::OnFilePrintPreview() {
  m_printPreview = 1;
  // Measured before the screen is maximised, so the preview scales the picture by the view's size
  // as the user had it.
  GetClientRect(&m_printRect);
  CMMviewFrameLink *link = GetFrameLink();
  if (link && !link->IsScreenMaximized()) link->ScreenMaximize(1);
  if (CFrameWnd *frame = GetParentFrame()) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    frame->GetWindowPlacement(&placement);
    m_savedShowCmd = int32_t(placement.showCmd);
  }
  // On the heap because a preview that starts outlives this function; the framework then deletes
  // the state itself.
  auto *state = new CPrintPreviewState;
  if (!DoPrintPreview(0, this, RUNTIME_CLASS(CPreviewView), state)) {
    // A preview that did not start is over at once.
    delete state;
    endPreview();
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
  }
}

void CMMview::OnFilePageSetup() {
  CMMprinterConfigDlg dialog(this);
  dialog.DoModal();
}

BOOL CMMview::OnPreparePrinting(CPrintInfo *pInfo) {
  // The view prints as a single page. The range is set before DoPreparePrinting so that the print
  // dialog already shows it.
  pInfo->SetMinPage(1);
  pInfo->SetMaxPage(1);
  return DoPreparePrinting(pInfo);
}

void CMMview::OnPrint(CDC *pDC, CPrintInfo *pInfo) {
  MMprintMapping map;
  const int32_t w = m_printRect.right - m_printRect.left;
  const int32_t h = m_printRect.bottom - m_printRect.top;
  if (!MMmapPrintPicture(w, h, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES),
                         pDC->GetDeviceCaps(LOGPIXELSX), pDC->GetDeviceCaps(LOGPIXELSY), &map)) {
    // Nothing fits: the job ends without a page.
    pInfo->m_bContinuePrinting = FALSE;
    return;
  }
  // In this mode the window extent must be set before the viewport extent, since the system
  // adjusts the latter to keep both axes at one scale. Drawing then goes on in client pixels, with
  // the view's top left corner landing at map.x, map.y.
  pDC->SetMapMode(MM_ISOTROPIC);
  pDC->SetWindowExt(w, h);
  pDC->SetViewportExt(map.width, map.height);
  pDC->SetViewportOrg(map.x, map.y);
  CView::OnPrint(pDC, pInfo);
}

void CMMview::OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT point, CPreviewView *pView) {
  CView::OnEndPrintPreview(pDC, pInfo, point, pView);
  endPreview();
}

// Ends both a preview that ran and one that failed to start. The steps of OnFilePrintPreview are
// undone in reverse: the frame's show state first, then the maximised screen.
void CMMview::endPreview() {
  m_printPreview = 0;
  if (CFrameWnd *frame = GetParentFrame()) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // Read afresh so that just the show state changes and the frame's current position is kept.
    frame->GetWindowPlacement(&placement);
    placement.showCmd = UINT(m_savedShowCmd);
    frame->SetWindowPlacement(&placement);
  }
  CMMviewFrameLink *link = GetFrameLink();
  if (link && link->IsScreenMaximized()) link->ScreenMaximize(2);
}

// --- snapshot ----------------------------------------------------------------------------

HGLOBAL CMMview::CaptureUserRectangle() {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_CROSS));
  // The capture doubles as the loop's condition: releasing it is how each way out ends the
  // selection.
  SetCapture();
  bool started = false;
  POINT start = {0, 0};
  MSG msg;
  // Ends when the capture goes, whoever takes it.
  while (::GetCapture() == m_hWnd) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT, which GetMessage has already taken from the queue, so it is posted again
    // for the outer loop.
    if (got <= 0) {
      ReleaseCapture();
      PostQuitMessage(int(msg.wParam));  // the outer loop still ends
      break;
    }
    if (msg.message == WM_MOUSEMOVE) continue;
    if (msg.message == WM_LBUTTONDOWN && msg.hwnd == m_hWnd) {
      // The press is kept in view coordinates and not dispatched, so the view's own button
      // handling does not see it.
      start = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      started = true;
      ReleaseCapture();
      continue;
    }
    // A key or another button event cancels: the capture goes with started still false, and the
    // function returns null. The range runs from the left button's release through the right
    // button to the middle button's double click.
    if (msg.message == WM_KEYDOWN ||
        (msg.message >= WM_LBUTTONUP && msg.message <= WM_MBUTTONDBLCLK))
      ReleaseCapture();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  SetCursor(previous);
  if (!started) return nullptr;

  CWnd *top = GetTopLevelParent();
  if (!top) return nullptr;
  // The band is tracked in the top-level window, so it may leave the view; the point passes
  // through screen coordinates to get there.
  ClientToScreen(&start);
  top->ScreenToClient(&start);
  // The platform's tracker draws a dotted band from the press point.
  CRectTracker tracker(CRect(start.x, start.y, start.x + kBandStart, start.y + kBandStart), 0);
  if (!tracker.TrackRubberBand(top, start, TRUE)) return nullptr;
  CRect band = tracker.m_rect;
  // TRUE lets the user drag up or left, which leaves the sides swapped; they must be in order
  // before the intersection.
  band.NormalizeRect();
  // Only what lies on the desktop.
  CRect desktop;
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  // The desktop rectangle is in screen coordinates, so the band has to be as well. A band from -20
  // to 100 across is cut to 0 to 100; no overlap gives null.
  top->ClientToScreen(&band);
  if (!band.IntersectRect(&band, &desktop)) return nullptr;
  return CQyUIdibSection::CaptureWindow(nullptr, &band);
}

// Returns a packed DIB that the caller must free, or null when there is nothing to capture or the
// user cancelled.
HGLOBAL CMMview::CaptureSnapshotArea(const CMMsnapshotDlg &settings) {
  MMexportOptions options;
  options.windowInfo = settings.m_windowInfo;
  options.frameInfo = settings.m_frameInfo;
  int32_t headerSize = 0;
  switch (settings.m_area) {
    case kMMsnapScreen:
      return CQyUIdibSection::CaptureWindow(nullptr, nullptr);
    case kMMsnapRectangle:
      return CaptureUserRectangle();
    case kMMsnapMdiClient: {
      CWnd *main = AfxGetMainWnd();
      if (!main) return nullptr;
      CRect rect;
      // The whole outline of the main window, caption and borders included.
      main->GetWindowRect(&rect);
      return CQyUIdibSection::CaptureWindow(nullptr, &rect);
    }
    case kMMsnapView:
      options.currentImageOnly = 0;
      return CreatePackedDib(&headerSize, &options);
    case kMMsnapCurrentImage:
      options.currentImageOnly = 1;
      return CreatePackedDib(&headerSize, &options);
    default:
      return nullptr;
  }
}

void CMMview::OnSnapshot() {
  CMMsnapshotDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  CMMwaitCursor wait;
  // The dialog's area is painted again before anything is captured.
  if (CWnd *main = AfxGetMainWnd()) {
    main->Invalidate(TRUE);
    // Paints at once instead of waiting for the message queue, which would be too late for the
    // capture below.
    main->UpdateWindow();
  }
  HGLOBAL dib = CaptureSnapshotArea(dialog);
  if (!dib) {
    warn(m_hWnd, IDS_MM_SNAPSHOT_NOTHING);
    return;
  }
  CMMsnapshotImage image;
  image.LoadPackedDib(dib);
  // Freed whether or not loading worked; from here on the image object is the sole source.
  GlobalFree(dib);
  if (!image.IsLoaded()) {
    warn(m_hWnd, IDS_MM_SNAPSHOT_NOTHING);
    return;
  }
  if (dialog.m_colour == kMMsnapGrey) image.ToGrey();

  int32_t headerSize = 0;
  // This block must be released exactly once: by this function after a file save or a refusal, by
  // the system once the clipboard has accepted it.
  HGLOBAL packed = image.ToPackedDib(&headerSize);
  if (!packed) {
    MMshowPrintStatus(IDS_MM_LOAD_FAILED);
    MessageBeep(MB_OK);
    return;
  }
  if (dialog.m_destination == kMMsnapFile) {
    SaveSnapshotFile(packed);
    GlobalFree(packed);
    return;
  }
  if (!::OpenClipboard(m_hWnd)) {
    GlobalFree(packed);
    MMshowPrintStatus(IDS_MM_CLIPBOARD_REFUSED);
    MessageBeep(MB_OK);
    return;
  }
  EmptyClipboard();
  // On success the block belongs to the clipboard and must not be freed or written to any more.
  const bool placed = SetClipboardData(CF_DIB, packed) != nullptr;
  CloseClipboard();
  if (!placed) {
    GlobalFree(packed);
    MMshowPrintStatus(IDS_MM_CLIPBOARD_REFUSED);
    MessageBeep(MB_OK);
    return;
  }
  // A capture leaves nothing to see: the user is told where it went.
  MMshowPrintStatus(IDS_MM_SNAPSHOT_ON_CLIPBOARD);
}

// Leaves packed to the caller, also when the file dialog is cancelled, which ends quietly without
// a message.
void CMMview::SaveSnapshotFile(HGLOBAL packed) {
  CString path;
  int32_t type = 0;
  int32_t quality = 0;
  if (!MMexportFileDialog(this, 0, 0, &path, &type, &quality)) return;
  MMdibPixels pixels;
  const bool viewed = MMdibFromGlobal(packed, &pixels);
  // Cleared so that an older error is not taken for the reason of this failure.
  errno = 0;
  const bool ok = viewed && MMwriteImageFile(path, pixels, type, quality);
  // Saved before the unlock and the text loading, which may change errno.
  const int why = errno;
  // A successful MMdibFromGlobal leaves the block locked, so the unlock is tied to its result and
  // waits until the writer is done with the pixels.
  if (viewed) GlobalUnlock(packed);
  // The writers leave no file behind when they fail; the file and the
  // system's reason (a full disk, no permission) are named.
  if (!ok) {
    const std::string format = MMloadText(IDS_MM_SNAPSHOT_WRITE_FAILED);
    // A failure without a system error is reported as a picture that could not be encoded.
    const std::string reason = why ? BAwriteFailure() : MMloadText(IDS_MM_SNAPSHOT_NOT_ENCODED);
    // The format takes the path first, then the reason. Adding all three lengths is enough: "%s:
    // %s" with 8 and 4 characters reserves 19 bytes for 14 characters and the terminator.
    std::vector<char> text(format.size() + std::strlen(path) + reason.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), static_cast<const char *>(path),
                  reason.c_str());
    const std::string caption = MMloadText(IDS_MM_WARNING_CAPTION);
    MessageBoxA(m_hWnd, text.data(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  CString text;
  text.Format(MMloadText(IDS_MM_SNAPSHOT_SAVED).c_str(), static_cast<const char *>(path));
  MMshowStatusText(text);
}
