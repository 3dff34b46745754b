// Routines shared by the OB accessors.
#include "objects/OBshared.h"

#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBsql.h"
#include "dicom/DCODcharset.h"
#include "objects/OBstatus.h"

namespace {

// DICOM image-type values, numbered from 2 in this order (1: empty, 0: other).
const char *const kImageTypes[] = {
    "ORIGINAL", "DERIVED", "PRIMARY", "SECONDARY", "AXIAL", "LOCALIZER", "MPR", "PROJECTION IMAGE",
    "T1 MAP", "T2 MAP", "DIFFUSION MAP", "DENSITY MAP", "PHASE MAP", "VELOCITY MAP", "IMAGE ADDITION",
    "PHASE SUBSTRACT", "MODULUS SUBSTRACT", "OTHER", "STATIC", "DYNAMIC", "GATED", "WHOLE BODY", "TOMO",
    "GATED TOMO", "RECON TOMO", "RECON GATED TOMO", "EMISSION", "TRANSMISSION", "ABDOMINAL", "BREAST",
    "CHEST", "ENDOCAVITARY", "ENDORECTAL", "ENDOVAGINAL", "EPICARDIAL", "FETAL HEART", "GYNECOLOGY",
    "INTRACARDIAC", "INTRAOPERATIVE", "INTRAVASCULAR", "MUSCOLOSKELETAL", "NEONATAL HEAD", "OBSTETRICAL",
    "OPHTHALMIC", "PEDIATRIC", "PELVIC", "RETROPERITONEAL", "SCROTAL", "SMALL PARTS", "TEE", "THYROID",
    "TRANSCRANIAL", "TTE", "BIOPSY", "VASCULAR", "SINGLE PLANE", "BIPLANE A", "BIPLANE B", "DRR", "PORTAL",
    "SIMULATOR", "RADIOGRAPH", "BLANK", "STEREO L", "STEREO R"};
// A code is a position in this table, so inserting or reordering entries changes what existing
// codes mean. New values belong at the end, together with the asserted count.
constexpr int kImageTypeCount = sizeof kImageTypes / sizeof kImageTypes[0];
static_assert(kImageTypeCount == 65);

// Gives 1 for null or empty, index + 2 for a listed value and 0 for the rest: "ORIGINAL" is 2,
// "STEREO R" is 66. The match is exact, including case.
int32_t imageTypeNumber(const char *value) {
  if (!value || !value[0]) return 1;
  for (int i = 0; i < kImageTypeCount; ++i)
    if (std::strcmp(value, kImageTypes[i]) == 0) return i + 2;
  return 0;
}

// Code "ZZ" for 0, "00".."65" for 1..66; -1 for a pair that is no code.
int32_t codeNumber(char a, char b) {
  if (a == 'Z' && b == 'Z') return 0;
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  // The + 1 makes "00" the empty value 1. "65" gives 66, the last table entry; "66" gives 67,
  // which is past the table and yields -1.
  int32_t n = (a - '0') * 10 + (b - '0') + 1;
  return n <= kImageTypeCount + 1 ? n : -1;
}

bool startsWith(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Replaces *out with the one record of the type whose column and key match,
// handed to the callback; a result of any other length is released.
void selectByKey(int32_t type, DBobject **out, const char *column, int32_t number, const char *creationDate,
                 const char *systemId, OBcompleteCallback callback) {
  // The old record is released before the query is built, so the key strings must not live inside
  // it, and a query that finds nothing leaves *out null.
  if (*out) DBfreeObject(*out);
  *out = nullptr;
  char *where = DBsqlFormat("WHERE %s = %d AND CreationDate = '%s' AND SystemID = '%s'", column, number,
                            creationDate, systemId);
  int32_t count = 1;
  DBobject *found = nullptr;
  if (where) DBselectObjects(type, &count, &found, where);
  std::free(where);
  // The test on found matters too: when no WHERE text could be made, count is still 1 from its
  // initial value.
  if (count == 1 && found) {
    *out = found;
    if (callback) callback(found);
  } else if (found) {
    DBfreeObjectList(found);
  }
}

}  // namespace

// Null text or a width below 2 keeps nothing. The scan stops after width - 1 bytes, enough to tell
// whether the text is too long without reading the rest.
size_t OBfitText(const char *text, size_t width) {
  if (width < 2 || !text) return 0;
  // Cut at a character boundary: whole multibyte characters, escapes and
  // two-byte characters of the text's character set.
  size_t n = strnlen(text, width - 1);
  // With width 34, n is at most 33; 33 means at least one byte too many, so the text is refitted
  // to 32. Shorter texts skip the character-set work.
  if (n > width - 2) n = DCODfitMB(text, width - 2);
  return n;
}

// A width below 2 leaves the slot untouched. Otherwise the whole slot is written: the fitted text,
// then zeros to the end, at least two of them, so no bytes of an earlier longer text remain.
void OBcopyText(char *slot, const char *text, size_t width) {
  if (width < 2) return;
  const size_t n = OBfitText(text, width);
  if (n > 0) std::memcpy(slot, text, n);
  std::memset(slot + n, 0, width - n);
}

int OBsetOwnedText(char **slot, const char *text, size_t width) {
  return DBsetOwnedText(slot, text, OBfitText(text, width)) ? OB_OK : OB_ERR_MEMORY;
}

// Both comparisons are strict, so the smallest normal float itself is kept, while 1e-40 becomes
// 0.0. A NaN fails both and is returned unchanged.
double OBfloatOrZero(double value) {
  return (value < 1.1754943508222875e-38 && value > -1.1754943508222875e-38) ? 0.0 : value;
}

int OBseriesIsSonosDotted(const DBobject *record) {
  if (!record || record->objectType != DB_Series) return 0;
  return startsWith(record->stationId, "HP SONOS.") ? 1 : 0;
}

// Excludes the dotted form, so at most one of the two tests holds for a given record.
int OBseriesIsSonos(const DBobject *record) {
  if (!record || record->objectType != DB_Series) return 0;
  return startsWith(record->stationId, "HP SONOS") && !startsWith(record->stationId, "HP SONOS.") ? 1 : 0;
}

int32_t OBlistCount(const DBobject *first) {
  int32_t n = 0;
  for (const DBobject *r = first; r; r = r->next) ++n;
  return n;
}

// Each call on a thread returns the same buffer, so a text written there lasts only until that
// thread's next write.
char *OBmodalityScratch(void) {
  thread_local char scratch[OB_MODALITY_TEXT_SIZE];
  return scratch;
}

void OBseriesModalityText(const DBobject *record, char *out) {
  out[0] = 0;
  if (!record || record->objectType != DB_Series) return;
  const seriesOB *series = static_cast<const seriesOB *>(record);
  const char *text = series->modality;
  if (!text[0]) text = series->modalityCode;
  // The study is consulted only when both series fields are empty, and its text again goes before
  // its code.
  if (!text[0] && series->study && series->study->objectType == DB_Study) {
    text = series->study->modality;
    if (!text[0]) text = series->study->modalityCode;
  }
  OBcopyText(out, text, OB_MODALITY_TEXT_SIZE);
}

// Looks the sub-record up by the record's own key. The result is OB_OK even when nothing was
// found, so callers must look at *subRecord.
int OBcompleteSubRecord(DBobject *record, int32_t type, DBobject **subRecord, OBcompleteCallback callback,
                        const char *column) {
  if (!record || !subRecord) return OB_OK;
  selectByKey(type, subRecord, column, record->number, record->creationDate, record->systemId, callback);
  return OB_OK;
}

int32_t OBcompleteRows(DBobject *record, int32_t type, DBobject **rows, const char *table) {
  if (!record || !rows) return 0;
  DBfreeObjectList(*rows);
  *rows = nullptr;
  // The table name serves as column name and as prefix: "Study" with number 7 gives WHERE Study =
  // 7 AND StudyCreationDate = ... AND StudySystemID = ..., in line order.
  char *where = DBsqlFormat("WHERE %s = %d AND %sCreationDate = '%s' AND %sSystemID = '%s' ORDER BY LineNumber",
                            table, record->number, table, record->creationDate, table, record->systemId);
  int32_t count = 500;
  if (where)
    DBselectMultiple(type, &count, rows, where);
  else
    count = 0;
  std::free(where);
  return count;
}

int OBcompleteByKey(int32_t type, DBobject **pointer, const char *systemId, const char *creationDate,
                    int32_t number, const char *column, OBcompleteCallback callback) {
  if (!pointer) return OB_ERR_ASSIGNED;
  // An incomplete key cannot name a record, so whatever was attached is released and the pointer
  // cleared, rather than left as a stale match.
  if (!systemId || !systemId[0] || !creationDate || !creationDate[0]) {
    if (*pointer) DBfreeObject(*pointer);
    *pointer = nullptr;
    return OB_ERR_ASSIGNED;
  }
  selectByKey(type, pointer, column, number, creationDate, systemId, callback);
  return OB_OK;
}

void OBfreeTextArray(char **texts, int32_t count) {
  if (!texts) return;
  for (int32_t i = 0; i < count; ++i) std::free(texts[i]);
  std::free(texts);
}

// Asking for more than the list holds is not an error: count 5 over 3 rows gives 3 texts. The
// caller is not told the shortened length, so it must cut its count to the rows as well before
// walking or freeing the array.
char **OBrowsToTextArray(const DBobject *first, int32_t count, size_t width, size_t offset) {
  int32_t rows = OBlistCount(first);
  if (count > rows) count = rows;
  if (count <= 0 || width < 2) return nullptr;
  char **texts = static_cast<char **>(std::calloc((size_t)count, sizeof(char *)));
  if (!texts) return nullptr;
  const DBobject *r = first;
  for (int32_t i = 0; i < count; ++i, r = r->next) {
    texts[i] = static_cast<char *>(std::calloc(1, width));
    if (!texts[i]) {
      // Only the i texts made so far are freed, along with the array.
      OBfreeTextArray(texts, i);
      return nullptr;
    }
    OBcopyText(texts[i], reinterpret_cast<const char *>(r) + offset, width);
  }
  return texts;
}

int32_t *OBrowsToIntArray(const DBobject *first, int32_t count, size_t offset) {
  int32_t rows = OBlistCount(first);
  if (count > rows) count = rows;
  if (count <= 0) return nullptr;
  int32_t *values = static_cast<int32_t *>(std::malloc((size_t)count * sizeof(int32_t)));
  if (!values) return nullptr;
  const DBobject *r = first;
  // The field is known only by its byte offset, so its bytes are copied rather than read through a
  // typed pointer.
  for (int32_t i = 0; i < count; ++i, r = r->next)
    std::memcpy(&values[i], reinterpret_cast<const char *>(r) + offset, sizeof(int32_t));
  return values;
}

char **OBtextArrayCopy(const char *firstSlot, int32_t count, size_t width) {
  if (!firstSlot || count <= 0 || width < 2) return nullptr;
  char **texts = static_cast<char **>(std::calloc((size_t)count, sizeof(char *)));
  if (!texts) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    texts[i] = static_cast<char *>(std::calloc(1, width));
    if (!texts[i]) {
      OBfreeTextArray(texts, i);
      return nullptr;
    }
    // Slots lie back to back: with width 34, text 2 starts at byte 68.
    OBcopyText(texts[i], firstSlot + (size_t)i * width, width);
  }
  return texts;
}

int32_t *OBintArrayCopy(const void *values, int32_t count) {
  if (!values || count <= 0) return nullptr;
  int32_t *copy = static_cast<int32_t *>(std::malloc((size_t)count * sizeof(int32_t)));
  if (copy) std::memcpy(copy, values, (size_t)count * sizeof(int32_t));
  return copy;
}

// A null array clears the field in the first count rows, since OBcopyText fills a slot with zeros
// for null text.
int OBtextArrayToRows(DBobject *first, int32_t count, const char *const *texts, size_t width, size_t offset) {
  DBobject *r = first;
  for (int32_t i = 0; i < count; ++i, r = r->next) {
    if (!r) return OB_ERR_MEMORY;
    OBcopyText(reinterpret_cast<char *>(r) + offset, texts ? texts[i] : nullptr, width);
  }
  return OB_OK;
}

int OBintArrayToRows(DBobject *first, int32_t count, const void *values, size_t offset) {
  DBobject *r = first;
  const char *v = static_cast<const char *>(values);
  for (int32_t i = 0; i < count; ++i, r = r->next) {
    if (!r) return OB_ERR_MEMORY;
    // Unlike the text version, a null array leaves the row fields as they are; only the length of
    // the list is checked.
    if (v) std::memcpy(reinterpret_cast<char *>(r) + offset, v + (size_t)i * sizeof(int32_t), sizeof(int32_t));
  }
  return OB_OK;
}

// Outputs start at 1 (empty), so positions the codes do not reach stay empty. "0102Z" gives 2, 3,
// 0, 1: the lone last character counts as an unknown value. Null output pointers are skipped, but
// their code is still consumed.
int OBdecodeImageType(const char *codes, int32_t *first, int32_t *second, int32_t *third, int32_t *fourth) {
  int32_t *out[4] = {first, second, third, fourth};
  for (int32_t *o : out)
    if (o) *o = 1;
  if (!codes) return OB_OK;
  const char *p = codes;
  for (int i = 0; i < 4 && p[0]; ++i) {
    int32_t n;
    if (!p[1]) {
      n = 0;
    } else {
      n = codeNumber(p[0], p[1]);
      if (n < 0) n = 0;
    }
    if (out[i]) *out[i] = n;
    if (!p[1]) break;
    p += 2;
  }
  return OB_OK;
}

// Trailing empty values are dropped and inner ones kept as "00": DERIVED, empty, AXIAL, empty
// becomes "020005". The buffer needs two bytes for each remaining value plus one for the end.
int OBencodeImageType(char *buffer, const char *const *values, int32_t count) {
  if (!buffer || !values) return OB_ERR;
  buffer[0] = 0;
  while (count > 0 && (!values[count - 1] || !values[count - 1][0])) --count;
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = imageTypeNumber(values[i]);
    // Values outside the table become "ZZ", which decodes to 0, so their text is lost.
    if (n == 0) {
      buffer[2 * i] = 'Z';
      buffer[2 * i + 1] = 'Z';
    } else {
      // n is at most 66, so n - 1 always fits two digits.
      buffer[2 * i] = (char)('0' + (n - 1) / 10);
      buffer[2 * i + 1] = (char)('0' + (n - 1) % 10);
    }
    buffer[2 * i + 2] = 0;
  }
  return OB_OK;
}
