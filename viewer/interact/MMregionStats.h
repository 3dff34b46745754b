// Statistics of the pixels inside a closed shape, through the engine: the
// shape's region becomes a region-of-interest object, whose pixels give the
// count, sum, extrema and standard deviation in modality units (a v + b of
// the stored values v). Every engine object made here is freed on every
// path and the image's frame selection restored. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

class CGRcore;
class CMMframe;
struct GPobject;

// Statuses of MMbuildRoiFromRegions beyond the engine's own.
enum : int32_t {
  kMMroiBadArgument = -143,  // missing region or ROI, ROI not new, size not positive
  kMMroiNotRoi = 14,         // an object of another kind
  kMMroiLocked = 12,
  kMMroiBuilt = 8,
  kMMroiGdiFailure = -287,  // memory DC, DIB section or header memory
};
// The ROI flag that marks an object locked (the engine's flags hold 1, 2, 4).
constexpr uint32_t kMMroiLockedFlag = 8;

// Packed 0x00RRGGBB colour elements: no single value, no statistics.
constexpr char kMMpackedColourType = 'L';
// The text of an absent value.
constexpr char kMMnoValue[] = "---";
// "%.4g" of a value in modality units; kMMnoValue when not finite.
std::string MMformatModalityValue(double v);

struct MMregionStatistics {
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  double sum = 0;
  double standardDeviation = 0;
  uint32_t count = 0;
};

// Fills the new ROI object from one region per frame (frames regions, each
// in pixel coordinates of a width x height image): pixels inside a region
// are inside the ROI. 0, or the first failing status.
int32_t MMbuildRoiFromRegions(const HRGN *regions, int32_t frames, int32_t width, int32_t height,
                              GPobject *roi);

// The statistics of image's pixels inside shape's region, over every frame
// of the image, in units of a v + b (a < 0 swaps the extremes; the
// deviation is |a| times that of v, sample form N - 1). 1 on success; 0
// (out untouched) on any failure, an empty region or one without pixels.
int32_t MMcomputeRegionStatistics(CGRcore *shape, GPobject *image, double slope, double intercept,
                                  MMregionStatistics *out);

// The engine operations the computation uses, replaceable by tests to fail
// one of them; null restores the engine's own.
struct MMregionEngine {
  GPobject *(*newObject)(int kind, const char *base);
  int (*allocObject)(GPobject *obj, int size0, int size1, int size2, int frames, int type,
                     double value);
  GPobject *(*getRoiPixels)(GPobject *image, GPobject *roi);
  int (*moments)(GPobject *source, GPobject *destination);
  int (*extrema)(GPobject *source, GPobject *minMax, GPobject *minCoordinates,
                 GPobject *maxCoordinates, GPobject *mask);
  int (*roiFromMask)(GPobject *mask, GPobject *roi);
};
const MMregionEngine &MMgetRegionEngine();
void MMsetRegionEngine(const MMregionEngine *engine);

// Modality units of frame's stored values for a LUT option: value = a v +
// b with the frame's rescale (a = 1, b = 0 without one; a slope of 0 is the
// identity), both scaled into SUV for the SUV options. False (no value) for
// a table rescale or an SUV scale that cannot be had.
bool MMreadRescale(CMMframe *frame, int32_t lutOption, double &a, double &b);

// Unit of a LUT option: its text and whether the option has none (no text
// is then shown).
void MMgetLutOptionUnit(int32_t option, std::string &unit, bool &noUnit);

// Statistics lines: the [MEASURE] order of each, read once per run.
enum : int32_t {
  MM_STAT_LINE_MIN = 36,
  MM_STAT_LINE_MAX = 37,
  MM_STAT_LINE_MEAN = 38,
  MM_STAT_LINE_DEVIATION = 39,
  MM_STAT_LINE_AREA = 40,
};
struct MMstatisticsLine {
  int32_t order;
  int32_t line;
  uint32_t caption;  // string id
};
constexpr int kMMstatisticsLineCount = 5;
// The five rows sorted by order (rows of equal order in table order); a row
// of order -1 is not shown.
const MMstatisticsLine *MMgetStatisticsLines();
// The rows again from AppConfig (tests; the program reads them once).
void MMresetStatisticsLines();

// What a statistics label is made of.
struct MMstatisticsValues {
  MMregionStatistics stats;
  bool valid = false;       // false: every value shows "---"
  bool calibrated = false;  // area in the squared length unit, else pixels
  double pixelArea = 1;     // x size times y size
  int32_t lutOption = 0;
  // The values' rescale a v + b: its step decides how many decimals each
  // quantity shows, the same for every label of the image.
  double slope = 1, intercept = 0;
};
// Decimals of a statistics line for values rescaled by a v + b: the
// extremes show the rescale's own step (none for whole a and b), mean and
// deviation one more; at most kMMstatisticsMostDecimals.
constexpr int32_t kMMstatisticsMostDecimals = 4;
int32_t MMstatisticsDecimals(int32_t line, double slope, double intercept);
// The label's lines in the sorted order, joined by newlines.
std::string MMformatStatisticsText(const MMstatisticsValues &values);
