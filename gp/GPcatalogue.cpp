/*
 * Joins the engine's operators to their kernels and turns calls into graph nodes. For each
 * operator a constant descriptor pairs the accepted operand types with a kernel table, and a small
 * method hands that descriptor to GPdispatch. A maker wraps arrays in data nodes; a builder hangs
 * data nodes on a new operator node that carries the method and a check callback, and returns its
 * output node. The checks compare operand presence and shapes, and some replace an output the
 * engine made (state 2) by one of the proper shape. Builders take over the nodes they are given,
 * even when memory runs out.
 */
#include "gp/GPcatalogue.h"

#include <initializer_list>
#include <new>

#include "gp/GParray.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"

namespace {

// ---- type lists -----------------------------------------------------------

const int32_t kFull[] = {GP_x, GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};
const int32_t kReal[] = {GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};
const int32_t kCL[] = {GP_C, GP_L};
// Holds the unsigned codes as well as the signed ones: what the four have in common is a width of
// 8 or 16 bits.
const int32_t kSigned8and16[] = {GP_s, GP_S, GP_c, GP_C};
const int32_t kLSC[] = {GP_L, GP_S, GP_C};
const int32_t kOnlyl[] = {GP_l};
const int32_t kOnlyd[] = {GP_d};

constexpr GPtypeList list(const int32_t* codes, int n) { return GPtypeList{n, codes}; }
// The count comes from sizeof, so the argument must be a true array and not a pointer. For kCL it
// is 8 bytes / 4 bytes = 2 codes.
#define GP_LIST(a) list(a, int32_t(sizeof(a) / sizeof((a)[0])))

const GPtypeList kFullList[] = {GP_LIST(kFull)};
const GPtypeList kRealList[] = {GP_LIST(kReal)};
const GPtypeList kConvertLists[] = {GP_LIST(kFull), GP_LIST(kFull)};
// One list per operand, inputs first and the output last: table, source, destination. The inputs
// stand in the order in which the builder adds them, so a change to one needs the same change to
// the other.
const GPtypeList kLutLists[] = {GP_LIST(kCL), GP_LIST(kSigned8and16), GP_LIST(kCL)};
const GPtypeList kLutOffsetLists[] = {GP_LIST(kCL), GP_LIST(kSigned8and16), GP_LIST(kOnlyl),
                                      GP_LIST(kCL)};
const GPtypeList kMomentsLists[] = {GP_LIST(kReal), GP_LIST(kOnlyd)};
// Here the source comes before the table, the reverse of the resize lists above, because
// GPnodeLookupTableOffset adds its inputs in that order.
const GPtypeList kLookupOffsetLists[] = {GP_LIST(kSigned8and16), GP_LIST(kLSC), GP_LIST(kOnlyl),
                                         GP_LIST(kLSC)};

// Declared operand types of the common-type operators; u is variable.
const int32_t kV[] = {GP_u};
const int32_t kVV[] = {GP_u, GP_u};
// A fixed code beside the variable one pins that operand: with kVd the first input follows the
// common type while the second is declared double.
const int32_t kVd[] = {GP_u, GP_d};
const int32_t kVl[] = {GP_u, GP_l};
const int32_t kVc[] = {GP_u, GP_c};
const int32_t kVdd[] = {GP_u, GP_d, GP_d};
const int32_t kP[] = {GP_p};
const GPtypeList kNone = {0, nullptr};

// Expands to two initialisers, pointer and count, and so fills two neighbouring descriptor fields.
#define GP_TABLE(t) t.data(), int32_t(t.size())

// ---- checks: common rules ---------------------------------------------------

int inputRule(GPopNode* op, int k, GParray** a) {
  // A missing node and a node without array give different statuses. The result pointer is written
  // only on success, so a caller must look at the status before using it.
  GPdataNode* d = GPinputNode(op, k);
  if (!d) return GP_E_NOINPUT;
  if (!d->array) return GP_E_NOARRAY;
  *a = d->array;
  return 0;
}

int outputRule(GPopNode* op, int k, GParray** a) {
  GPdataNode* d = GPoutputNode(op, k);
  if (!d) return GP_E_NOOUTPUT;
  if (!d->array) return GP_E_NOARRAY;
  *a = d->array;
  return 0;
}

// Replaces an engine-made output by an array of the given shape; the old one
// is freed outright.
int reshapeEngineOutput(GPopNode* op, int k, const GParray* shape) {
  // The node is not tested because the callers have just passed outputRule for the same k. The new
  // array is made before the old one is touched, so a call that runs out of memory leaves the
  // output as it was. After success pointers to the old array are dead, which is why callers fetch
  // the output again.
  GPdataNode* d = GPoutputNode(op, k);
  GParray* old = d->array;
  // Only the shape changes; the type code decided for the old output is carried over.
  GParray* a = new (std::nothrow) GParray(shape->ndims, shape->dims, old->type);
  if (!a || a->status == GP_E_NOMEM) {
    delete a;
    return GP_E_NOMEM;
  }
  // Keeps the mark of an engine-made output, so that a later check may still replace it.
  a->state = 2;
  d->array = nullptr;
  d->SetArray(a);
  delete old;
  return 0;
}

// ---- builders ---------------------------------------------------------------

struct Operand {
  GPdataNode* node;
  // An absent optional operand gets an empty data node in its place; an absent required one is
  // left out, which leaves the operator with fewer inputs.
  bool optional;
};

// Makes the output node, the operator node and the fillers for absent optional operands before
// linking anything. A failure can therefore delete the new nodes singly, with no links to undo. On
// success the operator owns its place in the graph through the returned output node, which is what
// a further builder takes as its input.
GPdataNode* build(const char* name, GPcallback method, GPcallback check,
                  std::initializer_list<Operand> operands) {
  GPdataNode* out = GPnewDataNode(nullptr);
  GPopNode* op = GPnewOpNode(name);
  // Must have room for as many fillers as a builder has optional operands; the builders here pass
  // at most three operands.
  GPdataNode* filler[4] = {};
  int nFill = 0;
  bool ok = out && op;
  if (ok) {
    for (const Operand& o : operands)
      if (!o.node && o.optional) {
        filler[nFill] = GPnewDataNode(nullptr);
        // The slot is counted even when the allocation failed; deleting its null pointer later
        // does nothing.
        if (!filler[nFill++]) ok = false;
      }
  }
  if (!ok) {
    // The inputs given are consumed either way: free them with their graphs.
    for (const Operand& o : operands) GPreleaseGraph(o.node);
    for (int i = 0; i < nFill; ++i) delete filler[i];
    delete out;
    delete op;
    return nullptr;
  }
  int f = 0;
  // Inputs go in strictly in operand order, because the checks address them by index. The second
  // counter walks the fillers in the order they were made.
  for (const Operand& o : operands) {
    if (o.node)
      op->AddInput(o.node);
    else if (o.optional)
      op->AddInput(filler[f++]);
  }
  op->AddOutput(out);
  op->AddMethod(method);
  op->check = check;
  return out;
}

// Wraps arrays in fresh data nodes; false (and nothing left) when memory runs out.
bool wrap(std::initializer_list<GParray*> arrays, GPdataNode** nodes) {
  int i = 0;
  for (GParray* a : arrays) {
    nodes[i] = GPnewDataNode(a);
    if (!nodes[i]) {
      // Only the nodes before the failed one exist, so the release stops short of i.
      for (int j = 0; j < i; ++j) GPreleaseGraph(nodes[j]);
      return false;
    }
    ++i;
  }
  return true;
}

// Takes over the array: it is deleted here if no data node can be made, and from then on belongs
// to the graph that build keeps or releases.
GPdataNode* constantOf(GParray* a) {
  a->state = 0;  // a graph temporary from the start
  GPdataNode* d = GPnewDataNode(a);
  if (!d) {
    delete a;
    return nullptr;
  }
  return GPnodeConstant(d);
}

GParray* oneElement(int type, int width) {
  GParray* a = new (std::nothrow) GParray;
  if (!a) return nullptr;
  a->InitVector(1);
  // The type is set before storage is asked for, so that the array is never left holding data of
  // an undetermined type.
  a->type = type;
  // Storage is secured here, which lets the constant builders below write through the typed
  // pointer without a test of their own.
  if (!GPkData(a, width)) {
    delete a;
    return nullptr;
  }
  return a;
}

}  // namespace

// ---- descriptors --------------------------------------------------------------

#define GP_MODE1(name, types, ins, outs, kernels)                                   \
  const GPopDescriptor name = {1, types, 1, GP_LIST(ins), GP_LIST(outs), GP_TABLE(kernels)}
// Mode 0 gives every operand its own type list and leaves the declared operand types empty. Mode 1
// has a single list for the common type and declares each operand as variable or fixed.
#define GP_MODE0(name, lists, kernels)                                              \
  const GPopDescriptor name = {0, lists, int32_t(sizeof(lists) / sizeof((lists)[0])), kNone, \
                               kNone, GP_TABLE(kernels)}

GP_MODE1(GPdescRotateRA, kFullList, kVd, kV, GPkernelsRotateRA);
GP_MODE1(GPdescConstant, kFullList, kV, kV, GPkernelsConstant);
GP_MODE1(GPdescMirrorHor, kFullList, kV, kV, GPkernelsMirrorHor);
GP_MODE1(GPdescMirrorVer, kFullList, kV, kV, GPkernelsMirrorVer);
// Separate lists for input and output are what let the two types differ; a common type would
// defeat a conversion.
GP_MODE0(GPdescConvert, kConvertLists, GPkernelsConvert);
GP_MODE1(GPdescAdd, kFullList, kVV, kV, GPkernelsAdd);
GP_MODE1(GPdescSub, kFullList, kVV, kV, GPkernelsSub);
GP_MODE1(GPdescReSizeBC, kRealList, kV, kV, GPkernelsReSizeBC);
GP_MODE1(GPdescReSizeCS, kRealList, kV, kV, GPkernelsReSizeCS);
GP_MODE1(GPdescReSizeBL, kFullList, kV, kV, GPkernelsReSizeBL);
GP_MODE1(GPdescReSizeBLI, kFullList, kV, kV, GPkernelsReSizeBLI);
GP_MODE1(GPdescReSizeNN, kFullList, kV, kV, GPkernelsReSizeNN);
GP_MODE0(GPdescReSizeLutBL, kLutLists, GPkernelsReSizeLutBL);
GP_MODE0(GPdescReSizeLutBLI, kLutLists, GPkernelsReSizeLutBLI);
GP_MODE0(GPdescReSizeLutNN, kLutLists, GPkernelsReSizeLutNN);
GP_MODE0(GPdescReSizeLutOffsetNN, kLutOffsetLists, GPkernelsReSizeLutOffsetNN);
GP_MODE0(GPdescReSizeLutOffsetBC, kLutOffsetLists, GPkernelsReSizeLutOffsetBC);
GP_MODE0(GPdescReSizeLutOffsetBL, kLutOffsetLists, GPkernelsReSizeLutOffsetBL);
GP_MODE0(GPdescReSizeLutOffsetBLI, kLutOffsetLists, GPkernelsReSizeLutOffsetBLI);
GP_MODE0(GPdescReSizeLutOffsetCS, kLutOffsetLists, GPkernelsReSizeLutOffsetCS);
GP_MODE1(GPdescReSizeFrameNN, kFullList, kVl, kV, GPkernelsReSizeFrameNN);
GP_MODE1(GPdescLookupTable, kRealList, kVV, kV, GPkernelsLookupTable);
GP_MODE0(GPdescLookupTableOffset, kLookupOffsetLists, GPkernelsLookupTableOffset);
GP_MODE1(GPdescExtrema, kRealList, kVc, kP, GPkernelsExtrema);
GP_MODE0(GPdescMoments, kMomentsLists, GPkernelsMoments);
GP_MODE1(GPdescBound, kRealList, kVdd, kV, GPkernelsBound);

// The names repeat the literals given to build and have to be kept equal by hand. The size is
// fixed: an entry too many does not compile, while one too few leaves a null name and descriptor
// at the end.
const GPcatalogueEntry GPcatalogue[26] = {
    {"rotateRA", &GPdescRotateRA},
    {"constant", &GPdescConstant},
    {"mirrorHor", &GPdescMirrorHor},
    {"mirrorVer", &GPdescMirrorVer},
    {"convert", &GPdescConvert},
    {"add", &GPdescAdd},
    {"sub", &GPdescSub},
    {"reSizeBC", &GPdescReSizeBC},
    {"reSizeCS", &GPdescReSizeCS},
    {"reSizeBL", &GPdescReSizeBL},
    {"reSizeBLI", &GPdescReSizeBLI},
    {"reSizeNN", &GPdescReSizeNN},
    {"reSizeLutBL", &GPdescReSizeLutBL},
    {"reSizeLutBLI", &GPdescReSizeLutBLI},
    {"reSizeLutNN", &GPdescReSizeLutNN},
    {"reSizeLutOffsetNN", &GPdescReSizeLutOffsetNN},
    {"reSizeLutOffsetBC", &GPdescReSizeLutOffsetBC},
    {"reSizeLutOffsetBL", &GPdescReSizeLutOffsetBL},
    {"reSizeLutOffsetBLI", &GPdescReSizeLutOffsetBLI},
    {"reSizeLutOffsetCS", &GPdescReSizeLutOffsetCS},
    {"reSizeFrameNN", &GPdescReSizeFrameNN},
    {"lookupTable", &GPdescLookupTable},
    {"lookupTableOffset", &GPdescLookupTableOffset},
    {"extrema", &GPdescExtrema},
    {"moments", &GPdescMoments},
    {"bound", &GPdescBound},
};

// ---- methods -------------------------------------------------------------------

#define GP_METHOD(op) \
  int GPmethod##op(GPopNode* node) { return GPdispatch(&GPdesc##op, node); }
// The token forms both the method's and the descriptor's name, so the two must be spelled alike.
GP_METHOD(RotateRA)
GP_METHOD(Constant)
GP_METHOD(MirrorHor)
GP_METHOD(MirrorVer)
GP_METHOD(Convert)
GP_METHOD(Add)
GP_METHOD(Sub)
GP_METHOD(ReSizeBC)
GP_METHOD(ReSizeCS)
GP_METHOD(ReSizeBL)
GP_METHOD(ReSizeBLI)
GP_METHOD(ReSizeNN)
GP_METHOD(ReSizeLutBL)
GP_METHOD(ReSizeLutBLI)
GP_METHOD(ReSizeLutNN)
GP_METHOD(ReSizeLutOffsetNN)
GP_METHOD(ReSizeLutOffsetBC)
GP_METHOD(ReSizeLutOffsetBL)
GP_METHOD(ReSizeLutOffsetBLI)
GP_METHOD(ReSizeLutOffsetCS)
GP_METHOD(ReSizeFrameNN)
GP_METHOD(LookupTable)
GP_METHOD(LookupTableOffset)
GP_METHOD(Extrema)
GP_METHOD(Moments)
GP_METHOD(Bound)

// ---- builders ------------------------------------------------------------------

GPdataNode* GPnodeRotateRA(GPdataNode* src, GPdataNode* angle) {
  // With a null angle the operator still has two inputs, so GPcheckRotateRA passes the count test
  // and reports GP_E_NOARRAY for the empty one.
  return build("rotateRA", GPmethodRotateRA, GPcheckRotateRA, {{src, false}, {angle, true}});
}
GPdataNode* GPnodeConstant(GPdataNode* value) {
  return build("constant", GPmethodConstant, GPcheckConstant, {{value, false}});
}
GPdataNode* GPnodeMirrorHor(GPdataNode* src) {
  return build("mirrorHor", GPmethodMirrorHor, GPcheckSameShape, {{src, false}});
}
GPdataNode* GPnodeMirrorVer(GPdataNode* src) {
  return build("mirrorVer", GPmethodMirrorVer, GPcheckSameShape, {{src, false}});
}
GPdataNode* GPnodeConvert(GPdataNode* src) {
  return build("convert", GPmethodConvert, GPcheckSameShape, {{src, false}});
}
GPdataNode* GPnodeAdd(GPdataNode* a, GPdataNode* b) {
  return build("add", GPmethodAdd, GPcheckArithmetic, {{a, false}, {b, true}});
}
GPdataNode* GPnodeSub(GPdataNode* a, GPdataNode* b) {
  return build("sub", GPmethodSub, GPcheckArithmetic, {{a, false}, {b, true}});
}
// No target size is passed: the destination's shape sets it, and GPcheckResize does not tie that
// shape to the source.
#define GP_RESIZE_BUILDER(op, lit)                                    \
  GPdataNode* GPnode##op(GPdataNode* src) {                           \
    return build(lit, GPmethod##op, GPcheckResize, {{src, false}});   \
  }
GP_RESIZE_BUILDER(ReSizeBC, "reSizeBC")
GP_RESIZE_BUILDER(ReSizeCS, "reSizeCS")
GP_RESIZE_BUILDER(ReSizeBL, "reSizeBL")
GP_RESIZE_BUILDER(ReSizeBLI, "reSizeBLI")
GP_RESIZE_BUILDER(ReSizeNN, "reSizeNN")
#define GP_LUT_BUILDER(op, lit)                                                        \
  GPdataNode* GPnode##op(GPdataNode* lut, GPdataNode* src) {                           \
    return build(lit, GPmethod##op, GPcheckLutResize, {{lut, false}, {src, true}});    \
  }
GP_LUT_BUILDER(ReSizeLutBL, "reSizeLutBL")
GP_LUT_BUILDER(ReSizeLutBLI, "reSizeLutBLI")
GP_LUT_BUILDER(ReSizeLutNN, "reSizeLutNN")
#define GP_LUT_OFFSET_BUILDER(op, lit)                                                       \
  GPdataNode* GPnode##op(GPdataNode* lut, GPdataNode* src, GPdataNode* params) {             \
    return build(lit, GPmethod##op, GPcheckLutOffset,                                        \
                 {{lut, false}, {src, false}, {params, true}});                              \
  }
GP_LUT_OFFSET_BUILDER(ReSizeLutOffsetNN, "reSizeLutOffsetNN")
GP_LUT_OFFSET_BUILDER(ReSizeLutOffsetBC, "reSizeLutOffsetBC")
GP_LUT_OFFSET_BUILDER(ReSizeLutOffsetBL, "reSizeLutOffsetBL")
GP_LUT_OFFSET_BUILDER(ReSizeLutOffsetBLI, "reSizeLutOffsetBLI")
GP_LUT_OFFSET_BUILDER(ReSizeLutOffsetCS, "reSizeLutOffsetCS")
GPdataNode* GPnodeReSizeFrameNN(GPdataNode* src, GPdataNode* params) {
  return build("reSizeFrameNN", GPmethodReSizeFrameNN, GPcheckReSizeFrame,
               {{src, false}, {params, true}});
}
GPdataNode* GPnodeLookupTable(GPdataNode* image, GPdataNode* table) {
  return build("lookupTable", GPmethodLookupTable, GPcheckLookupTable,
               {{image, false}, {table, true}});
}
GPdataNode* GPnodeLookupTableOffset(GPdataNode* src, GPdataNode* lut, GPdataNode* offset) {
  return build("lookupTableOffset", GPmethodLookupTableOffset, GPcheckLutOffset,
               {{src, false}, {lut, false}, {offset, true}});
}
GPdataNode* GPnodeExtrema(GPdataNode* src, GPdataNode* mask) {
  return build("extrema", GPmethodExtrema, GPcheckExtrema, {{src, false}, {mask, true}});
}
GPdataNode* GPnodeMoments(GPdataNode* src) {
  return build("moments", GPmethodMoments, GPcheckMoments, {{src, false}});
}
GPdataNode* GPnodeBound(GPdataNode* src, GPdataNode* thresholds, GPdataNode* values) {
  // Shares the lookup-table check, which accepts one-dimensional thresholds and values beside a
  // source of more dimensions.
  return build("bound", GPmethodBound, GPcheckLookupTable,
               {{src, false}, {thresholds, false}, {values, true}});
}

// ---- makers ----------------------------------------------------------------------

#define GP_MAKER1(op)                                   \
  GPdataNode* GPmake##op##Node(GParray* a) {            \
    GPdataNode* n[1];                                   \
    return wrap({a}, n) ? GPnode##op(n[0]) : nullptr;   \
  }
// A null array still yields a data node, only an empty one, so the input count stays right and
// checks that use inputRule answer GP_E_NOARRAY. When wrap fails the node array is not filled, and
// the conditional keeps it from being read.
#define GP_MAKER2(op)                                            \
  GPdataNode* GPmake##op##Node(GParray* a, GParray* b) {         \
    GPdataNode* n[2];                                            \
    return wrap({a, b}, n) ? GPnode##op(n[0], n[1]) : nullptr;   \
  }
#define GP_MAKER3(op)                                                     \
  GPdataNode* GPmake##op##Node(GParray* a, GParray* b, GParray* c) {      \
    GPdataNode* n[3];                                                     \
    return wrap({a, b, c}, n) ? GPnode##op(n[0], n[1], n[2]) : nullptr;   \
  }
GP_MAKER2(RotateRA)
GP_MAKER1(MirrorHor)
GP_MAKER1(MirrorVer)
GP_MAKER1(Convert)
GP_MAKER1(Constant)
GP_MAKER2(Add)
GP_MAKER2(Sub)
GP_MAKER1(ReSizeBC)
GP_MAKER1(ReSizeCS)
GP_MAKER1(ReSizeBL)
GP_MAKER1(ReSizeBLI)
GP_MAKER1(ReSizeNN)
GP_MAKER2(ReSizeLutBL)
GP_MAKER2(ReSizeLutBLI)
GP_MAKER2(ReSizeLutNN)
GP_MAKER3(ReSizeLutOffsetNN)
GP_MAKER3(ReSizeLutOffsetBC)
GP_MAKER3(ReSizeLutOffsetBL)
GP_MAKER3(ReSizeLutOffsetBLI)
GP_MAKER3(ReSizeLutOffsetCS)
GP_MAKER2(ReSizeFrameNN)
GP_MAKER2(LookupTable)
GP_MAKER2(Extrema)
GP_MAKER1(Moments)
GP_MAKER3(Bound)

GPdataNode* GPmakeExtremaNodeOverMask(GParray* src, GPdataNode* mask) {
  // Takes over the mask graph whatever happens, so it is released here if the source cannot be
  // wrapped.
  GPdataNode* n[1];
  if (!wrap({src}, n)) {
    GPreleaseGraph(mask);
    return nullptr;
  }
  // Should this allocation fail, the null goes on to build, which tries once more for a filler
  // because the mask is optional.
  if (!mask) mask = GPnewDataNode(nullptr);
  return GPnodeExtrema(n[0], mask);
}

// ---- constant sources --------------------------------------------------------------

GPdataNode* GPnodeConstDouble(double v) {
  GParray* a = oneElement(GP_d, 8);
  if (!a) return nullptr;
  *a->GetDoubles() = v;
  return constantOf(a);
}

// The value is stored as its 32-bit pattern and read back as signed through the type code: -1 is
// written as 0xFFFFFFFF and remains -1.
GPdataNode* GPnodeConstInt(int32_t v) {
  GParray* a = oneElement(GP_i, 4);
  if (!a) return nullptr;
  *a->GetInts() = uint32_t(v);
  return constantOf(a);
}

// Keeps the low 8 bits under a signed type: -1 is stored as 0xFF and reads as -1, while 200 reads
// as -56.
GPdataNode* GPnodeConstChar(int v) {
  GParray* a = oneElement(GP_c, 1);
  if (!a) return nullptr;
  *a->GetBytes() = uint8_t(unsigned(v) & 0xFF);
  return constantOf(a);
}

// Keeps the low 8 bits, so values outside 0 to 255 wrap: 300 becomes 44 and -1 becomes 255.
GPdataNode* GPnodeConstUChar(int v) {
  GParray* a = oneElement(GP_C, 1);
  if (!a) return nullptr;
  *a->GetBytes() = uint8_t(unsigned(v) & 0xFF);
  return constantOf(a);
}

// ---- check callbacks --------------------------------------------------------------

int GPcheckRotateRA(GPopNode* op) {
  if (op->inputCount != 2 || op->outputCount != 1) return GP_E_BADARG;
  GParray *src, *angle, *dst;
  int st = inputRule(op, 0, &src);
  // Each test runs only while the status is still 0, so the first failure is the one reported.
  if (!st) st = inputRule(op, 1, &angle);
  if (!st) st = outputRule(op, 0, &dst);
  if (st) return st;
  const int W = src->GetDimSize(0), H = src->GetDimSize(1);
  const int w = dst->GetDimSize(0), h = dst->GetDimSize(1);
  // The angle's value is not consulted: a 640 x 480 source may go to 640 x 480 or to 480 x 640,
  // and anything else is refused.
  if ((w == W && h == H) || (w == H && h == W)) return 0;
  return GP_E_SHAPE;
}

// The single value says nothing about the output shape, so outputs are compared only with one
// another.
int GPcheckConstant(GPopNode* op) {
  if (op->inputCount != 1 || op->outputCount < 0) return GP_E_BADARG;
  GParray* value;
  int st = inputRule(op, 0, &value);
  if (st) return st;
  // An empty array (0) and one with a negative size (-1) fail here too.
  if (value->ElementCount() != 1) return GP_E_SHAPE;
  GParray* prev = nullptr;
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* out;
    if ((st = outputRule(op, k, &out))) return st;
    if (prev && !GPsameShape(out, prev)) return GP_E_SHAPE;
    prev = out;
  }
  return 0;
}

// Compares each operand with the one before it. The chain runs on from the inputs into the
// outputs, so equal neighbours mean that all have one shape.
int GPcheckSameShape(GPopNode* op) {
  if (op->inputCount < 0 || op->outputCount < 0) return GP_E_BADARG;
  GParray* prev = nullptr;
  int st;
  for (int k = 0; k < op->inputCount; ++k) {
    GParray* a;
    if ((st = inputRule(op, k, &a))) return st;
    if (prev && !GPsameShape(a, prev)) return GP_E_SHAPE;
    prev = a;
  }
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* a;
    if ((st = outputRule(op, k, &a))) return st;
    if (prev && !GPsameShape(a, prev)) return GP_E_SHAPE;
    prev = a;
  }
  return 0;
}

// Sorts the inputs into full arrays, which must agree in shape, and scalars of at most one
// element, which may go with any shape. The outputs must then have the full shape.
int GPcheckArithmetic(GPopNode* op) {
  if (op->inputCount < 0 || op->outputCount < 0) return GP_E_BADARG;
  GParray *full = nullptr, *scalar = nullptr, *last = nullptr;
  int st;
  for (int k = 0; k < op->inputCount; ++k) {
    GParray* a;
    if ((st = inputRule(op, k, &a))) return st;
    last = a;
    if (a->ElementCount() > 1) {
      if (full && !GPsameShape(a, full)) return GP_E_SHAPE;
      full = a;
    } else {
      scalar = a;
    }
  }
  // With scalars alone, the last input's shape stands in as the full one.
  if (!full) full = last;
  GParray* prev = nullptr;
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* a;
    if ((st = outputRule(op, k, &a))) return st;
    // An output the engine made may have taken the scalar's shape. For a 1-element operand and a
    // 640 x 480 one, a 1-element output is replaced by a 640 x 480 array. An output in any other
    // state is left alone and fails the shape test below.
    if (a->state == 2 && scalar && full && GPsameShape(a, scalar) && !GPsameShape(a, full)) {
      if ((st = reshapeEngineOutput(op, k, full))) return st;
      // The replacement freed the array that a pointed to, so it has to be fetched again.
      a = GPoutputArray(op, k);
    }
    if (!GPsameShape(a, prev ? prev : full)) return GP_E_SHAPE;
    prev = a;
  }
  return 0;
}

int GPcheckResize(GPopNode* op) {
  if (op->inputCount != 1 || op->outputCount < 0) return GP_E_BADARG;
  GParray* src;
  int st = inputRule(op, 0, &src);
  if (st) return st;
  GParray* prev = nullptr;
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* a;
    if ((st = outputRule(op, k, &a))) return st;
    if (prev && !GPsameShape(a, prev)) return GP_E_SHAPE;
    prev = a;
  }
  return 0;
}

// Requires the table to have an entry for every bit pattern of a source element, so that an index
// made from the element stays inside it.
int GPcheckLutResize(GPopNode* op) {
  if (op->inputCount != 2 || op->outputCount != 1) return GP_E_BADARG;
  GParray *lut, *src, *dst;
  int st = inputRule(op, 0, &lut);
  if (!st) st = inputRule(op, 1, &src);
  if (st) return st;
  const int w = src->GetElementSize();
  if (w > 2) return GP_E_SHAPE;  // no LUT covers a wider source
  // A 1-byte source needs 1 << 8 = 256 entries and a 2-byte one 1 << 16 = 65536. Only dimension 0
  // of the table is measured.
  if (int64_t(lut->GetDimSize(0)) < (int64_t(1) << (8 * w))) return GP_E_SHAPE;
  return outputRule(op, 0, &dst);
}

// Tests the counts and the presence of every array, but compares no shapes.
static int allOperands(GPopNode* op, int nIn) {
  if (op->inputCount != nIn || op->outputCount != 1) return GP_E_BADARG;
  GParray* a;
  for (int k = 0; k < nIn; ++k)
    if (int st = inputRule(op, k, &a)) return st;
  return outputRule(op, 0, &a);
}

// Serves both operand orders, table first for the resizes and source first for the lookup, because
// it never looks at what an operand is.
int GPcheckLutOffset(GPopNode* op) { return allOperands(op, 3); }

int GPcheckReSizeFrame(GPopNode* op) { return allOperands(op, 2); }

// The first input sets the reference shape. Inputs of more than one dimension must match it, those
// with fewer count as tables or parameters, and each output must match the reference.
int GPcheckLookupTable(GPopNode* op) {
  if (op->inputCount < 0 || op->outputCount < 0) return GP_E_BADARG;
  GParray *ref = nullptr, *small = nullptr;
  int st;
  for (int k = 0; k < op->inputCount; ++k) {
    GParray* a;
    if ((st = inputRule(op, k, &a))) return st;
    if (!ref) ref = a;
    if (a->ndims > 1) {
      if (!GPsameShape(a, ref)) return GP_E_SHAPE;
    } else {
      small = a;
    }
  }
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* a;
    if ((st = outputRule(op, k, &a))) return st;
    // For a 640 x 480 image and a table of 256, an engine-made output of 256 elements is replaced
    // by one of 640 x 480.
    if (a->state == 2 && small && ref && GPsameShape(a, small) && !GPsameShape(a, ref)) {
      if ((st = reshapeEngineOutput(op, k, ref))) return st;
      a = GPoutputArray(op, k);
    }
    if (!GPsameShape(a, ref)) return GP_E_SHAPE;
  }
  return 0;
}

// Reads only the first input; the mask may be empty and is not examined. The type test comes
// before the frame test, so frames are looked up only in a frame vector. A vector without the
// third frame gives -1, which matches no dimension count.
int GPcheckExtrema(GPopNode* op) {
  if (op->inputCount < 0 || op->outputCount < 0) return GP_E_BADARG;
  GParray* prev;
  int st = inputRule(op, 0, &prev);
  if (st) return st;
  for (int k = 0; k < op->outputCount; ++k) {
    GParray* a;
    if ((st = outputRule(op, k, &a))) return st;
    // Its coordinate vectors hold one value per dimension of the source.
    if (a->type != GP_p || a->GetThirdFrameSize() != prev->ndims) return GP_E_SHAPE;
    prev = a;
  }
  return 0;
}

// Resizes the engine-made outputs to the number of moments, which is 1 unless some input has
// exactly one element and so supplies the count. Inputs without array are passed over as long as
// one has an array.
int GPcheckMoments(GPopNode* op) {
  if (op->inputCount < 0 || op->outputCount < 0) return GP_E_BADARG;
  GParray* order = nullptr;
  bool anyArray = false;
  for (int k = 0; k < op->inputCount; ++k) {
    GPdataNode* d = GPinputNode(op, k);
    if (!d) return GP_E_NOINPUT;
    if (!d->array) continue;
    anyArray = true;
    if (d->array->ElementCount() == 1) order = d->array;
  }
  if (!anyArray) return GP_E_NOARRAY;
  for (int k = 0; k < op->outputCount; ++k) {
    GPdataNode* d = GPoutputNode(op, k);
    if (!d) return GP_E_NOOUTPUT;
    // Outputs supplied by the caller keep their size, and one without array is not an error here.
    if (!d->array || d->array->state != 2) continue;
    int32_t n = 1;
    if (order) {
      // The count may come in any type, so a small convert graph is evaluated into a local 32-bit
      // integer: an order held as the double 3.0 gives n = 3 and a vector of 3 elements. A failed
      // evaluation shows in the local array's status.
      GParray count;
      count.InitVector(1);
      count.type = GP_i;
      GPdataNode* root = GPmakeConvertNode(order);
      if (!root) return GP_E_NOMEM;
      count.EvaluateInto(root);
      if (count.status) return count.status;
      n = int32_t(*count.GetInts());
    }
    GParray* a = d->array;
    GParray* v = new (std::nothrow) GParray;
    // Returns before the node is changed, so the old output stays in place when memory runs out.
    if (!v) return GP_E_NOMEM;
    v->InitVector(n);
    v->type = a->type;
    v->state = 2;
    d->array = nullptr;
    d->SetArray(v);
    delete a;
  }
  return 0;
}
