// Cine playback of the mosaic view: the four commands, one step, and the
// AVI frame each step adds while the view records. The main frame's timer
// (CMMcinePlayer) calls CineStep on its ticks; every command is repeated in
// the synchronised views through a command synchroniser ("Cine" family).
#include <string>

#include "platform/win/kernel/globalmem.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMtexts.h"
#include "viewer/views/MMviewMosaicCmds.h"
#include "viewer/views/MMaviRecording.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// A new cine entry's tick divisor.
constexpr int32_t kInitialDivisor = 2;
// Playing faster lowers the divisor, slower raises it.
constexpr int32_t kFaster = -1;
constexpr int32_t kSlower = 1;
// Grid column keys from this one on hold one column per phase.
constexpr int32_t kPhaseColumnKey = 6;
// A cine step needs a sequence of at least two images.
constexpr int32_t kMinPlayableFrames = 2;

// One step of position within 0..length-1; at either end the bounce flag
// turns the direction (*forward), else the position wraps. True on either.
bool stepPosition(int32_t *position, int32_t length, bool backward, bool bounce, bool *forward) {
  if (backward) {
    if (--*position >= 0) return false;
    if (bounce) {
      *position = 1;
      *forward = true;
    } else {
      *position = length - 1;
    }
    return true;
  }
  if (++*position < length) return false;
  if (bounce) {
    *position = length - 2;
    *forward = false;
  } else {
    *position = 0;
  }
  return true;
}

bool frameMinimised(CView *view) {
  CFrameWnd *frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
  return frame && frame->IsIconic();
}

}  // namespace

void CMMviewMosaic::SetAviRecording(MMaviRecording *recording) {
  if (m_avi == recording) return;
  delete m_avi;
  m_avi = recording;
}

int32_t CMMviewMosaic::CineStep(int32_t against) {
  if (GetCineState() == CineStopped || !m_grid || !m_layout) return 0;
  bool forward = (m_viewState & StateCineForward) != 0;
  const bool backward = against ? forward : !forward;
  int32_t columnKey = 0, rowKey = 0;
  m_grid->GetLayout(&columnKey, &rowKey);
  POSITION column = nullptr;
  int32_t columnIndex = -1, rowIndex = -1;
  m_grid->GetCursor(&column, nullptr, &columnIndex, &rowIndex);
  if (!column) return 0;
  const bool withinColumn = m_grid->GetCount() <= 1 || columnKey < kPhaseColumnKey;
  // Within a column, the cursor's own column (a shorter one than the
  // first must not run past its end).
  const int32_t length = withinColumn
                             ? int32_t(static_cast<CMMircList *>(m_grid->GetAt(column))->GetCount())
                             : int32_t(m_grid->GetCount());
  if (length < kMinPlayableFrames) return 0;
  int32_t position = withinColumn ? rowIndex : columnIndex;
  const bool wrapped = stepPosition(&position, length, backward, GetCineBounce(), &forward);
  m_viewState =
      uint8_t(forward ? (m_viewState | StateCineForward) : (m_viewState & ~StateCineForward));
  if (withinColumn) {
    ShowImagesAt(columnIndex, position, TRUE);
    NotifyDisplayChanged();
    Redraw(0);
    if (CIrc *first = m_layout->GetTileIrc(1)) {
      first->SetModified(1);
      SetCurrentTile(1);
      // The new image may cover less than the one before.
      if (m_grid->IsIndependent()) {
        const RECT r = m_layout->GetTileRect(1);
        m_layout->ClearRect(r.left, r.top, r.right, r.bottom);
      }
    }
  } else {
    ShowImagesAt(position, rowIndex, FALSE);
    NotifyDisplayChanged();
  }
  UpdateDisplay(0);
  recordFrame(wrapped);
  return 1;
}

void CMMviewMosaic::recordFrame(bool wrapped) {
  if (!m_avi || !m_avi->recording) return;
  // A recording covers one pass.
  if (wrapped) {
    m_avi->recording = 0;
    return;
  }
  MMexportOptions options;
  options.currentImageOnly = m_avi->currentImageOnly;
  options.windowInfo = 1;
  options.frameInfo = 1;
  int32_t headerSize = 0;
  HGLOBAL packed = CreatePackedDib(&headerSize, &options);
  if (!packed) {
    m_avi->framesWritten = 0;
    return;
  }
  const auto *bytes = static_cast<const uint8_t *>(GlobalLock(packed));
  const bool added = bytes && m_avi->writer &&
                     m_avi->writer->AddFrame(reinterpret_cast<const BITMAPINFOHEADER *>(bytes),
                                             bytes + headerSize, MMgetMainWindow());
  if (!added) m_avi->framesWritten = 0;
  if (bytes) GlobalUnlock(packed);
  GlobalFree(packed);
}

// ---- commands ---------------------------------------------------------------------------

void CMMviewMosaic::OnCinePlay() {
  MMshell *shell = MMgetShell();
  if (GetCineState() != CineStopped) {
    if (GetCineState() == CinePaused) {
      CineStep(0);
      Invalidate(FALSE);
    } else if (shell) {
      shell->ChangeCineRate(m_hWnd, kFaster);
    }
  } else {
    CMMimage *image = GetDataObject();
    if (image && image->HasOpenFiles()) {
      if (shell) shell->SetStatusMessage(IDS_MM_CINE_LOADING, true);
      return;
    }
    SetCineState(CinePlaying);
    if (m_layout) m_layout->ClearBackground();
    if (!shell || !shell->StartCine(m_hWnd, kInitialDivisor)) {
      const std::string text = MMloadText(IDS_MM_CINE_NO_TIMER);
      const std::string caption = MMloadText(IDS_MM_ERROR_CAPTION);
      MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
      SendMessage(WM_COMMAND, ID_MM_CINE_STOP, 0);
    }
  }
  SynchroCommand(ID_MM_CINE_PLAY, kMMfamilyCine);
}

void CMMviewMosaic::OnCineSlower() {
  if (GetCineState() == CineStopped) return;
  if (GetCineState() == CinePaused) {
    CineStep(1);
    Invalidate(FALSE);
  } else if (MMshell *shell = MMgetShell()) {
    shell->ChangeCineRate(m_hWnd, kSlower);
  }
  SynchroCommand(ID_MM_CINE_SLOWER, kMMfamilyCine);
}

void CMMviewMosaic::OnCineStop() {
  if (GetCineState() != CinePlaying && GetCineState() != CinePaused) return;
  SynchroCommand(ID_MM_CINE_STOP, kMMfamilyCine);
  SetCineState(CineStopped);
  if (MMshell *shell = MMgetShell()) shell->StopCine(m_hWnd);
  if (!m_grid) return;
  int32_t column = -1, row = -1;
  m_grid->GetCursor(nullptr, nullptr, &column, &row);
  ShowImagesAt(column, row, FALSE);
  SetDisplayChanged(TRUE);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
}

void CMMviewMosaic::OnCinePause() {
  SynchroCommand(ID_MM_CINE_PAUSE, kMMfamilyCine);
  if (GetCineState() == CinePlaying)
    SetCineState(CinePaused);
  else if (GetCineState() == CinePaused)
    SetCineState(CinePlaying);
}

void CMMviewMosaic::OnUpdateCinePlay(CCmdUI *pCmdUI) {
  CMMimage *image = GetDataObject();
  pCmdUI->Enable(image && image->HasAvailableFrames(kMinPlayableFrames) && !m_magnifier &&
                 !frameMinimised(this));
}

void CMMviewMosaic::OnUpdateCineSlower(CCmdUI *pCmdUI) {
  pCmdUI->Enable(GetCineState() != CineStopped && !frameMinimised(this));
}

void CMMviewMosaic::OnUpdateCineStop(CCmdUI *pCmdUI) {
  pCmdUI->Enable(GetCineState() != CineStopped && !frameMinimised(this));
}

void CMMviewMosaic::OnUpdateCinePause(CCmdUI *pCmdUI) {
  pCmdUI->SetCheck(GetCineState() == CinePaused);
  pCmdUI->Enable(GetCineState() != CineStopped);
}

HMENU CMMviewMosaic::FindCineMenu(HMENU menu) {
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i)
    if (GetMenuItemID(menu, i) == ID_MM_CINE_PAUSE) return menu;
  for (int i = 0; i < count; ++i)
    if (HMENU found = FindCineMenu(GetSubMenu(menu, i))) return found;
  return nullptr;
}

BOOL CMMviewMosaic::ShowCineMenu(POINT screen) {
  HWND main = MMgetMainWindow();
  // The menu stays the main menu's.
  HMENU cine = main ? FindCineMenu(::GetMenu(main)) : nullptr;
  if (!cine) return FALSE;
  return ::TrackPopupMenu(cine, TPM_RIGHTBUTTON, screen.x, screen.y, 0, main, nullptr);
}
