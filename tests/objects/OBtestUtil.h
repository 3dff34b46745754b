// Helpers of the object-record tests: records released at scope end, stderr
// capture, per-field set and get by value kind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "objects/OBaccess.h"
#include "support/current_db.h"

namespace obtest {

using support::CurrentDb;

struct Stderr {
  Stderr() { testing::internal::CaptureStderr(); }
  std::string text() { return testing::internal::GetCapturedStderr(); }
};

// One field of a record kind: id, kind and text length.
struct Field {
  int32_t id;
  OBkind kind;
  int chars;  // texts: at most this many characters
  bool date = false;
};

inline const char *kDate = "29-FEB-2000";

// A distinctive value per field id.
inline int32_t intValue(int32_t id) { return id * 7 + 3; }
inline double floatValue(int32_t id) { return (id % 1000) + 0.25; }
// chars + 5 characters, so that every setter must cut it.
inline std::string textValue(int32_t id, int chars) {
  std::string s = std::to_string(id) + "-";
  while ((int)s.size() < chars + 5) s += (char)('A' + (s.size() + id) % 26);
  return s;
}

template <typename R>
using Accessor = int (*)(R *, ...);

template <typename R>
int setField(Accessor<R> set, R *record, const Field &f) {
  switch (f.kind) {
    case OB_K_FLOAT:
      return set(record, f.id, floatValue(f.id), 0);
    case OB_K_TEXT: {
      std::string v = f.date ? kDate : textValue(f.id, f.chars);
      return set(record, f.id, v.c_str(), 0);
    }
    default:
      return set(record, f.id, intValue(f.id), 0);
  }
}

// Sets every field, then reads every field back: a wrong offset, width or
// kind, or two ids sharing a slot, shows as a mismatch.
template <typename R>
void roundTrip(Accessor<R> set, Accessor<R> get, R *record, const std::vector<Field> &fields) {
  for (const Field &f : fields) ASSERT_EQ(setField(set, record, f), 0) << "set " << f.id;
  for (const Field &f : fields) {
    switch (f.kind) {
      case OB_K_FLOAT: {
        float v = -1;
        ASSERT_EQ(get(record, f.id, &v, 0), 0) << f.id;
        EXPECT_EQ(v, (float)floatValue(f.id)) << f.id;
        break;
      }
      case OB_K_TEXT: {
        char buf[1100];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_EQ(get(record, f.id, buf, 0), 0) << f.id;
        EXPECT_EQ(std::string(buf), f.date ? kDate : textValue(f.id, f.chars).substr(0, (size_t)f.chars)) << f.id;
        break;
      }
      default: {
        int32_t v = -1;
        ASSERT_EQ(get(record, f.id, &v, 0), 0) << f.id;
        EXPECT_EQ(v, intValue(f.id)) << f.id;
        break;
      }
    }
  }
}

// Field descriptions by kind: int, real, text of chars, record date.
inline Field I(int g, int i) { return {OB_FIELD(g, i), OB_K_INT, 0}; }
inline Field R(int g, int i) { return {OB_FIELD(g, i), OB_K_FLOAT, 0}; }
inline Field T(int g, int i, int chars) { return {OB_FIELD(g, i), OB_K_TEXT, chars}; }
inline Field D(int g, int i) { return {OB_FIELD(g, i), OB_K_TEXT, 18, true}; }

// Header fields shared by most records (1.2 when the record has it).
inline std::vector<Field> keyFields() { return {T(1, 7, 64), T(1, 8, 64), T(1, 9, 18), I(1, 10)}; }

template <typename R>
struct Owned {
  R *r;
  explicit Owned(R *record) : r(record) {}
  ~Owned() {
    if (r) DBfreeObject(r);
  }
  R *operator->() { return r; }
  R *get() { return r; }
  R *release() {
    R *x = r;
    r = nullptr;
    return x;
  }
};

}  // namespace obtest
