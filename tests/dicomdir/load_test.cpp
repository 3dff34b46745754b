#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/BAstream.h"
#include "dcd_fixture.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

namespace {

struct Loaded {
  TempDir dir;
  DCDdicomdir *dd = new DCDdicomdir();
  int32_t status = 0;
  explicit Loaded(const std::string &sample) {
    writeAll(dir / "DICOMDIR", readAll(sample));
    dd->SetDirectory(dir.path.c_str());
    status = dd->Load();
  }
  ~Loaded() { dd->Destroy(); }
};

std::string sample(const char *name) { return std::string(kSamples) + "/" + name; }

}  // namespace

// Little and big endian, implicit VR and records stored out of order list
// exactly what pydicom lists, record for record.
TEST(DCDload, SamplesListAsTheIndependentReader) {
  if (!haveSamples()) GTEST_SKIP() << "python3-pydicom samples absent";
  const std::vector<std::string> names = {"DICOMDIR", "DICOMDIR-bigEnd", "DICOMDIR-implicit", "DICOMDIR-reordered"};
  std::vector<std::string> paths;
  for (const std::string &n : names) paths.push_back(sample(n.c_str()));
  const std::vector<std::string> theirs = havePydicom() ? pydicomListings(paths) : std::vector<std::string>();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    Loaded l(paths[i]);
    ASSERT_EQ(l.status, DCOD_OK);
    EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_PATIENT), 2);
    EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_IMAGE), 31);
    if (i < theirs.size()) {
      EXPECT_EQ(listing(l.dd), theirs[i]);
    }
  }
}

// Without any offset (all zero), the records fall into place by file order.
TEST(DCDload, ZeroOffsetsFallBackToFileOrder) {
  if (!haveSamples()) GTEST_SKIP();
  Loaded original(sample("DICOMDIR"));
  ASSERT_EQ(original.status, DCOD_OK);
  TempDir t;
  std::vector<char> bytes = readAll(sample("DICOMDIR"));
  writeAll(t / "DICOMDIR", bytes);
  for (uint32_t tag : {DCM_OffsetOfTheNextDirectoryRecord, DCM_OffsetOfReferencedLowerLevelDirectoryEntity, DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, DCM_OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity})
    for (int64_t at : valueOffsets(t / "DICOMDIR", tag)) put32le(bytes, at, 0);
  writeAll(t / "DICOMDIR", bytes);
  Loaded l(t / "DICOMDIR");
  ASSERT_EQ(l.status, DCOD_OK);
  EXPECT_EQ(listing(l.dd), listing(original.dd));

  Loaded empty(sample("DICOMDIR-empty.dcm"));
  EXPECT_EQ(empty.status, DCOD_OK);
  EXPECT_EQ(empty.dd->GetFirstChild(), nullptr);
}

TEST(DCDload, RecordsOfUnknownTypeKeepTheirSubtrees) {
  if (!haveSamples()) GTEST_SKIP();
  // Patients retyped to an invalid type, and a root offset that points at an
  // image: the studies still hang below the records that reference them.
  Loaded l(sample("DICOMDIR-nopatient"));
  ASSERT_EQ(l.status, DCOD_OK);
  EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_PATIENT), 0);
  EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_OTHER), 2);
  EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_IMAGE), 31);
  for (DCDrecord *top = l.dd->GetFirstChild(); top; top = top->GetNextSibling())
    EXPECT_EQ(top->GetLevel(), DCD_LEVEL_OTHER);
}

// The last item of this sample claims more bytes than the file holds: it is
// read up to the end of the file, as the independent readers do, and
// reported. A value cut by the end of the file still refuses the file.
TEST(DCDload, ItemLongerThanTheFileReadsToTheEnd) {
  if (!haveSamples()) GTEST_SKIP();
  Loaded l(sample("DICOMDIR-nooffset"));
  ASSERT_EQ(l.status, DCOD_OK);
  EXPECT_TRUE(l.dd->WasCutShort());
  EXPECT_NE(std::string(l.dd->GetLastMessage()).find(l.dir / "DICOMDIR"), std::string::npos);
  EXPECT_EQ(countLevel(l.dd, DCD_LEVEL_IMAGE), 31);
  if (havePydicom()) {
    EXPECT_EQ(listing(l.dd), pydicomListing(sample("DICOMDIR-nooffset")));
  }
  Loaded whole(sample("DICOMDIR"));
  EXPECT_FALSE(whole.dd->WasCutShort());

  // The same file cut inside the last record's last value: the records
  // before it are read, and the file set is read only.
  TempDir t;
  std::vector<char> bytes = readAll(sample("DICOMDIR-nooffset"));
  bytes.resize(bytes.size() - 1);
  writeAll(t / "DICOMDIR", bytes);
  Loaded cut(t / "DICOMDIR");
  EXPECT_EQ(cut.status, DCOD_OK);
  EXPECT_GE(cut.dd->GetDamagedAt(), 0);
  EXPECT_EQ(countLevel(cut.dd, DCD_LEVEL_IMAGE), 30);
  EXPECT_FALSE(cut.dd->IsWritable());
}

TEST(DCDload, LowerCaseCopyOfAMediumResolves) {
  if (!haveSamples()) GTEST_SKIP();
  TempDir t;
  // Every name lower-cased, files with an ISO 9660 version suffix.
  ASSERT_TRUE(copyLowerCase(std::string(kSamples) + "/TINY_ALPHA", t.path));
  ASSERT_TRUE(exists(t / "dicomdir"));
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  int images = 0;
  for (DCDrecord *r = dd->FindFirst(DCD_LEVEL_IMAGE, 4); r; r = r->FindNext(DCD_LEVEL_IMAGE, dd.get())) {
    char *p = dd->GetReferencedPath(r);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(exists(p)) << p;
    free(p);
    ++images;
  }
  EXPECT_EQ(images, 50);
  dd.reset();
}

TEST(DCDload, PreambleDigestAndGeneration) {
  TempDir t;
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  const std::string path = t / "DICOMDIR";
  const std::vector<char> saved = readAll(path);
  ASSERT_GT(saved.size(), 132u);
  EXPECT_EQ(std::string(saved.data(), 23), "1.2.999.7.51.1.3.3.1.1.");

  // Bytes 108-127 are SHA-1 of the constant and the rest of the file, as an
  // independent tool computes it.
  if (haveTool("sha1sum")) {
    std::string expected = run("(printf '%s' '" + std::string(DCDgetIntegrityConstant()) + "'; tail -c +129 '" +
                               path + "') | sha1sum | cut -c1-40");
    char hex[41] = {};
    for (int i = 0; i < 20; ++i) snprintf(hex + 2 * i, 3, "%02x", uint8_t(saved[size_t(108 + i)]));
    EXPECT_EQ(std::string(hex), expected.substr(0, 40));
  }

  // A wrong digest opens the file all the same and is reported.
  struct Case {
    const char *what;
    std::string preamble;  // first bytes written over the saved file's; "" keeps them
    bool breakDigest;
    bool mismatch;
    int32_t kind;
    int32_t generation;
  } cases[] = {
      {"saved as is", "", false, false, 3, 1},
      {"own text, generation 41", "1.2.999.7.51.1.3.3.1.1.41", false, false, 3, 41},
      {"older text", "1.2.999.7.51.1.3.2.1.1.7", false, false, 2, 7},
      {"own text, wrong digest", "", true, true, 3, 1},
      {"older text, wrong digest", "1.2.999.7.51.1.3.2.1.1.7", true, true, 2, 7},
      {"zero preamble", std::string(128, '\0'), false, false, 0, 0},
      {"another tool's text", "SOME OTHER TOOL", true, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> bytes = saved;
    if (!c.preamble.empty()) {
      std::fill(bytes.begin(), bytes.begin() + 108, '\0');
      std::copy(c.preamble.begin(), c.preamble.end(), bytes.begin());
    }
    // A digest is computed over the file from offset 128, so the text may
    // change without invalidating it.
    if (c.breakDigest) bytes[110] ^= 0x5A;
    writeAll(path, bytes);
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(t.path.c_str());
    EXPECT_EQ(dd->Load(), DCOD_OK);
    EXPECT_EQ(dd->DigestMismatched(), c.mismatch);
    EXPECT_EQ(std::string(dd->GetLastMessage()).find(path) != std::string::npos, c.mismatch);
    EXPECT_EQ(dd->GetPreambleKind(), c.kind);
    EXPECT_EQ(dd->GetGeneration(), c.generation);
    dd.reset();
  }

  // The next save writes the generation after the one read.
  writeAll(path, saved);
  std::vector<char> g41 = saved;
  std::fill(g41.begin(), g41.begin() + 108, '\0');
  const std::string t41 = "1.2.999.7.51.1.3.3.1.1.41";
  std::copy(t41.begin(), t41.end(), g41.begin());
  writeAll(path, g41);
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  ASSERT_EQ(dd->Save(), DCOD_OK);
  ASSERT_EQ(dd->Save(), DCOD_OK);  // without a reload, the same generation
  EXPECT_EQ(std::string(readAll(path).data()), "1.2.999.7.51.1.3.3.1.1.42");
  dd.reset();
}

TEST(DCDload, FailuresOfTheFileItself) {
  TempDir t;
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  EXPECT_EQ(dd->Load(), DCD_NO_DICOMDIR);
  EXPECT_NE(std::string(dd->GetLastMessage()).find(t / "DICOMDIR"), std::string::npos);
  writeAll(t / "DICOMDIR", std::vector<char>(100, 'x'));
  EXPECT_EQ(dd->Load(), DCOD_READERR);
  // A DICOM file (preamble and meta group) that is no directory: no Directory Record Sequence.
  ASSERT_TRUE(writeImage(t / "DICOMDIR", ImageAttributes()));
  EXPECT_EQ(dd->Load(), DCOD_INVALID);
  EXPECT_EQ(dd->GetFirstChild(), nullptr);
  dd.reset();
}

// Offsets that loop, point at themselves or nowhere: the load ends, keeps
// every record at most once and respects the levels.
TEST(DCDload, MalformedOffsetsNeverLoopOrCrash) {
  if (!haveSamples()) GTEST_SKIP();
  TempDir t;
  const std::string path = t / "DICOMDIR";
  const std::vector<char> original = readAll(sample("DICOMDIR"));
  writeAll(path, original);
  const std::vector<int64_t> next = valueOffsets(path, DCM_OffsetOfTheNextDirectoryRecord);
  const std::vector<int64_t> lower = valueOffsets(path, DCM_OffsetOfReferencedLowerLevelDirectoryEntity);
  ASSERT_EQ(next.size(), 52u);
  ASSERT_EQ(lower.size(), 52u);
  std::vector<uint32_t> itemOffsets;  // each item starts 8 bytes before its first element (next offset)
  for (int64_t o : next) itemOffsets.push_back(uint32_t(o - 8 - 8));

  auto check = [&](const std::vector<char> &bytes) {
    writeAll(path, bytes);
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(t.path.c_str());
    const int32_t s = dd->Load();
    if (s == DCOD_OK) {
      EXPECT_LE(countLevel(dd.get(), DCD_LEVEL_IMAGE), 31);
      for (DCDrecord *r = dd->FindFirst(DCD_LEVEL_IMAGE, 4); r; r = r->FindNext(DCD_LEVEL_IMAGE, dd.get()))
        EXPECT_TRUE(r->GetParent()->GetLevel() == DCD_LEVEL_SERIES || r->GetParent()->GetLevel() == DCD_LEVEL_OTHER);
    }
    dd.reset();
  };

  std::vector<char> selfLoops = original, cycles = original, upward = original;
  for (size_t i = 0; i < next.size(); ++i) {
    put32le(selfLoops, next[i], itemOffsets[i]);
    put32le(selfLoops, lower[i], itemOffsets[i]);
    put32le(cycles, next[i], itemOffsets[(i + 1) % itemOffsets.size()]);
    put32le(upward, lower[i], itemOffsets[0]);  // every lower entity is the first patient
  }
  check(selfLoops);
  check(cycles);
  check(upward);

  std::mt19937 rng(20261214);
  for (int round = 0; round < 120; ++round) {
    std::vector<char> bytes = original;
    for (int k = 0; k < 4; ++k) {
      const std::vector<int64_t> &which = rng() % 2 ? next : lower;
      const uint32_t value = rng() % 3 == 0 ? uint32_t(rng()) : itemOffsets[rng() % itemOffsets.size()];
      put32le(bytes, which[rng() % which.size()], value);
    }
    if (round % 4 == 0) bytes[132 + rng() % (bytes.size() - 132)] = char(rng());
    check(bytes);
  }
}

TEST(DCDload, RefreshRebuildsAndHeldRecordsSurvive) {
  if (!haveSamples()) GTEST_SKIP();
  Loaded l(sample("DICOMDIR"));
  ASSERT_EQ(l.status, DCOD_OK);
  const std::string before = listing(l.dd);
  DCDrecord *image = l.dd->FindFirst(DCD_LEVEL_IMAGE, 4);
  ASSERT_NE(image, nullptr);
  image->AddReference();
  ASSERT_EQ(l.dd->Refresh(), DCOD_OK);
  EXPECT_EQ(listing(l.dd), before);
  EXPECT_NE(l.dd->FindFirst(DCD_LEVEL_IMAGE, 4), image);
  // Still a whole record, with its chain up to the old patient.
  EXPECT_EQ(image->GetString(DCM_ReferencedFileID), "77654033\\CR1\\6154");
  ASSERT_NE(image->GetPatient(), nullptr);
  EXPECT_EQ(image->GetPatient()->GetString(DCM_PatientID), "77654033");
  image->Release();
}

TEST(DCDload, RecordsNotInUseArePurged) {
  if (!haveSamples()) GTEST_SKIP();
  TempDir t;
  const std::string path = t / "DICOMDIR";
  std::vector<char> bytes = readAll(sample("DICOMDIR"));
  writeAll(path, bytes);
  const std::vector<int64_t> inUse = valueOffsets(path, DCM_RecordInUseFlag);
  ASSERT_GT(inUse.size(), 2u);
  bytes[size_t(inUse[2])] = 0;  // the first series: in-use flag 0
  bytes[size_t(inUse[2]) + 1] = 0;
  writeAll(path, bytes);
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_SERIES), 12);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), 30);
  dd.reset();
}

namespace {

// Every field of a kept element and what it holds, as one line.
void dumpElement(DCelement *e, std::string &out) {
  char line[256];
  snprintf(line, sizeof line, "(%08X vr %u len %u at %lld sorted %d entry %d kind %d [", e->tag, e->vr,
           e->hdr.length, static_cast<long long>(e->hdr.fileOffset), e->hdr.sorted, e->hasEntry, e->hdr.kind);
  out += line;
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    snprintf(line, sizeof line, "{kind %d type %d valid %d int %d dbl %g len %u at %lld sorted %d ",
             v->hdr.kind, v->type, v->valid, v->integer, v->dbl, v->hdr.length,
             static_cast<long long>(v->hdr.fileOffset), v->hdr.sorted);
    out += line;
    // A plain value's node ends before the frame fields.
    if (v->hdr.kind == DCOD_KIND_PROCESSED) {
      snprintf(line, sizeof line, "data %lld frame %d order %d span %lld source %d read %d ",
               static_cast<long long>(v->dataOffset), v->frameNumber, v->byteOrder,
               static_cast<long long>(v->spanEnd), v->source != nullptr, v->read != nullptr);
      out += line;
    }
    if (v->data) out.append(v->data, v->hdr.length + 1);  // with the closing NUL
    out += "}";
  }
  out += "]";
  for (DCelement *k = DCODfirstChild(e); k; k = DCODnextSibling(k)) dumpElement(k, out);
  out += ")";
}

std::string dumpData(DCdata *data) {
  std::string out;
  for (DCelement *e = DCODfirstChild(data); e; e = DCODnextSibling(e)) dumpElement(e, out);
  return out;
}

void keptItems(DCDrecord *r, std::vector<std::string> &out) {
  for (; r; r = r->GetNextSibling()) {
    out.push_back(dumpData(r->GetLoadedItem()));
    keptItems(r->GetFirstChild(), out);
  }
}

}  // namespace

// Records keep their items' elements moved over from the read tree; each
// equals, field by field, the copy the plain path makes of the item.
TEST(DCDload, KeptItemsEqualCopiesOfTheReadItems) {
  if (!haveSamples()) GTEST_SKIP();
  for (const char *name : {"DICOMDIR", "DICOMDIR-bigEnd", "DICOMDIR-implicit", "DICOMDIR-nopatient"}) {
    SCOPED_TRACE(name);
    Loaded l(sample(name));
    ASSERT_EQ(l.status, DCOD_OK);
    std::vector<std::string> kept;
    keptItems(l.dd->GetFirstChild(), kept);
    ASSERT_FALSE(kept.empty());

    BAstream *file = BAstreamOpen(sample(name).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    DCdata *read = nullptr;
    ASSERT_EQ(DCODnewData(&read), DCOD_OK);
    DCODsetStream(read, file);
    ASSERT_EQ(DCODreadStream(read), DCOD_OK);
    std::vector<std::string> copies;
    DCelement *sequence = DCODfindElement(read, nullptr, DCM_DirectoryRecordSequence, 0);
    ASSERT_NE(sequence, nullptr);
    for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item)) {
      if (item->tag != DCM_Item) continue;
      DCdata *copy = nullptr;
      ASSERT_EQ(DCODnewData(&copy), DCOD_OK);
      // Delimiters, the offsets of the records and group lengths are not kept.
      for (DCelement *e = DCODfirstChild(item); e; e = DCODnextSibling(e))
        if ((e->tag >> 16) != 0xFFFEu && e->tag != DCM_OffsetOfTheNextDirectoryRecord &&
            e->tag != DCM_OffsetOfReferencedLowerLevelDirectoryEntity && (e->tag & 0xFFFFu) != 0) {
          ASSERT_NE(DCDcloneElement(copy, e), nullptr);
        }
      copies.push_back(dumpData(copy));
      DCODdeleteData(&copy);
    }
    DCODdeleteData(&read);
    file->close(file);
    // Every kept item is one of the copies (records out of use are dropped).
    std::sort(kept.begin(), kept.end());
    std::sort(copies.begin(), copies.end());
    EXPECT_TRUE(std::includes(copies.begin(), copies.end(), kept.begin(), kept.end()));
    EXPECT_GE(kept.size() * 2, copies.size());
  }
}
