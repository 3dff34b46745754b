/*
 * Loads the pixel data of one image record for the viewer and keeps it for the frames that show
 * it. LoadPixels builds everything on the first call (open file, buffer set, frame table, series
 * model); while a buffer set exists it hands the decoded frames out again and queues what is
 * missing. Frames are decoded by the background reader or on the spot, and both routes meet in
 * OnFrameRead, which stores state and range, delivers the frame and closes the file after the last
 * one. Two lifetimes run side by side: m_holder lasts while the file is open, m_buffers until its
 * last node reference goes.
 */
#include "viewer/model/MMimageNode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLconnection.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODlut.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "gp/GPobject.h"
#include "imagefile/IFimageInfo.h"
#include "imagefile/IFoverlay.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "objects/OBlut.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMimageInfoSource.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMtexts.h"

namespace {

// Fields of the image record.
constexpr int32_t kImageNumber = OB_FIELD(28, 0);
constexpr int32_t kNumberOfFrames = OB_FIELD(28, 42);
constexpr int32_t kLines = OB_FIELD(28, 46);
constexpr int32_t kColumns = OB_FIELD(28, 47);
constexpr int32_t kMinImagePixel = OB_FIELD(28, 52);
constexpr int32_t kMaxImagePixel = OB_FIELD(28, 53);
constexpr int32_t kInstanceUid = OB_FIELD(4, 0);
// Fields of a VOI LUT record.
constexpr int32_t kNbWindows = OB_FIELD(36, 1);
constexpr int32_t kWindowCenters = OB_FIELD(36, 2);
constexpr int32_t kWindowWidths = OB_FIELD(36, 3);

constexpr size_t kInstanceUidChars = 127;
// A background result arrives while its request still holds the file: the
// node's reference and the request's.
constexpr int32_t kBackgroundCloseCount = 2;
// The Lossy Image Compression value of a lossy image.
const char kLossyValue[] = "01";

// The position in this table is the code, counted from MM_PHOTOMETRIC_MONOCHROME1, so the order
// must stay that of the MM_PHOTOMETRIC_ constants.
const char *const kPhotometricTexts[] = {
    "MONOCHROME1", "MONOCHROME2", "PALETTE COLOR", "RGB",          "HSV",
    "ARGB",        "CMYK",        "YBR_FULL",      "YBR_FULL_422", "YBR_PARTIAL_422",
};

// Both pointers are borrowed: they are set from outside and not freed here. While g_reader is
// null, GetReader falls back to MMgetPixelReader().
CBgndPixelReader *g_reader = nullptr;
CMMstudyListLink *g_studyList = nullptr;

// A missing image and a failed read both give 0, so callers cannot tell them from a stored 0.
int32_t readInt(imageOB *image, int32_t field) {
  int32_t value = 0;
  if (!image || OBimageVaGet(image, field, &value, 0) != 0) return 0;
  return value;
}

void writeRange(imageOB *image, int32_t minimum, int32_t maximum) {
  if (image) OBimageVaSet(image, kMinImagePixel, minimum, kMaxImagePixel, maximum, 0);
}

// The image's VOI LUT record, else its series'.
voiLutOB *voiLutOf(imageOB *image) {
  if (!image) return nullptr;
  if (image->voiLuts) return image->voiLuts;
  return image->series ? image->series->voiLuts : nullptr;
}

modalityLutOB *modalityLutOf(imageOB *image) {
  if (!image) return nullptr;
  if (image->modalityLut) return image->modalityLut;
  return image->series ? image->series->modalityLut : nullptr;
}

// On 1 the caller owns the chain in *out. On 0 with a non-null out, *out is null: a chain left by
// a failed read is deleted here, so there is nothing to clean up.
int32_t readLutSequence(DCdata *dataset, uint32_t tag, DCODlut **out) {
  if (!out) return 0;
  *out = nullptr;
  DCelement *sequence = dataset ? DCODfindElement(dataset, nullptr, tag, 0) : nullptr;
  if (!sequence) return 0;
  if (DCODreadLutSequence(sequence, out) != 1 || !*out) {
    delete *out;
    *out = nullptr;
    return 0;
  }
  return 1;
}

}  // namespace

// Takes the dataset over and returns what is left of it, so callers must go on with the returned
// pointer. Lossy Image Compression survives the trimming because IsLossy reads it from the kept
// dataset later.
DCdata *MMtrimKeptDataset(imageOB *image, DCdata *dataset) {
  // The LUT sequences are read with the pixel module and the rescale,
  // wherever they sit: such a dataset stays whole, as a Hitachi one does.
  if (!dataset || DCODisHitachiXrayRF(image, dataset) ||
      DCODfindElement(dataset, nullptr, DCM_ModalityLUTSequence, 0) ||
      DCODfindElement(dataset, nullptr, DCM_VOILUTSequence, 0))
    return dataset;
  DCelement *next = nullptr;
  for (DCelement *e = DCODfirstChild(dataset); e; e = next) {
    // The sibling is fetched first, because e is no longer part of the list once it has been
    // removed.
    next = DCODnextSibling(e);
    if (e->tag != DCM_LossyImageCompression) DCODremoveElement(&dataset->elements, e);
  }
  if (!DCODfirstChild(dataset)) DCODdeleteData(&dataset);
  return dataset;
}

void MMshowLoadFailure() {
  CWnd *main = AfxGetMainWnd();
  const std::string text = MMloadText(IDS_MM_LOAD_FAILED);
  const std::string caption = MMloadText(IDS_MM_ERROR_CAPTION);
  MessageBoxA(main ? main->m_hWnd : nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void MMshowSeriesUnread(const char *path) {
  CWnd *main = AfxGetMainWnd();
  CString text;
  text.Format(MMloadText(IDS_MM_SERIES_UNREAD).c_str(), path ? path : "");
  const std::string caption = MMloadText(IDS_MM_ERROR_CAPTION);
  MessageBoxA(main ? main->m_hWnd : nullptr, text, caption.c_str(), MB_OK | MB_ICONERROR);
}

void MMlutDelete::operator()(DCODlut *lut) const { delete lut; }

// The match is exact, so padded or lower-case text gives MM_PHOTOMETRIC_OTHER. "RGB" is entry 3
// and gives MM_PHOTOMETRIC_MONOCHROME1 + 3.
int32_t MMphotometricCode(const char *text) {
  if (!text) return MM_PHOTOMETRIC_OTHER;
  for (size_t i = 0; i < sizeof kPhotometricTexts / sizeof kPhotometricTexts[0]; ++i)
    if (std::strcmp(text, kPhotometricTexts[i]) == 0)
      return int32_t(i) + MM_PHOTOMETRIC_MONOCHROME1;
  return MM_PHOTOMETRIC_OTHER;
}

// The key is the node's serial, the same value QueueFrameRead submits. The cast yields null when
// the serial belongs to another kind of node.
CMMpixelReadClient *CMMstudyListLink::FindReadClient(uint32_t key) {
  return dynamic_cast<CMMimageNode *>(FindNodeBySerial(int32_t(key)));
}

void MMsetStudyListLink(CMMstudyListLink *link) { g_studyList = link; }

CMMstudyListLink *MMgetStudyListLink() { return g_studyList; }

// --- construction ------------------------------------------------------------------

CMMimageNode::CMMimageNode() = default;

// Listeners are dropped without being notified. FreePixels(true) then gives up every node
// reference and cancels the reads still keyed by this node's serial.
CMMimageNode::~CMMimageNode() {
  m_listeners.clear();
  m_registered.clear();
  FreePixels(true);
}

void CMMimageNode::SetReader(CBgndPixelReader *reader) { g_reader = reader; }

CBgndPixelReader &CMMimageNode::GetReader() { return g_reader ? *g_reader : MMgetPixelReader(); }

imageOB *CMMimageNode::GetImage() {
  return m_record && m_record->objectType == DB_Image ? static_cast<imageOB *>(m_record) : nullptr;
}

CMMseriesLink *CMMimageNode::GetSeriesLink() { return dynamic_cast<CMMseriesLink *>(ParentNode()); }

// --- node slots ----------------------------------------------------------------------

bool CMMimageNode::PrepareChildren(bool &handled) {
  const bool loadable = IsLoadable() && GetObjectType() != DB_PresentationState;
  if (!loadable) return SLnode::PrepareChildren(handled);
  bool started = false;
  const int32_t loaded = LoadPixels(&started, MM_LOAD_NORMAL);
  handled = started;
  return loaded != 0;
}

// Only expanding is passed up to the series; collapsing an image leaves the series as it is.
void CMMimageNode::OnExpandChanged(bool expanded, bool pointGiven) {
  if (!expanded || !IsLoadable()) return;
  if (SLnode *series = ParentNode()) series->OnExpandChanged(expanded, pointGiven);
}

// The dataset the node already keeps went through the trimming when it was first set, so it is
// passed on as it is.
void CMMimageNode::SetDataset(DCdata *dataset) {
  if (dataset != GetKeptDataset()) dataset = MMtrimKeptDataset(GetImage(), dataset);
  SLnode::SetDataset(dataset);
}

// Ends the reads but keeps the buffer set and its references: queued frames fall back to not
// loaded, decoded ones stay loaded. A later LoadPixels therefore takes the Reattach path.
void CMMimageNode::Unload() {
  SLnode::Unload();
  CancelReads();
  if (m_buffers) m_buffers->UnmapAll();
  ShowChildren();
}

// --- loading -------------------------------------------------------------------------

int32_t CMMimageNode::LoadPixels(bool *started, int32_t mode) {
  bool ignored = false;
  if (!started) started = &ignored;
  // On this early return a caller's *started is left untouched; it is cleared only once loading is
  // really attempted.
  if (!IsLoadable() || GetObjectType() == DB_PresentationState || !GetImage()) return 0;
  *started = false;
  SLdatabaseScope scope(m_record->sourceId);
  return m_buffers ? Reattach(started, mode) : FirstLoad(started);
}

// Builds the whole load state or none of it: each step runs only while ok holds, and a failure
// falls through to the cleanup at the end. The result is 1 once the model is built, whatever
// OpenFile returns, since frame failures are kept per frame.
int32_t CMMimageNode::FirstLoad(bool *started) {
  imageOB *image = GetImage();
  const int32_t frames = GetFrameCount();
  bool quiet = false;  // failures of the file or its layout show no message
  bool ok = true;
  try {
    // One flag per frame, preset to 1 for a tagged image. A negative frame count gives no flags
    // here and is then refused by m_frames.Init.
    m_windowFlags.assign(size_t(frames > 0 ? frames : 0), OBimageIsTagged(image) ? 1 : 0);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (ok) m_buffers = new (std::nothrow) CMMpixelBuffers;
  ok = ok && m_buffers && m_frames.Init(frames);
  if (ok) {
    // One node reference per frame; the creation reference goes (one is
    // kept for an image without frames, so that the set stays).
    for (int32_t i = 1; i < frames; ++i) m_buffers->AddNodeRef();
  }
  CMMimageInfoSource *holder = nullptr;
  if (ok) {
    holder = CreateHolder();
    ok = holder != nullptr;
    quiet = !ok;
  }
  if (ok) {
    IMAGEINFO *info = holder->GetInfo();
    // This seeds the record with the range the file reader reports; OnFrameRead widens it as
    // frames are decoded.
    writeRange(image, info->minimum, info->maximum);
    ok = m_buffers->Init(info->numberOfFrames, info->columns, info->rows, info->resElementType,
                         info->frameSize, info->palette.entries, info->palette.entryType) == 0;
    quiet = !ok;
    m_bitsAllocated = info->resBitsAllocated;
    m_bitsStored = info->resBitsStored;
    m_photometric = MMphotometricCode(info->photometric);
    m_elementType = info->resElementType;
  }
  if (ok) {
    IMAGEINFO *info = holder->GetInfo();
    // The node takes its own reference, so the overlays stay available after CloseFile has let the
    // image record go. ForgetBuffers gives it back.
    if (IFframeSetCount(info->overlays) > 0) {
      IFframeSetAddRef(info->overlays);
      m_overlays = info->overlays;
    }
    // The holder's one reference passes to the node here. The local pointer is cleared so that the
    // cleanup below does not release it a second time; if the model fails, CloseFile does it
    // through m_holder.
    setHolder(holder);
    holder = nullptr;
    CMMseriesLink *series = GetSeriesLink();
    // Without a series node there is no model to build: the frames still load.
    ok = !series || series->BuildImageModel(this, false, MM_LOAD_NORMAL) != 0;
    if (ok) {
      OpenFile();
      *started = true;
      return 1;
    }
  }
  if (holder) holder->Release();
  CloseFile();
  if (m_buffers) {
    // ForgetBuffers merely clears the pointer, so all references taken above must be given back
    // first: 5 frames hold 5, and the loop ends when the count reaches 0.
    while (m_buffers && m_buffers->ReleaseNodeRef() > 0) {
    }
    ForgetBuffers();
  }
  // The message comes last: a modal box dispatches messages while it is open, and by now they find
  // a node without file or buffers.
  if (!quiet) MMshowLoadFailure();
  return 0;
}

// A normal load takes one more node reference, to be balanced by a later release. Frames already
// valid are handed to the series at once. If there were some and the series took none, the
// function returns without reading the rest and *started stays false; otherwise the missing frames
// are queued.
int32_t CMMimageNode::Reattach(bool *started, int32_t mode) {
  if (mode == MM_LOAD_NORMAL) m_buffers->AddNodeRef();
  if (HasFrameItems()) {
    CMMseriesLink *series = GetSeriesLink();
    if (series) series->BuildImageModel(this, true, mode);
    bool delivered = false;
    bool taken = false;
    for (int32_t i = 0; i < m_frames.GetCount(); ++i) {
      if (!m_frames.IsValid(i)) continue;
      delivered = true;
      if (series && series->DeliverFrame(this, i, true, mode) != 0) {
        *started = true;
        taken = true;
      }
    }
    if (delivered && !taken) return 1;
  }
  if (mode == MM_LOAD_NORMAL && !IsFullyLoaded()) {
    AcquireImageInfo();
    *started = true;
  }
  return 1;
}

// Keeps the series' count of open files in step with m_holder: only a change between null and
// non-null is reported. The old holder is not released here; CloseFile does that itself.
void CMMimageNode::setHolder(CMMimageInfoSource *holder) {
  const bool opens = !m_holder && holder, closes = m_holder && !holder;
  m_holder = holder;
  if (!opens && !closes) return;
  if (CMMseriesLink *series = GetSeriesLink()) series->CountOpenFile(opens ? 1 : -1);
}

void CMMimageNode::SetParent(BAcomposite *newParent) {
  if (newParent == GetParent()) return;
  // The old series is told first: the move may release its last reference.
  if (m_holder)
    if (CMMseriesLink *from = GetSeriesLink()) from->CountOpenFile(-1);
  SLnode::SetParent(newParent);
  // An open file moves with the node, so the new series counts it. Without a series as the new
  // parent, nobody does.
  if (!m_holder) return;
  if (CMMseriesLink *to = GetSeriesLink()) to->CountOpenFile(1);
}

// Opens the file and returns a holder with one reference, which the caller owns; m_holder is not
// touched. Null means that the image, the file or the memory was missing.
CMMimageInfoSource *CMMimageNode::CreateHolder() {
  imageOB *image = GetImage();
  if (!image) return nullptr;
  // The whole path: a long one is refused by the reader, never cut.
  const CString path = SLgetObjectKeyText(image);
  IMAGEINFO *info = IFInitIMAGEINFO(image, path);
  if (!info) return nullptr;
  auto *holder = new (std::nothrow) CMMimageInfoSource(info);
  if (!holder) {
    // No holder exists yet to free the record in its destructor, so it must be freed by hand.
    IFfreeIMAGEINFO(info);
    return nullptr;
  }
  m_needsReload = false;
  // A reopened file fills the set's palette tables again.
  if (m_buffers && info->palette.entries > 0) {
    // During the first load the set has not been through Init at this point; SetUpPalette assigns
    // the three pointers again from OpenFile.
    info->palette.red = m_buffers->GetPaletteTable(0);
    info->palette.green = m_buffers->GetPaletteTable(1);
    info->palette.blue = m_buffers->GetPaletteTable(2);
  }
  return holder;
}

// Makes one lookup object with three vectors, one per colour, and points both it and the file
// record at the set's tables, so what the reader fills in is what the lookup shows. Needs m_holder
// and m_buffers. On failure no lookup object is left.
bool CMMimageNode::SetUpPalette() {
  IMAGEINFO *info = m_holder->GetInfo();
  if (m_paletteLut) GPfreeObject(m_paletteLut);
  m_paletteLut = GPnewObject(GP_KIND_VECTOR, "IFlut");
  const int32_t kColours = 3;
  bool ok = m_paletteLut && GPallocObject(m_paletteLut, info->palette.entries, 0, 0, kColours,
                                          info->palette.entryType, 0) == 0;
  void **tables[kColours] = {&info->palette.red, &info->palette.green, &info->palette.blue};
  for (int32_t k = 0; ok && k < kColours; ++k) {
    void *table = m_buffers->GetPaletteTable(k);
    *tables[k] = table;
    // Vectors are numbered from 1 here, and success is non-zero, unlike GPallocObject, where 0
    // means success.
    ok = table && GPattachFrameData(m_paletteLut, k + 1, table) != 0;
  }
  if (!ok && m_paletteLut) {
    GPfreeObject(m_paletteLut);
    m_paletteLut = nullptr;
  }
  return ok;
}

// Reads all frames of the open file. When IsDirectLoad() holds, the frames are queued for the
// background reader; otherwise they are decoded here, one after the other. In the second case the
// result is that of the last frame read: failures before it show only in the frame table.
int32_t CMMimageNode::OpenFile() {
  imageOB *image = GetImage();
  if (!image || !m_holder || !m_buffers) return 0;
  if (IFisSeriesLevelImage(image)) return 0;
  if (m_holder->GetInfo()->palette.entries > 0 && !SetUpPalette()) {
    m_needsReload = false;
    return 0;
  }
  // A direct read closes the file after the last frame: the count is taken
  // first, and the holder is not touched after that frame. A frame that
  // fails to decode is marked and the next one read: stopping would leave
  // the rest pending and the file open for ever.
  CMMimageInfoSource *holder = m_holder;
  const int32_t frames = holder->GetFrameCount();
  int32_t result = 1;
  for (int32_t i = 0; i < frames; ++i) {
    if (IsDirectLoad()) {
      result = QueueFrameRead(holder, i);
      // A refused request ends the queueing: this frame is marked failed and the later ones stay
      // not loaded.
      if (!result) break;
    } else {
      result = ReadFrameNow(holder, i);
      // OnFrameRead may have closed the file or given up the buffers by now, in which case holder
      // must not be used again.
      if (!m_holder || !m_buffers) break;
    }
  }
  m_needsReload = false;
  return result;
}

// The serial is the key under which CancelReads later withdraws the request. The ticket ties the
// frame to this one request, so OnPixelRead can drop the result of an earlier one.
int32_t CMMimageNode::QueueFrameRead(CMMimageInfoSource *holder, int32_t index) {
  const uint64_t ticket = GetReader().Submit(m_buffers, index, holder, uint32_t(GetSerial()));
  if (ticket == 0) {
    // Never left waiting for a read that will not come.
    m_frames.SetReadFailed(index);
    return 0;
  }
  m_frames.SetQueued(index, ticket);
  return 1;
}

// Decodes one frame on the calling thread and reports it just as a background read would be. A
// failed allocation counts as MM_READ_FAILED here, not MM_READ_NO_BUFFER, so it marks the frame
// and does not close the series.
int32_t CMMimageNode::ReadFrameNow(CMMimageInfoSource *holder, int32_t index) {
  if (!holder || !m_buffers) return 0;
  int32_t result = MM_READ_FAILED;
  int32_t minimum = 0, maximum = 0;
  if (m_buffers->AllocateFrame(index) == 0) {
    void *pixels = m_buffers->GetFramePixels(index);
    if (pixels && holder->ReadFrame(index, pixels, &minimum, &maximum) == 0)
      result = MM_READ_DECODED;
    // With a single frame nothing more will be read, so the file is closed at once; the holder
    // itself lives on until CloseFile.
    if (holder->GetFrameCount() <= 1) holder->Close();
  }
  if (HasFrameItems()) SetHasChildren(true);
  // The file closes after the last frame (frames still to read: 1).
  OnFrameRead(MMgetStudyListLink(), result, index, holder, m_frames.GetCount() - index, minimum,
              maximum);
  return result == MM_READ_DECODED ? 1 : 0;
}

// Reopens the file if needed and queues only frames that were never read or whose read was
// cancelled. With the states loaded, failed, not loaded and queued, just the third frame is
// submitted. Failed frames are not tried again here; LoadImageInfo resets those.
int32_t CMMimageNode::AcquireImageInfo() {
  if (!m_holder) {
    setHolder(CreateHolder());
    if (!m_holder) return 0;
  }
  int32_t result = 1;
  for (int32_t i = 0; i < m_frames.GetCount() && result; ++i)
    if (m_frames.GetState(i) == MM_FRAME_NOT_LOADED) result = QueueFrameRead(m_holder, i);
  return result;
}

// Reads every frame again into the existing set, failed ones included. Without buffers or frames
// there is nothing to redo and the result is 1; while the file is still open the call is refused
// with 0.
int32_t CMMimageNode::LoadImageInfo() {
  imageOB *image = GetImage();
  if (!image) return 0;
  SLdatabaseScope scope(image->sourceId);
  if (m_frames.GetCount() == 0 || !m_buffers) return 1;
  if (m_holder) return 0;
  // An inverted range is the neutral start for the widening in OnFrameRead: a first frame of 12 to
  // 900 gives min(INT32_MAX, 12) = 12 and max(INT32_MIN, 900) = 900.
  writeRange(image, INT32_MAX, INT32_MIN);
  for (int32_t i = 0; i < m_frames.GetCount(); ++i) m_frames.SetNotLoaded(i);
  setHolder(CreateHolder());
  if (!m_holder) return 0;
  return OpenFile();
}

int32_t CMMimageNode::OnPixelRead(const CBgndPixelRequest &request, int32_t result) {
  // Only the request the frame waits for, from the file the node has open.
  const int32_t index = request.GetFrame();
  if (!m_frames.IsAwaited(index, request.GetTicket()) || request.GetSource() != m_holder) return 0;
  return OnFrameRead(MMgetStudyListLink(), result, index, m_holder, kBackgroundCloseCount,
                     request.GetMinimum(), request.GetMaximum());
}

// Common end of both reading routes. The result is what the series returned for the frame, 1 when
// there is no item or series to deliver to, and 0 for a failed read. A result that arrives after
// the file was closed is ignored.
int32_t CMMimageNode::OnFrameRead(CMMstudyListLink *manager, int32_t result, int32_t index,
                                  CMMimageInfoSource *holder, int32_t closeCount, int32_t minimum,
                                  int32_t maximum) {
  CompleteRecord();
  if (!m_holder) return 0;
  CMMseriesLink *series = GetSeriesLink();
  if (result == MM_READ_NO_BUFFER) {
    // Lack of memory says nothing about the file, so the frame goes back to not loaded and a later
    // load can ask for it again.
    m_frames.SetNotLoaded(index);
    if (series && series->HasDocument()) {
      series->ShowLoadError();
      ReleasePixelBuffers();
      series->CancelPendingReads();
      series->Close();
    }
    return 0;
  }
  int32_t shown = 0;
  if (result == MM_READ_DECODED) {
    // The state is stored before DeliverFrame, so that a series asking for this frame's range or
    // validity gets the new values.
    m_frames.SetLoaded(index, minimum, maximum);
    int32_t lo = 0, hi = 0;
    GetPixelRange(&lo, &hi);
    // Equal ends count as no range yet, as with a record that reads 0 and 0. A first frame of 12
    // to 900 then replaces them instead of giving 0 to 900; a second of 5 to 700 widens the range
    // to 5 to 900.
    if (lo == hi) {
      lo = minimum;
      hi = maximum;
    } else {
      lo = std::min(lo, minimum);
      hi = std::max(hi, maximum);
    }
    writeRange(GetImage(), lo, hi);
    shown = HasChildren() && series ? series->DeliverFrame(this, index, false, MM_LOAD_NORMAL) : 1;
  } else {
    if (manager) manager->RefreshNode(this);
    m_frames.SetReadFailed(index);
  }
  // The pointer is compared first because the delivery may already have closed the file.
  // closeCount is the reference count at which no further read is due: 2 for a background result,
  // while direct reads pass the frames left. For three frames that is 3, 2, 1 against the node's
  // single reference, which matches at the last frame.
  if (holder && holder == m_holder && holder->GetRefCount() == closeCount) CloseFile();
  if (series) series->RefreshAfterFrame(this, index);
  // Listeners wait for the first frame only, and are told even when it failed.
  if (index == 0) NotifyListeners();
  return shown;
}

// --- releasing -----------------------------------------------------------------------

void CMMimageNode::CloseFile() {
  if (!m_holder) return;
  SLdatabaseScope scope(m_record ? m_record->sourceId : DBgetCurrentDatabase());
  CMMimageInfoSource *holder = m_holder;
  // The member is cleared before the release, so that nothing reached from it finds a holder on
  // its way out. A request that still holds a reference keeps the source alive.
  setHolder(nullptr);
  holder->Release();
}

// Without an open file the node has no reads to cancel. The requests must be withdrawn before the
// frames are reset and the file is closed.
void CMMimageNode::CancelReads() {
  if (!m_holder) return;
  GetReader().CancelGeneration(uint32_t(GetSerial()));
  // Their requests are gone: the frames wait no more.
  m_frames.ForgetQueued();
  CloseFile();
}

// Clears what belongs to the buffer set without releasing the set: the caller must have given back
// the last node reference before.
void CMMimageNode::ForgetBuffers() {
  m_buffers = nullptr;
  if (m_paletteLut) GPfreeObject(m_paletteLut);
  m_paletteLut = nullptr;
  m_windowFlags.clear();
  m_frames.Init(0);
  IFframeSetRelease(m_overlays);
  m_overlays = nullptr;
}

// With allReferences false a single reference is dropped, and everything stays if others remain.
// Unlike ReleasePixelBuffers, this also cancels reads and clears the state when there is no buffer
// set.
void CMMimageNode::FreePixels(bool allReferences) {
  if (m_buffers) {
    int32_t left = m_buffers->ReleaseNodeRef();
    while (allReferences && left > 0) left = m_buffers->ReleaseNodeRef();
    if (left > 0) return;
  }
  // The file goes before the set's tables: it may still point at them.
  CancelReads();
  ForgetBuffers();
}

void CMMimageNode::RetainPixelBuffers() {
  if (m_buffers) m_buffers->AddNodeRef();
}

void CMMimageNode::ReleasePixelBuffers() {
  if (m_buffers && m_buffers->ReleaseNodeRef() == 0) {
    CancelReads();
    ForgetBuffers();
  }
}

// --- frames and pixels ---------------------------------------------------------------

void CMMimageNode::RegisterFrame(CMMframe *frame, int32_t index) {
  if (!HasFrameItems()) return;
  if (m_registered.empty()) {
    const int32_t frames = GetFrameCount();
    if (frames <= 0) return;
    try {
      m_registered.assign(size_t(frames), nullptr);
    } catch (const std::bad_alloc &) {
      return;
    }
  }
  if (index >= 0 && size_t(index) < m_registered.size()) m_registered[size_t(index)] = frame;
}

CMMframe *CMMimageNode::GetFrame(int32_t index) const {
  return index >= 0 && size_t(index) < m_registered.size() ? m_registered[size_t(index)] : nullptr;
}

void *CMMimageNode::GetFramePixels(int32_t index) {
  return m_buffers ? m_buffers->GetFramePixels(index) : nullptr;
}

int32_t CMMimageNode::GetFrameCount() { return readInt(GetImage(), kNumberOfFrames); }

int32_t CMMimageNode::GetRows() {
  // The size the buffers were laid out with goes before the record's, which may differ from the
  // file.
  if (m_buffers && m_buffers->GetRows() > 0) return m_buffers->GetRows();
  return readInt(GetImage(), kLines);
}

int32_t CMMimageNode::GetColumns() {
  if (m_buffers && m_buffers->GetColumns() > 0) return m_buffers->GetColumns();
  return readInt(GetImage(), kColumns);
}

int32_t CMMimageNode::GetDocTemplateId() const {
  // Relies on the order of the photometric codes: both monochrome ones lie below
  // MM_PHOTOMETRIC_PALETTE and get the grey template.
  return m_photometric < MM_PHOTOMETRIC_PALETTE || m_photometric > MM_PHOTOMETRIC_YBR_PARTIAL_422
             ? MM_TEMPLATE_GREY
             : MM_TEMPLATE_COLOUR;
}

int32_t CMMimageNode::GetImageNumber() { return readInt(GetImage(), kImageNumber); }

int32_t CMMimageNode::GetDisplayNumber() {
  return m_displayNumber != 0 ? m_displayNumber : GetImageNumber();
}

CString CMMimageNode::GetInstanceUID() {
  char uid[kInstanceUidChars + 1] = {};
  imageOB *image = GetImage();
  if (!image || OBimageVaGet(image, kInstanceUid, uid, 0) != 0) return CString();
  // The last byte is forced to zero, so a value that fills the buffer still ends.
  uid[kInstanceUidChars] = 0;
  return CString(uid);
}

bool CMMimageNode::IsLossy() {
  imageOB *image = GetImage();
  if (!image) return false;
  if (importInfoOB *import = image->importInfo) {
    // The stored syntax may fill its field without a terminator, hence the copy with one byte
    // more.
    char syntax[sizeof import->transferSyntax + 1] = {};
    std::memcpy(syntax, import->transferSyntax, sizeof import->transferSyntax);
    if (syntax[0] && DCODtsIsLossy(syntax)) return true;
  }
  DCdata *dataset = GetKeptDataset();
  const char *value = dataset ? DCODgetTopText(dataset, DCM_LossyImageCompression) : nullptr;
  // Just the first two characters are compared, so a value padded with a blank still counts.
  return value && std::strncmp(value, kLossyValue, sizeof kLossyValue - 1) == 0;
}

void CMMimageNode::GetFrameRange(int32_t *minimum, int32_t *maximum, int32_t index) {
  if (m_frames.GetRange(index, minimum, maximum)) return;
  GetPixelRange(minimum, maximum);
}

void CMMimageNode::GetPixelRange(int32_t *minimum, int32_t *maximum) {
  imageOB *image = GetImage();
  if (minimum) *minimum = readInt(image, kMinImagePixel);
  if (maximum) *maximum = readInt(image, kMaxImagePixel);
}

// The frame's own range is replaced, the image's only widened. With an image range of 0 to 1000,
// setting 100 to 1200 gives the frame exactly that and the image 0 to 1200.
void CMMimageNode::SetFrameRange(int32_t minimum, int32_t maximum, int32_t index) {
  if (m_frames.IsValid(index)) m_frames.SetLoaded(index, minimum, maximum);
  int32_t lo = 0, hi = 0;
  GetPixelRange(&lo, &hi);
  writeRange(GetImage(), std::min(lo, minimum), std::max(hi, maximum));
}

// --- states --------------------------------------------------------------------------

bool CMMimageNode::IsFrameLoaded(int32_t index) const { return !m_frames.IsPending(index); }

bool CMMimageNode::IsFrameValid(int32_t index) const { return m_frames.IsValid(index); }

bool CMMimageNode::AllFramesLoaded() const {
  // An empty frame table counts as all valid, so without this check a node that has nothing loaded
  // would report success.
  if (!m_buffers) return false;
  return m_frames.AllValid();
}

// Means that nothing is left to do: failed frames do not prevent it, and a node that never loaded
// anything qualifies as well.
bool CMMimageNode::IsFullyLoaded() const { return !m_holder && !m_frames.AnyPending(); }

// --- reader queue --------------------------------------------------------------------

bool CMMimageNode::CanQueue(int32_t index) const {
  return m_buffers && m_frames.GetCount() > 0 && m_holder && m_frames.IsPending(index);
}

void CMMimageNode::RaiseReadPriority(int32_t index) {
  if (CanQueue(index)) GetReader().RaiseRequest(uint32_t(GetSerial()), index);
}

const CBgndPixelRequest *CMMimageNode::FindPendingRead(int32_t index) {
  return CanQueue(index) ? GetReader().FindRequest(uint32_t(GetSerial()), index) : nullptr;
}

const CBgndPixelRequest *CMMimageNode::TakePendingRead(const CBgndPixelRequest *position,
                                                       int32_t index) {
  return CanQueue(index) ? GetReader().MoveRequestBefore(position, uint32_t(GetSerial()), index)
                         : nullptr;
}

int32_t CMMimageNode::GetReadQueuePosition(int32_t index) {
  if (!m_buffers || !CanQueue(index)) return 0;
  return GetReader().GetRequestIndex(uint32_t(GetSerial()), index);
}

bool CMMimageNode::IsFrameReadQueued(int32_t index) {
  CBgndPixelReader &reader = GetReader();
  const uint32_t key = uint32_t(GetSerial());
  // The checks follow the way of a request through the reader, so one that moves on between two of
  // them is met by the next.
  return reader.FindRequest(key, index) || reader.IsCurrent(key, index) ||
         reader.IsDone(key, index);
}

// --- stored window -------------------------------------------------------------------

int32_t CMMimageNode::SetStoredWindow(float width, float centre) {
  if (!GetImage()) return 0;
  m_storedWidth = width;
  m_storedCentre = centre;
  return 1;
}

// Positions count from 1; any other value asks about the whole image. With the flags 0, 1, 0,
// position 2 gives 1, position 3 gives 0, and position 0 gives 1 because one flag is set.
int32_t CMMimageNode::GetFrameWindowFlag(int32_t position) const {
  if (position >= 1 && size_t(position) <= m_windowFlags.size())
    return m_windowFlags[size_t(position - 1)];
  for (uint8_t flag : m_windowFlags)
    if (flag) return 1;
  return 0;
}

void CMMimageNode::SetFrameWindowFlag(int32_t value, int32_t position) {
  if (position >= 1 && size_t(position) <= m_windowFlags.size()) {
    m_windowFlags[size_t(position - 1)] = value ? 1 : 0;
    return;
  }
  // A position outside the frames sets the flag of all of them, matching the reading side.
  for (uint8_t &flag : m_windowFlags) flag = value ? 1 : 0;
}

// --- LUT and window data -------------------------------------------------------------

bool CMMimageNode::HasModalityLutTable() {
  modalityLutOB *record = modalityLutOf(GetImage());
  return record && OBmodalityLutInFile(record);
}

bool CMMimageNode::HasVoiLutTable() {
  voiLutOB *record = voiLutOf(GetImage());
  return record && OBvoiLutInFile(record);
}

int32_t CMMimageNode::ReadModalityLutSequence(DCODlut **out) {
  return readLutSequence(GetKeptDataset(), DCM_ModalityLUTSequence, out);
}

int32_t CMMimageNode::ReadVoiLutSequence(DCODlut **out) {
  return readLutSequence(GetKeptDataset(), DCM_VOILUTSequence, out);
}

bool CMMimageNode::IsHitachiXrf() { return DCODisHitachiXrayRF(GetImage(), GetKeptDataset()) != 0; }

// On 1 the caller owns *table and frees it with std::free. On 0 it is null, provided table itself
// was given.
int32_t CMMimageNode::GetPrivateLut(int32_t *count, int32_t *first, int32_t *bits,
                                    uint16_t **table) {
  if (table) *table = nullptr;
  if (!count || !first || !bits || !table || !IsHitachiXrf()) return 0;
  if (DCODreadHitachiGammaCurve(GetImage(), GetKeptDataset(), count, first, bits, table) != 0 ||
      !*table) {
    std::free(*table);
    *table = nullptr;
    return 0;
  }
  return 1;
}

// Collects the LUTs of the sequence first and the centre and width pairs after them. A result of 1
// can come with an empty list; it says only that a VOI record exists and its window count could be
// read.
int32_t CMMimageNode::GetWindowValues(std::vector<MMwindowValue> &entries) {
  entries.clear();
  voiLutOB *voi = voiLutOf(GetImage());
  if (!voi) return 0;
  try {
    DCODlut *chain = nullptr;
    if (OBvoiLutInFile(voi) && ReadVoiLutSequence(&chain)) {
      while (chain) {
        MMwindowValue entry;
        DCODlut *item = chain;
        chain = chain->next;
        // Each item is cut off from the chain before its entry takes it over, so that every entry
        // owns exactly one LUT.
        item->next = nullptr;
        entry.voiLut.reset(item);
        entries.push_back(std::move(entry));
      }
    }
  } catch (const std::bad_alloc &) {
    entries.clear();
    return 0;
  }
  int32_t windows = 0;
  if (OBvoiLutVaGet(voi, kNbWindows, &windows, 0) != 0) return 0;
  int32_t *centres = nullptr, *widths = nullptr;
  if (windows > 0 && OBvoiLutVaGet(voi, kWindowCenters, &centres, 0) == 0 && centres &&
      OBvoiLutVaGet(voi, kWindowWidths, &widths, 0) == 0 && widths) {
    try {
      for (int32_t i = 0; i < windows; ++i) {
        MMwindowValue entry;
        // The rows hand out the floats' 32 bits.
        std::memcpy(&entry.centre, &centres[i], sizeof entry.centre);
        // A plain conversion would turn the bit pattern into a number: a width of 400.0 arrives as
        // 0x43C80000, which as an integer is 1137180672.
        std::memcpy(&entry.width, &widths[i], sizeof entry.width);
        entries.push_back(std::move(entry));
      }
    } catch (const std::bad_alloc &) {
    }
  }
  // Both arrays belong to this function, and either may still be null when a read failed; free
  // accepts that. Windows gathered before memory ran out stay in the list.
  std::free(centres);
  std::free(widths);
  return 1;
}

// --- overlays ------------------------------------------------------------------------

void *CMMimageNode::GetOverlayBits(int32_t frame) {
  return m_overlays ? IFframeSetFrameBits(m_overlays, frame) : nullptr;
}

int32_t CMMimageNode::GetOverlayInfo(int32_t frame, int32_t *planes, int32_t *columns,
                                     int32_t *rows) {
  (void)frame;
  // The outputs are zeroed first, so an image without overlays reports no planes and no size along
  // with the 0 result.
  if (planes) *planes = 0;
  if (columns) *columns = 0;
  if (rows) *rows = 0;
  if (!m_overlays) return 0;
  // The set's sizes: its frame bits are laid out by them.
  if (planes) *planes = IFframeSetCount(m_overlays);
  if (columns) *columns = m_overlays->width;
  if (rows) *rows = m_overlays->height;
  return 1;
}

// --- listeners -----------------------------------------------------------------------

void CMMimageNode::AddListener(HWND window) {
  try {
    m_listeners.push_back(window);
  } catch (const std::bad_alloc &) {
  }
}

// Removes every entry of the window, as AddListener does not check for duplicates.
void CMMimageNode::RemoveListener(HWND window) {
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), window), m_listeners.end());
}

void CMMimageNode::NotifyListeners() {
  const UINT message = MMgetMessage(kMMmsgLocalizerDecoded);
  while (!m_listeners.empty()) {
    HWND window = m_listeners.front();
    // The entry goes before the message is sent: SendMessageA runs the handler at once, and it may
    // add or remove listeners. The notice is given once per entry; a window that registers again
    // inside its handler is served again by this same loop.
    m_listeners.erase(m_listeners.begin());
    SendMessageA(window, message, reinterpret_cast<WPARAM>(this), 0);
  }
  m_listeners.shrink_to_fit();
}
