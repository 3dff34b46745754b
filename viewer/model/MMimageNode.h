// The viewer's study-list node for one image: it opens the image's file,
// keeps the decoded frames in a buffer set, queues every frame to the
// background reader (or reads it at once), applies each finished read and
// answers the frames' questions (pixels, ranges, window values, LUT data).
//
// Ownership: the node holds one reference on its open file (the holder; the
// reader's requests hold one more each), node references on its buffer set
// (one per loaded frame), one reference on the file's overlay set, and owns
// its frame table, window flags, palette LUT and listener list. Registered
// frames are not owned: a frame registers itself and unregisters (null) when
// it goes.
//
// Threads: UI thread only. The reader's worker touches only the buffer set
// and the holder, through its requests' references.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sl/SLnode.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMframeTable.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMpixelReader.h"

class CBgndPixelReader;
class CMMframe;
class CMMimageInfoSource;
class CMMimageNode;
class CMMpixelBuffers;
class DCODlut;
class DCODpresentationState;
class DCODpresentationStateList;
struct GPobject;
struct IFframeSet;
struct imageOB;

// The code of a photometric interpretation text (exact); 0 for any other.
int32_t MMphotometricCode(const char *text);

// The load failure's message box (strings 6011, 6005) over the main window.
void MMshowLoadFailure();
// The box that tells a series' window went because none of its images could
// be read, naming the last file that failed (strings 6690, 6005).
void MMshowSeriesUnread(const char *path);

// What of an image's dataset its node reads after the study list's read:
// the lossy flag alone, unless the dataset holds a modality or VOI LUT
// sequence (read with the pixel module and the rescale, at any depth) or is
// a Hitachi X-ray RF image's (its creator may sit in any item): those stay
// whole. Deletes the rest, and the dataset when nothing stays. Returns the
// dataset or null.
DCdata *MMtrimKeptDataset(imageOB *image, DCdata *dataset);

// Load modes: a normal load, or re-attaching a loaded image to a window.
enum : int32_t { MM_LOAD_NORMAL = 0, MM_LOAD_REATTACH = 1 };

// Deletes one VOI LUT item (the header needs no LUT definition).
struct MMlutDelete {
  void operator()(DCODlut *lut) const;
};

// One window of an image: a centre and width, or a VOI LUT item (owned).
struct MMwindowValue {
  float centre = 0;
  float width = 0;
  std::unique_ptr<DCODlut, MMlutDelete> voiLut;
};

// What an image node asks of its series node (the parent). The series node
// implements it; tests supply fakes.
class CMMseriesLink {
 public:
  // Builds (or, counting, counts) the series' model of this image's frames.
  // Non-zero when built.
  virtual int32_t BuildImageModel(CMMimageNode *image, bool counting, int32_t mode) = 0;
  // Hands a finished frame to the series' document (the first one creates
  // it). The delivery's result; non-zero when the frame was taken.
  virtual int32_t DeliverFrame(CMMimageNode *image, int32_t index, bool counting, int32_t mode) = 0;
  // The series window has its document.
  virtual bool HasDocument() = 0;
  // Shows the series' load error (once per series).
  virtual void ShowLoadError() = 0;
  virtual void CancelPendingReads() = 0;
  virtual void Close() = 0;
  // A frame of the image was applied (read or failed).
  virtual void RefreshAfterFrame(CMMimageNode *image, int32_t index) = 0;
  // An image of the series opened its file (+1) or closed it (-1).
  virtual void CountOpenFile(int32_t delta) { (void)delta; }
  // The presentation state of a key ("uid#frame", then the plain UID); null
  // without one.
  virtual DCODpresentationState *FindPresentationState(const char *key) {
    (void)key;
    return nullptr;
  }
  // Every presentation state filed under a key, in the order read; null
  // without one.
  virtual DCODpresentationStateList *FindPresentationStates(const char *key) {
    (void)key;
    return nullptr;
  }

 protected:
  virtual ~CMMseriesLink() = default;
};

// What the study-list window answers to the viewer's nodes: nodes by serial
// number and refreshed rows. The reader's results find their image node
// through it.
class CMMstudyListLink : public CMMpixelReadClients {
 public:
  virtual SLnode *FindNodeBySerial(int32_t serial) = 0;
  virtual void RefreshNode(SLnode *node) = 0;
  // The image node of a serial number, null for none or another kind.
  CMMpixelReadClient *FindReadClient(uint32_t key) override;
};

// The study-list window of the main window (null: none); not owned.
void MMsetStudyListLink(CMMstudyListLink *link);
CMMstudyListLink *MMgetStudyListLink();

class CMMimageNode : public SLnode, public CMMpixelReadClient, public MMimageNodeLink {
 public:
  // The node kind of an image.
  static constexpr int32_t kNodeKind = 48;

  CMMimageNode();
  // Frees every pixel (all node references) and the listener list.
  ~CMMimageNode() override;

  // The reader the image nodes queue to (the process-wide one by default;
  // null restores it). Not owned.
  static void SetReader(CBgndPixelReader *reader);
  static CBgndPixelReader &GetReader();

  // --- overridden node slots ---
  // The load slot: LoadPixels in the normal mode; handled = started.
  bool PrepareChildren(bool &handled) override;
  // Forwarded to the series node while the node has frames or is unavailable.
  void OnExpandChanged(bool expanded, bool pointGiven) override;
  // Cancels the reads, closes the file, unmaps the frame views (the memory
  // stays) and refreshes the row.
  void Unload() override;
  // An image that moves with its file open is counted under its new series.
  void SetParent(BAcomposite *newParent) override;
  // Keeps of the study list's dataset only what the node reads later (see
  // MMtrimKeptDataset); a dataset left empty is deleted.
  void SetDataset(DCdata *dataset) override;

  // --- loading ---
  // Loads the image (mode MM_LOAD_NORMAL) or re-attaches a loaded one to
  // another window (MM_LOAD_REATTACH). *started is set when frames were
  // queued, read or delivered. 1 when nothing failed.
  int32_t LoadPixels(bool *started, int32_t mode);
  // Queues or reads every frame of the open file; 0 for a series-level
  // record without file or a palette that cannot be set up.
  int32_t OpenFile();
  // Submits frame index to the reader: 1, or 0 (the frame read-failed).
  int32_t QueueFrameRead(CMMimageInfoSource *holder, int32_t index);
  // Reads frame index now, on this thread; 1 on success.
  int32_t ReadFrameNow(CMMimageInfoSource *holder, int32_t index);
  // Opens the file when it is closed (an open one gains no reference), then
  // queues every frame not loaded or queued. The last queue result; 0 when
  // the file cannot be opened.
  int32_t AcquireImageInfo();
  // Opens the file again for a reload of the image information: 1 without
  // frame table or buffer set, 0 with an open file, else OpenFile's result.
  int32_t LoadImageInfo() override;
  // Applies a finished read of frame index: result MM_READ_DECODED with the
  // frame's range, MM_READ_NO_BUFFER or another failure. closeCount is the
  // holder's reference count at which the file closes. 0 when nothing was
  // shown.
  int32_t OnFrameRead(CMMstudyListLink *manager, int32_t result, int32_t index,
                      CMMimageInfoSource *holder, int32_t closeCount, int32_t minimum,
                      int32_t maximum);
  // The reader's result (the request's ticket must be the one awaited).
  int32_t OnPixelRead(const CBgndPixelRequest &request, int32_t result) override;

  // --- releasing ---
  // Drops the node's reference on the file and forgets it.
  void CloseFile();
  // Cancels the node's reads and closes the file.
  void CancelReads();
  // Drops one node reference on the buffer set (all with allReferences);
  // the last one frees the pixels, the tables and the overlay set.
  void FreePixels(bool allReferences) override;
  void RetainPixelBuffers() override;
  void ReleasePixelBuffers() override;

  // --- frames and pixels ---
  // Registers the frame of index (null unregisters); only for nodes that
  // keep per-frame items.
  void RegisterFrame(CMMframe *frame, int32_t index);
  CMMframe *GetFrame(int32_t index) const;
  // The frame's pixels (mapped on demand); null without buffer set.
  void *GetFramePixels(int32_t index);
  int32_t GetFrameCount();
  bool HasMultipleFrames() override { return GetFrameCount() > 1; }
  // The decoded sizes once the buffer set knows them, else the record's.
  int32_t GetRows();
  int32_t GetColumns();
  int32_t GetPhotometric() const override { return m_photometric; }
  char GetElementType() const { return m_elementType; }
  int32_t GetBitsAllocated() const { return m_bitsAllocated; }
  int32_t GetBitsStored() const { return m_bitsStored; }
  int32_t GetDocTemplateId() const override;
  int32_t GetImageNumber();
  // The 1-based position in the series; a series may hold more than 32,767
  // images, so it is not narrowed.
  void SetDisplayNumber(int32_t number) { m_displayNumber = number; }
  // The display number, else the image number.
  int32_t GetDisplayNumber();
  // Up to 127 characters; empty without record.
  CString GetInstanceUID();
  // The OB image record; null for another record.
  imageOB *GetImage();
  CMMpixelBuffers *GetPixelBuffers() const { return m_buffers; }
  CMMimageInfoSource *GetHolder() const { return m_holder; }
  // The series node's link; null without one.
  CMMseriesLink *GetSeriesLink();
  SLnode *GetSeriesNode() { return ParentNode(); }
  bool IsLossy();
  // The frame's range when it is loaded, else the image's.
  void GetFrameRange(int32_t *minimum, int32_t *maximum, int32_t index);
  // The image's range (0, 0 without record).
  void GetPixelRange(int32_t *minimum, int32_t *maximum);
  // Stores a loaded frame's range and widens the image's to include it.
  void SetFrameRange(int32_t minimum, int32_t maximum, int32_t index);
  // The frame's load state.
  MMframeState GetFrameState(int32_t index) const { return m_frames.GetState(index); }

  // --- states ---
  // Has frames, or is still being read by the study list: what loads.
  bool IsLoadable() const { return HasChildren() || IsReadPending(); }
  bool IsFileOpen() const override { return m_holder != nullptr; }
  // Not pending (loaded or read-failed).
  bool IsFrameLoaded(int32_t index) const;
  bool IsFrameValid(int32_t index) const;
  bool AllFramesLoaded() const;
  bool IsFullyLoaded() const;

  // --- reader queue (only for a frame not loaded or queued of a loading image) ---
  void RaiseReadPriority(int32_t index);
  const CBgndPixelRequest *FindPendingRead(int32_t index);
  const CBgndPixelRequest *TakePendingRead(const CBgndPixelRequest *position, int32_t index);
  int32_t GetReadQueuePosition(int32_t index);
  // Pending, being decoded, or done but not yet handled.
  bool IsFrameReadQueued(int32_t index);

  // --- stored window ---
  int32_t SetStoredWindow(float width, float centre) override;
  float GetStoredWidth() const override { return m_storedWidth; }
  float GetStoredCenter() const override { return m_storedCentre; }
  // 1-based position; outside 1..count: any frame flagged.
  int32_t GetFrameWindowFlag(int32_t position) const override;
  // 1-based position; outside 1..count: every frame.
  void SetFrameWindowFlag(int32_t value, int32_t position) override;
  void SetNeedsReload(bool on) override { m_needsReload = on; }
  bool NeedsReload() const override { return m_needsReload; }

  // --- LUT and window data ---
  bool HasModalityLutTable();
  bool HasVoiLutTable();
  // The kept dataset's Modality / VOI LUT Sequence as a chain the caller
  // deletes; 1 with a non-empty chain.
  int32_t ReadModalityLutSequence(DCODlut **out);
  int32_t ReadVoiLutSequence(DCODlut **out);
  bool IsHitachiXrf();
  // That X-ray case's 8-bit table widened to 16-bit entries (the caller
  // frees *table with free); 1 with a table.
  int32_t GetPrivateLut(int32_t *count, int32_t *first, int32_t *bits, uint16_t **table);
  // The VOI LUT items, then the windows of the image's (else the series')
  // VOI LUT record. 1 when the window count could be read.
  int32_t GetWindowValues(std::vector<MMwindowValue> &entries);
  // The palette LUT (GP "IFlut", three frames) of a palette-colour image.
  GPobject *GetPaletteLut() const { return m_paletteLut; }

  // --- overlays ---
  // The overlay bits of frame (1-based); null without overlays.
  void *GetOverlayBits(int32_t frame);
  // Planes and the overlay frame's columns and rows; 0 without overlays.
  int32_t GetOverlayInfo(int32_t frame, int32_t *planes, int32_t *columns, int32_t *rows);

  // --- listeners (windows waiting for frame 0) ---
  void AddListener(HWND window);
  // A window that goes stops waiting (every entry of it).
  void RemoveListener(HWND window);

 private:
  CMMimageNode(const CMMimageNode &) = delete;
  CMMimageNode &operator=(const CMMimageNode &) = delete;
  bool HasBuffersAndTable() const;
  bool CanQueue(int32_t index) const;
  int32_t FirstLoad(bool *started);
  int32_t Reattach(bool *started, int32_t mode);
  CMMimageInfoSource *CreateHolder();
  // Every change of the open file goes through here: the series counts them.
  void setHolder(CMMimageInfoSource *holder);
  bool SetUpPalette();
  void ForgetBuffers();
  void NotifyListeners();

  std::vector<CMMframe *> m_registered;
  GPobject *m_paletteLut = nullptr;
  CMMpixelBuffers *m_buffers = nullptr;
  IFframeSet *m_overlays = nullptr;
  CMMframeTable m_frames;
  CMMimageInfoSource *m_holder = nullptr;
  float m_storedWidth = 0;
  float m_storedCentre = 0;
  std::vector<uint8_t> m_windowFlags;
  bool m_needsReload = false;
  int32_t m_bitsAllocated = 0;
  int32_t m_bitsStored = 0;
  int32_t m_photometric = MM_PHOTOMETRIC_OTHER;
  char m_elementType = 0;
  int32_t m_displayNumber = 0;
  std::vector<HWND> m_listeners;
};
