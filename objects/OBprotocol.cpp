// Acquisition and camera protocols, equipment and secondary-capture equipment,
// frame of reference and ultrasound frame.
#include "objects/OBprotocol.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBkeys.h"
#include "objects/OBaccess.h"
#include "objects/OBhooks.h"
#include "objects/OBshared.h"

namespace {

// Element positions, one set for the whole process (callers give a position
// and then its element in the same list or the next call).
std::atomic<int32_t> gProcessingPosition{0}, gEnergyPosition{0}, gGroupPosition{0}, gDetectorPosition{0};
// The getter has one position for all element groups, apart from the setter's, so reading an
// element does not move the place of the next store.
std::atomic<int32_t> gGetGroupPosition{0};
// Used by the camera protocol's own energy windows; gEnergyPosition does not affect it.
std::atomic<int32_t> gCameraEnergyPosition{0};

// Which shared position an element field follows, and its name for the message about a bad
// position.
struct Element {
  std::atomic<int32_t> *position;
  const char *name;
};

// Taking OB_FIELD(41, 0) away leaves the index within group 41, so 41.39 is looked up as 39 and
// follows gEnergyPosition. Fields that belong together share one position: setting it once serves
// centre, width, image number and name. An id not listed falls to the detector position.
Element acqElement(int32_t id) {
  switch (id - OB_FIELD(41, 0)) {
    case 38: return {&gProcessingPosition, "ProcessingID"};
    case 39: return {&gEnergyPosition, "EnergyWindowCenter"};
    case 40: return {&gEnergyPosition, "EnergyWindowWidth"};
    case 41: return {&gEnergyPosition, "EnergyWindowWImageNumber"};
    case 47: return {&gEnergyPosition, "EnergyWindowName"};
    case 42: return {&gGroupPosition, "NbTenthSecToStop"};
    case 43: return {&gGroupPosition, "NbImagesInGroup"};
    case 44: return {&gGroupPosition, "DelayBetweenImages"};
    case 45: return {&gGroupPosition, "DelayBetweenGroups"};
    case 49: return {&gGroupPosition, "NameOfGroup"};
    default: return {&gDetectorPosition, "DetectorPosition"};
  }
}

// Stores the position without a range check. The limit is the capacity of the element field, which
// is known only when that field is used.
int acqPosition(OBcall &call, const OBfieldDef &f, OBvalue value) {
  if (!call.set) {
    gGetGroupPosition = value.i;  // 41.37 given to the getter
    return OB_OK;
  }
  switch (f.id - OB_FIELD(41, 0)) {
    case 34: gProcessingPosition = value.i; break;
    case 35: gEnergyPosition = value.i; break;
    case 37: gGroupPosition = value.i; break;
    default: gDetectorPosition = value.i; break;
  }
  return OB_OK;
}

// Reads or writes one slot of an array inside the record, at the position given earlier.
int acqElementField(OBcall &call, const OBfieldDef &f, OBvalue value) {
  Element e = acqElement(f.id);
  char *base = static_cast<char *>(OBfieldAddress(call.record, f));
  int32_t pos = call.set ? e.position->load() : gGetGroupPosition.load();
  // A bad position is reported but answers OB_OK, and neither the record nor the caller's
  // destination is written. With a capacity of 4, positions 0 to 3 pass.
  if (pos < 0 || pos >= f.capacity) {
    std::fprintf(stderr, "OBacqProtocolVaSet: cannot %s %s[%d]\n", call.set ? "set" : "get", e.name, pos);
    return OB_OK;
  }
  // Text slots lie f.width bytes apart and numbers four, so position 2 of a number field starts 8
  // bytes in.
  const size_t stride = f.kind == OB_K_TEXT ? f.width : sizeof(int32_t);
  char *at = base + (size_t)pos * stride;
  if (call.set) {
    if (f.kind == OB_K_TEXT)
      OBcopyText(at, static_cast<const char *>(value.p), f.width);
    else
      std::memcpy(at, &value.i, sizeof(int32_t));
    return OB_OK;
  }
  void *dst = const_cast<void *>(value.p);
  if (!dst) return OB_OK;
  if (f.kind != OB_K_TEXT) {
    // The 32 bits are copied unchanged, with no conversion between kinds of number.
    std::memcpy(dst, at, sizeof(int32_t));
    return OB_OK;
  }
  // A copy, never the address of the record's slot.
  char *copy = static_cast<char *>(std::calloc(1, f.width));
  // The copy comes from calloc and belongs to the caller, who frees it; later changes to the
  // record do not reach it.
  if (!copy) return OB_ERR_MEMORY;
  OBcopyText(copy, at, f.width);
  *static_cast<char **>(dst) = copy;
  return OB_OK;
}

// Stores one energy window value at the camera position; a position out of range is reported and
// skipped with OB_OK.
int camElement(OBcall &call, const OBfieldDef &f, OBvalue value) {
  int32_t pos = gCameraEnergyPosition;
  // The centre has two ids, one in group 41 and one in group 44. The test only picks the name for
  // the message.
  bool centre = f.id == OB_FIELD(41, 39) || f.id == OB_FIELD(44, 10);
  if (pos < 0 || pos >= f.capacity) {
    std::fprintf(stderr, "OBcamProtocolVaSet: cannot set %s[%d]\n",
                 centre ? "EnergyWindowCenter" : "EnergyWindowWidth", pos);
    return OB_OK;
  }
  int32_t *values = static_cast<int32_t *>(OBfieldAddress(call.record, f));
  values[pos] = value.i;
  return OB_OK;
}

// Row-backed text arrays: the row list of type `type` at *list follows the
// largest count, the field's rows take the first `count` texts.
int setTextRows(OBcall &call, const OBfieldDef &f, OBvalue value, int32_t type, DBobject **list, int32_t rows,
                int32_t count, bool dates) {
  if (rows < 0) rows = 0;
  // Runs even when no texts are given, so the list follows the count in any case.
  if (DBresizeObjectList(type, list, rows) != 0) return OB_ERR_MEMORY;
  const char *const *texts = static_cast<const char *const *>(value.p);
  if (!texts) return OB_OK;
  int status = OB_OK;
  DBobject *r = *list;
  for (int32_t i = 0; i < count; ++i, r = r->next) {
    // Fewer rows than texts is treated as a failed allocation; the texts before this one are
    // already stored.
    if (!r) return OB_ERR_MEMORY;
    const char *text = texts[i];
    // A bad date does not stop the loop: its row gets an empty text, the later ones are still
    // stored, and the call ends with OB_ERR.
    if (dates && !OBisValidDateText(text)) {
      std::fprintf(stderr, "%s: invalid date in field %d: %s\n", call.function, f.id, text);
      status = OB_ERR;
      text = "";
    }
    // f.offset counts from the start of the row here, not from the record that owns the list.
    OBcopyText(reinterpret_cast<char *>(r) + f.offset, text, f.width);
  }
  return status;
}

int getTextRows(const OBfieldDef &f, OBvalue value, const DBobject *list, int32_t stored) {
  void *dst = const_cast<void *>(value.p);
  if (!dst) return OB_OK;
  // The count handed out is the smaller of the rows present and the stored number: a stored 4 with
  // 3 rows gives 3 texts. Zero or less gives a null array and OB_OK.
  int32_t n = OBlistCount(list);
  if (stored < n) n = stored;
  char **texts = n > 0 ? OBrowsToTextArray(list, n, f.width, f.offset) : nullptr;
  *static_cast<char ***>(dst) = texts;
  return n > 0 && !texts ? OB_ERR_MEMORY : OB_OK;
}

// Fetches the modality text of the series into the scratch buffer and compares it exactly, so
// callers must pass the code as it is stored.
bool modalityIs(const DBobject *series, const char *modality) {
  char *scratch = OBmodalityScratch();
  OBseriesModalityText(series, scratch);
  return std::strcmp(scratch, modality) == 0;
}

// Software versions and calibrations share one row list, each in its own columns, with a separate
// count for each.
int equipmentRows(OBcall &call, const OBfieldDef &f, OBvalue value) {
  equipmentOB *e = static_cast<equipmentOB *>(call.record);
  bool versions = f.id == OB_FIELD(24, 10);
  int32_t stored = versions ? e->nbSoftwareVersions : e->nbCalibrations;
  if (!call.set) return getTextRows(f, value, e->multiples, stored);
  // The list must fit the longer of the two, or setting one would cut off rows of the other. With
  // 2 versions and 3 calibrations it has 3 rows, and setting the versions fills the first 2.
  int32_t rows = e->nbSoftwareVersions > e->nbCalibrations ? e->nbSoftwareVersions : e->nbCalibrations;
  DBobject *list = e->multiples;
  int r = setTextRows(call, f, value, DB_EquipMultiple, &list, rows, stored < 0 ? 0 : stored,
                      f.id == OB_FIELD(24, 12));
  // Stored back even when r reports an error, since the resize may already have changed the head.
  e->multiples = static_cast<equipMultipleOB *>(list);
  return r;
}

// Only one count applies here, so the list is exactly as long as the texts, and none of them is
// checked as a date.
int equipSCRows(OBcall &call, const OBfieldDef &f, OBvalue value) {
  equipSCOB *sc = static_cast<equipSCOB *>(call.record);
  int32_t stored = sc->nbDeviceSoftwareVersions;
  if (!call.set) return getTextRows(f, value, sc->multiples, stored);
  DBobject *list = sc->multiples;
  int r = setTextRows(call, f, value, DB_EquipSCMultiple, &list, stored, stored < 0 ? 0 : stored, false);
  sc->multiples = static_cast<equipSCMultipleOB *>(list);
  return r;
}

// The setter writes one text into both modality fields; the getter takes modality and falls back
// to modalityCode when that is empty.
int equipSCModality(OBcall &call, const OBfieldDef &f, OBvalue value) {
  equipSCOB *sc = static_cast<equipSCOB *>(call.record);
  if (call.set) {
    const char *text = static_cast<const char *>(value.p);
    OBcopyText(sc->modality, text, sizeof sc->modality);
    OBcopyText(sc->modalityCode, text, sizeof sc->modalityCode);
    return OB_OK;
  }
  char *dst = static_cast<char *>(const_cast<void *>(value.p));
  if (!dst) return OB_OK;
  const char *text = sc->modality[0] ? sc->modality : sc->modalityCode;
  // The caller's buffer must hold f.width bytes. At most f.width - 1 characters are copied,
  // leaving room for the terminator: 15 of them for a width of 16.
  size_t n = strnlen(text, f.width - 1u);
  std::memcpy(dst, text, n);
  dst[n] = 0;
  return OB_OK;
}

// Stores a part of the key in the record and then repeats it in an existing sub-record, so that
// both keep the same key. A sub-record made later gets its key from subRecordWithKey instead.
// Reads and failed stores end before the repetition.
int keyPart(OBcall &call, const OBfieldDef &f, OBvalue value) {
  int status = OBplainField(call, f, value);
  if (!call.set || status != OB_OK) return status;
  if (call.record->objectType == DB_Equipment) {
    equipmentOB *e = static_cast<equipmentOB *>(call.record);
    if (e->equipSC) OBapplyOne(OBlayoutEquipSC, e->equipSC, true, f.id, value);
  } else {
    frameOfRefOB *fr = static_cast<frameOfRefOB *>(call.record);
    if (fr->frameUS && modalityIs(fr->series, "US")) OBapplyOne(OBlayoutFrameUS, fr->frameUS, true, f.id, value);
  }
  return status;
}

// A new sub-record carrying the parent's key: parsed from the parent's key text.
DBobject *subRecordWithKey(DBobject *parent, int32_t type) {
  // Must come first: it prepares the key text that the next line parses. A result of 0 means no
  // key, and so no sub-record.
  if (DBformatObjectID(parent) == 0) return nullptr;
  return DBparseKeyOfTable(parent->keyText, type);
}

}  // namespace

// Sends each special field to its handler. Fields of a sub-record are passed on under the same id
// through that sub-record's layout, so callers can reach them through the parent.
int OBprotocolSpecial(OBcall &call, const OBfieldDef &f, OBvalue value) {
  switch (f.special) {
    case OB_SP_KEYPART:
      return keyPart(call, f, value);
    case OB_SP_ACQ_POSITION:
      return acqPosition(call, f, value);
    case OB_SP_ACQ_ELEMENT:
      return acqElementField(call, f, value);
    case OB_SP_ACQ_CAMERA: {
      acqProtocolOB *acq = static_cast<acqProtocolOB *>(call.record);
      // Reading does not create the camera protocol; without one the destination stays as it was
      // and the call succeeds.
      if (!call.set) return acq->camProtocol ? OBapplyOne(OBlayoutCamProtocol, acq->camProtocol, false, f.id, value) : OB_OK;
      // The first store creates the camera protocol, and later ones find it in the record.
      camProtocolOB *cam = _OBacqProtocolCamProtocol(acq, 1);
      if (!cam) return OB_ERR_MEMORY;
      return OBapplyOne(OBlayoutCamProtocol, cam, true, f.id, value);
    }
    case OB_SP_CAM_POSITION:
      gCameraEnergyPosition = value.i;
      return OB_OK;
    case OB_SP_CAM_ELEMENT:
      return camElement(call, f, value);
    case OB_SP_EQUIP_ROWS:
      return equipmentRows(call, f, value);
    case OB_SP_EQUIP_SC: {
      equipmentOB *e = static_cast<equipmentOB *>(call.record);
      if (!modalityIs(e->series, "SC")) return OB_OK;  // not served, silently
      if (!call.set) return OBapplyOne(OBlayoutEquipSC, e->equipSC, false, f.id, value);
      // Created on the first store; null here means it could not be made.
      equipSCOB *sc = _OBequipmentEquipmentSC(e, 1);
      if (!sc) return OB_ERR_MEMORY;
      return OBapplyOne(OBlayoutEquipSC, sc, true, f.id, value);
    }
    case OB_SP_EQUIPSC_MODALITY:
      return equipSCModality(call, f, value);
    case OB_SP_EQUIPSC_ROWS:
      return equipSCRows(call, f, value);
    case OB_SP_FRAME_US: {
      frameOfRefOB *fr = static_cast<frameOfRefOB *>(call.record);
      // Unlike the secondary-capture fields above, these are rejected when the series has another
      // modality.
      if (!modalityIs(fr->series, "US")) return OB_REJECT;
      // Creates the sub-record for a read as well, so a getter can change the parent here.
      frameUSOB *us = _OBframeOfRefFrameUS(fr, 1);
      if (!us) return OB_ERR_MEMORY;
      return OBapplyOne(OBlayoutFrameUS, us, call.set, f.id, value);
    }
    default:
      return OB_REJECT;
  }
}

OB_DEFINE_ACCESSOR(OBacqProtocolVaSet, acqProtocolOB, OBlayoutAcqProtocol, true)
OB_DEFINE_ACCESSOR(OBacqProtocolVaGet, acqProtocolOB, OBlayoutAcqProtocol, false)
OB_DEFINE_ACCESSOR(OBcamProtocolVaSet, camProtocolOB, OBlayoutCamProtocol, true)
OB_DEFINE_ACCESSOR(OBcamProtocolVaGet, camProtocolOB, OBlayoutCamProtocol, false)
OB_DEFINE_ACCESSOR(OBequipmentVaSet, equipmentOB, OBlayoutEquipment, true)
OB_DEFINE_ACCESSOR(OBequipmentVaGet, equipmentOB, OBlayoutEquipment, false)
OB_DEFINE_ACCESSOR(OBequipSCVaSet, equipSCOB, OBlayoutEquipSC, true)
OB_DEFINE_ACCESSOR(OBequipSCVaGet, equipSCOB, OBlayoutEquipSC, false)
OB_DEFINE_ACCESSOR(OBframeOfRefVaSet, frameOfRefOB, OBlayoutFrameOfRef, true)
OB_DEFINE_ACCESSOR(OBframeOfRefVaGet, frameOfRefOB, OBlayoutFrameOfRef, false)
OB_DEFINE_ACCESSOR(OBframeUSVaSet, frameUSOB, OBlayoutFrameUS, true)
OB_DEFINE_ACCESSOR(OBframeUSVaGet, frameUSOB, OBlayoutFrameUS, false)

camProtocolOB *_OBacqProtocolCamProtocol(acqProtocolOB *parent, int create) {
  if (!parent) {
    std::fputs("_OBacqProtocolCamProtocol : Parent is null\n", stderr);
    return nullptr;
  }
  if (parent->objectType != DB_AcqProtocol) {
    std::fputs("_OBacqProtocolCamProtocol : bad object type\n", stderr);
    return nullptr;
  }
  // With create 0 this is a pure look-up that may return null. An existing camera protocol is
  // returned either way, so a parent does not get a second one.
  if (!create || parent->camProtocol) return parent->camProtocol;
  camProtocolOB *cam = DBcreateCamProtocol();
  if (!cam) return nullptr;
  // The key goes from the new record to the parent: a camera protocol has a key of its own, and
  // the parent keeps a reference to it. The equipment and ultrasound sub-records work the other
  // way and take the parent's key.
  OBcopyText(parent->camProtocolRef.systemId, cam->systemId, sizeof parent->camProtocolRef.systemId);
  OBcopyText(parent->camProtocolRef.creationDate, cam->creationDate, sizeof parent->camProtocolRef.creationDate);
  parent->camProtocolRef.number = cam->number;
  parent->camProtocol = cam;
  return cam;
}

equipSCOB *_OBequipmentEquipmentSC(equipmentOB *parent, int create) {
  if (!parent) {
    std::fputs("_OBequipmentEquipmentSC : Parent is null\n", stderr);
    return nullptr;
  }
  if (parent->objectType != DB_Equipment) {
    std::fputs("_OBequipmentEquipmentSC : bad object type\n", stderr);
    return nullptr;
  }
  if (!create || parent->equipSC) return parent->equipSC;
  // On failure the parent's pointer stays null, so a later call tries again.
  parent->equipSC = static_cast<equipSCOB *>(subRecordWithKey(parent, DB_EquipSC));
  return parent->equipSC;
}

frameUSOB *_OBframeOfRefFrameUS(frameOfRefOB *parent, int create) {
  if (!parent) {
    std::fputs("_OBframeOfRefFrameUS : Parent is null\n", stderr);
    return nullptr;
  }
  if (parent->objectType != DB_FrameOfRef) {
    std::fputs("_OBframeOfRefFrameUS: bad object type\n", stderr);
    return nullptr;
  }
  // Same rule as for the other sub-records: look up only with create 0, and make at most one.
  if (!create || parent->frameUS) return parent->frameUS;
  parent->frameUS = static_cast<frameUSOB *>(subRecordWithKey(parent, DB_FrameUS));
  return parent->frameUS;
}

// Releases a row list whose head has the expected type; a list of another
// type is reported and left alone.
static void freeRows(DBobject **list, int32_t type, const char *message) {
  if (!*list) return;
  // Only the head of the list is tested; the rows behind it are taken to have the same type.
  if ((*list)->objectType != type) {
    std::fputs(message, stderr);
    return;
  }
  DBfreeObjectList(*list);
  *list = nullptr;
}

int OBacqProtocolFree(acqProtocolOB *record) {
  if (int s = OBcheckFree(record, DB_AcqProtocol, "OBacqProtocolFree", "OBacqProtocolFree : AcqProtocol is null\n"))
    return s;
  // The camera protocol is released with the last reference to its parent. Clearing the pointer
  // keeps DBfreeAcqProtocol from seeing a released record.
  if (DBgetReferenceCount(record) == 1 && record->camProtocol) {
    OBcamProtocolFree(record->camProtocol);
    record->camProtocol = nullptr;
  }
  return DBfreeAcqProtocol(record);
}

int OBcamProtocolFree(camProtocolOB *record) {
  if (int s = OBcheckFree(record, DB_CamProtocol, "OBcamProtocolFree", "OBcamProtocolFree : CamProtocol is null\n"))
    return s;
  return DBfreeCamProtocol(record);
}

int OBequipmentFree(equipmentOB *record) {
  if (int s = OBcheckFree(record, DB_Equipment, "OBequipmentFree", "OBequipmentFree : Equipment is null\n"))
    return s;
  // With other references left, the rows and the sub-record stay, and only DBfreeEquipment is
  // called.
  if (DBgetReferenceCount(record) == 1) {
    DBobject *list = record->multiples;
    freeRows(&list, DB_EquipMultiple, "OBequipmentFree: bad object multiple type\n");
    // Null after a normal release; a list of the wrong type comes back unchanged and stays
    // attached.
    record->multiples = static_cast<equipMultipleOB *>(list);
    if (record->equipSC) {
      // Goes through OBequipSCFree and not straight to DBfreeEquipSC, because the sub-record has a
      // row list of its own to release.
      OBequipSCFree(record->equipSC);
      record->equipSC = nullptr;
    }
  }
  return DBfreeEquipment(record);
}

int OBequipSCFree(equipSCOB *record) {
  if (int s = OBcheckFree(record, DB_EquipSC, "OBequipSCFree", "OBequipSCFree : EquipSC is null\n")) return s;
  // The row list is shared by all holders of this record, so it too waits for the last reference.
  if (DBgetReferenceCount(record) == 1) {
    DBobject *list = record->multiples;
    freeRows(&list, DB_EquipSCMultiple, "OBequipSCFree: bad object multiple type\n");
    record->multiples = static_cast<equipSCMultipleOB *>(list);
  }
  return DBfreeEquipSC(record);
}

int OBframeOfRefFree(frameOfRefOB *record) {
  if (int s = OBcheckFree(record, DB_FrameOfRef, "OBframeOfRefFree", "OBframeOfRefFree : FrameOfRef is null\n"))
    return s;
  // The frame owns its ultrasound frame whatever its series says by now.
  if (DBgetReferenceCount(record) == 1 && record->frameUS) {
    // Must precede DBfreeFrameOfRef, while the pointer in the parent can still be read.
    OBframeUSFree(record->frameUS);
    record->frameUS = nullptr;
  }
  return DBfreeFrameOfRef(record);
}

int OBframeUSFree(frameUSOB *record) {
  // This record has no rows or sub-records to release here, so no reference count is tested.
  if (int s = OBcheckFree(record, DB_FrameUS, "OBframeUSFree", "OBframeUSFree : FrameUS is null\n")) return s;
  return DBfreeFrameUS(record);
}
