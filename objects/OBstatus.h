// Status codes of the object-record accessors.
#pragma once

#define OB_OK 0
#define OB_ERR -10200            // null record, wrong type, unaccepted id, undefined link, bad date
#define OB_ERR_ASSIGNED -10197   // link over an assigned reference; incomplete key
#define OB_ERR_NO_KEY -10198     // link from a parent without primary key
#define OB_ERR_MEMORY -10002     // allocation failure, row list shorter than its count
