// PRESENTATION records as dcmmkdir writes them for a dcmpsmk state, and as
// a careless or hostile tool might: the keys and the images each names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "dcd_fixture.h"

using namespace dcdtest;

namespace {

class DCDpresentation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new TempDir;
    media = makeStateMedia(*root);
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
    media.clear();
  }
  void SetUp() override {
    if (media.empty()) GTEST_SKIP() << "dcmtk or pydicom is not installed";
  }

  static TempDir *root;
  static std::map<std::string, StateMedium> media;
};

TempDir *DCDpresentation::root = nullptr;
std::map<std::string, StateMedium> DCDpresentation::media;

DCDpresentationRecord *firstPresentationRecord(DCDrecord *r) {
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (auto *p = dynamic_cast<DCDpresentationRecord *>(c)) return p;
    if (DCDpresentationRecord *p = firstPresentationRecord(c)) return p;
  }
  return nullptr;
}

}  // namespace

// Each shape: the record loads as a presentation record that keeps its
// keys, and names the images it names within the bounds; a file ID with a
// NUL reaches no file.
TEST_F(DCDpresentation, RecordShapes) {
  struct Case {
    const char *shape;
    bool hasReferences;
    size_t images;   // read
    size_t frames;   // of every image read
    bool ownSeries;  // the first reference names the medium's image
    bool reachable;  // the file ID gives a path
  } cases[] = {
      {"plain", true, 1, 0, true, true},
      {"norefs", false, 0, 0, false, true},
      {"dangling", true, 1, 0, false, true},
      {"frames", true, 1, 2, true, true},
      // The over-long UID is no UID; of the 5000 others the bound keeps
      // 4096, and of their 20 frame numbers each 65536 in all.
      {"hostile", true, kDCDmaxPresentationImages, kDCDmaxPresentationFrames, false, true},
      {"nulfileid", true, 1, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shape);
    const StateMedium &m = media[c.shape];
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(m.folder.c_str());
    ASSERT_EQ(dd->Load(), DCOD_OK);
    DCDpresentationRecord *p = firstPresentationRecord(dd.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetLevel(), DCD_LEVEL_OTHER);
    EXPECT_STREQ(p->GetLevelName(), "PRESENTATION");
    EXPECT_EQ(p->GetString(DCM_ReferencedSOPInstanceUIDInFile), m.stateUid);
    EXPECT_EQ(p->GetString(DCM_ContentLabel), "TURNED");
    EXPECT_EQ(p->GetString(DCM_ContentDescription), "Window, turn and flip");
    EXPECT_EQ(p->HasReferences(), c.hasReferences);
    const auto &refs = p->GetReferences();
    ASSERT_EQ(refs.size(), c.images);
    if (!refs.empty()) {
      size_t frames = 0;
      for (const DCDpresentationReference &r : refs) frames += r.frames.size();
      EXPECT_EQ(frames, c.frames);
      EXPECT_EQ(refs[0].seriesUid == m.seriesUid && refs[0].sopInstanceUid == m.imageUid,
                c.ownSeries);
      EXPECT_EQ(refs[0].sopClassUid, "1.2.840.10008.5.1.4.1.1.7");
    }
    if (std::string(c.shape) == "frames") {
      EXPECT_EQ(refs[0].frames, (std::vector<int32_t>{2, 3}));
    }
    char *path = dd->GetReferencedPath(p);
    EXPECT_EQ(path != nullptr, c.reachable);
    if (path) {
      EXPECT_EQ(std::string(path), m.folder + "/PS0001");
    }
    free(path);
  }
}

// An update writes a loaded PRESENTATION record back as it was read: the
// keys it now reads are never written in its place.
TEST_F(DCDpresentation, UpdateKeepsTheRecord) {
  TempDir t;
  const StateMedium &m = media["frames"];
  run("cp -r '" + m.folder + "' '" + t.path + "/m'");
  const std::string path = t.path + "/m/DICOMDIR";
  const RecordDump before = recordDump(path);
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory((t.path + "/m").c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  const std::string added = t.path + "/image.dcm";
  ASSERT_TRUE(writeImage(added, personImage(kPeople[0], 1)));
  ASSERT_EQ(dd->AddFile(added.c_str()), DCOD_OK);
  const RecordDump after = recordDump(path);
  for (const std::string &r : before.records)
    EXPECT_NE(std::find(after.records.begin(), after.records.end(), r), after.records.end())
        << "changed or lost:\n"
        << r;
}
