// Directory records of a DICOMDIR: the PATIENT, STUDY, SERIES, IMAGE,
// RESULTS and INTERPRETATION classes with their key tables, the per-record
// value store, navigation in the tree and reading from a dataset.
//
// Records are reference counted through BAcomposite: the tree holds one
// reference per attached record. A caller that keeps a record (or a finder's
// cursor) across a refresh or an update takes its own reference with
// AddReference and gives it back with Release.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "base/BAcomposite.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/DCDvalueStore.h"

class DCDrecord;
class DCDdicomdir;

// Level codes.
enum {
  DCD_LEVEL_ROOT = 2,
  DCD_LEVEL_PATIENT = 3,
  DCD_LEVEL_STUDY = 4,
  DCD_LEVEL_SERIES = 5,
  DCD_LEVEL_IMAGE = 6,
  DCD_LEVEL_OPERATOR = 15,
  DCD_LEVEL_RESULTS = 19,
  DCD_LEVEL_INTERPRETATION = 20,
  DCD_LEVEL_NONE = 21,
  // Any record type the model does not know; kept as it was read.
  DCD_LEVEL_OTHER = 30
};

// Statuses the directory code adds to the DCOD ones. Those from 36 on come
// with a message naming the file (DCDdicomdir::GetLastMessage).
enum {
  DCD_EXISTS = 5,
  // Integrity digest mismatch or cryptographic failure. A load reports a
  // mismatch and opens the medium all the same (DCDdicomdir::DigestMismatched).
  DCD_DIGEST = 6,
  DCD_NOFILE = 7,
  DCD_NOKEY = 24,
  DCD_BADCHAR = 27,
  DCD_TOO_DEEP = 28,
  DCD_TOO_LONG = 29,
  // Another writer held the directory's lock past the wait; nothing changed.
  DCD_LOCKED = 36,
  // The folder (or the subfolder of new files) cannot be written.
  DCD_READONLY = 37,
  // The folder holds no DICOMDIR.
  DCD_NO_DICOMDIR = 38,
  // A file could not be copied into the file set; nothing was listed.
  DCD_COPY_FAILED = 39,
  // A save would replace a DICOMDIR with a tree that did not come from a
  // successful load of that very file (none, a failed one, or the file was
  // replaced since); nothing was written.
  DCD_NOT_LOADED = 40,
  // The caller's progress check asked a read to stop; nothing was loaded.
  DCD_STOPPED = 41,
  // Why a file ID reaches no file (no message): it names nothing inside the
  // medium's folder, two entries name it alike, or it holds a NUL.
  DCD_FILE_ID_OUTSIDE = 42,
  DCD_FILE_ID_AMBIGUOUS = 43,
  DCD_FILE_ID_NUL = 44
};

// Key types and write rules of the key tables.
enum { DCD_KEY_INT = 0, DCD_KEY_TEXT = 1, DCD_KEY_NONE = 3, DCD_KEY_DATE = 5, DCD_KEY_TIME = 6 };
enum { DCD_WRITE_NEVER = 0, DCD_WRITE_ALWAYS = 1, DCD_WRITE_IF_SET = 2 };

#define DCD_TABLE_END 0xFFFFFFFFu
// Pseudo key of the root: the generation number read from the preamble.
#define DCD_KEY_GENERATION 1u

struct DCDkeyDef {
  uint32_t tag;
  int32_t type;
  int32_t writeRule;
};

// A value handed in or out: a text (borrowed), an integer or a record.
enum { DCD_VALUE_NONE = 0, DCD_VALUE_TEXT = 1, DCD_VALUE_INT = 2, DCD_VALUE_RECORD = 3 };
struct DCDvalue {
  int32_t kind = DCD_VALUE_NONE;
  const char *text = nullptr;
  int32_t integer = 0;
  DCDrecord *record = nullptr;

  static DCDvalue Text(const char *t) {
    DCDvalue v;
    v.kind = DCD_VALUE_TEXT;
    v.text = t;
    return v;
  }
  static DCDvalue Int(int32_t n) {
    DCDvalue v;
    v.kind = DCD_VALUE_INT;
    v.integer = n;
    return v;
  }
  static DCDvalue Record(DCDrecord *r) {
    DCDvalue v;
    v.kind = DCD_VALUE_RECORD;
    v.record = r;
    return v;
  }
};

// A (tag or code, value) pair of the value lists and of the finders.
struct DCDpair {
  uint32_t code;
  DCDvalue value;
};

class DCDrecord : public BAcomposite {
 public:
  DCDrecord(int32_t level, DCDrecord *parent);
  ~DCDrecord() override;

  virtual int32_t GetKeyType(uint32_t tag) const;
  virtual const DCDkeyDef *GetKeyTable() const = 0;
  virtual const char *GetLevelName() const = 0;
  virtual int32_t GetParentLevel() const = 0;
  virtual uint32_t GetKeyTag() const = 0;
  virtual const char *GetKeyText() const;
  virtual int32_t ReadFromDataset(void *node);
  virtual int32_t ReadIntKey(void *node, uint32_t tag);
  virtual int32_t ReadTextKey(void *node, uint32_t tag);
  virtual void DumpTextKey(const char *name, uint32_t tag, FILE *file) const;
  virtual void DumpIntKey(const char *name, uint32_t tag, FILE *file) const;
  virtual void Dump(FILE *file) const;

  int32_t GetLevel() const { return level; }
  DCDrecord *GetParent() const;
  DCDrecord *GetPrevSibling() const;
  DCDrecord *GetNextSibling() const;
  DCDrecord *GetFirstChild() const;
  DCDrecord *GetLastChild() const;
  DCDrecord *GetPrevOfLevel(int32_t lvl) const;
  DCDrecord *GetNextOfLevel(int32_t lvl) const;
  DCDrecord *GetFirstChildOfLevel(int32_t lvl) const;
  DCDrecord *GetLastChildOfLevel(int32_t lvl) const;
  DCDrecord *FindFirst(int32_t lvl, int32_t depth);
  DCDrecord *FindNext(int32_t lvl, const DCDrecord *limit);
  DCDrecord *GetAncestor(int32_t lvl);
  DCDdicomdir *GetRoot();  // (DCDdicomdir.cpp)
  virtual DCDrecord *GetPatient() { return GetAncestor(DCD_LEVEL_PATIENT); }
  virtual DCDrecord *GetStudy() { return GetAncestor(DCD_LEVEL_STUDY); }
  virtual DCDrecord *GetSeries() { return GetAncestor(DCD_LEVEL_SERIES); }
  virtual DCDrecord *GetImage() { return GetAncestor(DCD_LEVEL_IMAGE); }
  virtual DCDrecord *GetResults() { return GetAncestor(DCD_LEVEL_RESULTS); }
  virtual DCDrecord *GetInterpretation() { return GetAncestor(DCD_LEVEL_INTERPRETATION); }
  DCelement *GetItem() const { return item; }
  void SetItem(DCelement *node) { item = node; }
  // Room for that many more values and bytes of text (their NULs included)
  // before a record's values are set: they then take one allocation.
  void ReserveValues(size_t entries, size_t textBytes) { values.Reserve(entries, textBytes); }

  void DeleteChildren();
  void Destroy();
  // Deletes the referenced files of the subtree, then removes it.
  void RemoveWithFiles();
  virtual void DeleteReferencedFile();
  void PurgeUnused();
  // The in-use flag holds the integer 0.
  bool MarkedUnused() const;

  virtual bool HasKey(uint32_t tag) const;
  bool HasValue(uint32_t tag) const;
  // The stored value, made without a value when absent.
  const DCDkeyValue &GetValueEntry(uint32_t tag);
  const DCDkeyValue &FindValue(uint32_t tag) const;
  // A text stays valid until its key is set again or the record goes.
  const char *GetText(uint32_t tag, bool *found = nullptr) const;
  virtual void SetText(uint32_t tag, const char *text);
  int32_t GetInt(uint32_t tag, bool *found = nullptr) const;
  void SetInt(uint32_t tag, int32_t n);
  virtual int32_t SetValues(const DCDpair *pairs, int32_t count);
  // Each pair's value becomes the stored one (none for absent tags and for
  // tags that are not keys); texts stay owned by the record.
  int32_t GetValues(DCDpair *pairs, int32_t count) const;
  DCDrecord *FindChild(int32_t lvl, const char *keyText);
  DCDrecord *FindByKeyText(const char *keyText);
  virtual int32_t SetValueByType(uint32_t tag, const DCDvalue &value, bool *stored);

  // Used by the study list.
  std::string GetString(uint32_t tag) const;
  DCDvalue GetValue(uint32_t tag) const;
  int32_t SetValue(uint32_t tag, const DCDvalue &value);

  // The elements of the item a load read the record from, as they were
  // (every value, in file order), but the two offsets and any group length:
  // a save writes them back and puts only the keys changed since in their
  // place. Null for a record built in memory.
  DCdata *GetLoadedItem() const;
  // Keeps the item's elements and starts noting changed keys; 1 or 8.
  // They move over as a copy would make them (DCDcloneElement), which
  // leaves the item without them; ones with frames are copied.
  int32_t KeepLoadedItem(void *item);
  // True when the key's value was set to another one after the load.
  bool KeyChanged(uint32_t tag) const;
  // The Specific Character Set (values joined by "\") of the file a record
  // built in memory was read from; a save writes it into records whose texts
  // need it. Empty otherwise.
  const std::string &GetFileCharset() const;
  void SetFileCharset(const char *charset);

  // The stored values in tag order.
  const DCDvalueStore &GetKeyValues() const { return values; }

 protected:
  // Notes a change of a key's value made after the load.
  void NoteChange(uint32_t tag);
  // Room for the values of pairs set together, in one allocation.
  void ReserveFor(const DCDpair *pairs, int32_t count);
  // A key read from its element (none: nothing is stored).
  int32_t StoreIntKey(DCelement *e, uint32_t tag);
  int32_t StoreTextKey(DCelement *e, uint32_t tag);

  int32_t level;
  DCelement *item;
  DCDvalueStore values;
  // What only some records need (a loaded item, the keys changed since, a
  // file's character set): made when first needed.
  struct Extra;
  Extra *extra = nullptr;
  Extra *GetExtra();
};

class DCDpatientRecord : public DCDrecord {
 public:
  explicit DCDpatientRecord(DCDrecord *parent = nullptr) : DCDrecord(DCD_LEVEL_PATIENT, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "PATIENT"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_ROOT; }
  uint32_t GetKeyTag() const override { return DCM_OtherPatientIDs; }
  void SetText(uint32_t tag, const char *text) override;
  int32_t SetValueByType(uint32_t tag, const DCDvalue &value, bool *stored) override;
  // The key is composed once, after all the values are set.
  int32_t SetValues(const DCDpair *pairs, int32_t count) override;
  int32_t ReadFromDataset(void *node) override;
  // A patient read without ID and name still has the key such a patient
  // gets ("." and what the mode adds of the empty name).
  const char *GetKeyText() const override;
  void SetPatientID(const char *id);
  // True when neither a Patient ID nor a Patient's Name is held: such
  // patients never merge with one another.
  bool IsAnonymous() const;
  // The name as a file holds it: in the character set of the record's
  // (0008,0005), i.e. the text given before the conversion for display.
  const char *GetNameForFile() const;

 private:
  std::string ComposeKey() const;
  void RecomputeKey();
  // A value the key is made of was set: the key is composed now, or at the
  // end of the values being set together.
  void KeyPartSet();
  // Values set together: the outermost batch composes the key at its end.
  bool BeginKeyBatch();
  void EndKeyBatch(bool outer);
  // Made when first needed: most patients have a key and a name that
  // needs no conversion.
  mutable std::unique_ptr<std::string> emptyKey;
  std::unique_ptr<std::string> rawName;  // the name as given, when it was converted
  bool nameConverted = false;
  bool deferKey = false;
  bool keyPending = false;
};

class DCDstudyRecord : public DCDrecord {
 public:
  explicit DCDstudyRecord(DCDrecord *parent = nullptr) : DCDrecord(DCD_LEVEL_STUDY, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "STUDY"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_PATIENT; }
  uint32_t GetKeyTag() const override { return DCM_StudyInstanceUID; }
};

class DCDseriesRecord : public DCDrecord {
 public:
  explicit DCDseriesRecord(DCDrecord *parent = nullptr) : DCDrecord(DCD_LEVEL_SERIES, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "SERIES"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_STUDY; }
  uint32_t GetKeyTag() const override { return DCM_SeriesInstanceUID; }
};

class DCDresultsRecord : public DCDrecord {
 public:
  explicit DCDresultsRecord(DCDrecord *parent = nullptr) : DCDrecord(DCD_LEVEL_RESULTS, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "RESULTS"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_STUDY; }
  uint32_t GetKeyTag() const override { return DCP_ResultInstanceUID; }
};

// A record that references a file of the file set.
class DCDinstanceRecord : public DCDrecord {
 public:
  DCDinstanceRecord(int32_t level, DCDrecord *parent) : DCDrecord(level, parent) {}
  uint32_t GetKeyTag() const override { return DCM_ReferencedSOPInstanceUIDInFile; }
  int32_t SetValues(const DCDpair *pairs, int32_t count) override;
  void DeleteReferencedFile() override;  // (DCDdicomdir.cpp)
  // Set by the loader when the medium's file ID held a NUL: such an ID
  // reaches no file.
  bool fileIdRefused = false;
};

class DCDimageRecord : public DCDinstanceRecord {
 public:
  explicit DCDimageRecord(DCDrecord *parent = nullptr)
      : DCDinstanceRecord(DCD_LEVEL_IMAGE, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "IMAGE"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_SERIES; }
};

class DCDinterpretationRecord : public DCDinstanceRecord {
 public:
  explicit DCDinterpretationRecord(DCDrecord *parent = nullptr)
      : DCDinstanceRecord(DCD_LEVEL_INTERPRETATION, parent) {}
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return "INTERPRETATION"; }
  int32_t GetParentLevel() const override { return DCD_LEVEL_RESULTS; }
};

// A record of a type the model does not know (presentation states, SR
// documents, private records ...): its whole item is kept and written back
// as it was, only the offsets being renewed.
class DCDotherRecord : public DCDrecord {
 public:
  explicit DCDotherRecord(const char *type, DCDrecord *parent = nullptr);
  const DCDkeyDef *GetKeyTable() const override;
  const char *GetLevelName() const override { return typeName.c_str(); }
  int32_t GetParentLevel() const override { return DCD_LEVEL_NONE; }
  uint32_t GetKeyTag() const override { return DCD_TABLE_END; }

 private:
  std::string typeName;
};

// One image a presentation state applies to: its series, its instance and
// the frames named (none: every frame).
struct DCDpresentationReference {
  std::string seriesUid;
  std::string sopClassUid;
  std::string sopInstanceUid;
  std::vector<int32_t> frames;
};

// Bounds of what is read from the references of one presentation state
// (a record or the state's own file): a longer UID is no UID, and what lies
// beyond the counts is not read.
constexpr size_t kDCDmaxUidLength = 64;
constexpr size_t kDCDmaxPresentationImages = 4096;
constexpr size_t kDCDmaxPresentationFrames = 65536;

// The images the Referenced Series Sequence below node names (series
// without UID, images without instance UID, frame numbers below 1 are
// skipped); false when node has no such sequence.
bool DCDreadPresentationReferences(void *node, std::vector<DCDpresentationReference> *out);

// A PRESENTATION record: kept and written back whole as any record of a
// type the model does not know, with the keys the study list reads and the
// images the state applies to.
class DCDpresentationRecord : public DCDotherRecord {
 public:
  explicit DCDpresentationRecord(DCDrecord *parent = nullptr);
  const DCDkeyDef *GetKeyTable() const override;
  int32_t ReadFromDataset(void *node) override;
  // Empty when the record names no image (the state file's own references
  // then tell).
  const std::vector<DCDpresentationReference> &GetReferences() const { return references; }
  bool HasReferences() const { return hasReferences; }
  // A file ID that holds a NUL reaches no file: it is forgotten.
  void RefuseFileId();

 private:
  std::vector<DCDpresentationReference> references;
  bool hasReferences = false;
};

// The tag a text key is read from when an item lacks the key's own (the
// instance UIDs and transfer syntax go by either name); 0 for none.
uint32_t DCDalternateKeyTag(uint32_t tag);
// Text keys read with every value joined by a backslash: the components of
// a file ID, and the character sets of the code extensions (the first value
// is often empty). Longer joined texts are cut as the original
// 512-character area did; standard file IDs are far shorter.
bool DCDkeyJoinsValues(uint32_t tag);
constexpr size_t kDCDmaxJoinedKey = 512;

// Level index by depth: 2 -> 0, 3 -> 1, 4 -> 2, 5 and 19 -> 3, 6 and 20 -> 4,
// anything else -1.
int32_t DCDlevelIndex(int32_t level);
// A new detached record of the class whose level name begins the text.
DCDrecord *DCDnewRecord(const char *levelName);
// Whether a record type (trimmed) is one of the six the model keeps by its
// keys, rather than by its whole item.
bool DCDisKeyedType(const std::string &type);
// The record is part of the tree under root: linked among its parent's
// children all the way up (not hanging from a tree a reload dropped).
bool DCDisAttachedBelow(const DCDrecord *root, const DCDrecord *record);
// The level whose key table holds the tag (15 for the operator codes 11-13,
// 2 for anything else).
int32_t DCDlevelOfTag(uint32_t tag);
// A deep copy of src (values and items) appended to container; null when
// memory runs out.
DCelement *DCDcloneElement(void *container, DCelement *src);
// The file's modification date (UTC) as "YYYYMMDD" into buffer (>= 9 bytes):
// 1; 10 for a null argument; 6 when the date cannot be read.
int32_t DCDfileDate(const char *path, char *buffer);
