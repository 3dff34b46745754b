/*
 * Checks the string, list and map classes against the MFC behaviour that callers rely on. The
 * string tests edit one value step by step, so each expectation depends on the calls before it.
 * The list and map tests walk their containers with a POSITION that the Get calls advance and that
 * turns null at the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxstr.h"

TEST(CString, EditingAndSearch) {
  CString s("  Hello, World  ");
  s.Trim();
  EXPECT_STREQ(s, "Hello, World");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.Find(','), 5);
  EXPECT_EQ(s.Find("World"), 7);
  EXPECT_EQ(s.Find("x"), -1);
  // The start index is inclusive and the result still counts from the beginning: the 'o' at 4 is
  // passed over, the one at 8 found.
  EXPECT_EQ(s.Find('o', 5), 8);
  EXPECT_EQ(s.ReverseFind('o'), 8);
  EXPECT_STREQ(s.Left(5), "Hello");
  EXPECT_STREQ(s.Right(5), "World");
  EXPECT_STREQ(s.Mid(7), "World");
  EXPECT_STREQ(s.Mid(7, 100), "World");
  EXPECT_STREQ(s.Mid(100), "");
  EXPECT_STREQ(s.Left(-1), "");
  // Returns the number of replacements, not of characters added. Three times "LL" gives the six
  // that Remove counts below.
  EXPECT_EQ(s.Replace("l", "LL"), 3);
  EXPECT_STREQ(s, "HeLLLLo, WorLLd");
  EXPECT_EQ(s.Remove('L'), 6);
  s.MakeUpper();
  EXPECT_STREQ(s, "HEO, WORD");
  EXPECT_EQ(s.CompareNoCase("heo, word"), 0);
  EXPECT_LT(s.Compare("Z"), 0);
  EXPECT_TRUE(CString("a") == "a");
  EXPECT_TRUE(CString("a") != CString("b"));
  CString t("xxabcxx");
  t.TrimLeft('x');
  t.TrimRight("x");
  EXPECT_STREQ(t, "abc");
  // Gives "a--bc"; deleting the first character then leaves "--bc".
  t.Insert(1, "--");
  t.Delete(0, 1);
  EXPECT_STREQ(t, "--bc");
  EXPECT_STREQ(CString((const char *)nullptr), "");
}

TEST(CString, FormatAndBuffers) {
  CString s;
  s.Format("%s.%s.%d", "REPORTING", "DocumentFormat", 2);
  EXPECT_STREQ(s, "REPORTING.DocumentFormat.2");
  s.AppendFormat("/%04x", 255);
  EXPECT_STREQ(s, "REPORTING.DocumentFormat.2/00ff");
  std::string big(5000, 'z');
  s.Format("%s", big.c_str());
  EXPECT_EQ(s.GetLength(), 5000);

  CString b;
  char *p = b.GetBuffer(10);
  // GetBuffer(10) leaves room for ten characters and the terminator, hence 11. ReleaseBuffer
  // without a length then takes it from the terminator.
  std::snprintf(p, 11, "abc");
  b.ReleaseBuffer();
  EXPECT_EQ(b.GetLength(), 3);
  EXPECT_STREQ(b, "abc");
  p = b.GetBufferSetLength(2);
  b.ReleaseBuffer(2);
  EXPECT_STREQ(b, "ab");
  EXPECT_STREQ(CString("a") + "b" + 'c' + CString("d"), "abcd");
}

TEST(CStringList, OrderPositionsAndRemoval) {
  CStringList list;
  EXPECT_TRUE(list.IsEmpty());
  list.AddTail("b");
  list.AddTail("c");
  list.AddHead("a");
  POSITION pc = list.Find("c");
  ASSERT_NE(pc, nullptr);
  list.InsertBefore(pc, "b2");
  // pc must still point to "c" after the insertion before it.
  list.InsertAfter(pc, "d");
  std::string joined;
  // GetNext returns the current element and moves pos on, so pos is already null when the tail is
  // appended.
  for (POSITION pos = list.GetHeadPosition(); pos;) joined += std::string(list.GetNext(pos)) + ",";
  EXPECT_EQ(joined, "a,b,b2,c,d,");
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_STREQ(list.GetAt(list.FindIndex(3)), "c");
  EXPECT_EQ(list.FindIndex(5), nullptr);
  list.RemoveAt(list.Find("b2"));
  EXPECT_STREQ(list.RemoveHead(), "a");
  EXPECT_STREQ(list.RemoveTail(), "d");
  EXPECT_STREQ(list.GetHead(), "b");
  EXPECT_STREQ(list.GetTail(), "c");
  joined.clear();
  for (POSITION pos = list.GetTailPosition(); pos;) joined += std::string(list.GetPrev(pos));
  EXPECT_EQ(joined, "cb");
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(CStringMap, PointerAndStringMaps) {
  CMapStringToPtr ptrs;
  ptrs.InitHashTable(10);
  EXPECT_EQ(ptrs.GetHashTableSize(), 10u);
  int values[40];
  // More keys than the table size asked for, so look-ups must cope with keys sharing a slot.
  for (int i = 0; i < 40; i++) {
    CString k;
    k.Format("key%d", i);
    ptrs.SetAt(k, &values[i]);
  }
  EXPECT_EQ(ptrs.GetCount(), 40);
  void *v = nullptr;
  ASSERT_TRUE(ptrs.Lookup("key17", v));
  EXPECT_EQ(v, &values[17]);
  EXPECT_FALSE(ptrs.Lookup("KEY17", v));  // keys are case-sensitive
  // Assigning through an existing key replaces its value and adds no entry.
  ptrs["key17"] = &values[0];
  ASSERT_TRUE(ptrs.Lookup("key17", v));
  EXPECT_EQ(v, &values[0]);
  EXPECT_TRUE(ptrs.RemoveKey("key3"));
  EXPECT_FALSE(ptrs.RemoveKey("key3"));
  std::set<std::string> seen;
  // A map promises no order, so the keys are gathered in a set: 40 less the removed key3 makes 39.
  for (POSITION pos = ptrs.GetStartPosition(); pos;) {
    CString k;
    ptrs.GetNextAssoc(pos, k, v);
    seen.insert(std::string(k));
  }
  EXPECT_EQ(seen.size(), 39u);
  EXPECT_EQ(seen.count("key3"), 0u);

  CMapStringToString texts;
  texts.InitHashTable(10);
  texts.SetAt("REPORTING.COMProgID", "KorventReportingMSWord8.Report");
  texts["MISC.HelpFileName"] = "Help.pdf";
  CString out;
  ASSERT_TRUE(texts.Lookup("MISC.HelpFileName", out));
  EXPECT_STREQ(out, "Help.pdf");
  EXPECT_FALSE(texts.Lookup("MISC.Other", out));
  EXPECT_EQ(texts.GetCount(), 2);
  texts.RemoveAll();
  EXPECT_EQ(texts.GetStartPosition(), nullptr);
}
