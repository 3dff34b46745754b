// The catalogue of information variables: IoN names and codes, and where
// each variable lives in the object records.
#pragma once

#include <stdint.h>

// Descriptor of one variable; every field not set by its entry is -1.
struct IoNstruct {
  int32_t fieldType;      // 0 date, 1 char, 2 float, 3 long, 5/6/7 multiple char/float/long
  int32_t fieldLength;    // most characters of a char value (of one element)
  int32_t arrayField;     // field id of the element count of a multiple value
  int32_t arraySize;      // most elements of a multiple value
  int32_t tableId;        // IoN table of the record holding the value
  int32_t fieldId;        // record field id (OB_FIELD(group, index))
  int32_t parentTableId;  // child-table rows: the parent's table
  int32_t parentCounter;  // child-table rows: the parent's row-count field
};

// Points *out at the catalogue's one descriptor (overwritten by every call)
// and fills it for the code: 0 found, -1 no entry (all fields -1).
int IOgetIoNstruct(int32_t code, IoNstruct** out);
// Code of an IoN name (byte-wise, case counts); -1 for null or unknown.
int32_t IOgetIoNcode(const char* name);
