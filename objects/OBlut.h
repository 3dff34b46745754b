// Modality LUT, VOI LUT, import-information and quality-control records.
#pragma once

#include "Ob_db/Db/DBrecords.h"

int OBmodalityLutVaSet(modalityLutOB *record, ...);
int OBmodalityLutVaGet(modalityLutOB *record, ...);
int OBmodalityLutFree(modalityLutOB *record);
// 1 when the table itself stays in the DICOM file (rescale type "KVT_LUT").
int OBmodalityLutInFile(const modalityLutOB *record);

// 36.1 must be set before the window arrays 36.2, 36.3, 36.4 (arrays of
// 32-bit values; the getter returns a new array the caller frees).
int OBvoiLutVaSet(voiLutOB *record, ...);
int OBvoiLutVaGet(voiLutOB *record, ...);
int OBvoiLutComplete(voiLutOB *record);
int OBvoiLutFree(voiLutOB *record);
// 1 when the VOI table itself stays in the DICOM file (LUT number 999).
int OBvoiLutInFile(const voiLutOB *record);

int OBimportInfoVaSet(importInfoOB *record, ...);
int OBimportInfoVaGet(importInfoOB *record, ...);
int OBimportInfoFree(importInfoOB *record);

// Read only: quality-control records come from a database source.
int OBqualityControlVaGet(qualityControlOB *record, ...);
