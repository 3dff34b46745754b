// DICOM files into object records: the decode header and configuration, the
// import of image, private text and datalist objects, and two services for
// the viewer's pixel loading (Hitachi radio-fluoroscopy images).
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODtree.h"

typedef struct BAstream BAstream;

// Import results.
#define OB_IMPORT_OK 0
#define OB_IMPORT_FAILED -1
// Imported, but a step (pixel data, palette, overlay, LUT or modality fields)
// failed; callers treat it as success.
#define OB_IMPORT_PARTIAL 1

// Import header: options 1..10 (1 an owned text, 2..5 and 7..10 texts of at
// most 64 bytes, 6 an integer).
struct DCODheader {
  char *text1;
  char text2[66], text3[66], text4[66], text5[66];
  int32_t value6;
  char text7[66], text8[66], text9[66], text10[66];
};

// Decode configuration, options 11..29.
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
};

// Options: 1 const char *; 2..5, 7..10 const char *; 6 int; ended by 0.
// 0; -1 for an unknown option (the scan stops there). *header is null when
// it could not be allocated.
int DCODnewHeader(DCODheader **header, ...);
int DCODdeleteHeader(DCODheader **header);
// Options: 11..14, 16..18 const char *; 15, 20..25 intptr_t; 19 FILE *;
// 26 NETFILE *; 28 BAstream *; 27, 29 int; ended by 0. 0; -1 for an unknown
// option (the scan stops there) or when nothing could be allocated.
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
