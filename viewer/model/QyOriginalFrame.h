// The concrete frame: one frame (by index) of one image node. It answers the
// frame model's questions from the node's image record and pixel buffers,
// wraps the frame's pixels as an engine image without copying them, and
// builds the frame's overlay image, window presets and modality rescale.
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/model/MMframe.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMdisplayHost.h"

class CMMimageNode;
class CMMmodalityLut;
class CMMwlPresetList;
struct MMwindowValue;
class DCODoverlayPlane;
class DCODpresentationState;
class DCODpresentationStateList;
struct imageOB;
struct seriesOB;

// A pair of pixel spacings (or aspect-ratio terms) worth believing: both in
// (0, 1000000] and their ratio within [0.001, 1000].
bool MMisValidSpacing(double a, double b);

// Column and row spacing of an image: its own, else its series' pixel size.
// Without a valid pair, x = y = 1 and ratio = the aspect ratio column / row
// (1 when that is not valid either). 1 when the spacing is calibrated.
int32_t MMreadPixelSpacing(imageOB *image, float *x, float *y, float *ratio);

// The element type of an overlay image of that many planes: 8-bit up to 8.
char MMoverlayElementType(int32_t planes);

// Sets bit 7 of every 8-bit pixel, or bit 15 of every 16-bit pixel, of
// overlay whose bit is set in plane (row-major, least significant bit
// first). Nothing is drawn, and the result is false, when the plane's data
// holds fewer than columns x rows bits or its size differs from overlay's.
bool MMdrawOverlayPlane(GPobject *overlay, const DCODoverlayPlane &plane);

// Shares lut with the frames of frame's owner: the first other frame that
// has a rescale gives its own when both are the same (lut is then released
// and the shared one returned with a reference for the caller); when they
// differ the owner's same-LUT flag is cleared and lut kept. A rescale with a
// table (filled or waiting for Refresh) is never the same as another. Takes
// the caller's reference of lut and returns the rescale to attach.
CMMmodalityLut *MMshareModalityLut(CMMframe *frame, CMMmodalityLut *lut);

// Fills list (emptied first) with one named preset per window over the data
// range: a VOI LUT named by its explanation (else "VOI LUT <n>"), or a file
// window named by its width and centre, of type "stored" for the first entry
// when firstIsStored, else "image". The list is returned.
CMMwlPresetList *MMbuildWindowPresets(CMMwlPresetList *list,
                                      const std::vector<MMwindowValue> &windows, float dataMin,
                                      float dataMax, bool firstIsStored);

// The series image as its frames use it (the viewer's series image is the
// one implementation; tests fake it).
class CQySeriesImage : public CMMimage {
 public:
  // One of the image's files is lossy compressed.
  virtual void SetLossy() = 0;
};

// One frame of one image node. The frame holds a reference on its node and,
// as a frame of its series' own image, is registered with it under its
// index while it lives. Presentation states and display sessions know it by
// its identity (instance UID, 1-based frame number, modality); the series
// image reaches its node through the link.
class CQyOriginalFrame : public CMMframe, public CMMframeIdentity, public MMseriesFrameLink {
 public:
  // How the frame stands to its node: a frame of the series' own image is
  // registered, and the node hands it to the series' document; a private
  // one (a scout shown in another series' inset) is not, or that document
  // would list a frame whose image it does not hold.
  enum class Kind { SeriesFrame, PrivateFrame };
  // Reads position, orientation (shared with an equal one of the image's
  // frames) and pixel spacing; a null node leaves every answer 0.
  CQyOriginalFrame(CQySeriesImage *image, CMMimageNode *node, int32_t frameIndex,
                   Kind kind = Kind::SeriesFrame);
  ~CQyOriginalFrame() override;
  CQyOriginalFrame(const CQyOriginalFrame &) = delete;
  CQyOriginalFrame &operator=(const CQyOriginalFrame &) = delete;

  // The decoded sizes once the node's buffers know them (a listing may
  // disagree with its file), else the image record's.
  int32_t GetColumns() override;
  int32_t GetRows() override;
  int32_t ResetSpacing() override;
  float GetSpacingX() override;
  float GetSpacingY() override;
  float GetAspectRatio() override;
  float GetSpacingBetweenSlices() override;
  float GetSliceThickness() override;
  int32_t HasCalibratedSpacing() override;
  int32_t GetStoredMin() override;
  int32_t GetStoredMax() override;
  double GetMinValue() override;
  double GetMaxValue() override;
  int32_t GetPixelRepresentation() override;
  int32_t GetBitsStored() override;
  char GetElementType() override;
  int32_t GetBitsAllocated() override;
  int32_t GetPhotometric() override;
  // "Frame": the node's pixels of this frame, attached without copying, in
  // the buffers' sizes and element type. Null when the node has none. Kept
  // until freed, and made anew when the buffer moved (unmapped, freed).
  GPobject *GetPixelImage() override;
  void FreePixelImage() override;
  GPobject *GetHeldPixelImage() override { return m_pixelImage; }
  // "Overlay": the image's overlay planes of this frame (8-bit for up to 8
  // planes, else 16-bit), with the bitmaps of state drawn into bit 7 (of
  // the high byte). Kept until freed, and made anew for other bits or
  // another state.
  GPobject *GetOverlayImage(DCODpresentationState *state) override;
  void FreeOverlayImage() override;
  int32_t IsFrameValid() override;
  int32_t IsFrameLoaded() override;
  int32_t IsOriginal() override { return 1; }
  // With a rescale attached, or for any grey-scale image.
  int32_t UsesModalityLut() override;
  // The image's file windows and VOI LUTs, built on first call (null when
  // the image has none).
  CMMwlPresetList *GetWindowPresets() override;
  DCODpresentationState *GetPresentationState() override;
  // The presentation states of the frame (those of "uid#frame", else of
  // the image), the first being GetPresentationState's; null without any.
  DCODpresentationStateList *GetPresentationStates();
  uint32_t GetImageNumber() override;
  // Display number in the high half, frame index in the low half.
  uint64_t GetSortNumber() override;

  // Draws the bitmaps of state into the overlay image (made of the first
  // bitmap's size when there is none).
  void RenderOverlayGraphics(DCODpresentationState *state);
  // A new rescale from the node, shared with an equal one of the image's
  // frames; nothing for a colour image.
  void BuildModalityLut();
  // Reads the frame's extrema into the node's range: 1 when the range
  // changed (a table rescale is refreshed), 0 when unchanged or unreadable;
  // 1 at once for a colour image.
  int32_t UpdateFrameRange() override;
  void LoadPositionAndOrientation();

  // --- identity: empty / 0 without node ---
  std::string GetSopInstanceUid() override;
  int32_t GetFrameNumber() override { return m_node ? m_frameIndex + 1 : 0; }
  // The modality of the image's own file where the study list keeps its
  // records, else the series'.
  std::string GetModality() override;
  // The table of the image's own dataset (a private gamma curve), through
  // the node.
  int32_t GetOwnLut(int32_t *count, int32_t *first, uint16_t **table) override;

  // --- series link ---
  SLnode *GetFrameNode() override;
  int32_t GetFrameIndex() const override { return m_frameIndex; }
  void RefreshModalityLut() override;

  CMMimageNode *GetNode() const { return m_node; }
  // The series record of the image's own file where the study list keeps
  // it (what the image shows); null otherwise. Not owned.
  seriesOB *GetFileSeries() const;
  // The series record the frame's image shows: GetFileSeries, else the
  // listed one; null without records. Not owned. Every text and rule that
  // asks which series an image is of asks here.
  seriesOB *GetShownSeries() const;
  int32_t HasOverlayGraphics() const { return m_overlayGraphics; }

 private:
  imageOB *record() const;
  void readSpacing();
  bool isColour() const;
  // Replaces the borrowed overlay bits by an owned copy; false on failure.
  bool ownOverlay();

  CMMimageNode *m_node = nullptr;
  float m_spacingX = 0, m_spacingY = 0, m_aspectRatio = 0;
  float m_spacingBetweenSlices = 0, m_sliceThickness = 0;
  uint16_t m_columns = 0, m_rows = 0;
  uint8_t m_pixelRepresentation = kNotRead;
  uint8_t m_spacingValid = 0;
  // 0-based within its file: a multi-frame file may hold more than 65,535.
  int32_t m_frameIndex = 0;
  GPobject *m_pixelImage = nullptr;
  GPobject *m_overlay = nullptr;
  int32_t m_overlayGraphics = 0;
  bool m_overlayBorrowed = false;  // the overlay holds the node's bits
  // What the kept overlay was made from: the node's bits and the state
  // (a reference held).
  const void *m_overlaySource = nullptr;
  DCODpresentationState *m_overlayState = nullptr;

  static constexpr uint8_t kNotRead = 255;
};
