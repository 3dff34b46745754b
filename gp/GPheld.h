// Shared by the object-level operations: an operand's array held for one
// call, owners of what an operation makes for itself, and evaluation of a
// built graph into a destination array.
#pragma once

#include <cstdint>
#include <memory>

#include "gp/GParray.h"
#include "gp/GPgraph.h"
#include "gp/GPobject.h"

// An object's array as its selection sees it; a temporary frame vector is
// deleted (never its frames) with the holder.
struct GPheld {
  GParray* a = nullptr;
  bool temp = false;
  GPheld() = default;
  explicit GPheld(GPobject* obj) { a = obj ? GPgetArrayEx(obj, &temp) : nullptr; }
  GPheld(const GPheld&) = delete;
  GPheld& operator=(const GPheld&) = delete;
  ~GPheld() {
    if (temp) delete a;
  }
};

// An object made for one operation, freed (GPfreeObject) on every return.
struct GPobjectFree {
  void operator()(GPobject* o) const { GPfreeObject(o); }
};
using GPownedObject = std::unique_ptr<GPobject, GPobjectFree>;

// An array made for one operation. A frame vector goes without its frames:
// they are borrowed.
using GPownedArray = std::unique_ptr<GParray>;
// The same for a frame vector that owns its frames: they go with it.
struct GPtreeFree {
  void operator()(GParray* a) const { GPdestroyArray(a, true); }
};
using GPownedTree = std::unique_ptr<GParray, GPtreeFree>;

// Evaluates root into dest; a null root (a builder out of memory) is -287.
inline int GPevalInto(GParray* dest, GPdataNode* root) {
  if (!root) return dest->status = GP_E_NOMEM;
  return GPevaluateInto(dest, root)->status;
}

// x and y of a corner or size object; false when it holds fewer than two
// 32-bit values.
inline bool GPpointOf(GPobject* obj, int32_t* x, int32_t* y) {
  const int32_t* p = static_cast<const int32_t*>(GPgetData(obj));
  if (!p) return false;
  GParray* a = GPfirstLeafArray(obj->array);
  if (!a || a->ElementCount() < 2 || a->GetElementSize() != 4) return false;
  *x = p[0];
  *y = p[1];
  return true;
}
