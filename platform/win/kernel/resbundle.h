// Resource bundles: the file format of the program's resource libraries
// ("QyMMres.DLL" ...) and of the resources built into the program, written
// by tools/rescomp.py. All numbers little-endian:
//   header (24 bytes): "QYRB", version (16 bits, 1), header size (16 bits,
//     24), file size (32), entry count (32), CRC-32 of the whole file with
//     this field left out (32), reserved (32, 0)
//   directory: per entry type (16), id (16), offset (32), size (32), sorted
//     by type then id, each pair once
//   data: each resource at a 32-bit boundary after the directory.
// A bundle comes from outside: every field is checked before anything is
// used, and a bundle failing any check is refused whole. The version blocks
// inside are checked too, because VerQueryValue reads them without a size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace kernel {

enum class BundleStatus {
  Ok,
  NotFound,     // no such file
  Unreadable,   // not a regular file, too large or a read error
  TooShort,     // shorter than the header
  BadMagic,     // not a bundle
  BadVersion,   // a format this reader does not know
  BadSize,      // header size or file size field differs from the file
  BadChecksum,  // the bytes changed since they were written
  BadEntry,     // the directory is out of order, or an entry points outside
  BadContent,   // a resource that must be well-formed is not (version blocks)
};

struct ResourceEntry {
  WORD type;
  WORD id;
  DWORD offset;
  DWORD size;
};

class ResourceBundle {
 public:
  // A copy of the bytes, checked; null with the reason when they fail.
  static std::shared_ptr<const ResourceBundle> Parse(const void *data, size_t size,
                                                     BundleStatus *status);
  // The same checks over bytes built into the program (aligned to 32 bits,
  // there as long as the process): the bundle points into them, no copy.
  static std::shared_ptr<const ResourceBundle> ParseBuiltIn(const void *data, size_t size,
                                                            BundleStatus *status);
  // The file at path, read whole and checked.
  static std::shared_ptr<const ResourceBundle> Read(const std::string &path, BundleStatus *status);

  // The entry of a type and id, or null.
  const ResourceEntry *Find(WORD type, WORD id) const;
  // Whether the pointer is one of this bundle's entries (a handle check).
  bool Owns(const void *entry) const;
  const BYTE *Data(const ResourceEntry &e) const { return data_ + e.offset; }
  const std::vector<ResourceEntry> &Entries() const { return entries_; }
  const std::string &Path() const { return path_; }

 private:
  static std::shared_ptr<const ResourceBundle> Check(const BYTE *b, size_t size, bool copy,
                                                     BundleStatus &st);
  std::vector<BYTE> bytes_;     // from operator new: the 32-bit boundaries hold in memory
  const BYTE *data_ = nullptr;  // bytes_, or the built-in bytes
  std::vector<ResourceEntry> entries_;
  std::string path_;
};

// Largest bundle file read.
constexpr size_t kMaxBundleBytes = 256u << 20;

// The bundle of a module (the program's own for null), or null when it has
// none; kept alive by the pointer. Defined with the module table.
std::shared_ptr<const ResourceBundle> ModuleBundle(HMODULE module);

// CRC-32 (the zlib polynomial) of bytes, continuing from crc.
uint32_t Crc32(uint32_t crc, const BYTE *data, size_t size);

}  // namespace kernel
