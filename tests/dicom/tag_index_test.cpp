#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "dicom/DCODindex.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/dcod_fixture.h"

namespace {

using dcodtest::Root;

// One element of a tree, in pre-order: depth 0 stands in the dataset, depth
// n + 1 in the last element made at depth n.
struct Node {
  int depth;
  uint32_t tag;
};

struct IndexCase {
  const char *name;
  std::vector<Node> tree;
};

constexpr uint32_t kPastEveryTag = 0xFFFFFFFEu;
constexpr uint32_t kBeforeEveryTag = 0x00000001u;

// clang-format off
const IndexCase kIndexCases[] = {
    {"empty dataset", {}},
    {"flat, in order", {{0, DCM_SOPClassUID}, {0, DCM_Modality}, {0, DCM_PatientName}, {0, DCM_Rows}}},
    {"flat, out of order, a tag twice",
     {{0, DCM_Rows}, {0, DCM_Modality}, {0, DCM_Rows}, {0, DCM_SOPClassUID}, {0, DCM_Modality}}},
    // A deep look-up finds the nested one first, a look-up of the dataset's
    // own elements the later one.
    {"tag nested before the dataset's own",
     {{0, DCM_ReferencedImageSequence}, {1, DCM_Item}, {2, DCM_PatientName}, {2, DCM_FrameOfReferenceUID},
      {0, DCM_PatientName}, {0, DCM_FrameOfReferenceUID}}},
    {"tag only in a nested item",
     {{0, DCM_Modality}, {0, DCM_ReferencedImageSequence}, {1, DCM_Item}, {2, DCM_FrameOfReferenceUID},
      {1, DCM_Item}, {2, DCM_FrameOfReferenceUID}, {0, DCM_Rows}}},
    {"items in items, then the dataset again",
     {{0, DCM_VOILUTSequence}, {1, DCM_Item}, {2, DCM_ReferencedImageSequence}, {3, DCM_Item},
      {4, DCM_WindowCenter}, {2, DCM_WindowWidth}, {1, DCM_Item}, {2, DCM_WindowCenter},
      {0, DCM_WindowWidth}, {0, DCM_WindowCenter}}},
    {"last element a sequence", {{0, DCM_Rows}, {0, DCM_VOILUTSequence}, {1, DCM_Item}, {2, DCM_Rows}}},
    {"empty sequence and item", {{0, DCM_VOILUTSequence}, {0, DCM_ReferencedImageSequence}, {1, DCM_Item}}},
};
// clang-format on

void build(DCdata *root, const std::vector<Node> &tree) {
  std::vector<void *> last = {root};
  for (const Node &n : tree) {
    last.resize(size_t(n.depth) + 1);
    DCelement *e = DCODnewElement(last[size_t(n.depth)], n.tag);
    ASSERT_NE(e, nullptr);
    last.push_back(e);
  }
}

// Every tag of the tree and some of none, beside the walk of the tree that
// the index stands in for.
void expectSameAsWalk(const char *name, DCdata *root, const DCODtagIndex &index,
                      const std::vector<Node> &tree) {
  std::vector<uint32_t> probes = {kBeforeEveryTag, kPastEveryTag, DCM_PixelData};
  for (const Node &n : tree) probes.push_back(n.tag);
  for (uint32_t tag : probes) {
    EXPECT_EQ(index.Top(tag), DCODfindElement(root, nullptr, tag, 0))
        << name << " top " << std::hex << tag;
    EXPECT_EQ(index.Anywhere(tag), DCODfindElement(root, nullptr, tag, 1))
        << name << " anywhere " << std::hex << tag;
  }
}

TEST(DCODtagIndex, AnswersAsTheWalkOfTheTree) {
  for (const IndexCase &c : kIndexCases) {
    Root r;
    build(r.d, c.tree);
    DCODtagIndex index(r.d);
    EXPECT_EQ(index.Root(), r.d);
    expectSameAsWalk(c.name, r.d, index, c.tree);
  }
}

// Trees drawn from a few tags, so that tags repeat at every depth and in
// every order: a fixed seed, the same trees at every run.
TEST(DCODtagIndex, AnswersAsTheWalkOfDrawnTrees) {
  const uint32_t pool[] = {DCM_Modality, DCM_PatientName, DCM_ReferencedImageSequence,
                           DCM_Item,     DCM_Rows,        DCM_FrameOfReferenceUID};
  constexpr int kTrees = 300;
  constexpr int kMaxNodes = 40;
  std::mt19937 draw(20261218);
  for (int t = 0; t < kTrees; ++t) {
    std::vector<Node> tree;
    const int nodes = int(draw() % kMaxNodes);
    int depth = 0;
    for (int i = 0; i < nodes; ++i) {
      depth = i == 0 ? 0 : int(draw() % uint32_t(depth + 2));
      tree.push_back({depth, pool[draw() % std::size(pool)]});
    }
    Root r;
    build(r.d, tree);
    DCODtagIndex index(r.d);
    expectSameAsWalk("drawn", r.d, index, tree);
  }
}

// Two indexes alive on one thread (an import inside another) keep apart, and
// one made after both reuses what they left without keeping their answers.
TEST(DCODtagIndex, IndexesOfOneThreadKeepApart) {
  const IndexCase &a = kIndexCases[3];
  const IndexCase &b = kIndexCases[5];
  Root ra, rb;
  build(ra.d, a.tree);
  build(rb.d, b.tree);
  {
    DCODtagIndex outer(ra.d);
    DCODtagIndex inner(rb.d);
    expectSameAsWalk(b.name, rb.d, inner, b.tree);
    expectSameAsWalk(a.name, ra.d, outer, a.tree);
  }
  DCODtagIndex again(rb.d);
  expectSameAsWalk(b.name, rb.d, again, b.tree);
  Root empty;
  DCODtagIndex none(empty.d);
  expectSameAsWalk("empty after others", empty.d, none, {});
}

}  // namespace
