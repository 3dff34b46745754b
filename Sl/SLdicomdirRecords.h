// DICOMDIR directory records to OB records and back.
//
// Each builder allocates a new OB record (reference count 1, the calling
// thread's current database as its source id) from one directory record and
// answers null for a null record or when memory runs out; the caller owns
// the result. Each filler writes the keys of an existing directory record
// from an OB record before the record is added to the DICOMDIR.
//
// Dates change form on the way: directory keys hold DICOM dates
// ("YYYYMMDD", also "YYYY.MM.DD") and times ("hhmmss", "hhmm", "hh" with an
// optional fraction); OB records hold "DD-MON-YY(YY)" and "hh:mm:ss". A value
// that is no valid date or time becomes an empty text in either direction
// (OB dates go back through SLformatDicomDate).
// A key missing from a directory record reads as an empty text or 0.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include <unordered_map>

#include "dicom/DCDrecord.h"
#include "platform/mfc/afxstr.h"

// --- directory record to OB record ---------------------------------------------------

// A patient keeps the key of its PATIENT record and, when the record is
// anonymous (neither ID nor name), its ordinal among the directory's PATIENT
// records with that key: an anonymous patient is never merged with another.
patientOB *SLpatientFromRecord(DCDrecord *record);

// The ordinals of the anonymous PATIENT records of one directory, counted in
// one walk at the first one asked: a search that makes a patient of each
// record walked all records before each anonymous one (a medium of many
// anonymous patients took minutes). Good while the records stay as they are.
class SLanonymousOrdinals {
 public:
  // The anonymous record's ordinal, as SLpatientFromRecord counts it.
  int32_t Of(const DCDrecord *record);

 private:
  const DCDrecord *m_parent = nullptr;
  std::unordered_map<const DCDrecord *, int32_t> m_ordinals;
};
// The same, the anonymous record's ordinal taken from ordinals.
patientOB *SLpatientFromRecord(DCDrecord *record, SLanonymousOrdinals &ordinals);
// The birth date and sex a patient made of the PATIENT record holds, without
// the rest of it; false for a record of another level.
bool SLpatientBirthAndSex(DCDrecord *record, CString &birth, CString &sex);
studyOB *SLstudyFromRecord(DCDrecord *record);
seriesOB *SLseriesFromRecord(DCDrecord *record);
// With its import information (link 14) holding the referenced file's path
// as the DICOMDIR reaches it: empty when the file is unreachable.
imageOB *SLimageFromRecord(DCDrecord *record);
// A presentation state from a PRESENTATION record: its keys, its import
// information holding the state file's path, and one referenced-SOP row
// per image the record names (a record that names none: per image the
// state file names). Null for another record or when memory runs out.
presentationStateOB *SLpresentationStateFromRecord(DCDrecord *record);
// The presentation states of the SERIES record's study that name an image
// of its series, in directory order, as the series' list (each linked to
// it); dcmmkdir files a state under a series of its own. 0, or -4 when
// memory ran out (the states made so far stay).
int SLaddSeriesPresentationStates(seriesOB *series, DCDrecord *record);
resultsOB *SLresultsFromRecord(DCDrecord *record);
interpretationOB *SLinterpretationFromRecord(DCDrecord *record);
// A text from an INTERPRETATION record, with its import information; null
// (nothing left allocated) when the import information cannot be made.
textOB *SLtextFromRecord(DCDrecord *record);
// The text's import information from an INTERPRETATION record: made when
// the text has none, its syntaxes filled and its path the referenced file's.
// 0, or -4 when it cannot be made.
int SLfillTextImportInfo(textOB *text, DCDrecord *record);

// The PATIENT record key kept by a patient made from a record, or null for a
// patient made elsewhere; *ordinal (may be null) gets the anonymous record's
// ordinal among the records with that key, -1 for a record that has an ID
// or a name.
const char *SLgetPatientRecordKey(const patientOB *patient, int32_t *ordinal);

// --- OB record to directory record ---------------------------------------------------

// 0; -1 for a null argument or a record of another kind.
int SLpatientToRecord(patientOB *patient, DCDrecord *record);
int SLstudyToRecord(studyOB *study, DCDrecord *record);
// (0008,103E) takes the series description.
int SLseriesToRecord(seriesOB *series, DCDrecord *record);

// --- conversions ---------------------------------------------------------------------

// DICOM date to the OB date text; empty when it does not parse.
CString SLdateFromDicom(const char *dicomDate);
// DICOM time to "hh:mm:ss"; empty when it does not parse.
CString SLtimeFromDicom(const char *dicomTime);
// "hh:mm:ss" (also "hh:mm") to "hhmmss"; empty when it does not parse.
CString SLtimeToDicom(const char *obTime);
// The person name of the five name parts, each cut at its "=" signs into up
// to three component groups; the family name's groups give their number.
CString SLformatPatientName(const char *family, const char *first, const char *middle,
                            const char *prefix, const char *suffix);
