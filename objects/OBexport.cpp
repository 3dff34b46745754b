// Object records back into DICOM datasets, and the key object selection
// writer. The records are only read: what the dataset needs beyond them
// (the "OT" of a series without modality, the document's own series) goes
// into the dataset alone.
#include "objects/OBexport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Ob_db/Db/DBkeys.h"
#include "base/BAdate.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODpersonName.h"
#include "dicom/SRcontent.h"
#include "objects/OBdate.h"
#include "objects/OBdocument.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"

namespace {

// Turns database records into DICOM datasets. OBobjectToDICOM passes the record to encodeChain,
// which picks the encoder for its object type and then climbs to the parent records, stopping at
// the first failure, so one dataset gathers image, series, study and patient elements. Each
// encoder wraps the shared dataset in its own Encoder, reads fields through the variadic getters
// into local buffers and puts them one by one, with failures remembered instead of ending the work
// at once. A key image note goes through a document object first and is completed after its
// parents. The character-set flags are taken last, from the filled dataset.
const float kSmallestNormal = 1.1754944e-38f;

// Elements written even when the record's field is empty.
bool alwaysWritten(uint32_t tag) {
  // Encoder's text, date and time ask this list before they drop an empty value, so a tag added
  // here appears as an empty element wherever an encoder has nothing for it.
  switch (tag) {
    case DCM_ImageType:
    case DCM_StudyDate:
    case DCM_StudyTime:
    case DCM_AccessionNumber:
    // Has to stay in the list: completeKeyObjectDocument writes it as an empty text, which would
    // otherwise be dropped.
    case DCM_Manufacturer:
    case DCM_ReferringPhysicianName:
    case DCM_PatientName:
    case DCM_PatientID:
    case DCM_PatientBirthDate:
    case DCM_PatientSex:
    case DCM_StudyID:
    case DCM_SeriesNumber:
    case DCM_InstanceNumber:
      return true;
    default:
      return false;
  }
}

// One encoder's state: the dataset and the or of its failures.
struct Encoder {
  // Borrowed from the caller; the encoders of one chain all write to the same dataset.
  DCdata *data;
  // Goes from 0 to -1 and is not set back. Later puts of the same encoder mostly still run, but
  // encodeChain does not go on to the parent record.
  int failed = 0;

  // The single-value puts start the element anew, so a tag written at two levels holds the later
  // value instead of both.
  DCelement *fresh(uint32_t tag) { return DCODresetElement(data, tag); }

  void text(uint32_t tag, const char *value) {
    if (!value) value = "";
    char cut[1024];
    // At most 1023 bytes are kept; a longer text is shortened and does not count as a failure.
    snprintf(cut, sizeof cut, "%s", value);
    // Returning before fresh leaves an element that is already in the dataset untouched, so an
    // empty parent field does not wipe what the child wrote, unless the tag is in the list.
    if (!cut[0] && !alwaysWritten(tag)) return;
    DCelement *e = fresh(tag);
    if (!e || DCODputTextByVR(data, tag, cut) != DCOD_OK) failed = -1;
  }
  void appendText(uint32_t tag, const char *value) {
    // Finds the element instead of resetting it, so the value goes behind those already there. A
    // null text becomes an empty value.
    DCelement *e = DCODfindOrCreateElement(data, tag, nullptr);
    if (!e || DCODaddText(e, value ? value : "") != DCOD_OK) failed = -1;
  }
  void integer(uint32_t tag, int32_t value) {
    // Zero is written like other numbers; a caller for which zero means "not set" has to test
    // before calling.
    if (!fresh(tag) || DCODputInt(data, tag, value) != DCOD_OK) failed = -1;
  }
  void appendInteger(uint32_t tag, int32_t value) {
    DCelement *e = DCODfindOrCreateElement(data, tag, nullptr);
    if (!e || DCODaddInt(e, value) != DCOD_OK) failed = -1;
  }
  void real(uint32_t tag, double value) {
    if (!fresh(tag) || DCODputDouble(data, tag, value) != DCOD_OK) failed = -1;
  }
  void appendReal(uint32_t tag, double value) {
    // The same put as in real but without the reset, which makes it add a value. The first value
    // of a list must therefore go through real.
    if (DCODputDouble(data, tag, value) != DCOD_OK) failed = -1;
  }
  void date(uint32_t tag, const char *recordDate) {
    if (!recordDate || !recordDate[0]) {
      // Goes through text because an empty value has no date to convert.
      if (alwaysWritten(tag)) text(tag, "");
      return;
    }
    char da[12];
    if (OBdateToDICOM(recordDate, da) != 0) return;  // not a date: nothing, no error
    if (!fresh(tag) || DCODputDateText(data, tag, da) != DCOD_OK) failed = -1;
  }
  void time(uint32_t tag, const char *recordTime) {
    if (!recordTime || !recordTime[0]) {
      if (alwaysWritten(tag)) text(tag, "");
      return;
    }
    int h, m, s;
    if (OBparseTime(recordTime, &h, &m, &s) != 0) return;
    // Six digits and the terminator: "09:15:02" becomes "091502", without a fraction.
    char tm[8];
    snprintf(tm, sizeof tm, "%02d%02d%02d", h, m, s);
    if (!fresh(tag) || DCODputTimeText(data, tag, tm) != DCOD_OK) failed = -1;
  }
  // A getter's refusal counts as a failure.
  bool got(int status) {
    // Lets a caller test the getter and record its refusal in one expression, so that the buffers
    // are used only after a successful read.
    if (status != 0) failed = -1;
    return status == 0;
  }
};

// A person name without the empty components at the end of each group and
// without empty groups at its end, which add nothing to it:
// "Yamada^Tarou^^^=..." is written "Yamada^Tarou=...". Only single-byte
// separators count: a two-byte character may hold their bytes.
std::string trimmedPersonName(const char *name) {
  std::vector<std::string> groups;
  // Has no end condition of its own: the loop ends at the terminator after the last group, so an
  // empty name still gives one empty group.
  for (const char *g = name;;) {
    const char *end = DCODfindCharMB(g, '=');
    // The end of the group's last component that is not empty.
    const char *keep = g;
    // For "A^^B^^" keep moves behind "A", stays there over the empty component, moves behind "B"
    // and stays again, so the group becomes "A^^B": empty components in the middle survive because
    // they fix the position of later ones.
    for (const char *c = g; c < end;) {
      const char *sep = DCODfindCharMB(c, '^');
      // The search does not stop at "=", so a separator found in a later group is pulled back to
      // this group's end.
      if (sep > end) sep = end;
      if (sep > c) keep = sep;
      if (sep >= end) break;
      c = sep + 1;
    }
    groups.emplace_back(g, size_t(keep - g));
    if (!*end) break;
    g = end + 1;
  }
  while (groups.size() > 1 && groups.back().empty()) groups.pop_back();
  // Empty groups before a filled one are kept, so a name with only a first and third group comes
  // out as "A==C".
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) out += (i ? "=" : "") + groups[i];
  return out;
}

int encodePatient(patientOB *p, DCdata *d) {
  Encoder e{d};
  char *name = nullptr;
  // The format puts four "^" into each group it fills, however few parts the patient has, which is
  // why the result is trimmed before it is written.
  if (OBpatientFullNameGet(p, &name, "%FAM^%FIR^%MID^%PRE^%SUF") == 0 && name) {
    e.text(DCM_PatientName, trimmedPersonName(name).c_str());
  } else {
    // A missing name is recorded as a failure, yet the ID, birth date and sex below are still
    // tried.
    e.failed = -1;
  }
  // OBpatientFullNameGet allocates the text and leaves null on failure, so this free fits both
  // outcomes.
  free(name);
  char id[80] = "", birth[24] = "", sex[8] = "";
  // Variadic arguments carry no type: each field must be followed by an address of the type the
  // getter stores for it, and the 0 ends the list.
  if (e.got(OBpatientVaGet(p, OB_FIELD(20, 0), id, OB_FIELD(20, 7), birth, OB_FIELD(20, 9), sex,
                           0))) {
    e.text(DCM_PatientID, id);
    e.date(DCM_PatientBirthDate, birth);
    e.text(DCM_PatientSex, sex);
  }
  return e.failed;
}

int encodeStudy(studyOB *s, DCdata *d) {
  Encoder e{d};
  char date[24] = "", time[12] = "", accession[80] = "", referring[40] = "", desc[80] = "",
       reader[40] = "";
  char requesting[80] = "", service[80] = "", occupation[24] = "", uid[80] = "", id[24] = "";
  int32_t size = 0, weight = 0;
  if (!e.got(OBstudyVaGet(s, OB_FIELD(21, 1), date, OB_FIELD(21, 2), time, OB_FIELD(21, 48),
                          accession, OB_FIELD(21, 34), referring, OB_FIELD(21, 39), desc,
                          OB_FIELD(21, 42), reader, OB_FIELD(21, 16), requesting, OB_FIELD(21, 17),
                          service, OB_FIELD(2, 0), &size, OB_FIELD(21, 52), &weight,
                          OB_FIELD(21, 7), occupation, OB_FIELD(21, 0), uid, OB_FIELD(21, 3), id,
                          0)))
    return e.failed;
  e.date(DCM_StudyDate, date);
  e.time(DCM_StudyTime, time);
  e.text(DCM_AccessionNumber, accession);
  e.text(DCM_ReferringPhysicianName, referring);
  e.text(DCM_StudyDescription, desc);
  e.text(DCM_NameOfPhysiciansReadingStudy, reader);
  e.text(DCM_RequestingPhysician, requesting);
  e.text(DCM_RequestingService, service);
  // DICOM wants metres and kilograms: a size of 172 is written as 1.72 and a weight of 70500 as
  // 70.5. Values below 1 count as not set and give no element.
  if (size >= 1) e.real(DCM_PatientSize, size * 0.01);
  if (weight >= 1) e.real(DCM_PatientWeight, weight * 0.001);
  e.text(DCM_Occupation, occupation);
  e.text(DCM_StudyInstanceUID, uid);
  e.text(DCM_StudyID, id);
  return e.failed;
}

const char *firstOperator(seriesOB *s) {
  // Takes a null series, since an image may have none. The text still belongs to the series
  // record, and the empty one makes text leave the element out.
  return s && s->nbOperatorsName > 0 && s->multiples ? s->multiples->operatorName : "";
}

int encodeSeries(seriesOB *s, DCdata *d) {
  Encoder e{d};
  char modality[40] = "", date[24] = "", time[12] = "", desc[80] = "", protocol[80] = "",
       position[24] = "";
  char uid[80] = "", laterality[24] = "";
  int32_t number = 0;
  if (!e.got(OBseriesVaGet(s, OB_FIELD(22, 0), modality, OB_FIELD(22, 32), date, OB_FIELD(22, 33),
                           time, OB_FIELD(22, 39), desc, OB_FIELD(22, 38), protocol,
                           OB_FIELD(22, 35), position, OB_FIELD(22, 29), uid, OB_FIELD(22, 30),
                           &number, OB_FIELD(22, 31), laterality, 0)))
    return e.failed;
  e.date(DCM_SeriesDate, date);
  e.time(DCM_SeriesTime, time);
  // A series without modality goes out as "OT"; its record stays as it is.
  e.text(DCM_Modality, modality[0] ? modality : "OT");
  e.text(DCM_SeriesDescription, desc);
  char attending[40] = "";
  // The performing physician comes from the study record. A refusal here is not counted: the name
  // stays empty and the element is left out.
  if (s->study) OBstudyVaGet(s->study, OB_FIELD(21, 41), attending, 0);
  e.text(DCM_PerformingPhysicianName, attending);
  e.text(DCM_OperatorsName, firstOperator(s));
  e.text(DCM_ProtocolName, protocol);
  e.text(DCM_PatientPosition, position);
  e.text(DCM_SeriesInstanceUID, uid);
  e.integer(DCM_SeriesNumber, number);
  e.text(DCM_Laterality, laterality);
  return e.failed;
}

int encodeImage(imageOB *im, DCdata *d) {
  Encoder e{d};
  char acqDate[24] = "", date[24] = "", acqTime[12] = "", time[12] = "";
  int32_t acqNumber = 0, number = 0, inAcq = 0, frames = 0;
  // A refusal of these fields marks the image as failed but does not return, so the pixel elements
  // are still tried.
  if (e.got(OBimageVaGet(im, OB_FIELD(28, 8), acqDate, OB_FIELD(28, 3), date, OB_FIELD(28, 9),
                         acqTime, OB_FIELD(28, 4), time, OB_FIELD(28, 7), &acqNumber,
                         OB_FIELD(28, 0), &number, OB_FIELD(28, 10), &inAcq, OB_FIELD(28, 42),
                         &frames, 0))) {
    e.date(DCM_AcquisitionDate, acqDate);
    e.date(DCM_ContentDate, date);
    e.time(DCM_AcquisitionTime, acqTime);
    e.time(DCM_ContentTime, time);
    e.text(DCM_OperatorsName, firstOperator(im->series));
    e.integer(DCM_AcquisitionNumber, acqNumber);
    e.integer(DCM_InstanceNumber, number);
    e.integer(DCM_ImagesInAcquisition, inAcq);
    e.integer(DCM_NumberOfFrames, frames);
  }

  // Pixel module: the tests use magnitudes, the values written are the record's.
  int32_t spp = 1, planar = 0, rows = 0, cols = 0, arRow = 1, arCol = 1, bits = 16, stored = 0,
          high = 0, rep = 0;
  int32_t minPx = 0, maxPx = 0;
  char photometric[24] = "";
  const float spacingRow = im->pixelSpacingRow, spacingCol = im->pixelSpacingColumn;
  const float thickness = im->sliceThickness;
  float between = 0;
  // Only MR records are asked for the slice spacing; for others it stays 0 and the element is left
  // out further down.
  if (im->modalityRecord && im->modalityRecord->objectType == DB_ImageMR)
    OBimageVaGet(im, OB_FIELD(31, 12), &between, 0);
  // Without these fields the image cannot be described, so the encoder returns here, before the
  // geometry and the SOP fields.
  if (!e.got(OBimageVaGet(im, OB_FIELD(28, 44), &spp, OB_FIELD(28, 45), photometric,
                          OB_FIELD(28, 49), &planar, OB_FIELD(28, 46), &rows, OB_FIELD(28, 47),
                          &cols, OB_FIELD(28, 50), &arRow, OB_FIELD(28, 51), &arCol,
                          OB_FIELD(22, 8), &bits, OB_FIELD(28, 48), &stored, OB_FIELD(28, 54),
                          &high, OB_FIELD(22, 11), &rep, OB_FIELD(28, 52), &minPx, OB_FIELD(28, 53),
                          &maxPx, 0)))
    return e.failed;
  e.integer(DCM_SamplesPerPixel, spp);
  e.text(DCM_PhotometricInterpretation, photometric);
  // Planar configuration has a meaning only with more than one sample per pixel, so a grey image
  // gets none.
  if (spp >= 2) e.integer(DCM_PlanarConfiguration, planar);
  e.integer(DCM_Rows, rows);
  e.integer(DCM_Columns, cols);
  e.integer(DCM_SamplesPerPixel, spp);
  // Magnitudes below the smallest normal float count as zero, so rounding dust is not taken for a
  // spacing. One usable value is enough to write both, because the element needs the pair: row
  // spacing first, then column spacing.
  if (std::fabs(spacingRow) > kSmallestNormal || std::fabs(spacingCol) > kSmallestNormal) {
    e.real(DCM_PixelSpacing, spacingRow);
    e.appendReal(DCM_PixelSpacing, spacingCol);
  }
  // Compares the two numbers, not their ratio to 1: 1 and 1 as well as 2 and 2 mean square pixels
  // and are left out, while 4 and 3 are written as 4\3.
  if (arRow != arCol) {
    e.integer(DCM_PixelAspectRatio, arRow);
    e.appendInteger(DCM_PixelAspectRatio, arCol);
  }
  e.integer(DCM_BitsAllocated, bits);
  // Receives only the dataset, so the new value must already be in it. It is skipped after a
  // failure, when that value may not be there.
  if (!e.failed && DCODupdateBitsAllocated(d) != DCOD_OK) e.failed = -1;
  e.integer(DCM_BitsStored, stored);
  e.integer(DCM_HighBit, high);
  e.integer(DCM_PixelRepresentation, rep);
  // In DICOM this value decides whether the smallest and largest pixel values are signed or
  // unsigned, so the step has to come before those two are put.
  if (!e.failed && DCODupdatePixelRepresentation(d) != DCOD_OK) e.failed = -1;
  // Two zeros count as "not known". A range such as -5 to 0 passes the test, and both ends are
  // written.
  if (minPx != 0 || maxPx != 0) {
    e.integer(DCM_SmallestImagePixelValue, minPx);
    e.integer(DCM_LargestImagePixelValue, maxPx);
  }
  if (std::fabs(between) > kSmallestNormal) e.real(DCM_SpacingBetweenSlices, between);
  if (std::fabs(thickness) > kSmallestNormal) e.real(DCM_SliceThickness, thickness);
  const float rowDir[3] = {im->orientationRowX, im->orientationRowY, im->orientationRowZ};
  const float colDir[3] = {im->orientationColumnX, im->orientationColumnY, im->orientationColumnZ};
  // A vector of three zeros is no direction and stands for a missing orientation.
  const bool anyRow = rowDir[0] != 0 || rowDir[1] != 0 || rowDir[2] != 0;
  const bool anyCol = colDir[0] != 0 || colDir[1] != 0 || colDir[2] != 0;
  // The position is written only inside this branch, so an image without both directions gets
  // neither element.
  if (anyRow && anyCol) {
    e.real(DCM_ImageOrientationPatient, rowDir[0]);
    for (int i = 1; i < 3; ++i) e.appendReal(DCM_ImageOrientationPatient, rowDir[i]);
    // Continues the same element: three row cosines, then three column cosines, six values in all.
    for (int i = 0; i < 3; ++i) e.appendReal(DCM_ImageOrientationPatient, colDir[i]);
    // A file without a position gets none: 0\0\0 would place it.
    if (!(im->flags & OB_IMAGE_NO_POSITION)) {
      e.real(DCM_ImagePositionPatient, im->positionX);
      e.appendReal(DCM_ImagePositionPatient, im->positionY);
      e.appendReal(DCM_ImagePositionPatient, im->positionZ);
    }
  }
  // Slope and intercept go out as a pair or not at all: a slope of 0 would map every pixel to the
  // intercept. With slope 1 and intercept 0 both are written.
  if (modalityLutOB *lut = im->modalityLut) {
    float slope = 0, intercept = 0;
    if (e.got(OBmodalityLutVaGet(lut, OB_FIELD(22, 15), &slope, OB_FIELD(22, 14), &intercept, 0)) &&
        std::fabs(slope) > kSmallestNormal) {
      e.real(DCM_RescaleSlope, slope);
      e.real(DCM_RescaleIntercept, intercept);
    }
  }

  // SOP fields.
  if (!im->importInfo) {
    // Without import information there is no SOP class, which fails the image; the instance UID
    // below is still tried, but the series is not reached.
    e.failed = -1;
  } else {
    char sopClass[80] = "";
    if (e.got(OBimportInfoVaGet(im->importInfo, OB_FIELD(38, 2), sopClass, 0)))
      e.text(DCM_SOPClassUID, sopClass);
  }
  char uid[80] = "";
  if (e.got(OBimageVaGet(im, OB_FIELD(4, 0), uid, 0))) e.text(DCM_SOPInstanceUID, uid);
  return e.failed;
}

int encodeText(textOB *t, DCdata *d) {
  Encoder e{d};
  char uid[80] = "", desc[260] = "", format[80] = "";
  if (!e.got(
          OBtextVaGet(t, OB_FIELD(4, 0), uid, OB_FIELD(49, 1), desc, OB_FIELD(49, 0), format, 0)))
    return e.failed;
  e.text(DCP_InterpretationTextInstanceUID, uid);
  e.text(DCP_InterpretationDescription, desc);
  if (t->privateData) {
    // The keywords are appended one by one, so the element is emptied first; otherwise a second
    // encoding into the same dataset would add ten more.
    if (!e.fresh(DCP_InterpretationKeyword)) e.failed = -1;
    // All ten slots are written, empty ones too, so keyword i stays value i. The loop does not run
    // after an earlier failure.
    for (int i = 0; i < 10 && !e.failed; ++i)
      e.appendText(DCP_InterpretationKeyword, t->privateData->keywords[i]);
  }
  e.text(DCP_InterpretationFormat, format);
  return e.failed;
}

int encodeInterpretation(interpretationOB *in, DCdata *d) {
  Encoder e{d};
  e.text(DCM_SOPClassUID, "1.2.999.7.51.1.5.1");
  char uid[80] = "", type[24] = "", status[24] = "", rDate[24] = "", rTime[12] = "", tDate[24] = "",
       tTime[12] = "";
  if (!e.got(OBinterpretationVaGet(in, OB_FIELD(4, 0), uid, OB_FIELD(48, 4), type, OB_FIELD(48, 5),
                                   status, OB_FIELD(48, 6), rDate, OB_FIELD(48, 7), rTime,
                                   OB_FIELD(48, 10), tDate, OB_FIELD(48, 11), tTime, 0)))
    return e.failed;
  // The instance UID of the dataset is the interpretation's; the text's own went into a separate
  // element in encodeText.
  e.text(DCM_SOPInstanceUID, uid);
  e.text(DCM_InterpretationTypeID, type);
  e.text(DCM_InterpretationStatusID, status);
  e.date(DCM_InterpretationRecordedDate, rDate);
  e.time(DCM_InterpretationRecordedTime, rTime);
  e.date(DCM_InterpretationTranscriptionDate, tDate);
  e.time(DCM_InterpretationTranscriptionTime, tTime);
  return e.failed;
}

int encodeResults(resultsOB *r, DCdata *d) {
  Encoder e{d};
  char uid[80] = "";
  // Uses its own element, so it does not replace the instance UID put by encodeInterpretation.
  if (e.got(OBresultsVaGet(r, OB_FIELD(4, 0), uid, 0))) e.text(DCP_ResultInstanceUID, uid);
  return e.failed;
}

int encodeDatalist(datalistOB *l, DCdata *d) {
  Encoder e{d};
  char type[80] = "", version[80] = "", format[40] = "", uid[80] = "";
  if (!e.got(OBdatalistVaGet(l, OB_FIELD(55, 0), type, OB_FIELD(55, 1), version, OB_FIELD(55, 2),
                             format, OB_FIELD(4, 0), uid, 0)))
    return e.failed;
  e.text(DCP_DatalistType, type);
  e.text(DCP_DatalistVersion, version);
  e.text(DCP_DatalistFormat, format);
  e.text(DCM_SOPInstanceUID, uid);
  // Two parallel lists: value i belongs to tag i, so both are started anew together and filled in
  // the same loop.
  DCelement *tags = e.fresh(DCP_DatalistTag);
  DCelement *values = e.fresh(DCP_DatalistTagValue);
  if (!tags || !values) return -1;
  for (int i = 0; i < 10; ++i) {
    // An empty slot is written as one space to hold its place: with slot 2 empty, slot 3 is still
    // the fourth value in both lists.
    if (DCODaddText(tags, l->tags[i][0] ? l->tags[i] : " ") != DCOD_OK ||
        DCODaddText(values, l->tagValues[i][0] ? l->tagValues[i] : " ") != DCOD_OK) {
      e.failed = -1;
      break;
    }
  }
  return e.failed;
}

int32_t titleIndex(const char *conceptName) {
  static const struct {
    const char *name;
    int32_t index;
  } kTitles[] = {{"QYVU_TAG", 0},
                 {"OF_INTEREST", 0},
                 {"REJ_QUALITY_REASONS", 1},
                 {"FOR_REFERRING_PROVIDER", 2},
                 {"FOR_SURGERY", 3},
                 {"FOR_TEACHING", 4},
                 {"FOR_CONFERENCE", 5},
                 {"FOR_THERAPY", 6},
                 {"FOR_PATIENT", 7},
                 {"FOR_PEER_REVIEW", 8},
                 {"QUALITY_ISSUE", 10}};
  // The comparison is exact and case-sensitive. An unknown or null name ends at 0, the same index
  // as the first two entries.
  for (const auto &t : kTitles)
    if (conceptName && strcmp(conceptName, t.name) == 0) return t.index;
  return 0;
}

// Record date and time texts as values; false when not a real date or time.
bool recordDate(const char *text, BAdate &out) {
  int day, month, year;
  // The day is checked against the month and year as well: 30 February is refused here, and 29
  // February passes only in a leap year.
  if (OBparseDate(text, &day, &month, &year) != 0 || day > OBdaysInMonth(month, year)) return false;
  return out.Set(year, month, day);
}

bool recordTime(const char *text, BAtime &out) {
  int h, m, s;
  if (OBparseTime(text, &h, &m, &s) != 0) return false;
  // Record times end at the second, so the fraction is set to 0.
  return out.Set(h, m, s, 0, BA_FRACTION_MILLI);
}

// The key object selection document of a key image note.
int encodeKeyImageNote(keyImageNoteOB *k, DCdata *d) {
  Encoder e{d};
  e.text(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.88.59");
  char uid[80] = "", contentDate[24] = "", contentTime[12] = "", conceptName[40] = "",
       desc[260] = "";
  char obsDate[24] = "", obsTime[12] = "", observer[132] = "";
  int32_t number = 0;
  if (!e.got(OBkeyImageNoteVaGet(k, OB_FIELD(4, 0), uid, OB_FIELD(52, 0), contentDate,
                                 OB_FIELD(52, 1), contentTime, OB_FIELD(52, 2), conceptName,
                                 OB_FIELD(5, 66), &number, OB_FIELD(29, 8), desc, OB_FIELD(52, 3),
                                 obsDate, OB_FIELD(52, 4), obsTime, OB_FIELD(52, 5), observer, 0)))
    return e.failed;
  e.text(DCM_SOPInstanceUID, uid);
  // Remembers whether the SOP fields went in, because the references further down are added only
  // then.
  const bool putsOk = e.failed == 0;

  SRkeyObjectDocument doc;
  doc.SetTitleIndex(titleIndex(conceptName));
  doc.SetInstanceNumber(number);
  doc.SetDescription(desc);
  // An empty observer is handed over as null, not as an empty name.
  DCODpersonNameValue name(observer[0] ? observer : nullptr);
  doc.SetObserverName(name);
  // Content date and time are mandatory: the note's own, else the moment of
  // writing (the note is not changed).
  BAdate date;
  BAtime time;
  // Read once, so that a note with neither date nor time gets both from the same moment, even
  // around midnight.
  const time_t now = ::time(nullptr);
  if (!recordDate(contentDate, date)) date.SetFromTime(now);
  if (!recordTime(contentTime, time)) time.SetFromTime(now);
  doc.SetContentDate(date);
  doc.SetContentTime(time);
  BAdate od;
  BAtime ot;
  // Needs both halves: a date without a valid time gives no observation time at all.
  if (recordDate(obsDate, od) && recordTime(obsTime, ot)) {
    BAdateTime dt;
    dt.Set(od.GetYear(), od.GetMonth(), od.GetDay(), ot.GetHour(), ot.GetMinute(), ot.GetSecond(),
           0, BA_FRACTION_MILLI);
    doc.SetObservationDateTime(dt);
  }
  if (putsOk) {
    // Builds the evidence tree from the flat list. Three references to images of one series give
    // one study, one series and three instances, because each level is looked up before it is
    // added.
    for (referencedSOPOB *r = k->referencedSops; r; r = static_cast<referencedSOPOB *>(r->next)) {
      SRevidenceStudy *st = doc.GetEvidence().FindOrAddStudy(r->studyInstanceUid);
      SRevidenceSeries *se = st ? st->FindOrAddSeries(r->seriesInstanceUid) : nullptr;
      SRevidenceInstance *in = se ? se->FindOrAddInstance(r->sopInstanceUid) : nullptr;
      // Leaves before the document is written, so the dataset then holds no more than the SOP
      // class and instance UIDs.
      if (!in) return -1;
      in->SetSopClassUid(r->sopClassUid);
    }
  }
  if (doc.Write(d) != DCOD_OK) return -1;
  return e.failed;
}

// What a key object selection document needs beyond the note's records: its
// modality, a series when the note has none, and the type 2 elements.
int completeKeyObjectDocument(keyImageNoteOB *k, DCdata *d) {
  Encoder e{d};
  // Runs after the parent records are encoded, so "KO" takes the place of the modality that the
  // series wrote, for example "CT".
  e.text(DCM_Modality, "KO");
  // With a series, encodeSeries has already written its UID and number. Without one the document
  // needs its own; it gets a UID at each export, and the note does not keep it.
  if (!k->series) {
    e.text(DCM_SeriesInstanceUID, DBcreateDicomUID());
    e.integer(DCM_SeriesNumber, 1);
  }
  // Added only when absent, so that a value already in the dataset is not emptied.
  if (!DCODfindElement(d, nullptr, DCM_Manufacturer, 0)) e.text(DCM_Manufacturer, "");
  if (!DCODfindElement(d, nullptr, DCM_ReferencedPerformedProcedureStepSequence, 0)) {
    if (!DCODnewElement(d, DCM_ReferencedPerformedProcedureStepSequence)) e.failed = -1;
  }
  return e.failed;
}

}  // namespace

int OBdateToDICOM(const char *text, char *buffer) {
  if (!buffer) return -1;
  // Emptied before the checks, so that each later return of -1 leaves an empty text.
  buffer[0] = 0;
  int day, month, year;
  if (!text || OBparseDate(text, &day, &month, &year) != 0) return -1;
  // Never a day the month does not have.
  if (day > OBdaysInMonth(month, year)) return -1;
  BAdate date;
  if (!date.Set(year, month, day)) return -1;
  std::string s = date.Format("YYYYMMDD");
  // Makes sure the copy below takes exactly eight digits and the terminator.
  if (s.size() != 8) return -1;
  memcpy(buffer, s.c_str(), 9);
  return 0;
}

namespace {

// The record and the records above it, each step only when the previous
// ones succeeded.
int encodeChain(DBobject *record, DCdata *data) {
  int r;
  switch (record->objectType) {
    case DB_Patient:
      return encodePatient(static_cast<patientOB *>(record), data);
    case DB_Study: {
      studyOB *s = static_cast<studyOB *>(record);
      r = encodeStudy(s, data);
      // The patient is the top of the chain, so its encoder is called directly instead of through
      // another round of this function.
      if (r == 0 && s->patient) r = encodePatient(s->patient, data);
      return r;
    }
    case DB_Series: {
      seriesOB *s = static_cast<seriesOB *>(record);
      r = encodeSeries(s, data);
      // The recursion carries on to the study and from there to the patient.
      if (r == 0 && s->study) r = encodeChain(s->study, data);
      return r;
    }
    case DB_Image: {
      imageOB *im = static_cast<imageOB *>(record);
      r = encodeImage(im, data);
      if (r == 0 && im->series) r = encodeChain(im->series, data);
      return r;
    }
    case DB_Text: {
      textOB *t = static_cast<textOB *>(record);
      r = encodeText(t, data);
      // The interpretation and its results come before the study. A parent of another type than
      // study is left out without an error.
      if (r == 0 && t->interpretation) {
        r = encodeInterpretation(t->interpretation, data);
        if (r == 0 && t->interpretation->results)
          r = encodeResults(t->interpretation->results, data);
      }
      if (r == 0 && t->parent && t->parent->objectType == DB_Study)
        r = encodeChain(t->parent, data);
      return r;
    }
    case DB_Datalist: {
      datalistOB *l = static_cast<datalistOB *>(record);
      r = encodeDatalist(l, data);
      if (r == 0 && l->study) r = encodeChain(l->study, data);
      return r;
    }
    case DB_KeyImageNote: {
      keyImageNoteOB *k = static_cast<keyImageNoteOB *>(record);
      r = encodeKeyImageNote(k, data);
      if (r == 0) {
        // The series is preferred because its chain reaches the study too; the note's own study is
        // used only when there is no series.
        if (k->series)
          r = encodeChain(k->series, data);
        else if (k->study)
          r = encodeChain(k->study, data);
      }
      // Has to be last: it overrides the modality of the series and fills in only what is still
      // absent.
      if (r == 0) r = completeKeyObjectDocument(k, data);
      return r;
    }
    default:
      return -1;
  }
}

}  // namespace

int OBobjectToDICOM(DBobject *record, DCdata *data, int32_t *flags) {
  if (!record || !data) return -1;
  // The result is not tested before the flags are merged, so a partly filled dataset reports its
  // character sets too.
  const int r = encodeChain(record, data);
  // Every text the dataset holds counts, the key object document's too: a
  // text left out would be read under a character set it is not in.
  if (flags) *flags |= DCODdataCharsetFlags(data);
  return r;
}

int OBobjectToDataset(DBobject *record, DCdata *data, int32_t *flags) {
  return OBobjectToDICOM(record, data, flags) != 0 ? -1 : 0;
}
