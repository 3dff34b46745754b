#include <gtest/gtest.h>

#include <vector>

#include "gp_test_util.h"

using namespace gpt;

namespace {

std::vector<const char *> g_order;

int recordOk(GPopNode *op) {
  g_order.push_back(op->name);
  return 0;
}
int failShape(GPopNode *) { return GP_E_SHAPE; }

GPdataNode *hand(const char *name, std::initializer_list<GPdataNode *> ins, GPcallback m,
                 bool withOutput = true) {
  GPopNode *op = GPnewOpNode(name);
  for (GPdataNode *d : ins) op->AddInput(d);
  GPdataNode *out = GPnewDataNode(nullptr);
  if (withOutput) op->AddOutput(out);
  op->AddMethod(m);
  if (!withOutput) {
    // Keep the node reachable as the root's producer without linking it as
    // an output: the compute pass then finds no output entry.
    out->AddProducer(op);
  }
  return out;
}

}  // namespace

TEST(GPgraph, ListsAndLinking) {
  GPdataNode *a = GPnewDataNode(nullptr);
  GPdataNode *b = GPnewDataNode(nullptr);
  GPopNode *op = GPnewOpNode("x");
  op->AddInput(a);
  op->AddInput(b);
  EXPECT_EQ(op->inputCount, 2);
  EXPECT_EQ(GPlistAt(op->inputs, 0)->item, a);
  EXPECT_EQ(GPlistAt(op->inputs, 1)->item, b);
  EXPECT_EQ(GPlistAt(op->inputs, 2), nullptr);
  EXPECT_EQ(GPlistAt(op->inputs, -1), nullptr);
  EXPECT_EQ(a->GetConsumer(0), op);
  EXPECT_EQ(a->GetConsumer(1), nullptr);
  EXPECT_EQ(op->AppendInput(nullptr), nullptr);
  op->AddMethod(nullptr);
  EXPECT_EQ(op->methods, nullptr);
  GPunlinkNodes(op, a);
  EXPECT_EQ(op->inputCount, 2);  // counts appends, not entries
  EXPECT_EQ(GPlistAt(op->inputs, 0)->item, b);
  EXPECT_EQ(a->consumers, nullptr);
  GPunlinkNodes(nullptr, a);
  GPunlinkNodes(op, b);
  delete a;
  delete b;
  delete op;
}

TEST(GPgraph, EvaluationStatuses) {
  EXPECT_EQ(GPevaluate(nullptr), GP_E_NULLNODE_EVAL);
  EXPECT_EQ(GPcompute(nullptr), GP_E_NULLNODE_COMPUTE);

  // A source alone computes nothing and is freed.
  EXPECT_EQ(GPevaluate(GPnewDataNode(nullptr)), 0);

  GPopNode *empty = GPnewOpNode("empty");
  GPdataNode *out = GPnewDataNode(nullptr);
  empty->AddOutput(out);
  EXPECT_EQ(GPevaluate(out), GP_E_NOMETHOD);

  EXPECT_EQ(GPevaluate(hand("noOutput", {}, recordOk, false)), GP_E_NOOUTPUT);

  GParray dest;
  GPdataNode *failing = hand("fail", {GPnewDataNode(nullptr)}, failShape);
  EXPECT_EQ(GPevaluateInto(&dest, failing), &dest);
  EXPECT_EQ(dest.status, GP_E_SHAPE);
}

TEST(GPgraph, InputsComputedInOrderOnce) {
  g_order.clear();
  GPdataNode *first = hand("first", {GPnewDataNode(nullptr)}, recordOk);
  GPdataNode *second = hand("second", {GPnewDataNode(nullptr)}, recordOk);
  GPdataNode *root = hand("root", {first, second}, recordOk);
  EXPECT_EQ(GPevaluate(root), 0);
  ASSERT_EQ(g_order.size(), 3u);
  EXPECT_STREQ(g_order[0], "first");
  EXPECT_STREQ(g_order[1], "second");
  EXPECT_STREQ(g_order[2], "root");
}

TEST(GPgraph, ReleaseByState) {
  // A graph temporary with one reference goes with the graph (ASan checks
  // that it is freed); an array owned outside survives untouched.
  GParray *temp = make(GP_d, {3});
  temp->state = 0;
  OwnedArray owned(make(GP_d, {3}));
  GPdataNode *root = hand("op", {GPnewDataNode(temp), GPnewDataNode(owned)}, recordOk);
  EXPECT_EQ(GPevaluate(root), 0);
  EXPECT_EQ(owned->refCount, 0);
  EXPECT_NE(owned->data, nullptr);

  GParray dest;
  GPdataNode *r2 = hand("op", {GPnewDataNode(nullptr)}, recordOk);
  GPevaluateInto(&dest, r2);
  EXPECT_EQ(dest.status, 0);
  EXPECT_EQ(dest.refCount, 0);
}

TEST(GPgraph, UnconsumedEngineOutputIsFreed) {
  // The inner "add" makes its own output; the outer operator has no method
  // and never consumes it. Nothing may leak (ASan).
  OwnedArray a(make(GP_C, {4}));
  OwnedArray b(make(GP_C, {4}));
  GPopNode *outer = GPnewOpNode("noMethod");
  outer->AddInput(GPmakeAddNode(a, b));
  GPdataNode *root = GPnewDataNode(nullptr);
  outer->AddOutput(root);
  GParray dest;
  EXPECT_EQ(GPevaluateInto(&dest, root)->status, GP_E_NOMETHOD);
}

#if defined(QY_ADDRESS_SANITIZER)
// Graph nodes are pooled; a node used after it went back to the pool must
// still be caught by the address checker.
TEST(GPnodePool, AUseAfterGivingBackIsReported) {
  EXPECT_DEATH(
      {
        auto *node = static_cast<volatile char *>(GPnodeTake(24));
        GPnodeGive(const_cast<char *>(node), 24);
        node[3] = 1;
      },
      "use-after-poison");
  // A block taken again is usable.
  char *again = static_cast<char *>(GPnodeTake(24));
  again[3] = 1;
  GPnodeGive(again, 24);
}
#endif
