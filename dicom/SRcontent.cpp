/*
 * Builds, reads and writes the content tree of a structured report, and the key object selection
 * document on top of it. Reading creates an item object from the value type text of each sequence
 * item and recurses into nested content; writing emits the common attributes, then the value of
 * the type. Evidence is a separate tree of studies, series and instances. The key object document
 * writes it as a sequence, then walks it again to add one reference per instance to a temporary
 * content tree. Parents own their children.
 */
#include "dicom/SRcontent.h"

#include <string.h>

#include <new>

#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"

namespace {

const int32_t kMissing = 34;

// The position is the SR_ type number: SRvalueTypeText indexes by it and SRreadContentItem turns a
// match back into it, so "CODE" at 2 must agree with SR_CODE. A new type also needs the literal 14
// raised in both and a case in newItemOfType.
const char *const kValueTypes[] = {"CONTAINER", "TEXT",  "CODE",     "NUM",       "PNAME",
                                   "DATE",      "TIME",  "DATETIME", "UIDREF",    "IMAGE",
                                   "WAVEFORM",  "COMPOSITE", "SCOORD", "TCOORD"};
const char *const kRelationships[] = {"CONTAINS",        "HAS PROPERTIES",  "INFERRED FROM",  "SELECTED FROM",
                                      "HAS OBS CONTEXT", "HAS ACQ CONTEXT", "HAS CONCEPT MOD"};

const uint32_t kValueType = DCM_ValueType;
const uint32_t kRelationship = DCM_RelationshipType;
const uint32_t kConceptName = DCM_ConceptNameCodeSequence;
const uint32_t kContentSequence = DCM_ContentSequence;
const uint32_t kContinuity = DCM_ContinuityOfContent;
const uint32_t kTextValue = DCM_TextValue;
const uint32_t kConceptCode = DCM_ConceptCodeSequence;
const uint32_t kMeasuredValues = DCM_MeasuredValueSequence;
const uint32_t kUnits = DCM_MeasurementUnitsCodeSequence;
const uint32_t kNumericValue = DCM_NumericValue;
const uint32_t kPersonName = DCM_PersonName;
const uint32_t kDate = DCM_Date;
const uint32_t kTime = DCM_Time;
const uint32_t kDateTime = DCM_DateTime;
const uint32_t kUid = DCM_UID;
const uint32_t kReferencedSop = DCM_ReferencedSOPSequence;
const uint32_t kSopClass = DCM_ReferencedSOPClassUID;
const uint32_t kSopInstance = DCM_ReferencedSOPInstanceUID;

// An element among the item's own children.
DCelement *own(DCelement *item, uint32_t tag) { return DCODfindElement(item, nullptr, tag, 0); }

const char *ownText(DCelement *item, uint32_t tag) {
  DCelement *e = own(item, tag);
  return e ? DCODgetElementText(e) : nullptr;
}

DCelement *firstItem(DCelement *sequence) {
  return sequence ? DCODfindElement(sequence, nullptr, DCM_Item, 0) : nullptr;
}

int32_t put(void *container, uint32_t tag, const char *text) {
  return DCODputTextByVR(container, tag, text ? text : "");
}

// Null stands for both an unknown type and a failed allocation. The reader passes only numbers
// found in kValueTypes, so it reports null as DCOD_NOMEM.
SRcontentItem *newItemOfType(int32_t type) {
  switch (type) {
    case SR_CONTAINER: return new (std::nothrow) SRcontainerItem;
    case SR_TEXT: return new (std::nothrow) SRtextItem;
    case SR_CODE: return new (std::nothrow) SRcodeItem;
    case SR_NUM: return new (std::nothrow) SRnumItem;
    case SR_PNAME: return new (std::nothrow) SRpnameItem;
    case SR_DATE: return new (std::nothrow) SRdateItem;
    case SR_TIME: return new (std::nothrow) SRtimeItem;
    case SR_DATETIME: return new (std::nothrow) SRdatetimeItem;
    case SR_UIDREF: return new (std::nothrow) SRuidrefItem;
    case SR_IMAGE: return new (std::nothrow) SRimageItem;
    case SR_WAVEFORM: return new (std::nothrow) SRwaveformItem;
    case SR_COMPOSITE: return new (std::nothrow) SRcompositeItem;
    case SR_SCOORD: return new (std::nothrow) SRscoordItem;
    case SR_TCOORD: return new (std::nothrow) SRtcoordItem;
    default: return nullptr;
  }
}

// Adds the delimiter whatever status came in, so a sequence is closed after a failure too. The
// incoming error is returned in preference to DCOD_NOMEM from the delimiter.
int32_t closeSequence(DCelement *sequence, int32_t status) {
  if (!DCODnewSequenceDelimiter(sequence) && status == DCOD_OK) return DCOD_NOMEM;
  return status;
}

}  // namespace

const char *SRvalueTypeText(int32_t type) { return type >= 0 && type < 14 ? kValueTypes[type] : nullptr; }

const char *SRrelationshipText(int32_t r) { return r >= 0 && r < 7 ? kRelationships[r] : nullptr; }

// ---- content items ---------------------------------------------------------

SRcontentItem::~SRcontentItem() {}

void SRcontentItem::SetRelationship(int32_t r) {
  if (r >= 0 && r < 7) relationship = r;
}

int32_t SRcontentItem::WriteItem(void *container) {
  if (!container) return DCOD_BADARG;
  if (!SRvalueTypeText(valueType)) return kMissing;
  int32_t status = put(container, kValueType, SRvalueTypeText(valueType));
  if (status != DCOD_OK) return status;
  if (relationship != SR_NO_RELATIONSHIP) {
    status = put(container, kRelationship, SRrelationshipText(relationship));
    if (status != DCOD_OK) return status;
  }
  // WriteSequence would create a sequence without items for an incomplete name, so the test comes
  // first.
  if (conceptName.IsComplete()) {
    status = conceptName.WriteSequence(container, kConceptName);
    if (status != DCOD_OK) return status;
  }
  return WriteValue(container);
}

int32_t SRcontentItem::WriteTree(void *container) {
  int32_t status = WriteItem(container);
  // A container without children gets no content sequence at all, rather than an empty one.
  if (status != DCOD_OK || valueType != SR_CONTAINER || !FirstChild()) return status;
  DCelement *sequence = DCODnewElement(container, kContentSequence);
  if (!sequence) return DCOD_NOMEM;
  for (SRcontentItem *child = FirstChild(); child && status == DCOD_OK; child = child->Next()) {
    DCelement *item = DCODnewItem(sequence);
    if (!item) {
      status = DCOD_NOMEM;
      break;
    }
    // Each child writes itself and what lies below it into its own item, so depth in the tree
    // becomes nesting in the dataset. The item delimiter follows even when the child failed, and
    // the loop then ends on status.
    status = child->WriteTree(item);
    if (!DCODnewItemDelimiter(item) && status == DCOD_OK) status = DCOD_NOMEM;
  }
  return closeSequence(sequence, status);
}

int32_t SRcontentItem::ReadChildren(DCelement *sequence) {
  if (!sequence) return DCOD_BADARG;
  for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item)) {
    // Sequence delimiters sit among the children, as closeSequence puts them there, and are passed
    // over here.
    if (DCODgetTag(item) != DCM_Item) continue;
    SRcontentItem *child = nullptr;
    int32_t status = SRreadContentItem(item, &child);
    if (status != DCOD_OK) return status;
    // The tree takes over the creation reference.
    AddLast(child, true);
    // The child is already attached, so if its nested content fails, the tree still owns it. Items
    // read before a failure stay in the tree, and the caller has to deal with a partly filled one.
    if (DCelement *nested = own(item, kContentSequence)) {
      status = child->ReadChildren(nested);
      if (status != DCOD_OK) return status;
    }
  }
  return DCOD_OK;
}

int32_t SRcontainerItem::ReadValue(DCelement *item) {
  const char *t = ownText(item, kContinuity);
  // Anything but the exact text CONTINUOUS, a missing element included, is read as separate.
  continuity = t && strcmp(t, "CONTINUOUS") == 0 ? SR_CONTINUOUS : SR_SEPARATE;
  return DCOD_OK;
}

int32_t SRcontainerItem::WriteValue(void *container) {
  return put(container, kContinuity, continuity == SR_CONTINUOUS ? "CONTINUOUS" : "SEPARATE");
}

int32_t SRtextItem::ReadValue(DCelement *item) {
  const char *t = ownText(item, kTextValue);
  text = t ? t : "";
  return DCOD_OK;
}

int32_t SRtextItem::WriteValue(void *container) { return put(container, kTextValue, text.c_str()); }

int32_t SRcodeItem::ReadValue(DCelement *item) {
  // Cleared here because ReadSequence, which also clears, runs only if the element exists. Its
  // status is not passed on: an item whose code is missing is still read, with an empty code.
  code.Clear();
  if (DCelement *sequence = own(item, kConceptCode)) code.ReadSequence(sequence);
  return DCOD_OK;
}

int32_t SRcodeItem::WriteValue(void *container) {
  if (!code.IsComplete()) return DCOD_OK;
  return code.WriteSequence(container, kConceptCode);
}

int32_t SRnumItem::ReadValue(DCelement *item) {
  number.clear();
  units.Clear();
  // Number and units sit one level down, in the first item of the measured value sequence. The
  // number is kept as text, so its digits are not changed by rounding.
  if (DCelement *measured = firstItem(own(item, kMeasuredValues))) {
    if (DCelement *u = own(measured, kUnits)) units.ReadSequence(u);
    const char *t = ownText(measured, kNumericValue);
    number = t ? t : "";
  }
  return DCOD_OK;
}

int32_t SRnumItem::WriteValue(void *) { return DCOD_BADARG; }

int32_t SRpnameItem::ReadValue(DCelement *item) {
  // Cleared first, so an item without the element does not keep the name of an earlier read; the
  // date, time and date-time readers reset their values for the same reason.
  name.Clear();
  if (const char *t = ownText(item, kPersonName)) name.Parse(t);
  return DCOD_OK;
}

int32_t SRpnameItem::WriteValue(void *container) { return put(container, kPersonName, name.Format().c_str()); }

int32_t SRdateItem::ReadValue(DCelement *item) {
  date = DCODdateValue();
  if (const char *t = ownText(item, kDate)) date.Parse(t);
  return DCOD_OK;
}

int32_t SRdateItem::WriteValue(void *container) {
  return DCODputDateText(container, kDate, date.Format().c_str());
}

int32_t SRtimeItem::ReadValue(DCelement *item) {
  time = DCODtimeValue();
  if (const char *t = ownText(item, kTime)) time.Parse(t);
  return DCOD_OK;
}

int32_t SRtimeItem::WriteValue(void *container) {
  return DCODputTimeText(container, kTime, time.Format().c_str());
}

int32_t SRdatetimeItem::ReadValue(DCelement *item) {
  dateTime = DCODdateTimeValue();
  if (const char *t = ownText(item, kDateTime)) dateTime.Parse(t);
  return DCOD_OK;
}

int32_t SRdatetimeItem::WriteValue(void *container) {
  return put(container, kDateTime, dateTime.Format().c_str());
}

int32_t SRuidrefItem::ReadValue(DCelement *item) {
  const char *t = ownText(item, kUid);
  uid = t ? t : "";
  return DCOD_OK;
}

int32_t SRuidrefItem::WriteValue(void *container) { return put(container, kUid, uid.c_str()); }

void SRcompositeItem::SetReference(const char *sopClassUid, const char *sopInstanceUid) {
  sopClass = sopClassUid ? sopClassUid : "";
  sopInstance = sopInstanceUid ? sopInstanceUid : "";
}

int32_t SRcompositeItem::ReadValue(DCelement *item) {
  sopClass.clear();
  sopInstance.clear();
  DCelement *ref = firstItem(own(item, kReferencedSop));
  if (!ref) return DCOD_OK;
  DCelement *c = own(ref, kSopClass);
  DCelement *i = own(ref, kSopInstance);
  // Takes the two UIDs as a pair: with either element absent, both stay empty.
  if (c && i) {
    const char *ct = DCODgetElementText(c);
    const char *it = DCODgetElementText(i);
    sopClass = ct ? ct : "";
    sopInstance = it ? it : "";
  }
  return DCOD_OK;
}

int32_t SRcompositeItem::WriteValue(void *container) {
  DCelement *sequence = DCODnewElement(container, kReferencedSop);
  if (!sequence) return DCOD_NOMEM;
  DCelement *item = DCODnewItem(sequence);
  // From here on every exit goes through closeSequence, so the sequence already in the dataset is
  // not left open.
  if (!item) return closeSequence(sequence, DCOD_NOMEM);
  int32_t status = put(item, kSopClass, sopClass.c_str());
  if (status == DCOD_OK) status = put(item, kSopInstance, sopInstance.c_str());
  if (!DCODnewItemDelimiter(item) && status == DCOD_OK) status = DCOD_NOMEM;
  return closeSequence(sequence, status);
}

int32_t SRscoordItem::ReadValue(DCelement *) { return DCOD_OK; }
int32_t SRscoordItem::WriteValue(void *) { return DCOD_BADARG; }
int32_t SRtcoordItem::ReadValue(DCelement *) { return DCOD_OK; }
int32_t SRtcoordItem::WriteValue(void *) { return DCOD_BADARG; }

// On success the caller receives the new item with its creation reference and must hand it to a
// tree or Remove it; on failure *out is null. Only the item itself is read; its nested content
// sequence is left to ReadChildren.
int32_t SRreadContentItem(DCelement *item, SRcontentItem **out) {
  if (!out) return DCOD_BADARG;
  *out = nullptr;
  if (!item) return DCOD_BADARG;
  const char *typeText = ownText(item, kValueType);
  if (!typeText) return kMissing;
  int32_t type = -1;
  // The match is exact and case-sensitive, and the position found is the type: "NUM" gives 3.
  for (int32_t i = 0; i < 14; ++i)
    if (strcmp(typeText, kValueTypes[i]) == 0) type = i;
  if (type < 0) return kMissing;
  int32_t relationship = SR_NO_RELATIONSHIP;
  if (own(item, kRelationship)) {
    const char *r = ownText(item, kRelationship);
    // A missing element is allowed, since a root has no relationship to a parent, but one that is
    // empty or unknown must fail. Starting from -1 covers both: with r null the loop does not run
    // at all.
    relationship = -1;
    for (int32_t i = 0; r && i < 7; ++i)
      if (strcmp(r, kRelationships[i]) == 0) relationship = i;
    if (relationship < 0) return kMissing;
  }
  SRstoredCodedEntry conceptName;
  // A concept name that cannot be read does not fail the item; the item is just left without one.
  if (DCelement *sequence = own(item, kConceptName))
    if (conceptName.ReadSequence(sequence) != DCOD_OK) conceptName.Clear();
  SRcontentItem *result = newItemOfType(type);
  if (!result) return DCOD_NOMEM;
  result->SetRelationship(relationship);
  if (conceptName.IsComplete()) result->GetConceptName().CopyFrom(conceptName);
  int32_t status = result->ReadValue(item);
  if (status != DCOD_OK) {
    result->Remove();
    return status;
  }
  *out = result;
  return DCOD_OK;
}

// ---- evidence --------------------------------------------------------------

SRevidenceInstance::SRevidenceInstance(const char *c, const char *i)
    : sopClass(c ? c : ""), sopInstance(i ? i : "") {}

bool SRevidenceInstance::IsImage() const { return DCODisImageStorageClass(sopClass.c_str()) != 0; }

bool SRevidenceInstance::IsWaveformOrOverlay() const {
  return DCODisCurveOrWaveformClass(sopClass.c_str()) != 0;
}

SRevidenceSeries::SRevidenceSeries(const char *u) : uid(u ? u : "") {}

SRevidenceInstance *SRevidenceSeries::FindInstance(const char *sopInstance) const {
  if (!sopInstance) return nullptr;
  for (SRevidenceInstance *i = FirstInstance(); i; i = i->Next())
    if (i->GetSopInstanceUid() == sopInstance) return i;
  return nullptr;
}

SRevidenceInstance *SRevidenceSeries::AddInstance(const char *sopInstance) {
  SRevidenceInstance *i = new (std::nothrow) SRevidenceInstance(nullptr, sopInstance);
  if (!i) return nullptr;
  AddLast(i, true);  // the tree takes over the creation reference
  return i;
}

SRevidenceInstance *SRevidenceSeries::FindOrAddInstance(const char *sopInstance) {
  // A null UID is never found, so each call with null adds another instance with an empty UID. The
  // series and study versions act the same.
  SRevidenceInstance *i = FindInstance(sopInstance);
  return i ? i : AddInstance(sopInstance);
}

int32_t SRevidenceSeries::Write(DCelement *item) const {
  int32_t status = put(item, DCM_SeriesInstanceUID, uid.c_str());
  if (status == DCOD_OK && !retrieveAETitle.empty())
    status = put(item, DCM_RetrieveAETitle, retrieveAETitle.c_str());
  if (status == DCOD_OK && !fileSetId.empty()) status = put(item, DCM_StorageMediaFileSetID, fileSetId.c_str());
  if (status == DCOD_OK && !fileSetUid.empty()) status = put(item, DCM_StorageMediaFileSetUID, fileSetUid.c_str());
  if (status != DCOD_OK || !FirstInstance()) return status;
  DCelement *sequence = DCODnewElement(item, kReferencedSop);
  if (!sequence) return DCOD_NOMEM;
  for (SRevidenceInstance *i = FirstInstance(); i && status == DCOD_OK; i = i->Next()) {
    DCelement *entry = DCODnewItem(sequence);
    if (!entry) {
      status = DCOD_NOMEM;
      break;
    }
    status = put(entry, kSopClass, i->GetSopClassUid().c_str());
    if (status == DCOD_OK) status = put(entry, kSopInstance, i->GetSopInstanceUid().c_str());
    if (!DCODnewItemDelimiter(entry) && status == DCOD_OK) status = DCOD_NOMEM;
  }
  return closeSequence(sequence, status);
}

SRevidenceStudy::SRevidenceStudy(const char *u) : uid(u ? u : "") {}

SRevidenceSeries *SRevidenceStudy::FindSeries(const char *seriesUid) const {
  if (!seriesUid) return nullptr;
  for (SRevidenceSeries *s = FirstSeries(); s; s = s->Next())
    if (s->GetSeriesInstanceUid() == seriesUid) return s;
  return nullptr;
}

SRevidenceSeries *SRevidenceStudy::AddSeries(const char *seriesUid) {
  SRevidenceSeries *s = new (std::nothrow) SRevidenceSeries(seriesUid);
  if (!s) return nullptr;
  AddLast(s, true);
  return s;
}

SRevidenceSeries *SRevidenceStudy::FindOrAddSeries(const char *seriesUid) {
  SRevidenceSeries *s = FindSeries(seriesUid);
  return s ? s : AddSeries(seriesUid);
}

int32_t SRevidenceStudy::Write(DCelement *item) const {
  int32_t status = put(item, DCM_StudyInstanceUID, uid.c_str());
  if (status != DCOD_OK || !FirstSeries()) return status;
  DCelement *sequence = DCODnewElement(item, DCM_ReferencedSeriesSequence);
  if (!sequence) return DCOD_NOMEM;
  for (SRevidenceSeries *s = FirstSeries(); s && status == DCOD_OK; s = s->Next()) {
    DCelement *entry = DCODnewItem(sequence);
    if (!entry) {
      status = DCOD_NOMEM;
      break;
    }
    status = s->Write(entry);
    if (!DCODnewItemDelimiter(entry) && status == DCOD_OK) status = DCOD_NOMEM;
  }
  return closeSequence(sequence, status);
}

// A bare composite serves as the list head. AddStudy puts only studies under it, which is what
// makes the static_cast in FirstStudy valid.
SRevidence::SRevidence() : root(new BAcomposite) {}

SRevidence::~SRevidence() { root->Remove(); }

// Drops the studies but keeps the root, so the object can be filled again. Pointers to studies,
// series or instances obtained earlier must be taken as dead.
void SRevidence::Reset() { root->RemoveChildren(); }

SRevidenceStudy *SRevidence::FirstStudy() const { return static_cast<SRevidenceStudy *>(root->GetFirstChild()); }

SRevidenceStudy *SRevidence::FindStudy(const char *studyUid) const {
  if (!studyUid) return nullptr;
  for (SRevidenceStudy *s = FirstStudy(); s; s = s->Next())
    if (s->GetStudyInstanceUid() == studyUid) return s;
  return nullptr;
}

SRevidenceStudy *SRevidence::AddStudy(const char *studyUid) {
  SRevidenceStudy *s = new (std::nothrow) SRevidenceStudy(studyUid);
  if (!s) return nullptr;
  root->AddLast(s, true);
  return s;
}

SRevidenceStudy *SRevidence::FindOrAddStudy(const char *studyUid) {
  SRevidenceStudy *s = FindStudy(studyUid);
  return s ? s : AddStudy(studyUid);
}

// The caller creates and closes the sequence, so the early return on a failed item leaves the
// closing to it. Without studies nothing is added and the result is DCOD_OK.
int32_t SRevidence::Write(DCelement *sequence) const {
  if (!sequence) return DCOD_BADARG;
  int32_t status = DCOD_OK;
  for (SRevidenceStudy *s = FirstStudy(); s && status == DCOD_OK; s = s->Next()) {
    DCelement *item = DCODnewItem(sequence);
    if (!item) return DCOD_NOMEM;
    status = s->Write(item);
    if (!DCODnewItemDelimiter(item) && status == DCOD_OK) status = DCOD_NOMEM;
  }
  return status;
}

// ---- key object document ---------------------------------------------------

SRkeyObjectDocument::SRkeyObjectDocument() : instanceNumber(-1), titleIndex(SR_KEY_OBJECT_TITLE_COUNT) {}

SRkeyObjectDocument::~SRkeyObjectDocument() {}

void SRkeyObjectDocument::Reset() {
  // Minus one means not set: Write emits the number only from 0 upwards.
  instanceNumber = -1;
  contentDate = DCODdateValue();
  contentTime = DCODtimeValue();
  // One past the last index, meaning that no title was chosen.
  titleIndex = SR_KEY_OBJECT_TITLE_COUNT;
  description.clear();
  observerName.Clear();
  observationDateTime = DCODdateTimeValue();
  evidence.Reset();
}

void SRkeyObjectDocument::SetContentDate(const BAdate &date) { contentDate = DCODdateValue(date); }
void SRkeyObjectDocument::SetContentTime(const BAtime &time) { contentTime = DCODtimeValue(time); }
void SRkeyObjectDocument::SetObservationDateTime(const BAdateTime &dt) { observationDateTime = DCODdateTimeValue(dt); }

// Index 4 gives 113004, For Teaching; -1 or 11 falls back to 113000, Of Interest, so there is a
// title for every index.
const SRcodedEntry &SRkeyObjectDocument::GetTitle() const {
  if (titleIndex < 0 || titleIndex >= SR_KEY_OBJECT_TITLE_COUNT) return SRkeyObjectTitles[0];
  return *SRkeyObjectTitleTable[titleIndex];
}

// Fills the dataset in a fixed order: number and dates, evidence, template, content tree. Elements
// put before a failure stay in the dataset, so a caller must not use it unless the result is
// DCOD_OK.
int32_t SRkeyObjectDocument::Write(DCdata *dataset) {
  if (!dataset) return DCOD_BADARG;
  int32_t status = DCOD_OK;
  if (instanceNumber >= 0) status = DCODputInt(dataset, DCM_InstanceNumber, instanceNumber);
  std::string text = contentDate.Format();
  // A value that formats to an empty text is left out instead of being written empty; the same
  // holds for the time and the date-time.
  if (status == DCOD_OK && !text.empty()) status = DCODputDateText(dataset, DCM_ContentDate, text.c_str());
  text = contentTime.Format();
  if (status == DCOD_OK && !text.empty()) status = put(dataset, DCM_ContentTime, text.c_str());
  text = observationDateTime.Format();
  if (status == DCOD_OK && !text.empty()) status = put(dataset, DCM_ObservationDateTime, text.c_str());
  if (status != DCOD_OK) return status;

  DCelement *sequence = DCODnewElement(dataset, DCM_CurrentRequestedProcedureEvidenceSequence);
  if (!sequence) return DCOD_NOMEM;
  // The argument is evaluated first, so the studies are in the sequence before its delimiter is
  // added.
  status = closeSequence(sequence, evidence.Write(sequence));
  if (status != DCOD_OK) return status;

  // The document's template (key object selection, TID 2010).
  DCelement *templ = DCODnewElement(dataset, DCM_ContentTemplateSequence);
  DCelement *templItem = templ ? DCODnewItem(templ) : nullptr;
  if (!templItem) return DCOD_NOMEM;
  status = put(templItem, DCM_MappingResource, "DCMR");
  if (status == DCOD_OK) status = put(templItem, DCM_TemplateIdentifier, "2010");
  if (!DCODnewItemDelimiter(templItem) && status == DCOD_OK) status = DCOD_NOMEM;
  status = closeSequence(templ, status);
  if (status != DCOD_OK) return status;

  SRcontainerItem *root = new (std::nothrow) SRcontainerItem;
  if (!root) return DCOD_NOMEM;
  // The title becomes the concept name of the root container. The root is later written straight
  // into the dataset, not into an item, and is given no relationship.
  root->GetConceptName().CopyFrom(GetTitle());
  root->SetContinuity(SR_SEPARATE);
  // Gives each new item to the root, which owns it from then on; a null item turns into
  // DCOD_NOMEM. Recording the failure in status instead of returning from Write keeps all later
  // failures on the path to root->Remove().
  auto append = [&](SRcontentItem *item) {
    if (!item) {
      status = DCOD_NOMEM;
      return;
    }
    root->AddLast(item, true);
  };
  std::string observer = observerName.Format();
  // A name of empty components formats as carets only: that is no name.
  if (observer.find_first_not_of('^') != std::string::npos) {
    SRcodeItem *type = new (std::nothrow) SRcodeItem;
    if (type) {
      type->SetRelationship(SR_HAS_OBS_CONTEXT);
      type->GetConceptName().CopyFrom(SRconceptObserverType);
      type->GetCode().CopyFrom(SRconceptPerson);
    }
    append(type);
    // Type and name belong together: first that the observer is a person, then who it is. Without
    // the first, the second is not added.
    if (status == DCOD_OK) {
      SRpnameItem *name = new (std::nothrow) SRpnameItem;
      if (name) {
        name->SetRelationship(SR_HAS_OBS_CONTEXT);
        name->GetConceptName().CopyFrom(SRconceptPersonObserverName);
        name->GetName() = observerName;
      }
      append(name);
    }
  }
  if (status == DCOD_OK && !description.empty()) {
    SRtextItem *t = new (std::nothrow) SRtextItem;
    if (t) {
      t->SetRelationship(SR_CONTAINS);
      t->GetConceptName().CopyFrom(SRconceptKeyObjectDescription);
      t->SetText(description.c_str());
    }
    append(t);
  }
  // Each evidence instance is also referenced in the content, so both lists agree: two series of 3
  // and 2 instances give 5 items, in evidence order.
  for (SRevidenceStudy *st = evidence.FirstStudy(); st && status == DCOD_OK; st = st->Next())
    for (SRevidenceSeries *se = st->FirstSeries(); se && status == DCOD_OK; se = se->Next())
      for (SRevidenceInstance *in = se->FirstInstance(); in && status == DCOD_OK; in = in->Next()) {
        SRcompositeItem *ref = nullptr;
        // The SOP class decides the value type: image first, then waveform or overlay, and plain
        // composite for the rest. All three take their UIDs through SetReference.
        if (in->IsImage())
          ref = new (std::nothrow) SRimageItem;
        else if (in->IsWaveformOrOverlay())
          ref = new (std::nothrow) SRwaveformItem;
        else
          ref = new (std::nothrow) SRcompositeItem;
        if (ref) {
          ref->SetRelationship(SR_CONTAINS);
          ref->SetReference(in->GetSopClassUid().c_str(), in->GetSopInstanceUid().c_str());
        }
        append(ref);
      }
  if (status == DCOD_OK) status = root->WriteTree(dataset);
  // Reached on success and failure alike. The tree was only a means of writing, and the items
  // appended to it belong to the root, so they go with it.
  root->Remove();
  return status;
}
