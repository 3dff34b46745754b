// Helpers of the resource tests: the fixture libraries beside the test
// program, a stand-in program folder, and a writer of bundles (so that the
// tests can make damaged ones) independent of the resource compiler.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/lebytes.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/resource.h"

namespace fixture {

// The folder of the test program, where the fixture libraries are built.
inline std::string programFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

inline std::vector<uint8_t> readFile(const std::string &path) {
  std::vector<uint8_t> out;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

inline void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A library loaded for one test, freed with the object.
class Library {
 public:
  explicit Library(const char *name) : h_(LoadLibraryA(name)) {}
  ~Library() {
    if (h_) FreeLibrary(h_);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  HMODULE get() const { return h_; }
  operator HMODULE() const { return h_; }

 private:
  HMODULE h_;
};

// A temporary folder that stands in for the program's folder while the
// object lives; removed with what was written into it.
class ProgramFolder {
 public:
  ProgramFolder() {
    char tmpl[] = "/tmp/qyresXXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
    KernelSetModuleFileName((path_ + "/program").c_str());
  }
  ~ProgramFolder() {
    KernelSetModuleFileName(nullptr);
    for (const std::string &f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  ProgramFolder(const ProgramFolder &) = delete;
  ProgramFolder &operator=(const ProgramFolder &) = delete;
  const std::string &path() const { return path_; }
  std::string put(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string p = path_ + "/" + name;
    writeFile(p, bytes);
    files_.push_back(p);
    return p;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

struct Resource {
  WORD type;
  WORD id;
  std::vector<uint8_t> bytes;
};

// The resources of a bundle's bytes (which must be valid), in order.
inline std::vector<Resource> unpack(const std::vector<uint8_t> &bundle) {
  std::vector<Resource> out;
  auto b = kernel::ResourceBundle::Parse(bundle.data(), bundle.size(), nullptr);
  if (!b) return out;
  for (const kernel::ResourceEntry &e : b->Entries())
    out.push_back({e.type, e.id, std::vector<uint8_t>(b->Data(e), b->Data(e) + e.size)});
  return out;
}

// Header field offsets of the bundle format.
constexpr size_t kHeaderSize = 24, kEntrySize = 12;
constexpr size_t kFileSizeAt = 8, kCountAt = 12, kChecksumAt = 16, kReservedAt = 20;

// Sets the checksum to match the bytes, so that a test reaches the checks
// behind it.
inline void reseal(std::vector<uint8_t> &b) {
  if (b.size() < kHeaderSize) return;
  uint32_t crc = kernel::Crc32(0, b.data(), kChecksumAt);
  crc = kernel::Crc32(crc, b.data() + kReservedAt, b.size() - kReservedAt);
  for (int i = 0; i < 4; ++i) b[kChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bundle of the resources, in the order given (which a valid bundle
// keeps sorted by type and id).
inline std::vector<uint8_t> pack(const std::vector<Resource> &resources) {
  std::vector<uint8_t> b(kHeaderSize + kEntrySize * resources.size(), 0);
  const char magic[4] = {'Q', 'Y', 'R', 'B'};
  std::copy(magic, magic + 4, b.begin());
  b[4] = 1;
  b[6] = kHeaderSize;
  put32(b, kCountAt, static_cast<uint32_t>(resources.size()));
  for (size_t i = 0; i < resources.size(); ++i) {
    while (b.size() % 4) b.push_back(0);
    size_t e = kHeaderSize + kEntrySize * i;
    b[e] = static_cast<uint8_t>(resources[i].type);
    b[e + 1] = static_cast<uint8_t>(resources[i].type >> 8);
    b[e + 2] = static_cast<uint8_t>(resources[i].id);
    b[e + 3] = static_cast<uint8_t>(resources[i].id >> 8);
    put32(b, e + 4, static_cast<uint32_t>(b.size()));
    put32(b, e + 8, static_cast<uint32_t>(resources[i].bytes.size()));
    b.insert(b.end(), resources[i].bytes.begin(), resources[i].bytes.end());
  }
  put32(b, kFileSizeAt, static_cast<uint32_t>(b.size()));
  reseal(b);
  return b;
}

}  // namespace fixture
