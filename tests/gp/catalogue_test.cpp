/*
 * Tests how operator nodes are built and what their checks accept before a kernel runs. Some tests
 * use the builders and inspect the linked node or evaluate it into a destination; others assemble
 * a bare node and call one check on it directly. The checks either return a status or replace an
 * engine-made output by one of the right shape, so those tests read the output array again after
 * the call. Nodes that are not evaluated are released through their output node.
 */
#include <gtest/gtest.h>

#include "gp_test_util.h"

using namespace gpt;

namespace {

// A node for calling a check directly: inputs wrap the arrays given, the
// output holds out (which may be made to look engine-made).
GPopNode* checkNode(std::initializer_list<GParray*> ins, GParray* out) {
  // Inputs are linked in list order, and a null array still gets a node, so a missing input and an
  // input without an array can be told apart.
  GPopNode* op = GPnewOpNode("check");
  for (GParray* a : ins) op->AddInput(GPnewDataNode(a));
  op->AddOutput(GPnewDataNode(out));
  return op;
}

// Releasing the output node takes the whole graph with it, so op must not be used afterwards.
void freeNode(GPopNode* op) { GPreleaseGraph(GPoutputNode(op, 0)); }

}  // namespace

TEST(GPcatalogue, BuildersLinkOperandsInOrder) {
  OwnedArray a(make(GP_C, {2}));
  OwnedArray b(make(GP_C, {2}));
  GPdataNode* out = GPmakeSubNode(a, b);
  // The builder returns the output node; the operator is reached as its first producer.
  GPopNode* op = static_cast<GPopNode*>(out->producers->item);
  EXPECT_STREQ(op->name, "sub");
  EXPECT_EQ(op->inputCount, 2);
  EXPECT_EQ(op->outputCount, 1);
  EXPECT_EQ(GPinputArray(op, 0), a);
  EXPECT_EQ(GPinputArray(op, 1), b);
  EXPECT_EQ(op->check, &GPcheckArithmetic);
  ASSERT_NE(op->methods, nullptr);
  EXPECT_EQ(op->methods->callback, &GPmethodSub);
  EXPECT_EQ(op->methods->next, nullptr);
  GPreleaseGraph(out);

  // An optional trailing input left out becomes a node without an array;
  // a required one left out is not linked at all.
  out = GPnodeReSizeLutOffsetBL(GPnewDataNode(a), GPnewDataNode(b), nullptr);
  op = static_cast<GPopNode*>(out->producers->item);
  EXPECT_EQ(op->inputCount, 3);
  EXPECT_EQ(GPinputArray(op, 2), nullptr);
  EXPECT_NE(GPinputNode(op, 2), nullptr);
  GPreleaseGraph(out);
  out = GPnodeBound(nullptr, GPnewDataNode(a), nullptr);
  op = static_cast<GPopNode*>(out->producers->item);
  // The null first operand is dropped and the null last one becomes an empty node, so two inputs
  // remain and the array moves up to index 0.
  EXPECT_EQ(op->inputCount, 2);
  EXPECT_EQ(GPinputArray(op, 0), a);
  GPreleaseGraph(out);
}

TEST(GPcatalogue, RotateAndSameShapeChecks) {
  OwnedArray src(make(GP_C, {3, 2}));
  OwnedArray ang(make(GP_d, {1}));
  // For a 3 x 2 source, rotation accepts the swapped shape and the unchanged one, since a turn may
  // or may not exchange the sides; mirroring accepts only 3 x 2.
  struct { int w, h, status; } cases[] = {{2, 3, 0}, {3, 2, 0}, {3, 3, GP_E_SHAPE}};
  for (auto& c : cases) {
    OwnedArray dst(make(GP_C, {c.w, c.h}));
    GPopNode* op = checkNode({src, ang}, dst);
    EXPECT_EQ(GPcheckRotateRA(op), c.status) << c.w << "x" << c.h;
    freeNode(op);
    GPopNode* mirror = checkNode({src}, dst);
    EXPECT_EQ(GPcheckSameShape(mirror), c.w == 3 && c.h == 2 ? 0 : GP_E_SHAPE);
    freeNode(mirror);
  }
  GPopNode* noAngle = checkNode({src}, src);
  EXPECT_EQ(GPcheckRotateRA(noAngle), GP_E_BADARG);
  freeNode(noAngle);
  // Here the angle is linked but has no array, which gives a different status from the angle not
  // being linked at all.
  GPopNode* noArray = checkNode({src, nullptr}, src);
  EXPECT_EQ(GPcheckRotateRA(noArray), GP_E_NOARRAY);
  freeNode(noArray);
}

TEST(GPcatalogue, LutResizeNeedsFullTable) {
  struct { int srcType; int lutLen; int status; } cases[] = {
      {GP_C, 255, GP_E_SHAPE}, {GP_C, 256, 0},
      {GP_s, 65535, GP_E_SHAPE}, {GP_S, 65536, 0}};
  // The table needs an entry for every value of the source type, 256 for one byte and 65536 for
  // two, signed or not. One entry short is refused before the kernel could index past the end.
  for (auto& c : cases) {
    SCOPED_TRACE(c.lutLen);
    OwnedArray lut(make(GP_C, {c.lutLen}));
    OwnedArray src(make(c.srcType, {4, 4}));
    OwnedArray dst(make(GP_C, {8, 8}));
    // Past the check the operator reaches its kernel.
    EXPECT_EQ(evalInto(dst, GPmakeReSizeLutBLNode(lut, src)), c.status);
    EXPECT_EQ(evalInto(dst, GPmakeReSizeLutNNNode(lut, src)), c.status);
  }
}

TEST(GPcatalogue, PendingOperatorsReachTheirTables) {
  OwnedArray img(make(GP_S, {4, 4}));
  OwnedArray dst(make(GP_S, {8, 8}));
  // The resizers have landed: their tables reach working kernels.
  EXPECT_EQ(evalInto(dst, GPmakeReSizeBCNode(img)), 0);
  EXPECT_EQ(evalInto(dst, GPmakeReSizeNNNode(img)), 0);
  OwnedArray params(make(GP_l, {8}));
  // All eight parameters are set to zero, so the kernels do not run on whatever the new array
  // happened to contain.
  std::memset(params->data, 0, 8 * sizeof(int32_t));
  OwnedArray lut(make(GP_C, {65536}));
  OwnedArray out(make(GP_C, {8, 8}));
  EXPECT_EQ(evalInto(out, GPmakeReSizeLutOffsetNNNode(lut, img, params)), 0);
  // Without parameters the node can still be built; the error appears only on evaluation.
  EXPECT_EQ(evalInto(out, GPmakeReSizeLutOffsetNNNode(lut, img, nullptr)), GP_E_NOARRAY);
  EXPECT_EQ(evalInto(dst, GPmakeReSizeFrameNNNode(img, params)), 0);
  OwnedArray offset(make(GP_l, {1}));
  OwnedArray same(make(GP_C, {4, 4}));
  GPdataNode* lo = GPnodeLookupTableOffset(GPnewDataNode(img), GPnewDataNode(lut),
                                           GPnewDataNode(offset));
  // The result has the image's 4 x 4 shape but the element type of the table.
  EXPECT_EQ(evalInto(same, lo), 0);
}

TEST(GPcatalogue, EngineOutputsTakeTheFullShape) {
  // "add", "lookupTable" and "bound" replace an engine-made output that has
  // the small operand's shape by one of the full shape.
  OwnedArray img(make(GP_d, {4, 3}));
  OwnedArray small(make(GP_d, {2}));
  OwnedArray one(make(GP_d, {1}));
  struct { GPcallback check; GParray* first; GParray* second; GParray* operand; } cases[] = {
      {GPcheckArithmetic, one, img, one}, {GPcheckLookupTable, img, small, small}};
  // Each output starts with the shape of the small operand, one or two elements, and state 2 marks
  // it as made by the engine, which allows the check to replace it.
  for (auto& c : cases) {
    GParray* made = new GParray;
    made->CopyShape(c.operand);
    made->type = GP_d;
    made->state = 2;
    GPopNode* op = checkNode({c.first, c.second}, made);
    EXPECT_EQ(c.check(op), 0);
    // The pointer must be fetched again, because the check may have put another array in the node
    // and made is then no longer valid.
    GParray* now = GPoutputArray(op, 0);
    EXPECT_NE(now, made);  // the old one was freed
    EXPECT_EQ(GPsameShape(now, img), 1);
    EXPECT_EQ(now->state, 2);
    // State 0 is the one in which the graph counts references, so the array is put under the
    // graph's ownership before the release.
    now->state = 0;
    freeNode(op);
  }
  // A caller's output of the wrong shape is refused, not replaced.
  GPopNode* op = checkNode({img, one}, small);
  // This output belongs to the test and is not in state 2, so the same mismatch that was repaired
  // above is now an error.
  EXPECT_EQ(GPcheckArithmetic(op), GP_E_SHAPE);
  freeNode(op);
  OwnedArray other(make(GP_d, {3, 4}));
  op = checkNode({img, other}, img);
  // The output already fits the image here; the 3 x 4 second operand is what does not fit.
  EXPECT_EQ(GPcheckLookupTable(op), GP_E_SHAPE);
  freeNode(op);
}

TEST(GPcatalogue, MomentsOutputBecomesAVector) {
  OwnedArray img(make(GP_d, {64, 64}));
  OwnedArray order(make(GP_f, {1}));
  // A fractional order is cut, not rounded: 3.9 gives a vector of length 3. Without an order the
  // length is 1.
  put(order, 0, 3.9);
  struct { bool withOrder; int length; } cases[] = {{false, 1}, {true, 3}};
  for (auto& c : cases) {
    GParray* made = new GParray;
    made->CopyShape(img);
    made->type = GP_d;
    made->state = 2;
    GPopNode* op = c.withOrder ? checkNode({img, order}, made) : checkNode({img}, made);
    EXPECT_EQ(GPcheckMoments(op), 0);
    // The output began as 64 x 64 like the image, so one dimension here proves that the check
    // reshaped or replaced it.
    GParray* now = GPoutputArray(op, 0);
    EXPECT_EQ(now->ndims, 1);
    EXPECT_EQ(now->dims[0], c.length);
    now->state = 0;
    freeNode(op);
  }
  GPopNode* bare = checkNode({nullptr}, img);
  EXPECT_EQ(GPcheckMoments(bare), GP_E_NOARRAY);
  freeNode(bare);
}

TEST(GPcatalogue, ExtremaResultMatchesDimensions) {
  OwnedArray img(make(GP_s, {5, 4}));
  // The result structure is laid out for a given number of dimensions. The image has two, so a
  // structure made for three is refused.
  for (int n : {2, 3}) {
    OwnedFrames res(new GParray);
    res->InitExtrema(n);
    EXPECT_EQ(evalInto(res, GPmakeExtremaNode(img, nullptr)),
              n == 2 ? 0 : GP_E_SHAPE);
  }
}
