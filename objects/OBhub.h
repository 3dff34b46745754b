// The hub records: image, series, study and patient, their release chains,
// completions and the helpers that build the tree of their lists.
//
// Array fields of these records (20.28, 20.30, 20.32, 20.34, 20.36, 21.29,
// 21.31, 21.33, 22.41, 22.43, 22.47) take two values in a setter's list: the
// array and its length (int); the smaller of the length and the field's count
// is copied, and a null text entry stores an empty text.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "objects/OBtree.h"

int OBimageVaSet(imageOB *record, ...);
int OBimageVaGet(imageOB *record, ...);
int OBimageFree(imageOB *record);
int OBimageCompleteModSpecific(imageOB *record);
int OBimageIsTagged(const imageOB *record);
int OBimageSetImageTypePixel(imageOB *record, const char *const *values, int32_t count);
int OBimageGetImageTypePixel(imageOB *record, int32_t *first, int32_t *second, int32_t *third, int32_t *fourth);
imageCROB *_OBimageImageCR(imageOB *image, int create);
imageCTOB *_OBimageImageCT(imageOB *image, int create);
imageMROB *_OBimageImageMR(imageOB *image, int create);
imageSCOB *_OBimageImageSC(imageOB *image, int create);
imageNMOB *_OBimageImageNM(imageOB *image, int create);
imagePTOB *_OBimageImagePT(imageOB *image, int create);
int OBimageUSVaSet(DBobject *record, ...);
int OBimageUSFree(DBobject *record);

int OBseriesVaSet(seriesOB *record, ...);
int OBseriesVaGet(seriesOB *record, ...);
int OBseriesFree(seriesOB *record);
acqProtocolOB *_OBseriesAcqProtocol(seriesOB *series, int create);
equipmentOB *_OBseriesEquipment(seriesOB *series, int create);
frameOfRefOB *_OBseriesFrameOfRef(seriesOB *series, int create);

int OBstudyVaSet(studyOB *record, ...);
int OBstudyVaGet(studyOB *record, ...);
int OBstudyFree(studyOB *record);
int OBstudyComplete(studyOB *record);
int _OBstudyArchiveFree(studyArchiveOB *archive);

int OBpatientVaSet(patientOB *record, ...);
int OBpatientVaGet(patientOB *record, ...);
int OBpatientFree(patientOB *record);
int OBpatientComplete(patientOB *record);
// Triples (field id, index, destination) up to a 0 id: 0, -1 (an index out
// of range or a null destination) or -10200.
int OBpatientGetFromArray(patientOB *record, ...);

// Releases a record with the release function of its object type and
// returns that function's result (0 for null).
int OBobjectFree(DBobject *record);

// Releases an imported image and the series, study and patient above it
// (one reference each, as the import made or took them); null does nothing.
void OBimageChainFree(imageOB *image);

// Blocks that the study list's DICOM connection attaches to patient, study
// and series records: pointer-sized words; the study's block owns the texts
// in its third, fourth and fifth words, the series' block the text in its
// sixth word. Each function frees the owned texts, then the block, and
// clears the record's pointer.
struct SLrecordExtension {
  void *word[8];
};
void SLfreePatientExtension(void **block);
void SLfreeStudyExtension(void **block);
void SLfreeSeriesExtension(void **block);
