/*
 * Keeps two scroll bars, two sort-key radios and two buttons in step with the active mosaic view,
 * and turns clicks on them into requests to that view. Idle updates fetch a fresh record from the
 * view, compare it with the stored one, and rewrite the controls when something changed. The
 * scroll and radio handlers work the other way round: they edit a copy of the stored record, send
 * it to the view, and store it once the send went through. The stored view pointer is paired with
 * its window handle, which is checked before the view is used.
 */
#include "viewer/sync/MMmosaicBar.h"

#include <algorithm>

#include "platform/mfc/afxdlg.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMtexts.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// Sort keys from 6 on order by phase (sequence index); below 6 by place.
constexpr int32_t kFirstPhaseKey = 6;

// The warning shown when a phase arrangement waits for files still open.
constexpr unsigned kFilesOpenText = IDS_MM_NO_STORED_WINDOWS;

// Positions count from 1. Taking the minimum first makes an empty axis give 1: position 5 of 0
// becomes 0, then 1.
int32_t clampPosition(int32_t position, int32_t count) {
  return std::max(1, std::min(position, count));
}

}  // namespace

IMPLEMENT_DYNAMIC(CMMmosaicBar, CQyUIDialogBar)

BEGIN_MESSAGE_MAP(CMMmosaicBar, CQyUIDialogBar)
ON_COMMAND(IDC_MM_NAV_ROWS_SPATIAL, &CMMmosaicBar::OnRowKeySpatial)
ON_COMMAND(IDC_MM_NAV_ROWS_PHASE, &CMMmosaicBar::OnRowKeyPhase)
ON_COMMAND(ID_MM_REVERSE_SORT, &CMMmosaicBar::OnReverseSort)
ON_COMMAND(IDC_MM_NAV_ARRANGE_PHASE, &CMMmosaicBar::OnArrangeByPhase)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CMMmosaicBar::CMMmosaicBar() { ResetRecord(m_record); }

// Sets just the seven navigation values; the command-routing part of the record stays as it is.
// SameValues and CopyValues go through the same seven, so a new field belongs in all three, or a
// change in it would go unnoticed or be lost.
void CMMmosaicBar::ResetRecord(CMMnavigationRecord &record) {
  record.m_view = nullptr;
  record.m_firstPosition = 1;
  record.m_firstCount = 0;
  record.m_secondPosition = 1;
  record.m_secondCount = 0;
  record.m_columnKey = -1;
  record.m_rowKey = -1;
}

bool CMMmosaicBar::SameValues(const CMMnavigationRecord &a, const CMMnavigationRecord &b) {
  return a.m_view == b.m_view && a.m_firstPosition == b.m_firstPosition &&
         a.m_firstCount == b.m_firstCount && a.m_secondPosition == b.m_secondPosition &&
         a.m_secondCount == b.m_secondCount && a.m_columnKey == b.m_columnKey &&
         a.m_rowKey == b.m_rowKey;
}

void CMMmosaicBar::CopyValues(CMMnavigationRecord &to, const CMMnavigationRecord &from) {
  to.m_view = from.m_view;
  to.m_firstPosition = from.m_firstPosition;
  to.m_firstCount = from.m_firstCount;
  to.m_secondPosition = from.m_secondPosition;
  to.m_secondCount = from.m_secondCount;
  to.m_columnKey = from.m_columnKey;
  to.m_rowKey = from.m_rowKey;
}
CMMmosaicBar::~CMMmosaicBar() = default;

// DDX_Radio is given the first button of its group, so m_radio is an index within the group and 0
// stands for IDC_MM_NAV_ROWS_SPATIAL.
void CMMmosaicBar::DoDataExchange(CDataExchange *pDX) {
  CQyUIDialogBar::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_NAV_FIRST, m_first);
  DDX_Control(pDX, IDC_MM_NAV_SECOND, m_second);
  DDX_Control(pDX, IDC_MM_NAV_ROWS_SPATIAL, m_radioSpatial);
  DDX_Control(pDX, IDC_MM_NAV_ROWS_PHASE, m_radioPhase);
  DDX_Control(pDX, ID_MM_REVERSE_SORT, m_reverse);
  DDX_Control(pDX, IDC_MM_NAV_ARRANGE_PHASE, m_arrange);
  DDX_Radio(pDX, IDC_MM_NAV_ROWS_SPATIAL, m_radio);
  DDX_Text(pDX, IDC_MM_NAV_FIRST_COUNT, m_firstCount);
  DDX_Text(pDX, IDC_MM_NAV_SECOND_COUNT, m_secondCount);
  DDX_Text(pDX, IDC_MM_NAV_FIRST_POS, m_firstPosition);
  DDX_Text(pDX, IDC_MM_NAV_SECOND_POS, m_secondPosition);
}

// Windows lets a thumb reach nMax - nPage + 1, so a page of 1 keeps the last position reachable.
void CMMmosaicBar::OnInitDialogBar() {
  SCROLLINFO info{};
  info.fMask = SIF_PAGE;
  info.nPage = 1;
  m_first.SetScrollInfo(&info);
  m_second.SetScrollInfo(&info);
  m_reverse.SetIconIds(IDI_MM_REVERSE_SORT, 0);
}

// The stored pointer may outlive its view, so it is compared with the object MFC has for the
// handle and not dereferenced.
CWnd *CMMmosaicBar::liveView() const {
  if (!m_record.m_view || !m_viewWnd || !::IsWindow(m_viewWnd)) return nullptr;
  // A closed view's window handle may have been given to another window.
  return CWnd::FromHandlePermanent(m_viewWnd) == m_record.m_view ? m_record.m_view : nullptr;
}

// SendMessage returns after the view has handled the request, so the record can live on the
// caller's stack. Callers store it afterwards, with whatever the view changed in it.
bool CMMmosaicBar::navigate(CMMnavigationRecord &record) {
  CWnd *view = liveView();
  if (!view) return false;
  view->SendMessage(MMgetMessage(kMMmsgNavigate), 0, reinterpret_cast<LPARAM>(&record));
  return true;
}

void CMMmosaicBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) {
  // The controls are bound once the bar's initialisation ran.
  if (!m_first.m_hWnd) return;
  // The record doubles as the update command: the target's handler fills in the values and enables
  // it. Starting from reset values keeps old ones from leaking into the comparison below.
  CMMnavigationRecord fresh;
  ResetRecord(fresh);
  fresh.m_pOther = this;
  CCmdTarget *target = pTarget ? static_cast<CCmdTarget *>(pTarget) : GetUpdateTarget();
  if (target) fresh.DoUpdate(target, bDisableIfNoHndler);
  if (fresh.IsEnabled()) {
    if (!m_first.IsWindowEnabled()) {
      m_first.EnableWindow(TRUE);
      m_second.EnableWindow(TRUE);
      m_reverse.EnableWindow(TRUE);
      m_arrange.EnableWindow(TRUE);
    }
    // Idle passes are frequent; leaving here when nothing changed saves rewriting the controls
    // each time.
    if (m_record.m_view && SameValues(m_record, fresh)) return;
    CopyValues(m_record, fresh);
    // The handle must be taken now, while the view is known to exist, because liveView relies on
    // it later.
    m_viewWnd = fresh.m_view ? fresh.m_view->m_hWnd : nullptr;
  } else {
    if (m_first.IsWindowEnabled()) {
      m_first.EnableWindow(FALSE);
      m_second.EnableWindow(FALSE);
      m_reverse.EnableWindow(FALSE);
      m_radioSpatial.EnableWindow(FALSE);
      m_radioPhase.EnableWindow(FALSE);
      m_arrange.EnableWindow(FALSE);
    }
    if (!m_record.m_view) return;
    ResetRecord(m_record);
    m_viewWnd = nullptr;
  }
  // Without a view the controls keep the last numbers they showed.
  if (m_record.m_view) refreshControls();
}

void CMMmosaicBar::refreshControls() {
  m_firstCount = m_record.m_firstCount;
  m_secondCount = m_record.m_secondCount;
  m_firstPosition = m_record.m_firstPosition;
  m_secondPosition = m_record.m_secondPosition;
  struct Axis {
    CScrollBar &bar;
    int32_t count, position;
  };
  for (const Axis &a : {Axis{m_first, m_record.m_firstCount, m_record.m_firstPosition},
                        Axis{m_second, m_record.m_secondCount, m_record.m_secondPosition}}) {
    SCROLLINFO info{};
    info.fMask = SIF_PAGE | SIF_RANGE | SIF_POS;
    info.nPage = 1;
    // An empty axis keeps a one-step range; its bar is disabled below.
    info.nMin = 1;
    info.nMax = std::max(1, a.count);
    info.nPos = a.position;
    a.bar.SetScrollInfo(&info, TRUE);
    a.bar.EnableWindow(a.count >= 1);
  }
  const bool radios = m_record.m_columnKey != -1;
  m_radioSpatial.EnableWindow(radios);
  m_radioPhase.EnableWindow(radios);
  // The radio tells what runs down the rows, but is derived from the column key: with column key 2
  // (place) the rows run by phase, so the index is 1; with column key 7 it is 0.
  if (radios) m_radio = m_record.m_columnKey < kFirstPhaseKey ? 1 : 0;
  m_reverse.EnableWindow(TRUE);
  // Writes the members out through DoDataExchange, so it has to follow the assignments above.
  UpdateData(FALSE);
}

void CMMmosaicBar::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) {
  Default();
  if (!pScrollBar || !m_record.m_view) return;
  const bool first = pScrollBar->m_hWnd == m_first.m_hWnd;
  if (!first && pScrollBar->m_hWnd != m_second.m_hWnd) return;
  // Work goes on in a copy, so the stored record still matches the view if the request can't be
  // sent.
  CMMnavigationRecord copy;
  CopyValues(copy, m_record);
  int32_t &position = first ? copy.m_firstPosition : copy.m_secondPosition;
  const int32_t count = first ? copy.m_firstCount : copy.m_secondCount;
  // A page is a tenth of the axis, but at least one step: 240 images give 24, 5 images give 1.
  const int32_t page = std::max(1, count / 10);
  switch (nSBCode) {
    case SB_LINELEFT:
      --position;
      break;
    case SB_LINERIGHT:
      ++position;
      break;
    case SB_PAGELEFT:
      position -= page;
      break;
    case SB_PAGERIGHT:
      position += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The message carries 16 bits; long series need the bar's own 32.
      SCROLLINFO info{};
      position = pScrollBar->GetScrollInfo(&info, SIF_TRACKPOS) ? info.nTrackPos
                                                                : static_cast<int32_t>(nPos);
      break;
    }
    // Other codes, such as the end of a scroll, move nothing but still reach the refresh below,
    // which puts the thumb back on the stored position.
    default:
      break;
  }
  // A step past the end is cut back here: 12 of 12 plus one gives 13, then 12 again, which equals
  // the stored position and sends nothing.
  copy.m_firstPosition = clampPosition(copy.m_firstPosition, copy.m_firstCount);
  copy.m_secondPosition = clampPosition(copy.m_secondPosition, copy.m_secondCount);
  if (copy.m_firstPosition != m_record.m_firstPosition ||
      copy.m_secondPosition != m_record.m_secondPosition)
    if (!navigate(copy)) return;
  CopyValues(m_record, copy);
  refreshControls();
}

// Swaps row and column key when the rows don't yet run by the wanted sort of key. For spatial with
// column 2 and row 7, the result is column 7 and row 2. If the rows already fit, nothing is sent
// and the refresh just sets the radio from the keys.
void CMMmosaicBar::swapKeys(bool spatial) {
  CMMnavigationRecord copy;
  CopyValues(copy, m_record);
  const int32_t row = copy.m_rowKey;
  // The lower bound on row matters for phase: an unset key of -1 is below 6 and would otherwise
  // pass as a place key.
  const bool swap = copy.m_columnKey != -1 &&
                    (spatial ? row >= kFirstPhaseKey : row >= 0 && row < kFirstPhaseKey);
  if (swap) {
    std::swap(copy.m_columnKey, copy.m_rowKey);
    if (!navigate(copy)) return;
  }
  CopyValues(m_record, copy);
  if (m_record.m_view) refreshControls();
}

void CMMmosaicBar::OnRowKeySpatial() { swapKeys(true); }
void CMMmosaicBar::OnRowKeyPhase() { swapKeys(false); }

// The button's own id is also the command the view receives. The stored record is left alone; the
// next idle update picks up any new values.
void CMMmosaicBar::OnReverseSort() {
  if (CWnd *view = liveView()) view->SendMessage(WM_COMMAND, ID_MM_REVERSE_SORT, 0);
}

void CMMmosaicBar::OnArrangeByPhase() {
  // The cast gives null both for a view that is gone and for one that is no mosaic.
  auto *view = dynamic_cast<CMMviewMosaic *>(liveView());
  CMMmosaicGrid *grid = view ? view->GetGrid() : nullptr;
  if (!grid) return;
  CIrc *tile = view->GetCurrentGridEntry();
  CMMimage *image = tile ? tile->GetImage() : nullptr;
  if (image && image->HasOpenFiles()) {
    const std::string text = MMloadText(kFilesOpenText);
    const std::string caption = MMloadText(IDS_MM_WARNING_CAPTION);
    CWnd *main = AfxGetMainWnd();
    ::MessageBoxA(main ? main->m_hWnd : nullptr, text.c_str(), caption.c_str(),
                  MB_OK | MB_ICONWARNING);
    return;
  }
  if (!grid->ArrangeByPhase()) return;
  // The tiles are filled again after the grid has its new order, and redrawn after that; when
  // ArrangeByPhase returns false the display is left as it was.
  view->ShowImagesAt(0, 0, FALSE);
  view->Redraw(1);
  view->SetDisplayChanged(TRUE);
  view->UpdateDisplay(0);
  view->Invalidate(TRUE);
}
