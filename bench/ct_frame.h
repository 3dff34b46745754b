// A 512 x 512 signed 16-bit CT frame for the viewer's render benchmarks:
// noise-like values in a stored range, an optional overlay plane; like the
// image node's frames it wraps its pixels anew for every render.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/render_bench.h"
#include "gp/GPobject.h"
#include "viewer/model/MMframe.h"

namespace renderbench {

// Serves one synthetic CT slice through the CMMframe interface. The constructor fills the pixel
// buffer once, and the getters answer from constants or from the range stored then. GetPixelImage
// and GetOverlayImage build their GP object on first demand and hand back the same one until the
// matching Free call, so a caller has to free it for the next render to wrap the pixels again.
constexpr int32_t kSide = 512;
constexpr int32_t kStoredMin = -1024, kStoredMax = 3071;

// A frame over a CT buffer; like the image node's frames it wraps its
// pixels anew for every render.
class BenchFrame : public CMMframe {
 public:
  // lowest must not exceed highest, as std::clamp requires, and both must fit int16_t because the
  // clamped sum is narrowed to it. With -1024 to 3071, a sum of 3200 is stored as 3071.
  BenchFrame(int32_t shift, int32_t lowest, int32_t highest) : CMMframe(nullptr) {
    pixels_.resize(size_t(kSide) * kSide);
    for (size_t i = 0; i < pixels_.size(); ++i)
      pixels_[i] = int16_t(std::clamp(ctValue(int64_t(i)) + shift, lowest, highest));
    min_ = lowest;
    max_ = highest;
    // Planting both ends makes the reported minimum and maximum really occur in the pixels,
    // whatever ctValue produced.
    pixels_[0] = int16_t(lowest);
    pixels_[1] = int16_t(highest);
  }
  // Runs before the vectors are destroyed, so the GP objects go while the buffers attached to them
  // still exist.
  ~BenchFrame() override {
    FreePixelImage();
    FreeOverlayImage();
  }
  int32_t GetColumns() override { return kSide; }
  int32_t GetRows() override { return kSide; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return 1; }
  float GetSpacingY() override { return 1; }
  float GetAspectRatio() override { return 1; }
  float GetSpacingBetweenSlices() override { return 0; }
  float GetSliceThickness() override { return 0; }
  int32_t HasCalibratedSpacing() override { return 0; }
  int32_t GetStoredMin() override { return min_; }
  int32_t GetStoredMax() override { return max_; }
  double GetMinValue() override { return min_; }
  double GetMaxValue() override { return max_; }
  int32_t GetPixelRepresentation() override { return 1; }
  int32_t GetBitsStored() override { return 16; }
  char GetElementType() override { return 's'; }
  int32_t GetBitsAllocated() override { return 16; }
  int32_t GetPhotometric() override { return MM_PHOTOMETRIC_MONOCHROME2; }
  // Kept until freed, as an image node's frame keeps them.
  GPobject *GetPixelImage() override {
    if (image_) return image_;
    image_ = GPnewObject(GP_KIND_IMAGE, "Frame");
    // Attaching is tried only after allocation returned 0. If either fails, image_ goes back to
    // null, so the caller gets null and the next call tries again.
    if (GPallocObject(image_, kSide, kSide, 0, 1, 's', 0.0) != 0 ||
        !GPattachFrameData(image_, 1, pixels_.data()))
      FreePixelImage();
    return image_;
  }
  void FreePixelImage() override {
    if (image_) GPfreeObject(image_);
    image_ = nullptr;
  }
  GPobject *GetOverlayImage(DCODpresentationState *) override {
    if (!withOverlay) return nullptr;
    if (overlay_) return overlay_;
    overlay_ = GPnewObject(GP_KIND_IMAGE, "Overlay");
    // The plane is filled once and survives FreeOverlayImage. Rows 100 to 139 and columns 50 to
    // 399 are set: 40 x 350 = 14,000 bytes, the first at index 100 * 512 + 50 = 51,250.
    if (overlayBits_.empty()) {
      overlayBits_.assign(size_t(kSide) * kSide, 0);
      for (int32_t y = 100; y < 140; ++y)
        for (int32_t x = 50; x < 400; ++x) overlayBits_[size_t(y) * kSide + x] = 0x80;
    }
    if (GPallocObject(overlay_, kSide, kSide, 0, 1, 'C', 0.0) != 0 ||
        !GPattachFrameData(overlay_, 1, overlayBits_.data()))
      FreeOverlayImage();
    return overlay_;
  }
  void FreeOverlayImage() override {
    if (overlay_) GPfreeObject(overlay_);
    overlay_ = nullptr;
  }
  int32_t IsFrameValid() override { return 1; }
  int32_t IsFrameLoaded() override { return 1; }
  uint32_t GetImageNumber() override { return 1; }
  uint64_t GetSortNumber() override { return 0; }
  GPobject *Pixels() { return GetPixelImage(); }

  bool withOverlay = false;

 private:
  std::vector<int16_t> pixels_;
  std::vector<uint8_t> overlayBits_;
  int32_t min_ = 0, max_ = 0;
  GPobject *image_ = nullptr, *overlay_ = nullptr;
};

// One frame is shared by all callers, so withOverlay set by one stays set for the next.
inline BenchFrame *ctFrame() {
  static BenchFrame f(0, kStoredMin, kStoredMax);
  return &f;
}

}  // namespace renderbench
