/*
 * Measures the pixels inside a drawn shape and words the result for display. The shape's region is
 * painted into an 8-bit mask, the mask becomes an engine ROI, and the engine's moments and extrema
 * over it give the count, sum, spread, minimum and maximum. A slope and intercept, a and b, then
 * turn these into displayed values; MMreadRescale supplies such a pair for a frame.
 * MMformatStatisticsText prints the lines that the configuration shows. The engine's function
 * table and the statistics lines are program-wide state.
 */
#include "viewer/interact/MMregionStats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/BAappConfig.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"
#include "graphics/GRcore.h"
#include "platform/mfc/afxgdi.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/model/MMsuv.h"
#include "viewer/model/MMtexts.h"

namespace {

// Names the engine objects are registered under.
constexpr char kMaskName[] = "GTOROIImageBuffer";
constexpr char kMomentsName[] = "MomentsGP";
constexpr char kRoiName[] = "RoiGP";
constexpr char kExtremaName[] = "ExtremaGP";
constexpr char kMinCoordName[] = "MinCoordGP";
constexpr char kMaxCoordName[] = "MaxCoordGP";

// The mask DIB: 8 bits, two colours, 100 pixels per centimetre.
constexpr int kMaskBits = 8;
constexpr int kMaskColours = 2;
constexpr LONG kMaskPixelsPerMetre = 100;
constexpr int kDibRowAlign = 4;

// Moments: count, sum, sum of squares; extrema: minimum first.
constexpr int kMomentCount = 3;
constexpr int kExtremaCount = 2;
constexpr int kCoordinateCount = 2;

constexpr char kValueFormat[] = "%.4g";
// Superscript two after the length unit of an area.
constexpr char kSquared[] = "\xC2\xB2";

const MMregionEngine kEngine = {GPnewObject, GPallocObject, GPgetRoiPixels,
                                GPmoments,   GPextrema,     GProiFromMask};
const MMregionEngine *gEngine = &kEngine;

// The image's frame selection, put back on every way out.
class SelectionKeeper {
 public:
  // The selection is a run of first and last frame numbers ended by -1: frames 1 to 3 and frame 5
  // are held as 1, 3, 5, 5, -1.
  explicit SelectionKeeper(GPobject *image) : m_image(image) {
    for (int i = 0; m_image->selection[i] != -1 && m_image->selection[i + 1] != -1; i += 2) {
      m_pairs.push_back(m_image->selection[i]);
      m_pairs.push_back(m_image->selection[i + 1]);
    }
  }
  ~SelectionKeeper() {
    size_t i = 0;
    for (; i < m_pairs.size(); ++i) m_image->selection[i] = m_pairs[i];
    m_image->selection[i] = -1;
    m_image->selection[i + 1] = -1;
  }
  SelectionKeeper(const SelectionKeeper &) = delete;
  SelectionKeeper &operator=(const SelectionKeeper &) = delete;

 private:
  GPobject *m_image;
  std::vector<int32_t> m_pairs;
};

// A new registered parameter vector of count doubles (one frame, 0).
GPownedObject newVector(const char *name, int count) {
  GPownedObject v(gEngine->newObject(GP_KIND_VECTOR, name));
  // An object whose array can't be allocated is dropped, so callers need only test for null.
  if (v && gEngine->allocObject(v.get(), count, 0, 0, 1, 'd', 0.0) != 0) v.reset();
  return v;
}

const double *doublesOf(GPobject *v) { return static_cast<const double *>(GPgetData(v)); }

// The mask's DC and DIB section, deleted with it.
struct MaskDib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t *bits = nullptr;
  ~MaskDib() {
    // A bitmap still selected into a DC can't be deleted, so the old one goes back first.
    if (dc && previous) SelectObject(dc, previous);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

// A top-down 8-bit DIB of stride x height, black 0 and white 1, selected
// into a memory DC; false on any GDI failure.
bool makeMaskDib(MaskDib &dib, int32_t stride, int32_t height) {
  // BITMAPINFO declares room for one colour and the mask needs two: 40 + 2 * 4 = 48 bytes.
  const size_t size = sizeof(BITMAPINFOHEADER) + kMaskColours * sizeof(RGBQUAD);
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[size]());
  if (!memory) return false;
  auto *info = reinterpret_cast<BITMAPINFO *>(memory.get());
  BITMAPINFOHEADER &h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = stride;
  // The negative height puts the top row first, so row y starts at y * stride.
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = kMaskBits;
  h.biCompression = BI_RGB;
  h.biSizeImage = 0;
  h.biXPelsPerMeter = h.biYPelsPerMeter = kMaskPixelsPerMetre;
  h.biClrUsed = h.biClrImportant = kMaskColours;
  RGBQUAD *colours = info->bmiColors;
  colours[0] = RGBQUAD{0, 0, 0, 0};
  colours[1] = RGBQUAD{255, 255, 255, 0};
  dib.dc = CreateCompatibleDC(nullptr);
  if (!dib.dc) return false;
  void *bits = nullptr;
  dib.bitmap = CreateDIBSection(dib.dc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib.bitmap || !bits) return false;
  dib.bits = static_cast<uint8_t *>(bits);
  dib.previous = SelectObject(dib.dc, dib.bitmap);
  return dib.previous != nullptr;
}

std::string loadString(UINT id) {
  CString s;
  s.LoadString(id);
  return static_cast<const char *>(s);
}

}  // namespace

std::string MMformatModalityValue(double v) {
  if (!std::isfinite(v)) return kMMnoValue;
  return MMformatReal(kValueFormat, v);
}

const MMregionEngine &MMgetRegionEngine() { return *gEngine; }
// Only the pointer is kept, so the caller's table must outlive its use; null goes back to the
// built-in engine.
void MMsetRegionEngine(const MMregionEngine *engine) { gEngine = engine ? engine : &kEngine; }

// --- the region mask ------------------------------------------------------------------

int32_t MMbuildRoiFromRegions(const HRGN *regions, int32_t frames, int32_t width, int32_t height,
                              GPobject *roi) {
  // Accepts only a new ROI: of the right kind, unlocked, still flagged unallocated and without an
  // array. Each frame needs a region, regions[0] for frame 1, and the regions stay the caller's to
  // delete.
  if (!regions || !roi) return kMMroiBadArgument;
  if (roi->kind != GP_KIND_ROI) return kMMroiNotRoi;
  if (roi->flags & kMMroiLockedFlag) return kMMroiLocked;
  if (!(roi->flags & GP_UNALLOCATED)) return kMMroiBadArgument;
  if (roi->array) return kMMroiBuilt;
  roi->flags &= ~uint32_t(GP_DERIVED);
  if (width <= 0 || height <= 0 || frames < 1) return kMMroiBadArgument;
  for (int32_t i = 0; i < frames; ++i)
    if (!regions[i]) return kMMroiBadArgument;

  GPownedObject mask(gEngine->newObject(GP_KIND_IMAGE, kMaskName));
  if (!mask) return GPlastError ? GPlastError : GP_ST_NOWORK;
  mask->flags &= ~uint32_t(GP_DERIVED);
  int32_t st = gEngine->allocObject(mask.get(), width, height, 0, frames, 'C', 0.0);
  if (st) return st;

  // DIB rows are padded to 4 bytes: a width of 5 gives (5 + 3) / 4 * 4 = 8. The sum is done in 64
  // bits because rounding up a width near the 32-bit limit would overflow.
  const int64_t stride = (int64_t(width) + kDibRowAlign - 1) / kDibRowAlign * kDibRowAlign;
  if (stride > INT32_MAX) return kMMroiGdiFailure;
  {
    MaskDib dib;
    if (!makeMaskDib(dib, int32_t(stride), height)) return kMMroiGdiFailure;
    auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    for (int32_t i = 0; i < frames; ++i) {
      // One DIB serves all frames, so the previous frame's region has to be cleared.
      std::memset(dib.bits, 0, size_t(stride) * size_t(height));
      if (!FillRgn(dib.dc, regions[i], white)) return kMMroiGdiFailure;
      auto *frame = static_cast<uint8_t *>(GPgetFrameData(mask.get(), i + 1));
      if (!frame) return GP_E_NOARRAY;
      // The engine's frame has no row padding: at width 5, row 2 is copied from offset 16 to
      // offset 10.
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(frame + size_t(y) * size_t(width), dib.bits + size_t(y) * size_t(stride),
                    size_t(width));
    }
  }
  return gEngine->roiFromMask(mask.get(), roi);
}

// --- statistics -----------------------------------------------------------------------

int32_t MMcomputeRegionStatistics(CGRcore *shape, GPobject *image, double a, double b,
                                  MMregionStatistics *out) {
  // Returns 1 with *out filled, or 0 with *out untouched.
  if (!shape || !image || !out || !image->array) return 0;
  if (GPgetElementType(image) == kMMpackedColourType) return 0;
  const int32_t w = GPgetWidth(image), h = GPgetHeight(image), n = GPgetFrameCount(image);
  if (w <= 0 || h <= 0 || n < 1) return 0;
  // The steps below change the frame selection; the keeper restores the caller's on every return
  // from here.
  SelectionKeeper keep(image);
  GPsetSelection(image, 1, n);

  GPownedObject moments = newVector(kMomentsName, kMomentCount);
  if (!moments) return 0;
  CRgn region;
  BOOL hasArea = FALSE;
  if (!shape->GetRegion(region, hasArea) || !hasArea || !region.GetSafeHandle()) return 0;
  GPownedObject roi(gEngine->newObject(GP_KIND_ROI, kRoiName));
  if (!roi) return 0;
  // The shape has one outline, so a one-frame ROI is used for all n image frames.
  const HRGN regions[1] = {static_cast<HRGN>(region)};
  if (MMbuildRoiFromRegions(regions, 1, w, h, roi.get()) != 0) return 0;
  {
    GPownedObject pixels(gEngine->getRoiPixels(image, roi.get()));
    if (!pixels || gEngine->moments(pixels.get(), moments.get()) != 0) return 0;
  }

  GPownedObject extrema = newVector(kExtremaName, kExtremaCount);
  GPownedObject minAt = newVector(kMinCoordName, kCoordinateCount);
  GPownedObject maxAt = newVector(kMaxCoordName, kCoordinateCount);
  if (!extrema || !minAt || !maxAt) return 0;
  double lowest = 0, highest = 0;
  // The extrema are taken frame by frame and merged here. The first frame seeds both bounds, since
  // a start of 0 would be wrong for data lying wholly above or below it.
  for (int32_t i = 1; i <= n; ++i) {
    GPsetSelection(image, i, i);
    if (gEngine->extrema(image, extrema.get(), minAt.get(), maxAt.get(), roi.get()) != 0) return 0;
    const double *e = doublesOf(extrema.get());
    if (!e) return 0;
    // The engine gives the minimum first.
    if (i == 1 || e[0] < lowest) lowest = e[0];
    if (i == 1 || e[1] > highest) highest = e[1];
  }
  GPsetSelection(image, 1, n);

  const double *m = doublesOf(moments.get());
  // Written as a negation so that a not-a-number count is refused along with an empty region.
  if (!m || !(m[0] >= 1)) return 0;
  const double count = m[0], sum = m[1], squares = m[2];
  // Sum of squared deviations from the sums: exact sums of integers, the
  // engine's carried errors otherwise; the difference in extended precision.
  const long double spread = static_cast<long double>(squares) -
                             static_cast<long double>(sum) * static_cast<long double>(sum) / count;
  // Stored values 1, 2, 3 give 14 - 6 * 6 / 3 = 2. Rounding can leave a tiny negative spread,
  // whose square root would be not a number.
  const double deviations = spread > 0 ? double(spread) : 0.0;

  MMregionStatistics s;
  s.minimum = lowest * a + b;
  s.maximum = highest * a + b;
  // A negative slope turns the order round: 1 and 5 with a = -1 and b = 0 become -1 and -5.
  if (s.minimum > s.maximum) std::swap(s.minimum, s.maximum);
  s.count = count >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(count);
  // Each pixel adds b once: the values 1, 2, 3 with a = 2 and b = -1 sum to 3 * -1 + 2 * 6 = 9, a
  // mean of 3.
  s.sum = s.count * b + a * sum;
  s.mean = s.sum / count;
  // The intercept shifts all values alike, so only the size of a scales the deviation. Dividing by
  // count - 1 gives the sample deviation, 2 * sqrt(2 / 2) = 2 for the same values; a single pixel
  // gives 0 instead of a division by zero.
  s.standardDeviation = s.count > 1 ? std::fabs(a) * std::sqrt(deviations / (s.count - 1)) : 0.0;
  *out = s;
  return 1;
}

// --- rescale ------------------------------------------------------------------------

bool MMreadRescale(CMMframe *frame, int32_t option, double &a, double &b) {
  // This identity pair stands when there is no frame, no modality LUT or a zero slope; with a zero
  // slope the intercept is ignored too.
  a = 1;
  b = 0;
  if (!frame) return false;
  if (CMMmodalityLut *lut = frame->GetModalityLut()) {
    // A table has no slope: its values cannot be scaled linearly.
    if (lut->GetKind() == CMMmodalityLut::KindTable) return false;
    if (lut->GetSlope() != 0) {
      a = lut->GetSlope();
      b = lut->GetIntercept();
    }
  }
  if (option != MM_UNIT_SUV_BW && option != MM_UNIT_SUV_LBM) return true;
  double scale = 0;
  auto *image = dynamic_cast<CMMimage *>(frame->GetOwner());
  // A false from here leaves the modality pair in a and b, so callers must go by the result.
  if (!image || !MMgetSuvScale(image, option, &scale) || !std::isfinite(scale)) return false;
  // The scale applies to the whole rescaled value, (v * a + b) * scale, so both terms take it: 2
  // and -10 with a scale of 0.5 become 1 and -5.
  a *= scale;
  b *= scale;
  return true;
}

// --- units and lines ------------------------------------------------------------------

void MMgetLutOptionUnit(int32_t option, std::string &unit, bool &noUnit) {
  struct OptionUnit {
    int32_t option;
    UINT text;
  };
  static const OptionUnit kUnits[] = {
      {1, IDS_MM_UNIT_OPTION_1}, {2, IDS_MM_UNIT_OPTION_2}, {3, IDS_MM_UNIT_OPTION_3},
      {4, IDS_MM_UNIT_OPTION_4}, {5, IDS_MM_UNIT_OPTION_5}, {6, IDS_MM_UNIT_OPTION_6},
  };
  for (const OptionUnit &u : kUnits)
    if (u.option == option) {
      unit = loadString(u.text);
      noUnit = false;
      return;
    }
  // An option outside 1..6 still gets a text, but noUnit tells the caller that it is not a unit to
  // append.
  unit = loadString(IDS_MM_UNIT_NONE);
  noUnit = true;
}

namespace {

struct StatisticsLines {
  bool ready = false;
  std::array<MMstatisticsLine, kMMstatisticsLineCount> rows{};
};

StatisticsLines &statisticsLines() {
  static StatisticsLines lines;
  return lines;
}

}  // namespace

const MMstatisticsLine *MMgetStatisticsLines() {
  StatisticsLines &s = statisticsLines();
  // The configuration is read once and kept until MMresetStatisticsLines. Callers get the shared
  // static rows, so a rebuild changes them under a pointer kept from before.
  if (s.ready) return s.rows.data();
  static const MMstatisticsLine kTable[kMMstatisticsLineCount] = {
      {-1, MM_STAT_LINE_MIN, IDS_MM_STAT_MIN},
      {-1, MM_STAT_LINE_MAX, IDS_MM_STAT_MAX},
      {-1, MM_STAT_LINE_MEAN, IDS_MM_STAT_MEAN},
      {-1, MM_STAT_LINE_DEVIATION, IDS_MM_STAT_DEVIATION},
      {-1, MM_STAT_LINE_AREA, IDS_MM_STAT_AREA},
  };
  constexpr int32_t kHidden = -1;
  bool anyShown = false;
  for (int i = 0; i < kMMstatisticsLineCount; ++i) {
    s.rows[size_t(i)] = kTable[i];
    // The line id is the AppConfig entry of its order.
    s.rows[size_t(i)].order = GetAppConfig()->GetInt(kTable[i].line, kHidden);
    anyShown = anyShown || s.rows[size_t(i)].order >= 0;
  }
  if (!anyShown) {
    // Maximum, mean and area, in that order.
    constexpr int32_t kDefaultOrders[][2] = {
        {MM_STAT_LINE_MAX, 1}, {MM_STAT_LINE_MEAN, 2}, {MM_STAT_LINE_AREA, 3}};
    for (MMstatisticsLine &row : s.rows)
      for (const auto &d : kDefaultOrders)
        if (row.line == d[0]) row.order = d[1];
  }
  // Hidden rows, at -1, come before the shown ones, so readers must skip them and not stop there.
  // Rows of equal order keep the table's sequence.
  std::stable_sort(
      s.rows.begin(), s.rows.end(),
      [](const MMstatisticsLine &x, const MMstatisticsLine &y) { return x.order < y.order; });
  s.ready = true;
  return s.rows.data();
}

void MMresetStatisticsLines() { statisticsLines().ready = false; }

namespace {

// Decimals that show a number of a decimal step exactly (0 for a whole
// number), at most kMMstatisticsMostDecimals; a value off every step within
// that takes the most.
int32_t stepDecimals(double step) {
  constexpr double kNearWhole = 1e-9;
  step = std::fabs(step);
  if (!std::isfinite(step)) return 0;
  double scaled = step;
  // Shifts the decimal point until the number is whole within the tolerance: 0.25 goes through 2.5
  // to 25 and takes 2 decimals, if the cap allows. The tolerance absorbs binary rounding and grows
  // with the value.
  for (int32_t d = 0; d < kMMstatisticsMostDecimals; ++d, scaled *= 10)
    if (std::fabs(scaled - std::round(scaled)) <= kNearWhole * std::max(1.0, scaled)) return d;
  return kMMstatisticsMostDecimals;
}

}  // namespace

int32_t MMstatisticsDecimals(int32_t line, double slope, double intercept) {
  // The finer of the two steps decides: slope 0.5 and intercept -1024 give 1 decimal, and 2 for a
  // mean, within the cap.
  const int32_t values = std::max(stepDecimals(slope), stepDecimals(intercept));
  // An average of values lies between their steps: one more digit.
  const bool average = line == MM_STAT_LINE_MEAN || line == MM_STAT_LINE_DEVIATION;
  return std::min(kMMstatisticsMostDecimals, values + (average ? 1 : 0));
}

std::string MMformatStatisticsText(const MMstatisticsValues &v) {
  std::string unit;
  bool noUnit = true;
  MMgetLutOptionUnit(v.lutOption, unit, noUnit);
  // The area has its own unit and ignores the LUT option: 10 pixels of area 0.25 give "2.5" with
  // the squared length unit when calibrated, otherwise the pixel count.
  std::string area = kMMnoValue;
  if (v.valid) {
    if (v.calibrated) {
      char text[64];
      std::snprintf(text, sizeof text, "%1.1f", v.pixelArea * double(v.stats.count));
      area = std::string(text) + " " + MMlengthUnit() + kSquared;
    } else {
      area = std::to_string(v.stats.count) + " " + MMpixelUnit();
    }
  }
  std::string text;
  bool first = true;
  const MMstatisticsLine *rows = MMgetStatisticsLines();
  for (int i = 0; i < kMMstatisticsLineCount; ++i) {
    const MMstatisticsLine &row = rows[i];
    if (row.order == -1) continue;
    if (!first) text += "\n";
    first = false;
    text += loadString(row.caption) + ": ";
    if (row.line == MM_STAT_LINE_AREA) {
      text += area;
      continue;
    }
    double value = 0;
    switch (row.line) {
      case MM_STAT_LINE_MIN:
        value = v.stats.minimum;
        break;
      case MM_STAT_LINE_MAX:
        value = v.stats.maximum;
        break;
      case MM_STAT_LINE_MEAN:
        value = v.stats.mean;
        break;
      default:
        value = v.stats.standardDeviation;
        break;
    }
    // Without a valid result the captions and units still appear, with the no-value text in place
    // of the numbers.
    if (v.valid && std::isfinite(value)) {
      text += MMformatFixed(value, int(MMstatisticsDecimals(row.line, v.slope, v.intercept)));
    } else {
      text += kMMnoValue;
    }
    if (!noUnit) text += " (" + unit + ")";
  }
  return text;
}
