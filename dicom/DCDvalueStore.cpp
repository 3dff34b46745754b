#include "dicom/DCDvalueStore.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

// Entries, then their tags, then the texts. A block outgrown after a text
// was handed out stays behind (`older`) as long as one of its texts is in
// use; before that, texts move with the entries.
struct DCDvalueStore::Block {
  Block *older;
  uint32_t count, capacity;
  uint32_t textUsed;
  // A text was handed out: from then on texts no longer move.
  uint32_t textCapacity : 31, lent : 1;

  DCDkeyValue *Values() { return reinterpret_cast<DCDkeyValue *>(this + 1); }
  uint32_t *Tags() { return reinterpret_cast<uint32_t *>(Values() + capacity); }
  char *Text() { return reinterpret_cast<char *>(Tags() + capacity); }
  bool Holds(const char *p) { return p >= Text() && p < Text() + textCapacity; }

  static size_t Bytes(size_t capacity, size_t textCapacity) {
    return sizeof(Block) + capacity * (sizeof(DCDkeyValue) + sizeof(uint32_t)) + textCapacity;
  }

  static Block *Make(size_t capacity, size_t textCapacity) {
    if (capacity > UINT32_MAX / 2 || textCapacity > UINT32_MAX / 2) return nullptr;
    auto *b = static_cast<Block *>(malloc(Bytes(capacity, textCapacity)));
    if (!b) return nullptr;
    b->older = nullptr;
    b->count = 0;
    b->capacity = uint32_t(capacity);
    b->textUsed = 0;
    b->textCapacity = uint32_t(textCapacity);
    b->lent = 0;
    return b;
  }
};

DCDvalueStore::~DCDvalueStore() {
  while (block) {
    Block *older = block->older;
    free(block);
    block = older;
  }
}

size_t DCDvalueStore::Footprint() const {
  size_t n = 0;
  for (const Block *b = block; b; b = b->older) n += Block::Bytes(b->capacity, b->textCapacity);
  return n;
}

size_t DCDvalueStore::Size() const { return block ? block->count : 0; }
uint32_t DCDvalueStore::TagAt(size_t i) const { return block->Tags()[i]; }

const DCDkeyValue &DCDvalueStore::ValueAt(size_t i) const {
  const DCDkeyValue &v = block->Values()[i];
  if (v.valueKind == 1 && !block->lent) block->lent = 1;  // written once: reads stay reads
  return v;
}

size_t DCDvalueStore::Position(uint32_t tag, bool *found) const {
  *found = false;
  if (!block) return 0;
  // A record has a few keys: a scan is as fast as a search.
  const uint32_t *tags = block->Tags();
  size_t i = 0;
  while (i < block->count && tags[i] < tag) ++i;
  *found = i < block->count && tags[i] == tag;
  return i;
}

const DCDkeyValue *DCDvalueStore::Find(uint32_t tag) const {
  bool found;
  const size_t i = Position(tag, &found);
  return found ? &ValueAt(i) : nullptr;
}

const DCDkeyValue *DCDvalueStore::Peek(uint32_t tag) const {
  bool found;
  const size_t i = Position(tag, &found);
  return found ? &block->Values()[i] : nullptr;
}

bool DCDvalueStore::Grow(size_t entries, size_t textBytes) {
  const size_t count = block ? block->count : 0;
  size_t live = 0;
  for (size_t i = 0; i < count; ++i)
    if (block->Values()[i].valueKind == 1) live += strlen(block->Values()[i].text) + 1;
  // Texts nobody was given yet move along; else they stay where they are.
  const bool move = !block || !block->lent;
  Block *b = Block::Make(entries, textBytes + (move ? live : 0));
  if (!b) return false;
  if (block) {
    memcpy(b->Values(), block->Values(), count * sizeof(DCDkeyValue));
    memcpy(b->Tags(), block->Tags(), count * sizeof(uint32_t));
    b->count = uint32_t(count);
    if (move) {
      for (size_t i = 0; i < count; ++i) {
        DCDkeyValue &v = b->Values()[i];
        if (v.valueKind != 1) continue;
        const size_t n = strlen(v.text) + 1;
        char *to = b->Text() + b->textUsed;
        memcpy(to, v.text, n);
        v.text = to;
        b->textUsed += uint32_t(n);
      }
    }
    b->older = block;
    b->lent = block->lent;
  }
  block = b;
  return true;
}

void DCDvalueStore::FreeUnused() {
  if (!block) return;
  for (Block **link = &block->older; *link;) {
    Block *b = *link;
    bool used = false;
    for (size_t i = 0; i < block->count && !used; ++i) {
      const DCDkeyValue &v = block->Values()[i];
      used = v.valueKind == 1 && b->Holds(v.text);
    }
    if (used) {
      link = &b->older;
    } else {
      *link = b->older;
      free(b);
    }
  }
}

bool DCDvalueStore::Reserve(size_t entries, size_t textBytes) {
  const size_t count = block ? block->count : 0;
  if (block && count + entries <= block->capacity &&
      textBytes <= block->textCapacity - block->textUsed)
    return true;
  if (!Grow(count + entries, textBytes)) return false;
  FreeUnused();
  return true;
}

// The entries of a block that must hold one more (when `entry`): they
// double.
static size_t grownCapacity(size_t count, size_t capacity, bool entry) {
  return count + entry <= capacity ? capacity : std::max<size_t>(4, capacity * 2);
}

DCDkeyValue *DCDvalueStore::Insert(size_t at, uint32_t tag) {
  if (!block || block->count == block->capacity) {
    const size_t count = block ? block->count : 0;
    if (!Grow(grownCapacity(count, block ? block->capacity : 0, true),
              block ? block->textCapacity - block->textUsed : 0))
      return nullptr;
    FreeUnused();
  }
  DCDkeyValue *values = block->Values();
  uint32_t *tags = block->Tags();
  const size_t after = block->count - at;
  memmove(values + at + 1, values + at, after * sizeof(DCDkeyValue));
  memmove(tags + at + 1, tags + at, after * sizeof(uint32_t));
  ++block->count;
  tags[at] = tag;
  values[at] = DCDkeyValue();
  return &values[at];
}

bool DCDvalueStore::SetText(uint32_t tag, const char *text) {
  if (!text) return false;
  bool found;
  size_t i = Position(tag, &found);
  const size_t n = strlen(text) + 1;
  if (found) {
    DCDkeyValue &v = block->Values()[i];
    if (v.valueKind == 2) return false;
    // In its own place when it fits (text may be a part of the old one).
    if (v.valueKind == 1 && strlen(v.text) + 1 >= n) {
      memmove(const_cast<char *>(v.text), text, n);
      return true;
    }
  }
  bool grew = false;
  const size_t room = block ? block->textCapacity - block->textUsed : 0;
  if (!block || block->count + !found > block->capacity || n > room) {
    const size_t count = block ? block->count : 0;
    const size_t capacity = grownCapacity(count, block ? block->capacity : 0, !found);
    // Without a reservation texts come one by one: room for half as much
    // again as they take.
    const size_t live = block ? block->textUsed : 0;
    if (!Grow(capacity, n <= room ? room : n + (live + n) / 2)) return false;
    grew = true;
  }
  // text may lie in an older block: such blocks go only once it is copied.
  char *to = block->Text() + block->textUsed;
  memcpy(to, text, n);
  block->textUsed += uint32_t(n);
  DCDkeyValue *v = found ? &block->Values()[i] : Insert(i, tag);  // room made above
  v->valueKind = 1;
  v->text = to;
  if (grew || found) FreeUnused();
  return true;
}

bool DCDvalueStore::SetInt(uint32_t tag, int32_t n) {
  bool found;
  const size_t i = Position(tag, &found);
  if (found) {
    DCDkeyValue &v = block->Values()[i];
    if (v.valueKind == 1) return false;
    v.valueKind = 2;
    v.integer = n;
    return true;
  }
  DCDkeyValue *v = Insert(i, tag);
  if (!v) return false;
  v->valueKind = 2;
  v->integer = n;
  return true;
}

const DCDkeyValue *DCDvalueStore::Add(uint32_t tag) {
  bool found;
  size_t i = Position(tag, &found);
  return found ? &ValueAt(i) : Insert(i, tag);
}

void DCDvalueStore::Compact() {
  if (!block || block->lent ||
      (block->count == block->capacity && block->textUsed == block->textCapacity))
    return;
  if (Grow(block->count, 0)) FreeUnused();
}

void DCDvalueStore::Erase(uint32_t tag) {
  bool found;
  const size_t i = Position(tag, &found);
  if (!found) return;
  DCDkeyValue *values = block->Values();
  uint32_t *tags = block->Tags();
  const size_t after = block->count - i - 1;
  memmove(values + i, values + i + 1, after * sizeof(DCDkeyValue));
  memmove(tags + i, tags + i + 1, after * sizeof(uint32_t));
  --block->count;
  FreeUnused();
}
