// What the series image and the study's save-on-close flow ask of the image
// nodes and of the concrete frames. The image node and the concrete frame
// implement these beside their study-list and frame bases; a node or frame
// without them answers as one with nothing loaded.
#pragma once

#include <cstdint>

class SLnode;
class CMMframe;

// Document templates of series windows: grey-scale, colour, and the empty
// window that waits for the first frame.
enum : int32_t { MM_TEMPLATE_GREY = 129, MM_TEMPLATE_COLOUR = 130, MM_TEMPLATE_EMPTY = 131 };

class MMimageNodeLink {
 public:
  virtual ~MMimageNodeLink() = default;
  virtual bool HasMultipleFrames() = 0;
  // The flag of the 1-based frame; outside 1..frames: any frame flagged.
  virtual int32_t GetFrameWindowFlag(int32_t position) const = 0;
  // The 1-based frame's flag; outside 1..frames: every frame's.
  virtual void SetFrameWindowFlag(int32_t value, int32_t position) = 0;
  virtual float GetStoredWidth() const = 0;
  virtual float GetStoredCenter() const = 0;
  // 0 without OB image, else 1.
  virtual int32_t SetStoredWindow(float width, float centre) = 0;
  // An image file is open (frames still to read).
  virtual bool IsFileOpen() const = 0;
  // The image information is read again on the next load.
  virtual void SetNeedsReload(bool on) = 0;
  // Reads the image information again: 1 on success.
  virtual int32_t LoadImageInfo() = 0;
  virtual bool NeedsReload() const = 0;
  // Drops one node reference on the pixel buffers (every one with
  // allReferences).
  virtual void FreePixels(bool allReferences) = 0;
  // One node reference more on the pixel buffers, and one less (the last
  // frees them); nothing without buffers.
  virtual void RetainPixelBuffers() {}
  virtual void ReleasePixelBuffers() {}
  // The photometric code of the decoded image (0: not known yet).
  virtual int32_t GetPhotometric() const = 0;
  // The series document template the image asks for (129 grey, 130 colour).
  virtual int32_t GetDocTemplateId() const = 0;
};

class MMseriesFrameLink {
 public:
  virtual ~MMseriesFrameLink() = default;
  // The image node and 0-based frame index the frame shows (null node: none).
  virtual SLnode *GetFrameNode() = 0;
  virtual int32_t GetFrameIndex() const = 0;
  // Re-reads the frame's pixel range into its node: 1 when it changed.
  virtual int32_t UpdateFrameRange() = 0;
  // A table-type modality LUT filled again from the node.
  virtual void RefreshModalityLut() = 0;
};

// The links of a node or a frame, null when it has none.
MMimageNodeLink *MMgetImageNodeLink(SLnode *node);
MMseriesFrameLink *MMgetSeriesFrameLink(CMMframe *frame);
