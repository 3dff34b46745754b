#include "viewer/model/MMseriesNode.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Sl/SLconnection.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "base/BAtraceTimes.h"
#include "dicom/DCODpresentationState.h"
#include "imagefile/IFmediumFile.h"
#include "objects/OBhub.h"
#include "objects/OBstatus.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMpresentationStates.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"

namespace {

MMpresentationStatePath g_statePath = nullptr;

// While frames come, refreshes are a step of the study list's read apart at
// least: what they update (the count, the layout) is painted between its
// steps, and one per arriving frame would cost a long series more than its
// frames. One that takes long waits this many times as long again before
// the next.
constexpr std::chrono::milliseconds kRefreshPeriod{100};
constexpr int kRefreshPause = 9;

// The series whose refresh a thread timer brings, by timer id (the
// interface thread's alone).
std::map<UINT_PTR, CMMseriesNode *> &pacedRefreshes() {
  static std::map<UINT_PTR, CMMseriesNode *> series;
  return series;
}

// Whether an image node of the series passes the test, asked from the last
// one back: while a series is read, the images still to come are the last
// listed, and the walk stops at the first it meets.
template <class Test>
bool anyImageNodeFromLast(SLnode *series, Test test) {
  auto *last = static_cast<SLnode *>(series->GetLastChild());
  if (last && last->GetObjectType() != DB_Image) last = last->FindPrevSiblingOfType(DB_Image);
  for (SLnode *n = last; n; n = n->FindPrevSiblingOfType(DB_Image))
    if (auto *image = dynamic_cast<CMMimageNode *>(n); image && test(image)) return true;
  return false;
}

// Lock A of the reader for one walk over the image nodes.
class ReaderLock {
 public:
  ReaderLock() { CMMimageNode::GetReader().Lock(); }
  ~ReaderLock() { CMMimageNode::GetReader().Unlock(); }
  ReaderLock(const ReaderLock &) = delete;
  ReaderLock &operator=(const ReaderLock &) = delete;
};

CMMseriesNode *seriesOf(SLnode *node) { return dynamic_cast<CMMseriesNode *>(node); }

SLnode *parentOf(SLnode *node) { return node ? static_cast<SLnode *>(node->GetParent()) : nullptr; }

SLnode *newSeriesNode() { return new (std::nothrow) CMMseriesNode; }
SLnode *newImageNode() { return new (std::nothrow) CMMimageNode; }

}  // namespace

void MMregisterViewerNodeCreators() {
  MMsetNodeCreator(DB_Series, newSeriesNode);
  MMsetNodeCreator(DB_Image, newImageNode);
}

MMpatientLink *MMgetPatientLink(SLnode *node) { return dynamic_cast<MMpatientLink *>(node); }

CMMseriesNode::CMMseriesNode() = default;

CMMseriesNode::~CMMseriesNode() {
  cancelPacedRefresh();
  if (m_childFrame) {
    m_childFrame->PostClose();
    m_childFrame->SetDisplayedObject(nullptr, "");
    m_childFrame = nullptr;
  }
  releaseImageModel();
}

void CMMseriesNode::SetPresentationStatePath(MMpresentationStatePath lookup) {
  g_statePath = lookup;
}

void CMMseriesNode::releaseImageModel() {
  CQyOriginalImage *model = m_imageModel;
  m_imageModel = nullptr;
  if (model) model->Release();
}

void CMMseriesNode::ForgetImageModel(const CQyOriginalImage *image) {
  if (m_imageModel == image) m_imageModel = nullptr;
}

// --- what the image nodes ask ------------------------------------------------------------

int32_t CMMseriesNode::BuildImageModel(CMMimageNode *image, bool counting, int32_t mode) {
  if (!HasFrameItems() || !image) return 1;
  CQyOriginalImage *model = m_imageModel;
  if (!model && m_document) model = m_document->GetSeriesImage();
  if (!model) {
    if (m_document) return 0;
    model = new (std::nothrow) CQyOriginalImage(this, GetDocTemplateId());
    if (!model) return 0;
    m_imageModel = model;
    int32_t number = 0;
    MMforEachImageNode(this, [&](CMMimageNode *n) { n->SetDisplayNumber(++number); });
  }
  if (counting && m_pendingFrames == 0)
    MMforEachImageNode(this, [&](CMMimageNode *n) {
      if (n->IsReadPending()) m_pendingFrames += n->GetFrameCount();
    });
  const int32_t frames = image->GetFrameCount();
  if (mode == MM_LOAD_REATTACH) {
    for (int32_t i = 0; i < frames; ++i) image->RegisterFrame(model->FindFrame(image, i), i);
  } else if (image->IsLoadable()) {
    for (int32_t i = 0; i < frames; ++i) {
      if (image->GetFrame(i)) continue;
      auto *frame = new (std::nothrow) CQyOriginalFrame(model, image, i);
      if (!frame) return 0;
      model->AddTail(frame);
    }
  }
  return 1;
}

int32_t CMMseriesNode::DeliverFrame(CMMimageNode *image, int32_t index, bool counting,
                                    int32_t mode) {
  if (!image) return 0;
  CMMframe *frame = image->GetFrame(index);
  if (frame) {
    if (auto *original = dynamic_cast<CQyOriginalFrame *>(frame)) original->BuildModalityLut();
    image->RegisterFrame(nullptr, index);
  }
  int32_t opened = 0;
  if (!m_document) {
    LoadPresentationStates();
    MMshell *shell = MMgetShell();
    opened = shell && shell->OpenSeriesDocument(m_childFrame, this) ? 1 : 0;
    BAtraceTime("series document open");
  }
  if (!m_document) return opened;
  if (!frame) {
    CQyOriginalImage *model = m_document->GetSeriesImage();
    frame = model ? model->FindFrame(image, index) : nullptr;
  }
  const int32_t added = frame ? m_document->AddImage(frame, counting, mode) : 0;
  if (counting && m_pendingFrames > 0 && --m_pendingFrames == 0) UpdateLoadProgress();
  return added;
}

void CMMseriesNode::ShowLoadError() {
  if (m_loadErrorShown) return;
  m_loadErrorShown = 1;
  MMshowLoadFailure();
}

void CMMseriesNode::CancelPendingReads() {
  releaseImageModel();
  if (IsFullyLoaded()) return;
  ReaderLock lock;
  MMforEachImageNode(this, [](CMMimageNode *n) {
    if (n->IsLoadable()) n->CancelReads();
  });
}

void CMMseriesNode::Close() {
  CloseDocument();
  UnloadImages();
  // A series image no document took holds a reference on this node: kept
  // past the close, the two would keep each other for ever.
  releaseImageModel();
}

void CMMseriesNode::RefreshAfterFrame(CMMimageNode *image, int32_t index) {
  (void)index;
  if (HasOpenFiles()) return;
  if (m_document) {
    // The last frame's refresh comes at once: once the study list's read
    // is over and no frame waits, nothing is left to pace.
    if (!GetSelectionList() && IsFullyLoaded())
      refreshDocumentNow();
    else
      refreshDocumentPaced();
  } else if (m_childFrame) {
    // Every read ended and none gave a frame: the empty window goes, the
    // user is told (a file changed or gone since its header was read fails
    // only here), naming the last file that failed, and goes on at the
    // study list as the open found it.
    AbandonOpen();
    {
      // No frame failed here stays failed: the next open reads the files
      // again (they may be back by then).
      ReaderLock lock;
      MMforEachImageNode(this, [](CMMimageNode *n) { n->FreePixels(true); });
    }
    imageOB *record = image ? image->GetImage() : nullptr;
    MMshowSeriesUnread(record ? static_cast<const char *>(SLgetObjectKeyText(record)) : "");
    if (MMshell *shell = MMgetShell()) shell->ShowStudyList();
  }
}

void CMMseriesNode::AbandonOpen() {
  if (!m_childFrame || m_document) return;
  MMseriesFrame *frame = m_childFrame;
  m_childFrame = nullptr;
  frame->PostClose();
}

DCODpresentationState *CMMseriesNode::FindPresentationState(const char *key) {
  DCODpresentationStateList *list = FindPresentationStates(key);
  if (!list || list->IsEmpty()) return nullptr;
  return dynamic_cast<DCODpresentationState *>(list->GetAt(list->Begin()));
}

DCODpresentationStateList *CMMseriesNode::FindPresentationStates(const char *key) {
  if (!m_presentationStates || !key) return nullptr;
  return m_presentationStates->Find(key);
}

// --- the series window --------------------------------------------------------------------

int32_t CMMseriesNode::OpenWindow() {
  if (!HasFrameItems()) return 1;
  if (MMpatientLink *patient = MMgetPatientLink(parentOf(parentOf(this))))
    if (!patient->QueryCloseOtherPatients()) return 0;
  MMshell *shell = MMgetShell();
  int32_t result = 1;
  if (!IsOpen()) {
    MMseriesFrame *frame =
        shell ? shell->OpenEmptySeriesFrame(GetDisplayScreen(), GetDisplayPosition()) : nullptr;
    if (frame) {
      CString title;
      GetTitle(title);
      frame->SetDisplayedObject(this, title);
      m_childFrame = frame;
    } else {
      result = 0;
    }
  }
  if (shell) shell->TileChildWindows(GetDisplayScreen(), GetDisplayPosition());
  return result;
}

int32_t CMMseriesNode::ActivateWindow() {
  if (m_childFrame)
    m_childFrame->Activate();
  else if (m_document)
    m_document->ActivateView();
  return 1;
}

void CMMseriesNode::ShareFrame(SLnode *otherSeries) {
  CMMseriesNode *other = seriesOf(otherSeries);
  if (!other || other == this) return;
  // A series that still holds images shows them in its own window: taking
  // or closing that window would leave them out of reach. The group split
  // off it opens a window of its own.
  if (other->FindFirstChildOfType(DB_Image)) return;
  if (IsOpen()) {
    if (other->m_childFrame)
      other->m_childFrame->PostClose();
    else if (other->m_document)
      other->m_document->CloseViewFrames();
    return;
  }
  MMseriesFrame *frame = other->m_childFrame;
  if (!frame) return;
  other->m_childFrame = nullptr;
  CString title;
  GetTitle(title);
  frame->SetDisplayedObject(this, title);
  m_childFrame = frame;
}

void CMMseriesNode::UnloadImages() {
  {
    ReaderLock lock;
    m_document = nullptr;
    MMforEachImageNode(this, [](CMMimageNode *n) { n->Unload(); });
  }
  SLnode::Unload();
  if (m_childFrame) {
    MMseriesFrame *frame = m_childFrame;
    m_childFrame = nullptr;
    frame->SetDisplayedObject(nullptr, "");
  }
}

void CMMseriesNode::AttachDocument(MMseriesDocument *document) {
  m_document = document;
  releaseImageModel();
  m_childFrame = nullptr;
}

void CMMseriesNode::DetachDocument(MMseriesDocument *document) {
  if (m_document != document) return;
  m_document = nullptr;
  cancelPacedRefresh();
}

void CMMseriesNode::CloseDocument() {
  if (m_document) m_document->CloseDocument();
}

void CMMseriesNode::SetFramesState(int32_t value) {
  if (m_document) m_document->SetFramesState(value);
}

void CMMseriesNode::ShowObject(SLnode *object) {
  if (m_document) m_document->ApplyToWinViews(object);
}

void CMMseriesNode::LockForUpdate() {
  SLconnection *connection = GetConnection();
  if (!connection || connection->GetKind() != SL_CONNECTION_DICOMDIR) return;
  CMMimageNode::GetReader().Lock();
  ++m_readerLocks;
}

void CMMseriesNode::UnlockForUpdate() {
  if (m_readerLocks == 0) return;
  --m_readerLocks;
  CMMimageNode::GetReader().Unlock();
}

void CMMseriesNode::OnChildNotify(bool flag, bool activate) {
  if (flag && activate && HasChildren() && m_document) m_document->ActivateFirstFrame();
}

void CMMseriesNode::refreshDocument() {
  m_document->RefreshAfterLoad(IsFullyLoaded(), AllImagesLoaded());
}

void CMMseriesNode::refreshDocumentPaced() {
  const auto now = std::chrono::steady_clock::now();
  if (now >= m_refreshDueAt) {
    refreshDocumentNow();
    return;
  }
  if (m_refreshTimer) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_refreshDueAt - now).count();
  m_refreshTimer = ::SetTimer(nullptr, 0, UINT(wait), onPacedRefreshTimer);
  if (m_refreshTimer)
    pacedRefreshes()[m_refreshTimer] = this;
  else
    refreshDocumentNow();  // no timer to bring it: refresh at once
}

void CMMseriesNode::refreshDocumentNow() {
  cancelPacedRefresh();
  if (!m_document) return;
  const auto start = std::chrono::steady_clock::now();
  refreshDocument();
  const auto took = std::chrono::steady_clock::now() - start;
  m_refreshDueAt = start + std::max<std::chrono::steady_clock::duration>(took * (1 + kRefreshPause),
                                                                         kRefreshPeriod);
}

void CMMseriesNode::cancelPacedRefresh() {
  if (!m_refreshTimer) return;
  ::KillTimer(nullptr, m_refreshTimer);
  pacedRefreshes().erase(m_refreshTimer);
  m_refreshTimer = 0;
}

void CALLBACK CMMseriesNode::onPacedRefreshTimer(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = pacedRefreshes().find(id);
  if (found == pacedRefreshes().end()) {
    ::KillTimer(nullptr, id);
    return;
  }
  found->second->refreshDocumentNow();
}

void CMMseriesNode::UpdateLoadProgress() {
  // Now, in place of one put off: that one would only do the same again.
  if (m_document && !HasOpenFiles()) refreshDocumentNow();
}

void CMMseriesNode::RaiseReadPriority() {
  CMMimageNode *first = nullptr;
  MMforEachImageNode(this, [&](CMMimageNode *n) {
    if (!first) first = n;
  });
  if (!first || IsFullyLoaded()) return;
  struct Pending {
    int32_t position;
    CMMimageNode *node;
    int32_t index;
  };
  std::vector<Pending> pending;
  ReaderLock lock;
  auto collect = [&](CMMimageNode *n, int32_t index) {
    if (n->IsFrameLoaded(index)) return;
    const int32_t position = n->GetReadQueuePosition(index);
    if (position >= 0) pending.push_back({position, n, index});
  };
  if (first->HasMultipleFrames()) {
    for (int32_t i = 0; i < first->GetFrameCount(); ++i) collect(first, i);
  } else {
    MMforEachImageNode(this, [&](CMMimageNode *n) {
      if (n->IsLoadable()) collect(n, 0);
    });
  }
  // Each goes to the head: the last raised leads, so the earliest goes last.
  std::sort(pending.begin(), pending.end(),
            [](const Pending &a, const Pending &b) { return a.position > b.position; });
  for (const Pending &p : pending) p.node->RaiseReadPriority(p.index);
}

void CMMseriesNode::CloseOthers() {
  SLnode *study = parentOf(this);
  if (!study) return;
  for (SLnode *n = study->FindFirstChildOfType(DB_Series); n;
       n = n->FindNextSiblingOfType(DB_Series))
    if (CMMseriesNode *other = seriesOf(n); other && other != this) other->CloseDocument();
  if (auto *viewerStudy = dynamic_cast<CMMstudyNode *>(study)) viewerStudy->CloseOtherStudies();
}

int32_t CMMseriesNode::CheckSaveOnClose() { return MMcheckSaveOnClose(this); }

int32_t CMMseriesNode::LoadPresentationStates() {
  m_presentationStates.reset();
  DBobject *record = GetRecord();
  if (!record || record->objectType != DB_Series) return 0;
  auto *series = static_cast<seriesOB *>(record);
  const MMpresentationStatePath pathOf = g_statePath ? g_statePath : SLgetPresentationStateKeyText;
  std::vector<std::string> paths;
  std::vector<DBobject *> states;
  for (DBobject *s = series->presentationStates; s; s = s->next) {
    const CString path = pathOf(s);
    if (path.IsEmpty()) continue;
    paths.emplace_back(path.GetString());
    states.push_back(s);
  }
  if (paths.empty()) return 0;
  CString uid;
  GetSeriesInstanceUID(uid);
  auto frameCount = [this](const char *imageUid) {
    int32_t frames = 0;
    MMforEachImageNode(this, [&](CMMimageNode *n) {
      if (!frames && n->GetInstanceUID() == imageUid) frames = n->GetFrameCount();
    });
    return frames;
  };
  auto map = std::make_unique<CMMpresentationStateMap>();
  // Opened as the images are: a medium's beneath the folder it was listed in.
  const int32_t read = MMcollectPresentationStates(paths, uid, frameCount, *map, [&](size_t i) {
    return IFopenRecordStream(states[i], paths[i].c_str());
  });
  if (!map->IsEmpty()) m_presentationStates = std::move(map);
  return read;
}

// --- answers ----------------------------------------------------------------------------

int32_t CMMseriesNode::GetDocTemplateId() { return MMgetSeriesDocTemplateId(this); }

void CMMseriesNode::GetTitle(CString &title) { MMgetSeriesTitle(this, title); }

void CMMseriesNode::GetSeriesInstanceUID(CString &uid) {
  uid.Empty();
  DBobject *record = GetRecord();
  char text[SL_FIELD_BUFFER] = {};
  if (record && record->objectType == DB_Series &&
      OBseriesVaGet(static_cast<seriesOB *>(record), IoNseriesInstanceUID, text, 0) == OB_OK)
    uid = text;
}

int32_t CMMseriesNode::GetFrameCount() {
  int32_t frames = 0;
  MMforEachImageNode(this, [&](CMMimageNode *n) { frames += n->GetFrameCount(); });
  return frames;
}

int32_t CMMseriesNode::GetAvailableFrameCount() {
  int32_t frames = 0;
  MMforEachImageNode(this, [&](CMMimageNode *n) {
    if (n->HasChildren()) frames += n->GetFrameCount();
  });
  return frames;
}

int32_t CMMseriesNode::GetAvailableImageCount() {
  int32_t images = 0;
  MMforEachImageNode(this, [&](CMMimageNode *n) { images += n->HasChildren() ? 1 : 0; });
  return images;
}

bool CMMseriesNode::AllImagesLoaded() {
  return !anyImageNodeFromLast(
      this, [](CMMimageNode *n) { return n->HasChildren() && !n->AllFramesLoaded(); });
}

bool CMMseriesNode::IsFullyLoaded() {
  return !HasOpenFiles() &&
         !anyImageNodeFromLast(this, [](CMMimageNode *n) { return !n->IsFullyLoaded(); });
}
