// Fixtures of the object-level engine tests: each test leaves the registry
// empty, and objects are made with a shape and values in one call.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gp/GPobject.h"
#include "gp_test_util.h"

namespace gpt {

class ObjectTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(GPnameTree, nullptr) << "objects left registered"; }
};

// A registered object of that kind holding a new array of that type and
// shape (one frame), filled 1, 2, 3 ... unless told otherwise.
inline GPobject* object(int kind, int type, std::initializer_list<int32_t> dims, bool fill = true) {
  GPobject* o = GPnewObject(kind, "T");
  GParray* a = make(type, dims);
  if (fill) fillSeq(a);
  o->array = a;
  o->flags &= ~uint32_t(GP_UNALLOCATED);
  GPsetSelection(o, 1, 1);
  return o;
}

// A registered object whose array is a frame vector of the given frames
// (owned by the object), all selected (an empty vector: selection 1..1).
inline GPobject* frames(int kind, std::initializer_list<GParray*> fs) {
  GPobject* o = GPnewObject(kind, "F");
  GParray* v = new GParray;
  v->InitFrames(int(fs.size()));
  GParray** s = v->GetFrames();
  int i = 0;
  for (GParray* f : fs) s[i++] = f;
  o->array = v;
  o->flags &= ~uint32_t(GP_UNALLOCATED);
  GPsetSelection(o, 1, fs.size() ? int(fs.size()) : 1);
  return o;
}

inline GParray* frameOf(GParray* v, int i) { return static_cast<GParray**>(v->data)[i]; }

}  // namespace gpt
