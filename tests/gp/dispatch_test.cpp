#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "gp/GPdispatch.h"
#include "gp/GPkernel.h"
#include "gp_test_util.h"

using namespace gpt;

namespace {

// ---- a recording operator: its kernels note what they were given ----------

struct Call {
  int index;
  std::vector<int> inTypes;
  int outType;
  int outState;
  int outDims;
  GParray* out;
};
std::vector<Call> g_calls;
int g_result = 0;
const GPopDescriptor* g_desc = nullptr;

template <std::size_t I> int recordKernel(GPopNode* op) {
  Call c{int(I), {}, -1, -1, -1, nullptr};
  for (GPnodeList* e = op->inputs; e; e = e->next) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    c.inTypes.push_back(d && d->array ? d->array->type : -1);
  }
  if (GParray* o = GPoutputArray(op, 0)) {
    c.outType = o->type;
    c.outState = o->state;
    c.outDims = o->ndims;
    c.out = o;
    // Scribble over the output, then report the configured status.
    if (uint8_t* p = static_cast<uint8_t*>(o->GetData(0, nullptr)))
      std::memset(p, 0xAB, size_t(o->ElementCount() * o->GetElementSize()));
  }
  g_calls.push_back(c);
  return g_result;
}

template <std::size_t... I> constexpr std::array<GPkernel, sizeof...(I)> recTable(
    std::index_sequence<I...>) {
  return {&recordKernel<I>...};
}
const auto kRec = recTable(std::make_index_sequence<121>{});

int testMethod(GPopNode* op) { return GPdispatch(g_desc, op); }

const int32_t kFull[] = {GP_x, GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};
const int32_t kVar2[] = {GP_u, GP_u};
const int32_t kVarD[] = {GP_u, GP_d};
const int32_t kVar1[] = {GP_u};
const GPtypeList kFullList[] = {{11, kFull}};
const GPtypeList kRealList[] = {{10, kReal}};
const GPopDescriptor kCommonFull = {1, kFullList, 1, {2, kVar2}, {1, kVar1}, kRec.data(), 11};
const GPopDescriptor kCommonReal = {1, kRealList, 1, {2, kVarD}, {1, kVar1}, kRec.data(), 10};
const GPtypeList kPairLists[] = {{11, kFull}, {11, kFull}};
const GPopDescriptor kPerOperand = {0, kPairLists, 2, {0, nullptr}, {0, nullptr}, kRec.data(), 121};

GPdataNode* recordingNode(std::initializer_list<GPdataNode*> ins) {
  GPopNode* op = GPnewOpNode("record");
  for (GPdataNode* d : ins) op->AddInput(d);
  GPdataNode* out = GPnewDataNode(nullptr);
  op->AddOutput(out);
  op->AddMethod(testMethod);
  return out;
}

int run(const GPopDescriptor* desc, GParray* dest, std::initializer_list<GParray*> ins) {
  g_desc = desc;
  g_calls.clear();
  GPopNode* op = GPnewOpNode("record");
  for (GParray* a : ins) op->AddInput(GPnewDataNode(a));
  GPdataNode* out = GPnewDataNode(nullptr);
  op->AddOutput(out);
  op->AddMethod(testMethod);
  return evalInto(dest, out);
}

// Expected promotion, from the ranking and its two mixed cases.
int expectedPromotion(int a, int b) {
  if (a == GP_u || b == GP_u) return GP_u;
  if (a == GP_undet) return b;
  if (b == GP_undet) return a;
  if (a == GP_p || b == GP_p) return a == b ? GP_p : GP_u;
  // rank: x d f L I l i (S s) (C c) b; lower number ranks higher
  auto rank = [](int t) {
    static const int r[12] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9};
    return r[t];
  };
  if (a == b) return a;
  if ((a == GP_S && (b == GP_s || b == GP_c)) || (b == GP_S && (a == GP_s || a == GP_c)))
    return GP_i;
  if ((a == GP_C && b == GP_c) || (a == GP_c && b == GP_C)) return GP_s;
  if (rank(a) == rank(b)) return GP_u;  // not reached: the mixed pairs are above
  return rank(a) < rank(b) ? a : b;
}

}  // namespace

TEST(GPdispatch, PromotionTableAllCells) {
  for (int a = 0; a < 15; ++a)
    for (int b = 0; b < 15; ++b)
      EXPECT_EQ(GPpromoteTypes(a, b), expectedPromotion(a, b)) << a << "," << b;
  struct { int a, b, r; } edges[] = {{12, 3, 13}, {14, 12, 12}, {-1, 3, 13}, {7, 10, 6},
                                     {15, 0, 13}, {9, 8, 8},    {14, 14, 14}, {11, 11, 11}};
  for (auto& e : edges) EXPECT_EQ(GPpromoteTypes(e.a, e.b), e.r) << e.a << "," << e.b;
}

TEST(GPdispatch, CommonTypeChoosesKernelAndConverts) {
  struct Case {
    const GPopDescriptor* desc;
    int a, b;       // input types (-1: no array)
    int outType;    // caller's output type
    int index;      // kernel position expected
    int kernelType; // type every variable operand has in the kernel
  } cases[] = {
      {&kCommonFull, GP_S, GP_s, GP_S, 5, GP_i},   // S with s runs in i
      {&kCommonFull, GP_C, GP_c, GP_C, 7, GP_s},   // C with c runs in s
      {&kCommonFull, GP_f, GP_l, GP_d, 1, GP_d},   // the output takes part
      {&kCommonFull, GP_L, GP_L, GP_L, 4, GP_L},
      {&kCommonReal, GP_x, -1, GP_x, 0, GP_d},     // no x kernel: runs in d
      {&kCommonReal, GP_c, -1, GP_c, 8, GP_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    OwnedArray a(make(c.a, {2, 2}));
    OwnedArray b(c.b >= 0 ? make(c.b, {2, 2}) : make(GP_i, {1}));
    OwnedArray out(make(c.outType, {2, 2}));
    void* outData = out->data;
    fillSeq(a);
    ASSERT_EQ(run(c.desc, out, {a, b}), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].index, c.index);
    EXPECT_EQ(g_calls[0].inTypes[0], c.kernelType);
    if (c.desc == &kCommonReal) EXPECT_EQ(g_calls[0].inTypes[1], GP_d);  // declared d
    else EXPECT_EQ(g_calls[0].inTypes[1], c.kernelType);
    EXPECT_EQ(g_calls[0].outType, c.kernelType);
    // The caller's arrays are back in place with their own types.
    EXPECT_EQ(a->type, c.a);
    EXPECT_EQ(out->type, c.outType == GP_undet ? c.kernelType : c.outType);
    EXPECT_EQ(out->data, outData);
  }
  // Nothing typed: the kernel runs in the list's own type and an
  // undetermined output takes it.
  GParray undetermined;
  EXPECT_EQ(run(&kCommonFull, &undetermined, {nullptr}), 0);
  EXPECT_EQ(g_calls[0].index, 0);
  EXPECT_EQ(undetermined.type, GP_x);
}

TEST(GPdispatch, SubstitutedOutputIsConvertedBack) {
  // "add" of an S image and an s image into S: the kernel works in i.
  OwnedArray a(make(GP_S, {3}));
  OwnedArray b(make(GP_s, {3}));
  OwnedArray out(make(GP_S, {3}));
  const double av[3] = {65535, 40000, 7}, bv[3] = {-1, -30000, -8};
  for (int i = 0; i < 3; ++i) {
    put(a, i, av[i]);
    put(b, i, bv[i]);
  }
  EXPECT_EQ(evalInto(out, GPmakeAddNode(a, b)), 0);
  EXPECT_EQ(get(out, 0), 65534);
  EXPECT_EQ(get(out, 1), 10000);
  EXPECT_EQ(get(out, 2), 65535);
  EXPECT_EQ(out->type, GP_S);
}

TEST(GPdispatch, FailedKernelLeavesCallerOutputUntouched) {
  for (int outType : {GP_C, GP_i}) {  // substituted, then direct
    SCOPED_TRACE(outType);
    OwnedArray a(make(GP_i, {4}));
    OwnedArray b(make(GP_i, {4}));
    OwnedArray out(make(outType, {4}));
    for (int i = 0; i < 4; ++i) put(out, i, 9);
    g_result = GP_E_SHAPE;
    EXPECT_EQ(run(&kCommonFull, out, {a, b}), GP_E_SHAPE);
    g_result = 0;
    if (outType == GP_C) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(get(out, i), 9);
    }
  }
}

TEST(GPdispatch, EngineMadeOutputsAndChains) {
  // The inner operator has no destination: the engine makes one of the
  // first typed operand's shape, in state 2, and the outer consumes it; the
  // graph frees it (ASan).
  g_desc = &kCommonFull;
  g_calls.clear();
  OwnedArray a(make(GP_s, {5, 4}));
  OwnedArray b(make(GP_s, {5, 4}));
  GPdataNode* inner = recordingNode({GPnewDataNode(a), GPnewDataNode(b)});
  GPdataNode* outer = recordingNode({inner, GPnewDataNode(b)});
  OwnedArray dest(make(GP_s, {5, 4}));
  EXPECT_EQ(evalInto(dest, outer), 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].outState, 2);
  EXPECT_EQ(g_calls[0].outDims, 2);
  EXPECT_EQ(g_calls[0].outType, GP_s);
  EXPECT_EQ(g_calls[1].inTypes[0], GP_s);
}

TEST(GPdispatch, PerOperandMatching) {
  // convert into an undetermined destination gives the list's type, x.
  OwnedArray src(make(GP_C, {2}));
  fillSeq(src);
  OwnedArray dest(new GParray);
  int32_t d[1] = {2};
  dest->InitShape(1, d);
  EXPECT_EQ(evalInto(dest, GPmakeConvertNode(src)), 0);
  EXPECT_EQ(dest->type, GP_x);
  EXPECT_EQ(get(dest, 1), 2.0);

  // Index = source position x 11 + destination position.
  OwnedArray out(make(GP_S, {2}));
  EXPECT_EQ(run(&kPerOperand, out, {src}), 0);
  EXPECT_EQ(g_calls[0].index, 10 * 11 + 8);

  // Types without a kernel: an invalid input, an output no conversion
  // reaches, a LUT source outside s S c C.
  src->type = GP_u;
  EXPECT_EQ(run(&kPerOperand, out, {src}), GP_E_BADTYPE);
  src->type = GP_C;
  out->type = GP_b;
  EXPECT_EQ(run(&kPerOperand, out, {src}), GP_E_BADTYPE);
  EXPECT_EQ(run(&kCommonFull, out, {src}), GP_E_BADTYPE);
  out->type = GP_S;
  OwnedArray lut(make(GP_C, {256}));
  OwnedArray dsrc(make(GP_d, {2}));
  OwnedArray lutOut(make(GP_C, {2}));
  EXPECT_EQ(evalInto(lutOut, GPmakeReSizeLutNNNode(lut, dsrc)), GP_E_BADTYPE);
}

TEST(GPdispatch, BadDescriptorsAndCounts) {
  GPopNode op{};
  EXPECT_EQ(GPmatchKernel(nullptr, &op), GP_E_BADARG);
  OwnedArray a(make(GP_C, {2}));
  OwnedArray out(make(GP_C, {2}));
  // Three inputs on an operator declaring two.
  EXPECT_EQ(run(&kCommonFull, out, {a, a, a}), GP_E_BADARG);
  EXPECT_TRUE(g_calls.empty());
}

namespace {

GParray* frames(int n, int type, std::initializer_list<int32_t> dims, double start) {
  GParray* v = new GParray;
  v->InitFrames(n);
  GParray** s = v->GetFrames();
  for (int i = 0; i < n; ++i) {
    s[i] = make(type, dims);
    fillSeq(s[i], start + 100 * i);
  }
  return v;
}

}  // namespace

TEST(GPdispatch, ThreeFrameRun) {
  OwnedFrames src(frames(3, GP_C, {2, 2}, 1));
  OwnedArray one(make(GP_C, {1}));
  put(one, 0, 10);
  OwnedFrames dest(frames(3, GP_C, {2, 2}, 0));
  EXPECT_EQ(evalInto(dest, GPmakeAddNode(src, one)), 0);
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(get(dest->GetFrames()[f], i), 1 + 100 * f + i + 10);

  // Chained: the intermediate frame vector is the engine's, freed with the graph.
  OwnedFrames mirrored(frames(3, GP_C, {2, 2}, 0));
  GPdataNode* sum = GPmakeAddNode(src, one);
  EXPECT_EQ(evalInto(mirrored, GPnodeMirrorHor(sum)), 0);
  for (int f = 0; f < 3; ++f) {
    GParray* m = mirrored->GetFrames()[f];
    EXPECT_EQ(get(m, 0), 1 + 100 * f + 2 + 10);
    EXPECT_EQ(get(m, 3), 1 + 100 * f + 1 + 10);
  }
}

TEST(GPdispatch, MismatchedFrameCounts) {
  OwnedFrames a(frames(3, GP_i, {2}, 0));
  OwnedFrames b(frames(4, GP_i, {2}, 0));
  OwnedFrames dest(frames(3, GP_i, {2}, 0));
  EXPECT_EQ(run(&kCommonFull, dest, {a, b}), GP_E_SHAPE);
  EXPECT_TRUE(g_calls.empty());
  OwnedFrames dest4(frames(4, GP_i, {2}, 0));
  EXPECT_EQ(run(&kCommonFull, dest4, {a, a}), GP_E_SHAPE);
  EXPECT_TRUE(g_calls.empty());
}

TEST(GPdispatch, FailureMidLoopFreesEverything) {
  // Frame 2 of the source is missing: the inner "add" fails there after two
  // good frames stored in the engine's vector; everything made is freed once.
  OwnedFrames src(frames(3, GP_s, {3, 2}, 0));
  GParray** s = src->GetFrames();
  delete s[2];
  s[2] = nullptr;
  OwnedArray one(make(GP_s, {1}));
  put(one, 0, 1);
  OwnedFrames dest(frames(3, GP_s, {3, 2}, 500));
  EXPECT_EQ(evalInto(dest, GPnodeMirrorVer(GPmakeAddNode(src, one))), GP_E_NOARRAY);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(get(dest->GetFrames()[f], 0), 500 + 100 * f);

  // Straight into the caller's vector: frames before the failure are written.
  EXPECT_EQ(evalInto(dest, GPmakeAddNode(src, one)), GP_E_NOARRAY);
  EXPECT_EQ(get(dest->GetFrames()[0], 0), 1);
  EXPECT_EQ(get(dest->GetFrames()[1], 0), 101);
  EXPECT_EQ(get(dest->GetFrames()[2], 0), 700);
}

TEST(GPdispatch, EveryTableComplete) {
  struct Expect {
    const char* name;
    int mode;
    int kernels;
  } expected[26] = {
      {"rotateRA", 1, 11}, {"constant", 1, 11}, {"mirrorHor", 1, 11}, {"mirrorVer", 1, 11},
      {"convert", 0, 121}, {"add", 1, 11}, {"sub", 1, 11}, {"reSizeBC", 1, 10},
      {"reSizeCS", 1, 10}, {"reSizeBL", 1, 11}, {"reSizeBLI", 1, 11}, {"reSizeNN", 1, 11},
      {"reSizeLutBL", 0, 16}, {"reSizeLutBLI", 0, 16}, {"reSizeLutNN", 0, 16},
      {"reSizeLutOffsetNN", 0, 16}, {"reSizeLutOffsetBC", 0, 16}, {"reSizeLutOffsetBL", 0, 16},
      {"reSizeLutOffsetBLI", 0, 16}, {"reSizeLutOffsetCS", 0, 16}, {"reSizeFrameNN", 1, 11},
      {"lookupTable", 1, 10}, {"lookupTableOffset", 0, 36}, {"extrema", 1, 10},
      {"moments", 0, 10}, {"bound", 1, 10}};
  for (int i = 0; i < 26; ++i) {
    const GPopDescriptor* d = GPcatalogue[i].desc;
    SCOPED_TRACE(GPcatalogue[i].name);
    EXPECT_STREQ(GPcatalogue[i].name, expected[i].name);
    EXPECT_EQ(d->mode, expected[i].mode);
    EXPECT_EQ(d->kernelCount, expected[i].kernels);
    int product = 1;
    if (d->mode == 0)
      for (int k = 0; k < d->typeListCount; ++k) product *= d->types[k].count;
    else
      product = d->types[0].count;
    EXPECT_EQ(product, d->kernelCount);
    for (int k = 0; k < d->kernelCount; ++k) EXPECT_NE(d->kernels[k], nullptr) << k;
    if (d->mode == 1) {
      EXPECT_GT(d->inputs.count, 0);
      EXPECT_EQ(d->outputs.count, 1);
    }
  }
}
