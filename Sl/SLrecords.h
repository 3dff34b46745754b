// The study list's layer over the OB records: lists, links between records,
// caching with merge, release and retain of an image's chain, key texts and
// file paths, UIDs, the DICOM date conversion and the record order.
//
// Ownership: a parent's plain child list (patient's studies, study's series,
// texts and sounds, series' images) holds one reference on each member; parent
// pointers are not counted. Functions that take a record and say "released"
// consume one reference of the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "platform/mfc/afxstr.h"

// --- texts and integers of any record, by field id ----------------------------------

// The text of a field through the getter of the record's kind; empty when the
// record has no such field. Never cut below the field's own width.
CString SLgetTextField(DBobject *record, int32_t fieldId);
// The same into the caller's buffer of SL_FIELD_BUFFER bytes (no copy made
// on the heap): its text, "" when the record has no such field.
const char *SLreadTextField(DBobject *record, int32_t fieldId, char *buffer);
// The integer of a field; 0 when the record has no such field.
int32_t SLgetIntField(DBobject *record, int32_t fieldId);
// The path text held by an import-information record (its owned buffer).
const char *SLgetImportInfoPath(const importInfoOB *info);

// --- lists --------------------------------------------------------------------------

// Releases every record of the list by type and clears the head. 0.
int SLfreeRecordList(DBobject **head);
// Chains the non-null entries in array order; head = first of them or null. 0.
int SLmakeRecordList(DBobject **head, DBobject *const *array, int count);
// The first member whose cache key equals the record's; null without key.
DBobject *SLfindEqualRecord(DBobject *list, const DBobject *record);
// True when both records have object cache keys and the keys are equal.
bool SLhaveSameKey(const DBobject *a, const DBobject *b);
// Address of the plain child list of a record for a child type, or null.
DBobject **SLgetChildListHead(DBobject *record, int32_t childType);
// Link kind of a (parent type, child type) pair; -1 when absent.
int SLgetLinkKind(int32_t parentType, int32_t childType);

// --- links --------------------------------------------------------------------------

int SLlinkRecords(DBobject *parent, DBobject *child);
int SLlinkImageChildren(imageOB *image);
int SLlinkSeriesChildren(seriesOB *series);
int SLlinkStudyToPatient(studyOB *study);
int SLlinkTextChain(textOB *text);
int SLlinkSeriesChain(seriesOB *series);
int SLlinkImageChain(imageOB *image);
// Each parent's child list becomes exactly the one chain. The patient; null
// when a parent is missing (nothing changed then).
patientOB *SLsetImageChildLists(imageOB *image);

// --- caching (the given record is consumed; the result holds its reference) ----

patientOB *SLcachePatient(patientOB *patient);
studyOB *SLcacheStudy(studyOB *study);
seriesOB *SLcacheSeries(seriesOB *series);
imageOB *SLcacheImage(imageOB *image);
textOB *SLcacheText(textOB *text);
interpretationOB *SLcacheInterpretation(interpretationOB *record);
resultsOB *SLcacheResults(resultsOB *record);
keyImageNoteOB *SLcacheKeyImageNote(keyImageNoteOB *note);

// --- release and retain ---------------------------------------------------------

void SLreleaseImageChain(imageOB *image);
void SLretainImageChain(imageOB *image);
// The image when its series, study and patient exist; else the image, its
// series and study are released and the result is null.
imageOB *SLdropIncompleteImage(imageOB *image);

// --- key texts and paths -----------------------------------------------------------

// The text naming a record's object: the database file name for an SQL
// source, nothing for an SRA source, else the file path of an image or key
// image note (empty for other types).
CString SLgetObjectKeyText(DBobject *record);
// The key of a presentation state of an SQL source; for the file sources
// (a DICOMDIR) the path of its file, as images have.
CString SLgetPresentationStateKeyText(DBobject *record);
CString SLgetTextKeyText(textOB *text);
// 0, or -4 when the import information cannot be made.
int SLsetImageFilePath(imageOB *image, const char *path);
int SLsetTextFilePath(textOB *text, const char *path);
int SLsetPresentationStateFilePath(presentationStateOB *state, const char *path);
int SLsetImageFilePathIn(imageOB *image, const char *folder, const char *name);
int SLsetTextFilePathIn(textOB *text, const char *folder, const char *name);

// --- other ---------------------------------------------------------------------

// New UIDs where the image's, series' or study's is empty; -1 without series
// or study (what was done stays), else 0.
int SLensureUids(imageOB *image);
// "YYYYMMDD" of a record date text; empty when it does not parse.
CString SLformatDicomDate(const char *dateText);
// The record order: a strict weak order over any records (null first, then
// by object type, then by the type's own keys).
int SLcompareRecords(DBobject *const *a, DBobject *const *b);
// Sorts records stably by SLcompareRecords; a list of patients reads each
// patient's keys once, not at every comparison.
void SLsortRecords(std::vector<DBobject *> &records);
// The first `most` patients of those offered (0: all) in SLsortRecords'
// order, the one offered earlier first among equals, or in the order
// offered, without holding the others: a listing of the first 25,000 of a
// quarter of a million patients holds 25,000. Ownership: each offered
// record's reference passes to the selection, which frees a record at once
// when it is not among the first, and those kept when it goes undelivered.
class SLfirstPatients {
 public:
  SLfirstPatients(int32_t most, bool offeredOrder);
  ~SLfirstPatients();
  SLfirstPatients(const SLfirstPatients &) = delete;
  SLfirstPatients &operator=(const SLfirstPatients &) = delete;

  void Offer(patientOB *patient);
  // The first patients, in order, as a new list in *list (SLmakeRecordList);
  // answers how many were offered. The selection starts again empty.
  int32_t Deliver(DBobject **list);

 private:
  struct Kept;
  size_t m_most;
  bool m_offeredOrder;
  int64_t m_offered = 0;
  std::vector<Kept> m_kept;
};
// Two studies by date and time, newest first whatever the record order says.
int SLcompareStudiesNewestFirst(DBobject *a, DBobject *b);
// Dot-separated numbers compared component by component as digit strings: a
// missing component first, a component that is not a number after numbers.
int SLcompareDottedNumbers(const char *a, const char *b);

// The two switches of the record order (the desktop settings set them).
void SLsetRecordOrder(bool studyNewestFirst, int seriesOrderInverse);

// Records without keys kept one of each kind per thread, for a value set in
// one and read back as the store keeps it (a UID cut, a date decoded): made
// once, not per file of a series. Every field the caller reads it sets
// first; a set the store may refuse (a date) leaves the field as it was, so
// such a field is emptied before it. Null only while none can be made;
// tried again at the next call.
patientOB *SLscratchPatient();
studyOB *SLscratchStudy();
seriesOB *SLscratchSeries();
imageOB *SLscratchImage();
