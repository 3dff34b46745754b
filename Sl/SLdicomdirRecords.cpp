/*
 * Converts the records of a DICOMDIR into the study list's OB records and, for patients, studies
 * and series, writes OB records back into directory records. Each conversion first checks the
 * level or class of its record, then creates the target and fills it; a null result means a wrong
 * record or a failed step, and a target made so far has been freed. Making a series also searches
 * its whole study for the presentation states that refer to it. Patients carry the key of their
 * directory record in their extension, from which SLgetPatientRecordKey reads it. Images, texts
 * and presentation states also receive the path of their file and its UIDs through their import
 * info.
 */
#include "Sl/SLdicomdirRecords.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCDdicomdir.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "imagefile/IFmediumFile.h"
#include "objects/OBdate.h"
#include "objects/OBdocument.h"
#include "objects/OBexport.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBlink.h"
#include "objects/OBlut.h"
#include "objects/OBshared.h"

namespace {

// Field ids of the mapping that the study list's other code does not name.
constexpr int32_t kRecordInstanceUid = OB_FIELD(4, 0);
constexpr int32_t kArchiveMedia = OB_FIELD(3, 4);
constexpr int32_t kInstitutionName = OB_FIELD(24, 1);
constexpr int32_t kInstitutionAddress = OB_FIELD(24, 2);
// The count and the array of names are read and set together in one call.
constexpr int32_t kPerformingPhysicianCount = OB_FIELD(22, 42);
constexpr int32_t kPerformingPhysicians = OB_FIELD(22, 43);
constexpr int32_t kAbstractSyntax = OB_FIELD(38, 2);
constexpr int32_t kTransferSyntax = OB_FIELD(38, 3);
constexpr int32_t kResultsId = OB_FIELD(47, 3);
constexpr int32_t kResultsIdIssuer = OB_FIELD(47, 4);
constexpr int32_t kInterpretationId = OB_FIELD(48, 2);
constexpr int32_t kInterpretationIdIssuer = OB_FIELD(48, 3);
constexpr int32_t kInterpretationTypeId = OB_FIELD(48, 4);
constexpr int32_t kInterpretationStatusId = OB_FIELD(48, 5);
constexpr int32_t kRecordedDate = OB_FIELD(48, 6);
constexpr int32_t kRecordedTime = OB_FIELD(48, 7);
constexpr int32_t kTranscriptionDate = OB_FIELD(48, 10);
constexpr int32_t kTranscriptionTime = OB_FIELD(48, 11);

// OB link of a series and its presentation states.
constexpr int kLinkSeriesPresentationState = 38;

constexpr const char kExternalMedia[] = "EXTERN";
// Five places parted by carets, in the order in which SLformatPatientName puts a name together.
constexpr const char kNamePattern[] = "%FAM^%FIR^%MID^%PRE^%SUF";
// Interpretation status texts that choose the text's date and time.
constexpr const char kRecorded[] = "RECORDED";
// Compared without regard to case.
constexpr const char kTranscribed[] = "TRANSCRIBED";
// Name parts are read up to this many characters.
constexpr size_t kNamePartLength = 259;
constexpr int kMaxNameGroups = 3;

// The study list's block on a patient made from a PATIENT record: the
// record's key inline, so that the block is freed whole.
struct PatientKeyBlock {
  // -1 for a patient that is not anonymous; otherwise the number of earlier PATIENT records with
  // the same key, which tells such patients apart.
  int32_t ordinal;
  // Start of a text of any length: keepRecordKey allocates the bytes before this member plus the
  // text and its end.
  char key[1];
};

// Accepts null, so the conversions need no null test of their own before it.
bool isLevel(const DCDrecord *record, int32_t level) {
  return record && record->GetLevel() == level;
}

// Returns a copy. Callers that pass several values to a setter keep the copies in named strings,
// so that the pointers stay valid during the call.
std::string text(const DCDrecord *record, uint32_t tag) { return record->GetString(tag); }

// An integer key; negative values (and absent keys) become 0.
int32_t count(const DCDrecord *record, uint32_t tag) {
  const int32_t n = record->GetInt(tag);
  return n < 0 ? 0 : n;
}

CString dateOf(const DCDrecord *record, uint32_t tag) {
  return SLdateFromDicom(text(record, tag).c_str());
}
CString timeOf(const DCDrecord *record, uint32_t tag) {
  return SLtimeFromDicom(text(record, tag).c_str());
}

// The referenced file as the DICOMDIR reaches it; empty when it does not.
std::string referencedPath(DCDrecord *record) {
  DCDdicomdir *root = record->GetRoot();
  // The path belongs to this function: it is copied and then freed, and free accepts the null of
  // an unreachable file.
  char *path = root ? root->GetReferencedPath(record) : nullptr;
  std::string out = path ? path : "";
  free(path);
  return out;
}

// Stores the SOP class and transfer syntax that the directory gives for the file. Returns -4 when
// the OB record has no import info to fill.
int fillImportInfo(importInfoOB *info, const DCDrecord *record) {
  if (!info) return -4;
  const std::string abstractSyntax = text(record, DCM_ReferencedSOPClassUIDInFile);
  const std::string transferSyntax = text(record, DCM_ReferencedTransferSyntaxUIDInFile);
  OBimportInfoVaSet(info, kAbstractSyntax, abstractSyntax.c_str(), kTransferSyntax,
                    transferSyntax.c_str(), 0);
  return 0;
}

// The images the presentation state's file names (none when it cannot be
// read), the file opened as the images are: beneath its medium's folder.
void readFileReferences(presentationStateOB *state, const std::string &path,
                        std::vector<DCDpresentationReference> *out) {
  BAstream *file = path.empty() ? nullptr : IFopenRecordStream(state, path.c_str());
  if (!file) return;
  DCdata *root = nullptr;
  // The read is bounded, so an oversized file is not loaded whole. When creating or reading fails,
  // no references are added, and the data and the stream are still released below.
  if (DCODnewData(&root) == DCOD_OK && root &&
      DCODreadBounded(root, file, kDCODmaxPresentationStateBytes) == DCOD_OK)
    DCDreadPresentationReferences(root, out);
  if (root) DCODdeleteData(&root);
  file->close(file);
}

// Appends a record to a plain list whose last member is *last.
void appendTo(DBobject **head, DBobject **last, DBobject *record) {
  // The caller keeps the last member between calls, so appending needs no walk. A null *last must
  // mean an empty list, since the record then becomes the head. The first record gets no previous;
  // a second one is linked to it in both directions.
  record->previous = *last;
  record->next = nullptr;
  if (*last)
    (*last)->next = record;
  else
    *head = record;
  *last = record;
}

// Every PRESENTATION record below a record, in directory order.
template <class F>
void forEachPresentationRecord(DCDrecord *record, F f) {
  // Goes depth first: a record is handed to f before the records below it. The next sibling is
  // read only after f has run, so f must not take the record out of the directory.
  for (DCDrecord *c = record->GetFirstChild(); c; c = c->GetNextSibling()) {
    // Presentation records are of the other records' level: the level tells
    // a series' thousands of images apart without a cast each.
    if (c->GetLevel() == DCD_LEVEL_OTHER && dynamic_cast<DCDpresentationRecord *>(c)) f(c);
    // Runs for other records too, as presentation records may lie at any depth, such as below a
    // series.
    forEachPresentationRecord(c, f);
  }
}

// A state without references belongs to no series and gives false.
bool namesSeries(const presentationStateOB *state, const std::string &seriesUid) {
  for (const DBobject *r = state->referencedSops; r; r = r->next)
    if (seriesUid == static_cast<const referencedSOPOB *>(r)->seriesInstanceUid) return true;
  return false;
}

// Ordinal of a PATIENT record among the records before it with its key.
int32_t ordinalOf(const DCDrecord *record, const char *key) {
  // For keys A, B, A, A the last record gets 2. A record without a parent gets 0. The cost grows
  // with the number of siblings before it, which is why SLanonymousOrdinals keeps a table when
  // many patients are converted.
  const DCDrecord *parent = record->GetParent();
  int32_t n = 0;
  if (!parent) return n;
  for (const DCDrecord *r = parent->GetFirstChildOfLevel(DCD_LEVEL_PATIENT); r && r != record;
       r = r->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
    const char *k = r->GetKeyText();
    if (k && std::strcmp(k, key) == 0) ++n;
  }
  return n;
}

// The new block is made before the old extension is freed, so a failed allocation leaves the
// patient as it was. A missing key is kept as an empty text.
bool keepRecordKey(patientOB *patient, const DCDpatientRecord *record,
                   SLanonymousOrdinals *ordinals) {
  const char *key = record->GetKeyText();
  if (!key) key = "";
  const size_t length = std::strlen(key);
  auto *block =
      static_cast<PatientKeyBlock *>(std::malloc(offsetof(PatientKeyBlock, key) + length + 1));
  if (!block) return false;
  // Ordinals are worked out for anonymous patients only: from the caller's table when there is
  // one, else by counting the siblings.
  block->ordinal = !record->IsAnonymous() ? -1
                   : ordinals             ? ordinals->Of(record)
                                          : ordinalOf(record, key);
  std::memcpy(block->key, key, length + 1);
  SLfreePatientExtension(&patient->extension);
  patient->extension = block;
  return true;
}

// The groups of one name part: cut at "=" signs (never inside a two-byte
// character), at most kMaxNameGroups, missing ones empty.
void splitGroups(const char *part, std::string groups[kMaxNameGroups]) {
  // "A=B" gives the groups "A", "B" and an empty one. Text after a third "=" is dropped.
  const std::string bounded(part ? part : "", part ? strnlen(part, kNamePartLength) : 0);
  const char *p = bounded.c_str();
  for (int g = 0; g < kMaxNameGroups; ++g) {
    groups[g].clear();
    // The part ended in an earlier group; the remaining groups only have to be emptied.
    if (!p) continue;
    const char *end = DCODfindCharMB(p, '=');
    // Without a further "=" the group runs to the end of the part.
    if (!end) end = p + std::strlen(p);
    groups[g].assign(p, end);
    p = *end ? end + 1 : nullptr;
  }
}

// Groups of a name: one more than the "=" signs of the family name (as far
// as it is read), at most kMaxNameGroups.
int groupCount(const char *family) {
  // "A=B" gives 2. The other name parts have no say: a group they hold beyond the family name's
  // count is not written.
  const std::string bounded(family ? family : "", family ? strnlen(family, kNamePartLength) : 0);
  int groups = 1;
  for (const char *p = bounded.c_str(); groups < kMaxNameGroups;) {
    const char *at = DCODfindCharMB(p, '=');
    if (!at || !*at) break;
    ++groups;
    p = at + 1;
  }
  return groups;
}

CString seriesPhysicians(seriesOB *series) {
  int32_t n = 0;
  char **names = nullptr;
  CString out;
  const int status =
      OBseriesVaGet(series, kPerformingPhysicianCount, &n, kPerformingPhysicians, &names, 0);
  // Empty names are skipped and the others joined by a backslash, the DICOM separator between
  // values, so "A", "" and "B" become A\B.
  for (int32_t i = 0; status == 0 && names && i < n; ++i) {
    if (!names[i] || !*names[i]) continue;
    if (!out.IsEmpty()) out += "\\";
    out += names[i];
  }
  // The array is freed with its count whenever one was returned, even if the call reported an
  // error.
  if (names) OBfreeTextArray(names, n);
  return out;
}

// A null value is written as an empty one, so the key is present in the record either way.
void setText(DCDrecord *record, uint32_t tag, const char *value) {
  record->SetValue(tag, DCDvalue::Text(value ? value : ""));
}

// Keys a record carries only with a value: no empty element is written.
void setOptional(DCDrecord *record, uint32_t tag, const char *value) {
  if (value && *value) setText(record, tag, value);
}

}  // namespace

// --- conversions ---------------------------------------------------------------------

CString SLdateFromDicom(const char *dicomDate) {
  // A date that cannot be converted gives an empty string, not an error.
  char buffer[20];
  return OBdateFromDICOM(dicomDate, buffer) == 0 ? CString(buffer) : CString();
}

CString SLtimeFromDicom(const char *dicomTime) {
  char buffer[10];
  return OBtimeFromDICOM(dicomTime, buffer) == 0 ? CString(buffer) : CString();
}

CString SLtimeToDicom(const char *obTime) {
  // 9:05:07 becomes 090507. A null or unreadable time gives an empty string.
  int hours, minutes, seconds;
  CString out;
  if (!obTime || OBparseTime(obTime, &hours, &minutes, &seconds) != 0) return out;
  out.Format("%02d%02d%02d", hours, minutes, seconds);
  return out;
}

// Turns the parts around: each part arrives with its own groups, while DICOM wants whole names
// parted by "=". Family "A=B" and first "C=D" give "A^C^^^=B^D^^^". The carets of empty parts are
// written as well.
CString SLformatPatientName(const char *family, const char *first, const char *middle,
                            const char *prefix, const char *suffix) {
  const char *parts[5] = {family, first, middle, prefix, suffix};
  std::string groups[5][kMaxNameGroups];
  for (int i = 0; i < 5; ++i) splitGroups(parts[i], groups[i]);
  const int used = groupCount(family);
  std::string out;
  for (int g = 0; g < used; ++g) {
    if (g > 0) out += '=';
    for (int i = 0; i < 5; ++i) {
      if (i > 0) out += '^';
      out += groups[i][g];
    }
  }
  return CString(out.c_str());
}

// --- directory record to OB record ---------------------------------------------------

int32_t SLanonymousOrdinals::Of(const DCDrecord *record) {
  // Builds the ordinals of all anonymous patients below one parent in a single pass and answers
  // later calls from the table. Another parent, or a record not in the table, causes a rebuild.
  // The table is keyed by record address, so it must not be used after the directory's records
  // have been freed.
  const DCDrecord *parent = record->GetParent();
  if (parent != m_parent || !m_ordinals.count(record)) {
    // Every record with a key counts, as ordinalOf counts them.
    m_parent = parent;
    m_ordinals.clear();
    std::unordered_map<std::string, int32_t> seen;
    for (const DCDrecord *r = parent ? parent->GetFirstChildOfLevel(DCD_LEVEL_PATIENT) : nullptr; r;
         r = r->GetNextOfLevel(DCD_LEVEL_PATIENT)) {
      const char *k = r->GetKeyText();
      if (!k) continue;
      const auto *patient = dynamic_cast<const DCDpatientRecord *>(r);
      int32_t &count = seen[k];
      // Stored before counting up, so the first record with a key gets 0 and the second 1. Records
      // that are not anonymous count but get no entry.
      if (patient && patient->IsAnonymous()) m_ordinals[r] = count;
      ++count;
    }
  }
  const auto it = m_ordinals.find(record);
  if (it != m_ordinals.end()) return it->second;
  const char *key = record->GetKeyText();
  // Reached by a record the pass gave no entry, such as one without a key; it is counted directly.
  return ordinalOf(record, key ? key : "");
}

namespace {

// The birth date and sex of a PATIENT record, as a patient made of it holds
// them.
void setBirthAndSex(patientOB *patient, DCDrecord *record) {
  const std::string sex = text(record, DCM_PatientSex);
  // The cast is needed because a variable argument list does not convert a CString by itself. The
  // temporary date lives until the call has returned.
  OBpatientVaSet(patient, IoNpatientBirthDate, (const char *)dateOf(record, DCM_PatientBirthDate),
                 IoNsex, sex.c_str(), 0);
}

patientOB *patientFromRecord(DCDrecord *record, SLanonymousOrdinals *ordinals) {
  // A null record ends here too, as the cast of null gives null.
  const auto *source = dynamic_cast<const DCDpatientRecord *>(record);
  if (!source) return nullptr;
  patientOB *patient = DBcreatePatient();
  if (!patient) return nullptr;
  // Without its key the patient could not be matched with its directory record again, so it is not
  // handed out.
  if (!keepRecordKey(patient, source, ordinals)) {
    OBpatientFree(patient);
    return nullptr;
  }
  // The whole DICOM name is split into the patient's name fields by the pattern.
  OBpatientFullNameSet(patient, text(record, DCM_PatientName).c_str(), kNamePattern);
  const std::string id = text(record, DCM_PatientID);
  OBpatientVaSet(patient, IoNpatientID, id.c_str(), 0);
  setBirthAndSex(patient, record);
  return patient;
}

}  // namespace

bool SLpatientBirthAndSex(DCDrecord *record, CString &birth, CString &sex) {
  // Any false return leaves both output strings untouched.
  if (!dynamic_cast<const DCDpatientRecord *>(record)) return false;
  // Both set, then read back as the store keeps them.
  patientOB *patient = SLscratchPatient();
  if (!patient) return false;
  // The record is kept from the patient read before: a date it refuses
  // (a year before 1500) would leave that patient's. Emptied first, as a
  // new record is.
  OBpatientVaSet(patient, IoNpatientBirthDate, "", 0);
  setBirthAndSex(patient, record);
  birth = SLgetTextField(patient, IoNpatientBirthDate);
  sex = SLgetTextField(patient, IoNsex);
  return true;
}

patientOB *SLpatientFromRecord(DCDrecord *record) { return patientFromRecord(record, nullptr); }

patientOB *SLpatientFromRecord(DCDrecord *record, SLanonymousOrdinals &ordinals) {
  return patientFromRecord(record, &ordinals);
}

// The returned key lies inside the patient's extension: it is valid until that block is replaced
// or freed. The extension must be a block made by keepRecordKey. When null is returned the ordinal
// is -1.
const char *SLgetPatientRecordKey(const patientOB *patient, int32_t *ordinal) {
  if (ordinal) *ordinal = -1;
  if (!patient || patient->objectType != DB_Patient || !patient->extension) return nullptr;
  const auto *block = static_cast<const PatientKeyBlock *>(patient->extension);
  if (ordinal) *ordinal = block->ordinal;
  return block->key;
}

studyOB *SLstudyFromRecord(DCDrecord *record) {
  if (!isLevel(record, DCD_LEVEL_STUDY)) return nullptr;
  studyOB *study = DBcreateStudy();
  if (!study) return nullptr;
  const std::string description = text(record, DCM_StudyDescription),
                    uid = text(record, DCM_StudyInstanceUID), id = text(record, DCM_StudyID),
                    accession = text(record, DCM_AccessionNumber);
  // The study's UID goes into two fields, the study instance UID and the record's own instance
  // UID. The closing 0 ends the list of field ids.
  OBstudyVaSet(study, IoNstudyDate, (const char *)dateOf(record, DCM_StudyDate), IoNstudyTime,
               (const char *)timeOf(record, DCM_StudyTime), IoNprocedureDesc, description.c_str(),
               IoNstudyInstanceUID, uid.c_str(), kRecordInstanceUid, uid.c_str(), IoNstudyID,
               id.c_str(), IoNaccessionNumber, accession.c_str(), 0);
  return study;
}

seriesOB *SLseriesFromRecord(DCDrecord *record) {
  if (!isLevel(record, DCD_LEVEL_SERIES)) return nullptr;
  seriesOB *series = DBcreateSeries();
  if (!series) return nullptr;
  const std::string uid = text(record, DCM_SeriesInstanceUID),
                    modality = text(record, DCM_Modality),
                    description = text(record, DCM_SeriesDescription);
  OBseriesVaSet(series, IoNseriesDate, (const char *)dateOf(record, DCM_SeriesDate), IoNseriesTime,
                (const char *)timeOf(record, DCM_SeriesTime), IoNseriesInstanceUID, uid.c_str(),
                IoNseriesModality, modality.c_str(), IoNseriesNumber,
                record->GetInt(DCM_SeriesNumber), IoNseriesDescription, description.c_str(), 0);
  // Institution fields live in the equipment record, made only for a value.
  const std::string institution = text(record, DCM_InstitutionName),
                    address = text(record, DCM_InstitutionAddress);
  // Each is set only when the directory has it, since setting either would create the equipment
  // record.
  if (!institution.empty()) OBseriesVaSet(series, kInstitutionName, institution.c_str(), 0);
  if (!address.empty()) OBseriesVaSet(series, kInstitutionAddress, address.c_str(), 0);
  const std::string physician = text(record, DCM_PerformingPhysicianName);
  if (!physician.empty()) {
    // The value is stored as a single name: the count 1, then the array with its length.
    const char *names[1] = {physician.c_str()};
    OBseriesVaSet(series, kPerformingPhysicianCount, 1, kPerformingPhysicians, names, 1, 0);
  }
  // A series without its states would show its images without them.
  SLaddSeriesPresentationStates(series, record);
  // The result of adding the states is not passed on: when one cannot be made, the series is
  // returned with those attached before it.
  return series;
}

// Makes one state with its list of referenced images. The caller owns it and frees it with
// OBpresentationStateFree.
presentationStateOB *SLpresentationStateFromRecord(DCDrecord *record) {
  auto *presentation = dynamic_cast<DCDpresentationRecord *>(record);
  if (!presentation) return nullptr;
  presentationStateOB *state = DBallocPresentationState();
  if (!state) return nullptr;
  // The fields are fixed arrays inside the state, so each copy is given the size of its target.
  OBcopyText(state->instanceUid, text(record, DCM_ReferencedSOPInstanceUIDInFile).c_str(),
             sizeof state->instanceUid);
  OBcopyText(state->label, text(record, DCM_ContentLabel).c_str(), sizeof state->label);
  OBcopyText(state->description, text(record, DCM_ContentDescription).c_str(),
             sizeof state->description);
  OBcopyText(state->creationDateText, (const char *)dateOf(record, DCM_PresentationCreationDate),
             sizeof state->creationDateText);
  OBcopyText(state->creationTime, (const char *)timeOf(record, DCM_PresentationCreationTime),
             sizeof state->creationTime);
  OBcopyText(state->creatorName, text(record, DCM_ContentCreatorName).c_str(),
             sizeof state->creatorName);
  state->objectNumber = record->GetInt(DCM_InstanceNumber);
  const std::string path = referencedPath(record);
  // A state without its file path or import info is of no use to the caller: it is freed and null
  // returned.
  if (SLsetPresentationStateFilePath(state, path.c_str()) != 0 ||
      fillImportInfo(state->importInfo, record) != 0) {
    OBpresentationStateFree(state);
    return nullptr;
  }
  std::vector<DCDpresentationReference> fromFile;
  // The references in the directory are preferred; the file is opened only when the record has
  // none, because reading it for every state would be slow.
  if (!presentation->HasReferences()) readFileReferences(state, path, &fromFile);
  const std::vector<DCDpresentationReference> &references =
      presentation->HasReferences() ? presentation->GetReferences() : fromFile;
  // The references name series, SOP class and instance but not the study, so its UID is taken from
  // the study above the record.
  DCDrecord *study = record->GetStudy();
  const std::string studyUid = study ? text(study, DCM_StudyInstanceUID) : std::string();
  DBobject *last = nullptr;
  for (const DCDpresentationReference &r : references) {
    referencedSOPOB *row = DBallocReferencedSOP();
    // When memory runs out, the state keeps the rows made so far.
    if (!row) break;
    row->parentObjectType = DB_PresentationState;
    OBcopyText(row->studyInstanceUid, studyUid.c_str(), sizeof row->studyInstanceUid);
    OBcopyText(row->seriesInstanceUid, r.seriesUid.c_str(), sizeof row->seriesInstanceUid);
    OBcopyText(row->sopClassUid, r.sopClassUid.c_str(), sizeof row->sopClassUid);
    OBcopyText(row->sopInstanceUid, r.sopInstanceUid.c_str(), sizeof row->sopInstanceUid);
    appendTo(reinterpret_cast<DBobject **>(&state->referencedSops), &last, row);
  }
  return state;
}

// Looks below the whole study, because a state may be filed under another series than the one it
// refers to. SLseriesFromRecord already calls it for the series it makes. Returns 0 when there is
// nothing to do and -4 when a state could not be made; states attached before the failure stay.
int SLaddSeriesPresentationStates(seriesOB *series, DCDrecord *record) {
  if (!series || !isLevel(record, DCD_LEVEL_SERIES)) return 0;
  DCDrecord *study = record->GetParent();
  const std::string uid = text(record, DCM_SeriesInstanceUID);
  if (!study || uid.empty()) return 0;
  // New states go behind those the series already has, so the walk starts by finding the last one.
  DBobject *last = series->presentationStates;
  while (last && last->next) last = last->next;
  int status = 0;
  forEachPresentationRecord(study, [&](DCDrecord *r) {
    // The walk itself cannot be stopped, so after a failure the remaining records are passed over.
    if (status) return;
    // A state is built before it is known whether it refers to this series, as its references may
    // have to be read from its file. A state that names two series is thus made once for each, and
    // every series owns its own copy.
    presentationStateOB *state = SLpresentationStateFromRecord(r);
    if (!state) {
      status = -4;
      return;
    }
    if (!namesSeries(state, uid)) {
      // Not yet linked or listed, so it can be freed directly.
      OBpresentationStateFree(state);
      return;
    }
    OBcreateLink(kLinkSeriesPresentationState, series, state);
    appendTo(reinterpret_cast<DBobject **>(&series->presentationStates), &last, state);
  });
  return status;
}

imageOB *SLimageFromRecord(DCDrecord *record) {
  if (!isLevel(record, DCD_LEVEL_IMAGE)) return nullptr;
  imageOB *image = DBcreateImage();
  if (!image) return nullptr;
  const std::string uid = text(record, DCM_ReferencedSOPInstanceUIDInFile);
  // Sizes and numbers that are absent or negative become 0. The archive media text marks the image
  // as lying on an external medium.
  OBimageVaSet(image, IoNcolumns, count(record, DCM_Columns), IoNlines, count(record, DCM_Rows),
               IoNimageNumber, count(record, DCM_InstanceNumber), IoNnumberOfFrames,
               count(record, DCM_NumberOfFrames), IoNimageInstanceUID, uid.c_str(), kArchiveMedia,
               kExternalMedia, 0);
  // Either failure frees the image, so a returned image has had its path and import info set.
  if (SLsetImageFilePath(image, referencedPath(record).c_str()) != 0 ||
      fillImportInfo(image->importInfo, record) != 0) {
    OBimageFree(image);
    return nullptr;
  }
  return image;
}

resultsOB *SLresultsFromRecord(DCDrecord *record) {
  // Results carry no file, so unlike images they need no path or import info.
  if (!isLevel(record, DCD_LEVEL_RESULTS)) return nullptr;
  resultsOB *results = DBcreateResults();
  if (!results) return nullptr;
  const std::string uid = text(record, DCP_ResultInstanceUID), id = text(record, DCM_ResultsID),
                    issuer = text(record, DCM_ResultsIDIssuer);
  OBresultsVaSet(results, kRecordInstanceUid, uid.c_str(), kResultsId, id.c_str(), kResultsIdIssuer,
                 issuer.c_str(), 0);
  return results;
}

interpretationOB *SLinterpretationFromRecord(DCDrecord *record) {
  if (!isLevel(record, DCD_LEVEL_INTERPRETATION)) return nullptr;
  interpretationOB *interpretation = DBcreateInterpretation();
  if (!interpretation) return nullptr;
  // The UID here is that of the referenced file; SLtextFromRecord, working from the same kind of
  // record, takes the UID of the interpretation text instead.
  const std::string uid = text(record, DCM_ReferencedSOPInstanceUIDInFile),
                    id = text(record, DCM_InterpretationID),
                    issuer = text(record, DCM_InterpretationIDIssuer),
                    type = text(record, DCM_InterpretationTypeID),
                    status = text(record, DCM_InterpretationStatusID);
  OBinterpretationVaSet(
      interpretation, kRecordInstanceUid, uid.c_str(), kInterpretationId, id.c_str(),
      kInterpretationIdIssuer, issuer.c_str(), kInterpretationTypeId, type.c_str(),
      kInterpretationStatusId, status.c_str(), kRecordedDate,
      (const char *)dateOf(record, DCM_InterpretationRecordedDate), kRecordedTime,
      (const char *)timeOf(record, DCM_InterpretationRecordedTime), kTranscriptionDate,
      (const char *)dateOf(record, DCM_InterpretationTranscriptionDate), kTranscriptionTime,
      (const char *)timeOf(record, DCM_InterpretationTranscriptionTime), 0);
  return interpretation;
}

int SLfillTextImportInfo(textOB *text, DCDrecord *record) {
  // Failures give -4. The parameter hides the helper text() in this function, so record values are
  // read through fillImportInfo. The path is set before the import info, and a failure in the
  // latter leaves the path in place.
  if (!text || !isLevel(record, DCD_LEVEL_INTERPRETATION)) return -4;
  if (SLsetTextFilePath(text, referencedPath(record).c_str()) != 0) return -4;
  return fillImportInfo(text->importInfo, record);
}

textOB *SLtextFromRecord(DCDrecord *record) {
  if (!isLevel(record, DCD_LEVEL_INTERPRETATION)) return nullptr;
  textOB *result = DBcreateText();
  if (!result) return nullptr;
  const std::string title = text(record, DCP_InterpretationDescription),
                    format = text(record, DCP_InterpretationFormat),
                    type = text(record, DCM_InterpretationTypeID),
                    status = text(record, DCM_InterpretationStatusID),
                    uid = text(record, DCP_InterpretationTextInstanceUID);
  OBtextVaSet(result, IoNtextTitle, title.c_str(), IoNtextFormat, format.c_str(),
              kInterpretationTypeId, type.c_str(), IoNtextStatus, status.c_str(),
              kRecordInstanceUid, uid.c_str(), kArchiveMedia, kExternalMedia, 0);
  // 0 means that no date applies. A status of "Recorded" picks the recorded date and time and
  // "Transcribed" those of the transcription; with other statuses the text's date and time are not
  // set.
  uint32_t dateTag = 0, timeTag = 0;
  if (strcasecmp(status.c_str(), kRecorded) == 0) {
    dateTag = DCM_InterpretationRecordedDate;
    timeTag = DCM_InterpretationRecordedTime;
  } else if (strcasecmp(status.c_str(), kTranscribed) == 0) {
    dateTag = DCM_InterpretationTranscriptionDate;
    timeTag = DCM_InterpretationTranscriptionTime;
  }
  if (dateTag)
    OBtextVaSet(result, IoNtextDate, (const char *)dateOf(record, dateTag), IoNtextTime,
                (const char *)timeOf(record, timeTag), 0);
  // A text that cannot be tied to its file is freed and not returned.
  if (SLfillTextImportInfo(result, record) != 0) {
    OBtextFree(result);
    return nullptr;
  }
  return result;
}

// --- OB record to directory record ---------------------------------------------------

int SLpatientToRecord(patientOB *patient, DCDrecord *record) {
  // Tested before anything is written, so -1 leaves the directory record unchanged.
  if (!patient || patient->objectType != DB_Patient || !isLevel(record, DCD_LEVEL_PATIENT))
    return -1;
  const CString family = SLgetTextField(patient, IoNfamilyName),
                first = SLgetTextField(patient, IoNfirstName),
                middle = SLgetTextField(patient, IoNmiddleName),
                prefix = SLgetTextField(patient, IoNprefixName),
                suffix = SLgetTextField(patient, IoNsuffixName);
  // The five stored parts are joined again into one DICOM name, with its groups.
  setText(record, DCM_PatientName, SLformatPatientName(family, first, middle, prefix, suffix));
  setText(record, DCM_PatientID, SLgetTextField(patient, IoNpatientID));
  // The stored date is put back into DICOM form; an empty field still writes its key, as setText
  // does for each value here.
  setText(record, DCM_PatientBirthDate,
          SLformatDicomDate(SLgetTextField(patient, IoNpatientBirthDate)));
  setText(record, DCM_PatientSex, SLgetTextField(patient, IoNsex));
  return 0;
}

int SLstudyToRecord(studyOB *study, DCDrecord *record) {
  if (!study || study->objectType != DB_Study || !isLevel(record, DCD_LEVEL_STUDY)) return -1;
  // Date and time go back to DICOM form, the reverse of what SLstudyFromRecord did; a time that
  // cannot be read is written empty.
  setText(record, DCM_StudyDate, SLformatDicomDate(SLgetTextField(study, IoNstudyDate)));
  setText(record, DCM_StudyTime, SLtimeToDicom(SLgetTextField(study, IoNstudyTime)));
  setText(record, DCM_StudyDescription, SLgetTextField(study, IoNprocedureDesc));
  setText(record, DCM_StudyInstanceUID, SLgetTextField(study, IoNstudyInstanceUID));
  setText(record, DCM_StudyID, SLgetTextField(study, IoNstudyID));
  setText(record, DCM_AccessionNumber, SLgetTextField(study, IoNaccessionNumber));
  return 0;
}

int SLseriesToRecord(seriesOB *series, DCDrecord *record) {
  if (!series || series->objectType != DB_Series || !isLevel(record, DCD_LEVEL_SERIES)) return -1;
  setText(record, DCM_SeriesInstanceUID, SLgetTextField(series, IoNseriesInstanceUID));
  // The institution's address and name and the performing physician are left out when empty, while
  // the other keys are written in any case.
  setOptional(record, DCM_InstitutionAddress, SLgetTextField(series, kInstitutionAddress));
  setOptional(record, DCM_InstitutionName, SLgetTextField(series, kInstitutionName));
  setText(record, DCM_Modality, SLgetTextField(series, IoNseriesModality));
  // Written as an integer value, not as text like the others.
  record->SetValue(DCM_SeriesNumber, DCDvalue::Int(SLgetIntField(series, IoNseriesNumber)));
  setText(record, DCM_SeriesDescription, SLgetTextField(series, IoNseriesDescription));
  // Several physicians go into one value, parted by backslashes.
  setOptional(record, DCM_PerformingPhysicianName, seriesPhysicians(series));
  return 0;
}
