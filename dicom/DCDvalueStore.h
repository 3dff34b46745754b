// The values of one directory record: a few (tag, value) entries in tag
// order and their texts, all in one block. A DICOMDIR of a million records
// holds a million of these, so a record costs one allocation for its values
// rather than one per value and one per text.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One stored value: its kind is fixed by the first value stored. A text
// belongs to the store that holds it.
struct DCDkeyValue {
  int32_t valueKind = 0;  // 0 none, 1 text, 2 integer
  int32_t integer = 0;
  const char *text = nullptr;
};

class DCDvalueStore {
 public:
  DCDvalueStore() = default;
  DCDvalueStore(const DCDvalueStore &) = delete;
  DCDvalueStore &operator=(const DCDvalueStore &) = delete;
  ~DCDvalueStore();

  // Room for that many more entries and bytes of text (their NULs
  // included) without another allocation; false when memory runs out.
  bool Reserve(size_t entries, size_t textBytes);
  // No room left over, when no text was handed out yet (the texts move).
  void Compact();
  // Null when the tag has no entry.
  const DCDkeyValue *Find(uint32_t tag) const;
  // The same for the store's owner, who keeps no text seen through it past
  // the next change: texts may still move.
  const DCDkeyValue *Peek(uint32_t tag) const;
  // False, and nothing changes, when the entry holds the other kind, for a
  // null text, or when memory runs out. A text returned before stays valid
  // until its own key is set again, erased, or the store goes.
  bool SetText(uint32_t tag, const char *text);
  bool SetInt(uint32_t tag, int32_t n);
  // The tag's entry, made without a value when it has none; null when
  // memory runs out.
  const DCDkeyValue *Add(uint32_t tag);
  void Erase(uint32_t tag);

  // The bytes of the store's blocks, those outgrown but still in use
  // included.
  size_t Footprint() const;

  // The entries in tag order.
  size_t Size() const;
  uint32_t TagAt(size_t i) const;
  const DCDkeyValue &ValueAt(size_t i) const;

 private:
  struct Block;
  // The entry's index, or where it would go (*found false).
  size_t Position(uint32_t tag, bool *found) const;
  // A block for `entries` entries and `textBytes` free bytes of text, with
  // the current entries copied, and their texts too when none was handed
  // out yet. The old block stays until FreeUnused finds no text in use in it.
  bool Grow(size_t entries, size_t textBytes);
  // A new entry without value at the index; null when memory runs out.
  DCDkeyValue *Insert(size_t at, uint32_t tag);
  void FreeUnused();

  Block *block = nullptr;
};
