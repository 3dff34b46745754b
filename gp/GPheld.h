// Shared by the object-level operations: an operand's array held for one
// call, and evaluation of a built graph into a destination array.
#pragma once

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

// Evaluates root into dest; a null root (a builder out of memory) is -287.
inline int GPevalInto(GParray* dest, GPdataNode* root) {
  if (!root) return dest->status = GP_E_NOMEM;
  return GPevaluateInto(dest, root)->status;
}
