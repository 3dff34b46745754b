/*
 * Maps 8- and 16-bit sources through a lookup table after adding an offset, and can resize in the
 * same operator. GPreSizeLut collects offset and window in a record, decodes the mode from the
 * sizes that really take part, and picks either an operator over table and source alone or one
 * that also reads the record. When there is nothing to resample it uses the same lookup node as
 * GPlookupTableWithOffset.
 */
#include "gp/GPresizeLut.h"

#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"
#include "gp/GPresize.h"
#include "gp/GPresizeParams.h"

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
  // The offset array belongs to node o by now, so it goes with o and must not be deleted as well.
  // The table's node needs no release: it is either null or was not asked for.
  if (!s || !l) {
    GPreleaseGraph(o);
    GPreleaseGraph(s);
    return nullptr;
  }
  return GPnodeLookupTableOffset(s, l, o);
}

// Source comes before table here, while GPreSizeLut takes the table first; both are GPobject
// pointers, so the compiler cannot catch a swap.
int GPlookupTableWithOffset(GPobject* source, GPobject* lut, GPobject* destination, int offset) {
  if (!source || !lut || !destination) return GP_E_BADARG;
  Held s(source), l(lut), d(destination);
  if (!s.a || !l.a || !d.a) return GP_E_OBJNOARRAY;
  if (!lutSource(s.a)) return GP_E_BADTYPE;
  return GPevalInto(d.a, GPmakeLookupTableOffsetNode(s.a, l.a, offset));
}

int GPreSizeLut(GPobject* lut, GPobject* source, GPobject* destination, GPobject* upperLeft,
                GPobject* lowerRight, GPobject* size, int mode, int offset) {
  if (!lut || !source || !destination) return GP_E_BADARG;
  Held L(lut), s(source), d(destination);
  if (!L.a || !s.a || !d.a) return GP_E_OBJNOARRAY;
  if (!lutSource(s.a)) return GP_E_BADTYPE;
  GPlutResizeParams rec;
  rec.offset = offset;
  GPresizeWindow& win = rec.window;
  int64_t sw = GPgetWidth(source), sh = GPgetHeight(source);
  int64_t dw = GPgetWidth(destination), dh = GPgetHeight(destination);
  if (upperLeft) {
    if (!GPpointOf(upperLeft, &win.x, &win.y)) return GP_E_BADARG;
    if (size) {
      if (!GPpointOf(size, &win.fullW, &win.fullH)) return GP_E_BADARG;
      win.sized = true;
      // The zoomed size, not the destination's, decides whether this shrinks: a 512-wide source
      // zoomed to 2048 is enlarged even when the destination shows a window 256 wide.
      dw = win.fullW;
      dh = win.fullH;
    } else {
      if (!lowerRight || !GPpointOf(lowerRight, &win.x2, &win.y2)) return GP_E_BADARG;
      // Both corners are inside the rectangle, so columns 10 to 19 give a width of 10. The 64-bit
      // arithmetic keeps extreme corners from overflowing.
      sw = int64_t(win.x2) - win.x + 1;
      sh = int64_t(win.y2) - win.y + 1;
    }
  } else {
    win.x2 = int32_t(sw - 1);
    win.y2 = int32_t(sh - 1);
  }
  const GPmodeChoice f = GPdecodeMode(mode, sw > dw && sh > dh);

  // Without a corner and at the same size there is nothing to resample.
  if (sw == dw && sh == dh && !upperLeft)
    return GPevalInto(d.a, GPmakeLookupTableOffsetNode(s.a, L.a, offset));

  GParray* leaf = GPfirstLeafArray(s.a);
  GParray* lutLeaf = GPfirstLeafArray(L.a);
  const int w = leaf->GetElementSize();
  // The table must have an entry for each bit pattern of a source element: 256 for one byte, 65536
  // for two. A 4096-entry table with a 16-bit source therefore goes to the operators that take the
  // record.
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
  } else {
    switch (f.resizer) {
      case GPresizer::bilinear:
        // The casts to void give both arms one type, since the two function pointers differ. Just
        // one of them gets set, and the test after the switch relies on that.
        plain ? (void)(two = GPmakeReSizeLutBLNode) : (void)(three = GPmakeReSizeLutOffsetBLNode);
        break;
      case GPresizer::bilinearInt:
        plain ? (void)(two = GPmakeReSizeLutBLINode) : (void)(three = GPmakeReSizeLutOffsetBLINode);
        break;
      // Cubic and spline take the record even in the plain case.
      case GPresizer::cubic: three = GPmakeReSizeLutOffsetBCNode; break;
      case GPresizer::spline: three = GPmakeReSizeLutOffsetCSNode; break;
      case GPresizer::nearest:
        plain ? (void)(two = GPmakeReSizeLutNNNode) : (void)(three = GPmakeReSizeLutOffsetNNNode);
        break;
    }
  }
  if (two) return GPevalInto(d.a, two(L.a, s.a));

  GParray* P = GPlutParams(rec);
  if (!P) return GP_E_NOMEM;
  return GPevalInto(d.a, three(L.a, s.a, P));
}
