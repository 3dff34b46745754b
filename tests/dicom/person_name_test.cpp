/*
 * Checks how a person name is split into five components and put together again, first through the
 * C functions on a DCODpersonName record and then through the DCODpersonNameValue class. Where
 * delimiters lie depends on the active code page, so the parsing tests set it before they start
 * and switch it where double-byte text is used. Records come from DCODnewPersonName and go back
 * through DCODfreePersonName, while formatted text is a separate buffer that the caller frees.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "dicom/DCODpersonName.h"
#include "platform/win/kernel/codepage.h"
#include "support/acp_guard.h"

namespace {

using support::AcpGuard;

std::string formatted(const DCODpersonName *n) {
  char *t = DCODformatPersonName(n);
  std::string s = t ? t : "<null>";
  free(t);
  return s;
}

// "<null>" stands for a component that is missing, as distinct from one that is present but empty.
std::string comp(const DCODpersonName *n, int i) {
  const char *t = DCODgetPersonNameComponent(n, i);
  return t ? t : "<null>";
}

struct ParseCase {
  const char *text;
  // In the order family, given, middle, prefix, suffix.
  const char *parts[5];
  const char *back;  // formatted again; null: the text itself
};

TEST(DCODpersonName, ParseAndFormat) {
  // Text is split at "=" into groups and each group at "^"; component i then joins the i-th piece
  // of every group with "=". So "A^B^C=D" gives "A=D", "B=" and "C=", where the bare "=" records
  // that a second group exists. Formatting reverses this and drops trailing "^".
  AcpGuard g(CP_UTF8);
  const ParseCase cases[] = {
      {"Yamada^Tarou=YAMADA^TAROU", {"Yamada=YAMADA", "Tarou=TAROU", "", "", ""}, nullptr},
      {"Smith", {"Smith", "", "", "", ""}, nullptr},
      {"A^B^C^D^E^F", {"A", "B", "C", "D", "E^F"}, nullptr},  // the last code takes the rest
      {"Doe^John^^Dr", {"Doe", "John", "", "Dr", ""}, nullptr},
      {"A^B^C=D", {"A=D", "B=", "C=", "", ""}, nullptr},
      {"Yamada==yamada", {"Yamada==yamada", "", "", "", ""}, nullptr},
      {"=YAMADA^TAROU", {"=YAMADA", "=TAROU", "", "", ""}, nullptr},
      {"Yamada^Tarou=YAMADA", {"Yamada=YAMADA", "Tarou=", "", "", ""}, nullptr},
      {"A=B=C=D", {"A=B=C=D", "", "", "", ""}, nullptr},  // the third group takes the rest
      {"Doe^John^", {"Doe", "John", "", "", ""}, "Doe^John"},
      {"", {"", "", "", "", ""}, nullptr},
  };
  for (const auto &c : cases) {
    DCODpersonName *n = DCODnewPersonName();
    ASSERT_EQ(DCODparsePersonName(n, c.text), 1) << c.text;
    for (int i = 0; i < 5; i++) EXPECT_EQ(comp(n, i), c.parts[i]) << c.text << " component " << i;
    EXPECT_EQ(formatted(n), c.back ? c.back : c.text);
    DCODfreePersonName(n);
  }
}

TEST(DCODpersonName, MultibyteDelimiters) {
  // "=" inside the JIS pair of hyo and "^" inside the katakana MA do not split.
  AcpGuard g(CP_UTF8);
  // ESC $ B switches to two-byte characters and ESC ( B back to ASCII. In between, "I=" and "%^"
  // are each one character, so their second bytes are no delimiters.
  const char *text = "Hyo^Ma=\x1b$BI=\x1b(B^\x1b$B%^\x1b(B";
  DCODpersonName *n = DCODnewPersonName();
  ASSERT_EQ(DCODparsePersonName(n, text), 1);
  EXPECT_EQ(comp(n, 0), "Hyo=\x1b$BI=\x1b(B");
  EXPECT_EQ(comp(n, 1), "Ma=\x1b$B%^\x1b(B");
  EXPECT_EQ(formatted(n), text);

  // Shift_JIS second bytes that look like "^" under code page 932.
  SetACP(932);
  // 0x5E is the code of "^". The first two are second bytes of double-byte characters; only the
  // third, standing alone, separates the components.
  ASSERT_EQ(DCODparsePersonName(n, "\x83\x5e\x83\x5e^\x95\x5c"), 1);
  EXPECT_EQ(comp(n, 0), "\x83\x5e\x83\x5e");
  EXPECT_EQ(comp(n, 1), "\x95\x5c");
  DCODfreePersonName(n);
}

TEST(DCODpersonName, FormatsAndLimits) {
  AcpGuard g(CP_UTF8);
  DCODpersonName *n = DCODnewPersonName();
  // Another format: given name first, separated by a blank.
  ASSERT_EQ(DCODparsePersonNameWithFormat(n, "John Doe", "%FIR %FAM"), 1);
  EXPECT_EQ(comp(n, 0), "Doe");
  EXPECT_EQ(comp(n, 1), "John");
  // The format is refused when a code lacks its percent sign, is unknown or is cut short, and so
  // is a null text.
  EXPECT_EQ(DCODparsePersonNameWithFormat(n, "x", "FAM"), 9);
  EXPECT_EQ(DCODparsePersonNameWithFormat(n, "x", "%FAM^%XYZ"), 9);
  EXPECT_EQ(DCODparsePersonNameWithFormat(n, "x", "%FA"), 9);
  EXPECT_EQ(DCODparsePersonNameWithFormat(n, nullptr, "%FAM"), 9);
  EXPECT_EQ(DCODparsePersonName(nullptr, "x"), 9);
  EXPECT_EQ(comp(n, 0), "Doe");  // failures leave the record alone

  // Long components are cut at the limit, whole characters only.
  std::string longName(DCOD_PN_MAX_COMPONENT, 'x');
  ASSERT_EQ(DCODparsePersonName(n, (longName + "=" + longName + "^Given").c_str()), 1);
  // Family name, "=" and second family name together exceed the limit, and the cut falls exactly
  // before the "=".
  EXPECT_EQ(comp(n, 0), std::string(DCOD_PN_MAX_COMPONENT, 'x'));
  EXPECT_EQ(comp(n, 1), "=Given");  // the full family name lost its "=" mark
  SetACP(932);
  // The last character needs two bytes where only one is left, so it is dropped whole instead of
  // being split.
  std::string kanji = std::string(DCOD_PN_MAX_COMPONENT - 1, 'a') + "\x8e\x52";
  ASSERT_EQ(DCODparsePersonName(n, kanji.c_str()), 1);
  EXPECT_EQ(comp(n, 0), std::string(DCOD_PN_MAX_COMPONENT - 1, 'a'));
  DCODfreePersonName(n);
}

TEST(DCODpersonName, RecordFunctions) {
  DCODpersonName *a = DCODnewPersonName();
  DCODpersonName *b = DCODnewPersonName();
  EXPECT_EQ(DCODcomparePersonNames(a, b), 1);  // all missing
  EXPECT_EQ(DCODsetPersonNameComponent(a, 1, "John"), 1);
  EXPECT_EQ(DCODcomparePersonNames(a, b), 0);
  // Valid indexes are 0 to 4; setting outside them returns 9, and reading outside them returns
  // null.
  EXPECT_EQ(DCODsetPersonNameComponent(a, 5, "x"), 9);
  EXPECT_EQ(DCODsetPersonNameComponent(a, -1, "x"), 9);
  EXPECT_EQ(DCODsetPersonNameComponent(nullptr, 0, "x"), 9);
  EXPECT_EQ(DCODgetPersonNameComponent(a, 7), nullptr);
  EXPECT_EQ(DCODcopyPersonName(b, a), 1);
  EXPECT_EQ(DCODcomparePersonNames(a, b), 1);
  EXPECT_EQ(formatted(b), "^John");
  // Setting null makes the component missing again, not empty.
  EXPECT_EQ(DCODsetPersonNameComponent(b, 1, nullptr), 1);
  EXPECT_EQ(comp(b, 1), "<null>");
  EXPECT_EQ(formatted(b), "");
  EXPECT_EQ(DCODformatPersonName(nullptr), nullptr);
  DCODfreePersonName(a);
  DCODfreePersonName(b);
  DCODfreePersonName(nullptr);
}

TEST(DCODpersonName, ValueObject) {
  DCODpersonNameValue v("Yamada^Tarou=YAMADA^TAROU");
  EXPECT_EQ(v.GetVR(), 15);
  EXPECT_STREQ(v.GetFamilyName(), "Yamada=YAMADA");
  EXPECT_STREQ(v.GetGivenName(), "Tarou=TAROU");
  EXPECT_STREQ(v.GetMiddleName(), "");
  EXPECT_EQ(v.Format(), "Yamada^Tarou=YAMADA^TAROU");

  DCODpersonNameValue w;
  EXPECT_EQ(w.Format(), "");
  EXPECT_TRUE(w.NotEquals(v));
  w.Assign(v);
  EXPECT_TRUE(w.Equals(v));
  EXPECT_TRUE(w.SetNameSuffix("Jr"));
  EXPECT_TRUE(w.SetNamePrefix("Dr"));
  // The empty middle name keeps its place as "^^", while the second group has no prefix or suffix
  // and ends at its last filled component.
  EXPECT_EQ(w.Format(), "Yamada^Tarou^^Dr^Jr=YAMADA^TAROU");
  EXPECT_FALSE(w.SetComponent(5, "x"));
  EXPECT_EQ(w.GetComponent(5), nullptr);

  DCODpersonNameValue copy(w);  // owns its own record
  w.Clear();
  EXPECT_EQ(w.GetFamilyName(), nullptr);
  EXPECT_STREQ(copy.GetNameSuffix(), "Jr");
  EXPECT_TRUE(copy.Parse("Doe^Jane"));
  EXPECT_STREQ(copy.GetGivenName(), "Jane");
  EXPECT_FALSE(copy.Parse(nullptr));

  // Format and the destructor are both reached through the base class, so both have to be virtual
  // there.
  DCODvalue *base = new DCODpersonNameValue("A^B");
  EXPECT_EQ(base->Format(), "A^B");
  delete base;
}

}  // namespace
