// Study and patient records.
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBsql.h"
#include "objects/OBdocument.h"
#include "objects/OBaccess.h"
#include "objects/OBhub.h"
#include "objects/OBshared.h"

// Gives study and patient records their field accessors, fills them from the database and releases
// them with what hangs below them. Freeing runs down the tree: a patient releases its studies, a
// study its series, texts, sounds and archives, and each level takes its contents apart only when
// its own last reference goes. Completion applies to records from an SQL source and relies on the
// query helpers in OBshared. A separate variadic reader copies single entries out of the patient's
// array fields.
OB_DEFINE_ACCESSOR(OBstudyVaSet, studyOB, OBlayoutStudy, true)
OB_DEFINE_ACCESSOR(OBstudyVaGet, studyOB, OBlayoutStudy, false)
OB_DEFINE_ACCESSOR(OBpatientVaSet, patientOB, OBlayoutPatient, true)
OB_DEFINE_ACCESSOR(OBpatientVaGet, patientOB, OBlayoutPatient, false)

namespace {

// Keeps a stored count from exceeding the rows actually present, so that a reader trusting the
// count does not run off the list.
int32_t cut(int32_t count, int32_t rows) { return count > rows ? rows : count; }

// Releases the children of a list whose parent pointer names the parent;
// children still held elsewhere survive without parent and list links.
template <typename Release>
void releaseChildren(DBobject *head, DBobject *parent, DBobject *(*parentOf)(DBobject *),
                     void (*clear)(DBobject *), Release release) {
  // The next link is read before anything is changed, since release may delete the child. The
  // parent pointer is cleared before the release, so a child that survives does not point to a
  // parent that is going away. Children naming another parent are only unlinked.
  for (DBobject *c = head; c;) {
    DBobject *next = c->next;
    c->next = nullptr;
    c->previous = nullptr;
    if (parentOf(c) == parent) {
      clear(c);
      release(c);
    }
    c = next;
  }
}

}  // namespace

int _OBstudyArchiveFree(studyArchiveOB *archive) {
  if (int s = OBcheckFree(archive, DB_StudyArchive, "_OBstudyArchiveFree",
                          "_OBstudyArchiveFree : studyArchive is null\n"))
    return s;
  // The media is given up only with the archive's last reference; until then other holders still
  // see it.
  if (DBgetReferenceCount(archive) == 1 && archive->media) {
    DBfreeMedia(archive->media);
    archive->media = nullptr;
  }
  return DBfreeStudyArchive(archive);
}

int OBstudyFree(studyOB *study) {
  if (int s = OBcheckFree(study, DB_Study, "OBstudyFree", "OBstudyFree : Study is null\n"))
    return s;
  // With other references left, the study keeps all its contents and only DBfreeStudy is called.
  if (DBgetReferenceCount(study) == 1) {
    SLfreeStudyExtension(&study->extension);
    if (study->multiples) {
      if (study->multiples->objectType == DB_StudyMultiple) {
        DBfreeObjectList(study->multiples);
        study->multiples = nullptr;
      } else {
        std::fputs("OBstudyFree: bad object multiple type\n", stderr);
      }
    }
    DBfreeObjectList(study->objectRow);
    study->objectRow = nullptr;
    // Archives are released without a parent test, unlike series, texts and sounds. Each goes
    // through _OBstudyArchiveFree, so that its media is released too.
    for (DBobject *a = study->archives; a;) {
      DBobject *next = a->next;
      a->next = a->previous = nullptr;
      _OBstudyArchiveFree(static_cast<studyArchiveOB *>(a));
      a = next;
    }
    study->archives = nullptr;
    DBfreeObjectList(study->procedures);
    study->procedures = nullptr;
    // The heads are taken and the fields cleared before the walks, so the study no longer points
    // at children while they are being released.
    DBobject *series = study->series, *texts = study->texts, *sounds = study->sounds;
    study->series = nullptr;
    study->texts = nullptr;
    study->sounds = nullptr;
    releaseChildren(
        series, study, [](DBobject *c) -> DBobject * { return static_cast<seriesOB *>(c)->study; },
        [](DBobject *c) { static_cast<seriesOB *>(c)->study = nullptr; },
        [](DBobject *c) { OBseriesFree(static_cast<seriesOB *>(c)); });
    // Texts and sounds go through the release that frees what they own.
    for (DBobject *list : {texts, sounds})
      releaseChildren(
          list, study, [](DBobject *c) -> DBobject * { return static_cast<textOB *>(c)->parent; },
          [](DBobject *c) { static_cast<textOB *>(c)->parent = nullptr; },
          [](DBobject *c) { OBtextFree(static_cast<textOB *>(c)); });
    OBunlinkChild(study);
  }
  return DBfreeStudy(study);
}

int OBpatientFree(patientOB *patient) {
  if (int s =
          OBcheckFree(patient, DB_Patient, "OBpatientFree", "OBpatientFree : Patient is null\n"))
    return s;
  if (DBgetReferenceCount(patient) == 1) {
    SLfreePatientExtension(&patient->extension);
    if (patient->multiples) {
      if (patient->multiples->objectType == DB_PatientMultiple) {
        DBfreeObjectList(patient->multiples);
        patient->multiples = nullptr;
      } else {
        std::fputs("OBpatientFree: bad object multiple type\n", stderr);
      }
    }
    DBobject *studies = patient->studies;
    // Detached first, as in OBstudyFree; each study released below then applies its own reference
    // test before it goes down to its series.
    patient->studies = nullptr;
    releaseChildren(
        studies, patient,
        [](DBobject *c) -> DBobject * { return static_cast<studyOB *>(c)->patient; },
        [](DBobject *c) { static_cast<studyOB *>(c)->patient = nullptr; },
        [](DBobject *c) { OBstudyFree(static_cast<studyOB *>(c)); });
  }
  return DBfreePatient(patient);
}

// Refreshes the multiples on every call, but fetches the object row, archives and procedures only
// where they are missing. Queries that find nothing are not reported: the result is still OB_OK.
int OBstudyComplete(studyOB *study) {
  if (int s = OBcheckFree(study, DB_Study, "OBstudyComplete", "OBstudyComplete : Study is null\n"))
    return s;
  // Records of DICOM files are complete as read: nothing to fetch, nothing wiped.
  if (DBgetSourceKind(study->sourceId) != DB_SOURCE_SQL) return OB_OK;
  // OBcompleteRows releases the old rows and replaces the local pointer, so it must be stored back
  // at once; until then study->multiples may point at released records.
  DBobject *rows = study->multiples;
  OBcompleteRows(study, DB_StudyMultiple, &rows, "Study");
  study->multiples = static_cast<studyMultipleOB *>(rows);
  int32_t n = OBlistCount(rows);
  // All three counts index the same rows: with nbLocations 4 and 2 rows it becomes 2, and with no
  // rows it becomes 0.
  study->nbLocations = cut(study->nbLocations, n);
  study->nbPhysiciansReading = cut(study->nbPhysiciansReading, n);
  study->nbPhysiciansOfRecord = cut(study->nbPhysiciansOfRecord, n);
  if (!study->objectRow) {
    char *where = DBsqlFormat(
        "WHERE ObjectType = %d AND ObjectSystemID = '%s' AND ObjectCreationDate = '%s' AND Object "
        "= %d",
        DB_Study, study->systemId, study->creationDate, study->number);
    int32_t count = 1;
    DBobject *found = nullptr;
    if (where) DBselectObjects(DB_FileAttributes, &count, &found, where);
    std::free(where);
    // Only a single match is accepted; several are released as ambiguous. If no WHERE text could
    // be made, count is still 1 and found null, so the row simply stays missing.
    if (count == 1)
      study->objectRow = found;
    else
      DBfreeObjectList(found);
  }
  // Skips the query for a study whose archive status is 0. The order puts the latest archive at
  // the head of the list.
  if (study->archiveStatus != 0 && !study->archives) {
    char *where = DBsqlFormat(
        "WHERE Study = %d AND StudyCreationDate = '%s' AND StudySystemID = '%s' ORDER BY "
        "ArchiveDate DESC, ArchiveTime DESC",
        study->number, study->creationDate, study->systemId);
    int32_t count = 500;
    DBobject *found = nullptr;
    if (where) DBselectObjects(DB_StudyArchive, &count, &found, where);
    std::free(where);
    study->archives = static_cast<studyArchiveOB *>(found);
    for (DBobject *a = found; a; a = a->next) {
      studyArchiveOB *archive = static_cast<studyArchiveOB *>(a);
      DBobject *media = archive->media;
      // The status is ignored on purpose of the loop: an archive whose media key is incomplete
      // ends up with null media, and the remaining archives are still completed.
      OBcompleteByKey(DB_Media, &media, archive->mediaRef.systemId, archive->mediaRef.creationDate,
                      archive->mediaRef.number, "Media", nullptr);
      archive->media = static_cast<mediaOB *>(media);
    }
  }
  if (!study->procedures) {
    char *where = DBsqlFormat(
        "WHERE Study = %d AND StudyCreationDate = '%s' AND StudySystemID = '%s' ORDER BY Kind",
        study->number, study->creationDate, study->systemId);
    int32_t count = 500;
    DBobject *found = nullptr;
    if (where) DBselectObjects(DB_StudyProcedure, &count, &found, where);
    std::free(where);
    study->procedures = static_cast<studyProcedureOB *>(found);
  }
  return OB_OK;
}

int OBpatientComplete(patientOB *patient) {
  if (int s = OBcheckFree(patient, DB_Patient, "OBpatientComplete",
                          "OBpatientComplete : Patient is null\n"))
    return s;
  // As for studies, records from other sources are left alone; OBcompleteRows would otherwise drop
  // the rows they already have.
  if (DBgetSourceKind(patient->sourceId) != DB_SOURCE_SQL) return OB_OK;
  DBobject *rows = patient->multiples;
  OBcompleteRows(patient, DB_PatientMultiple, &rows, "Patient");
  patient->multiples = static_cast<patientMultipleOB *>(rows);
  int32_t n = OBlistCount(rows);
  patient->nbMedicalAlerts = cut(patient->nbMedicalAlerts, n);
  patient->nbContrastAllergies = cut(patient->nbContrastAllergies, n);
  return OB_OK;
}

// Takes triples of field id, index and destination, ended by id 0. A bad triple does not stop the
// loop: later ones are still copied, and the status tells that something failed.
int OBpatientGetFromArray(patientOB *patient, ...) {
  if (!patient) {
    std::fputs("Patient is NULL\n", stderr);
    return OB_ERR;
  }
  if (patient->objectType != DB_Patient) {
    std::fputs("OBpatientGetFromArray: bad object type\n", stderr);
    return OB_ERR;
  }
  va_list ap;
  va_start(ap, patient);
  int status = OB_OK;
  for (;;) {
    int32_t id = va_arg(ap, int);
    if (id == 0) break;
    // Index and destination are read before the id is examined, so an unknown or skipped id still
    // uses up its whole triple and the next id is read from the right place.
    int32_t index = va_arg(ap, int);
    char *dst = va_arg(ap, char *);
    const char *entry = nullptr;
    size_t width = 0;
    if (id == OB_FIELD(20, 28)) {
      // Valid indexes are 0 to 4; index 5 leaves entry null, which ends as status -1 with the
      // destination untouched.
      if (index >= 0 && index < 5) entry = patient->telephoneNumbers[index];
      width = sizeof patient->telephoneNumbers[0];
    } else if (id == OB_FIELD(20, 30)) {
      if (index >= 0 && index < 3) entry = patient->otherNames[index];
      width = sizeof patient->otherNames[0];
    } else if (id == OB_FIELD(20, 32)) {
      if (index >= 0 && index < 3) entry = patient->otherIds[index];
      width = sizeof patient->otherIds[0];
    } else if (id == OB_FIELD(20, 34) || id == OB_FIELD(20, 36)) {
      // These two ids are accepted, but nothing is written and the status does not change.
      continue;
    } else {
      std::fprintf(stderr, "OBpatientGetFromArray: invalid patientOB field: %d\n", id);
      status = OB_ERR;
      continue;
    }
    if (!entry || !dst) {
      // Sets -1 only over OB_OK, so an earlier OB_ERR is kept; an invalid id, in turn, replaces an
      // earlier -1.
      if (status == OB_OK) status = -1;
      continue;
    }
    // Up to width - 1 bytes are copied and a zero added, so the destination needs room for the
    // full width of the field.
    size_t n = strnlen(entry, width - 1);
    std::memcpy(dst, entry, n);
    dst[n] = 0;
  }
  va_end(ap);
  return status;
}

// The study list's blocks on patient and study records.
void SLfreePatientExtension(void **block) {
  // Only the slot address needs a test, since std::free accepts null. This block has no separately
  // owned words to release.
  if (!block) return;
  std::free(*block);
  *block = nullptr;
}

void SLfreeStudyExtension(void **block) {
  if (!block || !*block) return;
  SLrecordExtension *extension = static_cast<SLrecordExtension *>(*block);
  // Words 2, 3 and 4 own memory of their own and must go before the block that holds their
  // pointers.
  for (int word = 2; word <= 4; ++word) std::free(extension->word[word]);
  std::free(*block);
  *block = nullptr;
}
