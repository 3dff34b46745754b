#include "app/QyWinDoc.h"

#include <algorithm>

#include "base/BAsettingsManager.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMview.h"

namespace {

constexpr char kSaveKey[] = "Software\\KORVENT\\Qyvu\\Save";
constexpr char kFreeMemoryValue[] = "DoFreeMemory";
constexpr char kMultiMonKey[] = "Software\\KORVENT\\Qyvu\\MultiMon";
constexpr char kLightBoxValue[] = "LightBoxMode";

// The view hints of the document's refreshes.
constexpr LPARAM kHintFullLayout = 1;
constexpr LPARAM kHintLoadProgress = 4;
constexpr int kShowActivate = SW_SHOW;  // show code 5

bool g_freeMemoryOnClose = true;
bool g_lightBoxMode = false;

template <class F>
void forEachView(const CDocument &doc, F f) {
  for (POSITION pos = doc.GetFirstViewPosition(); pos;)
    if (CView *view = doc.GetNextView(pos)) f(view);
}

// Whether the list holds the frame, asked from the tail: a frame that
// arrives was appended when its file opened, behind the ones read before it.
bool holdsFrame(const CMMlistFrame &frames, CMMframe *frame) {
  // A list's own frames go into it as they are made and leave it only when
  // it goes: no search for them (a file of many frames would search its
  // whole list for each arriving frame).
  if (frame->GetOwner() == &frames) return true;
  for (POSITION pos = frames.GetTailPosition(); pos;)
    if (frames.GetPrev(pos) == frame) return true;
  return false;
}

// The view's tiles in tile order (a new list the caller releases), or null.
CMMircList *tilesInOrder(CView *view, CQySeriesViewLink *link) {
  if (auto *mosaic = dynamic_cast<CMMview *>(view))
    if (CMMmosaicGrid *grid = mosaic->GetGrid()) return grid->Flatten();
  return link ? link->GetTileList() : nullptr;
}

// Moves the queued reads of the tiles' frames into tile order behind the
// first tile whose frame still has one; loaded frames are skipped.
void reorderReads(CMMircList *tiles) {
  CBgndPixelReader &reader = CMMimageNode::GetReader();
  reader.Lock();
  CMMimageNode *previousNode = nullptr;
  int32_t previousIndex = 0;
  for (POSITION pos = tiles->GetHeadPosition(); pos;) {
    CIrc *tile = tiles->GetNextIrc(pos);
    MMseriesFrameLink *frame = tile ? MMgetSeriesFrameLink(tile->GetFrame()) : nullptr;
    auto *node = frame ? dynamic_cast<CMMimageNode *>(frame->GetFrameNode()) : nullptr;
    if (!node) continue;
    const int32_t index = frame->GetFrameIndex();
    const CBgndPixelRequest *request = node->FindPendingRead(index);
    if (!request) continue;
    if (previousNode) {
      // The reader moves before a request only: this one before the
      // previous, then the previous before it, leaves the previous where it
      // stood with this one right behind.
      const CBgndPixelRequest *previous = previousNode->FindPendingRead(previousIndex);
      if (previous && node->TakePendingRead(previous, index))
        previousNode->TakePendingRead(request, previousIndex);
    }
    previousNode = node;
    previousIndex = index;
  }
  reader.Unlock();
}

DWORD readFlag(const char *key, const char *name, bool fallback) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v = 0;
  return user && user->GetDWORD(key, name, v) ? (v != 0) : fallback;
}

void writeFlag(const char *key, const char *name, bool value) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (user) user->SetDWORD(key, name, value ? 1 : 0);
}

}  // namespace

IMPLEMENT_DYNCREATE(CQyWinDoc, CMMdoc)

BEGIN_MESSAGE_MAP(CQyWinDoc, CMMdoc)
ON_COMMAND(CQyWinDoc::kCmdToggleLightBox, &CQyWinDoc::OnToggleLightBox)
ON_UPDATE_COMMAND_UI(CQyWinDoc::kCmdToggleLightBox, &CQyWinDoc::OnUpdateToggleLightBox)
END_MESSAGE_MAP()

CQyWinDoc::~CQyWinDoc() {
  if (!m_pImageList) return;
  if (CMMseriesNode *series = GetSeriesNode()) {
    series->DetachDocument(this);
    // The reads go first: none may arrive for a frame being unloaded.
    series->CancelPendingReads();
    series->UnloadImages();
  }
  if (g_freeMemoryOnClose || m_bFreePixelsOnClose) {
    m_bFreePixelsOnClose = 0;
    m_pImageList->FreeFramePixels();
  }
  CQyOriginalImage *images = m_pImageList;
  m_pImageList = nullptr;
  images->Release();
}

bool CQyWinDoc::LoadSeries(CMMseriesNode *node) {
  if (!m_pImageList) {
    if (!node || !node->GetRecord()) return false;
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    if (node->GetDocTemplateId() == 0) return false;
    CQyOriginalImage *images = node->GetImageModel();
    if (!images) return false;
    images->AddRef();
    m_pImageList = images;
    CString title;
    images->GetSeriesTitle(title);
    SetTitle(title);
    node->AttachDocument(this);
  }
  CView *last = nullptr;
  CQySeriesViewLink *lastLink = nullptr;
  forEachView(*this, [&](CView *view) {
    auto *link = dynamic_cast<CQySeriesViewLink *>(view);
    if (!link) return;
    link->AttachSeries(m_pImageList, m_posLastImage, 0);
    last = view;
    lastLink = link;
  });
  if (last) {
    if (CMMircList *tiles = tilesInOrder(last, lastLink)) {
      reorderReads(tiles);
      tiles->Release();
    }
  }
  m_posLastImage = m_pImageList->GetTailPosition();
  return true;
}

CMMseriesNode *CQyWinDoc::GetSeriesNode() const {
  return m_pImageList ? dynamic_cast<CMMseriesNode *>(m_pImageList->GetSeriesNode()) : nullptr;
}

int32_t CQyWinDoc::ReattachImagesToLastView() {
  CMMseriesNode *series = GetSeriesNode();
  if (!series) return 0;
  int32_t startedNodes = 0;
  MMforEachImageNode(series, [&](CMMimageNode *node) {
    bool started = false;
    node->LoadPixels(&started, MM_LOAD_REATTACH);
    startedNodes += started ? 1 : 0;
  });
  return startedNodes;
}

bool CQyWinDoc::AddImage(CMMframe *frame, bool counted, bool lastViewOnly) {
  if (!frame || !m_pImageList) return false;
  if (!holdsFrame(*m_pImageList, frame)) m_pImageList->AddTail(frame);
  m_pImageList->OnFrameAdded(frame);
  CQySeriesViewLink *lastLink = nullptr;
  forEachView(*this, [&](CView *view) {
    auto *link = dynamic_cast<CQySeriesViewLink *>(view);
    if (!link) return;
    if (lastViewOnly)
      lastLink = link;
    else
      link->OnFrameArrived(frame, counted);
  });
  if (lastLink) lastLink->OnFrameArrived(frame, counted);
  if (counted) m_posLastImage = m_pImageList->GetTailPosition();
  return true;
}

void CQyWinDoc::RefreshAfterLoad() { refreshAfterLoad(true); }

void CQyWinDoc::refreshAfterLoad(bool rangesInFull) {
  // While frames still come, each one widened the series range as it was
  // added: going over every frame again at each paced refresh would cost a
  // long series its whole length per step. The pass in full comes once the
  // read is over (a frame that failed or changed is counted then).
  if (m_pImageList && rangesInFull) m_pImageList->RefreshPixelRanges();
  UpdateAllViews(nullptr, kHintLoadProgress);
  if (m_bFullRefreshPending) {
    UpdateAllViews(nullptr, kHintFullLayout);
  } else if (m_pImageList) {
    auto *study = dynamic_cast<CMMstudyNode *>(m_pImageList->GetStudyNode());
    if (study && !study->HasOpenFiles())
      if (MMshell *shell = MMgetShell()) shell->ArmStudySlideshow();
  }
  m_bFullRefreshPending = 0;
}

int32_t CQyWinDoc::ApplyToImageViews(SLnode *object) {
  auto *image = dynamic_cast<CMMimageNode *>(object);
  if (!image) return 0;
  const int32_t frames = std::max<int32_t>(1, image->GetFrameCount());
  forEachView(*this, [&](CView *view) {
    if (auto *link = dynamic_cast<CQySeriesViewLink *>(view)) link->LowerProgressTotal(frames);
  });
  return 0;
}

int32_t CQyWinDoc::MoveFramesToScreen(int32_t screen) {
  forEachView(*this, [&](CView *view) {
    if (auto *frame = dynamic_cast<CMMchildWnd *>(view->GetParentFrame()))
      frame->MoveToScreen(screen);
  });
  return 0;
}

POSITION CQyWinDoc::ActivateFirstViewFrame() {
  POSITION pos = GetFirstViewPosition();
  if (!pos) return nullptr;
  CView *first = GetNextView(pos);
  if (CFrameWnd *frame = first ? first->GetParentFrame() : nullptr)
    frame->ActivateFrame(kShowActivate);
  return pos;
}

void CQyWinDoc::ActivateView() { ActivateFirstViewFrame(); }

void CQyWinDoc::CloseViewFrames() {
  forEachView(*this, [](CView *view) {
    if (CFrameWnd *frame = view->GetParentFrame()) frame->PostMessage(WM_CLOSE);
  });
}

bool CQyWinDoc::SpreadOverScreens(CView *view) {
  int32_t screens = MultiMonGetScreenCount();
  if (screens <= 1) return false;
  const int32_t images = m_pImageList ? static_cast<int32_t>(m_pImageList->GetCount()) : 0;
  if (images <= 1) return false;
  int32_t views = 0;
  CView *last = nullptr;
  bool belongs = false;
  forEachView(*this, [&](CView *v) {
    ++views;
    last = v;
    if (v == view) belongs = true;
  });
  int32_t tilesPerPage = 0;
  if (view) {
    if (!belongs) return false;
    tilesPerPage = QyTilesPerPage(view);
  }
  // Without a page size nothing can be divided over the screens.
  if (tilesPerPage < 1 || tilesPerPage >= images) return false;
  const int32_t pages = (images - 1) / tilesPerPage + 1;
  screens = std::min(screens, pages);
  CWnd *main = AfxGetMainWnd();
  if (main)
    for (int32_t missing = screens - views; missing > 0; --missing)
      main->PostMessage(MMgetMessage(kMMmsgNewWindow), reinterpret_cast<WPARAM>(view), 0);
  CView *target = view ? view : last;
  if (target) target->PostMessage(MMgetMessage(kMMmsgOrganizeMultiScreen), 0, 0);
  return true;
}

void CQyWinDoc::LoadSettings() {
  g_freeMemoryOnClose = readFlag(kSaveKey, kFreeMemoryValue, true);
  g_lightBoxMode = readFlag(kMultiMonKey, kLightBoxValue, false);
}

void CQyWinDoc::SaveSettings() {
  writeFlag(kSaveKey, kFreeMemoryValue, g_freeMemoryOnClose);
  writeFlag(kMultiMonKey, kLightBoxValue, g_lightBoxMode);
}

bool CQyWinDoc::GetFreeMemoryOnClose() { return g_freeMemoryOnClose; }
void CQyWinDoc::SetFreeMemoryOnClose(bool on) { g_freeMemoryOnClose = on; }
bool CQyWinDoc::GetLightBoxMode() { return g_lightBoxMode; }

void CQyWinDoc::SetLightBoxMode(bool on) {
  g_lightBoxMode = on;
  if (CSynchroBase::GetScope(0) == kSynchroScopeOff) CSynchroBase::SetScope(0, kSynchroScopeSeries);
}

int32_t CQyWinDoc::AddImage(CMMframe *frame, bool counting, int32_t mode) {
  return AddImage(frame, counting, mode != 0) ? 1 : 0;
}

void CQyWinDoc::RefreshAfterLoad(bool fullyLoaded, bool) {
  // Between the study list's steps every image listed so far may be read:
  // the read is over only once the list is too (its end refreshes again).
  const CMMseriesNode *series = GetSeriesNode();
  refreshAfterLoad(fullyLoaded && !(series && series->GetSelectionList()));
}

void CQyWinDoc::OnCloseDocument() {
  if (m_pImageList) m_pImageList->OnDocumentClosing();
  CMMdoc::OnCloseDocument();
}

void CQyWinDoc::OnToggleLightBox() {
  const bool on = !g_lightBoxMode;
  SetLightBoxMode(on);
  if (on && !CSynchroBase::IsEnabled()) CSynchroBase::SetEnabled(TRUE);
}

void CQyWinDoc::OnUpdateToggleLightBox(CCmdUI *pCmdUI) {
  pCmdUI->Enable(FALSE);
  pCmdUI->SetCheck(0);
}

int32_t QyTilesPerPage(CView *view) {
  if (auto *mosaic = dynamic_cast<CMMview *>(view))
    if (CDIBlayout *layout = mosaic->GetLayout()) return layout->GetTileCount();
  auto *link = dynamic_cast<CQySeriesViewLink *>(view);
  return link ? link->GetTilesPerPage() : 0;
}
