#include "gp/GPresizeLut.h"

#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"

namespace {

using Held = GPheld;

// The LUT operators serve 8- and 16-bit sources only; any other would be
// converted to a type no kernel takes.
bool lutSource(GParray* a) {
  GParray* leaf = GPfirstLeafArray(a);
  if (!leaf) return false;
  const int t = leaf->type;
  return t == GP_s || t == GP_S || t == GP_c || t == GP_C;
}

}  // namespace

GPdataNode* GPmakeLookupTableOffsetNode(GParray* source, GParray* lut, int32_t offset) {
  GParray* off = new (std::nothrow) GParray;
  if (!off) return nullptr;
  off->InitVector(1);
  off->type = GP_l;
  int32_t* q = reinterpret_cast<int32_t*>(off->GetInts());
  if (!q) {
    delete off;
    return nullptr;
  }
  q[0] = offset;
  off->state = 0;  // a graph temporary: released with the graph
  GPdataNode* o = GPnewDataNode(off);
  if (!o) {
    delete off;
    return nullptr;
  }
  GPdataNode* s = GPnewDataNode(source);
  GPdataNode* l = s ? GPnewDataNode(lut) : nullptr;
  if (!s || !l) {
    GPreleaseGraph(o);
    GPreleaseGraph(s);
    return nullptr;
  }
  return GPnodeLookupTableOffset(s, l, o);
}

int GPlookupTableWithOffset(GPobject* source, GPobject* lut, GPobject* destination, int offset) {
  if (!source || !lut || !destination) return GP_E_BADARG;
  Held s(source), l(lut), d(destination);
  if (!s.a || !l.a || !d.a) return GP_E_OBJNOARRAY;
  if (!lutSource(s.a)) return GP_E_BADTYPE;
  return GPevalInto(d.a, GPmakeLookupTableOffsetNode(s.a, l.a, offset));
}

int GPreSizeLut(GPobject* lut, GPobject* source, GPobject* destination, GPobject* upperLeft,
                GPobject* lowerRight, GPobject* size, int mode, int offset) {
  const int m = mode >= 32 ? mode - 32 : mode;
  if (!lut || !source || !destination) return GP_E_BADARG;
  Held L(lut), s(source), d(destination);
  if (!L.a || !s.a || !d.a) return GP_E_OBJNOARRAY;
  if (!lutSource(s.a)) return GP_E_BADTYPE;
  // The record is filled before it is made, so a refused call leaves no
  // object behind.
  int32_t q[8] = {offset, 0, 0, 0, 0, 0, 0, 0};
  int64_t sw, sh, dw, dh;
  if (upperLeft) {
    if (!GPpointOf(upperLeft, &q[1], &q[2])) return GP_E_BADARG;
    if (size) {
      if (!GPpointOf(size, &q[6], &q[7])) return GP_E_BADARG;
      q[5] = 1;
      sw = GPgetWidth(source);
      sh = GPgetHeight(source);
      dw = q[6];
      dh = q[7];
    } else {
      if (!lowerRight || !GPpointOf(lowerRight, &q[3], &q[4])) return GP_E_BADARG;
      sw = int64_t(q[3]) - q[1] + 1;
      sh = int64_t(q[4]) - q[2] + 1;
      dw = GPgetWidth(destination);
      dh = GPgetHeight(destination);
    }
  } else {
    sw = GPgetWidth(source);
    sh = GPgetHeight(source);
    dw = GPgetWidth(destination);
    dh = GPgetHeight(destination);
    q[3] = int32_t(sw - 1);
    q[4] = int32_t(sh - 1);
  }
  int f = m;
  if (sw > dw && sh > dh) f = mode >= 32 ? 3 : 0;

  // Without a corner and at the same size there is nothing to resample.
  if (sw == dw && sh == dh && !upperLeft)
    return GPevalInto(d.a, GPmakeLookupTableOffsetNode(s.a, L.a, offset));

  GParray* leaf = GPfirstLeafArray(s.a);
  GParray* lutLeaf = GPfirstLeafArray(L.a);
  const int w = leaf->GetElementSize();
  const bool covers = lutLeaf && w <= 2 && int64_t(lutLeaf->GetDimSize(0)) >= (int64_t(1) << (8 * w));
  const bool plain = offset == 0 && !upperLeft && covers;

  using Two = GPdataNode* (*)(GParray*, GParray*);
  using Three = GPdataNode* (*)(GParray*, GParray*, GParray*);
  Two two = nullptr;
  Three three = nullptr;
  if (sw == dw && sh == dh) {
    // With a corner: the record's window, never the whole source into a
    // destination that may be smaller.
    three = GPmakeReSizeLutOffsetNNNode;
  } else if (f == 1 || f == 2) {
    plain ? (void)(two = GPmakeReSizeLutBLNode) : (void)(three = GPmakeReSizeLutOffsetBLNode);
  } else if (f == 3) {
    plain ? (void)(two = GPmakeReSizeLutBLINode) : (void)(three = GPmakeReSizeLutOffsetBLINode);
  } else if (f == 4 || f == 5) {
    three = GPmakeReSizeLutOffsetBCNode;
  } else if (f == 6 || f == 7) {
    three = GPmakeReSizeLutOffsetCSNode;
  } else {
    plain ? (void)(two = GPmakeReSizeLutNNNode) : (void)(three = GPmakeReSizeLutOffsetNNNode);
  }
  if (two) return GPevalInto(d.a, two(L.a, s.a));

  GPobject* P = GPnewObject(GP_KIND_VECTOR, "ParametersGP");
  if (!P) return GP_E_NOMEM;
  int32_t* data = nullptr;
  if (GPallocObject(P, 8, 0, 0, 1, 'l', 0.0) ||
      !(data = static_cast<int32_t*>(GPgetData(P)))) {
    GPfreeObject(P);
    return GP_E_NOMEM;
  }
  for (int i = 0; i < 8; ++i) data[i] = q[i];
  const int st = GPevalInto(d.a, three(L.a, s.a, P->array));
  GPfreeObject(P);
  return st;
}
