// Routines shared by the OB accessors: the float rule, HP SONOS series tests,
// completion from the database, row lists to arrays and back, image-type codes,
// list counting and the study list's record-extension blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

// Copies a text into a slot of width bytes: at most width - 2 characters.
void OBcopyText(char *slot, const char *text, size_t width);
// The bytes of text a slot of width bytes keeps: at most width - 2, cut at a
// character boundary.
size_t OBfitText(const char *text, size_t width);
// The same into an owned text of a record (DBrecords.h): 0, or
// OB_ERR_MEMORY with the old text kept.
int OBsetOwnedText(char **slot, const char *text, size_t width);

// 0 for a magnitude below the smallest normal float, else the value.
double OBfloatOrZero(double value);

// Series whose station id begins "HP SONOS." / "HP SONOS" but not "HP SONOS.".
int OBseriesIsSonosDotted(const DBobject *record);
int OBseriesIsSonos(const DBobject *record);

// Number of records reached from first through the next pointers (0 for null).
int32_t OBlistCount(const DBobject *first);

// The size of a modality text with its end.
constexpr int OB_MODALITY_TEXT_SIZE = 34;
// The modality text of a series (22.0, else its two-character code, else its
// study's) into out (OB_MODALITY_TEXT_SIZE bytes); empty when record is not a series.
void OBseriesModalityText(const DBobject *record, char *out);
// The calling thread's scratch text for a modality (34 bytes).
char *OBmodalityScratch(void);

// Completion from the database (which answers nothing in this system).
typedef void (*OBcompleteCallback)(DBobject *record);
int OBcompleteSubRecord(DBobject *record, int32_t type, DBobject **subRecord, OBcompleteCallback callback,
                        const char *column);
int32_t OBcompleteRows(DBobject *record, int32_t type, DBobject **rows, const char *table);
int OBcompleteByKey(int32_t type, DBobject **pointer, const char *systemId, const char *creationDate,
                    int32_t number, const char *column, OBcompleteCallback callback);

// Row lists and arrays. Every returned array and text is new (caller frees);
// count 0 gives null. Texts are width-byte buffers holding at most width - 2
// characters. Row fields are read at the byte offset within each row record.
char **OBrowsToTextArray(const DBobject *first, int32_t count, size_t width, size_t offset);
int32_t *OBrowsToIntArray(const DBobject *first, int32_t count, size_t offset);
char **OBtextArrayCopy(const char *firstSlot, int32_t count, size_t width);
int32_t *OBintArrayCopy(const void *values, int32_t count);
// Write the first count values into the rows: 0, or -10002 when the list is
// shorter than count (the rows that exist are written). A null text is empty.
int OBtextArrayToRows(DBobject *first, int32_t count, const char *const *texts, size_t width, size_t offset);
int OBintArrayToRows(DBobject *first, int32_t count, const void *values, size_t offset);
// Frees an array of texts of the given count, as the array routines return.
void OBfreeTextArray(char **texts, int32_t count);

// Image-type values and their two-character codes.
int OBdecodeImageType(const char *codes, int32_t *first, int32_t *second, int32_t *third, int32_t *fourth);
int OBencodeImageType(char *buffer, const char *const *values, int32_t count);
