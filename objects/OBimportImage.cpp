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

// An item whose purpose sequence is missing or cannot be read counts as not a localizer, so the
// purposeOption filter of OBimportLocalizers drops it.
bool isLocalizerPurpose(DCelement *item) {
  DCelement *seq = top(item, DCM_PurposeOfReferenceCodeSequence);
  if (!seq) return false;
  SRstoredCodedEntry code;
  if (code.ReadSequence(seq) != DCOD_OK) return false;
  SRconstCodedEntry localizer("DCM", "121311", "Localizer");
  return code.IsEqual(localizer);
}

// Rows: tag, field, converter, default, value index, flags.
// clang-format off
// The first item of the radiopharmaceutical sequence (NM and PET).
const ImportRow kRadiopharmaceuticalRows[] = {
    {DCM_Radiopharmaceutical, OB_FIELD(28, 55), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_RadiopharmaceuticalVolume, OB_FIELD(28, 59), ImportAs::RealIfPresent, 0, 0, kUnchecked},
    {DCM_RadiopharmaceuticalStartTime, OB_FIELD(28, 60), ImportAs::Time, 0, 0, kUnchecked},
    {DCM_RadiopharmaceuticalStopTime, OB_FIELD(28, 61), ImportAs::Time, 0, 0, kUnchecked},
    {DCM_RadionuclideTotalDose, OB_FIELD(28, 62), ImportAs::RealIfPresent, 0, 0, kUnchecked},
    {DCM_RadionuclideHalfLife, OB_FIELD(28, 56), ImportAs::TruncatedIfPresent, 0, 0, kUnchecked},
};
// The acquisition matrix has no row here: its four values go into one field together, which
// importMR does after these rows.
const ImportRow kMRRows[] = {
    {DCM_RepetitionTime, OB_FIELD(31, 1), ImportAs::Real},
    {DCM_EchoTime, OB_FIELD(31, 2), ImportAs::Real},
    {DCM_FlipAngle, OB_FIELD(31, 34), ImportAs::Real},
    {DCM_EchoTrainLength, OB_FIELD(31, 3), ImportAs::Int},
    {DCM_SpacingBetweenSlices, OB_FIELD(31, 12), ImportAs::Real},
    {DCM_MagneticFieldStrength, OB_FIELD(31, 11), ImportAs::Real},
    {DCM_MRAcquisitionType, OB_FIELD(31, 0), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_SequenceName, OB_FIELD(31, 6), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_NumberOfAverages, OB_FIELD(31, 8), ImportAs::Real},
    {DCM_ReconstructionDiameter, OB_FIELD(31, 28), ImportAs::Real},
    {DCM_InPlanePhaseEncodingDirection, OB_FIELD(31, 33), ImportAs::Text, 0, 0, kUnchecked},
};
// One row per value, with no step that depends on another, so importCT needs nothing beyond the
// table.
const ImportRow kCTRows[] = {
    {DCM_KVP, OB_FIELD(29, 0), ImportAs::Real},
    {DCM_XRayTubeCurrent, OB_FIELD(29, 5), ImportAs::Int},
    {DCM_Exposure, OB_FIELD(29, 6), ImportAs::Int},
    {DCM_GantryDetectorTilt, OB_FIELD(30, 1), ImportAs::Real},
};
// Units is looked up without kAnywhere, the two timing values with it; importNM likewise finds the
// same two tags through anywhere().
const ImportRow kPTRows[] = {
    {DCM_Units, OB_FIELD(28, 57), ImportAs::Text, 0, 0, kUnchecked},
    {DCM_FrameTime, OB_FIELD(28, 33), ImportAs::Real, 0, 0, kAnywhere},
    {DCM_ActualFrameDuration, OB_FIELD(28, 40), ImportAs::Truncated, 0, 0, kAnywhere},
};
// clang-format on

void storeRadiopharmaceutical(imageOB *image, DCdata *d) {
  // Just the first child is used, and without a sequence item there the image's fields stay as
  // they were. The result of importRows is dropped, so trouble here does not make the NM or PT
  // import fail.
  DCelement *seq = top(d, DCM_RadiopharmaceuticalInformationSequence);
  DCelement *item = seq ? DCODfirstChild(seq) : nullptr;
  if (!item || DCODgetTag(item) != DCM_Item) return;
  importRows(OBlayoutImage, image, item, kRadiopharmaceuticalRows);
}

// The matrix is still stored when a row failed; the failure is remembered and reported at the end.
int importMR(imageOB *image, DCdata *d) {
  int failed = importRows(OBlayoutImage, image, d, kMRRows) != 0;
  DCelement *e = top(d, DCM_AcquisitionMatrix);
  // The setter gets a bare pointer to four integers, so an element with another number of values
  // is skipped and the field keeps its value.
  if (e && DCODcountValues(e) == 4) {
    int32_t matrix[4];
    for (int i = 0; i < 4; ++i) matrix[i] = intAt(e, i, 0);
    if (OBimageVaSet(image, OB_FIELD(31, 31), matrix, 0) != 0) failed = 1;
  }
  return failed ? -1 : 0;
}

int importCT(imageOB *image, DCdata *d) { return importRows(OBlayoutImage, image, d, kCTRows); }

// The radiopharmaceutical goes to the image, all the rest to the series. The result depends on
// three stores: the type, the window count and the window limits. The other stores are not
// checked, and a failure undoes nothing already written.
int importNM(imageOB *image, seriesOB *series, DCdata *d) {
  int failed = 0;
  storeRadiopharmaceutical(image, d);
  // The order matters: the type code is 1001 plus the index, so "GATED" at index 2 gives 1003 and
  // "RECON GATED TOMO" at index 7 gives 1008. The gated test below names these codes, so a new
  // entry belongs at the end, with the loop bound raised to match.
  static const char *const kTypes[] = {"STATIC", "DYNAMIC", "GATED", "TOMO", "GATED TOMO", "WHOLE BODY",
                                       "RECON TOMO", "RECON GATED TOMO"};
  int32_t type = 0;
  const char *third = DCODgetElementTextAt(anywhere(d, DCM_ImageType), 2);
  // The dataset's own text: the record keeps only two-letter codes.
  for (int i = 0; third && i < 8; ++i)
    if (strcmp(third, kTypes[i]) == 0) type = 1001 + i;
  // Type 0 means the third image type value was absent or not in the table; the series then keeps
  // the type it has, and this is no failure.
  if (type != 0 && OBseriesVaSet(series, OB_FIELD(41, 2), type, 0) != 0) failed = 1;
  const bool gated = type == 1003 || type == 1005 || type == 1008;
  OBseriesVaSet(series, OB_FIELD(41, 23), intAt(top(d, DCM_NumberOfTimeSlots), 0, 0), OB_FIELD(41, 30),
                intAt(top(d, DCM_NumberOfPhases), 0, 0), 0);
  if (gated)
    OBseriesVaSet(series, OB_FIELD(41, 43), intAt(top(d, DCM_NumberOfFrames), 0, 0), OB_FIELD(41, 37), 0, 0);

  // Energy windows: window i from item i of the information sequence, its
  // centre and width from that item's own range.
  DCelement *windows = top(d, DCM_EnergyWindowInformationSequence);
  // The count is held to 0..16 before it is stored and used as the loop limit, so a dataset that
  // states 20 windows yields 16 and a negative count yields none.
  int32_t count = intAt(anywhere(d, DCM_NumberOfEnergyWindows), 0, 0);
  if (count < 0) count = 0;
  if (count > 16) count = 16;
  if (OBseriesVaSet(series, OB_FIELD(41, 8), count, 0) != 0) failed = 1;
  int32_t i = 0;
  // The loop ends at the stated count or at the last item, whichever comes first.
  for (DCelement *item = windows ? DCODfirstChild(windows) : nullptr; item && i < count;
       item = DCODnextSibling(item)) {
    if (DCODgetTag(item) != DCM_Item) continue;
    DCelement *range = top(item, DCM_EnergyWindowRangeSequence);
    // Just the first range of a window is used, even when its sequence holds several.
    DCelement *r = range ? DCODfindElement(range, nullptr, DCM_Item, 0) : nullptr;
    DCelement *lowerEl = r ? top(r, DCM_EnergyWindowLowerLimit) : nullptr;
    DCelement *upperEl = r ? top(r, DCM_EnergyWindowUpperLimit) : nullptr;
    if (lowerEl && upperEl) {
      const double lower = realAt(lowerEl, 0, 0), upper = realAt(upperEl, 0, 0);
      // The index i precedes both the centre and the width in the argument list. Limits of 126 and
      // 154 give a centre of 140 and a width of 28.
      if (OBseriesVaSet(series, OB_FIELD(41, 35), i, OB_FIELD(41, 39), truncated((lower + upper) / 2), OB_FIELD(41, 35), i, OB_FIELD(41, 40),
                        truncated(upper - lower), 0) != 0)
        failed = 1;
    }
    // A window without both limits stores nothing but still uses up its index, so later windows
    // keep the position they have in the sequence.
    ++i;
  }

  const int32_t frameTime = truncated(realAt(anywhere(d, DCM_FrameTime), 0, 0));
  OBseriesVaSet(series, OB_FIELD(41, 55), frameTime, 0);
  // For a gated series the frame time also becomes the value at index 0; the actual frame
  // durations below may replace it, so this has to come first.
  if (gated) OBseriesVaSet(series, OB_FIELD(41, 37), 0, OB_FIELD(41, 42), frameTime, 0);
  DCelement *e = anywhere(d, DCM_NumberOfFramesInPhase);
  // A value of 0, which is also the fallback for a missing one, ends the list: 30, 30, 0, 30
  // stores the first two. The loops below work the same way, with 16 entries at most.
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    OBseriesVaSet(series, OB_FIELD(41, 37), k, OB_FIELD(41, 43), v, OB_FIELD(22, 48), k, OB_FIELD(22, 49), v, 0);
  }
  e = anywhere(d, DCM_ActualFrameDuration);
  for (int32_t k = 0; k < 16; ++k) {
    int32_t v = intAt(e, k, 0);
    if (v == 0) break;
    // Field (41, 55) has no index, so each pass overwrites it and the last nonzero duration
    // remains: 100, 200 leaves 200. It replaces the frame time stored above.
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

// The series type code comes from a table picked by row and column; a failed type store does not
// stop the image rows from being imported.
int importPT(imageOB *image, seriesOB *series, DCdata *d) {
  int failed = 0;
  storeRadiopharmaceutical(image, d);
  DCelement *seriesType = anywhere(d, DCM_SeriesType);
  const char *first = DCODgetElementTextAt(seriesType, 0);
  const char *second = DCODgetElementTextAt(seriesType, 1);
  const char *counts = text(anywhere(d, DCM_CountsSource));
  // This is the table column: 1 for "IMAGE", 2 for "REPROJECTION", and 0 for anything else,
  // including a missing second value.
  const int kind = second && strcmp(second, "IMAGE") == 0 ? 1 : second && strcmp(second, "REPROJECTION") == 0 ? 2 : 0;
  // Null compares as no match, since the series type and the counts source may both be absent.
  auto is = [](const char *a, const char *b) { return a && strcmp(a, b) == 0; };
  static const int32_t kTable[5][3] = {
      {2011, 2012, 2020}, {2001, 2002, 2015}, {2003, 2004, 2016}, {2005, 2006, 2017}, {2007, 2008, 2018}};
  // Transmission is tested first and so wins over the series type: a static transmission series
  // takes row 0, not row 1. Without transmission, "DYNAMIC" with "IMAGE" takes row 2, column 1,
  // which is 2004.
  int row = is(counts, "TRANSMISSION") ? 0
            : is(first, "STATIC")      ? 1
            : is(first, "DYNAMIC")     ? 2
            : is(first, "GATED")       ? 3
            : is(first, "WHOLE BODY")  ? 4
                                       : -1;
  // Row -1, a series type not listed, leaves the stored type alone and is not a failure.
  if (row >= 0 && OBseriesVaSet(series, OB_FIELD(41, 2), kTable[row][kind], 0) != 0) failed = 1;
  if (importRows(OBlayoutImage, image, d, kPTRows) != 0) failed = 1;
  return failed ? -1 : 0;
}

}  // namespace

// Appends to the series' localizer chain and keeps what is there. Only a null argument gives -1;
// items that are skipped, or records that cannot be allocated, still end in 0.
int OBimportLocalizers(DCelement *sequence, seriesOB *series, int purposeOption) {
  if (!sequence || !series) return -1;
  int32_t serial = 0;
  for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item)) {
    if (DCODgetTag(item) != DCM_Item) continue;
    const char *uid = text(top(item, DCM_ReferencedSOPInstanceUID));
    if (!uid) continue;
    // With purposeOption 0, an item needs no purpose code and is taken once it has a UID.
    if (purposeOption && !isLocalizerPurpose(item)) continue;
    const int32_t frame = intAt(top(item, DCM_ReferencedFrameNumber), 0, 0);
    char cut[66];
    // The UID is cut to 64 bytes before the comparison because the chain holds cut UIDs; comparing
    // the full text would miss a duplicate of a longer one.
    snprintf(cut, sizeof cut, "%.64s", uid);
    seriesLocalizerOB *last = nullptr;
    bool known = false;
    // One walk finds both a duplicate and the tail of the chain. It starts afresh for each item,
    // so records appended earlier in this call are seen too. UID and frame must both match: frames
    // 1 and 2 of one image make two records.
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
    // The number rises only when a record is added, so of three items whose second is a duplicate,
    // the others become 1 and 2.
    loc->lineNumber = ++serial;
    strcpy(loc->referencedUid, cut);
    loc->frameNumber = frame;
  }
  return 0;
}

// The modality is read from the series record, not from the dataset, so the series must have it
// before this call. A modality without a branch here has nothing to import and gives 0.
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
