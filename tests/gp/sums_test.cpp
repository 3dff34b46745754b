// True sums over whole 4096 x 4096 frames of every element kind, against
// exact sums computed here in 128-bit integers, and the region statistics
// the viewer forms from them: the mean from N and the sum, the standard
// deviation from a second pass over the deviations from that mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gp_object_util.h"

using namespace gpt;

namespace {

constexpr int kSide = 4096;
constexpr int64_t kCount = int64_t(kSide) * kSide;
// Random frames repeat a tile of this many rows: the kernel still reads
// every element, the reference sums the tile once.
constexpr int kTileRows = 16;

// Every frame is a view of one buffer big enough for a frame of doubles,
// made once for the suite.
class GPsums : public ObjectTest {
 protected:
  static void SetUpTestSuite() { buffer = new uint64_t[size_t(kCount)]; }
  static void TearDownTestSuite() {
    delete[] buffer;
    buffer = nullptr;
  }
  // A 4096 x 4096 array of the type over the buffer.
  static GParray *frame(int type) {
    const int32_t dims[2] = {kSide, kSide};
    GParray *a = new GParray(2, dims, type);
    a->AttachData(buffer);
    return a;
  }
  static uint64_t *buffer;
};
uint64_t *GPsums::buffer = nullptr;

// Repeats the first kTileRows rows over the whole frame.
void repeatTile(GParray *a) {
  const size_t tile = size_t(kSide) * kTileRows * size_t(widthOf(a->type));
  uint8_t *p = static_cast<uint8_t *>(a->data);
  for (int r = kTileRows; r < kSide; r += kTileRows) std::memcpy(p + tile / kTileRows * r, p, tile);
}

// Every element v, as put stores it.
void fillWith(GParray *a, double v) {
  put(a, 0, v);
  const size_t w = size_t(widthOf(a->type));
  uint8_t *p = static_cast<uint8_t *>(a->data);
  for (int64_t i = 1; i < int64_t(kSide) * kTileRows; ++i) std::memcpy(p + i * w, p, w);
  repeatTile(a);
}

// [N, sum x, sum x^2] of the frame.
std::vector<double> moments3(GParray *a) {
  OwnedArray out(make(GP_d, {3}));
  EXPECT_EQ(evalInto(out, GPmakeMomentsNode(a)), 0);
  return {get(out, 0), get(out, 1), get(out, 2)};
}

}  // namespace

// A constant frame of each kind: sum x = N x and sum x^2 = N x^2 exactly
// (N is a power of two, so both are doubles), and the mean is the value.
// 1000 in l, L and f once had the means -24, 232 and 1023.03. (A double
// of 53 significant bits, as 0.1, is summed to within a few roundings.)
TEST_F(GPsums, ConstantFramesOfEveryKind) {
  struct Case {
    int type;
    double v;
  } cases[] = {{GP_l, 1000},          {GP_L, 1000},    {GP_f, 1000},        {GP_S, 65535},
               {GP_C, 255},           {GP_c, -128},    {GP_s, -32768},      {GP_I, 4294967295.0},
               {GP_i, -2147483648.0}, {GP_d, -1234.5}, {GP_f, double(0.1f)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, GP_TYPE_LETTERS[c.type]) + " " + std::to_string(c.v));
    OwnedArray a(frame(c.type));
    fillWith(a, c.v);
    const std::vector<double> m = moments3(a);
    EXPECT_EQ(m[0], double(kCount));
    EXPECT_EQ(m[1], c.v * double(kCount));
    EXPECT_EQ(m[2], (c.v * c.v) * double(kCount));
    EXPECT_EQ(m[1] / m[0], c.v);
  }
}

// Random frames of every kind: integer kinds over their whole range, whose
// sums of squares pass 2^64 for the 32-bit kinds; floating kinds as
// multiples of 2^-8 below 2^12, whose exact sums are integers scaled.
TEST_F(GPsums, RandomFramesOfEveryKindAgainstExactSums) {
  std::mt19937_64 rng(69);
  for (int t : {GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C}) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray a(frame(t));
    __int128 s1 = 0, s2 = 0;  // over one tile; floating kinds in units of 2^-8
    for (int64_t i = 0; i < int64_t(kSide) * kTileRows; ++i) {
      const uint64_t bits = rng();
      int64_t v;
      if (t == GP_d || t == GP_f) {
        v = int64_t(bits % (int64_t(1) << 21)) - (int64_t(1) << 20);
        put(a, i, std::ldexp(double(v), -8));
      } else {
        std::memcpy(static_cast<uint8_t *>(a->data) + i * widthOf(t), &bits, size_t(widthOf(t)));
        v = int64_t(get(a, i));
      }
      s1 += v;
      s2 += __int128(v) * v;
    }
    repeatTile(a);
    const int tiles = kSide / kTileRows;
    const int scale = t == GP_d || t == GP_f ? 8 : 0;
    const std::vector<double> m = moments3(a);
    EXPECT_EQ(m[0], double(kCount));
    EXPECT_EQ(m[1], std::ldexp(double(s1 * tiles), -scale));
    EXPECT_EQ(m[2], std::ldexp(double(s2 * tiles), -2 * scale));
  }
}

namespace {

// The viewer's region statistics over the pixels of image inside roi (the
// whole image when roi is null): N and the sum, their mean, then the sum of
// squared deviations over image - mean, and the sample standard deviation.
struct Stats {
  double n = 0, sum = 0, mean = 0, m2 = 0, sd = 0;
};

Stats regionStats(GPobject *image, GPobject *roi) {
  Stats s;
  const int w = GPgetWidth(image), h = GPgetHeight(image);
  OwnedObject pix(roi ? GPgetRoiPixels(image, roi) : nullptr);
  OwnedObject first(object(GP_KIND_VECTOR, GP_d, {2}, false));
  EXPECT_EQ(GPmoments(roi ? pix.get() : image, first), 0);
  s.n = get(first->array, 0);
  s.sum = get(first->array, 1);
  s.mean = s.n >= 1 ? s.sum / s.n : 0;
  OwnedObject mean(object(GP_KIND_VECTOR, GP_d, {1}, false));
  put(mean->array, 0, s.mean);
  OwnedObject dev(object(GP_KIND_IMAGE, GP_d, {w, h}, false));
  EXPECT_EQ(GPsubtract(image, mean, dev), 0);
  OwnedObject devPix(roi ? GPgetRoiPixels(dev, roi) : nullptr);
  OwnedObject second(object(GP_KIND_VECTOR, GP_d, {3}, false));
  EXPECT_EQ(GPmoments(roi ? devPix.get() : dev.get(), second), 0);
  s.m2 = get(second->array, 2);
  s.sd = s.n > 1 && s.m2 >= 0 ? std::sqrt(s.m2 / (s.n - 1)) : 0;
  return s;
}

}  // namespace

// Regions of a small image, as the viewer measures them: a constant region
// inside varied pixels has a standard deviation of 0 (the one-pass formula
// on the sums gave -0.875 for 65535 in a 16-bit image and -1540 for 1000 in
// a float one); a varied region has its true sum of squared deviations,
// never below 0.
TEST_F(GPsums, RegionStatistics) {
  const int w = 300, h = 200;
  struct Case {
    int type;
    double inside, lo, hi;  // the constant, and the range of the others
  } cases[] = {{GP_S, 65535, 0, 65535},
               {GP_f, 1000, -1e6, 1e6},
               {GP_l, 2147483000, -2147483648.0, 2147483647.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(GP_TYPE_LETTERS[c.type]);
    OwnedObject img(object(GP_KIND_IMAGE, c.type, {w, h}, false));
    OwnedObject mask(object(GP_KIND_IMAGE, GP_C, {w, h}, false));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> other(c.lo, c.hi);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = (x - 150) * (x - 150) + (y - 100) * (y - 100) < 70 * 70;
        const double v = c.type == GP_f ? other(rng) : std::floor(other(rng));
        put(img->array, y * w + x, inside ? c.inside : v);
        put(mask->array, y * w + x, inside ? 1 : 0);
      }
    OwnedObject roi(GPnewObject(GP_KIND_ROI, "RoiGP"));
    ASSERT_EQ(GProiFromMask(mask, roi), 0);
    Stats s = regionStats(img, roi);
    EXPECT_GT(s.n, 15000);
    EXPECT_EQ(s.mean, c.inside);
    EXPECT_EQ(s.m2, 0);
    EXPECT_EQ(s.sd, 0);

    // Outside the disc.
    for (int64_t i = 0; i < int64_t(w) * h; ++i) put(mask->array, i, get(mask->array, i) ? 0 : 1);
    OwnedObject outside(GPnewObject(GP_KIND_ROI, "RoiGP"));
    ASSERT_EQ(GProiFromMask(mask, outside), 0);
    s = regionStats(img, outside);
    long double m2 = 0, n = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i)
      if (get(mask->array, i)) {
        const double d = get(img->array, i) - s.mean;
        m2 += (long double)(d * d);
        n += 1;
      }
    EXPECT_EQ(s.n, double(n));
    EXPECT_GT(s.m2, 0);
    EXPECT_NEAR(s.m2, double(m2), std::ldexp(double(m2), -50));
  }
}
