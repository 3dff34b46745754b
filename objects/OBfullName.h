// A patient's full name from and to its five name parts (20.1 family, 20.2
// first, 20.3 middle, 20.4 prefix, 20.5 suffix), laid out by a format of
// tokens "%FAM", "%FIR", "%MID", "%PRE", "%SUF" each followed by its separator;
// up to three "="-separated component groups as in a DICOM person name.
#pragma once

#include "Ob_db/Db/DBrecords.h"

// 0 with a new text in *text (caller frees), or -1 (nothing in *text).
int OBpatientFullNameGet(patientOB *patient, char **text, const char *format);
// 0 or -1.
int OBpatientFullNameSet(patientOB *patient, const char *text, const char *format);
