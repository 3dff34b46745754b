// Axial frames whose sort values a test sets, in an image that owns them:
// the mosaic grid's suite and its benchmark share them.
#pragma once

#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"

namespace gridfakes {

// An axial frame whose sort values the test sets.
class GridFrame : public CMMframe {
 public:
  // Of the answers below, only the image number and the sort number vary; the rest are constants,
  // so tests tell frames apart by those two and by the position SetZ gives.
  explicit GridFrame(CMMlistFrame *owner) : CMMframe(owner) {}
  int32_t GetColumns() override { return 4; }
  int32_t GetRows() override { return 4; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return 1; }
  float GetSpacingY() override { return 1; }
  float GetAspectRatio() override { return 1; }
  float GetSpacingBetweenSlices() override { return 0; }
  float GetSliceThickness() override { return 0; }
  int32_t HasCalibratedSpacing() override { return 0; }
  int32_t GetStoredMin() override { return 0; }
  int32_t GetStoredMax() override { return 100; }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 100; }
  int32_t GetPixelRepresentation() override { return 0; }
  int32_t GetBitsStored() override { return 16; }
  char GetElementType() override { return 'S'; }
  int32_t GetBitsAllocated() override { return 16; }
  int32_t GetPhotometric() override { return MM_PHOTOMETRIC_MONOCHROME2; }
  // No pixels stand behind the frame, although IsFrameValid and IsFrameLoaded both answer 1.
  GPobject *GetPixelImage() override { return nullptr; }
  void FreePixelImage() override {}
  GPobject *GetOverlayImage(DCODpresentationState *) override { return nullptr; }
  void FreeOverlayImage() override {}
  int32_t IsFrameValid() override { return 1; }
  int32_t IsFrameLoaded() override { return 1; }
  uint32_t GetImageNumber() override { return imageNumber; }
  uint64_t GetSortNumber() override { return sortNumber; }
  int32_t GetMainAxis() override { return MM_AXIS_AXIAL; }

  // x and y stay 0, so frames differ along z only, in keeping with the axial main axis reported
  // above.
  void SetZ(float z) { SetPosition(new MMvec3{0, 0, z}); }
  // GetSortNumber returns 64 bits but the field holds 32, so a test can't set a sort value above
  // 4294967295.
  uint32_t imageNumber = 0, sortNumber = 0;
};

class GridImage : public CMMimage {
 public:
  int32_t IsLossy() override { return 0; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return int32_t(GetCount()); }
  int32_t GetAvailableFrameCount() override { return int32_t(GetCount()); }
  // The range of -50 to 250 is wider than the 0 to 100 a frame reports, so a result shows which of
  // the two was read.
  double GetMinValue() override { return -50; }
  double GetMaxValue() override { return 250; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  // The frame gets its values before it joins the list, so it is never in the list half set.
  // Add(5, 2, 9) appends a frame at (0, 0, 5) with image number 2 and sort number 9. The returned
  // pointer is for further changes by the test, not for deleting.
  GridFrame *Add(float z, uint32_t image, uint32_t sort) {
    auto *f = new GridFrame(this);
    f->SetZ(z);
    f->imageNumber = image;
    f->sortNumber = sort;
    AddTail(f);
    return f;
  }
};

}  // namespace gridfakes
