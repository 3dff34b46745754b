// Structured-report content items, written into and read from a Content
// Sequence, and the key object selection document with its evidence.
#pragma once

#include <stdint.h>

#include <string>

#include "base/BAcomposite.h"
#include "dicom/DCODdateValue.h"
#include "dicom/DCODpersonName.h"
#include "dicom/DCODtree.h"
#include "dicom/SRcodedEntry.h"

// Models a structured report as a tree of typed content items, plus the evidence tree and key
// object selection document that go with it. Both trees take their child and sibling links from
// BAcomposite and cast them back to the expected node type. A content item holds what all items
// share (value type, concept name, relationship), while each concrete class supplies ReadValue and
// WriteValue for its own payload. Evidence nests studies, series and instances below one private
// root. The key object document gathers its fields and evidence through setters first, and Write
// then puts them into a dataset.
enum SRvalueType {
  SR_CONTAINER = 0, SR_TEXT, SR_CODE, SR_NUM, SR_PNAME, SR_DATE, SR_TIME, SR_DATETIME,
  // Counting from SR_CONTAINER at 0, SR_TCOORD comes out as 13, so the "none" value 14 is the
  // first number without a text. A new type placed in the middle would shift the numbers after it.
  SR_UIDREF, SR_IMAGE, SR_WAVEFORM, SR_COMPOSITE, SR_SCOORD, SR_TCOORD, SR_NO_VALUE_TYPE = 14
};

// The relationship is stored on the child and describes its link from the parent, as in DICOM, so
// the root of a tree has none. SR_HAS_CONCEPT_MOD comes out as 6, and 7 marks an item whose
// relationship has not been set.
enum SRrelationship {
  SR_CONTAINS = 0, SR_HAS_PROPERTIES, SR_INFERRED_FROM, SR_SELECTED_FROM, SR_HAS_OBS_CONTEXT,
  SR_HAS_ACQ_CONTEXT, SR_HAS_CONCEPT_MOD, SR_NO_RELATIONSHIP = 7
};

enum { SR_SEPARATE = 0, SR_CONTINUOUS = 1 };

// Texts of value types 0..13 and relationships 0..6; null outside.
const char *SRvalueTypeText(int32_t type);
const char *SRrelationshipText(int32_t relationship);

// Abstract base of the content items. The value type is fixed at construction and has no setter,
// because it must agree with the concrete class that reads and writes the payload.
class SRcontentItem : public BAcomposite {
 public:
  ~SRcontentItem() override;

  int32_t GetValueType() const { return valueType; }
  int32_t GetRelationship() const { return relationship; }
  // 0..6; other numbers are ignored.
  void SetRelationship(int32_t r);
  SRstoredCodedEntry &GetConceptName() { return conceptName; }
  const SRstoredCodedEntry &GetConceptName() const { return conceptName; }

  // These take the container as void *, so the compiler cannot check what is passed; a caller must
  // hand over the kind of object the implementation expects.
  virtual int32_t WriteItem(void *container);
  virtual int32_t WriteTree(void *container);
  virtual int32_t ReadChildren(DCelement *sequence);
  // ReadValue and WriteValue are pure virtual, so code that handles items through this base
  // reaches the right payload format without switching on the value type.
  virtual int32_t ReadValue(DCelement *item) = 0;
  virtual int32_t WriteValue(void *container) = 0;

  // The casts are unchecked, so only SRcontentItem objects may be put below or beside a content
  // item. A BAcomposite of another kind would be used as the wrong type.
  SRcontentItem *FirstChild() const { return static_cast<SRcontentItem *>(GetFirstChild()); }
  SRcontentItem *Next() const { return static_cast<SRcontentItem *>(GetNextSibling()); }

 protected:
  // A new item starts at SR_NO_RELATIONSHIP. SetRelationship accepts only 0..6, so once a
  // relationship has been set it can be changed but not cleared back to 7 through this interface.
  explicit SRcontentItem(int32_t type) : valueType(type), relationship(SR_NO_RELATIONSHIP) {}

 private:
  int32_t valueType;
  SRstoredCodedEntry conceptName;
  int32_t relationship;
};

class SRcontainerItem : public SRcontentItem {
 public:
  SRcontainerItem() : SRcontentItem(SR_CONTAINER), continuity(SR_SEPARATE) {}
  int32_t GetContinuity() const { return continuity; }
  // Normalises instead of rejecting: 1 gives SR_CONTINUOUS and any other number, such as 2 or -1,
  // gives SR_SEPARATE, so the field holds only these two values.
  void SetContinuity(int32_t c) { continuity = c == SR_CONTINUOUS ? SR_CONTINUOUS : SR_SEPARATE; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  int32_t continuity;
};

class SRtextItem : public SRcontentItem {
 public:
  SRtextItem() : SRcontentItem(SR_TEXT) {}
  const std::string &GetText() const { return text; }
  // A null pointer becomes the empty string, because assigning null to a std::string is undefined.
  // An unset text and an empty one therefore look alike.
  void SetText(const char *t) { text = t ? t : ""; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  std::string text;
};

class SRcodeItem : public SRcontentItem {
 public:
  SRcodeItem() : SRcontentItem(SR_CODE) {}
  SRstoredCodedEntry &GetCode() { return code; }
  const SRstoredCodedEntry &GetCode() const { return code; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  SRstoredCodedEntry code;
};

// Number and units have getters only, so in this interface an item gets its content through
// ReadValue. The number stays a string, which keeps the digits as they were given.
class SRnumItem : public SRcontentItem {
 public:
  SRnumItem() : SRcontentItem(SR_NUM) {}
  const std::string &GetNumber() const { return number; }
  const SRstoredCodedEntry &GetUnits() const { return units; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;  // not supported: 10

 private:
  std::string number;
  SRstoredCodedEntry units;
};

class SRpnameItem : public SRcontentItem {
 public:
  SRpnameItem() : SRcontentItem(SR_PNAME) {}
  DCODpersonNameValue &GetName() { return name; }
  const DCODpersonNameValue &GetName() const { return name; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  DCODpersonNameValue name;
};

class SRdateItem : public SRcontentItem {
 public:
  SRdateItem() : SRcontentItem(SR_DATE) {}
  DCODdateValue &GetDate() { return date; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  DCODdateValue date;
};

class SRtimeItem : public SRcontentItem {
 public:
  SRtimeItem() : SRcontentItem(SR_TIME) {}
  DCODtimeValue &GetTime() { return time; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  DCODtimeValue time;
};

class SRdatetimeItem : public SRcontentItem {
 public:
  SRdatetimeItem() : SRcontentItem(SR_DATETIME) {}
  DCODdateTimeValue &GetDateTime() { return dateTime; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  DCODdateTimeValue dateTime;
};

class SRuidrefItem : public SRcontentItem {
 public:
  SRuidrefItem() : SRcontentItem(SR_UIDREF) {}
  const std::string &GetUid() const { return uid; }
  void SetUid(const char *u) { uid = u ? u : ""; }
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 private:
  std::string uid;
};

// Refers to another object by its SOP class and instance UID. SetReference takes both together
// because neither identifies the object properly without the other.
class SRcompositeItem : public SRcontentItem {
 public:
  SRcompositeItem() : SRcontentItem(SR_COMPOSITE) {}
  const std::string &GetSopClassUid() const { return sopClass; }
  const std::string &GetSopInstanceUid() const { return sopInstance; }
  void SetReference(const char *sopClassUid, const char *sopInstanceUid);
  int32_t ReadValue(DCelement *item) override;
  int32_t WriteValue(void *container) override;

 protected:
  // Lets the image and waveform items pass their own value type while inheriting the UID pair and
  // the ReadValue and WriteValue overrides unchanged.
  explicit SRcompositeItem(int32_t type) : SRcontentItem(type) {}

 private:
  std::string sopClass;
  std::string sopInstance;
};

class SRimageItem : public SRcompositeItem {
 public:
  SRimageItem() : SRcompositeItem(SR_IMAGE) {}
};

class SRwaveformItem : public SRcompositeItem {
 public:
  SRwaveformItem() : SRcompositeItem(SR_WAVEFORM) {}
};

// Stores no coordinates: the class has no fields of its own, so reading such an item and writing
// it back cannot round-trip its graphic data.
class SRscoordItem : public SRcontentItem {
 public:
  SRscoordItem() : SRcontentItem(SR_SCOORD) {}
  int32_t ReadValue(DCelement *) override;
  int32_t WriteValue(void *) override;  // not supported: 10
};

class SRtcoordItem : public SRcontentItem {
 public:
  SRtcoordItem() : SRcontentItem(SR_TCOORD) {}
  int32_t ReadValue(DCelement *) override;
  int32_t WriteValue(void *) override;  // not supported: 10
};

// One content item from a dataset item (its children are not read): 1, 8,
// 10, 34. The caller owns *out (release with Remove()).
int32_t SRreadContentItem(DCelement *item, SRcontentItem **out);

// Evidence: studies holding series holding instances.
class SRevidenceInstance : public BAcomposite {
 public:
  SRevidenceInstance(const char *sopClass, const char *sopInstance);
  const std::string &GetSopClassUid() const { return sopClass; }
  const std::string &GetSopInstanceUid() const { return sopInstance; }
  // The class UID can be filled in later because SRevidenceSeries::AddInstance takes only the
  // instance UID. The instance UID has no setter, as it is the key by which a series looks up its
  // instances.
  void SetSopClassUid(const char *uid) { sopClass = uid ? uid : ""; }
  bool IsImage() const;
  bool IsWaveformOrOverlay() const;
  SRevidenceInstance *Next() const { return static_cast<SRevidenceInstance *>(GetNextSibling()); }

 private:
  std::string sopClass;
  std::string sopInstance;
};

class SRevidenceSeries : public BAcomposite {
 public:
  explicit SRevidenceSeries(const char *uid);
  const std::string &GetSeriesInstanceUid() const { return uid; }
  // These three are plain public fields, set directly by whoever fills the series, unlike the UID,
  // which is the lookup key and stays fixed after construction.
  std::string retrieveAETitle;
  std::string fileSetId;
  std::string fileSetUid;
  // The lookup is const but returns a mutable pointer, so a const series protects its own fields
  // and not the instances below it. The study and evidence lookups work the same way.
  SRevidenceInstance *FindInstance(const char *sopInstance) const;
  SRevidenceInstance *AddInstance(const char *sopInstance);
  SRevidenceInstance *FindOrAddInstance(const char *sopInstance);
  SRevidenceInstance *FirstInstance() const { return static_cast<SRevidenceInstance *>(GetFirstChild()); }
  SRevidenceSeries *Next() const { return static_cast<SRevidenceSeries *>(GetNextSibling()); }
  int32_t Write(DCelement *item) const;

 private:
  std::string uid;
};

class SRevidenceStudy : public BAcomposite {
 public:
  explicit SRevidenceStudy(const char *uid);
  const std::string &GetStudyInstanceUid() const { return uid; }
  SRevidenceSeries *FindSeries(const char *seriesUid) const;
  SRevidenceSeries *AddSeries(const char *seriesUid);
  SRevidenceSeries *FindOrAddSeries(const char *seriesUid);
  // As with content items, the cast relies on the level: the children of a study must be series,
  // and the children of a series must be instances.
  SRevidenceSeries *FirstSeries() const { return static_cast<SRevidenceSeries *>(GetFirstChild()); }
  SRevidenceStudy *Next() const { return static_cast<SRevidenceStudy *>(GetNextSibling()); }
  int32_t Write(DCelement *item) const;

 private:
  std::string uid;
};

class SRevidence {
 public:
  SRevidence();
  ~SRevidence();
  // The object holds its tree through a raw pointer, so a member-wise copy would leave two objects
  // with the same root. Copying is disabled for that reason, and the key object document follows
  // suit.
  SRevidence(const SRevidence &) = delete;
  SRevidence &operator=(const SRevidence &) = delete;
  void Reset();
  SRevidenceStudy *FirstStudy() const;
  SRevidenceStudy *FindStudy(const char *studyUid) const;
  SRevidenceStudy *AddStudy(const char *studyUid);
  SRevidenceStudy *FindOrAddStudy(const char *studyUid);
  // Writes one item per study into the evidence sequence element.
  int32_t Write(DCelement *sequence) const;

 private:
  // A plain BAcomposite that carries no data and serves only as the parent of the studies.
  BAcomposite *root;
};

class SRkeyObjectDocument {
 public:
  SRkeyObjectDocument();
  virtual ~SRkeyObjectDocument();
  SRkeyObjectDocument(const SRkeyObjectDocument &) = delete;
  SRkeyObjectDocument &operator=(const SRkeyObjectDocument &) = delete;

  void Reset();
  void SetInstanceNumber(int32_t n) { instanceNumber = n; }
  // The index is stored unchecked, and GetTitle deals with the range: after SetTitleIndex(42) the
  // field holds 42 and the title is "Of Interest".
  void SetTitleIndex(int32_t index) { titleIndex = index; }
  void SetDescription(const char *text) { description = text ? text : ""; }
  void SetObserverName(const DCODpersonNameValue &name) { observerName = name; }
  void SetContentDate(const BAdate &date);
  void SetContentTime(const BAtime &time);
  void SetObservationDateTime(const BAdateTime &dateTime);
  // Returns the live member, not a copy, so studies added through the reference belong to this
  // document. Fill it before calling Write, and do not keep the reference beyond the document's
  // lifetime.
  SRevidence &GetEvidence() { return evidence; }
  // The title of the index ("Of Interest" outside 0..10).
  const SRcodedEntry &GetTitle() const;
  // Writes the document's elements into the dataset: 1, 8, 10, 34.
  int32_t Write(DCdata *dataset);

 private:
  int32_t instanceNumber;
  DCODdateValue contentDate;
  DCODtimeValue contentTime;
  int32_t titleIndex;
  std::string description;
  DCODpersonNameValue observerName;
  DCODdateTimeValue observationDateTime;
  SRevidence evidence;
};
