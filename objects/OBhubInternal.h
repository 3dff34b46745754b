// Shared between the hub records' files (internal).
#pragma once

#include "objects/OBaccess.h"

struct OBmodalityEntry {
  const char *code;          // series modality text
  const OBrecordLayout *rtab;  // the sub-record's accessors
  int32_t type;              // its object type
  const char *table;         // its table name
};

// The entry of a modality text ("CR", "CT", "MR", "SC", "NM", "PT"), or null.
const OBmodalityEntry *OBfindModality(const char *modality);
// The image's sub-record; made with the image's key when missing and create is set.
DBobject *OBimageSubRecord(imageOB *image, const OBmodalityEntry &m, int create);
