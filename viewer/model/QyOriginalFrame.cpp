/*
 * Backs one displayed frame with an image node: geometry, value range, pixels, overlays, windows
 * and rescale are read through the node when asked for, and many of them are cached in the frame.
 * The frame holds a reference on the node for its whole life, because its pixel and overlay images
 * wrap memory that the node provides. Frames of one owner may share an orientation and a modality
 * rescale, so both are reference-counted. A frame with a rescale table is built in two steps:
 * LoadForNode creates the empty table, and Refresh fills it later from the node's data. The free
 * functions hold the parts that need no frame state: spacing rules, overlay drawing, preset
 * building and rescale sharing.
 */
#include "viewer/model/QyOriginalFrame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "dicom/DCODlut.h"
#include "dicom/DCODpresentationState.h"
#include "gp/GPobject.h"
#include "Sl/SLfields.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwlPresets.h"

namespace {

// Fields of the image record.
constexpr int32_t IoNimagePositionX = OB_FIELD(28, 20);
constexpr int32_t IoNimagePositionY = OB_FIELD(28, 21);
constexpr int32_t IoNimagePositionZ = OB_FIELD(28, 22);
constexpr int32_t IoNimageOrientationRowX = OB_FIELD(28, 14);
constexpr int32_t IoNimageOrientationRowY = OB_FIELD(28, 15);
constexpr int32_t IoNimageOrientationRowZ = OB_FIELD(28, 16);
constexpr int32_t IoNimageOrientationColumnX = OB_FIELD(28, 17);
constexpr int32_t IoNimageOrientationColumnY = OB_FIELD(28, 18);
constexpr int32_t IoNimageOrientationColumnZ = OB_FIELD(28, 19);
constexpr int32_t IoNpixelSpacingRow = OB_FIELD(28, 12);
constexpr int32_t IoNpixelSpacingColumn = OB_FIELD(28, 13);
constexpr int32_t IoNpixelAspectRatioRow = OB_FIELD(28, 50);
constexpr int32_t IoNpixelAspectRatioColumn = OB_FIELD(28, 51);
constexpr int32_t IoNsliceThickness = OB_FIELD(28, 23);
constexpr int32_t IoNspacingBetweenSlices = OB_FIELD(31, 12);  // of the MR sub-record
constexpr int32_t IoNimagePixelRepresentation = OB_FIELD(22, 11);
// Fields of the series record.
constexpr int32_t IoNpixelSizeX = OB_FIELD(22, 4);
constexpr int32_t IoNpixelSizeY = OB_FIELD(22, 5);

// A modality table's depth.
constexpr int32_t kLutBits = 16;
// A presentation state's key of one frame: "uid#frame" (1-based).
const char kFrameKeyFormat[] = "%s#%d";

constexpr double kMaxSpacing = 1000000.0;
constexpr double kMinSpacingRatio = 0.001;
constexpr double kMaxSpacingRatio = 1000.0;

// The overlay bit of a pixel: bit 7 of its byte, or of its high byte.
constexpr uint8_t kOverlayBit8 = 0x80;
constexpr uint16_t kOverlayBit16 = 0x8000;
// Overlay planes that fit 8-bit overlay pixels.
constexpr int32_t kMaxByteOverlayPlanes = 8;

// The modality whose sub-record holds the spacing between slices.
constexpr char kSpacingModality[] = "MR";

bool isMagneticResonance(const seriesOB *series) {
  char modality[OB_MODALITY_TEXT_SIZE] = "";
  OBseriesModalityText(series, modality);
  return std::strcmp(modality, kSpacingModality) == 0;
}

}  // namespace

// Written as a negated "all in range" test so that NaN, for which comparisons are false, is
// refused along with zero and negative values. Both values can pass alone and still fail as a
// pair: 0.5 and 600 give a ratio of about 0.00083, below the minimum.
bool MMisValidSpacing(double a, double b) {
  if (!(a > 0 && a <= kMaxSpacing && b > 0 && b <= kMaxSpacing)) return false;
  const double ratio = a / b;
  return ratio >= kMinSpacingRatio && ratio <= kMaxSpacingRatio;
}

// Tries the image's own spacing, then that of its series, then only an aspect ratio. It returns 1
// just when a real spacing was found; otherwise x and y are 1 and the ratio alone carries the
// pixel shape. The ratio is x over y: spacings 0.4 and 0.8 give 0.5. Each output pointer may be
// null.
int32_t MMreadPixelSpacing(imageOB *image, float *x, float *y, float *ratio) {
  float sx = 0, sy = 0;
  if (image) {
    OBimageVaGet(image, IoNpixelSpacingColumn, &sx, IoNpixelSpacingRow, &sy, 0);
    if (!MMisValidSpacing(sx, sy) && image->series) {
      // Cleared so that half of a refused image spacing cannot be paired with a value from the
      // series.
      sx = sy = 0;
      OBseriesVaGet(image->series, IoNpixelSizeX, &sx, IoNpixelSizeY, &sy, 0);
    }
  }
  int32_t calibrated = 0;
  float r = 1.0f;
  if (MMisValidSpacing(sx, sy)) {
    r = sx / sy;
    calibrated = 1;
  } else {
    int32_t row = 0, column = 0;
    if (image)
      OBimageVaGet(image, IoNpixelAspectRatioRow, &row, IoNpixelAspectRatioColumn, &column, 0);
    // The same limits guard the aspect ratio, which also prevents a division by zero: column 3 and
    // row 4 give 0.75, while a missing pair leaves 1.
    if (MMisValidSpacing(column, row)) r = float(column) / float(row);
    sx = sy = 1.0f;
  }
  if (x) *x = sx;
  if (y) *y = sy;
  if (ratio) *ratio = r;
  return calibrated;
}

// Eight planes still give 'C', one byte per pixel; nine give 'S', two bytes per pixel.
char MMoverlayElementType(int32_t planes) { return planes <= kMaxByteOverlayPlanes ? 'C' : 'S'; }

// ORs a packed one-bit plane into the overlay, so marks already there survive. The plane must
// match the overlay's size exactly and bring enough bytes: 512 by 512 pixels need 32768. The pixel
// count is 64-bit so that large dimensions cannot overflow it.
bool MMdrawOverlayPlane(GPobject *overlay, const DCODoverlayPlane &plane) {
  const int64_t pixels = int64_t(plane.columns) * plane.rows;
  if (!overlay || !plane.bits || plane.columns <= 0 || plane.rows <= 0 ||
      int64_t(plane.byteCount) * 8 < pixels)
    return false;
  if (GPgetWidth(overlay) != plane.columns || GPgetHeight(overlay) != plane.rows) return false;
  const char type = GPgetElementType(overlay);
  void *data = GPgetData(overlay);
  if (!data || (type != 'C' && type != 'S')) return false;
  for (int64_t i = 0; i < pixels; ++i) {
    // Bits are packed lowest first and run on across row ends without padding: pixel 10 is bit 2
    // of byte 1.
    if (!(plane.bits[i / 8] & (1u << (i % 8)))) continue;
    if (type == 'C')
      static_cast<uint8_t *>(data)[i] |= kOverlayBit8;
    else
      static_cast<uint16_t *>(data)[i] |= kOverlayBit16;
  }
  return true;
}

// Replaces the list's contents with one preset per window, in the given order, and returns the
// same list. Each preset gets the data range before its table or window is set.
CMMwlPresetList *MMbuildWindowPresets(CMMwlPresetList *list,
                                      const std::vector<MMwindowValue> &windows, float dataMin,
                                      float dataMax, bool firstIsStored) {
  if (!list) return nullptr;
  list->RemoveAll();
  const std::string windowName = MMloadText(kMMstrWindowPreset);
  for (size_t i = 0; i < windows.size(); ++i) {
    const MMwindowValue &e = windows[i];
    auto *preset = new CMMwindowLevel;
    preset->SetDataRange(dataMin, dataMax);
    if (e.voiLut) {
      preset->SetVoiLut(e.voiLut->entryCount, e.voiLut->firstValue, e.voiLut->bitsPerEntry,
                        e.voiLut->entries);
      if (e.voiLut->explanation && *e.voiLut->explanation) {
        preset->SetName(e.voiLut->explanation);
      } else {
        // The number is the position among all windows, not among the tables: an unnamed table in
        // third place gets 3 even if the first two are plain windows.
        char name[128];
        std::snprintf(name, sizeof name, "%s %d", MMloadText(kMMstrVoiLutPreset).c_str(),
                      int(i + 1));
        preset->SetName(name);
      }
    } else {
      float lo = 0, hi = 0;
      MMcenterWidthToMinMax(e.centre, e.width, lo, hi);
      preset->SetWindowRaw(lo, hi);
      // Only the first window can count as stored; the others come from the image even when
      // firstIsStored is set.
      preset->SetType(i == 0 && firstIsStored ? CMMwindowLevel::TypeStored
                                              : CMMwindowLevel::TypeImage);
      preset->SetName(
          MMsubstituteTexts(windowName, MMformatWLvalue(e.width), MMformatWLvalue(e.centre)));
    }
    // The reference held since creation passes to the list, hence no Release here.
    list->Add(preset);
  }
  return list;
}

// Takes over the caller's reference on lut and returns one the caller must release, either on lut
// itself or on an equal rescale of another frame. The first other frame that has a rescale
// decides; later ones are not looked at.
CMMmodalityLut *MMshareModalityLut(CMMframe *frame, CMMmodalityLut *lut) {
  auto *owner = frame ? frame->GetOwner() : nullptr;
  if (!owner || !lut) return lut;
  for (POSITION pos = owner->GetHeadPosition(); pos;) {
    // GetNext also advances pos, so it has to run before any continue.
    auto *other = static_cast<CMMframe *>(owner->GetNext(pos));
    if (!other || other == frame || !other->GetModalityLut()) continue;
    CMMmodalityLut *theirs = other->GetModalityLut();
    // A table rescale (filled later from its own image) is never shared.
    if (!lut->HasTableObject() && !theirs->HasTableObject() && lut->IsSame(*theirs)) {
      // The two references are swapped: the caller's rescale is let go and the shared one gains a
      // reference on the caller's behalf.
      lut->Release();
      theirs->AddRef();
      return theirs;
    }
    // Reached when the two rescales differ or either one has a table; the owning image is then
    // told that its frames do not have the same rescale.
    if (auto *image = dynamic_cast<CMMimage *>(owner)) image->SetSameLut(0);
    return lut;
  }
  return lut;
}

// ---- the frame -----------------------------------------------------------------

CQyOriginalFrame::CQyOriginalFrame(CQySeriesImage *image, CMMimageNode *node, int32_t frameIndex,
                                   Kind kind)
    : CMMframe(image), m_frameIndex(frameIndex) {
  if (!node) return;
  // Only a series frame takes the node's slot for its index; a frame of another kind uses the node
  // without being found through it.
  if (kind == Kind::SeriesFrame) node->RegisterFrame(this, frameIndex);
  node->AddReference();
  m_node = node;
  // Needs m_node to be set already, as does readSpacing: both reach the image through record().
  LoadPositionAndOrientation();
  readSpacing();
  if (node->IsLossy() && image) image->SetLossy();
}

CQyOriginalFrame::~CQyOriginalFrame() {
  // The wrapped images go before the node is released, since they point into memory obtained from
  // it.
  FreePixelImage();
  FreeOverlayImage();
  if (m_node) {
    // The slot is cleared only if it names this frame; an unregistered frame of the same index
    // must not remove the registered one.
    if (m_node->GetFrame(m_frameIndex) == this) m_node->RegisterFrame(nullptr, m_frameIndex);
    m_node->Release();
    m_node = nullptr;
  }
}

imageOB *CQyOriginalFrame::record() const { return m_node ? m_node->GetImage() : nullptr; }

seriesOB *CQyOriginalFrame::GetFileSeries() const {
  imageOB *file = m_node && m_node->GetImage() ? m_node->GetFileRecords() : nullptr;
  return file ? file->series : nullptr;
}

// The series from the file's own records wins; the image record's series is the fallback.
seriesOB *CQyOriginalFrame::GetShownSeries() const {
  if (seriesOB *own = GetFileSeries()) return own;
  imageOB *image = record();
  return image ? image->series : nullptr;
}

bool CQyOriginalFrame::isColour() const {
  return m_node && m_node->GetDocTemplateId() == MM_TEMPLATE_COLOUR;
}

void CQyOriginalFrame::LoadPositionAndOrientation() {
  imageOB *r = record();
  if (!r) return;
  // Without a position the frame has none: no plane, no reference line.
  MMvec3 *position = nullptr;
  if (!(r->flags & OB_IMAGE_NO_POSITION)) {
    position = new MMvec3{0, 0, 0};
    OBimageVaGet(r, IoNimagePositionX, &position->x, IoNimagePositionY, &position->y,
                 IoNimagePositionZ, &position->z, 0);
  }
  SetPosition(position);
  MMvec3 row{0, 0, 0}, column{0, 0, 0};
  OBimageVaGet(r, IoNimageOrientationRowX, &row.x, IoNimageOrientationRowY, &row.y,
               IoNimageOrientationRowZ, &row.z, IoNimageOrientationColumnX, &column.x,
               IoNimageOrientationColumnY, &column.y, IoNimageOrientationColumnZ, &column.z, 0);
  auto *orientation = new CMMimageOrientation(column, row);
  // Frames of one series mostly agree: they share one orientation.
  if (m_owner) {
    for (POSITION pos = m_owner->GetHeadPosition(); pos;) {
      auto *other = static_cast<CMMframe *>(m_owner->GetNext(pos));
      if (!other || other == this) continue;
      if (orientation->IsSame(other->GetOrientation())) {
        orientation->Release();
        orientation = other->GetOrientation();
        orientation->AddRef();
      }
      // Only the first other frame is compared. A frame that differs from it keeps its own
      // orientation, even if a later frame would match.
      break;
    }
  }
  SetOrientation(orientation);
  // Drops the local reference, whether it came from new or from the AddRef on a shared
  // orientation.
  orientation->Release();
}

void CQyOriginalFrame::readSpacing() {
  m_spacingValid = uint8_t(MMreadPixelSpacing(record(), &m_spacingX, &m_spacingY, &m_aspectRatio));
}

int32_t CQyOriginalFrame::GetColumns() {
  if (!m_node) return 0;
  // Once decoded the buffers' sizes hold: a listing may disagree with its file.
  if (m_node->GetPixelBuffers() && m_node->GetPixelBuffers()->GetColumns() > 0)
    return m_node->GetColumns();
  // Until pixels are decoded the size is cached, with 0 meaning "not read yet", so a node that
  // answers 0 is asked again on the next call.
  if (!m_columns) m_columns = uint16_t(m_node->GetColumns());
  return m_columns;
}

int32_t CQyOriginalFrame::GetRows() {
  if (!m_node) return 0;
  if (m_node->GetPixelBuffers() && m_node->GetPixelBuffers()->GetRows() > 0)
    return m_node->GetRows();
  if (!m_rows) m_rows = uint16_t(m_node->GetRows());
  return m_rows;
}

// Makes the next GetSpacingX or GetSpacingY read the records again. Zero can serve as the "not
// read" mark because a reading yields either a valid positive spacing or 1. The aspect ratio and
// the calibration flag keep their values until that reading renews them too.
int32_t CQyOriginalFrame::ResetSpacing() {
  m_spacingX = m_spacingY = 0;
  return 0;
}

float CQyOriginalFrame::GetSpacingX() {
  if (m_spacingX == 0) readSpacing();
  return m_spacingX;
}

float CQyOriginalFrame::GetSpacingY() {
  if (m_spacingY == 0) readSpacing();
  return m_spacingY;
}

float CQyOriginalFrame::GetAspectRatio() {
  if (m_aspectRatio == 0) readSpacing();
  return m_aspectRatio;
}

// Zero means both "not calibrated" and "not read", so an uncalibrated frame reads its records on
// every call, and a spacing that appears later is picked up.
int32_t CQyOriginalFrame::HasCalibratedSpacing() {
  if (!m_spacingValid) readSpacing();
  return m_spacingValid;
}

float CQyOriginalFrame::GetSpacingBetweenSlices() {
  // Only an MR image's record holds the field: another image answers 0
  // without asking (the record would report a field it does not have).
  if (m_spacingBetweenSlices == 0)
    if (imageOB *r = record(); r && isMagneticResonance(GetShownSeries()))
      if (OBimageVaGet(r, IoNspacingBetweenSlices, &m_spacingBetweenSlices, 0) != 0)
        m_spacingBetweenSlices = 0;
  return m_spacingBetweenSlices;
}

// Zero doubles as "unknown": a failed read is reset to 0 and tried again on the next call.
float CQyOriginalFrame::GetSliceThickness() {
  if (m_sliceThickness == 0)
    if (imageOB *r = record())
      if (OBimageVaGet(r, IoNsliceThickness, &m_sliceThickness, 0) != 0) m_sliceThickness = 0;
  return m_sliceThickness;
}

// The frame's range as kept by the node, before any rescale; 0 without a node.
int32_t CQyOriginalFrame::GetStoredMin() {
  int32_t minimum = 0, maximum = 0;
  if (m_node) m_node->GetFrameRange(&minimum, &maximum, m_frameIndex);
  return minimum;
}

int32_t CQyOriginalFrame::GetStoredMax() {
  int32_t minimum = 0, maximum = 0;
  if (m_node) m_node->GetFrameRange(&minimum, &maximum, m_frameIndex);
  return maximum;
}

// Both ends are rescaled because a falling rescale swaps them: if stored 0 maps to 0 and stored
// 100 to -100, the minimum comes from the stored maximum. GetMaxValue mirrors this.
double CQyOriginalFrame::GetMinValue() {
  const int32_t lo = GetStoredMin();
  if (!m_modalityLut) return lo;
  return std::min(m_modalityLut->Apply(lo), m_modalityLut->Apply(GetStoredMax()));
}

double CQyOriginalFrame::GetMaxValue() {
  const int32_t hi = GetStoredMax();
  if (!m_modalityLut) return hi;
  return std::max(m_modalityLut->Apply(GetStoredMin()), m_modalityLut->Apply(hi));
}

int32_t CQyOriginalFrame::GetPixelRepresentation() {
  if (m_pixelRepresentation == kNotRead) {
    imageOB *r = record();
    int32_t value = 0;
    // A failed read answers 0 without caching it, so the record is asked again next time.
    if (!r || OBimageVaGet(r, IoNimagePixelRepresentation, &value, 0) != 0) return 0;
    m_pixelRepresentation = uint8_t(value & 0xFF);
  }
  return m_pixelRepresentation;
}

int32_t CQyOriginalFrame::GetBitsStored() { return m_node ? m_node->GetBitsStored() : 0; }
char CQyOriginalFrame::GetElementType() { return m_node ? m_node->GetElementType() : 0; }
int32_t CQyOriginalFrame::GetBitsAllocated() { return m_node ? m_node->GetBitsAllocated() : 0; }
int32_t CQyOriginalFrame::GetPhotometric() { return m_node ? m_node->GetPhotometric() : 0; }
int32_t CQyOriginalFrame::IsFrameValid() { return m_node ? m_node->IsFrameValid(m_frameIndex) : 0; }
int32_t CQyOriginalFrame::IsFrameLoaded() {
  return m_node ? m_node->IsFrameLoaded(m_frameIndex) : 0;
}

// True for a non-colour node even before BuildModalityLut has run; a colour frame counts only if a
// rescale was set on it.
int32_t CQyOriginalFrame::UsesModalityLut() { return m_modalityLut || (m_node && !isColour()); }

uint32_t CQyOriginalFrame::GetImageNumber() {
  return m_node ? uint32_t(m_node->GetImageNumber()) : 0;
}

// The display number fills the high 32 bits and the frame index the low ones, so frames sort by
// image first and then by frame: number 3, index 2 gives 12884901890. The casts through uint32_t
// keep a negative index from spreading its sign into the high half.
uint64_t CQyOriginalFrame::GetSortNumber() {
  return m_node ? (uint64_t(uint32_t(m_node->GetDisplayNumber())) << 32) | uint32_t(m_frameIndex)
                : 0;
}

// A state stored for this very frame wins over one stored for the whole image. Index 0 is looked
// up as "uid#1", then as the bare uid.
DCODpresentationState *CQyOriginalFrame::GetPresentationState() {
  CMMseriesLink *series = m_node ? m_node->GetSeriesLink() : nullptr;
  if (!series) return nullptr;
  const CString uid = m_node->GetInstanceUID();
  // Room for the format, 128 characters of uid and a signed 32-bit number; snprintf cuts a longer
  // uid instead of overrunning the buffer.
  char key[sizeof kFrameKeyFormat + 128 + 12];
  std::snprintf(key, sizeof key, kFrameKeyFormat, uid.GetString(), m_frameIndex + 1);
  if (DCODpresentationState *state = series->FindPresentationState(key)) return state;
  return series->FindPresentationState(uid.GetString());
}

DCODpresentationStateList *CQyOriginalFrame::GetPresentationStates() {
  CMMseriesLink *series = m_node ? m_node->GetSeriesLink() : nullptr;
  if (!series) return nullptr;
  const CString uid = m_node->GetInstanceUID();
  char key[sizeof kFrameKeyFormat + 128 + 12];
  std::snprintf(key, sizeof key, kFrameKeyFormat, uid.GetString(), m_frameIndex + 1);
  DCODpresentationStateList *list = series->FindPresentationStates(key);
  // An empty list counts as none, so it does not hide the states stored for the whole image.
  if (list && !list->IsEmpty()) return list;
  list = series->FindPresentationStates(uid.GetString());
  return list && !list->IsEmpty() ? list : nullptr;
}

// Wraps the node's pixels in an image without copying them. The frame owns the wrapper and may
// replace it on a later call, so callers should ask again rather than keep the pointer.
GPobject *CQyOriginalFrame::GetPixelImage() {
  if (!m_node) return m_pixelImage;
  const CMMpixelBuffers *buffers = m_node->GetPixelBuffers();
  void *pixels = m_node->GetFramePixels(m_frameIndex);
  // The image is kept between renders; it is wrapped anew once its buffer
  // was unmapped, freed or laid out again.
  if (m_pixelImage && buffers && GPgetData(m_pixelImage) == pixels &&
      GPgetWidth(m_pixelImage) == buffers->GetColumns() &&
      GPgetHeight(m_pixelImage) == buffers->GetRows() &&
      GPgetElementType(m_pixelImage) == buffers->GetElementType())
    return m_pixelImage;
  // The old wrapper goes even when nothing can replace it, since its pixels may no longer be
  // mapped.
  FreePixelImage();
  if (!buffers || !pixels) return nullptr;
  GPobject *image = GPnewObject(GP_KIND_IMAGE, "Frame");
  if (!image) return nullptr;
  if (GPallocObject(image, buffers->GetColumns(), buffers->GetRows(), 0, 1,
                    buffers->GetElementType(), 0.0) != 0 ||
      !GPattachFrameData(image, 1, pixels)) {
    GPfreeObject(image);
    return nullptr;
  }
  m_pixelImage = image;
  return m_pixelImage;
}

void CQyOriginalFrame::FreePixelImage() {
  if (m_pixelImage) GPfreeObject(m_pixelImage);
  m_pixelImage = nullptr;
}

// Combines the node's overlay bits with the graphics of an optional presentation state. The kept
// image is matched by the addresses of both sources. The node counts overlay frames from 1, hence
// the index plus one.
GPobject *CQyOriginalFrame::GetOverlayImage(DCODpresentationState *state) {
  void *bits = m_node ? m_node->GetOverlayBits(m_frameIndex + 1) : nullptr;
  // Kept between renders while it stands for the same bits and state.
  if (!m_node || (m_overlay && bits == m_overlaySource && state == m_overlayState))
    return m_overlay;
  // Held (first: it may be the one the old image lets go of), so that no
  // other state comes at its address while the image is kept.
  if (state) RefObjectAddRef(state);
  FreeOverlayImage();
  // Has to follow FreeOverlayImage, which clears both source fields. The state's reference taken
  // above now belongs to m_overlayState.
  m_overlaySource = bits;
  m_overlayState = state;
  int32_t planes = 0, columns = 0, rows = 0;
  if (bits && m_node->GetOverlayInfo(m_frameIndex + 1, &planes, &columns, &rows) && planes > 0) {
    m_overlay = GPnewObject(GP_KIND_IMAGE, "Overlay");
    const char type = MMoverlayElementType(planes);
    if (m_overlay && (GPallocObject(m_overlay, columns, rows, 0, 1, type, 0.0) != 0 ||
                      !GPattachFrameData(m_overlay, 1, bits))) {
      GPfreeObject(m_overlay);
      m_overlay = nullptr;
    }
    // Marks the pixels as the node's own, so that RenderOverlayGraphics copies them before
    // drawing.
    m_overlayBorrowed = m_overlay != nullptr;
  }
  if (state) RenderOverlayGraphics(state);
  return m_overlay;
}

// Draws the state's planes into m_overlay, creating it from the first usable plane if the node
// gave no bits. That plane fixes the size, and planes of another size are skipped.
void CQyOriginalFrame::RenderOverlayGraphics(DCODpresentationState *state) {
  if (!state || !state->overlays) return;
  for (DCODoverlayPlane *plane : *state->overlays) {
    if (!plane || !plane->bits) continue;
    if (!m_overlay) {
      const int64_t bytes = int64_t(plane->columns) * plane->rows;
      // Checked before allocating, so that a plane too short for its size does not fix the
      // overlay's dimensions. Despite its name, bytes is the pixel count, which equals the byte
      // count for type 'C'.
      if (plane->columns <= 0 || plane->rows <= 0 || int64_t(plane->byteCount) * 8 < bytes)
        continue;
      m_overlay = GPnewObject(GP_KIND_IMAGE, "Overlay");
      void *data = nullptr;
      if (!m_overlay ||
          GPallocObject(m_overlay, plane->columns, plane->rows, 0, 1, 'C', 0.0) != 0 ||
          !(data = GPgetData(m_overlay))) {
        if (m_overlay) GPfreeObject(m_overlay);
        // Left null so that the next plane can try to create the image again.
        m_overlay = nullptr;
        continue;
      }
      // Planes are ORed in, so the pixels must start at zero.
      std::memset(data, 0, size_t(bytes));
    }
    if (GPgetWidth(m_overlay) != plane->columns || GPgetHeight(m_overlay) != plane->rows) continue;
    // The node's overlay bits are shared by every frame and view of the
    // image: a state's graphics go into a copy of them.
    if (m_overlayBorrowed && !ownOverlay()) continue;
    MMdrawOverlayPlane(m_overlay, *plane);
  }
  m_overlayGraphics = 1;
}

// Replaces the borrowed overlay with a private copy. The old image is freed only once the copy has
// its memory; on failure it stays in use untouched and the caller skips the plane.
bool CQyOriginalFrame::ownOverlay() {
  const char type = GPgetElementType(m_overlay);
  const int32_t columns = GPgetWidth(m_overlay), rows = GPgetHeight(m_overlay);
  GPobject *copy = GPnewObject(GP_KIND_IMAGE, "Overlay");
  void *to = nullptr;
  if (!copy || GPallocObject(copy, columns, rows, 0, 1, type, 0.0) != 0 ||
      !(to = GPgetData(copy))) {
    if (copy) GPfreeObject(copy);
    return false;
  }
  // Type 'S' takes two bytes per pixel: 512 by 512 copies 524288 bytes.
  std::memcpy(to, GPgetData(m_overlay), size_t(columns) * size_t(rows) * (type == 'S' ? 2 : 1));
  GPfreeObject(m_overlay);
  m_overlay = copy;
  m_overlayBorrowed = false;
  return true;
}

// Also forgets the sources, so the next GetOverlayImage call builds anew, and gives back the
// reference that call took on the state.
void CQyOriginalFrame::FreeOverlayImage() {
  if (m_overlay) GPfreeObject(m_overlay);
  m_overlay = nullptr;
  m_overlayBorrowed = false;
  m_overlayGraphics = 0;
  m_overlaySource = nullptr;
  if (m_overlayState) RefObjectRelease(m_overlayState);
  m_overlayState = nullptr;
}

// Built on first use and then kept, with the rescaled value range of that moment in its presets.
// An image without windows yields null and is asked again on each call.
CMMwlPresetList *CQyOriginalFrame::GetWindowPresets() {
  if (m_windowPresets || !m_node) return m_windowPresets;
  std::vector<MMwindowValue> windows;
  m_node->GetWindowValues(windows);
  if (windows.empty()) return nullptr;
  auto *list = new CMMwlPresetList;
  MMbuildWindowPresets(list, windows, float(GetMinValue()), float(GetMaxValue()),
                       GetStoredWindow()->m_flag != 0);
  SetWindowPresets(list);
  // A new list starts with one reference, the local one, which ends here; the frame's own hold
  // comes from SetWindowPresets.
  list->Release();
  return m_windowPresets;
}

void CQyOriginalFrame::BuildModalityLut() {
  if (!m_node || isColour()) return;
  SetModalityLut(nullptr);
  auto *lut = new CMMmodalityLut;
  // Loaded before sharing, because MMshareModalityLut compares the loaded contents.
  lut->LoadForNode(m_node);
  lut = MMshareModalityLut(this, lut);
  SetModalityLut(lut);
  // Balances either the new rescale or the shared one, whichever came back.
  lut->Release();
}

// Stores the measured extrema as the frame's range. Returns 1 when the range changed, or at once
// when no rescale is used; 0 means the range was already right or could not be measured.
int32_t CQyOriginalFrame::UpdateFrameRange() {
  if (!UsesModalityLut()) return 1;
  double maximum = 0, minimum = 0;
  if (!m_node || !GetExtrema(&maximum, &minimum)) return 0;
  auto truncate = [](double v) {
    // Clamped first, because converting a double outside the int32 range is undefined. The cast
    // drops the fraction towards zero: 12.7 becomes 12 and -3.5 becomes -3.
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  };
  const int32_t lo = truncate(minimum), hi = truncate(maximum);
  int32_t storedLo = 0, storedHi = 0;
  m_node->GetFrameRange(&storedLo, &storedHi, m_frameIndex);
  if (lo == storedLo && hi == storedHi) return 0;
  m_node->SetFrameRange(lo, hi, m_frameIndex);
  // Comes after the new range is stored, since Refresh asks the node for the pixel range that the
  // table has to cover.
  if (m_modalityLut && m_modalityLut->HasTableObject()) m_modalityLut->Refresh(m_node);
  return 1;
}

// ---- the node-dependent part of the modality rescale -------------------------

int CMMmodalityLut::LoadForNode(CMMimageNode *node) {
  imageOB *image = node ? node->GetImage() : nullptr;
  const int loaded = Load(image);
  // A table is added only where the ordinary load left the rescale at identity and without one;
  // otherwise that load's result stands.
  if (!node || GetKind() != KindIdentity || m_table || node->IsHitachiXrf() ||
      !node->HasModalityLutTable())
    return loaded;
  // Created empty here; Refresh supplies the entries and does nothing for a rescale without a
  // table.
  m_table = new (std::nothrow) CMMlutTable;
  adoptTable();
  return 1;
}

// Rereads the table from the node and fills it over the node's pixel range. The item read is owned
// here and deleted on both paths; when the read fails, the table keeps its contents.
void CMMmodalityLut::Refresh(CMMimageNode *node) {
  if (!m_table || !node || node->IsHitachiXrf() || !node->HasModalityLutTable()) return;
  DCODlut *item = nullptr;
  if (!node->ReadModalityLutSequence(&item) || !item) {
    delete item;
    return;
  }
  // The first mapped value is reinterpreted to match signed pixels: for 's', 65436 becomes -100,
  // and for 'c', 246 becomes -10. Without this the table would start far outside the range of the
  // pixels.
  int32_t first = item->firstValue;
  switch (node->GetElementType()) {
    case 'c':
      first = int8_t(first);
      break;
    case 's':
      first = int16_t(first);
      break;
    default:
      break;
  }
  int32_t lo = 0, hi = 0;
  node->GetPixelRange(&lo, &hi);
  m_table->Fill(item->entryCount, first, kLutBits, item->entries, lo, hi, false, kLutBits);
  adoptTable();
  // Announced only after the refilled table has been adopted.
  MarkChanged();
  delete item;
}

std::string CQyOriginalFrame::GetSopInstanceUid() {
  return m_node ? std::string(m_node->GetInstanceUID().GetString()) : std::string();
}

// Answers an empty string when there is no series or the field cannot be read.
std::string CQyOriginalFrame::GetModality() {
  seriesOB *series = GetShownSeries();
  char modality[SL_FIELD_BUFFER] = {};
  if (!series || OBseriesVaGet(series, IoNseriesModality, modality, 0) != OB_OK)
    return std::string();
  return modality;
}

int32_t CQyOriginalFrame::GetOwnLut(int32_t *count, int32_t *first, uint16_t **table) {
  int32_t bits = 0;
  // Cleared first so that the caller sees a null table when there is no node; count and first are
  // then left untouched.
  if (table) *table = nullptr;
  return m_node ? m_node->GetPrivateLut(count, first, &bits, table) : 0;
}

SLnode *CQyOriginalFrame::GetFrameNode() { return m_node; }

// Affects this frame alone: only table rescales react to Refresh, and MMshareModalityLut never
// shares those.
void CQyOriginalFrame::RefreshModalityLut() {
  if (m_node && m_modalityLut) m_modalityLut->Refresh(m_node);
}
