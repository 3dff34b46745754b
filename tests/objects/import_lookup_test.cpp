// An import's element look-ups answered from one index of the dataset store
// what the walk of the tree per look-up stored.
#include <string>
#include <vector>

#include "OBtestUtil.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "objects/OBhub.h"
#include "objects/OBimportUtil.h"

using namespace obtest;
using obimport::ImportAs;
using obimport::ImportRow;
using obimport::kAnywhere;

namespace {

// One element in pre-order: depth 0 stands in the dataset, depth n + 1 in
// the last element made at depth n; its text names its place.
struct Node {
  int depth;
  uint32_t tag;
};

// clang-format off
const Node kTree[] = {
    {0, DCM_StudyDate},
    {0, DCM_ReferencedImageSequence},
    {1, DCM_Item}, {2, DCM_PatientName}, {2, DCM_StudyID},
    {1, DCM_Item}, {2, DCM_FrameOfReferenceUID},
    {0, DCM_PatientName},
    {0, DCM_StudyDescription},
    {0, DCM_StudyDescription},
    {0, DCM_AccessionNumber},
};
// clang-format on
constexpr uint32_t kAbsentTag = DCM_PixelData;

// Each row its own text field of the study.
// clang-format off
const ImportRow kRows[] = {
    {DCM_PatientName, OB_FIELD(21, 39), ImportAs::Text, 0, 0, kAnywhere},      // nested before the dataset's
    {DCM_PatientName, OB_FIELD(21, 34), ImportAs::Text},                       // the dataset's
    {DCM_FrameOfReferenceUID, OB_FIELD(21, 3), ImportAs::Text, 0, 0, kAnywhere},  // only nested
    {DCM_FrameOfReferenceUID, OB_FIELD(21, 48), ImportAs::Text},               // none in the dataset
    {DCM_StudyDescription, OB_FIELD(21, 42), ImportAs::Text},                  // twice: the first
    {DCM_StudyID, OB_FIELD(21, 7), ImportAs::Text},                            // only nested
    {kAbsentTag, OB_FIELD(21, 40), ImportAs::Text, 0, 0, kAnywhere},           // past every element
    {DCM_AccessionNumber, OB_FIELD(21, 41), ImportAs::Text, 0, 0, kAnywhere},  // the last element
};
// clang-format on

struct Dataset {
  DCdata *d = nullptr;
  Dataset() {
    DCODnewData(&d);
    std::vector<void *> last = {d};
    int place = 0;
    for (const Node &n : kTree) {
      last.resize(size_t(n.depth) + 1);
      DCelement *e = DCODnewElement(last[size_t(n.depth)], n.tag);
      if (n.tag != DCM_Item && n.tag != DCM_ReferencedImageSequence)
        DCODaddText(e, ("at " + std::to_string(place)).c_str());
      ++place;
      last.push_back(e);
    }
  }
  ~Dataset() { DCODdeleteData(&d); }
};

std::string fieldText(studyOB *study, int32_t field) {
  char buf[1100] = {};
  OBstudyVaGet(study, field, buf, 0);
  return buf;
}

TEST(OBimportLookup, IndexedImportStoresAsTheWalk) {
  Dataset data;
  Owned<studyOB> walked(DBallocStudy());
  Owned<studyOB> indexed(DBallocStudy());
  ASSERT_EQ(obimport::importRows(OBlayoutStudy, walked.get(), data.d, kRows), 0);
  {
    obimport::LookupScope scope(data.d);
    ASSERT_EQ(obimport::importRows(OBlayoutStudy, indexed.get(), data.d, kRows), 0);
  }
  for (const ImportRow &r : kRows)
    EXPECT_EQ(fieldText(indexed.get(), r.field), fieldText(walked.get(), r.field))
        << "field " << r.field;
  // What each row means, beside the tree above.
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 39)), "at 3");
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 34)), "at 7");
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 3)), "at 6");
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 48)), "");
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 42)), "at 8");
  EXPECT_EQ(fieldText(indexed.get(), OB_FIELD(21, 41)), "at 10");
}

// Inside a scope, a look-up under an item still stays inside that item, and
// one under another dataset still walks that dataset.
TEST(OBimportLookup, OtherNodesWalkAsBefore) {
  Dataset data, other;
  obimport::LookupScope scope(data.d);
  obimport::LookupScope same(data.d);
  DCelement *sequence = DCODfindElement(data.d, nullptr, DCM_ReferencedImageSequence, 0);
  DCelement *firstItem = DCODfirstChild(sequence);
  ASSERT_NE(firstItem, nullptr);
  for (const Node &n : kTree) {
    for (void *node : {static_cast<void *>(firstItem), static_cast<void *>(other.d)}) {
      EXPECT_EQ(obimport::anywhere(node, n.tag), DCODfindElement(node, nullptr, n.tag, 1)) << n.tag;
      EXPECT_EQ(obimport::top(node, n.tag), DCODfindElement(node, nullptr, n.tag, 0)) << n.tag;
    }
    EXPECT_EQ(obimport::anywhere(data.d, n.tag), DCODfindElement(data.d, nullptr, n.tag, 1))
        << n.tag;
    EXPECT_EQ(obimport::top(data.d, n.tag), DCODfindElement(data.d, nullptr, n.tag, 0)) << n.tag;
  }
  EXPECT_EQ(obimport::anywhere(firstItem, DCM_FrameOfReferenceUID), nullptr);
}

}  // namespace
