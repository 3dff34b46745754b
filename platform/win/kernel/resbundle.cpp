/*
 * Checks the bytes of a resource bundle and finds entries in them. Read loads a file and passes it
 * to Parse; Parse and ParseBuiltIn both lead to Check, differing only in whether the bytes are
 * copied. Check tests the header, then walks the directory, and hands out a bundle only when every
 * entry passes. Find and Data test nothing again: they rely on the order and bounds established
 * there.
 */
#include "platform/win/kernel/resbundle.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <zlib.h>

#include "platform/win/kernel/lebytes.h"
#include "platform/win/kernel/regularfile.h"
#include "platform/win/kernel/resource.h"
#include "platform/win/kernel/version.h"

namespace kernel {

namespace {

constexpr BYTE kMagic[4] = {'Q', 'Y', 'R', 'B'};
constexpr WORD kFormatVersion = 1;
constexpr size_t kHeaderSize = 24;
constexpr size_t kEntrySize = 12;
constexpr size_t kAlign = 4;
// Header fields by offset.
constexpr size_t kVersionAt = 4, kHeaderSizeAt = 6, kFileSizeAt = 8, kCountAt = 12,
                 kChecksumAt = 16, kReservedAt = 20;

using le::get16;
using le::get32;

// The length test comes first because the reads after it need a full header.
BundleStatus checkHeader(const BYTE *b, size_t size) {
  if (size < kHeaderSize) return BundleStatus::TooShort;
  if (memcmp(b, kMagic, sizeof kMagic) != 0) return BundleStatus::BadMagic;
  if (get16(b + kVersionAt) != kFormatVersion) return BundleStatus::BadVersion;
  if (get16(b + kHeaderSizeAt) != kHeaderSize || get32(b + kFileSizeAt) != size ||
      get32(b + kReservedAt) != 0)
    return BundleStatus::BadSize;
  // Computed in 64 bits, since a large count times 12 would wrap in 32. A count of 2 ends the
  // directory at 24 + 24 = 48.
  uint64_t directoryEnd = kHeaderSize + uint64_t{get32(b + kCountAt)} * kEntrySize;
  if (directoryEnd > size) return BundleStatus::BadSize;
  // The checksum cannot cover itself: bytes 0 to 15 are summed, 16 to 19 skipped, and the sum
  // carried on from 20.
  uint32_t crc = Crc32(0, b, kChecksumAt);
  crc = Crc32(crc, b + kReservedAt, size - kReservedAt);
  if (crc != get32(b + kChecksumAt)) return BundleStatus::BadChecksum;
  return BundleStatus::Ok;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const BYTE *data, size_t size) {
  // zlib's: the same checksum the resource compiler writes, many bytes a
  // step (the program's own bundle is checked at every start).
  while (size > 0) {
    // zlib takes the length as a uInt, so a larger size goes in several parts.
    const uInt part = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
    crc = static_cast<uint32_t>(::crc32(crc, data, part));
    data += part;
    size -= part;
  }
  return crc;
}

std::shared_ptr<const ResourceBundle> ResourceBundle::Parse(const void *data, size_t size,
                                                            BundleStatus *status) {
  BundleStatus dummy;
  return Check(static_cast<const BYTE *>(data), size, true, status ? *status : dummy);
}

std::shared_ptr<const ResourceBundle> ResourceBundle::ParseBuiltIn(const void *data, size_t size,
                                                                   BundleStatus *status) {
  BundleStatus dummy;
  return Check(static_cast<const BYTE *>(data), size, false, status ? *status : dummy);
}

std::shared_ptr<const ResourceBundle> ResourceBundle::Check(const BYTE *b, size_t size, bool copy,
                                                            BundleStatus &st) {
  // A null pointer with size 0 passes on to checkHeader, which reports the same status without
  // reading.
  if (!b && size) {
    st = BundleStatus::TooShort;
    return nullptr;
  }
  st = checkHeader(b, size);
  if (st != BundleStatus::Ok) return nullptr;
  auto bundle = std::shared_ptr<ResourceBundle>(new (std::nothrow) ResourceBundle());
  if (!bundle) {
    st = BundleStatus::Unreadable;
    return nullptr;
  }
  DWORD count = get32(b + kCountAt);
  size_t directoryEnd = kHeaderSize + size_t{count} * kEntrySize;
  try {
    if (copy) bundle->bytes_.assign(b, b + size);
    // checkHeader has shown that the directory fits in size, so a false count cannot ask for huge
    // memory. With the room reserved, push_back below does not allocate outside the try.
    bundle->entries_.reserve(count);
  } catch (const std::bad_alloc &) {
    st = BundleStatus::Unreadable;
    return nullptr;
  }
  bundle->data_ = copy ? bundle->bytes_.data() : b;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE *p = b + kHeaderSize + size_t{i} * kEntrySize;
    ResourceEntry e{get16(p), get16(p + 2), get32(p + 4), get32(p + 8)};
    // Strictly less, so duplicates fail too: after type 2, id 5, another 2, 5 is refused and 2, 6
    // passes.
    bool ordered =
        i == 0 || std::make_pair(bundle->entries_.back().type, bundle->entries_.back().id) <
                      std::make_pair(e.type, e.id);
    // Number 0 is refused because ResourceOrdinal uses it for "no such name". The end is summed in
    // 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32.
    if (!ordered || e.type == 0 || e.id == 0 || e.offset < directoryEnd || e.offset % kAlign != 0 ||
        uint64_t{e.offset} + e.size > size) {
      st = BundleStatus::BadEntry;
      return nullptr;
    }
    // Must follow the bounds test, as the version check is given e.size bytes at that offset.
    if (e.type == RESOURCE_TYPE_VERSION &&
        !VersionBlockWellFormed(bundle->data_ + e.offset, e.size)) {
      st = BundleStatus::BadContent;
      return nullptr;
    }
    bundle->entries_.push_back(e);
  }
  return bundle;
}

std::shared_ptr<const ResourceBundle> ResourceBundle::Read(const std::string &path,
                                                           BundleStatus *status) {
  BundleStatus dummy;
  BundleStatus &st = status ? *status : dummy;
  std::string bytes;
  switch (ReadRegularFile(path.c_str(), kMaxBundleBytes, bytes)) {
    case RegularFileStatus::Ok:
      break;
    case RegularFileStatus::NotFound:
      st = BundleStatus::NotFound;
      return nullptr;
    default:
      st = BundleStatus::Unreadable;
      return nullptr;
  }
  // Parse copies, so the bundle does not depend on the local string.
  auto parsed = Parse(bytes.data(), bytes.size(), &st);
  if (!parsed) return nullptr;
  // Parse made the only reference; the path is set before anyone sees it.
  std::const_pointer_cast<ResourceBundle>(parsed)->path_ = path;
  return parsed;
}

const ResourceEntry *ResourceBundle::Find(WORD type, WORD id) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(type, id),
                             [](const ResourceEntry &e, const std::pair<WORD, WORD> &k) {
                               return std::make_pair(e.type, e.id) < k;
                             });
  // The search stops at the first entry not below the key, which may be another one: with ids 1
  // and 5 of a type, looking for 3 stops at 5.
  if (it == entries_.end() || it->type != type || it->id != id) return nullptr;
  return &*it;
}

// Compares addresses as integers and never reads through the pointer, so any value may be passed.
// The remainder refuses an address inside an entry: with 12-byte entries, 12 bytes in is accepted
// and 16 is not. Without entries, first equals end and nothing matches.
bool ResourceBundle::Owns(const void *entry) const {
  auto p = reinterpret_cast<uintptr_t>(entry);
  auto first = reinterpret_cast<uintptr_t>(entries_.data());
  auto end = reinterpret_cast<uintptr_t>(entries_.data() + entries_.size());
  return p >= first && p < end && (p - first) % sizeof(ResourceEntry) == 0;
}

}  // namespace kernel
