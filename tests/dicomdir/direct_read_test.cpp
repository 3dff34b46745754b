// A DICOMDIR read without keeping its items makes its plain records straight
// from the items' bytes. Every DICOMDIR the tests make (generated, sample,
// presentation, damaged, hostile, deep and byte-mutated ones, implicit VR
// and big endian among them) loads into the very same tree, with the same
// flags and messages, as when every record goes through the dataset tree.
#include <gtest/gtest.h>

#include <ftw.h>

#include <set>
#include <string>
#include <vector>

#include "dcd_fixture.h"
#include "support/dicomdir_media.h"
#include "support/hostile_media.h"

using namespace dcdtest;

namespace {

const char kDirectGenerator[] = QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py";

// What a load leaves: its status, flags and message, the whole tree's dump,
// and what the dump does not show of each record.
void describeDirect(DCDrecord *r, std::string &out) {
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) {
    out += std::string(c->GetLevelName()) + " key=" + keyOf(c);
    if (auto *inst = dynamic_cast<DCDinstanceRecord *>(c))
      out += inst->fileIdRefused ? " refused" : "";
    if (auto *patient = dynamic_cast<DCDpatientRecord *>(c)) {
      const char *raw = patient->GetNameForFile();
      out += std::string(" raw=") + (raw ? raw : "<null>");
    }
    const DCDvalueStore &values = c->GetKeyValues();
    for (size_t i = 0; i < values.Size(); ++i)
      out +=
          " " + std::to_string(values.TagAt(i)) + ":" + std::to_string(values.ValueAt(i).valueKind);
    out += "\n";
    describeDirect(c, out);
  }
}

struct DirectLoad {
  std::string text;
  size_t direct = 0;
};

DirectLoad loadDirectOr(const std::string &folder, bool direct) {
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(folder.c_str());
  dd->SetMaxEditableSize(0);  // read without items, as a large file is
  dd->SetDirectItemRead(direct);
  const int32_t status = dd->Load();
  DirectLoad l;
  l.direct = dd->GetRecordsReadDirect();
  char *dump = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&dump, &size);
  // The records' dump: the root's own values come from the file the same
  // way on both paths (but a generated instance UID, which may differ).
  for (DCDrecord *c = dd->GetFirstChild(); c; c = c->GetNextSibling()) c->Dump(f);
  fclose(f);
  l.text = "status " + std::to_string(status) + "\nmessage " + dd->GetLastMessage() + "\ncut " +
           std::to_string(dd->WasCutShort()) + " deep " + std::to_string(dd->WasTooDeep()) +
           " damagedAt " + std::to_string(dd->GetDamagedAt()) + " leftOut " +
           std::to_string(dd->GetRecordsLeftOut()) + " damaged " +
           std::to_string(dd->WasDamagedDicomdir()) + " digest " +
           std::to_string(dd->DigestMismatched()) + " readOnly " +
           std::to_string(dd->IsReadOnlyForSize()) + "\n" + std::string(dump, size);
  free(dump);
  describeDirect(dd.get(), l.text);
  return l;
}

// Both paths on one folder: the same text; how many records came direct.
size_t expectSameDirect(const std::string &folder) {
  SCOPED_TRACE(folder);
  const DirectLoad tree = loadDirectOr(folder, false);
  const DirectLoad direct = loadDirectOr(folder, true);
  EXPECT_EQ(tree.direct, 0u);
  EXPECT_EQ(direct.text, tree.text);
  return direct.direct;
}

std::set<std::string> *g_directFound = nullptr;
int collectDirect(const char *path, const struct stat *, int type, struct FTW *ftw) {
  std::string name = path + ftw->base;
  for (char &c : name) c = char(toupper(static_cast<unsigned char>(c)));
  if (type == FTW_F && name == "DICOMDIR")
    g_directFound->insert(std::string(path, size_t(ftw->base)));
  return 0;
}

// The folders below root that hold a DICOMDIR (of any case).
std::set<std::string> directFolders(const std::string &root) {
  std::set<std::string> found;
  g_directFound = &found;
  nftw(root.c_str(), collectDirect, 16, FTW_PHYS);
  g_directFound = nullptr;
  return found;
}

std::string generateDirect(const TempDir &dir, const std::string &name,
                           const std::string &arguments) {
  mkdir((dir / name).c_str(), 0755);
  int rc = -1;
  run("/usr/bin/python3 '" + std::string(kDirectGenerator) + "' '" + (dir / name) + "/DICOMDIR' " +
          arguments + " >/dev/null 2>&1",
      &rc);
  return rc == 0 ? dir / name : std::string();
}

// An explicit VR little endian element as given: no padding added.
std::string element(uint32_t tag, const char *vr, const std::string &value) {
  std::string e;
  auto put16 = [&e](uint32_t v) { e += char(v & 0xFF), e += char((v >> 8) & 0xFF); };
  put16(tag >> 16);
  put16(tag & 0xFFFF);
  e += vr;
  static const std::set<std::string> kLong = {"OB", "OW", "OF", "SQ", "UT", "UN", "UC",
                                              "UR", "OD", "OL", "OV", "SV", "UV"};
  if (kLong.count(vr)) {
    put16(0);
    put16(uint32_t(value.size()) & 0xFFFF);
    put16(uint32_t(value.size()) >> 16);
  } else {
    put16(uint32_t(value.size()));
  }
  return e + value;
}

std::string le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// A DICOMDIR of the items' bodies, every offset left out (records placed
// by file order).
std::string handMadeDicomdir(const std::vector<std::string> &bodies) {
  const std::string meta = element(0x00020001, "OB", std::string("\0\1", 2)) +
                           element(0x00020002, "UI", "1.2.840.10008.1.3.10") +
                           element(0x00020003, "UI", "1.2.3.4.5.6") +
                           element(0x00020010, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
  std::string file = std::string(128, '\0') + "DICM" +
                     element(0x00020000, "UL", le(uint32_t(meta.size()), 4)) + meta +
                     element(0x00041130, "CS", "HANDMADE") + element(0x00041220, "SQ", "");
  file.resize(file.size() - 4);
  file += le(0xFFFFFFFFu, 4);
  for (const std::string &b : bodies) file += le(0xE000FFFEu, 4) + le(uint32_t(b.size()), 4) + b;
  return file + le(0xE0DDFFFEu, 4) + le(0, 4);
}

}  // namespace

// Records that each hold one of the reading rules' cases: alternate tags,
// values without a value, signed and text integers, NULs, values the reader
// cuts, unordered and repeated tags, type texts with padding, multibyte and
// escaped names, whole-text VRs, keys of a VR read another way.
TEST(DCDdirectRead, HandMadeRecordsLoadAsThroughTheTree) {
  const std::string image = element(0x00041430, "CS", "IMAGE ");
  const std::string instance = element(0x00041511, "UI", "1.2.3.9");
  struct Case {
    std::string body;
    bool direct;
  };
  const Case cases[] = {
      {element(0x00041430, "CS", "PATIENT ") + element(0x00080005, "CS", "\\ISO 2022 IR 87") +
           element(0x00100010, "PN", "\x1b$B\x30\x5c\x1b(B^X\\Y") +
           element(0x00100020, "LO", "P1 "),
       true},
      {element(0x00041430, "CS", "STUDY") + element(0x00081030, "UT", "whole\\text  ") +
           element(0x0020000D, "UI", "1.2.3") + element(0x00200010, "LT", "a\\b  "),
       true},
      {element(0x00041430, "CS", " SERIES\0") + element(0x00080060, "CS", "CT\\MR ") +
           element(0x0020000E, "UI", "1.2.3.4") + element(0x00200011, "IS", " +12 "),
       true},
      {image + element(0x00041500, "CS", "A\\B ") + element(0x00080018, "UI", "1.2.3.1"), true},
      {image + element(0x00041511, "UI", "") + element(0x00080018, "UI", "1.2.3.2"), true},
      {image + instance + element(0x00200013, "SS", le(0xFFFE, 2)), true},
      {image + instance + element(0x00280008, "UL", le(0xFFFFFFFFu, 4)) +
           element(0x00280010, "SL", le(uint32_t(-5), 4)) +
           element(0x00280011, "US", le(0xFFFF, 2)),
       true},
      {image + instance + element(0x00200013, "IS", "abc"), true},
      {image + instance + element(0x00200013, "IS", "99999999999 "), true},
      {image + element(0x00041500, "CS", std::string("AB\0C", 4)) + instance, true},
      {image + element(0x00041500, "CS", std::string("ABC\0", 4)) + instance, true},
      {image + element(0x00041500, "CS", std::string("A\\\0\\B ", 6)) + instance, true},
      {image + instance + element(0x00080023, "DA", "202001012020010120200101202001"), false},
      {image + element(0x00200013, "IS", "5") + instance, false},
      {image + instance + element(0x00200013, "IS", "7") + element(0x00200013, "IS", "8"), false},
      {image + element(0x00041511, "US", le(7, 2)), false},
      {image + instance + element(0x00200013, "FD", std::string(8, '\x40')), false},
      {image + instance + element(0x00091010, "SQ", ""), false},
      {element(0x00041430, "CS", "PRIVATE") + instance, false},
  };
  std::vector<std::string> bodies;
  size_t expected = 0;
  for (const Case &c : cases) {
    bodies.push_back(c.body);
    expected += c.direct;
  }
  TempDir dir;
  writeAll(dir / "DICOMDIR", [&] {
    const std::string f = handMadeDicomdir(bodies);
    return std::vector<char>(f.begin(), f.end());
  }());
  EXPECT_EQ(expectSameDirect(dir.path), expected);
}

TEST(DCDdirectRead, EveryTestMediumLoadsAsThroughTheTree) {
  TempDir dir;
  std::vector<std::string> folders;
  for (const char *args :
       {"tree 3 2 2 3", "tree 2 1 1 1", "chain 20", "chain 20 IMAGE", "chain 20 STUDY"}) {
    const std::string f =
        generateDirect(dir, std::string("gen") + std::to_string(folders.size()), args);
    ASSERT_FALSE(f.empty()) << args;
    folders.push_back(f);
  }
  const std::string seeds = QY_SOURCE_DIR "/tests/fuzz/seeds/dicomdir";
  for (const char *seed : {"DICOMDIR", "DICOMDIR-presentation"}) {
    const std::string f = dir / (std::string("seed-") + seed);
    mkdir(f.c_str(), 0755);
    writeAll(f + "/DICOMDIR", readAll(seeds + "/" + seed));
    folders.push_back(f);
  }
  std::vector<std::string> roots;
  if (haveSamples()) roots.push_back(kSamples);
  const testsupport::DicomdirMedia &media = testsupport::dicomdirMedia();
  if (!media.root.empty()) roots.push_back(media.root);
  const testsupport::HostileMedia &hostile = testsupport::hostileMedia();
  if (!hostile.root.empty()) roots.push_back(hostile.root);
  TempDir states;
  for (const auto &m : makeStateMedia(states)) roots.push_back(m.second.folder);
  for (const std::string &root : roots)
    for (const std::string &f : directFolders(root)) folders.push_back(f);

  size_t direct = 0;
  for (const std::string &f : folders) direct += expectSameDirect(f);
  // The generated trees alone make 4 + 2 * 25 + 4 + 20 + ... records; most
  // of everything comes direct.
  EXPECT_GT(direct, 100u);
}

// The values of a record read direct take one block of their size: never
// more room than the same record read through the tree (set one by one, a
// block grew for each key and kept half its text room spare).
TEST(DCDdirectRead, RecordsTakeNoMoreRoomThanThroughTheTree) {
  TempDir dir;
  const std::string folder = generateDirect(dir, "gen", "tree 3 2 2 3");
  ASSERT_FALSE(folder.empty());
  std::vector<size_t> bytes[2];
  for (bool direct : {false, true}) {
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(folder.c_str());
    dd->SetMaxEditableSize(0);
    dd->SetDirectItemRead(direct);
    ASSERT_EQ(dd->Load(), DCOD_OK);
    std::vector<size_t> &out = bytes[direct];
    auto walk = [&out](DCDrecord *parent, auto &self) -> void {
      for (DCDrecord *c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        out.push_back(c->GetKeyValues().Footprint());
        self(c, self);
      }
    };
    walk(dd.get(), walk);
  }
  ASSERT_EQ(bytes[1].size(), bytes[0].size());
  ASSERT_GT(bytes[0].size(), 50u);
  for (size_t i = 0; i < bytes[0].size(); ++i)
    EXPECT_LE(bytes[1][i], bytes[0][i]) << "record " << i;
}

// Every byte of a small file set's records changed in turn (to a NUL, a
// space, a backslash, all bits set, one bit flipped): tags, VRs, lengths,
// offsets, record types and values read as the tree reads them, or go the
// tree's way.
TEST(DCDdirectRead, MutatedRecordsLoadAsThroughTheTree) {
  TempDir dir;
  const std::string base = generateDirect(dir, "base", "tree 1 1 1 2");
  ASSERT_FALSE(base.empty());
  const std::vector<char> original = readAll(base + "/DICOMDIR");
  // The records begin after the File Meta and the four elements before the
  // sequence: at the offset of the first record.
  const size_t first = 356;
  ASSERT_GT(original.size(), first + 100);
  const std::string folder = dir / "mutated";
  mkdir(folder.c_str(), 0755);
  size_t direct = 0;
  for (size_t at = first - 12; at < original.size(); ++at) {
    for (unsigned char value : {0x00, 0x20, 0x5C, 0xFF, 0x01}) {
      std::vector<char> bytes = original;
      bytes[at] = char(value == 0x01 ? bytes[at] ^ 0x01 : value);
      if (bytes == original) continue;
      writeAll(folder + "/DICOMDIR", bytes);
      direct += expectSameDirect(folder);
      if (HasFailure()) {
        ADD_FAILURE() << "byte " << at << " set to " << int(value);
        return;
      }
    }
  }
  EXPECT_GT(direct, 1000u);
}

// The caller's progress check is asked as often either way, and stops
// either read alike.
TEST(DCDdirectRead, ProgressAndStopAsThroughTheTree) {
  TempDir dir;
  const std::string folder = generateDirect(dir, "big", "tree 50 1 2 40");  // 4,200 records
  ASSERT_FALSE(folder.empty());
  struct Asked {
    int calls = 0;
    bool answer = true;
  };
  auto progress = [](void *data) {
    auto *a = static_cast<Asked *>(data);
    ++a->calls;
    return a->answer;
  };
  for (bool answer : {true, false}) {
    std::vector<int> calls, statuses;
    for (bool direct : {false, true}) {
      Asked asked{0, answer};
      OwnedDicomdir dd(new DCDdicomdir());
      dd->SetDirectory(folder.c_str());
      dd->SetMaxEditableSize(0);
      dd->SetDirectItemRead(direct);
      dd->SetReadProgress(progress, &asked);
      statuses.push_back(dd->Load());
      calls.push_back(asked.calls);
      EXPECT_EQ(dd->GetFirstChild() == nullptr, !answer);
      EXPECT_EQ(dd->GetRecordsReadDirect() > 0, direct);
    }
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], calls[0]);
    EXPECT_EQ(statuses[0], answer ? int{DCOD_OK} : int{DCD_STOPPED});
    EXPECT_EQ(statuses[1], statuses[0]);
  }
}
