// Field rules of the hub records: forwarding, modality sub-records, HP SONOS
// pixel sizes, weight codes, multiple-value rows and the other special fields
// of the image, series, study and patient tables.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBfiles.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBsql.h"
#include "dicom/DCODcharset.h"
#include "objects/OBdocument.h"
#include "objects/OBhooks.h"
#include "objects/OBhub.h"
#include "objects/OBhubInternal.h"
#include "objects/OBlut.h"
#include "objects/OBmodality.h"
#include "objects/OBprotocol.h"
#include "objects/OBshared.h"

namespace {

// A setter's list must give 22.48 before the 22.49 entry it belongs to: the index is kept here,
// not in the series record, and stays in force until the next 22.48.
std::atomic<int32_t> gAcqEntryIndex{0};  // 22.48, one for the process

// A routed field carries its row number in this table as aux, and imageModality uses that number
// unchecked. US has no row, so callers test for it separately.
const OBmodalityEntry kModalities[] = {
    {"CR", &OBlayoutImageCR, DB_ImageCR, "ImageCR"}, {"CT", &OBlayoutImageCT, DB_ImageCT, "ImageCT"},
    {"MR", &OBlayoutImageMR, DB_ImageMR, "ImageMR"}, {"SC", &OBlayoutImageSC, DB_ImageSC, "ImageSC"},
    {"NM", &OBlayoutImageNM, DB_ImageNM, "ImageNM"}, {"PT", &OBlayoutImagePT, DB_ImagePT, "ImagePT"},
};

// Gate of OBimageRoute: an id outside these groups is turned away before the series is asked for
// its modality.
bool modalityGroup(int32_t id) {
  int g = OB_FIELD_GROUP(id);
  return g == 29 || g == 30 || g == 31 || g == 32 || g == 43 || g == 45;
}

// The offset comes from a field table and nothing checks it here, so T must be the exact type of
// the member at that offset.
template <typename T>
T &fieldAt(DBobject *record, uint32_t offset) {
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(record) + offset);
}

bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// width is the size of the destination with its terminator and must be at least 1, since width - 1
// is unsigned. A width of 4 passes on at most 3 bytes.
void copyOut(void *dst, const char *text, size_t width) {
  size_t n = strnlen(text, width - 1);
  std::memcpy(dst, text, n);
  static_cast<char *>(dst)[n] = 0;
}

// ---- forwarding

int forward(OBcall &call, const OBfieldDef &f, OBvalue v) {
  DBobject *r = call.record;
  int g = OB_FIELD_GROUP(f.id);
  // A get without a destination ends here. A set goes on with a null pointer, because a null text
  // is a value too: studyChoice, for one, stores a default for it.
  if (!call.set && !v.p) return OB_OK;
  switch (r->objectType) {
    case DB_Image: {
      DBobject *series = static_cast<imageOB *>(r)->series;
      // Each record hands the field one step up, and the layout of the next record decides what
      // happens there. A patient field set on an image can so climb through series and study, as
      // long as the links between them exist.
      if (series && series->objectType == DB_Series) OBapplyOne(OBlayoutSeries, series, call.set, f.id, v);
      return OB_OK;  // the series' answer is not the image's
    }
    case DB_Study: {
      DBobject *patient = static_cast<studyOB *>(r)->patient;
      if (patient) OBapplyOne(OBlayoutPatient, patient, call.set, f.id, v);
      return OB_OK;
    }
    case DB_Series:
      break;
    default:
      return OB_REJECT;
  }
  seriesOB *series = static_cast<seriesOB *>(r);
  if (g == 20 || g == 21) {
    // As with the image, the answer of the record above is dropped and a missing study is no
    // error. The sub-records below differ: their answer is returned to the caller.
    if (series->study) OBapplyOne(OBlayoutStudy, series->study, call.set, f.id, v);
    return OB_OK;
  }
  // Sub-records: made on a set, read only when they exist.
  if (g == 24) {
    equipmentOB *e = call.set ? _OBseriesEquipment(series, 1) : series->equipment;
    return e ? OBapplyOne(OBlayoutEquipment, e, call.set, f.id, v) : OB_OK;
  }
  if (g == 26 || g == 27) {
    frameOfRefOB *fr = call.set ? _OBseriesFrameOfRef(series, 1) : series->frameOfRef;
    return fr ? OBapplyOne(OBlayoutFrameOfRef, fr, call.set, f.id, v) : OB_OK;
  }
  // Whatever group was not picked out above ends up at the acquisition protocol, so a new
  // forwarded group of the series needs its own branch before this line.
  acqProtocolOB *acq = call.set ? _OBseriesAcqProtocol(series, 1) : series->acqProtocol;
  return acq ? OBapplyOne(OBlayoutAcqProtocol, acq, call.set, f.id, v) : OB_OK;
}

// ---- image

int imageModality(OBcall &call, const OBfieldDef &f, OBvalue v) {
  imageOB *image = static_cast<imageOB *>(call.record);
  const OBmodalityEntry &m = kModalities[f.aux];
  if (call.set) {
    // A set makes the missing sub-record, while the get below reads whatever is attached and makes
    // nothing.
    DBobject *sub = OBimageSubRecord(image, m, 1);
    if (!sub) return OB_ERR_MEMORY;
    OBapplyOne(*m.rtab, sub, true, f.id, v);
    return OB_OK;
  }
  return OBapplyOne(*m.rtab, image->modalityRecord, false, f.id, v);
}

// The image's own field is set first; if that fails the sub-record is left alone. The value is
// then copied to an existing sub-record so that its key keeps matching the image's. A missing one
// is not made here, as OBimageSubRecord builds it from the image's key later.
int imageKeyPart(OBcall &call, const OBfieldDef &f, OBvalue v) {
  int status = OBplainField(call, f, v);
  if (!call.set || status != OB_OK) return status;
  imageOB *image = static_cast<imageOB *>(call.record);
  char *modality = OBmodalityScratch();
  OBseriesModalityText(image->series, modality);
  if (std::strcmp(modality, "US") == 0) {
    std::fputs("OBimageUSVaSet : Not yet implemented\n", stderr);
    return status;
  }
  const OBmodalityEntry *m = OBfindModality(modality);
  // NM and PT sub-records keep their own keys.
  if (m && m->type != DB_ImageNM && m->type != DB_ImagePT && image->modalityRecord)
    OBapplyOne(*m->rtab, image->modalityRecord, true, f.id, v);
  return status;
}

int imageSpacing(OBcall &call, const OBfieldDef &f, OBvalue v) {
  imageOB *image = static_cast<imageOB *>(call.record);
  // A reference into the record, so the assignment after the set really restores the stored
  // spacing.
  float &stored = fieldAt<float>(image, f.offset);
  bool sonos = image->series && OBseriesIsSonos(image->series);
  if (call.set) {
    // The value goes through OBplainField in either case and is put back afterwards for a SONOS
    // series, so the caller gets OB_OK although the spacing has not changed.
    float previous = stored;
    OBplainField(call, f, v);
    if (sonos) stored = previous;  // such images keep the spacing of their series
    return OB_OK;
  }
  // The image's own value is written first and serves as the fallback; for a SONOS series the read
  // below then writes the series' value over it.
  OBplainField(call, f, v);
  if (sonos && v.p) {
    OBvalue dst = v;
    // The pair is crossed: 28.12 of the image is read from 22.5 of the series, and 28.13 from
    // 22.4.
    OBapplyOne(OBlayoutSeries, image->series, false, f.id == OB_FIELD(28, 12) ? OB_FIELD(22, 5) : OB_FIELD(22, 4),
               dst);
  }
  return OB_OK;
}

int fileState(OBcall &call, const OBfieldDef &f, OBvalue v) {
  DBobject *r = call.record;
  int32_t *dst = static_cast<int32_t *>(const_cast<void *>(v.p));
  // 3.8 answers from the state kept in the record, where 0 means not yet determined. 3.9 first
  // clears that state, so it is found anew.
  bool fresh = f.id == OB_FIELD(3, 9);
  if (r->objectType == DB_Image) {
    imageOB *image = static_cast<imageOB *>(r);
    if (fresh) image->fileState = 0;
    if (image->fileState == 0) image->fileState = DBgetFileState(image);
    if (dst) *dst = image->fileState;
    return OB_OK;
  }
  seriesOB *series = static_cast<seriesOB *>(r);
  if (fresh) {
    // The images' states must be cleared with the series' own, or the loop below would rebuild the
    // series state from the old image states.
    series->fileState = 0;
    for (DBobject *i = series->images; i; i = i->next)
      if (i->objectType == DB_Image) static_cast<imageOB *>(i)->fileState = 0;
  }
  if (series->fileState == 0) {
    if (series->images) {
      // The series takes the highest state among its images, and a 5 ends the search. States 2, 5,
      // 3 give 5 and the third image is not asked. If the result is 0, the next read searches
      // again.
      int32_t state = 0;
      for (DBobject *i = series->images; i; i = i->next) {
        int32_t s = 0;
        OBvalue out;
        out.p = &s;
        out.n = 0;
        OBapplyOne(OBlayoutImage, i, false, OB_FIELD(3, 8), out);
        if (s > state) state = s;
        if (s == 5) break;
      }
      series->fileState = state;
    } else {
      // With no images attached there is nothing to combine, so the series itself is looked up.
      series->fileState = DBgetFileState(series);
    }
  }
  if (dst) *dst = series->fileState;
  return OB_OK;
}

int lutList(OBcall &call, const OBfieldDef &f, OBvalue v) {
  DBobject *r = call.record;
  // The list is loaded on first use and kept in the record. Later reads return the same head, and
  // the caller gets the record's own list, not a copy. An empty result leaves the slot null, so
  // the next read queries again.
  DBobject *&slot = fieldAt<DBobject *>(r, f.offset);
  if (!slot && DBgetSourceKind(r->sourceId) == DB_SOURCE_SQL) {
    const bool image = r->objectType == DB_Image;
    char *where;
    // For these fields capacity is not a length but the object type of the list, and it is also
    // what DBselectObjects is asked for.
    if (image && f.capacity == DB_VoiLut)
      where = DBsqlFormat("WHERE Image = %d AND ImageCreationDate = '%s' AND ImageSystemID = '%s'", r->number,
                          r->creationDate, r->systemId);
    else if (image)
      where = DBsqlFormat("WHERE ImageSystemID = '%s' AND ImageCreationDate = '%s' AND Image = %d", r->systemId,
                          r->creationDate, r->number);
    else
      where = DBsqlFormat("WHERE SeriesSystemID = '%s' AND SeriesCreationDate = '%s' AND Series = %d", r->systemId,
                          r->creationDate, r->number);
    int32_t count = 100;
    DBobject *found = nullptr;
    if (where) DBselectObjects(f.capacity, &count, &found, where);
    std::free(where);
    slot = found;
  }
  if (v.p) *static_cast<DBobject **>(const_cast<void *>(v.p)) = slot;
  return OB_OK;
}

// ---- series and study

int modalityField(OBcall &call, const OBfieldDef &f, OBvalue v) {
  DBobject *r = call.record;
  char *text = &fieldAt<char>(r, f.offset);
  char *code = r->objectType == DB_Series ? static_cast<seriesOB *>(r)->modalityCode
                                          : static_cast<studyOB *>(r)->modalityCode;
  if (call.set) {
    const char *value = static_cast<const char *>(v.p);
    // One value fills both the text and the short code, so the two agree after a set.
    OBcopyText(text, value, f.width);
    OBcopyText(code, value, 4);
    return OB_OK;
  }
  if (!v.p) return OB_OK;
  // The text is preferred, then the code. A series with neither asks its study, which goes through
  // this same function and ends the search with an empty text if it has none either.
  if (text[0]) {
    copyOut(const_cast<void *>(v.p), text, f.width);
  } else if (code[0]) {
    copyOut(const_cast<void *>(v.p), code, 4);
  } else if (r->objectType == DB_Series) {
    OBapplyOne(OBlayoutStudy, static_cast<seriesOB *>(r)->study, false, f.id, v);
  } else {
    static_cast<char *>(const_cast<void *>(v.p))[0] = 0;
  }
  return OB_OK;
}

int keyRef(OBcall &call, const OBfieldDef &f, OBvalue v) {
  if (!v.p) return OB_OK;
  const DBrecordRef &ref = f.id == OB_FIELD(6, 2) ? static_cast<seriesOB *>(call.record)->studyRef
                                                  : static_cast<studyOB *>(call.record)->patientRef;
  const char *code = f.id == OB_FIELD(6, 2) ? "ST" : "PA";
  // The destination must hold DB_KEY_TEXT_SIZE bytes. A study with system id "SYS", creation date
  // "20010203" and number 7 reads as "ST.SYS.20010203.7"; the precisions cap the two texts at 64
  // and 18 bytes.
  std::snprintf(static_cast<char *>(const_cast<void *>(v.p)), DB_KEY_TEXT_SIZE, "%s.%.64s.%.18s.%d", code,
                ref.systemId, ref.creationDate, ref.number);
  return OB_OK;
}

struct RowList {
  // The address of the record's list pointer, not the pointer itself, so that hubRows can store a
  // new head after resizing.
  DBobject **head;
  int32_t type;
  int32_t rows;  // the largest count of the list's fields
};

// The array fields of a record share one list of rows, one column per field, so the list must be
// as long as the longest of them. Counts of 2 and 5 need 5 rows; negative counts weigh as 0.
RowList rowListOf(DBobject *r) {
  auto biggest = [](std::initializer_list<int32_t> counts) {
    int32_t m = 0;
    for (int32_t c : counts) m = c > m ? c : m;
    return m;
  };
  switch (r->objectType) {
    case DB_Series: {
      seriesOB *s = static_cast<seriesOB *>(r);
      return {reinterpret_cast<DBobject **>(&s->multiples), DB_SeriesMultiple,
              biggest({s->nbOperatorsName, s->nbPerformingPhysicians})};
    }
    case DB_Study: {
      studyOB *s = static_cast<studyOB *>(r);
      return {reinterpret_cast<DBobject **>(&s->multiples), DB_StudyMultiple,
              biggest({s->nbLocations, s->nbPhysiciansReading, s->nbPhysiciansOfRecord})};
    }
    default: {
      patientOB *p = static_cast<patientOB *>(r);
      return {reinterpret_cast<DBobject **>(&p->multiples), DB_PatientMultiple,
              biggest({p->nbMedicalAlerts, p->nbContrastAllergies})};
    }
  }
}

int hubRows(OBcall &call, const OBfieldDef &f, OBvalue v) {
  RowList list = rowListOf(call.record);
  // aux is the offset of the field's count in the hub record, while offset and width describe the
  // column inside a row. The count must therefore be set before its array.
  int32_t count = fieldAt<int32_t>(call.record, f.aux);
  if (count < 0) count = 0;
  if (!call.set) {
    if (!v.p) return OB_OK;
    int32_t n = OBlistCount(*list.head);
    // A get returns no more texts than there are rows, even if the count says more. With none, the
    // caller receives a null array and OB_OK.
    if (count < n) n = count;
    char **texts = n > 0 ? OBrowsToTextArray(*list.head, n, f.width, f.offset) : nullptr;
    *static_cast<char ***>(const_cast<void *>(v.p)) = texts;
    return n > 0 && !texts ? OB_ERR_MEMORY : OB_OK;
  }
  DBobject *head = *list.head;
  // The list is sized for its longest field, not for this one, so setting a short array does not
  // cut off the rows of its neighbours. The head is stored before the result is checked, as
  // resizing may have changed it.
  int r = DBresizeObjectList(list.type, &head, list.rows);
  *list.head = head;
  if (r != 0) return OB_ERR_MEMORY;
  if (!v.p) return OB_OK;
  // The smaller number wins: with a count of 3 and an array of 2, two rows are written. A negative
  // length writes none.
  if (v.n < count) count = v.n < 0 ? 0 : v.n;
  return OBtextArrayToRows(head, count, static_cast<const char *const *>(v.p), f.width, f.offset);
}

int seriesSize(OBcall &call, const OBfieldDef &f, OBvalue v) {
  // HP SONOS series keep the sizes computed for them; without calibration
  // tables their stored sizes are what they report.
  if (call.set && OBseriesIsSonos(call.record)) return OB_OK;
  return OBplainField(call, f, v);
}

int seriesWidth(OBcall &call, const OBfieldDef &f, OBvalue v) {
  int32_t *dst = static_cast<int32_t *>(const_cast<void *>(v.p));
  if (!dst) return OB_OK;
  seriesOB *s = static_cast<seriesOB *>(call.record);
  // The number of lines is reported as stored; the correction below concerns the width alone.
  if (f.id == OB_FIELD(22, 45)) {
    *dst = s->lines;
    return OB_OK;
  }
  if (!OBseriesIsSonos(s)) {
    *dst = s->columns;
    return OB_OK;
  }
  // The width is scaled by the pixel shape. 320 columns with sizes 0.5 and 0.25 give a factor of
  // 2: 640 for a code starting with "SONOSV2", 1280 for others. A zero X size is kept and gives
  // width 0.
  double x = s->pixelSizeX < 0 ? 1.0 : s->pixelSizeX;
  double y = s->pixelSizeY <= 0 ? 1.0 : s->pixelSizeY;  // never a division by zero
  double factor = x / y;
  if (!startsWith(s->compressionCode, "SONOSV2")) factor *= 2;
  // The limits are checked while the value is still a double, because converting a NaN or an
  // out-of-range double to an integer is undefined in C++.
  double width = std::trunc((double)s->columns * factor);
  *dst = std::isnan(width) ? 0 : width > INT32_MAX ? INT32_MAX : width < INT32_MIN ? INT32_MIN : (int32_t)width;
  return OB_OK;
}

int seriesFrames(OBcall &call, const OBfieldDef &, OBvalue v) {
  int32_t *dst = static_cast<int32_t *>(const_cast<void *>(v.p));
  if (!dst) return OB_OK;
  seriesOB *s = static_cast<seriesOB *>(call.record);
  // Without attached images the stored image count stands in for the frames. Otherwise the frames
  // are added up: images of 1 and 30 frames give 31.
  if (!s->images) {
    *dst = s->imagesInSeries;
    return OB_OK;
  }
  // Summed in 64 bits so that large frame counts cannot overflow before the result is held to the
  // int32_t range.
  int64_t sum = 0;
  for (DBobject *i = s->images; i; i = i->next)
    if (i->objectType == DB_Image) sum += static_cast<imageOB *>(i)->numberOfFrames;
  *dst = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
  return OB_OK;
}

// Weight code: up to 1024 whole kilograms (older records), above it grams x 1024.
constexpr int64_t kGramsFactor = 1024;
// 1000 grams times kGramsFactor, so both setters put the same weight into the same code.
constexpr int64_t kKilogramsFactor = 1024000;

int32_t weightFromKilograms(double kg) {
  // NaN needs its own test, as it passes both comparisons. The upper limit keeps the product at
  // 1,048,576,000, which fits an int32_t; 70.5 kg becomes 72,192,000.
  if (std::isnan(kg) || kg < 0 || kg > 1024) return 0;
  return (int32_t)(int64_t)(kg * (double)kKilogramsFactor);
}

int studyWeight(OBcall &call, const OBfieldDef &f, OBvalue v) {
  studyOB *s = static_cast<studyOB *>(call.record);
  // One stored code serves three fields: 2.1 in whole kilograms, 21.52 in grams and 21.53 in
  // kilograms with a fraction. Values out of range are stored as 0.
  int32_t &stored = s->patientWeight;
  const int index = OB_FIELD_INDEX(f.id);
  if (call.set) {
    if (f.id == OB_FIELD(2, 1))
      stored = v.i < 0 || v.i > 1024 ? 0 : (int32_t)(v.i * kKilogramsFactor);
    else if (index == 52)
      stored = v.i < 0 || v.i > 1024000 ? 0 : (int32_t)(v.i * kGramsFactor);
    else
      stored = weightFromKilograms(v.d);
    return OB_OK;
  }
  if (!v.p) return OB_OK;
  // A code of 72,192,000 reads as 70, as 70500 grams and as 70.5. An older record holding 70 reads
  // as 70, 70000 and 70.0.
  if (f.id == OB_FIELD(2, 1))
    *static_cast<int32_t *>(const_cast<void *>(v.p)) = stored <= 1024 ? stored : (int32_t)(stored / kKilogramsFactor);
  else if (index == 52)
    *static_cast<int32_t *>(const_cast<void *>(v.p)) = stored <= 1024 ? stored * 1000 : (int32_t)(stored / kGramsFactor);
  else
    *static_cast<float *>(const_cast<void *>(v.p)) =
        stored <= 1024 ? (float)stored : (float)((double)(stored / kGramsFactor) * 0.001);
  return OB_OK;
}

int studySize(OBcall &call, const OBfieldDef &, OBvalue v) {
  studyOB *s = static_cast<studyOB *>(call.record);
  if (call.set) {
    // Taken in metres and kept in whole centimetres, the rest cut off: 1.678 is stored as 167 and
    // reads back as 1.67. NaN, negative and too large values are stored as 0.
    double cm = v.d * 100.0;
    s->patientSize = std::isnan(cm) || cm < 0 || cm > INT32_MAX ? 0 : (int32_t)(int64_t)cm;
    return OB_OK;
  }
  if (v.p) *static_cast<float *>(const_cast<void *>(v.p)) = (float)(s->patientSize * 0.01);
  return OB_OK;
}

// allowed must end with a null pointer. The comparison is exact, so "read" or an empty text is
// stored as "UNKNOWN"; a null text stores nullValue, which is empty for the status and "UNKNOWN"
// for the priority.
int studyChoice(OBcall &call, const OBfieldDef &f, OBvalue v, const char *const *allowed, const char *nullValue) {
  if (!call.set) return OBplainField(call, f, v);
  const char *text = static_cast<const char *>(v.p);
  const char *stored = "UNKNOWN";
  if (!text) {
    stored = nullValue;
  } else {
    for (const char *const *a = allowed; *a; ++a)
      if (std::strcmp(text, *a) == 0) stored = *a;
  }
  OBcopyText(&fieldAt<char>(call.record, f.offset), stored, f.width);
  return OB_OK;
}

int studyAge(OBcall &call, const OBfieldDef &, OBvalue v) {
  float *dst = static_cast<float *>(const_cast<void *>(v.p));
  if (!dst) return OB_OK;
  *dst = -1.0f;
  studyOB *s = static_cast<studyOB *>(call.record);
  patientOB *p = s->patient;
  // The -1 already written is the answer whenever the age cannot be worked out: no SQL source, no
  // patient, or one of the two dates empty.
  if (DBgetSourceKind(s->sourceId) != DB_SOURCE_SQL || !p || !p->birthDate[0] || !s->studyDate[0]) return OB_OK;
  // The database does the calendar arithmetic and the answer is in months, possibly with a
  // fraction. The later date comes first to give a positive number: a study exactly one year after
  // birth gives 12.
  char *statement = DBsqlFormat("SELECT MONTHS_BETWEEN ('%s', '%s') FROM DUAL", s->studyDate, p->birthDate);
  char *answer = statement ? DBselectValue(statement) : nullptr;
  if (answer) *dst = (float)std::atof(answer);
  std::free(answer);
  std::free(statement);
  return OB_OK;
}

// ---- patient

int patientAddress(OBcall &call, const OBfieldDef &f, OBvalue v) {
  patientOB *p = static_cast<patientOB *>(call.record);
  if (call.set) {
    std::string text;
    // Line ends are stored as a bare LF, which the get relies on when it puts a CR before every
    // LF. A null text stores an empty address.
    for (const char *c = static_cast<const char *>(v.p); c && *c; ++c)
      if (*c != '\r') text += *c;
    OBcopyText(p->address, text.c_str(), f.width);
    return OB_OK;
  }
  if (!v.p) return OB_OK;
  std::string text;
  for (const char *c = p->address; *c && c < p->address + f.width; ++c) {
    if (*c == '\n') text += '\r';
    text += *c;
  }
  // At most 96 characters: never half a character or half a CR LF pair.
  size_t n = DCODfitMB(text.c_str(), (size_t)f.width - 2);
  if (n > 0 && n < text.size() && text[n - 1] == '\r' && text[n] == '\n') --n;
  // copyOut counts the terminator in its width, so n + 1 copies exactly the n bytes chosen above.
  copyOut(const_cast<void *>(v.p), text.c_str(), n + 1);
  return OB_OK;
}

}  // namespace

// The match is exact, case included. The result points into kModalities itself, which lets
// OBimageRoute turn it into a row number by subtraction.
const OBmodalityEntry *OBfindModality(const char *modality) {
  for (const OBmodalityEntry &m : kModalities)
    if (std::strcmp(modality, m.code) == 0) return &m;
  return nullptr;
}

DBobject *OBimageSubRecord(imageOB *image, const OBmodalityEntry &m, int create) {
  // An attached sub-record is returned as it is, whatever its type; m matters only when a new one
  // is made.
  if (image->modalityRecord || !create) return image->modalityRecord;
  // The sub-record carries the image's key.
  if (DBformatObjectID(image) == 0) return nullptr;
  image->modalityRecord = DBparseKeyOfTable(image->keyText, m.type);
  return image->modalityRecord;
}

// Finds the field definition for a modality-specific id of an image, or null when the id is not of
// these groups, the series is US, or the field is not known for the modality.
const OBfieldDef *OBimageRoute(OBcall &call, int32_t id) {
  if (!modalityGroup(id)) return nullptr;
  imageOB *image = static_cast<imageOB *>(call.record);
  char *modality = OBmodalityScratch();
  OBseriesModalityText(image->series, modality);
  // The result points to this one definition per thread, so the next call on the same thread
  // overwrites it. It must be used or copied before then.
  thread_local OBfieldDef routed;
  if (std::strcmp(modality, "US") == 0) return nullptr;
  const OBmodalityEntry *m = OBfindModality(modality);
  if (!m) {
    // Another modality: the pair is taken and ignored without a word.
    OBkind kind = OBfieldKind(id);
    if (kind == OB_K_NONE) return nullptr;
    routed = OBfieldDef{id, kind, OB_GS, 0, OB_SP_SKIP, 0, 0, 0, 0};
    return &routed;
  }
  // The sub-record is made before the id is looked at.
  if (call.set) OBimageSubRecord(image, *m, 1);
  const OBfieldDef *f = OBfindField(*m->rtab, id, call.set);
  if (!f || id == OB_FIELD(31, 32)) return nullptr;
  // The sub-record's definition is copied and redirected, so that OBhubSpecial sends it to
  // imageModality, which finds the table again by aux. For MR, the third row, aux is 2.
  routed = *f;
  routed.special = OB_SP_IMAGE_MODALITY;
  routed.aux = (uint32_t)(m - kModalities);
  return &routed;
}

int OBhubSpecial(OBcall &call, const OBfieldDef &f, OBvalue v) {
  static const char *const kStatuses[] = {"CREATED", "SCHEDULED", "ARRIVED", "COMPLETED", "VERIFIED", "READ",
                                          "STARTED", "REJECTED", "CLOSED", "REPORTED", "CANCELLED", nullptr};
  static const char *const kPriorities[] = {"LOW", "MED", "HIGH", nullptr};
  switch (f.special) {
    case OB_SP_FORWARD: return forward(call, f, v);
    case OB_SP_SKIP: return OB_OK;
    case OB_SP_IMAGE_MODALITY: return imageModality(call, f, v);
    case OB_SP_IMAGE_KEYPART: return imageKeyPart(call, f, v);
    case OB_SP_IMAGE_SPACING: return imageSpacing(call, f, v);
    case OB_SP_AT_LEAST_ONE:
      // The stored number is never corrected: a set keeps what it is given, and a get shows 1 in
      // place of 0 or a negative value.
      if (call.set || !v.p) return OBplainField(call, f, v);
      *static_cast<int32_t *>(const_cast<void *>(v.p)) =
          fieldAt<int32_t>(call.record, f.offset) <= 0 ? 1 : fieldAt<int32_t>(call.record, f.offset);
      return OB_OK;
    case OB_SP_FILE_STATE: return fileState(call, f, v);
    case OB_SP_LUT_LIST: return lutList(call, f, v);
    case OB_SP_MODALITY: return modalityField(call, f, v);
    case OB_SP_KEY_REF: return keyRef(call, f, v);
    case OB_SP_HUB_ROWS: return hubRows(call, f, v);
    case OB_SP_SERIES_SIZE: return seriesSize(call, f, v);
    case OB_SP_SERIES_WIDTH: return seriesWidth(call, f, v);
    case OB_SP_SERIES_FRAMES: return seriesFrames(call, f, v);
    case OB_SP_SERIES_INDEX: gAcqEntryIndex = v.i; return OB_OK;
    case OB_SP_SERIES_ENTRY: {
      int32_t index = gAcqEntryIndex;
      // imagesInAcq is written for indexes 0 to 15. With an index outside that range the entry is
      // dropped and the setter still gets OB_OK.
      if (index >= 0 && index < 16) static_cast<seriesOB *>(call.record)->imagesInAcq[index] = v.i;
      return OB_OK;
    }
    case OB_SP_STUDY_ACCESSION:
      if (call.set) {
        studyOB *s = static_cast<studyOB *>(call.record);
        // The number and its decimal text are set together so that they cannot drift apart.
        s->accessionNumber = v.i;
        std::snprintf(s->accessionNumberText, sizeof s->accessionNumberText, "%d", v.i);
        return OB_OK;
      }
      return OBplainField(call, f, v);
    case OB_SP_STUDY_WEIGHT: return studyWeight(call, f, v);
    case OB_SP_STUDY_SIZE: return studySize(call, f, v);
    case OB_SP_STUDY_STATUS: return studyChoice(call, f, v, kStatuses, "");
    case OB_SP_STUDY_PRIORITY: return studyChoice(call, f, v, kPriorities, "UNKNOWN");
    case OB_SP_STUDY_AGE: return studyAge(call, f, v);
    case OB_SP_PATIENT_SEX: {
      if (!call.set) return OBplainField(call, f, v);
      const char *text = static_cast<const char *>(v.p);
      // A sex code is kept as written, in whatever case: what a text shows
      // is what its file holds. Anything else is other.
      const bool code = text && text[0] && !text[1] && std::strchr("MFOmfo", text[0]);
      // "m" stays "m", "MALE" becomes "O", and a null or empty text clears the field. The test for
      // an empty text also matters for the code check, as strchr would find the terminator.
      const char *stored = !text || !text[0] ? "" : code ? text : "O";
      OBcopyText(static_cast<patientOB *>(call.record)->sex, stored, f.width);
      return OB_OK;
    }
    case OB_SP_PATIENT_ADDRESS: return patientAddress(call, f, v);
    case OB_SP_PATIENT_PREGNANCY:
      if (call.set) {
        // 0, 1 and 2 are kept; every other number is stored as 3.
        static_cast<patientOB *>(call.record)->pregnancyStatus = v.i >= 0 && v.i <= 2 ? v.i : 3;
        return OB_OK;
      }
      return OBplainField(call, f, v);
    default:
      return OB_REJECT;
  }
}

void OBimageChainFree(imageOB *image) {
  if (!image) return;
  // The links upwards are read before anything is released, because the image and the records
  // above it may be gone once their release functions have run.
  seriesOB *series = image->series;
  studyOB *study = series ? series->study : nullptr;
  patientOB *patient = study ? study->patient : nullptr;
  OBimageFree(image);
  if (series) OBseriesFree(series);
  if (study) OBstudyFree(study);
  if (patient) OBpatientFree(patient);
}

int OBobjectFree(DBobject *record) {
  if (!record) return 0;
  // The casts are unchecked, so objectType must name the record's real structure. A new type that
  // owns sub-records or rows needs its own case, or it falls through to the plain DBfreeObject.
  switch (record->objectType) {
    case DB_Series:
      return OBseriesFree(static_cast<seriesOB *>(record));
    case DB_Patient:
      return OBpatientFree(static_cast<patientOB *>(record));
    case DB_Study:
      return OBstudyFree(static_cast<studyOB *>(record));
    case DB_Image:
      return OBimageFree(static_cast<imageOB *>(record));
    case DB_Text:
    case DB_Sound:
      return OBtextFree(static_cast<textOB *>(record));
    case DB_Datalist:
      return OBdatalistFree(static_cast<datalistOB *>(record));
    case DB_Curve:
      return OBcurveFree(static_cast<curveOB *>(record));
    case DB_ModalityLut:
      return OBmodalityLutFree(static_cast<modalityLutOB *>(record));
    case DB_Overlay:
      return OBoverlayFree(static_cast<overlayOB *>(record));
    case DB_OtherObject:
      return OBotherObjectFree(static_cast<otherObjectOB *>(record));
    case DB_VoiLut:
      return OBvoiLutFree(static_cast<voiLutOB *>(record));
    case DB_KeyImageNote:
      return OBkeyImageNoteFree(static_cast<keyImageNoteOB *>(record));
    case DB_PresentationState:
      return OBpresentationStateFree(static_cast<presentationStateOB *>(record));
    // Records that own sub-records or rows are released with them too.
    case DB_ImportInfo:
      return OBimportInfoFree(static_cast<importInfoOB *>(record));
    case DB_AcqProtocol:
      return OBacqProtocolFree(static_cast<acqProtocolOB *>(record));
    case DB_Equipment:
      return OBequipmentFree(static_cast<equipmentOB *>(record));
    case DB_EquipSC:
      return OBequipSCFree(static_cast<equipSCOB *>(record));
    case DB_FrameOfRef:
      return OBframeOfRefFree(static_cast<frameOfRefOB *>(record));
    default:
      return DBfreeObject(record);
  }
}
