// Reading information variables (IoN codes) out of the records of one
// displayed image, typed, for the viewer's overlay texts.
#pragma once

#include <stdint.h>

#include "Ob_db/Db/DBrecords.h"

// The records one look-up may read; not owned, null when absent.
struct IOobject {
  importInfoOB* importInfo;
  patientOB* patient;
  studyOB* study;
  seriesOB* series;
  imageOB* image;
  voiLutOB* voiLut;
  modalityLutOB* modalityLut;
  qualityControlOB* qualityControl;
  equipmentOB* equipment;
  resultsOB* results;
  interpretationOB* interpretation;
  textOB* text;
  presentationStateOB* presentationState;
  keyImageNoteOB* keyImageNote;
};

// One look-up's result, owned by the caller (IOfreeValue).
struct IoNvalue {
  int32_t type;  // value type of the catalogue; -1 while empty
  int32_t longValue;
  float floatValue;
  char* text;
  int32_t* longArray;
  float* floatArray;
  char** textArray;
  int32_t textArrayCount;  // elements of textArray, for its release
};

struct IOconversionTable {
  char flags[3][2];
  char dateFormat[9];
  char personNameFormat[32];
  int32_t numbers[2];
  int (*convertValueToDBdate)(void*, IoNvalue*);
  int (*convertValueToDBch)(void*, IoNvalue*);
  int (*convertValueToDBfl)(void*, IoNvalue*);
  int (*convertValueToDBlg)(void*, IoNvalue*);
  int (*imageSizeVaSet)(void*, IoNvalue*);
  int (*scalingFactorVaSet)(void*, IoNvalue*);
  int (*processStatusVaSet)(void*, IoNvalue*);
  int (*typeOfDataVaSet)(void*, IoNvalue*);
  int (*multiVaSet)(void*, IoNvalue*);
};

int IOinitObject(IOobject* object);
int IOinitValue(IoNvalue* value);
void IOfreeValue(IoNvalue* value);
const IOconversionTable* IOgetConversionTable(void);
// 0 read (or the record's slot is empty: only the type is set), -1 no
// catalogue entry or the read failed, -2 no reader for the record kind.
int IOobjectVaGet(IOobject* object, int32_t code, IoNvalue* value);
