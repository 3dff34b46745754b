#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dicom/DCDvalueStore.h"

namespace {

using Entries = std::vector<std::pair<uint32_t, std::string>>;

// The store's entries as (tag, "t:text" / "i:number" / "-"), in its order.
Entries entries(const DCDvalueStore &s) {
  Entries out;
  for (size_t i = 0; i < s.Size(); ++i) {
    const DCDkeyValue &v = s.ValueAt(i);
    out.emplace_back(s.TagAt(i), v.valueKind == 1   ? "t:" + std::string(v.text)
                                 : v.valueKind == 2 ? "i:" + std::to_string(v.integer)
                                                    : "-");
  }
  return out;
}

// One step: set a text (text non-null), an integer, add an empty entry or
// erase; `stored` is what the step answers.
struct Step {
  char op;  // 't' text, 'i' integer, 'a' add, 'e' erase
  uint32_t tag;
  const char *text;
  int32_t n;
  bool stored;
};

TEST(DCDvalueStore, StepsAgainstAMapModel) {
  const std::string longText(300, 'L');
  const Step steps[] = {
      {'i', 0x00041410, nullptr, 0xFFFF, true},
      {'t', 0x00100010, "DOE^JOHN", 0, true},
      {'t', 0x00080005, "ISO_IR 100", 0, true},  // before: kept in tag order
      {'t', 0x00100020, "", 0, true},            // an empty text is a text
      {'i', 0x00100010, nullptr, 5, false},      // a text stays a text
      {'t', 0x00041410, "x", 0, false},          // an integer stays an integer
      {'t', 0x00100010, nullptr, 0, false},      // a null text changes nothing
      {'t', 0x00100010, "DOE", 0, true},         // shorter: in its place
      {'t', 0x00100010, longText.c_str(), 0, true},
      {'i', 0x00041410, nullptr, 0, true},
      {'a', 0x00200013, nullptr, 0, true},  // an entry without value
      {'i', 0x00200013, nullptr, 12, true},
      {'e', 0x00080005, nullptr, 0, true},
      {'e', 0x00080005, nullptr, 0, true},  // erasing nothing
      {'t', 0x00080005, "GB18030", 0, true},
      {'a', 0x00080006, nullptr, 0, true},
      {'t', 0x00080006, "after an empty entry", 0, true},
      {'i', 0x00000001, nullptr, 3, true},  // a pseudo key first of all
  };
  DCDvalueStore store;
  std::map<uint32_t, std::string> model;
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << s.op << " " << std::hex << s.tag);
    const auto have = model.find(s.tag);
    const char kind = have == model.end() || have->second == "-" ? 0 : have->second[0];
    switch (s.op) {
      case 't':
        EXPECT_EQ(store.SetText(s.tag, s.text), s.stored);
        if (s.stored) model[s.tag] = "t:" + std::string(s.text);
        break;
      case 'i':
        EXPECT_EQ(store.SetInt(s.tag, s.n), s.stored);
        if (s.stored) model[s.tag] = "i:" + std::to_string(s.n);
        break;
      case 'a':
        EXPECT_NE(store.Add(s.tag), nullptr);
        if (!kind) model[s.tag] = "-";
        break;
      case 'e':
        store.Erase(s.tag);
        model.erase(s.tag);
        break;
    }
    EXPECT_EQ(entries(store), Entries(model.begin(), model.end()));
    for (const auto &m : model) {
      const DCDkeyValue *v = store.Find(m.first);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->valueKind, m.second == "-" ? 0 : m.second[0] == 't' ? 1 : 2);
    }
    EXPECT_EQ(store.Find(0x7FE00010), nullptr);
  }
}

// A text handed out stays where it is, unchanged, however many other keys
// are set after it, until its own key is set again.
TEST(DCDvalueStore, TextsHandedOutStayValid) {
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "reserved" : "grown");
    DCDvalueStore store;
    if (reserved) {
      ASSERT_TRUE(store.Reserve(2, 16));
    }
    store.SetText(10, "first");
    store.SetText(20, "second");
    const char *first = store.Find(10)->text;
    const char *second = store.Find(20)->text;
    for (uint32_t t = 100; t < 400; ++t) {
      const std::string text = "value of " + std::to_string(t);
      ASSERT_TRUE(store.SetText(t, text.c_str()));
      if (t % 3 == 0) {
        ASSERT_TRUE(store.SetInt(t + 1000, int32_t(t)));
      }
      if (t % 7 == 0) store.Erase(t - 1);
    }
    EXPECT_EQ(store.Find(10)->text, first);
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(second, "second");
    // Replaced by a longer text: the key's new text, the other's unchanged.
    ASSERT_TRUE(store.SetText(20, "a second text, far longer than the first"));
    EXPECT_STREQ(store.Find(20)->text, "a second text, far longer than the first");
    EXPECT_STREQ(first, "first");
    // A key set from its own text, or from another key's.
    ASSERT_TRUE(store.SetText(20, store.Find(20)->text + 2));
    EXPECT_STREQ(store.Find(20)->text, "second text, far longer than the first");
    ASSERT_TRUE(store.SetText(500, store.Find(20)->text));
    EXPECT_STREQ(store.Find(500)->text, "second text, far longer than the first");
    EXPECT_STREQ(store.Find(10)->text, "first");
    // 300 texts, 43 of them erased, 100 integers, and the keys 10, 20, 500.
    EXPECT_EQ(store.Size(), 300u - 43u + 100u + 3u);
  }
}

// A key edited over and over, long and short by turns, while another
// key's text is held: the store does not keep every text it ever had.
TEST(DCDvalueStore, EditsDoNotPileUp) {
  DCDvalueStore store;
  store.SetText(1, "held");
  const char *held = store.Find(1)->text;
  for (int i = 0; i < 20000; ++i) {
    const std::string text(size_t(i % 2 ? 10 : 100 + i % 500), char('a' + i % 26));
    ASSERT_TRUE(store.SetText(2, text.c_str()));
    ASSERT_TRUE(store.SetInt(uint32_t(3 + i % 5), i));
  }
  // The longest text is 600 bytes.
  EXPECT_LT(store.Footprint(), 4096u);
  EXPECT_STREQ(held, "held");
  EXPECT_EQ(store.Size(), 7u);
}

}  // namespace
