// The frame model: vectors and main axes, orientations, the frame sort keys,
// regular stacks, the nearest slice, spacing and geometry, shared modality
// LUTs and window presets, ownership of frames by their list, extrema.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gp/GPobject.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMwlPresets.h"

namespace {

// Unit axes, so expected normals can be worked out by hand: kX cross kY is +z, kY cross kZ is +x,
// kX cross kZ is -y.
const MMvec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

class TestImage;

// A frame whose answers the test sets.
class TestFrame : public CMMframe {
 public:
  explicit TestFrame(CMMlistFrame *owner) : CMMframe(owner) {}
  int32_t GetColumns() override { return columns; }
  int32_t GetRows() override { return rows; }
  int32_t ResetSpacing() override { return 0; }
  float GetSpacingX() override { return spacingX; }
  float GetSpacingY() override { return spacingY; }
  float GetAspectRatio() override { return spacingX / spacingY; }
  // Zero by default, which makes GetSliceSpacing fall back to the slice thickness; a test that
  // sets it gets this value instead.
  float GetSpacingBetweenSlices() override { return between; }
  float GetSliceThickness() override { return thickness; }
  int32_t HasCalibratedSpacing() override { return 1; }
  int32_t GetStoredMin() override { return 0; }
  int32_t GetStoredMax() override { return 0; }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t GetPixelRepresentation() override { return 0; }
  int32_t GetBitsStored() override { return 16; }
  char GetElementType() override { return type; }
  int32_t GetBitsAllocated() override { return 16; }
  int32_t GetPhotometric() override { return photometric; }
  // Builds a new engine image from the pixel values at each call, 2 by half their count, so six
  // values give 2 by 3. The count must be even, since the loop copies every value while the size
  // is halved. The frame remembers the last image alone, so FreePixelImage has to follow before
  // the next call. Without values the answer is null and nothing is allocated.
  GPobject *GetPixelImage() override {
    if (pixels.empty()) return nullptr;
    image = GPnewObject(GP_KIND_IMAGE, "Frame");
    GPallocObject(image, 2, int(pixels.size() / 2), 0, 1, 's', 0.0);
    auto *p = static_cast<int16_t *>(GPgetData(image));
    for (size_t i = 0; i < pixels.size(); ++i) p[i] = pixels[i];
    return image;
  }
  // Counts calls, even those that find no image, so a test can check that a reader gave the pixels
  // back. Clearing the pointer keeps a second call from freeing the same image twice.
  void FreePixelImage() override {
    if (image) GPfreeObject(image);
    image = nullptr;
    ++freed;
  }
  GPobject *GetOverlayImage(DCODpresentationState *) override { return nullptr; }
  void FreeOverlayImage() override {}
  int32_t IsFrameValid() override { return 1; }
  int32_t IsFrameLoaded() override { return 1; }
  uint32_t GetImageNumber() override { return imageNumber; }
  uint64_t GetSortNumber() override { return sortNumber; }

  // Column direction comes first, then row direction, as in the orientation's constructor. The
  // orientation is counted: the frame takes its own reference and the creating one is dropped
  // here. The position is a heap copy that is handed over to the frame, so the caller's vector may
  // be a temporary.
  void Place(const MMvec3 &column, const MMvec3 &row, MMvec3 position) {
    auto *o = new CMMimageOrientation(column, row);
    SetOrientation(o);
    o->Release();
    SetPosition(new MMvec3(position));
  }

  // The defaults describe frames of identical geometry, so a test changes just the value it is
  // about. With no spacing between slices, the slice spacing is the thickness, 2.
  int32_t columns = 512, rows = 512, photometric = 2;
  char type = 's';
  float spacingX = 0.5f, spacingY = 0.5f, between = 0, thickness = 2;
  uint32_t imageNumber = 0, sortNumber = 0;
  std::vector<int16_t> pixels;
  GPobject *image = nullptr;
  int freed = 0;
};

// An image that is its own frame list: both frame counts are the length of the list, so frames
// appear in them as soon as they are added.
class TestImage : public CMMimage {
 public:
  int32_t IsLossy() override { return 0; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return int32_t(GetCount()); }
  int32_t GetAvailableFrameCount() override { return int32_t(GetCount()); }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  // Makes the image the frame's owner and also links the frame into its list. These are two
  // separate relations: the owner decides who deletes the frame. The returned pointer is valid as
  // long as the image lives.
  TestFrame *Add() {
    auto *f = new TestFrame(this);
    AddTail(f);
    return f;
  }
  // Axial frames at these z positions.
  void AddAxial(const std::vector<float> &zs) {
    // Columns along x and rows along y give the normal +z, so the position along the normal is z
    // itself.
    for (float z : zs) Add()->Place(kX, kY, MMvec3{0, 0, z});
  }
};

TEST(FrameModel, VectorsAndMainAxes) {
  // The nines show that a call with a missing operand returns -8 and leaves the output as it was.
  MMvec3 out{9, 9, 9};
  EXPECT_EQ(MMvec3Cross(&kX, nullptr, &out), -8);
  EXPECT_EQ(out.x, 9);
  float dot = 7;
  EXPECT_EQ(MMvec3Dot(nullptr, &kX, &dot), -8);
  EXPECT_EQ(MMvec3Cross(&kX, &kY, &out), 0);
  EXPECT_EQ(out.z, 1);
  const MMvec3 a{1, 2, 3}, b{4, -5, 6};
  // 1*4 + 2*(-5) + 3*6 = 12.
  EXPECT_EQ(MMvec3Dot(&a, &b, &dot), 0);
  EXPECT_EQ(dot, 12);
  // The axis follows the largest component of first cross second, whatever its sign. The sixth row
  // gives (0, -1, -1), a tie that goes to axial; the seventh gives (-1, 0, 0), sagittal; the last
  // gives (0, 0.98, 0.2), coronal.
  struct Row {
    MMvec3 first, second;
    int32_t axis;
  } rows[] = {
      {kX, kY, MM_AXIS_AXIAL},          // normal z
      {kY, kZ, MM_AXIS_SAGITTAL},       // normal x
      {kX, kZ, MM_AXIS_CORONAL},        // normal -y
      {kX, kX, MM_AXIS_NONE},           // no normal
      {{1, 0, -1}, kY, MM_AXIS_AXIAL},  // |x| = |z| > |y|: axial
      {{0, 1, -1}, kX, MM_AXIS_AXIAL},  // |y| = |z| > |x|: axial
      {{0, 0.6f, 0.8f}, {0, 0.8f, -0.6f}, MM_AXIS_SAGITTAL},
      {{1, 0, 0}, {0, 0.2f, -0.98f}, MM_AXIS_CORONAL},
  };
  for (const Row &r : rows) EXPECT_EQ(MMgetMainAxis(r.first, r.second), r.axis);
}

TEST(FrameModel, OrientationsCompareAndGiveAxisCodes) {
  CMMimageOrientation axial(kY, kX), sagittal(kZ, kY);
  // A column tilted by 0.03 still counts as the same orientation and one tilted by 0.04 does not.
  // The latter is about 2.3 degrees, so IsSame is stricter than the 5 degree tolerance checked
  // below.
  CMMimageOrientation near(MMvec3{0.03f, 1, 0}, kX), far(MMvec3{0.04f, 1, 0}, kX);
  EXPECT_TRUE(axial.IsSame(&near));
  EXPECT_FALSE(axial.IsSame(&far));
  EXPECT_FALSE(axial.IsSame(nullptr));
  EXPECT_NEAR(axial.AngleTo(sagittal), M_PI / 2, 1e-6);
  EXPECT_NEAR(axial.AngleTo(axial), 0, 1e-6);
  EXPECT_NEAR(MMgetAngleTolerance(), 5 * 0.017453292519943295, 1e-12);
  // In the expected codes the magnitude names the patient axis (1 for z, 2 for x, 3 for y) and the
  // sign its direction. The inputs are column then row, but the codes are row then column.
  struct Row {
    MMvec3 column, row;
    int32_t axis, rowCode, columnCode;
  } rows[] = {
      {kY, kX, MM_AXIS_AXIAL, 2, 3},                    // rows along +x, columns along +y
      {kX, MMvec3{0, -1, 0}, MM_AXIS_AXIAL, -3, 2},     // rows along -y
      {MMvec3{0, 0, -1}, kY, MM_AXIS_SAGITTAL, 3, -1},  // rows along +y, columns along -z
      {MMvec3{0, 0, -1}, kX, MM_AXIS_CORONAL, 2, -1},   // rows along +x, columns along -z
      {kX, kX, MM_AXIS_NONE, 0, 0},
  };
  for (const Row &r : rows) {
    CMMimageOrientation o(r.column, r.row);
    // Starting from 9 proves that both codes are written even when there is no normal, where they
    // must become 0.
    int32_t rowCode = 9, columnCode = 9;
    EXPECT_EQ(o.GetAxisCodes(&rowCode, &columnCode), r.axis);
    EXPECT_EQ(rowCode, r.rowCode);
    EXPECT_EQ(columnCode, r.columnCode);
  }
}

TEST(FrameModel, SortKeys) {
  TestImage *image = new TestImage;
  TestFrame *a = image->Add(), *b = image->Add(), *s = image->Add();
  a->Place(kX, kY, MMvec3{0, 0, 10});
  b->Place(kX, kY, MMvec3{0, 0, 10.00005f});
  s->Place(kY, kZ, MMvec3{-50, 0, 0});  // sagittal
  a->sortNumber = 5, b->sortNumber = 7, s->sortNumber = 1;
  // Image numbers run against the sort numbers for a and b, so the expected sign tells which of
  // the two was compared.
  a->imageNumber = 3, b->imageNumber = 2, s->imageNumber = 3;
  a->SetIndex(1), b->SetIndex(2), s->SetIndex(2);
  // This frame keeps sort number 0, below a's 5. Ordering a before it by position therefore cannot
  // come from the sort number.
  TestFrame *c = image->Add();
  c->Place(kX, kY, MMvec3{0, 0, 12});
  // A negative order puts the first frame ahead. Missing frames go last, and an unknown key makes
  // frames equal. Equal image numbers, or positions 0.00005 apart, stay equal although the sort
  // numbers differ; the sort number decides a position key just when the orientations differ.
  struct Row {
    const char *what;
    CMMframe *first, *second;
    int32_t key, order;
  } rows[] = {
      {"sort number", a, b, MM_SORT_NUMBER, -1},
      {"sort number descending", a, b, MM_SORT_NUMBER_DESC, 1},
      {"image number", a, b, MM_SORT_IMAGE_NUMBER, 1},
      {"image number descending", a, b, MM_SORT_IMAGE_NUMBER_DESC, -1},
      {"image number equal", a, s, MM_SORT_IMAGE_NUMBER, 0},
      {"positions 0.00005 apart", a, b, MM_SORT_SLICE_POSITION, 0},
      {"positions 0.00005 apart, descending", a, b, MM_SORT_SLICE_POSITION_DESC, 0},
      {"position", a, c, MM_SORT_SLICE_POSITION, -1},
      {"position descending", a, c, MM_SORT_SLICE_POSITION_DESC, 1},
      {"axial against sagittal: sort number", a, s, MM_SORT_SLICE_POSITION, 1},
      {"axial against sagittal: sort number descending", a, s, MM_SORT_SLICE_POSITION_DESC, -1},
      {"sequence", a, b, MM_SORT_SEQUENCE, -1},
      {"sequence descending", a, b, MM_SORT_SEQUENCE_DESC, 1},
      {"key above 7", a, b, 8, 0},
      {"null first", nullptr, a, MM_SORT_NUMBER, 1},
      {"null second", a, nullptr, MM_SORT_NUMBER, -1},
      {"both null", nullptr, nullptr, MM_SORT_NUMBER, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(MMcompareFrames(r.first, r.second, r.key), r.order) << r.what;
  image->Release();
}

TEST(FrameModel, RegularStacks) {
  // The spacing is the mean gap after sorting by position: 10, 5, 0.04 gives (5 + 4.96) / 2 =
  // 4.98. Gaps that differ by 0.04 pass, by 0.2 they do not, and a gap of zero makes no stack.
  struct Row {
    const char *what;
    std::vector<float> zs;
    bool regular;
    float spacing;
  } rows[] = {
      {"gaps 5 and 4.8", {10, 5, 0.2f}, false, 0},
      {"gaps 5 and 4.96", {10, 5, 0.04f}, true, 4.98f},
      {"unsorted", {0, 10, 5, 15}, true, 5},
      {"one frame", {3}, false, 0},
      {"two frames on one place", {3, 3}, false, 0},
      {"negative positions", {-1.25f, -2.5f, 0}, true, 1.25f},
  };
  for (const Row &r : rows) {
    TestImage *image = new TestImage;
    image->AddAxial(r.zs);
    EXPECT_EQ(image->IsRegularStack(), r.regular ? 1 : 0) << r.what;
    // This must stop the test on failure, because the record is dereferenced below.
    ASSERT_EQ(image->GetStackRecord() != nullptr, r.regular) << r.what;
    if (r.regular) {
      EXPECT_EQ(image->GetStackRecord()->axis, MM_AXIS_AXIAL);
      EXPECT_FLOAT_EQ(image->GetStackRecord()->spacing, r.spacing) << r.what;
    }
    image->Release();
  }
  // A frame of another orientation, or without position, breaks the stack.
  TestImage *tilted = new TestImage;
  tilted->AddAxial({0, 1, 2});
  // The tilt is about 5.7 degrees, just over the 5 degree tolerance. Position 3 continues the even
  // spacing, so the orientation is what breaks the stack.
  tilted->Add()->Place(MMvec3{1, 0, 0.1f}, kY, MMvec3{0, 0, 3});
  EXPECT_EQ(tilted->IsRegularStack(), 0);
  tilted->Release();
  TestImage *lost = new TestImage;
  lost->AddAxial({0, 1});
  lost->Add()->SetPosition(nullptr);
  EXPECT_EQ(lost->IsRegularStack(), 0);
  lost->Release();
  // A regular stack of frames of unlike geometry is kept as a record, but
  // is not a regular stack.
  TestImage *mixed = new TestImage;
  mixed->AddAxial({0, 1, 2});
  static_cast<TestFrame *>(mixed->GetFrameAt(2))->rows = 256;
  EXPECT_EQ(mixed->IsRegularStack(), 0);
  // A record alone is thus no proof of a regular stack; callers have to go by the answer of
  // IsRegularStack.
  EXPECT_NE(mixed->GetStackRecord(), nullptr);
  mixed->Release();
}

TEST(FrameModel, SpacingAndGeometry) {
  TestImage *image = new TestImage;
  TestFrame *a = image->Add(), *b = image->Add();
  EXPECT_FLOAT_EQ(a->GetSliceSpacing(), 2);  // thickness without spacing between slices
  // The spacing between slices wins over the thickness. It stays set on this frame alone, yet the
  // row "same" below still expects like geometry, so slice spacing takes no part in that
  // comparison.
  a->between = 3;
  EXPECT_FLOAT_EQ(a->GetSliceSpacing(), 3);
  // Spacings may differ by x0 * x0 * 0.02 (0.005 for 0.5).
  struct Row {
    const char *what;
    float spacingX, spacingY;
    int32_t columns;
    char type;
    int32_t photometric;
    int32_t same;
  } rows[] = {
      {"same", 0.5f, 0.5f, 512, 's', 2, 1},        {"x within", 0.504f, 0.5f, 512, 's', 2, 1},
      {"x beyond", 0.506f, 0.5f, 512, 's', 2, 0},  {"y beyond", 0.5f, 0.494f, 512, 's', 2, 0},
      {"columns", 0.5f, 0.5f, 256, 's', 2, 0},     {"element type", 0.5f, 0.5f, 512, 'S', 2, 0},
      {"photometric", 0.5f, 0.5f, 512, 's', 1, 0},
  };
  for (const Row &r : rows) {
    // Every varied field is set again for each row, so no row inherits a difference from the one
    // before. The other frame keeps 0.5: 0.504 is 0.004 away and passes, 0.506 and 0.494 are 0.006
    // away and fail.
    b->spacingX = r.spacingX, b->spacingY = r.spacingY, b->columns = r.columns, b->type = r.type;
    b->photometric = r.photometric;
    EXPECT_EQ(image->HaveSameGeometry(), r.same) << r.what;
  }
  image->Release();
  TestImage *empty = new TestImage;
  // No frames means no common geometry, rather than a trivially true answer.
  EXPECT_EQ(empty->HaveSameGeometry(), 0);
  EXPECT_EQ(empty->Release(), 0);
}

TEST(FrameModel, NearestSlice) {
  TestImage *image = new TestImage;
  image->AddAxial({0, 2, 4, 6});
  image->Add()->Place(kY, kZ, MMvec3{3, 0, 0});  // a sagittal frame at x = 3
  image->Add();                                  // neither orientation nor position
  // GetNext moves the position on, so the loop has no step of its own. The thickness serves as
  // slice spacing here, the distance past which a value counts as beyond.
  for (POSITION p = image->GetHeadPosition(); p;)
    static_cast<TestFrame *>(image->GetNext(p))->thickness = 2;
  // A value past the spacing still finds the nearest frame and merely sets the flag: 9 lies 3 from
  // z = 6. Frames of another main axis are not considered, so a coronal search finds none.
  struct Row {
    float value;
    int32_t axis;
    int found;  // index, -1 for none
    int32_t beyond;
  } rows[] = {
      {3, MM_AXIS_AXIAL, 1, 0},  // 1 mm from z = 2 and z = 4: the first
      {4.2f, MM_AXIS_AXIAL, 2, 0}, {9, MM_AXIS_AXIAL, 3, 1},  // 3 mm beyond the last, spacing 2
      {-2, MM_AXIS_AXIAL, 0, 0},                              // exactly the spacing away
      {3, MM_AXIS_SAGITTAL, 4, 0}, {3, MM_AXIS_CORONAL, -1, 0}, {3, MM_AXIS_NONE, -1, 0},
  };
  for (const Row &r : rows) {
    // The 7 shows that the flag is written in every case, also when no frame is found.
    int32_t beyond = 7;
    CMMframe *found = image->FindNearestFrame(r.value, r.axis, &beyond);
    EXPECT_EQ(found, r.found < 0 ? nullptr : image->GetFrameAt(r.found))
        << r.value << " " << r.axis;
    EXPECT_EQ(beyond, r.beyond) << r.value << " " << r.axis;
  }
  image->Release();
}

TEST(FrameModel, SharedLutsPresetsAndOwnership) {
  TestImage *image = new TestImage;
  TestFrame *a = image->Add(), *b = image->Add();
  EXPECT_EQ(a->UsesModalityLut(), 0);
  CMMmodalityLut *lut = new CMMmodalityLut;
  a->SetModalityLut(lut);
  b->SetModalityLut(lut);
  // One reference from creation, one for each of the two frames, and this one make 4. The two
  // releases below drop the first and the last of these.
  EXPECT_EQ(lut->AddRef(), 4);
  lut->Release();
  lut->Release();  // the frames hold it now
  EXPECT_EQ(a->UsesModalityLut(), 1);
  EXPECT_EQ(a->GetModalityLut(), b->GetModalityLut());
  EXPECT_EQ(image->GetSameLut(), 1);
  image->SetSameLut(0);
  // Both frames still share one LUT at this point, so the answer is the flag that was set and is
  // not worked out from the frames.
  EXPECT_EQ(image->GetSameLut(), 0);
  // Window presets: the frame holds one reference; a replacement releases it.
  CMMwlPresetList *presets = new CMMwlPresetList;
  a->SetWindowPresets(presets);
  EXPECT_EQ(a->GetWindowPresets(), presets);
  a->SetWindowPresets(presets);  // the same list again keeps it alive
  // Creation, the frame and this call make 3: setting the same list twice must not leave a second
  // reference behind. Two releases then leave the frame's own.
  EXPECT_EQ(presets->AddRef(), 3);
  presets->Release();
  presets->Release();
  b->SetWindowPresets(new CMMwlPresetList);
  // Drops the creating reference through the getter, since no pointer was kept; the frame remains
  // the holder.
  b->GetWindowPresets()->Release();
  // The stored window starts without flag.
  CMMframeWindow *w = a->GetStoredWindow();
  // The getter hands out the frame's own window, not a copy, which is why the Set below is seen
  // through the next call.
  EXPECT_EQ(w, a->GetStoredWindow());
  EXPECT_EQ(w->m_flag, 0);
  EXPECT_EQ(w->m_width, -1.0f);
  w->Set(1, 400, 40);
  EXPECT_EQ(a->GetStoredWindow()->m_centre, 40);
  // Serial numbers count frames.
  EXPECT_EQ(b->GetSerialNumber(), a->GetSerialNumber() + 1);
  // Frames hold their image: their references are the image's.
  EXPECT_EQ(a->AddRef(), 2);
  EXPECT_EQ(image->GetRefCount(), 2);
  // Gives back the reference taken through the other frame. This works because the count belongs
  // to the image, not to the single frame.
  EXPECT_EQ(b->Release(), 1);
  // A frame of another list is only unlinked when the image goes.
  CMMlistFrame *other = new CMMlistFrame;
  // Owned by the other list from the start; being linked into the image as well does not change
  // that.
  TestFrame *foreign = new TestFrame(other);
  image->AddTail(foreign);
  other->AddTail(foreign);
  CMMunitList *units = new CMMunitList;
  units->units = {MM_UNIT_CT, MM_UNIT_COUNTS};
  image->SetUnitList(units);
  units->Release();
  // With several units in the list, the first one is the pixel unit.
  EXPECT_EQ(image->GetPixelUnit(), MM_UNIT_CT);
  image->Release();  // deletes a and b (ASan checks), keeps foreign
  // Reads the frame after the image is gone, so it also shows that the frame outlived it.
  // Releasing its owner comes last for that reason.
  EXPECT_EQ(foreign->GetOwner(), other);
  other->Release();
}

TEST(FrameModel, ExtremaThroughTheEngine) {
  TestImage *image = new TestImage;
  TestFrame *f = image->Add();
  double lo = 1, hi = 1;
  // The maximum is the first argument and the minimum the second. Without a pixel image the call
  // returns 0.
  EXPECT_EQ(f->GetExtrema(&hi, &lo), 0);  // no pixels
  f->pixels = {-5, 300, 7, 0, 12, -4};
  EXPECT_EQ(f->GetExtrema(&hi, &lo), 1);
  // The frame's own minimum and maximum answers are 0, so -5 and 300 can come from nothing but the
  // pixels.
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 300);
  // Covers both calls above: the pixel image was given back once in total.
  EXPECT_EQ(f->freed, 1);
  image->Release();
}

}  // namespace
