// Resource libraries as modules: found by bare name in the program's folder
// only, without regard to case; counted; a missing, truncated or damaged
// bundle refused and reported; every field of the container checked.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform-res/fixture.h"
#include "data/platform-res/fixture_ids.h"

using fixture::Library;
using fixture::ProgramFolder;

namespace {

std::vector<uint8_t> fixtureBytes() {
  return fixture::readFile(fixture::programFolder() + "/Fixture.DLL");
}

// The status of both readings, the copying one and the built-in one, which
// must agree on it and on every entry and byte.
kernel::BundleStatus statusOf(const std::vector<uint8_t> &b) {
  kernel::BundleStatus st, builtInSt;
  auto parsed = kernel::ResourceBundle::Parse(b.data(), b.size(), &st);
  auto builtIn = kernel::ResourceBundle::ParseBuiltIn(b.data(), b.size(), &builtInSt);
  EXPECT_EQ(parsed != nullptr, st == kernel::BundleStatus::Ok);
  EXPECT_EQ(builtInSt, st);
  EXPECT_EQ(builtIn != nullptr, parsed != nullptr);
  if (parsed && builtIn) {
    EXPECT_EQ(builtIn->Entries().size(), parsed->Entries().size());
    for (const kernel::ResourceEntry &e : parsed->Entries()) {
      const kernel::ResourceEntry *f = builtIn->Find(e.type, e.id);
      EXPECT_TRUE(f && f->size == e.size && f->offset == e.offset);
      if (!f) continue;
      // In place, not a copy: the same bytes at the same place of the input.
      EXPECT_EQ(builtIn->Data(*f), b.data() + e.offset);
      EXPECT_NE(parsed->Data(e), b.data() + e.offset);
      EXPECT_EQ(std::memcmp(builtIn->Data(*f), parsed->Data(e), e.size), 0);
    }
  }
  return st;
}

}  // namespace

TEST(ResourceLibrary, LoadsByBareNameFromTheProgramFolder) {
  Library lib("Fixture.DLL");
  ASSERT_NE(lib.get(), nullptr) << GetLastError();
  // Names compare without regard to case, with ".dll" assumed.
  Library lower("fixture.dll"), bare("FIXTURE");
  EXPECT_EQ(lower.get(), lib.get());
  EXPECT_EQ(bare.get(), lib.get());
  EXPECT_EQ(GetModuleHandleA("FiXtUrE.dll"), lib.get());
  char path[4096];
  ASSERT_GT(GetModuleFileNameA(lib, path, sizeof path), 0u);
  EXPECT_EQ(std::string(path), fixture::programFolder() + "/Fixture.DLL");
  EXPECT_EQ(GetProcAddress(lib, "DllMain"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(KernelIsModule(lib));
}

TEST(ResourceLibrary, FreedWhenTheLastUserLetsGo) {
  HMODULE a = LoadLibraryA("Fixture2.DLL");
  HMODULE b = LoadLibraryA("Fixture2.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(FindResourceA(b, MAKEINTRESOURCE(IDI_PICTURE + 1), RT_GROUP_ICON), nullptr);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_FALSE(KernelIsModule(b));
  EXPECT_EQ(GetModuleHandleA("Fixture2.DLL"), nullptr);
  EXPECT_EQ(FindResourceA(b, MAKEINTRESOURCE(IDI_PICTURE + 1), RT_GROUP_ICON), nullptr);
}

TEST(ResourceLibrary, MissingIsReported) {
  EXPECT_EQ(LoadLibraryA("NoSuchRes.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // A bare name never comes from the working folder or a search path.
  ProgramFolder empty;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(fixture::programFolder().c_str()), 0);
  EXPECT_EQ(LoadLibraryA("Fixture.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Nor does a bare name of another kind: it is the dynamic loader's, which
  // never looks in the working folder, whatever the file holds.
  empty.put("Stray.res", fixtureBytes());
  ASSERT_EQ(chdir(empty.path().c_str()), 0);
  EXPECT_EQ(LoadLibraryA("Stray.res"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  Library relative("./Stray.res");
  EXPECT_NE(relative.get(), nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  // A path names the file itself.
  Library byPath((fixture::programFolder() + "/Fixture.DLL").c_str());
  EXPECT_NE(byPath.get(), nullptr);
}

TEST(ResourceLibrary, TruncatedOrDamagedIsRefusedAndReported) {
  std::vector<uint8_t> good = fixtureBytes();
  ASSERT_GT(good.size(), 1000u);
  ProgramFolder folder;
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> elf = fixture::readFile("/proc/self/exe");
  elf.resize(4096);
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  std::vector<Case> cases = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
      {"truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"truncated in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"one bit flipped", flipped},
      {"an ELF file by that name", elf},
  };
  for (const Case &c : cases) {
    folder.put("Broken.DLL", c.bytes);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("Broken.DLL"), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << c.what;
  }
  folder.put("Good.DLL", good);
  Library ok("good.dll");
  EXPECT_NE(ok.get(), nullptr);
  // Missing and unreadable are told apart from damaged.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("Missing.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  const std::string fifo = folder.path() + "/Pipe.DLL";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("Pipe.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  unlink(fifo.c_str());
}

// The checksum is the resource compiler's (CRC-32 as zlib and Python's
// zlib.crc32 give it), also when a buffer is summed in parts.
TEST(ResourceBundleFormat, ChecksumIsTheStandardCrc32) {
  const BYTE check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(kernel::Crc32(0, check, sizeof check), 0xCBF43926u);
  EXPECT_EQ(kernel::Crc32(kernel::Crc32(0, check, 4), check + 4, sizeof check - 4), 0xCBF43926u);
  EXPECT_EQ(kernel::Crc32(0, nullptr, 0), 0u);
}

TEST(ResourceBundleFormat, EveryHeaderFieldIsChecked) {
  const std::vector<uint8_t> good = fixtureBytes();
  ASSERT_EQ(statusOf(good), kernel::BundleStatus::Ok);
  using S = kernel::BundleStatus;
  struct Case {
    size_t at;
    uint8_t value;
    S expected;
  };
  const Case cases[] = {
      {0, 'q', S::BadMagic},  {3, 'C', S::BadMagic},  {4, 2, S::BadVersion}, {5, 1, S::BadVersion},
      {6, 25, S::BadSize},    {6, 23, S::BadSize},    {8, 0, S::BadSize},    {11, 0x80, S::BadSize},
      {13, 0xFF, S::BadSize}, {15, 0x10, S::BadSize}, {20, 1, S::BadSize},   {23, 0x80, S::BadSize},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = good;
    b[c.at] = c.value;
    fixture::reseal(b);
    EXPECT_EQ(statusOf(b), c.expected) << "byte " << c.at;
  }
  // The checksum covers every byte but its own; a flip anywhere is found.
  for (size_t i = 0; i < good.size(); i += 7) {
    if (i >= fixture::kChecksumAt && i < fixture::kReservedAt) continue;
    std::vector<uint8_t> b = good;
    b[i] ^= 0x01;
    EXPECT_NE(statusOf(b), S::Ok) << "byte " << i;
  }
  // Every shorter file.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(kernel::ResourceBundle::Parse(good.data(), n, nullptr), nullptr) << n;
}

TEST(ResourceBundleFormat, EveryEntryFieldIsChecked) {
  const std::vector<fixture::Resource> res = {
      {2, 10, std::vector<uint8_t>(8, 1)},
      {2, 11, std::vector<uint8_t>(5, 2)},
      {6, 1, std::vector<uint8_t>(32, 0)},
  };
  const std::vector<uint8_t> good = fixture::pack(res);
  ASSERT_EQ(statusOf(good), kernel::BundleStatus::Ok);
  const size_t dirEnd = fixture::kHeaderSize + fixture::kEntrySize * res.size();
  const uint32_t size = static_cast<uint32_t>(good.size());
  struct Case {
    const char *what;
    size_t entry, field;  // field: 0 type, 2 id, 4 offset, 8 size
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {
      {"type 0", 0, 0, 0, 2},
      {"id 0", 1, 2, 0, 2},
      {"same id twice", 1, 2, 10, 2},
      {"out of order", 0, 2, 12, 2},
      {"type out of order", 2, 0, 1, 2},
      {"offset inside the directory", 0, 4, static_cast<uint32_t>(dirEnd - 4), 4},
      {"offset in the header", 0, 4, 0, 4},
      {"offset not on a 32-bit boundary", 1, 4, static_cast<uint32_t>(dirEnd + 2), 4},
      {"offset at the end with a size", 2, 4, size, 4},
      {"offset past the end", 2, 4, 0xFFFFFFFC, 4},
      {"size past the end", 2, 8, 33, 4},
      {"size wrapping around", 0, 8, 0xFFFFFFFF, 4},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = good;
    size_t at = fixture::kHeaderSize + fixture::kEntrySize * c.entry + c.field;
    for (int i = 0; i < c.bytes; ++i) b[at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    fixture::reseal(b);
    EXPECT_EQ(statusOf(b), kernel::BundleStatus::BadEntry) << c.what;
  }
  // An entry count larger than the file.
  std::vector<uint8_t> b = good;
  fixture::put32(b, fixture::kCountAt, 0x15555555);
  fixture::reseal(b);
  EXPECT_EQ(statusOf(b), kernel::BundleStatus::BadSize);
}

TEST(ResourceBundleFormat, DamagedVersionBlockRefusesTheBundle) {
  // VerQueryValue reads a version block by its own lengths, so a block that
  // claims more than its resource holds is refused with the bundle.
  auto res = fixture::unpack(fixtureBytes());
  for (fixture::Resource &r : res)
    if (r.type == RESOURCE_TYPE_VERSION)
      le::set16(r.bytes.data(), static_cast<uint16_t>(le::get16(r.bytes.data()) + 4));
  EXPECT_EQ(statusOf(fixture::pack(res)), kernel::BundleStatus::BadContent);
}

TEST(ResourceLibrary, TheSevenLibrariesLoadBesideTheProgram) {
  KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
  for (const char *name : {"QyMMres.DLL", "QyUIres.DLL", "SLres.DLL", "GRextRes.DLL", "MMres.DLL",
                           "RPres.DLL", "MMres2.DLL"}) {
    HMODULE m = LoadLibraryA(name);
    EXPECT_NE(m, nullptr) << name << " " << GetLastError();
    if (m) FreeLibrary(m);
  }
  KernelSetModuleFileName(nullptr);
}
