// The presentation states of a medium come with the series whose images
// they name: dcmmkdir files a dcmpsmk state under a series of its own, and
// the study list lists the state with the image's series, with the path the
// viewer reads it from.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "dicom/DCDrecord.h"
#include "platform-user/harness.h"
#include "support/dicomdir_media.h"
#include "../dicomdir/dcd_fixture.h"

namespace {

using dcdtest::StateMedium;

class SeriesPresentationStates : public harness::UserTest {
 protected:
  static void SetUpTestSuite() {
    root = new dcdtest::TempDir;
    media = dcdtest::makeStateMedia(*root);
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
    media.clear();
  }
  void SetUp() override {
    harness::UserTest::SetUp();
    if (media.empty()) GTEST_SKIP() << "dcmtk or pydicom is not installed";
  }

  static dcdtest::TempDir *root;
  static std::map<std::string, StateMedium> media;
};

dcdtest::TempDir *SeriesPresentationStates::root = nullptr;
std::map<std::string, StateMedium> SeriesPresentationStates::media;

std::vector<DBobject *> recordsOf(DBobject *list) {
  std::vector<DBobject *> out;
  for (DBobject *r = list; r; r = r->next) out.push_back(r);
  return out;
}

// What a listing holds, released series first (they name their study).
struct Listed {
  DBobject *patients = nullptr, *studies = nullptr, *series = nullptr;
  ~Listed() {
    SLfreeRecordList(&series);
    SLfreeRecordList(&studies);
    SLfreeRecordList(&patients);
  }
};

// The presentation states of the medium's series by the series' modality,
// listed through the connection.
std::map<std::string, std::vector<presentationStateOB *>> statesByModality(SLconnection &conn,
                                                                           Listed &l) {
  std::map<std::string, std::vector<presentationStateOB *>> out;
  DBobject *&patients = l.patients, *&studies = l.studies, **keep = &l.series;
  int32_t n = 0;
  EXPECT_EQ(conn.SearchPatients(nullptr, &patients, &n, nullptr), 0);
  EXPECT_EQ(n, 1);
  if (!patients) return out;
  EXPECT_EQ(conn.GetStudies(patients, &studies, &n, nullptr), 0);
  if (studies) {
    EXPECT_EQ(conn.GetSeries(studies, keep, &n, nullptr), 0);
  }
  for (DBobject *s : recordsOf(*keep)) {
    auto &states = out[std::string(SLgetTextField(s, IoNseriesModality))];
    for (DBobject *p = static_cast<seriesOB *>(s)->presentationStates; p; p = p->next)
      states.push_back(static_cast<presentationStateOB *>(p));
  }
  return out;
}

}  // namespace

// Each shape of the medium's PRESENTATION record: whether the image's series
// lists the state, with its label, description, instance UID, the images it
// names and its file.
TEST_F(SeriesPresentationStates, ListedWithTheImagesSeries) {
  struct Case {
    const char *shape;
    size_t listed;  // states of the image's series
    size_t rows;    // images the state names
    bool path;      // its file is reached
  } cases[] = {
      {"plain", 1, 1, true},
      // The record names nothing: the state file's own references tell.
      {"norefs", 1, 1, true},
      {"dangling", 0, 0, true},
      {"frames", 1, 1, true},
      {"hostile", 1, kDCDmaxPresentationImages, true},
      {"nulfileid", 1, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shape);
    const StateMedium &m = media[c.shape];
    int16_t source = 0;
    ASSERT_EQ(DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &source), 0);
    SLconnectionDCD conn(SL_CONNECTION_DICOMDIR, source, SL_CONFIG_DICOMDIR_PATH, m.folder.c_str());
    Listed listed;
    auto states = statesByModality(conn, listed);
    // The list hides the state's own series (modality PR); were it listed,
    // it would list no state.
    EXPECT_EQ(recordsOf(listed.series).size(), 1u);
    EXPECT_TRUE(states["PR"].empty());
    ASSERT_EQ(states["OT"].size(), c.listed);
    if (c.listed) {
      presentationStateOB *ps = states["OT"][0];
      EXPECT_STREQ(ps->label, "TURNED");
      EXPECT_STREQ(ps->description, "Window, turn and flip");
      EXPECT_EQ(ps->instanceUid, m.stateUid);
      ASSERT_NE(ps->series, nullptr);
      EXPECT_EQ(std::string(SLgetTextField(ps->series, IoNseriesModality)), "OT");
      EXPECT_EQ(recordsOf(ps->referencedSops).size(), c.rows);
      auto *row = static_cast<referencedSOPOB *>(ps->referencedSops);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->parentObjectType, DB_PresentationState);
      if (std::string(c.shape) != "hostile") {
        EXPECT_EQ(row->sopInstanceUid, m.imageUid);
        EXPECT_EQ(row->seriesInstanceUid, m.seriesUid);
      }
      const CString path = SLgetPresentationStateKeyText(ps);
      EXPECT_EQ(std::string(path.GetString()), c.path ? m.folder + "/PS0001" : std::string());
    }
  }
}
