// Directory records made straight from the bytes of their items, without a
// dataset tree: reading a large DICOMDIR through the tree spends most of its
// time building elements that are thrown away once the record is made.
//
// Only items the tree reads plainly are taken (explicit VR little endian
// elements of known VRs, in ascending order, each inside the item, no
// sequence, no undefined length, no value the reader would cut, a record
// type the model reads by its keys); the caller reads any other through the
// tree. What is taken ends as the tree would have made it: the same keys
// with the same values, the same offsets, the same refused file IDs.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dicom/DCDrecord.h"

// What one item made: a new detached record (one reference) and the item's
// offsets of the next record and of the lower-level entity.
struct DCDitemRecord {
  DCDrecord *record = nullptr;
  uint32_t next = 0;
  uint32_t lower = 0;
};

class DCDitemReader {
 public:
  // Items longer than this go through the tree: no directory record of the
  // model comes near it.
  static constexpr uint32_t kMaxItemLength = 64 * 1024;

  // The record of the item's value bytes: DCOD_OK with *out made;
  // DCOD_NOTFOUND when the item is left to the tree; DCOD_NOMEM.
  int32_t Read(const unsigned char *bytes, uint32_t length, DCDitemRecord *out);

 private:
  struct Element {
    uint32_t tag;
    int32_t vr;
    const unsigned char *value;
    uint32_t length;
  };

  bool Decode(const unsigned char *bytes, uint32_t length);
  const Element *Find(uint32_t tag) const;
  bool TextValues(const Element &e, std::vector<std::string_view> &out);
  bool FirstText(const Element &e, std::string &out);
  bool FirstLong(const Element &e, int32_t *value);
  const std::vector<std::pair<uint32_t, uint32_t>> &KeysByTag(const DCDkeyDef *table);
  bool FindKeys(const DCDrecord *record);
  int32_t ReadKeys(DCDrecord *record);

  struct SortedKeys {
    const DCDkeyDef *table;
    std::vector<std::pair<uint32_t, uint32_t>> keys;
  };
  std::vector<SortedKeys> sortedTables;
  std::vector<Element> elements;
  std::vector<const Element *> keyElements;
  std::vector<std::string_view> values;
  std::vector<std::string> owned;
  std::string text;
  // One record's keys, and their texts one after another, NUL-ended.
  std::vector<DCDpair> pairs;
  std::string keyTexts;
  std::vector<size_t> textStarts;
};
