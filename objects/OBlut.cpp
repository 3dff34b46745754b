// Modality LUT, VOI LUT, import-information and quality-control records.
#include "objects/OBlut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBaccess.h"
#include "objects/OBhooks.h"
#include "objects/OBshared.h"

namespace {

// The number of windows a reader sees: the stored count cut to the rows.
int32_t windowCount(const voiLutOB *voi) {
  // The smaller of the two counts, never below 0: a stored 3 with 2 rows gives 2, a stored 3 with
  // 5 rows gives 3, and a stored -1 gives 0. The getter therefore does not read past the list.
  int32_t n = OBlistCount(voi->windows);
  if (voi->nbWindows < n) n = voi->nbWindows;
  return n < 0 ? 0 : n;
}

}  // namespace

// Serves the window arrays, which live as one value per row of a list and not in the record
// itself; field.offset picks the value inside the row. Other special fields are rejected.
int OBlutSpecial(OBcall &call, const OBfieldDef &field, OBvalue value) {
  if (field.special != OB_SP_VOI_ROWS) return OB_REJECT;
  voiLutOB *voi = static_cast<voiLutOB *>(call.record);
  if (call.set) {
    // The list follows 36.1 exactly, then takes the first 36.1 values.
    int32_t n = voi->nbWindows < 0 ? 0 : voi->nbWindows;
    // The resize call may change the head of the list and takes a DBobject pointer, hence the
    // local copy. It is stored back before the result is tested, so the record keeps the current
    // head on failure too.
    DBobject *list = voi->windows;
    int r = DBresizeObjectList(DB_VoiLutMultiple, &list, n);
    voi->windows = static_cast<voiLutMultipleOB *>(list);
    if (r != 0) return OB_ERR_MEMORY;
    // A null array still resizes the list but leaves the values alone.
    return value.p ? OBintArrayToRows(list, n, value.p, field.offset) : OB_OK;
  }
  if (!value.p) return OB_OK;
  int32_t n = windowCount(voi);
  // No windows gives the caller a null array with OB_OK; null for a positive count means memory
  // ran out.
  int32_t *values = n > 0 ? OBrowsToIntArray(voi->windows, n, field.offset) : nullptr;
  *static_cast<int32_t **>(const_cast<void *>(value.p)) = values;
  return n > 0 && !values ? OB_ERR_MEMORY : OB_OK;
}

OB_DEFINE_ACCESSOR(OBmodalityLutVaSet, modalityLutOB, OBlayoutModalityLut, true)
OB_DEFINE_ACCESSOR(OBmodalityLutVaGet, modalityLutOB, OBlayoutModalityLut, false)
OB_DEFINE_ACCESSOR(OBvoiLutVaSet, voiLutOB, OBlayoutVoiLut, true)
OB_DEFINE_ACCESSOR(OBvoiLutVaGet, voiLutOB, OBlayoutVoiLut, false)
OB_DEFINE_ACCESSOR(OBimportInfoVaSet, importInfoOB, OBlayoutImportInfo, true)
OB_DEFINE_ACCESSOR(OBimportInfoVaGet, importInfoOB, OBlayoutImportInfo, false)
OB_DEFINE_ACCESSOR(OBqualityControlVaGet, qualityControlOB, OBlayoutQualityControl, false)

int OBmodalityLutFree(modalityLutOB *record) {
  // A non-zero status ends the call before the record is touched.
  if (int s = OBcheckFree(record, DB_ModalityLut, "OBmodalityLutFree", "OBmodalityLutFree : ModalityLut is null\n"))
    return s;
  return DBfreeModalityLut(record);
}

// The comparison is exact, and a null record answers 0.
int OBmodalityLutInFile(const modalityLutOB *record) {
  return record && std::strcmp(record->rescaleType, "KVT_LUT") == 0 ? 1 : 0;
}

int OBvoiLutInFile(const voiLutOB *record) { return record && record->lutNumber == 999 ? 1 : 0; }

int OBvoiLutComplete(voiLutOB *record) {
  if (int s = OBcheckFree(record, DB_VoiLut, "OBvoiLutComplete", "OBvoiLutComplete : VoiLut is null\n")) return s;
  // Rows already in memory are kept and not fetched again.
  if (!record->windows) {
    DBobject *rows = nullptr;
    OBcompleteRows(record, DB_VoiLutMultiple, &rows, "VoiLut");
    record->windows = static_cast<voiLutMultipleOB *>(rows);
  }
  int32_t n = OBlistCount(record->windows);
  // The count is only ever lowered: 3 windows with 2 rows present become 2, and none present gives
  // 0.
  if (record->nbWindows > n) record->nbWindows = n;
  return OB_OK;
}

int OBvoiLutFree(voiLutOB *record) {
  if (int s = OBcheckFree(record, DB_VoiLut, "OBvoiLutFree", "OBvoiLutFree : VoiLut is null\n")) return s;
  // The rows go only with the last reference, since other holders still read them. This must
  // happen before DBfreeVoiLut, after which the record may be gone.
  if (DBgetReferenceCount(record) == 1 && record->windows) {
    if (record->windows->objectType == DB_VoiLutMultiple) {
      DBfreeObjectList(record->windows);
      record->windows = nullptr;
    } else {
      std::fputs("OBvoiLutFree: bad object multiple type\n", stderr);
    }
  }
  return DBfreeVoiLut(record);
}

int OBimportInfoFree(importInfoOB *record) {
  if (int s = OBcheckFree(record, DB_ImportInfo, "OBimportInfoFree", "OBimportInfoFree : ImportInfo is null\n"))
    return s;
  // The buffer belongs to the record and is freed with the last reference, while the record can
  // still be read.
  if (DBgetReferenceCount(record) == 1) {
    std::free(record->buffer);
    record->buffer = nullptr;
  }
  return DBfreeImportInfo(record);
}
