// DICOM files into object records: the decode header and configuration, the
// import of image, private text and datalist objects, and two services for
// the viewer's pixel loading (Hitachi radio-fluoroscopy images).
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODtree.h"

typedef struct BAstream BAstream;

// Import results.
enum : int32_t {
  OB_IMPORT_OK = 0,
  OB_IMPORT_FAILED = -1,
  // Imported, but a step (pixel data, palette, overlay, LUT or modality
  // fields) failed; callers treat it as success.
  OB_IMPORT_PARTIAL = 1,
};

// Import header: the values of the DCOD_HDR_* options.
struct DCODheader {
  char *text1;
  char text2[66], text3[66], text4[66], text5[66];
  int32_t value6;
  char text7[66], text8[66], text9[66], text10[66];
};

// Decode configuration: the values of the DCOD_CFG_* options.
struct DCODconfig {
  char *dictionaryPath;  // 11
  char *text12;          // 12
  char *text13;          // 13
  char *filePath;        // 14: read when no stream is given
  intptr_t word15;       // 15
  char *text16, *text17, *text18;
  int32_t streamPresent;
  intptr_t words[6];     // 20..25
  BAstream *stream;      // 19, 26, 28; not owned
  int32_t option27;
  DCdata *data;          // the dataset of the last decode (owned)
  int32_t privateDictionary;  // 29
  int32_t streamOwned;   // 19 and 26 made the stream here: one reference held
  int32_t readStatus;    // the reader's status of the last decode (DCOD_OK when whole)
};

// Options of DCODnewHeader, each followed by its value; the list ends with
// DCOD_HDR_END.
enum DCODheaderOption {
  DCOD_HDR_END = 0,
  DCOD_HDR_TEXT1 = 1,  // const char *: an owned copy
  DCOD_HDR_TEXT2 = 2,  // const char * (2..5, 7..10): at most 64 bytes
  DCOD_HDR_TEXT3 = 3,
  DCOD_HDR_TEXT4 = 4,
  DCOD_HDR_TEXT5 = 5,
  DCOD_HDR_VALUE6 = 6,  // int
  DCOD_HDR_TEXT7 = 7,
  DCOD_HDR_TEXT8 = 8,
  DCOD_HDR_TEXT9 = 9,
  DCOD_HDR_TEXT10 = 10,
};

// Options of DCODnewConfig, each followed by its value; the list ends with
// DCOD_CFG_END.
enum DCODconfigOption {
  DCOD_CFG_END = 0,
  DCOD_CFG_DICTIONARY_PATH = 11,  // const char *
  DCOD_CFG_TEXT12 = 12,           // const char *
  DCOD_CFG_TEXT13 = 13,           // const char *
  DCOD_CFG_FILE_PATH = 14,        // const char *: read when no stream is given
  DCOD_CFG_WORD15 = 15,           // intptr_t
  DCOD_CFG_TEXT16 = 16,           // const char * (16..18)
  DCOD_CFG_TEXT17 = 17,
  DCOD_CFG_TEXT18 = 18,
  DCOD_CFG_FILE = 19,             // FILE *: a stream over it
  DCOD_CFG_WORD20 = 20,           // intptr_t (20..25)
  DCOD_CFG_WORD21 = 21,
  DCOD_CFG_WORD22 = 22,
  DCOD_CFG_WORD23 = 23,
  DCOD_CFG_WORD24 = 24,
  DCOD_CFG_WORD25 = 25,
  DCOD_CFG_NETFILE = 26,          // NETFILE *: a stream over it
  DCOD_CFG_OPTION27 = 27,         // int
  DCOD_CFG_STREAM = 28,           // BAstream *: the caller's stream, not owned
  DCOD_CFG_PRIVATE_DICTIONARY = 29,  // int: DCOD_PRIVDICT_* for the dataset
};

// 0; -1 for an unknown option (the scan stops there). *header is null when
// it could not be allocated.
int DCODnewHeader(DCODheader **header, ...);
int DCODdeleteHeader(DCODheader **header);
// 0; -1 for an unknown option (the scan stops there) or when nothing could
// be allocated.
int DCODnewConfig(DCODconfig **config, ...);
int DCODdeleteConfig(DCODconfig **config);
DCdata *DCODgetConfigData(DCODconfig *config);
DCODconfig *DCODdetachConfigData(DCODconfig *config);
// 0 when the reader succeeded, else -1; the dataset is kept either way.
int DCODdecodeFileWithDCdata(DCODconfig *config, BAstream *input);
// *record: the top record to complete (image, text, datalist) or null.
// OB_IMPORT_OK, OB_IMPORT_PARTIAL or OB_IMPORT_FAILED (records made by the
// call released).
int DCODimportFile(DCODconfig *config, DCODheader *header, DBobject **record);
// The same from a dataset decoded before (not changed): the file read once
// can fill records of its own first and the caller's after.
int DCODimportData(DCdata *data, DBobject **record);
// Levels of an image's chain an import may leave as they are.
enum : unsigned { DCOD_IMPORT_EVERY_LEVEL = 0, DCOD_IMPORT_KEEP_PATIENT = 1 };
// DCODimportData that leaves the levels named in keep as they are, for a
// caller that writes every field they could take back afterwards anyway.
int DCODimportDataKeeping(DCdata *data, DBobject **record, unsigned keep);

int DCODisHitachiXrayRF(imageOB *image, DCdata *data);
int DCODreadHitachiGammaCurve(imageOB *image, DCdata *data, int32_t *count, int32_t *firstMapped, int32_t *bits,
                              uint16_t **table);

int DCODextractTextDocument(textOB *text, BAstream *input, BAstream *output);
int DCODextractEmbeddedDocument(BAstream *input, BAstream *output);

// Steps shared by the import files (internal to the objects module).
int OBimportLocalizers(DCelement *sequence, seriesOB *series, int purposeOption);
int OBimportModalityFields(imageOB *image, DCdata *data);
int OBimportTextObject(DCdata *data, DBobject **record);
int OBimportDatalistObject(DCdata *data, DBobject **record);
int OBimportStudyFields(studyOB *study, DCdata *data);
int OBimportPatientFields(patientOB *patient, DCdata *data);
