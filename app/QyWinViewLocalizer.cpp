// Localizer planes, lines and the scout image of the series view.
#include <new>

#include "Sl/SLentry.h"
#include "Sl/SLnode.h"
#include "app/QyLocalizerLines.h"
#include "app/QyMainFrame.h"
#include "app/QyWinView.h"
#include "platform/win/display/metrics.h"
#include "ui/MultiMon.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

CQyMainFrame *mainFrame() { return dynamic_cast<CQyMainFrame *>(AfxGetMainWnd()); }

// The option of a localizer command, in the settings' order.
int32_t *localizerOption(CMMlocalizerSettings &s, UINT command) {
  switch (command) {
    case ID_MM_LOCALIZER_OPTION1:
      return &s.m_visible;
    case ID_MM_LOCALIZER_OPTION2:
      return &s.m_showBounds;
    case ID_MM_LOCALIZER_OPTION3:
      return &s.m_showFrameNumber;
    case ID_MM_LOCALIZER_OPTION4:
      return &s.m_showOrientation;
    default:
      return nullptr;
  }
}

// The scout tile's window: a copy of the frame's first own window, else
// the frame's full range.
CMMwindowLevel *scoutWindow(CMMframe *frame) {
  CMMwlPresetList *own = frame->GetWindowPresets();
  if (own && own->GetCount() > 0 && own->GetAt(0))
    return own->GetAt(0)->Create(CMMwindowLevel::KeepDataRange);
  auto *w = new (std::nothrow) CMMwindowLevel;
  if (!w) return nullptr;
  w->SetDataRange(float(frame->GetMinValue()), float(frame->GetMaxValue()));
  w->SetType(CMMwindowLevel::TypeFullRange);
  w->RefreshFullRange();
  return w;
}

}  // namespace

CMMlocalizerState *CQyWinView::GetLocalizerState() {
  CIrc *tile = GetCurrentTile();
  return tile ? tile->GetLocalizerState() : nullptr;
}

void CQyWinView::PublishLocalizerPlanes(CIrc *tile) {
  CQyMainFrame *frame = mainFrame();
  if (frame && frame->GetActiveChildView() == this)
    QyPublishLocalizerPlanes(frame->GetLocalizerManager(), frame->GetLocalizerSwitches(), this,
                             tile);
  CIrc *target = tile ? tile : GetCurrentTile();
  CMMlocalizerState *state = target ? target->GetLocalizerState() : nullptr;
  // The scout is read whenever the tile has inset settings, shown or not:
  // the context menu offers the inset's options only once it is attached.
  if (!state || !state->GetSettings()) return;
  // Loading the scout may run the study list's loops; false when the view
  // went meanwhile.
  if (!target->GetLocalizerSource() && !LoadLocalizerImage()) return;
  CMMmosaicGrid *grid = GetGrid();
  target->UpdateLocalizer(grid ? grid->GetFirstTile() : nullptr,
                          grid ? grid->GetLastTile() : nullptr);
}

void CQyWinView::NotifyFocus(void *context) {
  PublishLocalizerPlanes(static_cast<CIrc *>(context));
}

BOOL CQyWinView::ShowsLocalizerLines() {
  CQyMainFrame *frame = mainFrame();
  return frame && frame->GetLocalizerSwitches().Any();
}

void CQyWinView::DrawLocalizerLines(CDC *dc) {
  CQyMainFrame *frame = mainFrame();
  if (!dc || !frame || !GetGrid()) return;
  RECT screen{0, 0, 0, 0};
  if (!MultiMonGetMonitorRect(GetFrameScreenIndex(), &screen) || screen.right <= screen.left)
    screen = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  QyDrawLocalizerLines(frame->GetLocalizerManager(), this, dc->GetSafeHdc(),
                       SIZE{screen.right - screen.left, screen.bottom - screen.top});
}

void CQyWinView::OnLocalizerOption(UINT nID) {
  CMMlocalizerState *state = GetLocalizerState();
  CMMlocalizerSettings *settings = state ? state->GetSettings() : nullptr;
  int32_t *option = settings ? localizerOption(*settings, nID) : nullptr;
  if (!option) return;
  *option = !*option;
  PublishLocalizerPlanes(nullptr);
  Invalidate(FALSE);
}

BOOL CQyWinView::LoadLocalizerImage() {
  if (m_nLocalizerImageState != LocalizerNotTried)
    return m_nLocalizerImageState == LocalizerAttached;
  CQyOriginalImage *images = GetImageList();
  auto *node = dynamic_cast<CMMimageNode *>(
      QyFindLocalizerImageNode(images ? images->GetSeriesNode() : nullptr));
  if (!node) return FALSE;
  if (node->IsFrameReadQueued(0)) {
    // Its frame arrives later: the node sends the decoded message then.
    m_nLocalizerImageState = LocalizerReading;
    node->RaiseReadPriority(0);
    node->AddListener(GetSafeHwnd());
    node->RetainPixelBuffers();
    m_pLocalizerNode = node;
    return FALSE;
  }
  CQyMainFrame *frame = mainFrame();
  const HWND self = GetSafeHwnd();
  {
    QyClearedNodeFlags cleared(node);
    SLmanagerOpenNode(frame ? frame->GetStudyListManager() : nullptr, node);
  }
  // The open's loops may have closed this window (and deleted the view).
  if (!::IsWindow(self) || CWnd::FromHandlePermanent(self) != this) return FALSE;
  ::SendMessageA(self, MMgetMessage(kMMmsgLocalizerDecoded), reinterpret_cast<WPARAM>(node), 0);
  return m_nLocalizerImageState == LocalizerAttached;
}

LRESULT CQyWinView::OnLocalizerDecoded(WPARAM wParam, LPARAM) {
  auto *node = reinterpret_cast<CMMimageNode *>(wParam);
  if (!node) return -1;
  // The node no longer lists this view; its pixel reference goes with the
  // model's below.
  const bool waited = node == m_pLocalizerNode;
  if (waited) m_pLocalizerNode = nullptr;
  if (!node->IsFrameValid(0)) {
    // A scout file missing or cut short: no inset without pixels.
    if (waited) node->ReleasePixelBuffers();
    m_nLocalizerImageState = LocalizerFailed;
    return 0;
  }
  CIrc *current = GetCurrentTile();
  auto *model = new (std::nothrow)
      CQyOriginalImage(static_cast<SLnode *>(node->GetParent()), node->GetDocTemplateId());
  // The scout's own series window, opened now or later, builds frames of
  // its own: this one stays out of the node's register.
  CQyOriginalFrame *scoutFrame = nullptr;
  if (model)
    scoutFrame =
        new (std::nothrow) CQyOriginalFrame(model, node, 0, CQyOriginalFrame::Kind::PrivateFrame);
  if (scoutFrame) model->AddTail(scoutFrame);
  CIrc *scout = scoutFrame ? new (std::nothrow) CIrc(scoutFrame) : nullptr;
  if (scout) {
    scout->GetTextInfoHolder();
    scout->EnsureDisplaySettings();
    scout->GetGeometry();
    if (MMframeIsGreyscale(scoutFrame)) scout->InitLuts();
    if (current) scout->SetLutOption(current->GetLutOption());
    ApplySessionAsFirst(scout);
    if (CMMwindowLevel *w = scoutWindow(scoutFrame)) {
      scout->SetWindowLevel(w, nullptr, 1);
      w->Release();
    }
    if (current) {
      current->SetLocalizerSource(scout);
      CMMmosaicGrid *grid = GetGrid();
      current->UpdateLocalizer(grid ? grid->GetFirstTile() : nullptr,
                               grid ? grid->GetLastTile() : nullptr);
    }
    scout->Release();
  }
  // The model's pixels (the reference the read or the open took) go; the
  // scout tile keeps the frame and so the model.
  if (model) {
    model->FreeFramePixels();
    model->Release();
  }
  if (!current || !scout) return m_nLocalizerImageState == LocalizerAttached;
  m_nLocalizerImageState = LocalizerAttached;
  SetDisplayChanged(TRUE);
  if (CDIBlayout *layout = GetLayout()) layout->InvalidateLayout();
  Invalidate(FALSE);
  return 1;
}

void CQyWinView::ReleaseLocalizer() {
  if (m_pLocalizerNode) {
    m_pLocalizerNode->RemoveListener(GetSafeHwnd());
    m_pLocalizerNode->ReleasePixelBuffers();
    m_pLocalizerNode = nullptr;
  }
  if (CQyMainFrame *frame = mainFrame())
    if (CMMlocalizerManager *manager = frame->GetLocalizerManager())
      manager->RemoveViewPlanes(GetSafeHwnd());
}
