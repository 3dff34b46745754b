/*
 * Keeps coded concepts and moves them to and from code sequences in a dataset tree. Writing and
 * comparing live in the base class and go through the virtual getters, so owned entries and fixed
 * table entries behave alike. An entry is complete once its code value and scheme are both
 * non-empty, and writing and equality depend on that. The stored variant owns heap copies of its
 * four texts and is the one that can be read from a dataset. The tables at the end are used by
 * position, so their order matters.
 */
#include "dicom/SRcodedEntry.h"

#include <stdlib.h>
#include <string.h>

#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"

namespace {

const int32_t kMissing = 34;

bool filled(const char *t) { return t && *t; }

bool same(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

}  // namespace

SRcodedEntry::~SRcodedEntry() {}

bool SRcodedEntry::IsComplete() const {
  return filled(GetCodeValue()) && filled(GetCodingSchemeDesignator());
}

// Incomplete entries are unequal to everything, themselves included, so two blank entries do not
// match.
bool SRcodedEntry::IsEqual(const SRcodedEntry &other) const {
  if (!IsComplete() || !other.IsComplete()) return false;
  return same(GetCodeValue(), other.GetCodeValue()) &&
         same(GetCodingSchemeDesignator(), other.GetCodingSchemeDesignator());
}

int32_t SRcodedEntry::Write(DCelement *sequence) const {
  if (!sequence) return DCOD_BADARG;
  if (!IsComplete()) return DCOD_OK;
  DCelement *item = DCODnewItem(sequence);
  if (!item) return DCOD_NOMEM;
  DCODputTextByVR(item, DCM_CodeValue, GetCodeValue());
  DCODputTextByVR(item, DCM_CodingSchemeDesignator, GetCodingSchemeDesignator());
  // Null meaning and version are skipped; an empty text, as Read may store, is still passed on.
  if (GetCodeMeaning()) DCODputTextByVR(item, DCM_CodeMeaning, GetCodeMeaning());
  if (GetCodingSchemeVersion())
    DCODputTextByVR(item, DCM_CodingSchemeVersion, GetCodingSchemeVersion());
  // The delimiter closes the item from inside, where the writer looks for it.
  if (!DCODnewItemDelimiter(item)) return DCOD_NOMEM;
  return DCOD_OK;
}

int32_t SRcodedEntry::WriteSequence(void *container, uint32_t tag) const {
  if (!container) return DCOD_BADARG;
  DCelement *sequence = DCODnewElement(container, tag);
  if (!sequence) return DCOD_NOMEM;
  int32_t status = Write(sequence);
  // The sequence is closed even after a failed Write, and the earlier status wins over a delimiter
  // failure. An incomplete entry leaves a sequence without items here, so callers wanting none
  // must test IsComplete first.
  if (!DCODnewSequenceDelimiter(sequence) && status == DCOD_OK) status = DCOD_NOMEM;
  return status;
}

SRstoredCodedEntry::SRstoredCodedEntry() : text{nullptr, nullptr, nullptr, nullptr} {}

// The delegated constructor nulls the four pointers first; set frees the old pointer, so copying
// into uninitialised ones would free garbage.
SRstoredCodedEntry::SRstoredCodedEntry(const SRstoredCodedEntry &other) : SRstoredCodedEntry() {
  CopyFrom(other);
}

SRstoredCodedEntry &SRstoredCodedEntry::operator=(const SRstoredCodedEntry &other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

SRstoredCodedEntry::~SRstoredCodedEntry() { Clear(); }

void SRstoredCodedEntry::Clear() {
  for (char *&t : text) {
    free(t);
    // Nulling lets Clear run again, from Read or the destructor, without a double free.
    t = nullptr;
  }
}

bool SRstoredCodedEntry::set(int index, const char *value) {
  char *copy = nullptr;
  // Copies before freeing, so the old text survives a failed allocation and value may point into
  // the text being replaced. Null is accepted and leaves the slot null.
  if (value && !(copy = strdup(value))) return false;
  free(text[index]);
  text[index] = copy;
  return true;
}

bool SRstoredCodedEntry::SetCodeValue(const char *value) { return set(0, value); }
bool SRstoredCodedEntry::SetCodingSchemeDesignator(const char *value) { return set(1, value); }
bool SRstoredCodedEntry::SetCodingSchemeVersion(const char *value) { return set(2, value); }
bool SRstoredCodedEntry::SetCodeMeaning(const char *value) { return set(3, value); }

void SRstoredCodedEntry::CopyFrom(const SRcodedEntry &entry) {
  if (&entry == this) return;
  // A null text in the source clears the slot here, so no version or meaning of the former entry
  // lingers.
  SetCodeValue(entry.GetCodeValue());
  SetCodingSchemeDesignator(entry.GetCodingSchemeDesignator());
  SetCodingSchemeVersion(entry.GetCodingSchemeVersion());
  SetCodeMeaning(entry.GetCodeMeaning());
}

SRstoredCodedEntry &SRstoredCodedEntry::Assign(const SRcodedEntry &entry) {
  CopyFrom(entry);
  return *this;
}

int32_t SRstoredCodedEntry::Read(DCelement *item) {
  Clear();
  if (!item) return DCOD_BADARG;
  DCelement *value = DCODfindElement(item, nullptr, DCM_CodeValue, 0);
  if (!value) return kMissing;
  DCelement *scheme = DCODfindElement(item, nullptr, DCM_CodingSchemeDesignator, 0);
  if (!scheme) return kMissing;
  const char *v = DCODgetElementText(value);
  const char *s = DCODgetElementText(scheme);
  // An element that is present without text is stored as "", so Read can return DCOD_OK for an
  // entry that IsComplete rejects. Only an absent element gives kMissing, and both are looked up
  // before anything is set, so that return leaves the entry clear.
  SetCodeValue(v ? v : "");
  SetCodingSchemeDesignator(s ? s : "");
  if (DCelement *meaning = DCODfindElement(item, nullptr, DCM_CodeMeaning, 0)) {
    const char *m = DCODgetElementText(meaning);
    SetCodeMeaning(m ? m : "");
  }
  if (DCelement *version = DCODfindElement(item, nullptr, DCM_CodingSchemeVersion, 0)) {
    const char *r = DCODgetElementText(version);
    SetCodingSchemeVersion(r ? r : "");
  }
  return DCOD_OK;
}

int32_t SRstoredCodedEntry::ReadSequence(DCelement *sequence) {
  Clear();
  if (!sequence) return DCOD_BADARG;
  // Only the first item is read; further items are ignored.
  DCelement *item = DCODfindElement(sequence, nullptr, DCM_Item, 0);
  if (!item) return kMissing;
  return Read(item);
}

// The constants, in their table order (meanings exactly as the system has
// always shown them).
const SRconstCodedEntry SRreportTitles[15] = {
    {"LN", "18745-0", "Cardiac Catheteization Report"},
    {"LN", "11540-2", "CT Abdomen Report"},
    {"LN", "11538-6", "CT Chest Report"},
    {"LN", "11539-4", "CT Head Report"},
    {"LN", "18747-6", "CT Report"},
    {"LN", "18748-4", "Diagnostic Imaging Report"},
    {"LN", "11522-0", "Echocardiography Report"},
    {"LN", "18760-9", "Ultrasound Report"},
    {"LN", "11541-0", "MRI Head Report"},
    {"LN", "18755-9", "MRI Report"},
    {"LN", "18756-7", "MRI Spine Report"},
    {"LN", "18757-5", "Nuclear Medicine Report"},
    {"LN", "11525-3", "Ultrasound Obstetric and Gyn Report"},
    {"LN", "18758-3", "PET Scan Report"},
    {"LN", "11528-7", "Radiology Report"},
};

const SRconstCodedEntry SRreportHeadings[10] = {
    {"DCM", "121060", "History"},
    {"DCM", "121062", "Request"},
    {"DCM", "121064", "Current Procedure Descriptions"},
    {"DCM", "121066", "Prior Procedure Descriptions"},
    {"DCM", "121068", "Previous Findings"},
    {"DCM", "121070", "Findings"},
    {"DCM", "121072", "Impressions"},
    {"DCM", "121074", "Recommendations"},
    {"DCM", "121076", "Conclusions"},
    {"DCM", "121078", "Addendum"},
};

// Mostly the singular forms of the headings, with their own codes: 121070 is Findings, 121071 is
// Finding. History and Request carry the same codes in both tables, so IsEqual matches them across
// tables.
const SRconstCodedEntry SRreportElements[8] = {
    {"DCM", "121060", "History"},
    {"DCM", "121062", "Request"},
    {"DCM", "121065", "Procedure Description"},
    {"DCM", "121069", "Previous Finding"},
    {"DCM", "121071", "Finding"},
    {"DCM", "121073", "Impression"},
    {"DCM", "121075", "Recommendation"},
    {"DCM", "121077", "Conclusion"},
};

// The position is the title index and equals the code minus 113000: index 4 is 113004, For
// Teaching.
const SRconstCodedEntry SRkeyObjectTitles[11] = {
    {"DCM", "113000", "Of Interest"},
    {"DCM", "113001", "Rejected for Quality Reasons"},
    {"DCM", "113002", "For Referring Provider"},
    {"DCM", "113003", "For Surgery"},
    {"DCM", "113004", "For Teaching"},
    {"DCM", "113005", "For Conference"},
    {"DCM", "113006", "For Therapy"},
    {"DCM", "113007", "For Patient"},
    {"DCM", "113008", "For Peer Review"},
    {"DCM", "113009", "For Research"},
    {"DCM", "113010", "Quality Issue"},
};

// The first fifteen codes run from 111207 to 111221 but the last is 113026, so a code cannot be
// computed from its position.
const SRconstCodedEntry SRrejectionReasons[16] = {
    {"DCM", "111207", "Image artifact(s)"},
    {"DCM", "111208", "Grid artifact(s)"},
    {"DCM", "111209", "Positioning"},
    {"DCM", "111210", "Motion blur"},
    {"DCM", "111211", "Under exposed"},
    {"DCM", "111212", "Over exposed"},
    {"DCM", "111213", "No image"},
    {"DCM", "111214", "Detector artifact(s)"},
    {"DCM", "111215", "Artifact(s) other than grid or detector artifact"},
    {"DCM", "111216", "Mechanical failure"},
    {"DCM", "111217", "Electrical failure"},
    {"DCM", "111218", "Software failure"},
    {"DCM", "111219", "Inappropriate image processing"},
    {"DCM", "111220", "Other failure"},
    {"DCM", "111221", "Unknown failure"},
    {"DCM", "113026", "Double exposure"},
};

const SRconstCodedEntry SRdocumentConcepts[7] = {
    {"DCM", "113011", "Document Title Modifier"},
    {"DCM", "113012", "Key Object Description"},
    {"DCM", "121005", "Observer Type"},
    {"DCM", "121006", "Person"},
    {"DCM", "121008", "Person Observer Name"},
    {"DCM", "121049", "Language of Content Item and Descendants"},
    {"DCM", "121046", "Country of Language"},
};

const SRconstCodedEntry SRlanguages[2] = {
    {"ISO639_2", "eng", "English"},
    {"ISO639_2", "fra", "French"},
};

// Holds pointers to the base type, because an SRconstCodedEntry array cannot be stepped through
// with an SRcodedEntry pointer: the element sizes differ. Each slot must keep pointing at the same
// index of SRkeyObjectTitles.
const SRcodedEntry *const SRkeyObjectTitleTable[SR_KEY_OBJECT_TITLE_COUNT] = {
    &SRkeyObjectTitles[0], &SRkeyObjectTitles[1], &SRkeyObjectTitles[2],  &SRkeyObjectTitles[3],
    &SRkeyObjectTitles[4], &SRkeyObjectTitles[5], &SRkeyObjectTitles[6],  &SRkeyObjectTitles[7],
    &SRkeyObjectTitles[8], &SRkeyObjectTitles[9], &SRkeyObjectTitles[10],
};

// Bound by position: reordering or inserting in SRdocumentConcepts would silently change the
// concept behind these names. Index 2 must stay 121005, 3 must stay 121006, 4 must stay 121008 and
// 1 must stay 113012.
const SRconstCodedEntry &SRconceptObserverType = SRdocumentConcepts[2];
const SRconstCodedEntry &SRconceptPerson = SRdocumentConcepts[3];
const SRconstCodedEntry &SRconceptPersonObserverName = SRdocumentConcepts[4];
const SRconstCodedEntry &SRconceptKeyObjectDescription = SRdocumentConcepts[1];
