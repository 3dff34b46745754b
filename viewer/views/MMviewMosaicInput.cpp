// The mosaic view's mouse, wheel and keyboard input: presses go to the text
// overlay's hot spots, then the annotation manager, then the mouse
// bindings; drag actions wait on the click timer (a possible double click)
// before their display mode starts and takes the moves until release.
#include <cstdlib>

#include "base/BAtraceTimes.h"
#include "graphics/GRmanager.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/textinfo/MMtextOverlay.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// One wheel notch.
constexpr int32_t kWheelNotch = WHEEL_DELTA;
// The wheel steps through frames once there are this many.
constexpr int32_t kSeveralFrames = 2;
// F2 applies preset 2 ... F12 preset 12.
constexpr UINT kPresetKeyBase = VK_F1 - 1;
// Key flags (high word of lParam): the key was down before this message.
constexpr UINT kKeyWasDown = 0x4000;
// The command Space runs (the stored window of the shown tile on or off).
constexpr UINT kSpaceCommand = 38173;

}  // namespace

int32_t CMMviewMosaic::filledTileAt(CPoint point) {
  if (!m_layout) return 0;
  const int32_t index = m_layout->HitTest(POINT{point.x - m_offsetX, point.y - m_offsetY});
  return index >= 1 && m_layout->GetTileIrc(index) ? index : 0;
}

// ---- presses and releases ---------------------------------------------------------------

void CMMviewMosaic::buttonDown(UINT flags, CPoint point, UINT button) {
  StopClickTimer();
  // Outside every filled tile the press is dropped.
  if (!filledTileAt(point)) return;
  // The base hit-tests layout coordinates.
  SelectTileAt(point.x - m_offsetX, point.y - m_offsetY);
  if (button == MK_LBUTTON) {
    if (m_textOverlay && m_textOverlay->OnWindowHotspotClick(point.x - m_offsetX,
                                                             point.y - m_offsetY, GetCurrentTile()))
      Invalidate(TRUE);
    if (m_annotations && m_annotations->OnLButtonDown(this, flags, point.x, point.y)) return;
  }
  const uint8_t code = CMMmouseSettings::EncodeEvent(flags | button, FALSE, FALSE);
  if (!RunBoundAction(code, point.x, point.y)) OnButtonClick(flags, button, FALSE, point);
}

void CMMviewMosaic::OnLButtonDown(UINT nFlags, CPoint point) {
  buttonDown(nFlags, point, MK_LBUTTON);
}
void CMMviewMosaic::OnMButtonDown(UINT nFlags, CPoint point) {
  buttonDown(nFlags, point, MK_MBUTTON);
}
void CMMviewMosaic::OnRButtonDown(UINT nFlags, CPoint point) {
  buttonDown(nFlags, point, MK_RBUTTON);
}

void CMMviewMosaic::doubleClick(UINT flags, CPoint point, UINT button) {
  if (button == MK_LBUTTON) {
    if (!filledTileAt(point)) return;
    if (m_textOverlay && m_textOverlay->HitTestHotspot(point.x - m_offsetX, point.y - m_offsetY))
      return;
    if (m_annotations && m_annotations->OnLButtonDblClk(this, flags, point.x, point.y)) return;
  }
  const uint8_t code = CMMmouseSettings::EncodeEvent(flags | button, TRUE, FALSE);
  if (!RunBoundAction(code, point.x, point.y)) OnButtonClick(flags, button, TRUE, point);
}

void CMMviewMosaic::OnLButtonDblClk(UINT nFlags, CPoint point) {
  doubleClick(nFlags, point, MK_LBUTTON);
}
void CMMviewMosaic::OnMButtonDblClk(UINT nFlags, CPoint point) {
  doubleClick(nFlags, point, MK_MBUTTON);
}
void CMMviewMosaic::OnRButtonDblClk(UINT nFlags, CPoint point) {
  doubleClick(nFlags, point, MK_RBUTTON);
}

void CMMviewMosaic::OnLButtonUp(UINT nFlags, CPoint point) {
  StopClickTimer();
  EndDisplayMode(point);
  // A drag of this button kept the menu back for its own release only.
  SetContextMenuAllowed(TRUE);
  if (m_annotations && m_annotations->OnLButtonUp(this, nFlags, point.x, point.y)) return;
  CMMview::OnLButtonUp(nFlags, point);
}

void CMMviewMosaic::OnMButtonUp(UINT nFlags, CPoint point) {
  StopClickTimer();
  EndDisplayMode(point);
  SetContextMenuAllowed(TRUE);
  CMMview::OnMButtonUp(nFlags, point);
}

void CMMviewMosaic::OnRButtonUp(UINT nFlags, CPoint point) {
  StopClickTimer();
  EndDisplayMode(point);
  if (!IsCineRunning() && m_annotations &&
      m_annotations->OnRButtonUp(this, nFlags, point.x, point.y)) {
    SetContextMenuAllowed(TRUE);
    return;
  }
  // The release that ends a drag started by the click timer shows no menu.
  if (IsContextMenuAllowed())
    CMMview::OnRButtonUp(nFlags, point);
  else
    SetContextMenuAllowed(TRUE);
}

// ---- moves and the wheel ------------------------------------------------------------------

void CMMviewMosaic::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_dispMode && m_dispMode->IsActive() && m_mouse) {
    const uint8_t code = CMMmouseSettings::EncodeEvent(nFlags, FALSE, FALSE);
    // A binding changed under the drag leaves the mode without moves.
    if (m_mouse->IsBound(m_dispMode->GetActionIndex(), code)) {
      m_dispMode->OnMouseMove(point);
      return;
    }
  }
  if (m_annotations && m_annotations->OnMouseMove(this, nFlags, point.x, point.y)) return;
  CMMview::OnMouseMove(nFlags, point);
}

BOOL CMMviewMosaic::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  BAtraceTime("view wheel");
  if (!(m_dispMode && m_dispMode->IsActive())) {
    const uint8_t code = CMMmouseSettings::EncodeEvent(nFlags, FALSE, TRUE);
    if (OnWheelAction(code, zDelta / kWheelNotch)) return TRUE;
  }
  return CMMview::OnMouseWheel(nFlags, zDelta, pt);
}

BOOL CMMviewMosaic::OnWheelAction(uint8_t code, int32_t notches) {
  if (!m_mouse) return FALSE;
  CMMimage *image = GetDataObject();
  const bool several = image && image->HasAvailableFrames(kSeveralFrames);
  const bool free = !HasMagnifier() && !IsCineRunning();
  auto run = [this](UINT id, int32_t times) {
    for (int32_t i = 0; i < times && m_hWnd; ++i) SendMessage(WM_COMMAND, id, 0);
  };
  if (code == m_mouse->GetCode(kMMmouseNextPrevFrame) && several && free) {
    run(notches < 0 ? ID_MM_IMAGE_NEXT : ID_MM_IMAGE_PREV, std::abs(notches));
    return TRUE;
  }
  if (code != m_mouse->GetCode(kMMmouseNextPrevPage)) return FALSE;
  if (!several || !free) return FALSE;
  run(notches > 0 ? ID_MM_PAGE_PREV : ID_MM_PAGE_NEXT, std::abs(notches));
  return TRUE;
}

// ---- bound actions and the click timer -----------------------------------------------------

BOOL CMMviewMosaic::armMode(const char *name, int32_t action, uint8_t code) {
  // A pending timer keeps its mode; the press is used either way.
  if (m_clickTimer) return TRUE;
  const int index = CMMdispMode::RegisterName(name);
  if (index)
    StartClickTimer(kClickTimerBase + UINT_PTR(index), m_mouse->GetDelayFlag(action, code));
  return TRUE;
}

BOOL CMMviewMosaic::StartWindowLevelMode(uint8_t code) {
  CIrc *tile = GetCurrentTile();
  if (!tile || !tile->GetWindowLevel() || !m_mouse) return FALSE;
  armMode(kMMdispModeDWL, kMMmouseWindowLevel, code);
  return TRUE;
}

BOOL CMMviewMosaic::RunBoundAction(uint8_t code, int32_t, int32_t) {
  if (!m_mouse) return FALSE;
  // With separate window/level states cine owns every tile's window.
  if (m_mouse->IsBound(kMMmouseWindowLevel, code) && m_grid &&
      (GetCineState() != CinePlaying || !m_grid->IsLinked()) && StartWindowLevelMode(code))
    return TRUE;
  const bool free = !IsCineRunning() && !HasMagnifier();
  if (free && m_mouse->IsBound(kMMmouseStackNavigation, code))
    return armMode(kMMdispModeStack, kMMmouseStackNavigation, code);
  if (free && m_mouse->IsBound(kMMmouseRoaming, code))
    return armMode(kMMdispModeRoaming, kMMmouseRoaming, code);
  if (free && m_mouse->IsBound(kMMmouseZoom, code))
    return armMode(kMMdispModeZoom, kMMmouseZoom, code);
  if (code == m_mouse->GetCode(kMMmouseToggleMosaic) && free) {
    CMMwaitCursor wait;
    ToggleMosaicMode();
  }
  CMMimage *image = GetDataObject();
  if (code == m_mouse->GetCode(kMMmousePickMaxSetWL) && image && image->IsGreyscale()) {
    UpdateDisplay(0);
    return TRUE;
  }
  return code == m_mouse->GetCode(kMMmousePhotocomposer);
}

void CMMviewMosaic::OnTimer(UINT_PTR nIDEvent) {
  if (!nIDEvent || nIDEvent != m_clickTimer) {
    CMMview::OnTimer(nIDEvent);
    return;
  }
  // The release of this press must not open the menu; the capture stays
  // with the mode.
  SetContextMenuAllowed(FALSE);
  KillTimer(nIDEvent);
  m_clickTimer = 0;
  SetDisplayMode(nullptr);
  const int index = int(nIDEvent - kClickTimerBase);
  CMMdispMode *mode =
      m_modeFactory && CMMdispMode::IsValidIndex(index) ? m_modeFactory->Create(index) : nullptr;
  if (!mode) return;
  POINT cursor;
  if (!::GetCursorPos(&cursor)) {
    delete mode;
    return;
  }
  ScreenToClient(&cursor);
  SetDisplayMode(mode);
  mode->OnButtonDown(CPoint(cursor));
  if (auto *wl = dynamic_cast<CMMdispModeDWL *>(mode)) {
    CMMimage *image = GetDataObject();
    wl->SetSingleTile((m_grid && m_grid->IsLinked()) || (image && !image->GetSameLut()));
  }
  if (m_textOverlay) Invalidate(FALSE);
}

void CMMviewMosaic::CancelInput() {
  StopClickTimer();
  if (m_dispMode && m_dispMode->IsActive()) m_dispMode->Stop();
}

void CMMviewMosaic::OnCancelMode() {
  CancelInput();
  CMMview::OnCancelMode();
}

void CMMviewMosaic::OnCaptureChanged(CWnd *pWnd) {
  if (pWnd != this) CancelInput();
  CMMview::OnCaptureChanged(pWnd);
}

// ---- keys ---------------------------------------------------------------------------------

void CMMviewMosaic::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  switch (nChar) {
    case VK_ESCAPE:
      StopClickTimer();
      if (m_dispMode && m_dispMode->IsActive()) {
        m_dispMode->Stop();
        return;
      }
      if (m_annotations && m_annotations->CancelOperation(this) == 1) return;
      break;
    case VK_SPACE:
      if (!(nFlags & kKeyWasDown)) SendMessage(WM_COMMAND, kSpaceCommand, 0);
      break;
    case VK_DELETE:
      if (m_annotations && m_annotations->DeleteSelection(this) == 1) return;
      break;
    default:
      if (nChar >= VK_F2 && nChar <= VK_F12) ApplyShortcutPreset(nChar);
      break;
  }
  if (m_hWnd) CMMview::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CMMviewMosaic::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // F10 comes as a system key; it must not open the menu bar.
  if (nChar == VK_F10) {
    ApplyShortcutPreset(nChar);
    return;
  }
  CMMview::OnSysKeyDown(nChar, nRepCnt, nFlags);
}

void CMMviewMosaic::ApplyShortcutPreset(UINT key) {
  CIrc *tile = GetCurrentTile();
  CMMwindowLevel *state = tile ? tile->GetWindowLevel() : nullptr;
  if (!state) return;
  CString modality;
  if (CMMimage *image = tile->GetImage()) image->GetModality(modality);
  const int n = int(key - kPresetKeyBase);
  MMensureContrastShortcutConfigs();
  CMMwindowLevel *preset = MMfindShortcutPreset(n, modality.GetString());
  if (!preset) preset = MMfindShortcutPreset(n, kMMallConfig);
  if (!preset) return;
  state->CopyFrom(preset, CMMwindowLevel::KeepDataRange);
  SendMessage(MMgetMessage(kMMmsgViewSetInfo), kMMsetInfoWindowLevel, 0);
}

// ---- display-mode feedback -----------------------------------------------------------------

void CMMviewMosaic::DrawModeFeedback(int32_t modeIndex, void *record, CDC *dc, const RECT *,
                                     CPalette *) {
  if (!record || !dc || !m_layout || !m_dispMode || !m_dispMode->IsActive()) return;
  const bool windowLevel = modeIndex == CMMdispMode::FindName(kMMdispModeDWL);
  auto *wl = windowLevel ? dynamic_cast<CMMdispModeDWL *>(m_dispMode) : nullptr;
  // The contrast bars follow the drag, texts shown or not; they take the
  // tile's own window (the drag's values before its limits moved it).
  CIrc *dragged = wl ? wl->GetTile() : nullptr;
  if (CMMwindowLevel *state = dragged ? dragged->GetWindowLevel() : nullptr)
    if (MMshell *shell = MMgetShell())
      shell->UpdateContrastBars(state, state->GetWidth(), state->GetCenter());
  if (!m_textOverlay) return;
  HDC hdc = dc->GetSafeHdc();
  const RECT tileRect = m_layout->GetTileRect(m_layout->GetActiveTile());
  RECT area = tileRect;
  if (windowLevel) {
    const auto *r = static_cast<const MMwindowLevelFeedback *>(record);
    const bool oneTile = (m_grid && m_grid->IsLinked()) || (wl && wl->GetSingleTile());
    if (!oneTile) area = RECT{0, 0, m_layout->GetSize().cx, m_layout->GetSize().cy};
    ::OffsetRect(&area, m_offsetX, m_offsetY);
    m_textOverlay->DrawMinMax(hdc, area, r->center, r->width, r->min, r->max, r->display != 0);
    return;
  }
  if (!GetCurrentTile()) return;
  ::OffsetRect(&area, m_offsetX, m_offsetY);
  const auto *r = static_cast<const MMtileFeedback *>(record);
  if (modeIndex == CMMdispMode::FindName(kMMdispModeZoom))
    m_textOverlay->DrawZoom(hdc, area, r->zoom);
  else if (modeIndex == CMMdispMode::FindName(kMMdispModeStack) && r->tile) {
    m_textOverlay->DrawImageNumber(hdc, area, r->listIndex + 1, r->tile);
    // The paged image's lines on the scout while the drag lasts.
    const SIZE monitor = monitorSize();
    m_textOverlay->DrawStackInset(hdc, tileRect, POINT{m_offsetX, m_offsetY}, r->tile, monitor.cx,
                                  monitor.cy);
  }
}
