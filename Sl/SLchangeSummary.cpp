// The change summary.
#include "Sl/SLchangeSummary.h"

#include <cstdlib>
#include <cstring>

#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "objects/OBhub.h"

namespace {

using Kind = SLchangeSummary::Kind;
// Short names for the class's kinds, so the tables and loops below can name them unqualified.
constexpr Kind kPatient = SLchangeSummary::kPatient, kStudy = SLchangeSummary::kStudy,
               kSeries = SLchangeSummary::kSeries, kImage = SLchangeSummary::kImage;

// One listed value of a record. isText picks the Slot member that holds it: text and kept for a
// text, value for an integer.
struct Field {
  int32_t id;
  bool isText;
  bool isUid = false;       // identifies the record: never shown
  bool listedOnly = false;  // a patient's value: the listing's alone
};

// Ends each field table. The loops stop here or at kSlots (32), whichever comes first, so a table
// without this entry would be read past its end and a field beyond the 32nd would be skipped
// silently.
constexpr int32_t kEnd = -1;

// A field's position in its table is also its slot in m_slots. All patient fields are listedOnly,
// so Restore writes them back even when the listing had them empty.
const Field kPatientFields[] = {{IoNfamilyName, true, false, true},
                                {IoNfirstName, true, false, true},
                                {IoNmiddleName, true, false, true},
                                {IoNprefixName, true, false, true},
                                {IoNsuffixName, true, false, true},
                                {IoNpatientID, true, false, true},
                                {IoNpatientBirthDate, true, false, true},
                                {IoNsex, true, false, true},
                                {kEnd, false}};
const Field kStudyFields[] = {{IoNstudyDate, true},     {IoNstudyTime, true},
                              {IoNstudyID, true},       {IoNstudyInstanceUID, true, true},
                              {IoNprocedureDesc, true}, {kEnd, false}};
// The series number is the one integer among the listed fields. It has no kept flag, so 0 stands
// for not listed.
const Field kSeriesFields[] = {{IoNseriesModality, true},
                               {IoNseriesNumber, false},
                               {IoNseriesInstanceUID, true, true},
                               {IoNseriesDescription, true},
                               {kEnd, false}};
const Field kImageFields[] = {{IoNimageInstanceUID, true, true}, {kEnd, false}};

// Indexed by Kind, as are m_slots and the array chainOf fills. The order has to follow the enum:
// patient, study, series, image.
const Field *const kTables[SLchangeSummary::kKinds] = {kPatientFields, kStudyFields, kSeriesFields,
                                                       kImageFields};

// The records of the chain, by kind; null where a link is missing.
void chainOf(imageOB *image, DBobject *out[SLchangeSummary::kKinds]) {
  // Each step tests the one before it, so a break nulls everything above it: an image without a
  // series yields only the image record.
  seriesOB *series = image ? image->series : nullptr;
  studyOB *study = series ? series->study : nullptr;
  out[kImage] = image;
  out[kSeries] = series;
  out[kStudy] = study;
  out[kPatient] = study ? study->patient : nullptr;
}

// One field through a record kind's setter: a text pointer or an integer.
template <class R>
int setWith(int (*setter)(R *, ...), DBobject *r, int32_t id, const char *text, int32_t value,
            bool isText) {
  R *record = static_cast<R *>(r);
  // The setters are variadic, so the compiler does not check the argument after the id. The two
  // calls stay apart to pass a real pointer for a text and a real int32_t for a number.
  return isText ? setter(record, id, text, 0) : setter(record, id, value, 0);
}

int setField(DBobject *r, int32_t id, const char *text, int32_t value, bool isText) {
  // The record's own type chooses the setter, not the Kind it was filed under. Another type sets
  // nothing and gives -1, which Restore ignores.
  switch (r->objectType) {
    case DB_Patient:
      return setWith(OBpatientVaSet, r, id, text, value, isText);
    case DB_Study:
      return setWith(OBstudyVaSet, r, id, text, value, isText);
    case DB_Series:
      return setWith(OBseriesVaSet, r, id, text, value, isText);
    case DB_Image:
      return setWith(OBimageVaSet, r, id, text, value, isText);
  }
  return -1;
}

}  // namespace

SLchangeSummary::SLchangeSummary() = default;

SLchangeSummary::~SLchangeSummary() = default;

void SLchangeSummary::Clear() {
  for (auto &kind : m_slots)
    for (Slot &s : kind) {
      s.text.clear();
      s.kept = false;
      s.value = 0;
    }
}

void SLchangeSummary::Snapshot(imageOB *image) {
  // A record missing from this chain is skipped below. Without the clearing, its slots would still
  // hold the previous image's values and Restore could write them into the wrong record.
  Clear();
  DBobject *records[kKinds];
  chainOf(image, records);
  for (int k = 0; k < kKinds; ++k) {
    if (!records[k]) continue;
    for (int i = 0; i < kSlots && kTables[k][i].id != kEnd; ++i) {
      const Field &f = kTables[k][i];
      if (f.isText) {
        // The buffer lasts for one field only. The assignment to the slot's string copies the text
        // before the buffer goes out of scope.
        char buffer[SL_FIELD_BUFFER];
        m_slots[k][i].text = SLreadTextField(records[k], f.id, buffer);
        m_slots[k][i].kept = true;
      } else
        m_slots[k][i].value = SLgetIntField(records[k], f.id);
    }
  }
}

void SLchangeSummary::Restore(imageOB *image) {
  DBobject *records[kKinds];
  chainOf(image, records);
  for (int k = 0; k < kKinds; ++k) {
    // A record that was missing at the snapshot but has been linked since is visited too, but its
    // slots hold kept false and value 0, so nothing is written to it.
    if (!records[k]) continue;
    for (int i = 0; i < kSlots && kTables[k][i].id != kEnd; ++i) {
      const Field &f = kTables[k][i];
      const Slot &s = m_slots[k][i];
      // Who the patient is, is the listing's alone: a value of the patient
      // it leaves empty stays empty, never one file's (another file of the
      // patient may name someone else, or another birth).
      if (f.listedOnly ? s.kept : f.isText ? (s.kept && !s.text.empty()) : s.value > 0)
        setField(records[k], f.id, s.keptText(), s.value, f.isText);
    }
  }
}

// The pointer leads into the slot and holds until the next Snapshot or Clear, or the end of the
// summary. An integer field such as the series number is never marked kept, so it gives the empty
// text.
const char *SLchangeSummary::Text(Kind kind, int32_t fieldId) const {
  if (kind < 0 || kind >= kKinds) return "";
  for (int i = 0; i < kSlots && kTables[kind][i].id != kEnd; ++i)
    if (kTables[kind][i].id == fieldId && m_slots[kind][i].kept)
      return m_slots[kind][i].text.c_str();
  return "";
}

bool SLchangeSummary::sameAbove(const SLchangeSummary &other, bool uids) const {
  for (Kind k : {kPatient, kStudy, kSeries})
    for (int i = 0; i < kSlots && kTables[k][i].id != kEnd; ++i) {
      const Field &f = kTables[k][i];
      const Slot &a = m_slots[k][i], &b = other.m_slots[k][i];
      // Skipping the UIDs is the whole difference between ShowsAs and ListsAs: two series alike
      // but for their series UID show as the same and do not list as the same.
      if (f.isUid && !uids) continue;
      // The kept flag is not compared. Clear empties the text along with it, so a field never kept
      // equals one kept as empty.
      if (f.isText ? a.text != b.text : a.value != b.value) return false;
    }
  return true;
}

bool SLchangeSummary::ShowsAs(const SLchangeSummary &other) const {
  return sameAbove(other, false);
}

bool SLchangeSummary::ListsAs(const SLchangeSummary &other) const { return sameAbove(other, true); }

bool SLchangeSummary::ShowsAs(imageOB *image) const {
  DBobject *records[kKinds];
  chainOf(image, records);
  // The image's own kind is left out, as in sameAbove: its only listed field is its UID.
  for (Kind k : {kPatient, kStudy, kSeries})
    for (int i = 0; i < kSlots && kTables[k][i].id != kEnd; ++i) {
      const Field &f = kTables[k][i];
      const Slot &kept = m_slots[k][i];
      if (f.isUid) continue;
      // A record missing reads as a snapshot of it would: nothing kept.
      char buffer[SL_FIELD_BUFFER];
      if (f.isText ? kept.text != SLreadTextField(records[k], f.id, buffer)
                   : kept.value != (records[k] ? SLgetIntField(records[k], f.id) : 0))
        return false;
    }
  return true;
}
