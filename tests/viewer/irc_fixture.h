// Tiles over test frames: a frame over a buffer of stored values (8- or
// 16-bit, signed or not) with an optional modality rescale and overlay
// image, and destination images with canary pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DCODpresentationState.h"
#include "gp/GPobject.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"

class CMMlayoutPattern;

namespace irctest {

class IrcFrame : public CMMframe, public CMMframeIdentity {
 public:
  // values: columns x rows stored values, row by row.
  IrcFrame(int32_t columns, int32_t rows, std::vector<int32_t> values, char type = 'S',
           CMMlistFrame *owner = nullptr)
      : CMMframe(owner), columns_(columns), rows_(rows), values_(std::move(values)), type_(type) {
    if (values_.empty()) values_.assign(size_t(columns) * rows, 0);
    storedMin_ = *std::min_element(values_.begin(), values_.end());
    storedMax_ = *std::max_element(values_.begin(), values_.end());
  }
  ~IrcFrame() override {
    FreePixelImage();
    FreeOverlayImage();
  }

  int32_t GetColumns() override { return columns_; }
  int32_t GetRows() override { return rows_; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return 1; }
  float GetSpacingY() override { return 1; }
  float GetAspectRatio() override { return aspect; }
  float GetSpacingBetweenSlices() override { return 0; }
  float GetSliceThickness() override { return 0; }
  int32_t HasCalibratedSpacing() override { return calibrated; }
  int32_t GetStoredMin() override { return storedMin_; }
  int32_t GetStoredMax() override { return storedMax_; }
  double GetMinValue() override { return modality(storedMin_); }
  double GetMaxValue() override { return modality(storedMax_); }
  int32_t GetPixelRepresentation() override { return type_ == 's' || type_ == 'c'; }
  int32_t GetBitsStored() override { return type_ == 'C' || type_ == 'c' ? 8 : 16; }
  char GetElementType() override { return type_; }
  int32_t GetBitsAllocated() override { return GetBitsStored(); }
  int32_t GetPhotometric() override { return photometric; }
  GPobject *GetPixelImage() override {
    if (keepImages && image_) return image_;
    FreePixelImage();
    if (noPixels) return nullptr;
    image_ = GPnewObject(GP_KIND_IMAGE, "Frame");
    GPallocObject(image_, columns_, rows_, 0, 1, type_, 0.0);
    void *d = GPgetData(image_);
    for (size_t i = 0; i < values_.size(); ++i) {
      switch (type_) {
        case 'C':
          static_cast<uint8_t *>(d)[i] = uint8_t(values_[i]);
          break;
        case 'c':
          static_cast<int8_t *>(d)[i] = int8_t(values_[i]);
          break;
        case 'S':
          static_cast<uint16_t *>(d)[i] = uint16_t(values_[i]);
          break;
        case 's':
          static_cast<int16_t *>(d)[i] = int16_t(values_[i]);
          break;
        default:
          static_cast<uint32_t *>(d)[i] = uint32_t(values_[i]);
          break;
      }
    }
    ++pixelLocks;
    return image_;
  }
  void FreePixelImage() override {
    if (image_) {
      GPfreeObject(image_);
      ++pixelFrees;
    }
    image_ = nullptr;
  }
  GPobject *GetOverlayImage(DCODpresentationState *state) override {
    if (overlay.empty() && state && state->overlays && !state->overlays->empty()) {
      // As the image node draws a state's bitmap: one bit per pixel, low bit first.
      const DCODoverlayPlane &p = *state->overlays->front();
      overlayColumns = p.columns;
      overlayRows = p.rows;
      overlay.assign(size_t(p.columns) * p.rows, 0);
      for (size_t i = 0; i < overlay.size(); ++i) overlay[i] = (p.bits[i / 8] >> (i % 8)) & 1;
    }
    if (overlay.empty()) return nullptr;
    if (keepImages && overlay_) return overlay_;
    FreeOverlayImage();
    overlay_ = GPnewObject(GP_KIND_IMAGE, "Overlay");
    GPallocObject(overlay_, overlayColumns, overlayRows, 0, 1, overlayType, 0.0);
    void *d = GPgetData(overlay_);
    for (size_t i = 0; i < overlay.size(); ++i) {
      if (overlayType == 'S')
        static_cast<uint16_t *>(d)[i] = planeBits ? overlay[i] : overlay[i] ? 0x8000 : 0;
      else
        static_cast<uint8_t *>(d)[i] = planeBits ? overlay[i] : overlay[i] ? 0x80 : 0;
    }
    return overlay_;
  }
  void FreeOverlayImage() override {
    if (overlay_) GPfreeObject(overlay_);
    overlay_ = nullptr;
  }
  int32_t IsFrameValid() override { return valid; }
  int32_t IsFrameLoaded() override { return loaded; }
  uint32_t GetImageNumber() override { return imageNumber; }
  uint64_t GetSortNumber() override { return sortNumber; }
  DCODpresentationState *GetPresentationState() override { return presentationState; }
  std::string GetSopInstanceUid() override { return uid; }
  int32_t GetFrameNumber() override { return frameNumber; }

  // A rescale of slope 1 and this intercept (the frame's own modality LUT).
  void SetIntercept(float intercept) {
    CMMmodalityLut *lut = new CMMmodalityLut;
    lut->SetRescale(1.0f, intercept);
    SetModalityLut(lut);
    lut->Release();
  }
  double modality(int32_t v) { return GetModalityLut() ? GetModalityLut()->Apply(v) : v; }
  int32_t Stored(int32_t x, int32_t y) const { return values_[size_t(y) * columns_ + x]; }

  float aspect = 1.0f;
  int32_t calibrated = 0;  // the sizes of 1 mm are the file's own
  int32_t photometric = MM_PHOTOMETRIC_MONOCHROME2;
  int32_t valid = 1, loaded = 1;
  bool noPixels = false;  // the pixel image cannot be had
  uint32_t sortNumber = 0;
  uint32_t imageNumber = 1;
  std::string uid = "1.2.3.4";
  int32_t frameNumber = 1;
  DCODpresentationState *presentationState = nullptr;
  std::vector<uint8_t> overlay;  // one value per overlay pixel, non-zero set
  bool planeBits = false;        // overlay values are the planes' bits as they stand
  int32_t overlayColumns = 0, overlayRows = 0;
  char overlayType = 'C';
  int pixelLocks = 0, pixelFrees = 0;
  // The images stay until freed, as an image node's frame keeps them.
  bool keepImages = false;

 private:
  int32_t columns_, rows_;
  std::vector<int32_t> values_;
  char type_;
  int32_t storedMin_ = 0, storedMax_ = 0;
  GPobject *image_ = nullptr;
  GPobject *overlay_ = nullptr;
};

// A ramp frame: value = first + (x + y * columns) * step.
inline std::vector<int32_t> ramp(int32_t columns, int32_t rows, int32_t first, int32_t step = 1) {
  std::vector<int32_t> v(size_t(columns) * rows);
  for (size_t i = 0; i < v.size(); ++i) v[i] = first + int32_t(i) * step;
  return v;
}

// A GP image of that type filled with fill (a canary).
inline GPobject *canvas(int32_t width, int32_t height, char type, double fill) {
  GPobject *o = GPnewObject(GP_KIND_IMAGE, "canvas");
  EXPECT_EQ(GPallocObject(o, width, height, 0, 1, type, 0.0), 0);
  const int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) {
    if (type == 'C')
      static_cast<uint8_t *>(GPgetData(o))[i] = uint8_t(fill);
    else
      static_cast<uint32_t *>(GPgetData(o))[i] = uint32_t(fill);
  }
  return o;
}

inline uint32_t pixelAt(GPobject *image, int32_t x, int32_t y) {
  const int64_t i = int64_t(y) * GPgetWidth(image) + x;
  switch (GPgetElementType(image)) {
    case 'C':
      return static_cast<uint8_t *>(GPgetData(image))[i];
    default:
      return static_cast<uint32_t *>(GPgetData(image))[i];
  }
}

struct GPfree {
  void operator()(GPobject *o) const {
    if (o) GPfreeObject(o);
  }
};

// Releases a reference-counted object (tiles, lists, patterns, grids).
struct Releaser {
  template <class T>
  void operator()(T *t) const {
    if (t) t->Release();
  }
};

// The display session's values, as a test sets them.
class Session : public CMMdisplaySessionValues {
 public:
  std::string GetPrescale() const override { return prescale; }
  int32_t GetWLmode() const override { return wlMode; }
  std::string GetLutCorrection() const override { return correction; }
  int32_t GetInverseVideo() const override { return inverse; }
  int32_t GetIgnoreOverlays() const override { return ignoreOverlays; }
  int32_t GetIgnorePState() const override { return ignoreState; }
  int32_t GetInterpolation() const override { return interpolation; }
  std::string GetImInformation() const override { return imInformation; }
  std::string GetLutName() const override { return lutName; }
  std::string prescale, correction, lutName, imInformation;
  int32_t wlMode = 0, inverse = 0, ignoreOverlays = 0, ignoreState = 0, interpolation = -1;
};

// Owners of what the tests make: tiles, lists and patterns released,
// engine objects freed.
using Tile = std::unique_ptr<CIrc, Releaser>;
using List = std::unique_ptr<CMMircList, Releaser>;
using Pattern = std::unique_ptr<CMMlayoutPattern, Releaser>;
using Object = std::unique_ptr<GPobject, GPfree>;

// A tile on the frame with geometry, display settings and LUTs, in a
// destination rectangle of the frame's size at zoom 1, centred.
inline CIrc *tileOn(CMMframe *frame, int32_t width, int32_t height) {
  CIrc *tile = new CIrc(frame);
  tile->EnsureDisplaySettings();
  tile->GetGeometry();
  tile->SetRect(RECT{0, 0, width, height});
  tile->InitLuts();
  return tile;
}

// A window of that centre and width over the frame's value range.
inline void setWindow(CIrc *tile, float center, float width) {
  CMMwindowLevel *w = new CMMwindowLevel;
  CMMframe *f = tile->GetFrame();
  w->SetDataRange(float(f->GetMinValue()), float(f->GetMaxValue()));
  w->SetCenterWidth(width, center);
  w->SetType(CMMwindowLevel::TypeCustom);
  tile->SetWindowLevel(w, nullptr, 1);
  w->Release();
}

// Calls f(view point, stored column, stored row) for every pixel of the
// tile's oriented image.
template <class F>
void forEachImagePixel(CIrc *tile, F f) {
  CImageOrientation inverse = tile->GetOrientationState();
  inverse.Invert();
  const int32_t w = tile->GetImageWidth(), h = tile->GetImageHeight();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      POINT p{x, y};
      tile->ImageToView(p);
      int32_t sx = x, sy = y;
      inverse.MapCoordinates(sx, sy, w, h, true);
      f(p, sx, sy);
    }
}

}  // namespace irctest
