// Writing a dataset tree as a DICOM file, and in-place anonymisation.
#pragma once
#include <stdint.h>

#include "dicom/DCODtree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DCOD_IMPLEMENTATION_UID "1.2.999.7.51.1.3.2.1.1"
#define DCOD_IMPLEMENTATION_NAME "VaRIZazizov1.0"

int32_t DCODprepareMeta(DCdata* root);
int32_t DCODwriteStream(DCdata* root);
// Writes to a temporary file beside the target and renames it over the
// target only when everything was written.
int32_t DCODwriteFile(DCdata* root);
int32_t DCODwriteMeta(DCdata* root, BAstream* out);
int32_t DCODwriteElement(DCdata* root, uint32_t tag);
int32_t DCODrewriteElement(DCelement* element, BAstream* out);
int32_t DCODwriteValueText(DCvalue* value, BAstream* out);
int32_t DCODanonymizeFile(const char* path);
int32_t DCODanonymizeStream(BAstream* stream, const uint32_t* tags);
int32_t DCODanonymizeData(DCdata* root, const uint32_t* tags);
extern const uint32_t DCODdefaultAnonymizeTags[];

#ifdef __cplusplus
}
#endif
