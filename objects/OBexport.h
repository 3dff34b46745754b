// Object records back into DICOM datasets: patient, study, series, image,
// report text, datalist, and the key object selection document of a key
// image note; and the record date conversions.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODtree.h"

// Puts the record's fields, then those of the records above it, into the
// dataset; merges the character-set flags the texts need into *flags (may be
// null). 0 when every put succeeded, non-zero otherwise; -1 for a null
// argument or a record type without encoder. The records are only read.
int OBobjectToDICOM(DBobject *record, DCdata *data, int32_t *flags);
// The same, any failure as -1.
int OBobjectToDataset(DBobject *record, DCdata *data, int32_t *flags);
// A DA text ("YYYYMMDD" or "YYYY.MM.DD") as a record date; buffer of 20
// bytes. 0, or -1 with an empty buffer.
int OBdateFromDICOM(const char *text, char *buffer);
// A TM text ("hhmmss", "hhmm", "hh", with or without a fraction, or
// "hh:mm:ss") as a record time "hh:mm:ss"; buffer of 10 bytes. 0, or -1 with
// an empty buffer.
int OBtimeFromDICOM(const char *text, char *buffer);
// A record date as "YYYYMMDD" (9 bytes); a day the month does not have is
// refused. 0, or -1 with an empty buffer.
int OBdateToDICOM(const char *text, char *buffer);
