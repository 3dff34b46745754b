// The scout image of a series: found among the images of its study by the
// series' localizer reference on connections of kinds 0 and 2 only, and the
// node flags a synchronous open clears put back whatever the open did.
#include <gtest/gtest.h>

#include <cstring>

#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLnode.h"
#include "Sl/connection_fixture.h"
#include "app/QyLocalizerLines.h"
#include "platform-user/harness.h"

namespace {

const char kScout[] = "1.2.63.5.1";

// study > series (naming the scout) > two images, the second the scout; on
// a connection of the given kind.
class ScoutSearch : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    registry = SLgetConnectionRegistry();
    registry->AddUser();
  }
  void TearDown() override {
    reset();
    registry->Release();
    harness::UserTest::TearDown();
  }
  // No nodes and no connection.
  void reset() {
    for (SLnode *n : {scout, other, seriesNode, studyNode})
      if (n) n->Release();
    studyNode = seriesNode = other = scout = nullptr;
    // The last user's release deletes the registry with its connections.
    registry->Release();
    registry = SLgetConnectionRegistry();
    registry->AddUser();
  }
  void build(int32_t kind, const char *reference) {
    registry->AddConnection(new sltest::FakeConnection(sltest::kSource, kind));
    studyOB *st = sltest::study("1.2.63.2");
    seriesOB *se = sltest::series("1.2.63.3");
    se->study = st;
    if (reference) {
      sltest::SourceScope s;
      seriesLocalizerOB *loc = DBcreateSeriesLocalizer();
      std::strcpy(loc->referencedUid, reference);
      se->localizers = loc;
    }
    studyNode = node(st, nullptr);
    seriesNode = node(se, studyNode);
    imageOB *a = sltest::image("1.2.63.5.0", 1);
    imageOB *b = sltest::image(kScout, 2);
    a->series = b->series = se;
    other = node(a, seriesNode);
    scout = node(b, seriesNode);
    for (DBobject *r : {static_cast<DBobject *>(a), static_cast<DBobject *>(b),
                        static_cast<DBobject *>(se), static_cast<DBobject *>(st)})
      OBobjectFree(r);
  }
  SLnode *node(void *record, SLnode *parent) {
    auto *n = new SLnode;
    n->SetRecord(static_cast<DBobject *>(record));
    if (parent) parent->AddLast(n, true);
    return n;
  }

  SLconnectionRegistry *registry = nullptr;
  SLnode *studyNode = nullptr, *seriesNode = nullptr, *other = nullptr, *scout = nullptr;
};

TEST_F(ScoutSearch, OnlyConnectionsOfKindsZeroAndTwoSearch) {
  for (int32_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    reset();
    build(kind, kScout);
    // The scout lies under the series' parent, the study.
    EXPECT_EQ(QyFindLocalizerImageNode(seriesNode), kind == 1 ? nullptr : scout);
  }
}

TEST_F(ScoutSearch, WithoutReferenceOrImageNothingIsFound) {
  build(2, nullptr);
  EXPECT_EQ(QyFindLocalizerImageNode(seriesNode), nullptr);
  EXPECT_EQ(QyFindLocalizerImageNode(nullptr), nullptr);
  reset();
  build(2, "1.2.63.9.9");
  EXPECT_EQ(QyFindLocalizerImageNode(seriesNode), nullptr);
}

TEST_F(ScoutSearch, TheFourFlagsComeBackInEveryCombination) {
  build(2, kScout);
  for (int bits = 0; bits < 16; ++bits) {
    SCOPED_TRACE(bits);
    scout->SetDirectLoad(bits & 1);
    scout->SetFrameItems(bits & 2);
    seriesNode->SetFrameItems(bits & 4);
    scout->SetHasChildren(bits & 8);
    {
      QyClearedNodeFlags cleared(scout);
      EXPECT_FALSE(scout->IsDirectLoad());
      EXPECT_FALSE(scout->HasFrameItems());
      EXPECT_FALSE(seriesNode->HasFrameItems());
      EXPECT_FALSE(scout->HasChildren());
      // What an open sets meanwhile does not stay.
      scout->SetDirectLoad(true);
      scout->SetHasChildren(true);
    }
    EXPECT_EQ(scout->IsDirectLoad(), (bits & 1) != 0);
    EXPECT_EQ(scout->HasFrameItems(), (bits & 2) != 0);
    EXPECT_EQ(seriesNode->HasFrameItems(), (bits & 4) != 0);
    EXPECT_EQ(scout->HasChildren(), (bits & 8) != 0);
  }
}

}  // namespace
