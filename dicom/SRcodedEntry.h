// Coded entries: the (code value, scheme designator, version, meaning)
// triplet of a code sequence item, and the concepts the system knows by heart.
#pragma once

#include <stdint.h>

#include "dicom/DCODtree.h"

class SRcodedEntry {
 public:
  virtual ~SRcodedEntry();
  virtual const char *GetCodeValue() const = 0;
  virtual const char *GetCodingSchemeDesignator() const = 0;
  // Null when the entry has none.
  virtual const char *GetCodingSchemeVersion() const = 0;
  virtual const char *GetCodeMeaning() const = 0;
  // Code value and scheme compared; version and meaning are not.
  virtual bool IsEqual(const SRcodedEntry &other) const;
  virtual bool IsComplete() const;
  // Appends one item holding the entry to a sequence element: 1 (also for an
  // incomplete entry, which writes nothing), 8, 10.
  virtual int32_t Write(DCelement *sequence) const;
  // Creates the sequence element under the container, writes the entry and
  // closes the sequence.
  virtual int32_t WriteSequence(void *container, uint32_t tag) const;
};

class SRstoredCodedEntry : public SRcodedEntry {
 public:
  SRstoredCodedEntry();
  SRstoredCodedEntry(const SRstoredCodedEntry &other);
  SRstoredCodedEntry &operator=(const SRstoredCodedEntry &other);
  ~SRstoredCodedEntry() override;

  const char *GetCodeValue() const override { return text[0]; }
  const char *GetCodingSchemeDesignator() const override { return text[1]; }
  const char *GetCodingSchemeVersion() const override { return text[2]; }
  const char *GetCodeMeaning() const override { return text[3]; }

  virtual void Clear();
  virtual bool SetCodeValue(const char *value);
  virtual bool SetCodingSchemeDesignator(const char *value);
  virtual bool SetCodingSchemeVersion(const char *value);
  virtual bool SetCodeMeaning(const char *value);
  virtual void CopyFrom(const SRcodedEntry &entry);
  virtual SRstoredCodedEntry &Assign(const SRcodedEntry &entry);
  // Reads the entry from a code sequence item: 1, 10 for no item, 34 when the
  // code value or the scheme is missing (the entry is then clear).
  virtual int32_t Read(DCelement *item);
  // Reads the first item of a sequence element: 1, 10, 34.
  virtual int32_t ReadSequence(DCelement *sequence);

 private:
  bool set(int index, const char *value);
  char *text[4];  // value, scheme, version, meaning
};

class SRconstCodedEntry : public SRcodedEntry {
 public:
  SRconstCodedEntry(const char *scheme, const char *value, const char *meaning)
      : scheme(scheme), value(value), meaning(meaning) {}
  const char *GetCodeValue() const override { return value; }
  const char *GetCodingSchemeDesignator() const override { return scheme; }
  const char *GetCodingSchemeVersion() const override { return nullptr; }
  const char *GetCodeMeaning() const override { return meaning; }

 private:
  const char *scheme;
  const char *value;
  const char *meaning;
};

// The fixed concepts, by group, in their table order.
extern const SRconstCodedEntry SRreportTitles[15];
extern const SRconstCodedEntry SRreportHeadings[10];
extern const SRconstCodedEntry SRreportElements[8];
extern const SRconstCodedEntry SRkeyObjectTitles[11];
extern const SRconstCodedEntry SRrejectionReasons[16];
extern const SRconstCodedEntry SRdocumentConcepts[7];
extern const SRconstCodedEntry SRlanguages[2];

// Key object selection titles by title index 0..10.
#define SR_KEY_OBJECT_TITLE_COUNT 11
extern const SRcodedEntry *const SRkeyObjectTitleTable[SR_KEY_OBJECT_TITLE_COUNT];

// The document concepts the key object writer uses.
extern const SRconstCodedEntry &SRconceptObserverType;        // 121005
extern const SRconstCodedEntry &SRconceptPerson;              // 121006
extern const SRconstCodedEntry &SRconceptPersonObserverName;  // 121008
extern const SRconstCodedEntry &SRconceptKeyObjectDescription;  // 113012
