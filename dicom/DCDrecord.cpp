/*
 * Keeps DICOMDIR records as a tree whose keys are typed values, governed by one table of tags,
 * kinds and write rules per record type. ReadFromDataset collects a table's elements from an item
 * and stores them through the same setters callers use, so patient and file records can adjust
 * values on the way. KeepLoadedItem moves the item's elements into the record and must therefore
 * follow the reading; from then on the setters note which keys changed. FindFirst and FindNext
 * walk the tree for the finders. A process-wide count of records marked unused lets PurgeUnused
 * skip its walk.
 */
#include "dicom/DCDrecord.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <set>
#include <string>

#include "Ob_db/Db/DBcontext.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODpersonName.h"
#include "dicom/DCODtags.h"

namespace {

// DCDlevelOfTag does not search this table, so a tag found in no other one is reported as root
// level. Like the other tables it needs its DCD_TABLE_END entry, where the loops stop.
const DCDkeyDef kRootKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCM_FileSetID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_FileSetDescriptorFileID, DCD_KEY_TEXT, DCD_WRITE_NEVER},  {DCM_ImplementationVersionName, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ImplementationClassUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_MediaStorageSOPInstanceUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_MediaStorageSOPClassUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_TransferSyntaxUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCD_TABLE_END, 0, 0}};

// The character set must stay ahead of the name: ReadFromDataset stores keys in table order, and
// the name is decoded with the character set already stored. OtherPatientIDs holds the composed
// key, not the value of the file.
const DCDkeyDef kPatientKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCM_SpecificCharacterSet, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_PatientName, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_PatientID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_PatientBirthDate, DCD_KEY_DATE, DCD_WRITE_ALWAYS}, {DCM_PatientSex, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_OtherPatientIDs, DCD_KEY_TEXT, DCD_WRITE_NEVER},  {DCD_TABLE_END, 0, 0}};

const DCDkeyDef kStudyKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCM_StudyDate, DCD_KEY_DATE, DCD_WRITE_ALWAYS},
    {DCM_StudyTime, DCD_KEY_TIME, DCD_WRITE_ALWAYS}, {DCM_AccessionNumber, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_StudyDescription, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_StudyInstanceUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_StudyID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCD_TABLE_END, 0, 0}};

const DCDkeyDef kSeriesKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCM_SeriesDate, DCD_KEY_DATE, DCD_WRITE_ALWAYS},
    {DCM_SeriesTime, DCD_KEY_TIME, DCD_WRITE_ALWAYS}, {DCM_Modality, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_InstitutionName, DCD_KEY_TEXT, DCD_WRITE_IF_SET}, {DCM_InstitutionAddress, DCD_KEY_TEXT, DCD_WRITE_IF_SET},
    {DCM_SeriesDescription, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_PerformingPhysicianName, DCD_KEY_TEXT, DCD_WRITE_IF_SET},
    {DCM_SeriesInstanceUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_SeriesNumber, DCD_KEY_INT, DCD_WRITE_ALWAYS},
    {DCD_TABLE_END, 0, 0}};

// The three referenced UIDs can also be filled from the plain UID elements, see
// DCDalternateKeyTag.
const DCDkeyDef kImageKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},   {DCM_ReferencedFileID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ReferencedSOPClassUIDInFile, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},  {DCM_ReferencedSOPInstanceUIDInFile, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ReferencedTransferSyntaxUIDInFile, DCD_KEY_TEXT, DCD_WRITE_IF_SET},  {DCM_ContentDate, DCD_KEY_DATE, DCD_WRITE_IF_SET},
    {DCM_InstanceNumber, DCD_KEY_INT, DCD_WRITE_ALWAYS},   {DCM_NumberOfFrames, DCD_KEY_INT, DCD_WRITE_IF_SET},
    {DCM_Rows, DCD_KEY_INT, DCD_WRITE_IF_SET},   {DCM_Columns, DCD_KEY_INT, DCD_WRITE_IF_SET},
    {DCD_TABLE_END, 0, 0}};

// Sixteen keys, exactly what the one-pass path of ReadFromDataset holds. One more would send this
// type to the slower search per key.
const DCDkeyDef kInterpretationKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCM_ReferencedFileID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ReferencedSOPClassUIDInFile, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_ReferencedSOPInstanceUIDInFile, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ReferencedTransferSyntaxUIDInFile, DCD_KEY_TEXT, DCD_WRITE_IF_SET}, {DCM_InterpretationID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_InterpretationIDIssuer, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_InterpretationTypeID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_InterpretationStatusID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_InterpretationRecordedDate, DCD_KEY_DATE, DCD_WRITE_ALWAYS},
    {DCM_InterpretationRecordedTime, DCD_KEY_TIME, DCD_WRITE_ALWAYS}, {DCM_InterpretationTranscriptionDate, DCD_KEY_DATE, DCD_WRITE_ALWAYS},
    {DCM_InterpretationTranscriptionTime, DCD_KEY_TIME, DCD_WRITE_ALWAYS}, {DCP_InterpretationDescription, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCP_InterpretationFormat, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCP_InterpretationTextInstanceUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCD_TABLE_END, 0, 0}};

const DCDkeyDef kResultsKeys[] = {
    {DCM_RecordInUseFlag, DCD_KEY_INT, DCD_WRITE_ALWAYS},  {DCP_ResultInstanceUID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCM_ResultsID, DCD_KEY_TEXT, DCD_WRITE_ALWAYS}, {DCM_ResultsIDIssuer, DCD_KEY_TEXT, DCD_WRITE_ALWAYS},
    {DCD_TABLE_END, 0, 0}};

// For record types not modelled by keys: reading such a record stores nothing.
const DCDkeyDef kNoKeys[] = {{DCD_TABLE_END, 0, 0}};

// Stands in for an absent tag, so that lookups can return a reference instead of a pointer to
// check.
const DCDkeyValue kEmptyValue;

// Records alive whose in-use flag is 0: while there are none, purging a
// loaded tree need not visit its million records.
std::atomic<int64_t> gUnusedRecords{0};

// A linear search, which relies on the end entry; null means the record type has no such key.
const DCDkeyDef *findKey(const DCDkeyDef *table, uint32_t tag) {
  for (const DCDkeyDef *k = table; k->tag != DCD_TABLE_END; ++k)
    if (k->tag == tag) return k;
  return nullptr;
}

// The offsets of every item: a save writes them anew.
bool isOffsetTag(uint32_t tag) {
  return tag == DCM_OffsetOfTheNextDirectoryRecord || tag == DCM_OffsetOfReferencedLowerLevelDirectoryEntity;
}

}  // namespace

// ---- DCDrecord -----------------------------------------------------------------

struct DCDrecord::Extra {
  // Owned by the record and freed in its destructor; null until KeepLoadedItem has run.
  DCdata *loadedItem = nullptr;
  // Tags whose value was changed after the item was kept; setting an equal value adds nothing.
  std::set<uint32_t> changedKeys;
  std::string fileCharset;
};

DCDrecord::DCDrecord(int32_t lvl, DCDrecord *parentRecord)
    : BAcomposite(parentRecord), level(lvl), item(nullptr) {
  // Any flag but 0 means in use, so a new record is not counted in gUnusedRecords.
  values.SetInt(DCM_RecordInUseFlag, 0xFFFF);
}

DCDrecord::~DCDrecord() {
  // Balances the count made in SetInt. Otherwise the counter would stay above zero and each purge
  // would walk its tree for nothing.
  if (MarkedUnused()) --gUnusedRecords;
  if (!extra) return;
  if (extra->loadedItem) DCODdeleteData(&extra->loadedItem);
  delete extra;
}

DCDrecord::Extra *DCDrecord::GetExtra() {
  // Made on first need, so records that keep no item, charset or changes do without it. Callers
  // must check for null, the result of a failed allocation.
  if (!extra) extra = new (std::nothrow) Extra();
  return extra;
}

DCdata *DCDrecord::GetLoadedItem() const { return extra ? extra->loadedItem : nullptr; }

bool DCDrecord::KeyChanged(uint32_t tag) const {
  return extra && extra->changedKeys.count(tag) != 0;
}

const std::string &DCDrecord::GetFileCharset() const {
  // A shared empty string, since a reference must be returned even without Extra.
  static const std::string none;
  return extra ? extra->fileCharset : none;
}

void DCDrecord::SetFileCharset(const char *charset) {
  if (!charset || !*charset) {
    // Clearing does not allocate Extra just to hold an empty name.
    if (extra) extra->fileCharset.clear();
  } else if (Extra *x = GetExtra()) {
    x->fileCharset = charset;
  }
}

int32_t DCDrecord::GetKeyType(uint32_t tag) const {
  const DCDkeyDef *k = findKey(GetKeyTable(), tag);
  return k ? k->type : DCD_KEY_NONE;
}

bool DCDrecord::HasKey(uint32_t tag) const { return findKey(GetKeyTable(), tag) != nullptr; }

const char *DCDrecord::GetKeyText() const {
  const DCDkeyValue &v = FindValue(GetKeyTag());
  // In stored values kind 1 is text and kind 2 an integer.
  return v.valueKind == 1 ? v.text : nullptr;
}

// These casts rely on the tree holding nothing but DCDrecords; they check nothing.
DCDrecord *DCDrecord::GetParent() const { return static_cast<DCDrecord *>(BAcomposite::GetParent()); }
DCDrecord *DCDrecord::GetPrevSibling() const { return static_cast<DCDrecord *>(BAcomposite::GetPrevSibling()); }
DCDrecord *DCDrecord::GetNextSibling() const { return static_cast<DCDrecord *>(BAcomposite::GetNextSibling()); }
DCDrecord *DCDrecord::GetFirstChild() const { return static_cast<DCDrecord *>(BAcomposite::GetFirstChild()); }
DCDrecord *DCDrecord::GetLastChild() const { return static_cast<DCDrecord *>(BAcomposite::GetLastChild()); }

DCDrecord *DCDrecord::GetPrevOfLevel(int32_t lvl) const {
  // Siblings can be of mixed levels, such as series and results below one study, so the others are
  // stepped over.
  for (DCDrecord *r = GetPrevSibling(); r; r = r->GetPrevSibling())
    if (r->level == lvl) return r;
  return nullptr;
}

DCDrecord *DCDrecord::GetNextOfLevel(int32_t lvl) const {
  for (DCDrecord *r = GetNextSibling(); r; r = r->GetNextSibling())
    if (r->level == lvl) return r;
  return nullptr;
}

DCDrecord *DCDrecord::GetFirstChildOfLevel(int32_t lvl) const {
  DCDrecord *c = GetFirstChild();
  // The first child is tested here because GetNextOfLevel starts behind the record it is called
  // on.
  if (!c || c->level == lvl) return c;
  return c->GetNextOfLevel(lvl);
}

DCDrecord *DCDrecord::GetLastChildOfLevel(int32_t lvl) const {
  DCDrecord *c = GetLastChild();
  if (!c || c->level == lvl) return c;
  return c->GetPrevOfLevel(lvl);
}

// Tries this record, then its later siblings, then the children with one level less to go. From
// the root with depth 2, a study is reached through a patient at depth 1, whose study child
// answers for itself.
DCDrecord *DCDrecord::FindFirst(int32_t lvl, int32_t depth) {
  if (level == lvl) return this;
  if (DCDrecord *n = GetNextOfLevel(lvl)) return n;
  if (depth <= 0) return nullptr;
  for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling())
    if (DCDrecord *r = c->FindFirst(lvl, depth - 1)) return r;
  return nullptr;
}

// Continues in tree order behind this record and stays within the subtree of limit. Children come
// first when the wanted level is lower, then later siblings, then those of the ancestors.
DCDrecord *DCDrecord::FindNext(int32_t lvl, const DCDrecord *limit) {
  const int32_t mine = DCDlevelIndex(level), wanted = DCDlevelIndex(lvl);
  // Series and results share an index, so the level itself is still compared in GetNextOfLevel.
  if (mine == wanted) {
    if (DCDrecord *n = GetNextOfLevel(lvl)) return n;
  } else if (wanted > mine) {
    for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c->level == lvl) return c;
      // With this record as the limit, the recursion cannot climb out of its children.
      if (DCDrecord *r = c->FindNext(lvl, this)) return r;
    }
  }
  // Climb: the next sibling of this record or of an ancestor, never leaving
  // the limit's subtree.
  DCDrecord *current = this;
  // The limit is searched downwards only; its siblings lie outside the subtree.
  if (current == limit) return nullptr;
  for (;;) {
    DCDrecord *next = current->GetNextSibling();
    while (!next) {
      current = current->GetParent();
      if (!current || current == limit) return nullptr;
      next = current->GetNextSibling();
    }
    current = next;
    if (current->level == lvl) return current;
    // Goes down only where the wanted level can lie below. Records of other types have index -1
    // and are entered as well, so a modelled record beneath one is still found.
    if (DCDlevelIndex(lvl) > DCDlevelIndex(current->level) || current->level == DCD_LEVEL_OTHER) {
      for (DCDrecord *c = current->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->level == lvl) return c;
        if (DCDrecord *r = c->FindNext(lvl, current)) return r;
      }
    }
  }
}

DCDrecord *DCDrecord::GetAncestor(int32_t lvl) {
  // The record itself counts, so asking for its own level returns it.
  for (DCDrecord *r = this; r; r = r->GetParent())
    if (r->level == lvl) return r;
  return nullptr;
}

void DCDrecord::DeleteChildren() {
  for (DCDrecord *c = GetFirstChild(); c;) {
    // Read before Remove, after which c may no longer be usable.
    DCDrecord *next = c->GetNextSibling();
    c->Remove();
    c = next;
  }
}

// Gives up the tree's hold on the record and then one reference. The caller must not touch the
// record afterwards unless it holds a reference of its own.
void DCDrecord::Destroy() {
  DeleteChildren();
  Detach();
  Release();
}

// Works from the leaves upwards, so a record's own file is deleted after those of the records
// below it.
void DCDrecord::RemoveWithFiles() {
  for (DCDrecord *c = GetFirstChild(); c;) {
    DCDrecord *next = c->GetNextSibling();
    c->RemoveWithFiles();
    c = next;
  }
  DeleteReferencedFile();
  Detach();
  Release();
}

void DCDrecord::DeleteReferencedFile() {}

bool DCDrecord::MarkedUnused() const {
  const DCDkeyValue *flag = values.Peek(DCM_RecordInUseFlag);
  // A missing flag, or one that is not an integer, counts as in use.
  return flag && flag->valueKind == 2 && flag->integer == 0;
}

void DCDrecord::PurgeUnused() {
  // The count covers the whole process, so an unused record in another tree still causes a walk
  // here. The recursion tests it again, which ends the work early once the last such record is
  // gone.
  if (gUnusedRecords.load() == 0) return;
  if (MarkedUnused()) {
    // Takes the whole subtree along, including records below that are marked in use.
    Destroy();
    return;
  }
  for (DCDrecord *c = GetFirstChild(); c;) {
    DCDrecord *next = c->GetNextSibling();
    c->PurgeUnused();
    c = next;
  }
}

bool DCDrecord::HasValue(uint32_t tag) const {
  const DCDkeyValue *v = values.Peek(tag);
  return v && (v->valueKind == 1 || v->valueKind == 2);
}

const DCDkeyValue &DCDrecord::GetValueEntry(uint32_t tag) {
  // Unlike FindValue this makes an entry for a missing tag; the shared empty value is returned
  // when that fails.
  const DCDkeyValue *v = values.Add(tag);
  return v ? *v : kEmptyValue;
}

const DCDkeyValue &DCDrecord::FindValue(uint32_t tag) const {
  const DCDkeyValue *v = values.Find(tag);
  return v ? *v : kEmptyValue;
}

const char *DCDrecord::GetText(uint32_t tag, bool *found) const {
  const DCDkeyValue &v = FindValue(tag);
  // True for an integer too, so a null result with found set means that the value is there but is
  // not text.
  if (found) *found = v.valueKind == 1 || v.valueKind == 2;
  return v.valueKind == 1 ? v.text : nullptr;
}

int32_t DCDrecord::GetInt(uint32_t tag, bool *found) const {
  const DCDkeyValue &v = FindValue(tag);
  if (found) *found = v.valueKind == 1 || v.valueKind == 2;
  // A text value yields 0 with found set, so found alone does not prove a number.
  return v.valueKind == 2 ? v.integer : 0;
}

void DCDrecord::SetText(uint32_t tag, const char *text) {
  // Null leaves the stored value as it is; clearing a text takes an empty string.
  if (!text) return;
  // Without a kept item there is nothing to track changes against, so the comparison is saved.
  if (!GetLoadedItem()) {
    values.SetText(tag, text);
    return;
  }
  const DCDkeyValue *before = values.Peek(tag);
  // Compared before storing, while the old text is still there.
  const bool same = before && before->valueKind == 1 && strcmp(before->text, text) == 0;
  if (values.SetText(tag, text) && !same) NoteChange(tag);
}

void DCDrecord::SetInt(uint32_t tag, int32_t n) {
  // The old state must be taken before the flag is overwritten, as the counter follows the
  // transition.
  const bool flag = tag == DCM_RecordInUseFlag, wasUnused = flag && MarkedUnused();
  const DCDkeyValue *before = values.Peek(tag);
  const bool same = before && before->valueKind == 2 && before->integer == n;
  if (values.SetInt(tag, n) && !same && GetLoadedItem()) NoteChange(tag);
  // Going from 0xFFFF to 0 adds one, going back takes one away, and setting 0 twice counts once.
  if (flag && MarkedUnused() != wasUnused) gUnusedRecords += wasUnused ? -1 : 1;
}

void DCDrecord::NoteChange(uint32_t tag) {
  if (extra) extra->changedKeys.insert(tag);
}

// An unknown tag or a value of the wrong kind still returns DCOD_OK; stored is the way to learn
// that nothing was kept.
int32_t DCDrecord::SetValueByType(uint32_t tag, const DCDvalue &value, bool *stored) {
  if (stored) *stored = false;
  const DCDkeyDef *k = findKey(GetKeyTable(), tag);
  if (!k) return DCOD_OK;
  // A value of the wrong kind for the key is not stored.
  if (k->type == DCD_KEY_INT) {
    if (value.kind != DCD_VALUE_INT) return DCOD_OK;
    SetInt(tag, value.integer);
  } else {
    if (value.kind != DCD_VALUE_TEXT || !value.text) return DCOD_OK;
    SetText(tag, value.text);
  }
  if (stored) *stored = true;
  return DCOD_OK;
}

void DCDrecord::ReserveFor(const DCDpair *pairs, int32_t count) {
  // With a single pair there is nothing to gather into one allocation.
  if (!pairs || count < 2) return;
  size_t entries = 0, bytes = 0, keyBytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const DCDkeyDef *k = findKey(GetKeyTable(), pairs[i].code);
    const DCDvalue &v = pairs[i].value;
    // Skips what SetValueByType would not store, so no room is set aside for it.
    if (!k ||
        (k->type == DCD_KEY_INT ? v.kind != DCD_VALUE_INT : v.kind != DCD_VALUE_TEXT || !v.text))
      continue;
    // A tag already present reuses its entry.
    if (!values.Peek(k->tag)) ++entries;
    if (k->type == DCD_KEY_INT) continue;
    const size_t n = strlen(v.text) + 1;
    bytes += n;
    // A patient's key is composed of its ID and name.
    if (level == DCD_LEVEL_PATIENT && (k->tag == DCM_PatientID || k->tag == DCM_PatientName))
      keyBytes += n;
  }
  // The composed key is an entry of its own. For ID "123" and name "A^B" the texts take 4 + 4
  // bytes and the key as much again: 16 bytes in three entries.
  if (keyBytes) ++entries;
  values.Reserve(entries, bytes + keyBytes);
}

int32_t DCDrecord::SetValues(const DCDpair *pairs, int32_t count) {
  if (!pairs && count > 0) return DCOD_BADLIST;
  ReserveFor(pairs, count);
  // Pairs the record type does not take are dropped silently, so one list can be offered to
  // different record types.
  for (int32_t i = 0; i < count; ++i) SetValueByType(pairs[i].code, pairs[i].value, nullptr);
  return DCOD_OK;
}

int32_t DCDrecord::GetValues(DCDpair *pairs, int32_t count) const {
  if (!pairs && count > 0) return DCOD_BADLIST;
  for (int32_t i = 0; i < count; ++i) {
    // Reset first, so a key the record lacks comes back empty rather than with the caller's old
    // value.
    pairs[i].value = DCDvalue();
    if (!HasKey(pairs[i].code)) continue;
    const DCDkeyValue &v = FindValue(pairs[i].code);
    if (v.valueKind == 1) pairs[i].value = DCDvalue::Text(v.text);
    else if (v.valueKind == 2) pairs[i].value = DCDvalue::Int(v.integer);
  }
  return DCOD_OK;
}

std::string DCDrecord::GetString(uint32_t tag) const {
  const char *t = GetText(tag);
  return t ? std::string(t) : std::string();
}

DCDvalue DCDrecord::GetValue(uint32_t tag) const {
  DCDpair p{tag, DCDvalue()};
  GetValues(&p, 1);
  return p.value;
}

int32_t DCDrecord::SetValue(uint32_t tag, const DCDvalue &value) {
  DCDpair p{tag, value};
  // Goes through SetValues so that the handling in derived records, such as the file ID
  // separators, applies to single values too.
  return SetValues(&p, 1);
}

DCDrecord *DCDrecord::FindChild(int32_t lvl, const char *keyText) {
  if (!keyText) return nullptr;
  const int32_t mine = DCDlevelIndex(level), wanted = DCDlevelIndex(lvl);
  // Records outside the modelled levels have index -1: they are neither searched nor found.
  if (mine < 0 || wanted < 0) return nullptr;
  // One level above the target the children are compared directly. Looking for a study (2) from
  // the root (0) first recurses into the patients (1), which then compare theirs.
  if (wanted == mine + 1) {
    for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling()) {
      const char *k = c->level == lvl ? c->GetKeyText() : nullptr;
      if (k && strcmp(k, keyText) == 0) return c;
    }
    return nullptr;
  }
  if (wanted <= mine) return nullptr;
  for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling())
    if (DCDrecord *r = c->FindChild(lvl, keyText)) return r;
  return nullptr;
}

DCDrecord *DCDrecord::FindByKeyText(const char *keyText) {
  if (!keyText) return nullptr;
  // Direct children are compared before the tree below them is entered, so a nearer match wins.
  // Levels play no part here.
  for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling()) {
    const char *k = c->GetKeyText();
    if (k && strcmp(k, keyText) == 0) return c;
  }
  for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling())
    if (DCDrecord *r = c->FindByKeyText(keyText)) return r;
  return nullptr;
}

namespace {

// Every value of the element joined by "\\" (cut to kDCDmaxJoinedKey) into
// out (kDCDmaxJoinedKey + 1 bytes).
size_t joinValues(DCelement *e, char *out) {
  size_t n = 0;
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    const char *t = DCODgetValueText(v);
    // A separator goes before each value but the first: "A", "B", "C" become "A\B\C". A value
    // without text leaves an empty part, so later parts keep their place.
    if (v != DCODnextValue(e, nullptr) && n < kDCDmaxJoinedKey) out[n++] = '\\';
    for (; t && *t && n < kDCDmaxJoinedKey; ++t) out[n++] = *t;
  }
  // n stops at kDCDmaxJoinedKey, which is why the buffer needs one byte more.
  out[n] = 0;
  return n;
}

}  // namespace

int32_t DCDrecord::ReadFromDataset(void *node) {
  const DCDkeyDef *table = GetKeyTable();
  constexpr size_t kMaxKeys = 16;
  uint32_t tags[kMaxKeys], alts[kMaxKeys];
  size_t keys = 0;
  for (; table[keys].tag != DCD_TABLE_END; ++keys) {
    // A table too long for the fixed arrays is read with one search per key instead, with the same
    // rules for alternatives.
    if (keys == kMaxKeys) {
      for (const DCDkeyDef *k = table; k->tag != DCD_TABLE_END; ++k) {
        if (k->type == DCD_KEY_INT)
          ReadIntKey(node, k->tag);
        else
          ReadTextKey(node, k->tag);
      }
      return DCOD_OK;
    }
    tags[keys] = table[keys].tag;
    // 0 stands for no alternative.
    alts[keys] = table[keys].type == DCD_KEY_INT ? 0 : DCDalternateKeyTag(table[keys].tag);
  }
  // The first element of each key (and of its alternative) among the
  // node's children, in one pass rather than a search per key. An item
  // without children answers for itself, as a search does. A table names
  // a tag once.
  DCelement *own[kMaxKeys], *alt[kMaxKeys];
  std::fill_n(own, keys, nullptr);
  std::fill_n(alt, keys, nullptr);
  DCelement *first = DCODfirstChild(node);
  // An element without children is examined itself, and the loop below then ends after this one
  // round.
  const bool itself = !first && node && static_cast<DCnode *>(node)->kind == DCOD_KIND_ELEMENT;
  if (itself) first = static_cast<DCelement *>(node);
  for (DCelement *e = first; e; e = itself ? nullptr : DCODnextSibling(e)) {
    const uint32_t t = e->tag;
    for (size_t k = 0; k < keys; ++k) {
      if (tags[k] != t) continue;
      // The first element of a tag wins; later duplicates are ignored.
      if (!own[k]) own[k] = e;
      break;
    }
    // Runs for the same element again, since one may serve as a key and as the alternative of
    // another. The test of t keeps an element with tag 0 from matching keys without an
    // alternative.
    for (size_t k = 0; k < keys && t; ++k) {
      if (alts[k] != t) continue;
      if (!alt[k]) alt[k] = e;
      break;
    }
  }
  // The texts, and room for the values in one allocation (a patient's
  // name converted may differ; its key is composed of its ID and name).
  const char *texts[kMaxKeys];
  char joined[kDCDmaxJoinedKey + 1];
  bool joinedTaken = false;
  size_t entries = 0, bytes = 0;
  for (size_t k = 0; k < keys; ++k) {
    texts[k] = nullptr;
    // The alternative is used only when the key's own element is absent. An own element that is
    // present but empty yields no value, as in ReadTextKey.
    DCelement *e = own[k] ? own[k] : alt[k];
    own[k] = e && DCODhasValues(e) ? e : nullptr;
    if (!own[k]) continue;
    if (!values.Peek(tags[k])) ++entries;
    if (table[k].type == DCD_KEY_INT) continue;
    if (!DCDkeyJoinsValues(tags[k])) {
      texts[k] = DCODgetValueText(DCODnextValue(e, nullptr));
    } else if (!joinedTaken) {  // a table joins the values of one key at most
      // The buffer is used again in the storing loop below, so a second joining key must not
      // overwrite it; such a key would be joined anew by StoreTextKey.
      joinValues(e, joined);
      texts[k] = joined;
      joinedTaken = true;
    }
    const size_t n = texts[k] ? strlen(texts[k]) : 0;
    bytes += n + 1;
    // Counted a second time because the composed key repeats the ID and the name.
    if (level == DCD_LEVEL_PATIENT && (tags[k] == DCM_PatientID || tags[k] == DCM_PatientName))
      bytes += n + 1;
  }
  values.Reserve(entries + (level == DCD_LEVEL_PATIENT), bytes);
  // Storing follows the table order, which the patient's name depends on. Keys without an element
  // reach the store functions as null and keep their earlier value.
  for (size_t k = 0; k < keys; ++k) {
    if (table[k].type == DCD_KEY_INT)
      StoreIntKey(own[k], tags[k]);
    else if (texts[k])
      SetValue(tags[k], DCDvalue::Text(texts[k]));
    else
      StoreTextKey(own[k], tags[k]);
  }
  return DCOD_OK;
}

int32_t DCDrecord::ReadIntKey(void *node, uint32_t tag) {
  // Used by the search per key; a missing element arrives in StoreIntKey as null.
  return StoreIntKey(DCODfindElement(node, nullptr, tag, 0), tag);
}

int32_t DCDrecord::StoreIntKey(DCelement *e, uint32_t tag) {
  // The first value alone is used. Without an element or a value the key keeps what it had.
  DCvalue *v = e ? DCODnextValue(e, nullptr) : nullptr;
  if (v) SetValue(tag, DCDvalue::Int(DCODgetValueLong(v)));
  return DCOD_OK;
}

uint32_t DCDalternateKeyTag(uint32_t tag) {
  // The pairs work in both directions, so a table may name either the referenced UID or the plain
  // one and still be filled from the other.
  switch (tag) {
    case DCM_ReferencedSOPClassUIDInFile:
      return DCM_SOPClassUID;
    case DCM_ReferencedSOPInstanceUIDInFile:
      return DCM_SOPInstanceUID;
    case DCM_ReferencedTransferSyntaxUIDInFile:
      return DCM_TransferSyntaxUID;
    case DCM_SOPClassUID:
      return DCM_ReferencedSOPClassUIDInFile;
    case DCM_SOPInstanceUID:
      return DCM_ReferencedSOPInstanceUIDInFile;
    case DCM_TransferSyntaxUID:
      return DCM_ReferencedTransferSyntaxUIDInFile;
    default:
      return 0;
  }
}

bool DCDkeyJoinsValues(uint32_t tag) {
  // A file ID has one value per path component and a character set one per code extension, so the
  // first value alone would lose part of them.
  return tag == DCM_ReferencedFileID || tag == DCM_SpecificCharacterSet;
}

int32_t DCDrecord::ReadTextKey(void *node, uint32_t tag) {
  DCelement *e = DCODfindElement(node, nullptr, tag, 0);
  if (!e) {
    const uint32_t alt = DCDalternateKeyTag(tag);
    if (alt) e = DCODfindElement(node, nullptr, alt, 0);
  }
  return StoreTextKey(e, tag);
}

int32_t DCDrecord::StoreTextKey(DCelement *e, uint32_t tag) {
  // An element without values does not clear a text stored earlier.
  if (!e || !DCODhasValues(e)) return DCOD_OK;
  if (DCDkeyJoinsValues(tag)) {
    char joined[kDCDmaxJoinedKey + 1];
    joinValues(e, joined);
    SetValue(tag, DCDvalue::Text(joined));
    return DCOD_OK;
  }
  const char *t = DCODgetValueText(DCODnextValue(e, nullptr));
  if (t) SetValue(tag, DCDvalue::Text(t));
  return DCOD_OK;
}

namespace {

// Values the reader holds whole: no frames, nothing read from a stream.
bool plainValues(DCelement *e) {
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v))
    if (v->hdr.kind != DCOD_KIND_VALUE) return false;
  // Nested items count too: one value of another kind anywhere below has the whole element copied
  // instead of moved.
  for (DCelement *k = DCODfirstChild(e); k; k = DCODnextSibling(k))
    if (!plainValues(k)) return false;
  return true;
}

// Leaves a moved element as DCDcloneElement makes one: without the places
// in the file (plain values have no frame fields).
void asCopied(DCelement *e) {
  e->hdr.fileOffset = 0;
  e->hdr.sorted = 0;
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    v->hdr.fileOffset = 0;
    v->hdr.sorted = 0;
  }
  for (DCelement *k = DCODfirstChild(e); k; k = DCODnextSibling(k)) asCopied(k);
}

}  // namespace

// Takes the elements out of node, which afterwards holds only what was skipped or copied. The keys
// must have been read from it before.
int32_t DCDrecord::KeepLoadedItem(void *node) {
  Extra *x = GetExtra();
  if (!x) return DCOD_NOMEM;
  if (x->loadedItem) DCODdeleteData(&x->loadedItem);
  // The noted changes referred to the item just dropped.
  x->changedKeys.clear();
  // A reference to the pointer, so that DCODnewData fills the field of the record itself.
  DCdata *&loadedItem = x->loadedItem;
  if (DCODnewData(&loadedItem) != DCOD_OK) return DCOD_NOMEM;
  for (DCelement *e = DCODfirstChild(node), *next; e; e = next) {
    // Read before the move, which takes e out of this list.
    next = DCODnextSibling(e);
    // Delimiters and offsets are the writer's; group lengths inside items
    // are retired and would not be kept up to date.
    if ((e->tag >> 16) == 0xFFFEu || isOffsetTag(e->tag) || (e->tag & 0xFFFFu) == 0) continue;
    // Moved rather than copied: a large DICOMDIR held twice over costs
    // more in fresh memory than its reading.
    if (plainValues(e) && DCODmoveElement(loadedItem, e) == DCOD_OK) {
      // Clears places in the source file, so moved and copied elements look alike later. An
      // element that could not be moved falls through to the copy.
      asCopied(e);
      continue;
    }
    if (!DCDcloneElement(loadedItem, e)) return DCOD_NOMEM;
  }
  return DCOD_OK;
}

void DCDrecord::DumpTextKey(const char *name, uint32_t tag, FILE *file) const {
  const char *t = GetText(tag);
  if (t) fprintf(file, "%s: %s\n", name, t);
  else fprintf(file, "%s: <EMPTY>\n", name);
}

void DCDrecord::DumpIntKey(const char *name, uint32_t tag, FILE *file) const {
  bool found = false;
  int32_t n = GetInt(tag, &found);
  // GetInt also sets found for a text, so the kind is checked before a number is printed.
  if (found && values.Peek(tag)->valueKind == 2)
    fprintf(file, "%s: %d\n", name, n);
  else fprintf(file, "%s: <EMPTY>\n", name);
}

void DCDrecord::Dump(FILE *file) const {
  if (!file) return;
  fprintf(file, "------ %s ------\n", GetLevelName());
  for (const DCDkeyDef *k = GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
    const char *name = DCODtagName(k->tag);
    // Tags the dictionary does not know are still listed.
    if (!name) name = "?";
    if (k->type == DCD_KEY_INT) DumpIntKey(name, k->tag, file);
    else DumpTextKey(name, k->tag, file);
  }
  for (DCDrecord *c = GetFirstChild(); c; c = c->GetNextSibling()) c->Dump(file);
}

// ---- classes -------------------------------------------------------------------

const DCDkeyDef *DCDpatientRecord::GetKeyTable() const { return kPatientKeys; }
const DCDkeyDef *DCDstudyRecord::GetKeyTable() const { return kStudyKeys; }
const DCDkeyDef *DCDseriesRecord::GetKeyTable() const { return kSeriesKeys; }
const DCDkeyDef *DCDresultsRecord::GetKeyTable() const { return kResultsKeys; }
const DCDkeyDef *DCDimageRecord::GetKeyTable() const { return kImageKeys; }
const DCDkeyDef *DCDinterpretationRecord::GetKeyTable() const { return kInterpretationKeys; }
const DCDkeyDef *DCDotherRecord::GetKeyTable() const { return kNoKeys; }

DCDotherRecord::DCDotherRecord(const char *type, DCDrecord *parent)
    : DCDrecord(DCD_LEVEL_OTHER, parent), typeName(type ? type : "") {}

// The keys of a PRESENTATION record. The record is written back from its
// loaded item, so none is ever written.
const DCDkeyDef kPresentationKeys[] = {
    {DCM_ReferencedFileID, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_ReferencedSOPClassUIDInFile, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_ReferencedSOPInstanceUIDInFile, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_ReferencedTransferSyntaxUIDInFile, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_InstanceNumber, DCD_KEY_INT, DCD_WRITE_NEVER},
    {DCM_ContentLabel, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_ContentDescription, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCM_PresentationCreationDate, DCD_KEY_DATE, DCD_WRITE_NEVER},
    {DCM_PresentationCreationTime, DCD_KEY_TIME, DCD_WRITE_NEVER},
    {DCM_ContentCreatorName, DCD_KEY_TEXT, DCD_WRITE_NEVER},
    {DCD_TABLE_END, 0, 0}};

namespace {

// A UID of a reference: its first value, when it has one of a UID's length.
bool referenceUid(void *item, uint32_t tag, std::string *out) {
  const char *text = DCODgetTopText(item, tag);
  if (!text || !*text) return false;
  // Looks one byte past the limit, which is enough to tell a UID that is too long without
  // measuring all of it. On failure *out stays unchanged.
  const size_t n = strnlen(text, kDCDmaxUidLength + 1);
  if (n > kDCDmaxUidLength) return false;
  out->assign(text, n);
  return true;
}

}  // namespace

// Appends to *out without clearing it; entries already there count towards the image limit. False
// means that the sequence or out is missing, while true may come with nothing added.
bool DCDreadPresentationReferences(void *node, std::vector<DCDpresentationReference> *out) {
  DCelement *seriesSequence =
      node ? DCODfindElement(node, nullptr, DCM_ReferencedSeriesSequence, 0) : nullptr;
  if (!seriesSequence || !out) return false;
  size_t frames = 0;
  for (DCelement *series = DCODfirstChild(seriesSequence); series;
       series = DCODnextSibling(series)) {
    std::string seriesUid;
    // A series item without a usable UID is skipped together with its images.
    if (series->tag != DCM_Item || !referenceUid(series, DCM_SeriesInstanceUID, &seriesUid))
      continue;
    DCelement *images = DCODfindElement(series, nullptr, DCM_ReferencedImageSequence, 0);
    for (DCelement *image = images ? DCODfirstChild(images) : nullptr; image;
         image = DCODnextSibling(image)) {
      // At the limit the references read so far are kept and the result still counts as success.
      if (out->size() >= kDCDmaxPresentationImages) return true;
      DCDpresentationReference r;
      if (image->tag != DCM_Item ||
          !referenceUid(image, DCM_ReferencedSOPInstanceUID, &r.sopInstanceUid))
        continue;
      r.seriesUid = seriesUid;
      // The class UID is optional: without a usable one it stays empty and the image is kept.
      referenceUid(image, DCM_ReferencedSOPClassUID, &r.sopClassUid);
      DCelement *numbers = DCODfindElement(image, nullptr, DCM_ReferencedFrameNumber, 0);
      for (DCvalue *v = numbers ? DCODnextValue(numbers, nullptr) : nullptr;
           v && frames < kDCDmaxPresentationFrames; v = DCODnextValue(numbers, v), ++frames) {
        const int32_t n = DCODgetValueLong(v);
        // Frame numbers start at 1, so smaller ones are dropped.
        if (n >= 1) r.frames.push_back(n);
      }
      out->push_back(std::move(r));
    }
  }
  return true;
}

DCDpresentationRecord::DCDpresentationRecord(DCDrecord *parent)
    : DCDotherRecord("PRESENTATION", parent) {}

const DCDkeyDef *DCDpresentationRecord::GetKeyTable() const { return kPresentationKeys; }

int32_t DCDpresentationRecord::ReadFromDataset(void *node) {
  const int32_t status = DCDrecord::ReadFromDataset(node);
  // The reader appends, so without this a second read would double the references.
  references.clear();
  hasReferences = DCDreadPresentationReferences(node, &references) && !references.empty();
  return status;
}

// Removes the key without noting a change, so KeyChanged does not report it and an element in the
// kept item stays.
void DCDpresentationRecord::RefuseFileId() { values.Erase(DCM_ReferencedFileID); }

const DCDkeyDef *DCDrootKeyTable() { return kRootKeys; }

// Patient's Name: decoded from the record's character set (with its code
// extensions) to the process's code page for display. The text as given is
// kept, so that a save writes the name in the character set its (0008,0005)
// names. Without iconv the name stays as given.
void DCDpatientRecord::SetText(uint32_t tag, const char *text) {
  if (!text) return;
  // Reset before the early returns: a name stored as given must not leave GetNameForFile with the
  // raw text of the name before it.
  if (tag == DCM_PatientName) nameConverted = false;
  // The character set has to be stored before the name; setting it later does not convert a name
  // already there.
  const char *charset = GetText(DCM_SpecificCharacterSet);
  if (tag != DCM_PatientName || !charset) {
    DCDrecord::SetText(tag, text);
    return;
  }
  char *converted = DCODdecodeText(charset, text, 1);
  if (!converted) {
    DCDrecord::SetText(tag, text);
    return;
  }
  // An integer stored under this tag is left alone, and the raw text is then not recorded either.
  if (FindValue(tag).valueKind == 2) {
    free(converted);
    return;
  }
  std::string given = text;  // text may be the stored value itself
  DCDrecord::SetText(tag, converted);
  free(converted);
  if (!rawName) rawName = std::make_unique<std::string>();
  *rawName = given;
  nameConverted = true;
}

const char *DCDpatientRecord::GetNameForFile() const {
  return nameConverted ? rawName->c_str() : GetText(DCM_PatientName);
}

int32_t DCDpatientRecord::SetValueByType(uint32_t tag, const DCDvalue &value, bool *stored) {
  if (stored) *stored = false;
  // This tag holds the composed key, so a value from outside is dropped but reported as stored.
  // RecomputeKey calls the base class method to get past this.
  if (tag == DCM_OtherPatientIDs) {
    if (stored) *stored = true;
    return DCOD_OK;
  }
  if (tag == DCM_PatientID) {
    if (value.kind != DCD_VALUE_TEXT || !value.text) return DCOD_OK;
    // The ID is cut to its maximum length here, and KeyPartSet then brings the key up to date.
    SetPatientID(value.text);
    KeyPartSet();
    if (stored) *stored = true;
    return DCOD_OK;
  }
  int32_t r = DCDrecord::SetValueByType(tag, value, stored);
  if (tag == DCM_PatientName) KeyPartSet();
  return r;
}

void DCDpatientRecord::KeyPartSet() {
  // Inside a batch the key is only marked as due, so setting ID and name together composes it
  // once.
  if (deferKey)
    keyPending = true;
  else
    RecomputeKey();
}

// Returns whether a batch was already open; the caller hands this to EndKeyBatch so that only the
// outermost one composes the key. ReadFromDataset opens one, and the SetValues call for each key
// nests inside it.
bool DCDpatientRecord::BeginKeyBatch() {
  const bool outer = deferKey;
  deferKey = true;
  return outer;
}

void DCDpatientRecord::EndKeyBatch(bool outer) {
  deferKey = outer;
  // An inner batch leaves keyPending set for the outer one to act on.
  if (outer || !keyPending) return;
  keyPending = false;
  RecomputeKey();
}

int32_t DCDpatientRecord::SetValues(const DCDpair *pairs, int32_t count) {
  const bool outer = BeginKeyBatch();
  const int32_t status = DCDrecord::SetValues(pairs, count);
  EndKeyBatch(outer);
  return status;
}

int32_t DCDpatientRecord::ReadFromDataset(void *node) {
  const bool outer = BeginKeyBatch();
  const int32_t status = DCDrecord::ReadFromDataset(node);
  EndKeyBatch(outer);
  return status;
}

void DCDpatientRecord::SetPatientID(const char *id) {
  if (!id) return;
  // Keeps at most 32 bytes. The key is not updated here; SetValueByType does that through
  // KeyPartSet.
  std::string cut(id, strnlen(id, 32));
  DCDrecord::SetText(DCM_PatientID, cut.c_str());
}

bool DCDpatientRecord::IsAnonymous() const {
  const char *id = GetText(DCM_PatientID);
  const char *name = GetText(DCM_PatientName);
  // Missing and empty values count alike.
  return (!id || !*id) && (!name || !*name);
}

const char *DCDpatientRecord::GetKeyText() const {
  // Without a stored key, one is composed anew and held in emptyKey; the pointer returned then
  // lasts until the next such call.
  if (const char *k = DCDrecord::GetKeyText()) return k;
  if (!emptyKey) emptyKey = std::make_unique<std::string>();
  *emptyKey = ComposeKey();
  return emptyKey->c_str();
}

void DCDpatientRecord::RecomputeKey() {
  const std::string key = ComposeKey();
  DCDrecord::SetValueByType(DCM_OtherPatientIDs, DCDvalue::Text(key.c_str()), nullptr);
}

std::string DCDpatientRecord::ComposeKey() const {
  const char *id = GetText(DCM_PatientID);
  std::string family, given;
  if (const char *name = GetText(DCM_PatientName)) {
    // A name that cannot be parsed leaves both parts empty, and the key is still composed from the
    // ID.
    DCODpersonName *pn = DCODnewPersonName();
    if (pn) {
      if (DCODparsePersonName(pn, name) == DCOD_OK) {
        const char *f = DCODgetPersonNameComponent(pn, DCOD_PN_FAMILY);
        const char *g = DCODgetPersonNameComponent(pn, DCOD_PN_GIVEN);
        family = f ? f : "";
        given = g ? g : "";
      }
      DCODfreePersonName(pn);
    }
  }
  // For ID "123" and name "A^B" setting 2 gives "123.A", setting 3 gives "123.A.B" and others give
  // "123.". The dot stays even when ID and name are empty.
  std::string key = id ? id : "";
  key += '.';
  switch (DBgetDicomDirPatientPK()) {
    case 2: key += family; break;
    case 3: key += family + "." + given; break;
    default: break;
  }
  // The key was composed in a 512-byte area.
  if (key.size() > 511) key.resize(511);
  return key;
}

// File IDs are kept with backslashes between their components, so "DIR/IMG1" is stored as
// "DIR\IMG1". Other pairs take the usual way.
int32_t DCDinstanceRecord::SetValues(const DCDpair *pairs, int32_t count) {
  if (!pairs && count > 0) return DCOD_BADLIST;
  ReserveFor(pairs, count);
  for (int32_t i = 0; i < count; ++i) {
    if (pairs[i].code == DCM_ReferencedFileID) {
      if (pairs[i].value.kind != DCD_VALUE_TEXT || !pairs[i].value.text) continue;
      // Without a slash the text is stored directly, which saves a copy.
      if (!strchr(pairs[i].value.text, '/')) {
        SetText(DCM_ReferencedFileID, pairs[i].value.text);
        continue;
      }
      std::string id = pairs[i].value.text;
      for (char &c : id)
        if (c == '/') c = '\\';
      SetText(DCM_ReferencedFileID, id.c_str());
    } else {
      SetValueByType(pairs[i].code, pairs[i].value, nullptr);
    }
  }
  return DCOD_OK;
}

// ---- free functions ------------------------------------------------------------

int32_t DCDlevelIndex(int32_t level) {
  // The depth in the tree, shared by the two branches below a study: equal indexes do not mean
  // equal levels. Codes outside the model give -1.
  switch (level) {
    case DCD_LEVEL_ROOT: return 0;
    case DCD_LEVEL_PATIENT: return 1;
    case DCD_LEVEL_STUDY: return 2;
    case DCD_LEVEL_SERIES:
    case DCD_LEVEL_RESULTS: return 3;
    case DCD_LEVEL_IMAGE:
    case DCD_LEVEL_INTERPRETATION: return 4;
    default: return -1;
  }
}

DCDrecord *DCDnewRecord(const char *name) {
  if (!name) return nullptr;
  // Only the beginning is compared, so padding behind the type name does no harm. Null means an
  // unknown type or a failed allocation, and the new record has no parent yet.
  if (strncmp(name, "PATIENT", 7) == 0) return new (std::nothrow) DCDpatientRecord();
  if (strncmp(name, "STUDY", 5) == 0) return new (std::nothrow) DCDstudyRecord();
  if (strncmp(name, "SERIES", 6) == 0) return new (std::nothrow) DCDseriesRecord();
  if (strncmp(name, "IMAGE", 5) == 0) return new (std::nothrow) DCDimageRecord();
  if (strncmp(name, "RESULTS", 7) == 0) return new (std::nothrow) DCDresultsRecord();
  if (strncmp(name, "INTERPRETATION", 14) == 0) return new (std::nothrow) DCDinterpretationRecord();
  return nullptr;
}

bool DCDisKeyedType(const std::string &type) {
  static const char *const kKeyed[] = {"PATIENT", "STUDY",   "SERIES",
                                       "IMAGE",   "RESULTS", "INTERPRETATION"};
  // Compares the whole name, unlike DCDnewRecord, so a padded type is not keyed.
  for (const char *t : kKeyed)
    if (type == t) return true;
  return false;
}

// A parent pointer alone is not trusted: on each step up the parent's child list must contain the
// record. The root counts as attached to itself.
bool DCDisAttachedBelow(const DCDrecord *root, const DCDrecord *record) {
  if (!record) return false;
  for (const DCDrecord *r = record; r != root; r = r->GetParent()) {
    const DCDrecord *parent = r->GetParent();
    if (!parent) return false;
    bool member = false;
    for (const DCDrecord *c = parent->GetFirstChild(); c && !member; c = c->GetNextSibling())
      member = c == r;
    if (!member) return false;
  }
  return true;
}

int32_t DCDlevelOfTag(uint32_t tag) {
  // Codes 11 to 13 are the operators of a criteria list, not tags, so they are sorted out before
  // the tables.
  if (tag >= 11 && tag <= 13) return DCD_LEVEL_OPERATOR;
  // The first table that has the tag wins: RecordInUseFlag is in all of them and counts as patient
  // level, and ReferencedFileID counts as image level though interpretations have it too.
  if (findKey(kPatientKeys, tag)) return DCD_LEVEL_PATIENT;
  if (findKey(kStudyKeys, tag)) return DCD_LEVEL_STUDY;
  if (findKey(kSeriesKeys, tag)) return DCD_LEVEL_SERIES;
  if (findKey(kImageKeys, tag)) return DCD_LEVEL_IMAGE;
  if (findKey(kResultsKeys, tag)) return DCD_LEVEL_RESULTS;
  if (findKey(kInterpretationKeys, tag)) return DCD_LEVEL_INTERPRETATION;
  return DCD_LEVEL_ROOT;
}

int32_t DCDfileDate(const char *path, char *buffer) {
  if (!path || !buffer) return DCOD_BADARG;
  // From here on a failure leaves an empty text in the buffer.
  buffer[0] = 0;
  struct stat st;
  if (stat(path, &st) != 0) return DCD_DIGEST;
  struct tm tmv;
  // The date is that of UTC, so near midnight it can differ from the local one.
  if (!gmtime_r(&st.st_mtime, &tmv)) return DCD_DIGEST;
  char text[32];
  // The remainders keep the fields to 4, 2 and 2 digits: year 124, month 0 and day 31 in tmv give
  // "20240131".
  snprintf(text, sizeof text, "%.4d%.2d%.2d", (tmv.tm_year + 1900) % 10000, (tmv.tm_mon + 1) % 100,
           tmv.tm_mday % 100);
  // Eight digits and the NUL, so the caller's buffer needs at least 9 bytes.
  memcpy(buffer, text, 9);
  return DCOD_OK;
}

// A deep copy of an element, its values and its items, appended to container.
DCelement *DCDcloneElement(void *container, DCelement *src) {
  // On failure null is returned, and what was copied so far stays in the container.
  DCelement *e = DCODnewElement(container, src->tag);
  if (!e) return nullptr;
  e->vr = src->vr;
  e->hdr.length = src->hdr.length;
  for (DCvalue *v = DCODnextValue(src, nullptr); v; v = DCODnextValue(src, v)) {
    // Values of other kinds, such as frames, are left out of the copy.
    if (v->hdr.kind != DCOD_KIND_VALUE) continue;
    DCvalue *c = DCODaddValue(e);
    if (!c) return nullptr;
    c->type = v->type;
    c->valid = v->valid;
    c->integer = v->integer;
    c->dbl = v->dbl;
    c->hdr.length = v->hdr.length;
    if (v->data) {
      // One byte more than the length, for a NUL that the length does not count. The data may hold
      // NULs itself, so it is copied by length.
      c->data = static_cast<char *>(malloc(size_t(v->hdr.length) + 1));
      if (!c->data) return nullptr;
      memcpy(c->data, v->data, v->hdr.length);
      c->data[v->hdr.length] = 0;
    }
  }
  // The items of a sequence and their elements are copied by the same function, each into its own
  // copied parent.
  for (DCelement *k = DCODfirstChild(src); k; k = DCODnextSibling(k))
    if (!DCDcloneElement(e, k)) return nullptr;
  return e;
}
