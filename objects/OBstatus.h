// Status codes of the object-record accessors, and the objects module's rules.
//
// Out of memory: records come from the database layer's allocator, arrays and
// texts from malloc; every one is checked and a failure is reported as
// OB_ERR_MEMORY (the import: OB_IMPORT_FAILED, with what it made released)
// or a null result. Small fixed objects and the standard containers of
// working texts are not checked: their failure ends the process.
#pragma once

#include <stdint.h>

enum : int32_t {
  OB_OK = 0,
  OB_ERR = -10200,           // null record, wrong type, unaccepted id, undefined link, bad date
  OB_ERR_ASSIGNED = -10197,  // link over an assigned reference; incomplete key
  OB_ERR_NO_KEY = -10198,    // link from a parent without primary key
  OB_ERR_MEMORY = -10002,    // allocation failure, row list shorter than its count
};
