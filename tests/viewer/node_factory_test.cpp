// The viewer's node factory by record kind, with creators registered and
// removed, and the document template a series asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sl/sl_fixture.h"
#include "series_fakes.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"

using viewertest::FakeImageNode;

namespace {

// Checks which node class the factory makes for each kind of record, and which document template
// is chosen for a series. make() hands the factory a record and takes the node created for it, and
// the tests then identify its class by dynamic_cast; ReportNode is empty because it only has to be
// recognisable that way. Creators set with MMsetNodeCreator outlast the factory call, so the order
// of registering and removing them matters.
class ReportNode : public SLnode {};

SLnode *newImageNode() { return new FakeImageNode(1); }
SLnode *newReportNode() { return new ReportNode; }

// The node the factory makes for the record (which it then holds).
SLnode *make(CMMnodeFactory &factory, DBobject *record) {
  // The record serves the next CreateItem only; a later call without one makes a plain node.
  factory.SetPendingRecord(record);
  auto *node = static_cast<SLnode *>(factory.CreateItem());
  // The caller's reference is freed only after the node holds its own.
  OBobjectFree(record);
  return node;
}

TEST(NodeFactory, NodeClassByRecordKind) {
  CMMnodeFactory factory;
  struct Row {
    const char *what;
    DBobject *(*record)();
    bool study, image, report;
  };
  const std::vector<Row> rows = {
      {"patient", [] { return (DBobject *)sltest::patient("P"); }, false, false, false},
      {"study", [] { return (DBobject *)sltest::study("1"); }, true, false, false},
      {"series", [] { return (DBobject *)sltest::series("1.1"); }, false, false, false},
      {"image", [] { return (DBobject *)sltest::image("1.1.1"); }, false, true, false},
      {"text",
       [] {
         sltest::SourceScope s;
         return (DBobject *)DBcreateText();
       },
       false, false, true},
  };
  // The third pass repeats the first: a null creator must bring back the default node after a real
  // one was in use.
  for (bool registered : {false, true, false}) {
    MMsetNodeCreator(DB_Image, registered ? newImageNode : nullptr);
    MMsetNodeCreator(DB_Text, registered ? newReportNode : nullptr);
    for (const Row &r : rows) {
      SLnode *node = make(factory, r.record());
      ASSERT_NE(node, nullptr) << r.what;
      EXPECT_NE(node->GetRecord(), nullptr) << r.what;
      // The study result does not depend on registered, unlike the image and text results below.
      EXPECT_EQ(dynamic_cast<CMMstudyNode *>(node) != nullptr, r.study) << r.what;
      EXPECT_EQ(dynamic_cast<FakeImageNode *>(node) != nullptr, r.image && registered) << r.what;
      EXPECT_EQ(dynamic_cast<ReportNode *>(node) != nullptr, r.report && registered) << r.what;
      node->Release();
    }
  }
  // The study's node is the viewer's own.
  MMsetNodeCreator(DB_Study, newReportNode);
  // A creator was just registered for studies, yet the factory must ignore it.
  SLnode *study = make(factory, sltest::study("2"));
  EXPECT_NE(dynamic_cast<CMMstudyNode *>(study), nullptr);
  study->Release();
  // Without a pending record: a plain node.
  auto *plain = static_cast<SLnode *>(factory.CreateItem());
  EXPECT_EQ(plain->GetRecord(), nullptr);
  plain->Release();
}

// Code 0 counts as no code and is passed over: {0, 4} is decided by the 4 and gives colour. The
// first other code settles it, so {2, 4} is grey although a 4 follows. No images, or only zeros,
// also give grey.
TEST(NodeFactory, SeriesTemplateFromTheFirstImageWithAPhotometricCode) {
  struct Row {
    std::vector<int32_t> photometric;
    int32_t templateId;
  } rows[] = {
      {{}, MM_TEMPLATE_GREY},      {{0, 0}, MM_TEMPLATE_GREY}, {{0, 4}, MM_TEMPLATE_COLOUR},
      {{2, 4}, MM_TEMPLATE_GREY},  {{3}, MM_TEMPLATE_COLOUR},  {{10}, MM_TEMPLATE_COLOUR},
      {{11, 2}, MM_TEMPLATE_GREY},
  };
  for (const Row &r : rows) {
    auto *series = new SLnode;
    series->SetRecord(sltest::series("1.1"));
    // The node keeps the record alive, so the reference from creating it can go.
    OBobjectFree(series->GetRecord());
    for (int32_t code : r.photometric) {
      auto *node = new FakeImageNode(1);
      node->SetRecord(sltest::image("1.1.1"));
      OBobjectFree(node->GetRecord());
      node->photometric = code;
      series->AddLast(node, true);
    }
    EXPECT_EQ(MMgetSeriesDocTemplateId(series), r.templateId) << r.photometric.size();
    // The image nodes are detached before the series node is released.
    series->RemoveChildren();
    series->Release();
  }
  EXPECT_EQ(MMgetSeriesDocTemplateId(nullptr), MM_TEMPLATE_GREY);
}

}  // namespace
