// Image import steps that depend on the series: localizer references and the
// fields only MR, CT, NM and PET images have.
#include <cmath>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/SRcodedEntry.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "objects/OBimportUtil.h"
#include "objects/OBlink.h"
#include "objects/OBshared.h"

using namespace obimport;

namespace {


// Double to int without undefined behaviour for NaN or huge values.
int32_t truncated(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

bool isLocalizerPurpose(DCelement *item) {
  DCelement *seq = top(item, DCM_PurposeOfReferenceCodeSequence);
  if (!seq) return false;
  SRstoredCodedEntry code;
  if (code.ReadSequence(seq) != DCOD_OK) return false;
  SRconstCodedEntry localizer("DCM", "121311", "Localizer");
  return code.IsEqual(localizer);
}

void storeRadiopharmaceutical(imageOB *image, DCdata *d) {
  DCelement *seq = top(d, DCM_RadiopharmaceuticalInformationSequence);
  DCelement *item = seq ? DCODfirstChild(seq) : nullptr;
  if (!item || DCODgetTag(item) != DCM_Item) return;
  char tbuf[10];
  for (DCelement *e = DCODfirstChild(item); e; e = DCODnextSibling(e)) {
    switch (DCODgetTag(e)) {
      case DCM_Radiopharmaceutical: OBimageVaSet(image, OB_FIELD(28, 55), text(e), 0); break;
      case DCM_RadiopharmaceuticalVolume: OBimageVaSet(image, OB_FIELD(28, 59), realAt(e, 0, 0), 0); break;
      case DCM_RadiopharmaceuticalStartTime:
        if (timeFromDICOM(text(e), tbuf)) OBimageVaSet(image, OB_FIELD(28, 60), tbuf, 0);
        break;
      case DCM_RadiopharmaceuticalStopTime:
        if (timeFromDICOM(text(e), tbuf)) OBimageVaSet(image, OB_FIELD(28, 61), tbuf, 0);
        break;
      case DCM_RadionuclideTotalDose: OBimageVaSet(image, OB_FIELD(28, 62), realAt(e, 0, 0), 0); break;
      case DCM_RadionuclideHalfLife: OBimageVaSet(image, OB_FIELD(28, 56), truncated(realAt(e, 0, 0)), 0); break;
      default: break;
    }
  }
}

int importMR(imageOB *image, DCdata *d) {
  int failed = 0;
  auto real = [&](uint32_t tag, int32_t id) {
    if (OBimageVaSet(image, id, realAt(top(d, tag), 0, 0), 0) != 0) failed = 1;
  };
  real(DCM_RepetitionTime, OB_FIELD(31, 1));
  real(DCM_EchoTime, OB_FIELD(31, 2));
  real(DCM_FlipAngle, OB_FIELD(31, 34));
  if (OBimageVaSet(image, OB_FIELD(31, 3), intAt(top(d, DCM_EchoTrainLength), 0, 0), 0) != 0) failed = 1;
  real(DCM_SpacingBetweenSlices, OB_FIELD(31, 12));
  real(DCM_MagneticFieldStrength, OB_FIELD(31, 11));
  DCelement *e;
  if ((e = top(d, DCM_MRAcquisitionType))) OBimageVaSet(image, OB_FIELD(31, 0), text(e), 0);
  if ((e = top(d, DCM_SequenceName))) OBimageVaSet(image, OB_FIELD(31, 6), text(e), 0);
  real(DCM_NumberOfAverages, OB_FIELD(31, 8));
  real(DCM_ReconstructionDiameter, OB_FIELD(31, 28));
  if ((e = top(d, DCM_InPlanePhaseEncodingDirection))) OBimageVaSet(image, OB_FIELD(31, 33), text(e), 0);
  if ((e = top(d, DCM_AcquisitionMatrix)) && DCODcountValues(e) == 4) {
    int32_t matrix[4];
    for (int i = 0; i < 4; ++i) matrix[i] = intAt(e, i, 0);
    if (OBimageVaSet(image, OB_FIELD(31, 31), matrix, 0) != 0) failed = 1;
  }
  return failed ? -1 : 0;
}

int importCT(imageOB *image, DCdata *d) {
  int s = OBimageVaSet(image, OB_FIELD(29, 0), realAt(top(d, DCM_KVP), 0, 0), OB_FIELD(29, 5),
                       intAt(top(d, DCM_XRayTubeCurrent), 0, 0), OB_FIELD(29, 6),
                       intAt(top(d, DCM_Exposure), 0, 0), OB_FIELD(30, 1),
                       realAt(top(d, DCM_GantryDetectorTilt), 0, 0), 0);
  return s == 0 ? 0 : -1;
}

int importNM(imageOB *image, seriesOB *series, DCdata *d) {
  int failed = 0;
  storeRadiopharmaceutical(image, d);
  static const char *const kTypes[] = {"STATIC", "DYNAMIC", "GATED", "TOMO", "GATED TOMO", "WHOLE BODY",
                                       "RECON TOMO", "RECON GATED TOMO"};
  int32_t type = 0;
  const char *third = DCODgetElementTextAt(anywhere(d, DCM_ImageType), 2);
  // The dataset's own text: the record keeps only two-letter codes.
  for (int i = 0; third && i < 8; ++i)
    if (strcmp(third, kTypes[i]) == 0) type = 1001 + i;
  if (type != 0 && OBseriesVaSet(series, OB_FIELD(41, 2), type, 0) != 0) failed = 1;
  const bool gated = type == 1003 || type == 1005 || type == 1008;
  OBseriesVaSet(series, OB_FIELD(41, 23), intAt(top(d, DCM_NumberOfTimeSlots), 0, 0), OB_FIELD(41, 30),
                intAt(top(d, DCM_NumberOfPhases), 0, 0), 0);
  if (gated)
    OBseriesVaSet(series, OB_FIELD(41, 43), intAt(top(d, DCM_NumberOfFrames), 0, 0), OB_FIELD(41, 37), 0, 0);

  // Energy windows: window i from item i of the information sequence, its
  // centre and width from that item's own range.
  DCelement *windows = top(d, DCM_EnergyWindowInformationSequence);
  int32_t count = intAt(anywhere(d, DCM_NumberOfEnergyWindows), 0, 0);
  if (count < 0) count = 0;
  if (count > 16) count = 16;
  if (OBseriesVaSet(series, OB_FIELD(41, 8), count, 0) != 0) failed = 1;
  int32_t i = 0;
  for (DCelement *item = windows ? DCODfirstChild(windows) : nullptr; item && i < count;
       item = DCODnextSibling(item)) {
    if (DCODgetTag(item) != DCM_Item) continue;
    DCelement *range = top(item, DCM_EnergyWindowRangeSequence);
    DCelement *r = range ? DCODfindElement(range, nullptr, DCM_Item, 0) : nullptr;
    DCelement *lowerEl = r ? top(r, DCM_EnergyWindowLowerLimit) : nullptr;
    DCelement *upperEl = r ? top(r, DCM_EnergyWindowUpperLimit) : nullptr;
    if (lowerEl && upperEl) {
      const double lower = realAt(lowerEl, 0, 0), upper = realAt(upperEl, 0, 0);
      if (OBseriesVaSet(series, OB_FIELD(41, 35), i, OB_FIELD(41, 39), truncated((lower + upper) / 2), OB_FIELD(41, 35), i, OB_FIELD(41, 40),
                        truncated(upper - lower), 0) != 0)
        failed = 1;
    }
    ++i;
  }

  const int32_t frameTime = truncated(realAt(anywhere(d, DCM_FrameTime), 0, 0));
  OBseriesVaSet(series, OB_FIELD(41, 55), frameTime, 0);
  if (gated) OBseriesVaSet(series, OB_FIELD(41, 37), 0, OB_FIELD(41, 42), frameTime, 0);
  DCelement *e = anywhere(d, DCM_NumberOfFramesInPhase);
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    OBseriesVaSet(series, OB_FIELD(41, 37), k, OB_FIELD(41, 43), v, OB_FIELD(22, 48), k, OB_FIELD(22, 49), v, 0);
  }
  e = anywhere(d, DCM_ActualFrameDuration);
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    OBseriesVaSet(series, OB_FIELD(41, 37), k, OB_FIELD(41, 42), v, OB_FIELD(41, 55), v, 0);
  }
  e = anywhere(d, DCM_PhaseDelay);
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    OBseriesVaSet(series, OB_FIELD(41, 37), k, OB_FIELD(41, 45), v, 0);
  }
  e = anywhere(d, DCM_PauseBetweenFrames);
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    OBseriesVaSet(series, OB_FIELD(41, 37), k, OB_FIELD(41, 44), v, 0);
  }
  return failed ? -1 : 0;
}

int importPT(imageOB *image, seriesOB *series, DCdata *d) {
  int failed = 0;
  storeRadiopharmaceutical(image, d);
  DCelement *seriesType = anywhere(d, DCM_SeriesType);
  const char *first = DCODgetElementTextAt(seriesType, 0);
  const char *second = DCODgetElementTextAt(seriesType, 1);
  const char *counts = text(anywhere(d, DCM_CountsSource));
  const int kind = second && strcmp(second, "IMAGE") == 0 ? 1 : second && strcmp(second, "REPROJECTION") == 0 ? 2 : 0;
  auto is = [](const char *a, const char *b) { return a && strcmp(a, b) == 0; };
  static const int32_t kTable[5][3] = {
      {2011, 2012, 2020}, {2001, 2002, 2015}, {2003, 2004, 2016}, {2005, 2006, 2017}, {2007, 2008, 2018}};
  int row = is(counts, "TRANSMISSION") ? 0
            : is(first, "STATIC")      ? 1
            : is(first, "DYNAMIC")     ? 2
            : is(first, "GATED")       ? 3
            : is(first, "WHOLE BODY")  ? 4
                                       : -1;
  if (row >= 0 && OBseriesVaSet(series, OB_FIELD(41, 2), kTable[row][kind], 0) != 0) failed = 1;
  DCelement *e;
  if ((e = top(d, DCM_Units))) OBimageVaSet(image, OB_FIELD(28, 57), text(e), 0);
  if (OBimageVaSet(image, OB_FIELD(28, 33), realAt(anywhere(d, DCM_FrameTime), 0, 0), OB_FIELD(28, 40),
                   truncated(realAt(anywhere(d, DCM_ActualFrameDuration), 0, 0)), 0) != 0)
    failed = 1;
  return failed ? -1 : 0;
}

}  // namespace

int OBimportLocalizers(DCelement *sequence, seriesOB *series, int purposeOption) {
  if (!sequence || !series) return -1;
  int32_t serial = 0;
  for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item)) {
    if (DCODgetTag(item) != DCM_Item) continue;
    const char *uid = text(top(item, DCM_ReferencedSOPInstanceUID));
    if (!uid) continue;
    if (purposeOption && !isLocalizerPurpose(item)) continue;
    const int32_t frame = intAt(top(item, DCM_ReferencedFrameNumber), 0, 0);
    char cut[66];
    snprintf(cut, sizeof cut, "%.64s", uid);
    seriesLocalizerOB *last = nullptr;
    bool known = false;
    for (seriesLocalizerOB *l = series->localizers; l; l = static_cast<seriesLocalizerOB *>(l->next)) {
      if (strcmp(l->referencedUid, cut) == 0 && l->frameNumber == frame) known = true;
      last = l;
    }
    if (known) continue;
    seriesLocalizerOB *loc = DBcreateSeriesLocalizer();
    if (!loc) continue;
    if (last) {
      last->next = loc;
      loc->previous = last;
    } else {
      series->localizers = loc;
    }
    OBcreateLink(45, series, loc);
    loc->lineNumber = ++serial;
    strcpy(loc->referencedUid, cut);
    loc->frameNumber = frame;
  }
  return 0;
}

int OBimportModalityFields(imageOB *image, DCdata *data) {
  if (!image || !data || !image->series) return -1;
  char modality[34] = "";
  OBseriesVaGet(image->series, OB_FIELD(22, 0), modality, 0);
  if (strcmp(modality, "MR") == 0) return importMR(image, data);
  if (strcmp(modality, "CT") == 0) return importCT(image, data);
  if (strcmp(modality, "NM") == 0) return importNM(image, image->series, data);
  if (strcmp(modality, "PT") == 0) return importPT(image, image->series, data);
  return 0;
}
