#include <random>
#include <vector>

#include "gp_object_util.h"

using namespace gpt;

namespace {

class GProiTest : public ObjectTest {};

// A mask object of the given rows (or one row for a 1-D mask).
GPobject* maskObject(std::vector<std::vector<int>> rows, bool oneD = false, int type = GP_C) {
  const int w = int(rows[0].size()), h = int(rows.size());
  GPobject* m = oneD ? object(GP_KIND_IMAGE, type, {w}, false)
                     : object(GP_KIND_IMAGE, type, {w, h}, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(m->array, y * w + x, rows[size_t(y)][size_t(x)]);
  return m;
}

GPobject* regionFrom(GPobject* mask) {
  GPobject* roi = GPnewObject(GP_KIND_ROI, "RoiGP");
  EXPECT_EQ(GProiFromMask(mask, roi), 0);
  return roi;
}

struct RunSpan { int x0, y0, x1, y1; };

// The runs of region frame i, as (start, end) corners.
std::vector<RunSpan> runsOf(GPobject* roi, int i = 0) {
  GParray* rf = frameOf(roi->array, i);
  std::vector<RunSpan> r;
  GParray* starts = frameOf(rf, 0);
  GParray* ends = frameOf(rf, 1);
  if (!starts) return r;
  for (int k = 0; k < starts->dims[0]; ++k) {
    GParray* s = frameOf(starts, k);
    GParray* e = frameOf(ends, k);
    const bool two = s->dims[0] > 1;
    r.push_back({int(get(s, 0)), two ? int(get(s, 1)) : 0, int(get(e, 0)), two ? int(get(e, 1)) : 0});
  }
  return r;
}

bool operator==(const RunSpan& a, const RunSpan& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

const std::vector<std::vector<int>> kExample = {{0, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};

}  // namespace

TEST_F(GProiTest, RunsFromMasks) {
  struct Case {
    std::vector<std::vector<int>> rows;
    bool oneD;
    int status;
    std::vector<RunSpan> runs;
  } cases[] = {
      {kExample, false, 0, {{1, 0, 2, 0}, {0, 2, 3, 2}}},
      {{{0, 0, 1, 1}, {1, 1, 0, 0}}, false, 0, {{2, 0, 3, 0}, {0, 1, 1, 1}}},
      {{{1, 0, 0, 0}}, true, 0, {{0, 0, 0, 0}}},
      // Fine masks: as many runs as half the elements, or more, are valid.
      {{{1, 0, 1, 0}}, true, 0, {{0, 0, 0, 0}, {2, 0, 2, 0}}},
      {{{1, 0, 1}, {0, 1, 0}}, false, 0, {{0, 0, 0, 0}, {2, 0, 2, 0}, {1, 1, 1, 1}}},
      {{{0, 1, 1, 0}, {0, 1, 1, 0}}, false, 0, {{1, 0, 2, 0}, {1, 1, 2, 1}}},  // 2 wide
      {{{0}}, false, 0, {}},
      {{{1}}, false, 0, {{0, 0, 0, 0}}},
      {{{1}}, true, 0, {{0, 0, 0, 0}}},
      {{{0, 0, 0}, {0, 0, 0}}, false, 0, {}},
  };
  for (auto& c : cases) {
    OwnedObject mask(maskObject(c.rows, c.oneD));
    OwnedObject roi(GPnewObject(GP_KIND_ROI, "RoiGP"));
    ASSERT_EQ(GProiFromMask(mask, roi), c.status);
    if (c.status == 0) {
      EXPECT_EQ(runsOf(roi), c.runs);
      GParray* dimsV = frameOf(frameOf(roi->array, 0), 2);
      EXPECT_EQ(dimsV->type, GP_I);
      EXPECT_EQ(get(dimsV, 0), double(c.rows[0].size()));
      EXPECT_EQ(GPgetDimCount(roi), c.oneD ? 1 : 2);
    } else {
      // Only what was made goes: the region is still registered, empty.
      EXPECT_EQ(GPfindObject(roi->name, GP_KIND_ROI), roi);
      EXPECT_EQ(roi->array, nullptr);
      EXPECT_NE(roi->flags & GP_UNALLOCATED, 0u);
    }
    EXPECT_EQ(GPfreeObject(roi.release()), 0);
    EXPECT_EQ(GPfreeObject(mask.release()), 0);
  }
}

TEST_F(GProiTest, MaskConversionFramesAndRefusals) {
  // A mask of another type counts where its value converted to 8 bits is
  // not 0; frames become frames.
  OwnedObject s(frames(GP_KIND_IMAGE, {make(GP_S, {4, 1}), make(GP_S, {4, 1})}));
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) put(frameOf(s->array, i), k, 0);
  put(frameOf(s->array, 0), 0, 300);
  put(frameOf(s->array, 1), 1, 256);
  put(frameOf(s->array, 1), 3, 257);
  OwnedObject roi(regionFrom(s));
  EXPECT_EQ(GPgetFrameCount(roi), 2);
  EXPECT_EQ(runsOf(roi, 0), (std::vector<RunSpan>{{0, 0, 0, 0}}));
  EXPECT_EQ(runsOf(roi, 1), (std::vector<RunSpan>{{3, 0, 3, 0}}));
  // Refusals.
  OwnedObject again(GPnewObject(GP_KIND_ROI, "RoiGP"));
  EXPECT_EQ(GProiFromMask(s, roi), GP_E_BADARG);   // already filled
  EXPECT_EQ(GProiFromMask(s, s), GP_ST_NOTROI);
  EXPECT_EQ(GProiFromMask(nullptr, again), GP_E_BADARG);
  OwnedObject vol(object(GP_KIND_IMAGE, GP_C, {2, 2, 2}));
  EXPECT_EQ(GProiFromMask(vol, again), GP_E_DIMS);
  EXPECT_EQ(again->array, nullptr);
}

TEST_F(GProiTest, PixelsAreViewsOfTheImage) {
  OwnedObject mask(maskObject(kExample));
  OwnedObject roi(regionFrom(mask));
  OwnedObject img(object(GP_KIND_IMAGE, GP_s, {4, 3}));
  OwnedObject pix(GPgetRoiPixels(img, roi));
  ASSERT_NE(pix, nullptr);
  EXPECT_EQ(GPlastError, 0);
  EXPECT_EQ(GPgetSelectedFrameCount(pix), 2);
  EXPECT_EQ(pix->flags & GP_DERIVED, 0u);
  GParray* v = pix->array;
  EXPECT_EQ(frameOf(v, 0)->dims[0], 2);
  EXPECT_EQ(frameOf(v, 1)->dims[0], 4);
  EXPECT_EQ(frameOf(v, 0)->data, static_cast<int16_t*>(img->array->data) + 1);
  // Statistics over the region read the image in place.
  OwnedObject mom(object(GP_KIND_VECTOR, GP_d, {3}, false));
  ASSERT_EQ(GPmoments(pix, mom), 0);
  EXPECT_EQ(get(mom->array, 0), 6);
  EXPECT_EQ(get(mom->array, 1), 2 + 3 + 9 + 10 + 11 + 12);
  // Writing into the pixel set writes exactly the region's pixels.
  OwnedObject zero(object(GP_KIND_SCALAR, GP_d, {1}, false));
  put(zero->array, 0, 0);
  ASSERT_EQ(GPfillConstant(zero, pix), 0);
  const double want[] = {1, 0, 0, 4, 5, 6, 7, 8, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(get(img->array, i), want[i]) << i;
  // Freeing the pixel set leaves the pixels.
  EXPECT_EQ(GPfreeObject(pix.release()), 0);
  EXPECT_EQ(img->childCount, 0);
  EXPECT_EQ(get(img->array, 4), 5);
}

TEST_F(GProiTest, PixelsPairFramesAndRefuse) {
  OwnedObject mask(maskObject(kExample));
  OwnedObject roi(regionFrom(mask));
  // Three image frames against one region frame: each frame paired with it.
  OwnedObject img3(
      frames(GP_KIND_IMAGE, {make(GP_C, {4, 3}), make(GP_C, {4, 3}), make(GP_C, {4, 3})}));
  for (int i = 0; i < 3; ++i) fillSeq(frameOf(img3->array, i), 20 * i);
  OwnedObject pix(GPgetRoiPixels(img3, roi));
  ASSERT_NE(pix, nullptr);
  EXPECT_EQ(GPgetSelectedFrameCount(pix), 3);
  OwnedObject mom(object(GP_KIND_VECTOR, GP_d, {2}, false));
  ASSERT_EQ(GPmoments(pix, mom), 0);
  EXPECT_EQ(get(mom->array, 0), 18);
  EXPECT_EQ(get(mom->array, 1), 3 * 41 + 20 * 6 * 3);
  EXPECT_EQ(GPfreeObject(pix.release()), 0);
  // Against a region of two frames: unpaired.
  OwnedObject twoMasks(frames(GP_KIND_IMAGE, {make(GP_C, {4, 3}), make(GP_C, {4, 3})}));
  for (int i = 0; i < 2; ++i) fillSeq(frameOf(twoMasks->array, i), 0);
  OwnedObject roi2(regionFrom(twoMasks));
  EXPECT_EQ(GPgetRoiPixels(img3, roi2), nullptr);
  EXPECT_EQ(GPlastError, GP_ST_FRAMES);
  // A region frame without runs gives an empty frame vector.
  OwnedObject blank(maskObject({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  OwnedObject none(regionFrom(blank));
  OwnedObject img(object(GP_KIND_IMAGE, GP_C, {4, 3}));
  OwnedObject empty(GPgetRoiPixels(img, none));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->array->type, GP_p);
  EXPECT_EQ(empty->array->dims[0], 0);
  OwnedObject zero(object(GP_KIND_SCALAR, GP_d, {1}, false));
  put(zero->array, 0, 0);
  EXPECT_EQ(GPfillConstant(zero, empty), 0);
  EXPECT_EQ(get(img->array, 0), 1);
  // Moments of no pixel are a valid answer: count 0, sum 0.
  OwnedObject m0(object(GP_KIND_VECTOR, GP_d, {2}, false));
  ASSERT_EQ(GPmoments(empty, m0), 0);
  EXPECT_EQ(get(m0->array, 0), 0);
  EXPECT_EQ(get(m0->array, 1), 0);
  EXPECT_EQ(GPfreeObject(m0.release()), 0);
  EXPECT_EQ(GPfreeObject(empty.release()), 0);
  // Refusals.
  EXPECT_EQ(GPgetRoiPixels(nullptr, roi), nullptr);
  EXPECT_EQ(GPlastError, GP_ST_NOTFOUND);
  EXPECT_EQ(GPgetRoiPixels(img, img), nullptr);
  EXPECT_EQ(GPlastError, GP_ST_NOTROI);
  OwnedObject line(object(GP_KIND_IMAGE, GP_C, {12}));
  EXPECT_EQ(GPgetRoiPixels(line, roi), nullptr);
  EXPECT_EQ(GPlastError, GP_E_SHAPE);
}

TEST_F(GProiTest, PixelsOfAnImageOfAnotherSize) {
  // The region is resampled by nearest neighbour to the image; the region
  // object keeps its own runs.
  OwnedObject mask(maskObject(kExample));
  OwnedObject roi(regionFrom(mask));
  OwnedObject img(object(GP_KIND_IMAGE, GP_C, {8, 6}));
  OwnedObject pix(GPgetRoiPixels(img, roi));
  ASSERT_NE(pix, nullptr) << GPlastError;
  EXPECT_EQ(GPlastError, 0);
  // Each region pixel became a 2 x 2 block: rows 0, 1 at x 2..5 and rows 4, 5.
  EXPECT_EQ(GPgetSelectedFrameCount(pix), 4);
  OwnedObject mom(object(GP_KIND_VECTOR, GP_d, {2}, false));
  ASSERT_EQ(GPmoments(pix, mom), 0);
  EXPECT_EQ(get(mom->array, 0), 24);
  EXPECT_EQ(get(mom->array, 1), (3 + 6) * 2 + (11 + 14) * 2 + (33 + 48) * 8);  // sums of runs
  EXPECT_EQ(GPfreeObject(pix.release()), 0);
  EXPECT_EQ(GPfreeObject(mom.release()), 0);
  EXPECT_EQ(runsOf(roi), (std::vector<RunSpan>{{1, 0, 2, 0}, {0, 2, 3, 2}}));
  EXPECT_EQ(roi->childCount, 0);
}

TEST_F(GProiTest, ResampleRebuildsOrRollsBack) {
  OwnedObject mask(maskObject(kExample));
  OwnedObject src(regionFrom(mask));
  // Same sizes: every destination frame receives the source's runs.
  OwnedObject dst(GPnewObject(GP_KIND_ROI, "RoiGP"));
  ASSERT_EQ(GPallocObject(dst, 4, 3, 0, 2, 'l', 0), 0);
  ASSERT_EQ(GProiResample(src, dst), 0);
  const std::vector<RunSpan> want = {{1, 0, 2, 0}, {0, 2, 3, 2}};
  EXPECT_EQ(runsOf(dst, 0), want);
  EXPECT_EQ(runsOf(dst, 1), want);
  // Frames that already have runs are refused: with frame 1 holding runs,
  // frame 0 is rebuilt, then left without runs again.
  OwnedObject dst2(GPnewObject(GP_KIND_ROI, "RoiGP"));
  ASSERT_EQ(GPallocObject(dst2, 4, 3, 0, 2, 'l', 0), 0);
  GParray** f1 = frameOf(dst2->array, 1)->GetFrames();
  for (int part = 0; part < 2; ++part) {
    f1[part] = new GParray;
    f1[part]->InitFrames(1);
    f1[part]->GetFrames()[0] = make(GP_l, {2});
  }
  EXPECT_EQ(GProiResample(src, dst2), GP_ST_HASRUNS);
  EXPECT_TRUE(runsOf(dst2, 0).empty());
  EXPECT_EQ(runsOf(dst2, 1).size(), 1u);
  // Refusals.
  OwnedObject fresh(GPnewObject(GP_KIND_ROI, "RoiGP"));
  EXPECT_EQ(GProiResample(src, fresh), GP_E_BADARG);  // nothing allocated yet
  EXPECT_EQ(GProiResample(src, mask), GP_ST_NOTROI);
  EXPECT_EQ(GProiResample(nullptr, dst), GP_E_BADARG);
  OwnedObject line(GPnewObject(GP_KIND_ROI, "RoiGP"));
  ASSERT_EQ(GPallocObject(line, 12, 0, 0, 1, 'l', 0), 0);
  EXPECT_EQ(GProiResample(src, line), GP_E_SHAPE);
  EXPECT_EQ(src->childCount, 0);
}

TEST_F(GProiTest, ExtremaInsideARegion) {
  OwnedObject mask(maskObject(kExample));
  OwnedObject roi(regionFrom(mask));
  OwnedObject img(object(GP_KIND_IMAGE, GP_s, {4, 3}));
  const double v[] = {-9, 5, 2, 70, -50, 60, 8, 80, 3, 4, 9, 1};
  for (int i = 0; i < 12; ++i) put(img->array, i, v[i]);
  OwnedObject mm(object(GP_KIND_VECTOR, GP_d, {2}, false));
  OwnedObject lo(object(GP_KIND_VECTOR, GP_l, {2}, false));
  OwnedObject hi(object(GP_KIND_VECTOR, GP_l, {2}, false));
  // Inside: 5 2 / 3 4 9 1 -> minimum 1 at (4, 3), maximum 9 at (3, 3), 1-based.
  ASSERT_EQ(GPextrema(img, mm, lo, hi, roi), 0);
  EXPECT_EQ(get(mm->array, 0), 1);
  EXPECT_EQ(get(mm->array, 1), 9);
  EXPECT_EQ(get(lo->array, 0), 4);
  EXPECT_EQ(get(lo->array, 1), 3);
  EXPECT_EQ(get(hi->array, 0), 3);
  EXPECT_EQ(get(hi->array, 1), 3);
  // Frame by frame over a three-frame image, one result frame each.
  OwnedObject img3(
      frames(GP_KIND_IMAGE, {make(GP_s, {4, 3}), make(GP_s, {4, 3}), make(GP_s, {4, 3})}));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 12; ++k) put(frameOf(img3->array, i), k, v[k] * (i + 1));
  OwnedObject mm3(frames(GP_KIND_VECTOR, {make(GP_d, {2}), make(GP_d, {2}), make(GP_d, {2})}));
  ASSERT_EQ(GPextrema(img3, mm3, nullptr, nullptr, roi), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(frameOf(mm3->array, i), 1), 9 * (i + 1));
  // A region without pixels: the no-pixel status, outputs untouched.
  OwnedObject blank(maskObject({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  OwnedObject none(regionFrom(blank));
  EXPECT_EQ(GPextrema(img, mm, lo, hi, none), GP_ST_NOPIXEL);
  EXPECT_EQ(get(mm->array, 1), 9);
  EXPECT_EQ(get(lo->array, 0), 4);
  // Several region frames against one image frame cannot be paired.
  OwnedObject twoMasks(frames(GP_KIND_IMAGE, {make(GP_C, {4, 3}), make(GP_C, {4, 3})}));
  for (int i = 0; i < 2; ++i) fillSeq(frameOf(twoMasks->array, i), 0);
  OwnedObject seq(regionFrom(twoMasks));
  EXPECT_EQ(GPextremaInRoi(img, mm, nullptr, nullptr, seq), GP_ST_FRAMES);
  OwnedObject bare(GPnewObject(GP_KIND_ROI, "Bare"));
  EXPECT_EQ(GPextremaInRoi(img, mm, nullptr, nullptr, bare), GP_E_OBJNOARRAY);
  EXPECT_EQ(img->childCount, 0);
}

// Random masks: the pixel set of the region made from a mask covers exactly
// the mask's set elements, however fine the mask.
TEST_F(GProiTest, RandomMasksSelectTheirElements) {
  std::mt19937 rng(3);
  int filled = 0;
  for (int round = 0; round < 200; ++round) {
    const bool oneD = rng() % 4 == 0;
    const int w = 1 + int(rng() % 9), h = oneD ? 1 : 1 + int(rng() % 6);
    const int density = 1 + int(rng() % 4);
    std::vector<std::vector<int>> rows(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
    for (auto& r : rows)
      for (auto& x : r) x = rng() % 5 < unsigned(density) ? 1 : 0;
    OwnedObject mask(maskObject(rows, oneD));
    OwnedObject roi(GPnewObject(GP_KIND_ROI, "RoiGP"));
    const int st = GProiFromMask(mask, roi);
    EXPECT_EQ(st, 0) << round;
    if (!st) {
      OwnedObject img(oneD ? object(GP_KIND_IMAGE, GP_S, {w})
                           : object(GP_KIND_IMAGE, GP_S, {w, h}));
      OwnedObject pix(GPgetRoiPixels(img, roi));
      ASSERT_NE(pix, nullptr) << round << " " << GPlastError;
      OwnedObject zero(object(GP_KIND_SCALAR, GP_d, {1}, false));
      put(zero->array, 0, 0);
      ASSERT_EQ(GPfillConstant(zero, pix), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(get(img->array, y * w + x), rows[size_t(y)][size_t(x)] ? 0 : y * w + x + 1)
              << round << " at " << x << "," << y;
      ++filled;
    }
    EXPECT_EQ(GPfreeObject(roi.release()), 0);
    EXPECT_EQ(GPfreeObject(mask.release()), 0);
  }
  EXPECT_EQ(filled, 200);
}
