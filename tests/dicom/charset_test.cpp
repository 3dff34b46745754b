#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "platform/win/kernel/codepage.h"
#include "owned_by.h"
#include "support/acp_guard.h"

namespace {

using support::AcpGuard;

// Kanji of the tests: yama 山 (JIS 3B33, SJIS 8E52), ta 田 (JIS 4544, SJIS
// 9363), hyo 表 (JIS 493D holds "=", SJIS 955C holds "\"), katakana YA MA DA
// (JIS 2564 255E 2540, the MA holding "^").
const char kYamadaJis[] = "\x1b$B;3ED\x1b(B";
const char kYamadaSjis[] = "\x8e\x52\x93\x63";

TEST(DCODcharset, FindCharMB) {
  struct Case {
    UINT cp;
    const char *text;
    int ch;
    size_t at;
  } cases[] = {
      {CP_UTF8, "abc\\def", '\\', 3},
      {CP_UTF8, "abc", '\\', 3},                  // absent: the terminator
      {CP_UTF8, "\xe5\xb1\xb1^x", '^', 3},        // UTF-8 character skipped whole
      {932, "\x95\x5c\\x", '\\', 2},              // trail byte 5C is not a backslash
      {932, "\x83\x5e^", '^', 2},                 // nor is trail byte 5E a caret
      {1252, "\x95\x5c\\x", '\\', 1},             // single-byte code page
      {CP_UTF8, "A\x1b$B%\\\x1b(B\\b", '\\', 9},  // JIS pair 255C is not a backslash
      {CP_UTF8, "\x1b$BI=\x1b(B=", '=', 8},       // JIS pair 493D is not "="
      {CP_UTF8, "\x1b(B\\", '\\', 3},             // single-byte set after an escape
      {CP_UTF8, "ab\x1b$", '$', 4},               // cut escape: never matched, no overrun
      {CP_UTF8, "ab\x1b", '$', 3},
      {CP_UTF8, "\x1b$B%", '%', 4},  // cut pair at the end
  };
  for (const auto &c : cases) {
    AcpGuard g(c.cp);
    const char *r = DCODfindCharMB(c.text, c.ch);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<size_t>(r - c.text), c.at) << c.cp << " " << c.text;
  }
  EXPECT_EQ(DCODfindCharMB(nullptr, 'a'), nullptr);
}

std::vector<std::string> split(const char *text, int32_t (*next)(char **, char **)) {
  std::vector<std::string> out;
  std::string buf = text;
  char *cur = buf.data();
  while (cur) {
    char *v = nullptr;
    EXPECT_EQ(next(&cur, &v), 1);
    if (!v) break;
    out.emplace_back(v);
    free(v);
  }
  return out;
}

TEST(DCODcharset, NextComponent) {
  AcpGuard g(932);
  using V = std::vector<std::string>;
  EXPECT_EQ(split("a\\b\\", DCODnextComponentMB), (V{"a", "b", ""}));
  EXPECT_EQ(split("", DCODnextComponentMB), (V{""}));
  EXPECT_EQ(split("\x95\x5c\\z", DCODnextComponentMB), (V{"\x95\x5c", "z"}));
  EXPECT_EQ(split("\x1b$B%\\\x1b(B\\y", DCODnextComponentMB), (V{"\x1b$B%\\\x1b(B", "y"}));
  // The byte-wise split does cut inside the two-byte character.
  EXPECT_EQ(split("\x95\x5c\\z", DCODnextComponent), (V{"\x95", "", "z"}));

  char *v = nullptr;
  char *none = nullptr;
  EXPECT_EQ(DCODnextComponentMB(nullptr, &v), 10);
  EXPECT_EQ(DCODnextComponentMB(&none, &v), 10);
  EXPECT_EQ(DCODnextComponent(&none, &v), 10);
}

std::string jisToLocal(const char *in, UINT cp, size_t size = 256, int32_t expect = 0) {
  std::vector<char> out(size + 8, '#');
  EXPECT_EQ(DCODjisToLocal(in, out.data(), size, cp), expect) << in;
  EXPECT_EQ(out[size], '#') << "wrote past the given size";
  return out.data();
}

std::string localToJis(const char *in, UINT cp, size_t size = 256, int32_t expect = 0) {
  std::vector<char> out(size + 8, '#');
  EXPECT_EQ(DCODlocalToJis(in, out.data(), size, cp), expect) << in;
  EXPECT_EQ(out[size], '#') << "wrote past the given size";
  return out.data();
}

TEST(DCODcharset, JisToLocal) {
  struct Case {
    const char *in;
    UINT cp;
    const char *out;
  } cases[] = {
      {kYamadaJis, 932, kYamadaSjis},
      {"Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B", 932,
       "Yamada^Tarou=\x8e\x52\x93\x63^\x91\xbe\x98\x59"},
      {kYamadaJis, 1252, "????"},           // two-byte characters have no local form
      {"\x1b)I\xb1\xb2", 932, "\xb1\xb2"},  // JIS X 0201 katakana
      {"\x1b)I\xb1\xb2", CP_UTF8, "??"},
      {"\x1b(JYamada^Tarou", CP_UTF8, "Yamada^Tarou"},  // JIS X 0201 Roman is ASCII
      {"a\x1b-A\xe9z", 932, "a?z"},                     // unknown set: high bytes unreadable
      {"plain \xe9", 1252, "plain \xe9"},               // no escape: copied
      {"ab\x1b$", 932, "ab"},                           // escape cut by the end
      {"ab\x1b", 932, "ab"},
      {"\x1b$B;3E", 932, "\x8e\x52"},  // half a character at the end
      {"", 932, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(jisToLocal(c.in, c.cp), c.out) << c.in;

  // The output size is respected and only whole characters are written.
  EXPECT_EQ(jisToLocal(kYamadaJis, 932, 4, -1), "\x8e\x52");
  EXPECT_EQ(jisToLocal("abcdef", 932, 3, -1), "ab");
  EXPECT_EQ(jisToLocal(kYamadaJis, 932, 5), kYamadaSjis);
  char out[4];
  EXPECT_EQ(DCODjisToLocal(nullptr, out, sizeof out, 932), -1);
  EXPECT_EQ(DCODjisToLocal("a", out, 0, 932), -1);
}

TEST(DCODcharset, LocalToJis) {
  struct Case {
    const char *in;
    UINT cp;
    const char *out;
  } cases[] = {
      {"\x8e\x52\x93\x63^Taro", 932, "\x1b$B;3ED\x1b(J^Taro"},
      {kYamadaSjis, 932, "\x1b$B;3ED\x1b(J"},         // ends in two-byte mode: switched back
      {"a\x8e\x52\xb1", 932, "a\x1b$B;3\x1b(J\xb1"},  // single-byte katakana after kanji
      {"\x95\x5c", 932, "\x1b$BI=\x1b(J"},
      {"\xf0\x40", 932, "?"},                             // user-defined area: no JIS form
      {"ab\x8e", 932, "ab"},                              // lead byte cut by the end
      {"\x8e\x52\x93\x63", CP_UTF8, "\x8e\x52\x93\x63"},  // other code pages copy
      {"", 932, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(localToJis(c.in, c.cp), c.out) << c.in;

  // Round trip through both conversions.
  const char *name = "\x8e\x52\x93\x63^\x91\xbe\x98\x59=\x83\x84\x83\x7d\x83\x5f";
  std::vector<char> jis(DCODlocalToJisSize(name));
  ASSERT_EQ(DCODlocalToJis(name, jis.data(), jis.size(), 932), 0);
  EXPECT_EQ(jisToLocal(jis.data(), 932), name);

  // A small output keeps room for the closing escape.
  EXPECT_EQ(localToJis(kYamadaSjis, 932, 9, -1), "\x1b$B;3\x1b(J");
  EXPECT_EQ(localToJis(kYamadaSjis, 932, 8, -1), "");
  EXPECT_EQ(localToJis("abc", CP_UTF8, 3, -1), "ab");
  // The documented size always suffices, even for alternating sets.
  const char *worst =
      "\x8e\x52"
      "a\x8e\x52"
      "b\x8e\x52";
  EXPECT_EQ(localToJis(worst, 932, DCODlocalToJisSize(worst)),
            "\x1b$B;3\x1b(Ja\x1b$B;3\x1b(Jb\x1b$B;3\x1b(J");
}

TEST(DCODcharset, TextCharsetFlags) {
  struct Case {
    UINT cp;
    const char *text;
    int32_t flags;
  } cases[] = {
      {932, "\x1b$B;3ED\x1b(J", 3},
      {932, "\x1b$B;3ED\x1b(B", 2},
      {932, "\x1b)I\xb1", 1},
      {932, kYamadaSjis, 1},  // plain Shift_JIS
      {932, "Yamada", 0},
      {CP_UTF8, "\xe5\xb1\xb1", DCOD_CHARSET_UTF8},  // UTF-8 needs "ISO_IR 192", no ISO 2022 set
      {CP_UTF8, "Yamada", 0},
      {CP_UTF8, "\x1b-A\xe9", 0},   // a byte of an escaped set is not the local page's
      {932, "\x1b(B\x1b$B;3", 2},   // back-to-back escapes are both seen
      {932, "\x1b$B;3ED\x1b(", 2},  // cut escape ends the scan
      {932, "a\x1b", 0},
      {932, "\x1b-A\xe9", 0},  // unknown set
  };
  for (const auto &c : cases) {
    AcpGuard g(c.cp);
    EXPECT_EQ(DCODtextCharsetFlags(c.text), c.flags) << c.text;
  }
  EXPECT_EQ(DCODtextCharsetFlags(nullptr), 0);
}

TEST(DCODcharset, SetCharacterSet) {
  const uint32_t tag = DCM_SpecificCharacterSet;
  struct Case {
    UINT cp;
    int32_t flags;
    std::vector<std::string> values;
  } cases[] = {
      {932, 2, {"", "ISO 2022 IR 87"}},
      {932, 3, {"ISO 2022 IR 13", "ISO 2022 IR 87"}},
      {932, 1, {"ISO 2022 IR 13"}},
      {CP_UTF8, 1, {"", "ISO 2022 IR 13"}},
      {CP_UTF8, 3, {"", "ISO 2022 IR 13", "ISO 2022 IR 87"}},
      {CP_UTF8, DCOD_CHARSET_UTF8, {"ISO_IR 192"}},
      {CP_UTF8, DCOD_CHARSET_UTF8 | 3, {"ISO_IR 192"}},  // that set allows no code extensions
      {932, 0, {}},
  };
  for (const auto &c : cases) {
    AcpGuard g(c.cp);
    DCdata *root = nullptr;
    ASSERT_EQ(DCODnewData(&root), 1);
    OwnedBy<DCdata, DCODdeleteData> owner(root);
    EXPECT_EQ(DCODsetCharacterSet(root, c.flags), 1);
    // A second call replaces the element instead of adding another.
    EXPECT_EQ(DCODsetCharacterSet(root, c.flags), 1);
    ASSERT_EQ(DCODgetTopCount(root, tag), static_cast<int32_t>(c.values.size()))
        << c.cp << " " << c.flags;
    for (size_t i = 0; i < c.values.size(); i++) {
      const char *t = DCODgetTopTextAt(root, tag, static_cast<int32_t>(i));
      EXPECT_EQ(std::string(t ? t : "<null>"), c.values[i]) << c.cp << " " << c.flags << " " << i;
    }
    int count = 0;
    for (DCelement *e = DCODfindElement(root, nullptr, tag, 0); e;
         e = DCODfindElement(root, e, tag, 0))
      count++;
    EXPECT_EQ(count, c.flags ? 1 : 0);
  }
  EXPECT_EQ(DCODsetCharacterSet(nullptr, 2), 10);
}

// The flags of a dataset: every text value that may leave the default
// repertoire, those of sequence items included.
TEST(DCODcharset, DataCharsetFlags) {
  DCdata *root = nullptr;
  ASSERT_EQ(DCODnewData(&root), 1);
  OwnedBy<DCdata, DCODdeleteData> owner(root);
  {
    AcpGuard g(CP_UTF8);
    ASSERT_EQ(DCODputText(root, DCM_PatientName, "Doe^John"), 1);
    ASSERT_EQ(DCODputText(root, DCM_Modality, "\xc3\xa9"), 1);  // CS: the default repertoire only
    EXPECT_EQ(DCODdataCharsetFlags(root), 0);
    DCelement *item = DCODnewItem(DCODnewElement(root, DCM_ContentSequence));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(DCODputText(item, DCM_PersonName, "\xc5\x81ukasz"), 1);
    EXPECT_EQ(DCODdataCharsetFlags(root), DCOD_CHARSET_UTF8);
    EXPECT_EQ(DCODdataCharsetFlags(item), DCOD_CHARSET_UTF8);
    EXPECT_EQ(DCODdataCharsetFlags(nullptr), 0);
  }
  AcpGuard g(932);
  ASSERT_EQ(DCODputText(root, DCM_StudyDescription, "\x1b$B;3\x1b(B"), 1);
  EXPECT_EQ(DCODdataCharsetFlags(root), DCOD_CHARSET_JISX0208 | DCOD_CHARSET_JISX0201);
}

// The set in effect where an element stands: its item's own (0008,0005),
// else the nearest enclosing one's; an item with an empty one inherits.
TEST(DCODcharset, CharacterSetOfNestedItems) {
  DCdata *root = nullptr;
  ASSERT_EQ(DCODnewData(&root), 1);
  OwnedBy<DCdata, DCODdeleteData> owner(root);
  ASSERT_EQ(DCODputText(root, DCM_SpecificCharacterSet, "ISO_IR 192"), 1);
  DCelement *top = DCODnewElement(root, DCM_PatientName);
  DCelement *own = DCODnewItem(DCODnewElement(root, DCM_RequestedProcedureCodeSequence));
  ASSERT_NE(own, nullptr);
  DCelement *set = DCODnewElement(own, DCM_SpecificCharacterSet);
  ASSERT_EQ(DCODaddText(set, ""), 1);
  ASSERT_EQ(DCODaddText(set, "ISO 2022 IR 87"), 1);
  DCelement *inOwn = DCODnewElement(own, DCM_PatientName);
  DCelement *nested = DCODnewItem(DCODnewElement(own, DCM_ContentSequence));
  DCelement *inNested = DCODnewElement(nested, DCM_PersonName);
  DCelement *empty = DCODnewItem(DCODnewElement(root, DCM_ReferencedImageSequence));
  DCODnewElement(empty, DCM_SpecificCharacterSet);
  DCelement *inEmpty = DCODnewElement(empty, DCM_PatientName);
  struct Case {
    void *node;
    const char *set;
  } cases[] = {{top, "ISO_IR 192"},         {own, "\\ISO 2022 IR 87"},
               {inOwn, "\\ISO 2022 IR 87"}, {inNested, "\\ISO 2022 IR 87"},
               {inEmpty, "ISO_IR 192"},     {root, "ISO_IR 192"}};
  for (const Case &c : cases) {
    char *got = DCODgetCharacterSetOf(c.node);
    EXPECT_STREQ(got, c.set);
    free(got);
  }
  EXPECT_EQ(DCODgetCharacterSetOf(nullptr), nullptr);
  DCdata *bare = nullptr;
  ASSERT_EQ(DCODnewData(&bare), 1);
  OwnedBy<DCdata, DCODdeleteData> bareOwner(bare);
  EXPECT_EQ(DCODgetCharacterSetOf(DCODnewElement(bare, DCM_PatientName)), nullptr);
}

TEST(DCODcharset, FitMB) {
  AcpGuard g(932);
  EXPECT_EQ(DCODfitMB("abcdef", 4), 4u);
  EXPECT_EQ(DCODfitMB("a\x8e\x52", 2), 1u);   // never half a Shift_JIS character
  EXPECT_EQ(DCODfitMB("\x1b$B;3ED", 4), 3u);  // nor half a JIS pair
  EXPECT_EQ(DCODfitMB("\x1b$B;3ED", 2), 0u);  // nor half an escape
  EXPECT_EQ(DCODfitMB("ab", 10), 2u);
}

}  // namespace
