// The viewer's series node: the hub between the study list, the series'
// image nodes, its series image, the background reader and the series
// window. It opens an empty window when the series is opened, builds the
// series image as its images load, opens the document on the first
// delivered frame and adds the others, and closes, unloads and cancels the
// reads when the window goes.
//
// The study list's hooks are its operations: PrepareOpen = OpenWindow (true:
// the open goes on), FinishOpen = ActivateWindow, OnImagesRead =
// UpdateLoadProgress, OnRemoving = Close, OnExpandChanged = OnChildNotify,
// OnImageMoved = ShareFrame, BeginRead / EndRead = LockForUpdate /
// UnlockForUpdate, OnSeriesSplit / OnImageFailed = ShowObject.
//
// Ownership: holds one reference on its series image until the document
// takes it (the image holds a node reference on this node in turn); owns its
// presentation-state map. The child frame and the document belong to the
// window system: plain pointers, forgotten when they detach.
// UI thread only; the reader's lock A is taken around walks that touch its
// queue, and nothing inside them waits for the worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "Sl/SLnode.h"
#include "platform/win/user/winuser.h"
#include "viewer/model/MMimageNode.h"

class CMMpresentationStateMap;
class CQyOriginalImage;
class MMseriesDocument;
class MMseriesFrame;

// The path of a presentation-state record's file (empty when it has none).
using MMpresentationStatePath = CString (*)(DBobject *record);

class CMMseriesNode : public SLnode, public CMMseriesLink {
 public:
  static constexpr int32_t kNodeKind = 5;

  CMMseriesNode();
  // Posts WM_CLOSE to a waiting frame and detaches it; releases the series
  // image.
  ~CMMseriesNode() override;

  // The file look-up of presentation-state records (null restores
  // SLgetPresentationStateKeyText).
  static void SetPresentationStatePath(MMpresentationStatePath lookup);

  // --- the study list's hooks ---
  bool PrepareOpen() override { return OpenWindow() != 0; }
  bool FinishOpen() override { return ActivateWindow() != 0; }
  // The window OpenWindow made, still without a document, closes.
  void AbandonOpen() override;
  void OnImagesRead() override { UpdateLoadProgress(); }
  void OnRemoving() override { Close(); }
  void OnExpandChanged(bool expanded, bool pointGiven) override {
    OnChildNotify(expanded, pointGiven);
  }
  void OnImageMoved(SLnode *otherSeries) override { ShareFrame(otherSeries); }
  void BeginRead() override { LockForUpdate(); }
  void EndRead() override { UnlockForUpdate(); }
  void OnSeriesSplit(SLnode *image, SLnode *newSeries) override {
    (void)newSeries;
    ShowObject(image);
  }
  void OnImageFailed(SLnode *image) override { ShowObject(image); }

  // --- what the image nodes ask ---
  // Without series image: creates it (no document yet; the image nodes are
  // numbered 1, 2, ...) or takes the document's. Counting: the frames of
  // the images still being read are counted once. Re-attaching registers the
  // image's existing frames with it; otherwise frames are made for the
  // indices that have none. 0 when the series image cannot be made.
  int32_t BuildImageModel(CMMimageNode *image, bool counting, int32_t mode) override;
  // The first delivered frame loads the presentation states and opens the
  // document; every frame (that one too) is added to it.
  int32_t DeliverFrame(CMMimageNode *image, int32_t index, bool counting, int32_t mode) override;
  bool HasDocument() override { return m_document != nullptr; }
  // Once per series: the load error over the main window.
  void ShowLoadError() override;
  // Releases the series image; cancels the reads of the images being read.
  void CancelPendingReads() override;
  // Closes the document, unloads the images and releases a series image
  // that no document took.
  void Close() override;
  void RefreshAfterFrame(CMMimageNode *image, int32_t index) override;
  DCODpresentationState *FindPresentationState(const char *key) override;
  DCODpresentationStateList *FindPresentationStates(const char *key) override;

  // --- the series window ---
  // Asks the patient node first (its refusal stops); opens an empty window
  // unless one is open, then re-tiles the screen. 0 only when the window
  // could not be made or the patient node refused.
  int32_t OpenWindow();
  int32_t ActivateWindow();
  // The image moved here from the other series. When the other holds no
  // image any more, an open series closes the other's window and a closed
  // one takes over the other's waiting frame; otherwise both keep theirs.
  void ShareFrame(SLnode *otherSeries);
  // Forgets the document and unloads every image (under lock A), then the
  // node; the waiting frame stops showing the node.
  void UnloadImages();
  // Called by the document when it loads the series: it took its own
  // reference on the series image.
  void AttachDocument(MMseriesDocument *document);
  // Called by the document when it goes: forgotten when it is this node's.
  void DetachDocument(MMseriesDocument *document);
  void CloseDocument();
  bool IsOpen() const { return m_document || m_childFrame; }
  void SetFramesState(int32_t value);
  void ShowObject(SLnode *object);
  // Lock A of the reader around record completion by a DICOMDIR connection.
  void LockForUpdate();
  void UnlockForUpdate();
  void OnChildNotify(bool flag, bool activate);
  void UpdateLoadProgress();
  // The pending reads moved to the head of the reader's queue in their
  // order: the first image's when it has several frames, else frame 0 of
  // every image.
  void RaiseReadPriority();
  // Closes the other series of the study, then those of the other studies.
  void CloseOthers();
  // The study's save-on-close check for this series.
  int32_t CheckSaveOnClose();
  // Reads the presentation states listed with the series record into the
  // map the frames look up. The number of files read.
  int32_t LoadPresentationStates();

  // --- answers ---
  int32_t GetDocTemplateId();
  void GetTitle(CString &title);
  void GetSeriesInstanceUID(CString &uid);
  // Frames of all images; of the images that have frames; images that have
  // frames.
  int32_t GetFrameCount();
  int32_t GetAvailableFrameCount();
  int32_t GetAvailableImageCount();
  // Counted as the images open and close their files: no walk.
  bool HasOpenFiles() const { return m_openFiles > 0; }
  void CountOpenFile(int32_t delta) override { m_openFiles += delta; }
  // Every image that has frames has all of them valid.
  bool AllImagesLoaded();
  bool IsFullyLoaded();

  CQyOriginalImage *GetImageModel() const { return m_imageModel; }
  MMseriesDocument *GetDocument() const { return m_document; }
  MMseriesFrame *GetChildFrame() const { return m_childFrame; }
  // The series image goes: its reference is forgotten (not released).
  void ForgetImageModel(const CQyOriginalImage *image);
  int32_t GetPendingFrames() const { return m_pendingFrames; }

 private:
  CMMseriesNode(const CMMseriesNode &) = delete;
  CMMseriesNode &operator=(const CMMseriesNode &) = delete;
  void releaseImageModel();
  void refreshDocument();
  // A refresh walks every frame of the series: after a frame of a long
  // series it runs only so often that refreshing takes at most about a
  // tenth of the read, and the last frame's refresh always comes (a thread
  // timer brings a refresh put off). Short series refresh every frame.
  void refreshDocumentPaced();
  void refreshDocumentNow();
  void cancelPacedRefresh();
  static void CALLBACK onPacedRefreshTimer(HWND, UINT, UINT_PTR id, DWORD);

  MMseriesDocument *m_document = nullptr;
  MMseriesFrame *m_childFrame = nullptr;
  CQyOriginalImage *m_imageModel = nullptr;
  int32_t m_pendingFrames = 0;
  int32_t m_openFiles = 0;  // image nodes of the series with their file open
  std::unique_ptr<CMMpresentationStateMap> m_presentationStates;
  int32_t m_loadErrorShown = 0;
  // Reader locks taken by LockForUpdate and not yet given back: given back
  // whatever became of the connection meanwhile.
  int32_t m_readerLocks = 0;
  std::chrono::steady_clock::time_point m_refreshDueAt{};
  UINT_PTR m_refreshTimer = 0;
};

// The image nodes of a series node in child order (other kinds skipped).
template <class F>
void MMforEachImageNode(SLnode *series, F f) {
  if (!series) return;
  for (SLnode *n = series->FindFirstChildOfType(DB_Image); n;
       n = n->FindNextSiblingOfType(DB_Image))
    if (auto *image = dynamic_cast<CMMimageNode *>(n)) f(image);
}

// The series and image nodes of the study list are the viewer's.
void MMregisterViewerNodeCreators();
