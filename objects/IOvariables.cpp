/*
 * Reads one information variable, given by its code, out of the records an IOobject points to.
 * IOobjectVaGet takes the catalogue's descriptor, picks the record by table id and hands over to a
 * text, number or array reader by field type; these go through the record's own getter. What they
 * allocate belongs to the value, so IOinitValue comes before the first read and IOfreeValue after
 * the last. The conversion table is kept per thread, and its name format shapes the patient's full
 * name.
 */
#include "objects/IOvariables.h"

#include <stdlib.h>
#include <string.h>

#include "Ob_db/Db/DBcontext.h"
#include "objects/IOcatalogue.h"
#include "objects/OBaccess.h"
#include "objects/OBdocument.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"
#include "objects/OBprotocol.h"

namespace {

// Ignores its source and yields an empty heap string, which IOfreeValue can free like text that
// was read.
int convertDate(void*, IoNvalue* v) {
  if (!v) return 0;
  v->type = 0;
  v->text = static_cast<char*>(calloc(1, 1));
  return 0;
}
int convertChar(void*, IoNvalue* v) {
  if (!v) return 0;
  v->type = 1;
  v->text = static_cast<char*>(calloc(1, 1));
  return 0;
}
int convertFloat(void*, IoNvalue* v) {
  if (v) {
    v->type = 2;
    v->floatValue = 0.0f;
  }
  return 0;
}
int convertLong(void*, IoNvalue* v) {
  if (v) {
    v->type = 3;
    v->longValue = 0;
  }
  return 0;
}
int nothing(void*, IoNvalue*) { return 0; }

const IOconversionTable kConversionTable = {
    {"Y", "Y", "Y"}, "YYYYMMDD", "%FAM^%FIR^%MID^%PRE^%SUF", {3, 10},
    convertDate,     convertChar, convertFloat, convertLong, nothing, nothing, nothing, nothing, nothing,
};

// Record kinds by reader.
enum Kind {
  K_EQUIPMENT, K_IMAGE, K_IMPORT, K_MODALITY, K_PATIENT, K_SERIES, K_STUDY, K_VOI, K_QC,
  K_RESULTS, K_INTERPRETATION, K_TEXT, K_PRESENTATION, K_KEYIMAGE, K_NONE
};

// Several tables share a reader: 4 to 8, 25 and 28 all lead to the image record. An unlisted id,
// the unset -1 among them, gives K_NONE, which IOobjectVaGet answers with -2.
Kind kindOfTable(int32_t table) {
  switch (table) {
    case 1: case 2: return K_EQUIPMENT;
    case 4: case 5: case 6: case 7: case 8: case 25: case 28: return K_IMAGE;
    case 9: return K_IMPORT;
    case 10: return K_MODALITY;
    case 12: return K_PATIENT;
    case 13: case 23: return K_SERIES;
    case 14: return K_STUDY;
    case 22: return K_VOI;
    case 24: return K_QC;
    case 29: return K_RESULTS;
    case 30: return K_INTERPRETATION;
    case 31: return K_TEXT;
    case 32: return K_PRESENTATION;
    case 33: return K_KEYIMAGE;
    default: return K_NONE;
  }
}

// Must pair each kind with the record type that get casts it to; the void pointer hides a mismatch
// from the compiler.
void* slotOf(const IOobject* o, Kind k) {
  switch (k) {
    case K_EQUIPMENT: return o->equipment;
    case K_IMAGE: return o->image;
    case K_IMPORT: return o->importInfo;
    case K_MODALITY: return o->modalityLut;
    case K_PATIENT: return o->patient;
    case K_SERIES: return o->series;
    case K_STUDY: return o->study;
    case K_VOI: return o->voiLut;
    case K_QC: return o->qualityControl;
    case K_RESULTS: return o->results;
    case K_INTERPRETATION: return o->interpretation;
    case K_TEXT: return o->text;
    case K_PRESENTATION: return o->presentationState;
    case K_KEYIMAGE: return o->keyImageNote;
    default: return nullptr;
  }
}

// One (id, destination) pair through the record's getter.
int get(Kind k, void* r, int32_t id, void* dst) {
  switch (k) {
    case K_EQUIPMENT: return OBequipmentVaGet(static_cast<equipmentOB*>(r), id, dst, 0);
    case K_IMAGE: return OBimageVaGet(static_cast<imageOB*>(r), id, dst, 0);
    case K_IMPORT: return OBimportInfoVaGet(static_cast<importInfoOB*>(r), id, dst, 0);
    case K_MODALITY: return OBmodalityLutVaGet(static_cast<modalityLutOB*>(r), id, dst, 0);
    case K_PATIENT: return OBpatientVaGet(static_cast<patientOB*>(r), id, dst, 0);
    case K_SERIES: return OBseriesVaGet(static_cast<seriesOB*>(r), id, dst, 0);
    case K_STUDY: return OBstudyVaGet(static_cast<studyOB*>(r), id, dst, 0);
    case K_VOI: return OBvoiLutVaGet(static_cast<voiLutOB*>(r), id, dst, 0);
    case K_QC: return OBqualityControlVaGet(static_cast<qualityControlOB*>(r), id, dst, 0);
    case K_RESULTS: return OBresultsVaGet(static_cast<resultsOB*>(r), id, dst, 0);
    case K_INTERPRETATION: return OBinterpretationVaGet(static_cast<interpretationOB*>(r), id, dst, 0);
    case K_TEXT: return OBtextVaGet(static_cast<textOB*>(r), id, dst, 0);
    case K_PRESENTATION: return OBpresentationStateVaGet(static_cast<presentationStateOB*>(r), id, dst, 0);
    case K_KEYIMAGE: return OBkeyImageNoteVaGet(static_cast<keyImageNoteOB*>(r), id, dst, 0);
    default: return -1;
  }
}

// How the getter hands this field over, from the record tables (the image,
// series and equipment getters pass sub-record ids on, so every table is
// asked); the widest text slot any record keeps under the id.
struct FieldShape {
  OBkind kind = OB_K_NONE;
  size_t textWidth = 0;
};

// An id that no layout lists keeps width 0, so readText then sizes its buffer from the catalogue
// alone.
FieldShape shapeOf(int32_t id) {
  FieldShape s;
  s.kind = OBfieldKind(id);
  for (size_t i = 0; i < OBallLayoutsCount; ++i) {
    const OBrecordLayout* rtab = OBallLayouts[i];
    for (size_t j = 0; j < rtab->count; ++j) {
      const OBfieldDef& f = rtab->fields[j];
      if (f.id == id && f.width > s.textWidth) s.textWidth = f.width;
    }
  }
  return s;
}

// Destination large enough for whatever a getter writes for a non-text field.
union Scratch {
  int32_t i;
  float f;
  double d;
  void* p;
};

// Kinds whose multiple values are read as arrays. For other kinds readValue returns 0 with only
// the type set, except for the patient's multiple char values.
bool isArrayReader(Kind k) {
  return k == K_VOI || k == K_RESULTS || k == K_INTERPRETATION || k == K_TEXT || k == K_PRESENTATION ||
         k == K_KEYIMAGE;
}

int readText(Kind k, void* record, const IoNstruct& d, IoNvalue* v, bool fromArray) {
  const FieldShape shape = shapeOf(d.fieldId);
  // Sized for the longest text the getter may copy, not only the catalogue's.
  size_t size = d.fieldLength >= 0 ? size_t(d.fieldLength) + 1 : 1;
  // A date gets at least 21 bytes: a catalogue length of 8 gives 9, which is raised to 21, and
  // further if the widest text slot is larger.
  if (d.fieldType == 0 && size < 21) size = 21;
  if (shape.textWidth > size) size = shape.textWidth;
  // Zeroed, so the text is an empty string until the getter writes. On the failures below the
  // buffer stays in the value, for IOfreeValue to release.
  v->text = static_cast<char*>(calloc(1, size));
  if (!v->text) return -1;
  // Only readValue's patient branch sets fromArray, which is what makes this cast valid.
  if (fromArray) return OBpatientGetFromArray(static_cast<patientOB*>(record), d.fieldId, 0, v->text, 0) ? -1 : 0;
  // A field that is not a text slot would write something else than text.
  if (shape.kind != OB_K_TEXT) return -1;
  return get(k, record, d.fieldId, v->text) ? -1 : 0;
}

// A float or long through a scratch destination, converted by what the
// getter actually writes. The VOI window rows come back as an array: their
// first value is taken.
int readNumber(Kind k, void* record, const IoNstruct& d, IoNvalue* v) {
  const FieldShape shape = shapeOf(d.fieldId);
  Scratch s;
  // Clears the bytes of the smaller members too, so a getter that succeeds without writing yields
  // 0.
  s.d = 0;
  if (get(k, record, d.fieldId, &s)) return -1;
  double x = 0;
  // The field's kind selects the union member, the catalogue's type the result: an int 512 for a
  // float variable becomes 512.0, and a float 2.75 for a long variable becomes 2, since the cast
  // drops the fraction.
  switch (shape.kind) {
    case OB_K_FLOAT: x = s.f; break;
    case OB_K_INT:
    case OB_K_SHORT: x = s.i; break;
    case OB_K_PTR:
      if (k != K_VOI) return -1;
      // The array is ours to free once its first element is taken; a null array leaves the number
      // at 0.
      if (s.p) {
        x = *static_cast<int32_t*>(s.p);
        free(s.p);
      }
      break;
    default: return -1;
  }
  if (d.fieldType == 2)
    v->floatValue = float(x);
  else
    v->longValue = int32_t(x);
  return 0;
}

// The getter stores its array pointer straight into the value, which then owns it. A count is kept
// for text arrays only.
int readArray(Kind k, void* record, const IoNstruct& d, IoNvalue* v) {
  if (shapeOf(d.fieldId).kind != OB_K_PTR) return -1;
  void* dst = d.fieldType == 6 ? static_cast<void*>(&v->floatArray)
              : d.fieldType == 7 ? static_cast<void*>(&v->longArray)
                                 : static_cast<void*>(&v->textArray);
  if (get(k, record, d.fieldId, dst)) return -1;
  if (d.fieldType != 6 && d.fieldType != 7 && v->textArray) {
    // This count tells IOfreeValue how many strings to free. With a maximum of 10 and a record
    // counter of 3 it becomes 3; without a readable int counter the maximum stands, and a negative
    // number becomes 0.
    int32_t n = d.arraySize;
    if (d.arrayField >= 0) {
      Scratch s;
      s.d = 0;
      if (OBfieldKind(d.arrayField) == OB_K_INT && get(k, record, d.arrayField, &s) == 0) n = s.i;
    }
    v->textArrayCount = n < 0 ? 0 : n;
  }
  return 0;
}

int readValue(Kind k, void* record, const IoNstruct& d, IoNvalue* v) {
  switch (d.fieldType) {
    case 0:
    case 1: return readText(k, record, d, v, false);
    case 2:
    case 3: return readNumber(k, record, d, v);
    case 4:
    case 5:
      // Tested first because the patient is not an array reader: without this line its multiple
      // char values would end in the plain return 0, unread.
      if (k == K_PATIENT && d.fieldType == 5) return readText(k, record, d, v, true);
      if (isArrayReader(k)) return readArray(k, record, d, v);
      return 0;
    case 6:
    case 7: return isArrayReader(k) ? readArray(k, record, d, v) : 0;
    default: return 0;
  }
}

}  // namespace

// Clears the record pointers without freeing the records. The conversion table is set for the
// calling thread even when object is null.
int IOinitObject(IOobject* object) {
  if (object) memset(object, 0, sizeof *object);
  DBgetThreadContext()->ioConversionTable = &kConversionTable;
  return 0;
}

// Overwrites the pointers without freeing them, so it is meant for a value that is new or has just
// been freed.
int IOinitValue(IoNvalue* value) {
  if (!value) return 0;
  value->type = -1;
  value->longValue = 0;
  value->floatValue = 0.0f;
  value->text = nullptr;
  value->longArray = nullptr;
  value->floatArray = nullptr;
  value->textArray = nullptr;
  value->textArrayCount = 0;
  return 0;
}

// The closing IOinitValue nulls the pointers, so the value can be filled again and a second call
// frees nothing twice.
void IOfreeValue(IoNvalue* value) {
  if (!value) return;
  free(value->text);
  free(value->longArray);
  free(value->floatArray);
  if (value->textArray) {
    for (int32_t i = 0; i < value->textArrayCount; ++i) free(value->textArray[i]);
    free(value->textArray);
  }
  IOinitValue(value);
}

// Falls back to the built-in table when the thread has none set, so the result is never null.
const IOconversionTable* IOgetConversionTable(void) {
  const void* t = DBgetThreadContext()->ioConversionTable;
  return t ? static_cast<const IOconversionTable*>(t) : &kConversionTable;
}

// Returns 0 also when the object lacks the record: then only the type is set, and the caller has
// to look at the value itself to tell this from a read.
int IOobjectVaGet(IOobject* object, int32_t code, IoNvalue* value) {
  if (!object || !value) return -1;
  // Handled before the catalogue is asked, since the full name comes from its own getter and not
  // from a field descriptor.
  if (code == 10000) {
    if (!object->patient) return -1;  // the value stays empty
    value->type = 1;
    char* text = nullptr;
    const int st = OBpatientFullNameGet(object->patient, &text, IOgetConversionTable()->personNameFormat);
    if (st == 0) {
      // The old text is released only once the new one is there, so a failed call keeps it. This
      // free also needs a value that went through IOinitValue.
      free(value->text);
      value->text = text;
    }
    return st;
  }
  IoNstruct* d = nullptr;
  if (IOgetIoNstruct(code, &d) != 0) return -1;
  const IoNstruct desc = *d;
  value->type = desc.fieldType;
  const Kind k = kindOfTable(desc.tableId);
  if (k == K_NONE) return -2;
  void* record = slotOf(object, k);
  if (!record) return 0;
  return readValue(k, record, desc, value);
}
