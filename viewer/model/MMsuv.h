// Standardised uptake values of PET series. Doses are in becquerels, values
// in Bq/ml ("BQML"), weights in kilograms and heights in centimetres, so an
// SUV comes out in g/ml. A conversion that cannot be made answers 0 and the
// callers show no value.
#pragma once

#include <cstdint>

class CMMimage;

// SUV by body weight: v x W x 1000 / decay-corrected dose. Without a dose
// (D <= 0) the value itself; without half-life (T <= 0) no decay
// correction. 0 without a weight above 0.
int32_t MMsuvFactor(double value, double dose, double elapsedSeconds, double halfLife,
                    double weight, double *suv);
// Lean body mass: 1.10 W - 128 (W/H)^2 for "M", 1.07 W - 148 (W/H)^2 for
// "F" (W kg, H cm). 0 for another sex, a weight or height not above 0 or a
// mass not above 0.
int32_t MMleanBodyMass(double weight, double height, const char *sex, double *mass);
// SUV by lean body mass: v x LBM x 1000 / decay-corrected dose (corrected
// only for a half-life of at least 1 s); without a dose the value itself.
// 0 when the lean body mass is undefined.
int32_t MMsuvLeanBodyMass(double value, double dose, double elapsedSeconds, double halfLife,
                          double weight, double height, const char *sex, double *suv);

// The value in the image's unit: SUV for units 5 and 6 from the image's PET
// data, patient weight, height and sex; the value itself for other units or
// an image without extra information. 0 (no value) without image or value
// or when the SUV cannot be made.
int32_t MMcomputeSuv(const double *value, CMMimage *image, int32_t unit, double *out);
// The factor k with SUV = modality value x k (1 for other units): callers
// scale a rescale slope and intercept alike. 0 when there is none.
int32_t MMgetSuvScale(CMMimage *image, int32_t unit, double *scale);

// What a measurement hands the conversion: its value and the image it was
// measured on.
struct MMmeasurementValue {
  double value = 0;
  CMMimage *image = nullptr;
};
int32_t MMtoSuv(const MMmeasurementValue &measurement, int32_t unit, double *out);
