// The engine's operators: node builders, methods, check callbacks, makers on
// arrays, constant source nodes and the static descriptors.
#pragma once

#include <cstdint>

#include "gp/GPdispatch.h"

class GParray;
// Forward declarations are enough because only pointers appear below. A source file that looks
// inside nodes or arrays also needs GPgraph.h and GParray.h, as GPdispatch.cpp does.
struct GPdataNode;
struct GPopNode;

// Builders: link the input nodes in order, return the output node.
GPdataNode* GPnodeRotateRA(GPdataNode* src, GPdataNode* angle);
GPdataNode* GPnodeConstant(GPdataNode* value);
GPdataNode* GPnodeMirrorHor(GPdataNode* src);
GPdataNode* GPnodeMirrorVer(GPdataNode* src);
// The dispatcher uses this builder itself. convertInto wraps an array in a fresh data node, links
// this operator to it and evaluates the result into an array of the wanted type. When the builder
// returns null, the fresh node is still the caller's to release.
GPdataNode* GPnodeConvert(GPdataNode* src);
GPdataNode* GPnodeAdd(GPdataNode* a, GPdataNode* b);
GPdataNode* GPnodeSub(GPdataNode* a, GPdataNode* b);
GPdataNode* GPnodeReSizeBC(GPdataNode* src);
GPdataNode* GPnodeReSizeCS(GPdataNode* src);
GPdataNode* GPnodeReSizeBL(GPdataNode* src);
GPdataNode* GPnodeReSizeBLI(GPdataNode* src);
GPdataNode* GPnodeReSizeNN(GPdataNode* src);
// In the table-driven resizes the table comes first and the image second. Inputs are matched to
// type lists by position and the arguments share one pointer type, so the compiler will not catch
// a swapped pair.
GPdataNode* GPnodeReSizeLutBL(GPdataNode* lut, GPdataNode* src);
GPdataNode* GPnodeReSizeLutBLI(GPdataNode* lut, GPdataNode* src);
GPdataNode* GPnodeReSizeLutNN(GPdataNode* lut, GPdataNode* src);
GPdataNode* GPnodeReSizeLutOffsetNN(GPdataNode* lut, GPdataNode* src, GPdataNode* params);
GPdataNode* GPnodeReSizeLutOffsetBC(GPdataNode* lut, GPdataNode* src, GPdataNode* params);
GPdataNode* GPnodeReSizeLutOffsetBL(GPdataNode* lut, GPdataNode* src, GPdataNode* params);
GPdataNode* GPnodeReSizeLutOffsetBLI(GPdataNode* lut, GPdataNode* src, GPdataNode* params);
GPdataNode* GPnodeReSizeLutOffsetCS(GPdataNode* lut, GPdataNode* src, GPdataNode* params);
GPdataNode* GPnodeReSizeFrameNN(GPdataNode* src, GPdataNode* params);
// Here the image comes first and the table second, the reverse of the table-driven resizes above.
GPdataNode* GPnodeLookupTable(GPdataNode* image, GPdataNode* table);
GPdataNode* GPnodeLookupTableOffset(GPdataNode* src, GPdataNode* lut, GPdataNode* offset);
GPdataNode* GPnodeExtrema(GPdataNode* src, GPdataNode* mask);
GPdataNode* GPnodeMoments(GPdataNode* src);
GPdataNode* GPnodeBound(GPdataNode* src, GPdataNode* thresholds, GPdataNode* values);

// Methods: each runs the dispatcher with its operator's descriptor.
int GPmethodRotateRA(GPopNode* op);
// A result of 0 means success; otherwise it is the status of the match, the check or the kernel.
// During the call an input node may hold a converted temporary, but its own array is back by the
// time the dispatcher returns.
int GPmethodConstant(GPopNode* op);
int GPmethodMirrorHor(GPopNode* op);
int GPmethodMirrorVer(GPopNode* op);
int GPmethodConvert(GPopNode* op);
int GPmethodAdd(GPopNode* op);
int GPmethodSub(GPopNode* op);
int GPmethodReSizeBC(GPopNode* op);
int GPmethodReSizeCS(GPopNode* op);
int GPmethodReSizeBL(GPopNode* op);
int GPmethodReSizeBLI(GPopNode* op);
int GPmethodReSizeNN(GPopNode* op);
int GPmethodReSizeLutBL(GPopNode* op);
int GPmethodReSizeLutBLI(GPopNode* op);
int GPmethodReSizeLutNN(GPopNode* op);
int GPmethodReSizeLutOffsetNN(GPopNode* op);
int GPmethodReSizeLutOffsetBC(GPopNode* op);
int GPmethodReSizeLutOffsetBL(GPopNode* op);
int GPmethodReSizeLutOffsetBLI(GPopNode* op);
int GPmethodReSizeLutOffsetCS(GPopNode* op);
int GPmethodReSizeFrameNN(GPopNode* op);
int GPmethodLookupTable(GPopNode* op);
int GPmethodLookupTableOffset(GPopNode* op);
int GPmethodExtrema(GPopNode* op);
int GPmethodMoments(GPopNode* op);
int GPmethodBound(GPopNode* op);

// Check callbacks.
int GPcheckRotateRA(GPopNode* op);
// A check runs just before the kernel, when operands already have their matched types and absent
// outputs have been given arrays. A nonzero result becomes the operator's status and the kernel is
// skipped. For frame vectors the check runs anew on each frame, so it sees single frames rather
// than the vector.
int GPcheckConstant(GPopNode* op);
// There are fewer checks than methods, so operators share them. A check receives only the node and
// has to judge by the operands it finds there.
int GPcheckSameShape(GPopNode* op);
int GPcheckArithmetic(GPopNode* op);
int GPcheckResize(GPopNode* op);
int GPcheckLutResize(GPopNode* op);
int GPcheckLutOffset(GPopNode* op);
int GPcheckReSizeFrame(GPopNode* op);
int GPcheckLookupTable(GPopNode* op);
int GPcheckExtrema(GPopNode* op);
int GPcheckMoments(GPopNode* op);

// Makers: wrap each array in a fresh data node and call the builder.
GPdataNode* GPmakeRotateRANode(GParray* src, GParray* angle);
GPdataNode* GPmakeMirrorHorNode(GParray* src);
GPdataNode* GPmakeMirrorVerNode(GParray* src);
GPdataNode* GPmakeConvertNode(GParray* src);
GPdataNode* GPmakeConstantNode(GParray* value);
GPdataNode* GPmakeAddNode(GParray* a, GParray* b);
GPdataNode* GPmakeSubNode(GParray* a, GParray* b);
GPdataNode* GPmakeReSizeBCNode(GParray* src);
GPdataNode* GPmakeReSizeCSNode(GParray* src);
GPdataNode* GPmakeReSizeBLNode(GParray* src);
GPdataNode* GPmakeReSizeBLINode(GParray* src);
GPdataNode* GPmakeReSizeNNNode(GParray* src);
GPdataNode* GPmakeReSizeLutBLNode(GParray* lut, GParray* src);
GPdataNode* GPmakeReSizeLutBLINode(GParray* lut, GParray* src);
GPdataNode* GPmakeReSizeLutNNNode(GParray* lut, GParray* src);
GPdataNode* GPmakeReSizeLutOffsetNNNode(GParray* lut, GParray* src, GParray* params);
GPdataNode* GPmakeReSizeLutOffsetBCNode(GParray* lut, GParray* src, GParray* params);
GPdataNode* GPmakeReSizeLutOffsetBLNode(GParray* lut, GParray* src, GParray* params);
GPdataNode* GPmakeReSizeLutOffsetBLINode(GParray* lut, GParray* src, GParray* params);
GPdataNode* GPmakeReSizeLutOffsetCSNode(GParray* lut, GParray* src, GParray* params);
GPdataNode* GPmakeReSizeFrameNNNode(GParray* src, GParray* params);
// Same argument order as the builder, image then table. The variant with an offset has a builder
// but no maker, so its callers wrap the arrays themselves.
GPdataNode* GPmakeLookupTableNode(GParray* image, GParray* table);
GPdataNode* GPmakeExtremaNode(GParray* src, GParray* mask);
// Takes the mask as a node instead of an array, so the output node of another operator can serve
// as the mask without being evaluated first.
GPdataNode* GPmakeExtremaNodeOverMask(GParray* src, GPdataNode* mask);
GPdataNode* GPmakeMomentsNode(GParray* src);
GPdataNode* GPmakeBoundNode(GParray* src, GParray* thresholds, GParray* values);

// Constant sources: "constant" over a one-element graph temporary.
GPdataNode* GPnodeConstDouble(double v);
GPdataNode* GPnodeConstInt(int32_t v);
GPdataNode* GPnodeConstChar(int v);
GPdataNode* GPnodeConstUChar(int v);
// The same for the other kinds that carry extrema.
GPdataNode* GPnodeConstFloat(float v);
// This and the next function take the same C++ type, as the Int and Long versions do. The element
// type is therefore chosen by the function's name, and overloading could not tell them apart.
GPdataNode* GPnodeConstULong(uint32_t v);
GPdataNode* GPnodeConstUInt(uint32_t v);
GPdataNode* GPnodeConstLong(int32_t v);
GPdataNode* GPnodeConstUShort(uint16_t v);
GPdataNode* GPnodeConstShort(int16_t v);

// The descriptors.
extern const GPopDescriptor GPdescRotateRA;
// Const objects at namespace scope have internal linkage by default in C++. The extern makes these
// visible to other files, so the defining file must see this declaration or repeat the extern.
extern const GPopDescriptor GPdescConstant;
extern const GPopDescriptor GPdescMirrorHor;
extern const GPopDescriptor GPdescMirrorVer;
// Conversions are dispatched like other operators. A type that this descriptor does not list would
// itself call for a conversion, so direct coverage here keeps the dispatcher from calling itself
// in circles.
extern const GPopDescriptor GPdescConvert;
extern const GPopDescriptor GPdescAdd;
extern const GPopDescriptor GPdescSub;
extern const GPopDescriptor GPdescReSizeBC;
extern const GPopDescriptor GPdescReSizeCS;
extern const GPopDescriptor GPdescReSizeBL;
extern const GPopDescriptor GPdescReSizeBLI;
extern const GPopDescriptor GPdescReSizeNN;
extern const GPopDescriptor GPdescReSizeLutBL;
extern const GPopDescriptor GPdescReSizeLutBLI;
extern const GPopDescriptor GPdescReSizeLutNN;
extern const GPopDescriptor GPdescReSizeLutOffsetNN;
extern const GPopDescriptor GPdescReSizeLutOffsetBC;
extern const GPopDescriptor GPdescReSizeLutOffsetBL;
extern const GPopDescriptor GPdescReSizeLutOffsetBLI;
extern const GPopDescriptor GPdescReSizeLutOffsetCS;
extern const GPopDescriptor GPdescReSizeFrameNN;
extern const GPopDescriptor GPdescLookupTable;
extern const GPopDescriptor GPdescLookupTableOffset;
extern const GPopDescriptor GPdescExtrema;
extern const GPopDescriptor GPdescMoments;
extern const GPopDescriptor GPdescBound;
// The histogram operator has a descriptor and kernels but no builder: no
// operation of the engine makes its node.
extern const GPopDescriptor GPdescHistogram;

// Every descriptor with its operator name, for walking the catalogue.
struct GPcatalogueEntry {
  const char* name;
  // Points to a descriptor with static lifetime, so an entry owns nothing and can be copied
  // freely.
  const GPopDescriptor* desc;
};
// The bound is part of the declaration, so adding an entry means changing it here and in the
// definition together. It is 26 while 27 descriptors are declared above, so a walk over the table
// does not reach all of them.
extern const GPcatalogueEntry GPcatalogue[26];
