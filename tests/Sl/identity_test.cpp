// Person names compared as one rule: the answer for a pair is the same
// whichever pairs were compared before it (answers are kept for the pairs
// a series compares again and again).
#include <gtest/gtest.h>

#include "Sl/SLidentity.h"

namespace {

struct NameCase {
  const char *a, *b;
  bool same;
};

// UTF-8 katakana of "DOE^JOHN" in a second group.
const NameCase kNames[] = {
    {"DOE^JOHN", "DOE^JOHN", true},
    {"DOE^JOHN", "DOE^JANE", false},
    {"DOE^JOHN", "doe^ john ", true},
    {"DOE^JOHN", "DOE^JOHN^^^", true},
    {"DOE^JOHN=\xE3\x83\x89\xE3\x82\xA6^\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3", "DOE^JOHN", true},
    {"DOE^JOHN=SMITH^ANNA", "DOE^JOHN", false},
    {"", "DOE^JOHN", false},
    {"DOE^JOHN", "", false},
    {"SMITH^ANNA", "DOE^JOHN", false},
    {"DOE^JOHN", "DOE^JOHN=SMITH^ANNA", false},
};

TEST(SLsamePersonName, AnswersEachPairWhateverWasComparedBefore) {
  // In order, backwards and each pair twice running: the same answers.
  for (int pass = 0; pass < 3; ++pass) {
    const size_t n = std::size(kNames);
    for (size_t k = 0; k < n; ++k) {
      const NameCase &c = kNames[pass == 1 ? n - 1 - k : k];
      SCOPED_TRACE(std::string(c.a) + " / " + c.b);
      EXPECT_EQ(SLsamePersonName(c.a, c.b), c.same);
      if (pass == 2) EXPECT_EQ(SLsamePersonName(c.a, c.b), c.same);
    }
  }
  EXPECT_FALSE(SLsamePersonName(nullptr, "DOE"));
  EXPECT_FALSE(SLsamePersonName(nullptr, nullptr));
}

}  // namespace
