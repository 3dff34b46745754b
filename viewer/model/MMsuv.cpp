/*
 * Turns PET values into uptake values by body weight or by lean body mass. MMcomputeSuv reads
 * dose, times and patient data from the image and hands them to one of the two formula functions;
 * MMgetSuvScale and MMtoSuv both go through it. A result of 0 leaves the output untouched, so the
 * caller must test it before using the value.
 */
#include "viewer/model/MMsuv.h"

#include <cmath>
#include <cstring>

#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMframe.h"

namespace {

constexpr double kGramsPerKilogram = 1000.0;
// A half-life below one second does not decay-correct the lean-mass SUV.
constexpr double kShortestHalfLife = 1.0;

struct LeanMassFormula {
  const char *sex;
  double perKilogram;
  double perSquaredRatio;
};
// The published lean body mass formulas (James).
const LeanMassFormula kLeanMass[] = {{"M", 1.10, 128.0}, {"F", 1.07, 148.0}};

// Halves the dose once per half-life: 400 after one half-life is 200. halfLife must be above 0,
// which both callers check.
double decayed(double dose, double elapsedSeconds, double halfLife) {
  return dose * std::exp2(-elapsedSeconds / halfLife);
}

}  // namespace

int32_t MMsuvFactor(double v, double dose, double elapsed, double halfLife, double weight,
                    double *suv) {
  // Written as a negated comparison so that a NaN weight is refused too.
  if (!suv || !(weight > 0)) return 0;
  if (dose <= 0) {
    *suv = v;
    return 1;
  }
  // With v 5000, weight 70, dose 350e6 and one half-life elapsed, corrected is 175e6 and the
  // result 2.
  const double corrected = halfLife > 0 ? decayed(dose, elapsed, halfLife) : dose;
  *suv = v * weight * kGramsPerKilogram / corrected;
  return 1;
}

int32_t MMleanBodyMass(double weight, double height, const char *sex, double *mass) {
  if (!mass || !sex || !(weight > 0) || !(height > 0)) return 0;
  for (const LeanMassFormula &f : kLeanMass) {
    if (std::strcmp(sex, f.sex) != 0) continue;
    const double ratio = weight / height;
    // 70 kg and 175 cm for "M" give 77 - 128 x 0.16 = 56.52.
    const double lbm = f.perKilogram * weight - f.perSquaredRatio * ratio * ratio;
    // A large weight on a small height turns the formula negative: 200 kg at 100 cm gives 220 -
    // 512.
    if (!(lbm > 0)) return 0;
    *mass = lbm;
    return 1;
  }
  return 0;
}

int32_t MMsuvLeanBodyMass(double v, double dose, double elapsed, double halfLife, double weight,
                          double height, const char *sex, double *suv) {
  double lbm = 0;
  // The mass is checked before the dose, so an undefined mass fails even where the value would
  // pass through unchanged.
  if (!suv || !MMleanBodyMass(weight, height, sex, &lbm)) return 0;
  if (dose <= 0) {
    *suv = v;
    return 1;
  }
  const double corrected = halfLife >= kShortestHalfLife ? decayed(dose, elapsed, halfLife) : dose;
  *suv = v * lbm * kGramsPerKilogram / corrected;
  return 1;
}

int32_t MMcomputeSuv(const double *value, CMMimage *image, int32_t unit, double *out) {
  if (!value || !image || !out) return 0;
  CMMextraInfos *extra = image->GetExtraInfos();
  if (!extra || (unit != MM_UNIT_SUV_BW && unit != MM_UNIT_SUV_LBM)) {
    *out = *value;
    return 1;
  }
  const double dose = extra->GetFloat(MM_EXTRA_TOTAL_DOSE, nullptr);
  const double elapsed = extra->GetInt(MM_EXTRA_ELAPSED_SECONDS, nullptr);
  const double halfLife = extra->GetInt(MM_EXTRA_HALF_LIFE, nullptr);
  const double weight = image->GetPatientWeight();
  if (unit == MM_UNIT_SUV_BW) return MMsuvFactor(*value, dose, elapsed, halfLife, weight, out);
  CString sex;
  image->GetPatientSex(sex);
  return MMsuvLeanBodyMass(*value, dose, elapsed, halfLife, weight, image->GetPatientSize(), sex,
                           out);
}

int32_t MMgetSuvScale(CMMimage *image, int32_t unit, double *scale) {
  // Every conversion is linear in the value: the factor is the SUV of 1.
  const double one = 1.0;
  return MMcomputeSuv(&one, image, unit, scale);
}

int32_t MMtoSuv(const MMmeasurementValue &measurement, int32_t unit, double *out) {
  return MMcomputeSuv(&measurement.value, measurement.image, unit, out);
}
