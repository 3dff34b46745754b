/*
 * Checks an XML-backed settings key: how sections and typed values become lookups, how damaged
 * input is reported, and how enumeration walks the tree. Most tests pass literal XML to a
 * KeyHolder, which has parse() write it to a scratch file and feed it to ParseFile, and then query
 * the key by backslash-separated path and value name. The broken-file and special-file tests
 * instead let the constructor read a named file from the configuration folder. A parse error
 * leaves the key empty with a message in ParseError, while writes to the key claim success but
 * change nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/BAstream.h"
#include "base/BAxmlSettingsKey.h"
#include "platform/win/kernel/codepage.h"
#include "settings_env.h"
#include "support/child_process.h"
#include "support/acp_guard.h"

using testsupport::ChildResult;
using testsupport::runInChild;

namespace {

// A key over the given XML text, parsed through a file stream.
CXmlSettingsKey *parse(const std::string &xml) {
  // The same scratch file is overwritten on each call, so a key must have taken what it needs from
  // the stream before ParseFile returns.
  std::string file = settingsenv::root() + "/parse.xml";
  settingsenv::writeFile(file, xml);
  CXmlSettingsKey *key = new CXmlSettingsKey("no-such-file.xml");
  BAstream *s = BAstreamOpen(file.c_str(), "rt");
  EXPECT_NE(s, nullptr);
  key->ParseFile(s);
  s->close(s);
  return key;
}

// Owns one reference to the parsed key and gives it back with Release, also when a failed ASSERT
// leaves the test early.
struct KeyHolder {
  CXmlSettingsKey *key;
  explicit KeyHolder(const std::string &xml) : key(parse(xml)) {}
  ~KeyHolder() { key->Release(); }
  CXmlSettingsKey *operator->() { return key; }
};

using settingsenv::kGeneral;

// The four nested sections match the path in kGeneral. No line break is added around the values,
// so the line in a parse error is 1 plus the breaks inside the values before it.
std::string section(const std::string &values) {
  return "<r><section name=\"Software\"><section name=\"KORVENT\"><section name=\"Qyvu\">"
         "<section name=\"General\">" +
         values + "</section></section></section></section></r>";
}

using support::AcpGuard;

}  // namespace

TEST(SettingsXml, ValueTypesAndTexts) {
  // Huge is 2^32, one more than Max, and is rejected instead of wrapping to 0, while -1 is
  // accepted and becomes 0xFFFFFFFF. Blanks around a number or around hex digits are skipped, but
  // a gap between digits makes BinGap invalid. BinOdd has three digits, 0a and a lone F, and
  // yields the single byte 0x0A.
  KeyHolder k(section(
      "<value name=\"MultInst\" type=\"dword\">1</value>"
      "<value name=\"Blanks\" type=\"dword\">  42  </value>"
      "<value name=\"Neg\" type=\"dword\">-1</value>"
      "<value name=\"Huge\" type=\"dword\">4294967296</value>"
      "<value name=\"Max\" type=\"dword\">4294967295</value>"
      "<value name=\"Text\" type=\"string\">  padded  </value>"
      "<value name=\"NoType\">plain</value>"
      "<value name=\"Odd\" type=\"oddity\">odd</value>"
      "<value name=\"Bin\" type=\"binary\">0aFF</value>"
      "<value name=\"BinOdd\" type=\"binary\">0aF</value>"
      "<value name=\"BinBlanks\" type=\"binary\"> 0aff\n </value>"
      "<value name=\"BinJunk\" type=\"binary\">zz1g</value>"
      "<value name=\"BinGap\" type=\"binary\">0a ff</value>"
      "<value name=\"Partial\" type=\"dword\">12abc</value>"
      "<value name=\"Sign\" type=\"dword\">-</value>"
      "<value name=\"Empty\" type=\"string\"></value>"
      "<value name=\"List\" type=\"multi_string\"><string>a</string><string>b c</string></value>"
      "<value name=\"Lines\" type=\"multi_string\">\n  <string>a</string>\n  "
      "<string>b</string>\n</value>"
      "<value name=\"Twice\" type=\"dword\">1</value><value name=\"Twice\" "
      "type=\"dword\">2</value>"));
  DWORD d = 0;
  ASSERT_TRUE(k->GetDWORD(kGeneral, "MultInst", d));
  EXPECT_EQ(d, 1u);
  ASSERT_TRUE(k->GetDWORD(kGeneral, "Blanks", d));
  EXPECT_EQ(d, 42u);
  ASSERT_TRUE(k->GetDWORD(kGeneral, "Neg", d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  ASSERT_TRUE(k->GetDWORD(kGeneral, "Max", d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  // Text that is no number stores nothing, never a partial or wrapped number.
  for (const char *name : {"Huge", "Partial", "Sign", "BinJunk", "BinGap"}) {
    CSettingsValue v;
    EXPECT_FALSE(k->GetValue(kGeneral, name, v)) << name;
  }
  ASSERT_TRUE(k->GetDWORD(kGeneral, "Twice", d));
  EXPECT_EQ(d, 2u);

  std::string s;
  ASSERT_TRUE(k->GetString(kGeneral, "Text", s));
  EXPECT_EQ(s, "  padded  ");
  ASSERT_TRUE(k->GetString(kGeneral, "NoType", s));
  EXPECT_EQ(s, "plain");
  ASSERT_TRUE(k->GetString(kGeneral, "Odd", s));
  EXPECT_EQ(s, "odd");
  EXPECT_FALSE(k->GetString(kGeneral, "Empty", s));  // empty text stores nothing
  EXPECT_FALSE(k->GetString(kGeneral, "MultInst", s));
  EXPECT_FALSE(k->GetDWORD(kGeneral, "Text", d));

  unsigned char b[2] = {};
  ASSERT_TRUE(k->GetBinary(kGeneral, "Bin", b, 2));
  EXPECT_EQ(b[0], 0x0A);
  EXPECT_EQ(b[1], 0xFF);
  unsigned char one[1] = {};
  ASSERT_TRUE(k->GetBinary(kGeneral, "BinOdd", one, 1));
  EXPECT_EQ(one[0], 0x0A);
  ASSERT_TRUE(k->GetBinary(kGeneral, "BinBlanks", b, 2));
  EXPECT_EQ(b[1], 0xFF);

  std::vector<std::string> list;
  ASSERT_TRUE(k->GetMultiString(kGeneral, "List", list));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b c"}));
  ASSERT_TRUE(k->GetMultiString(kGeneral, "Lines", list));  // blanks between the strings are layout
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));

  // Writes and deletes report success and change nothing.
  EXPECT_TRUE(k->SetDWORD(kGeneral, "MultInst", 9));
  EXPECT_TRUE(k->Delete(kGeneral, "MultInst"));
  ASSERT_TRUE(k->GetDWORD(kGeneral, "MultInst", d));
  EXPECT_EQ(d, 1u);
  // Both counts start at 1 to show that the call resets them; it reports no content although
  // General holds values.
  int subKeys = 1, values = 1;
  EXPECT_FALSE(k->HasContent(kGeneral, subKeys, values));
  EXPECT_EQ(subKeys + values, 0);
}

TEST(SettingsXml, SectionLookUp) {
  KeyHolder k(
      "<r><value name=\"top\">x</value>"
      "<section name=\"A\"><section name=\"B\"><value name=\"v\">1</value></section>"
      "<value name=\"w\">2</value></section>"
      "<section name=\"R\"><value name=\"old\">1</value></section>"
      "<section name=\"R\"><value name=\"new\">1</value></section></r>");
  std::string s;
  EXPECT_TRUE(k->GetString("A\\B", "v", s));
  EXPECT_TRUE(k->GetString("A\\\\B", "v", s));  // a run of backslashes is one separator
  EXPECT_TRUE(k->GetString("A", "w", s));
  EXPECT_FALSE(k->GetString("a\\B", "v", s));  // names are case-sensitive
  // Doubled backslashes inside a path are merged, but a path with a leading one is not found.
  EXPECT_FALSE(k->GetString("\\A\\B", "v", s));
  EXPECT_FALSE(k->GetString("", "top", s));  // the root's values are never found
  EXPECT_FALSE(k->GetString(nullptr, "top", s));
  EXPECT_FALSE(k->GetString("A\\B\\C", "v", s));
  EXPECT_FALSE(k->GetString("R", "old", s));  // the later section replaced the first
  EXPECT_TRUE(k->GetString("R", "new", s));
  EXPECT_TRUE(k->GetString("A\\B", "v", s));  // again, through the remembered path
}

TEST(SettingsXml, DamagedFilesLoadNothingAndSayWhere) {
  std::string full = section(
      "<value name=\"a\" type=\"dword\">1</value>\n<value name=\"b\" type=\"dword\">2</value>");
  KeyHolder whole(full);
  EXPECT_TRUE(whole->ParseError().empty());
  DWORD d;
  EXPECT_TRUE(whole->GetDWORD(kGeneral, "b", d));

  // Entities nested ten deep: the parser's amplification limit stops it.
  std::string bomb = "<!DOCTYPE r [<!ENTITY e0 \"0123456789\">";
  for (int i = 1; i < 10; i++) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; j++) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb +=
      "]>\n" + section("<value name=\"a\" type=\"dword\">1</value><value name=\"b\">&e9;</value>");
  std::string deep;
  // The sections are left open, so the expected message tells the nesting limit apart from an
  // error about the text ending early.
  for (int i = 0; i < 200000; i++) deep += "<section name=\"s\">";
  struct Case {
    const char *what;
    std::string text;
    const char *message;  // part of the parser's message
  } cases[] = {
      {"truncated", full.substr(0, full.find("<value name=\"b\"") + 8), "line 2: "},
      {"empty", "", "line 1: "},
      {"not XML", "not xml at all", "line 1: "},
      {"unclosed", "<r><section name=\"x\"></r>", "line 1: "},
      {"undefined entity", "<?xml version=\"1.0\"?><r>&bogus;</r>", "line 1: "},
      {"invalid UTF-8", section("<value name=\"a\">\xC3\x28</value>"), "line 1: "},
      {"UTF-16 without declaration", std::string("\xFF\xFE<\0r\0>\0", 8), "line 1: "},
      {"amplification", bomb, "line 2: "},
      {"nesting", deep, "nested too deep"},
      // A value holds its text, or the strings of a multi_string: text mixed
      // with elements would lose one of them.
      {"section inside a value",
       section(
           "<value name=\"a\">x<section name=\"T\"><value name=\"b\">y</value></section>z</value>"),
       "line 1: element \"section\" inside value \"a\""},
      {"string in a single text", section("<value name=\"a\">x<string>y</string></value>"),
       "line 1: element \"string\" inside value \"a\""},
      {"text before the strings",
       section("<value name=\"a\" type=\"multi_string\">x<string>y</string></value>"),
       "line 1: text beside the strings of value \"a\""},
      {"text after the strings",
       section("<value name=\"a\" type=\"multi_string\"><string>y</string>\nz</value>"),
       "line 2: text beside the strings of value \"a\""},
      {"element inside a string",
       section("<value name=\"a\" type=\"multi_string\"><string>y<b/></string></value>"),
       "line 1: element \"b\" inside value \"a\""},
  };
  for (const Case &c : cases) {
    KeyHolder k(c.text);
    EXPECT_FALSE(k->GetDWORD(kGeneral, "a", d)) << c.what;  // nothing of it is kept
    EXPECT_NE(k->ParseError().find(c.message), std::string::npos)
        << c.what << ": " << k->ParseError();
  }

  // A key made from such a file is empty and says so on standard error.
  settingsenv::writeFile(settingsenv::configFile("broken.reg.xml"), full.substr(0, 40));
  testing::internal::CaptureStderr();
  CXmlSettingsKey *broken = new CXmlSettingsKey("broken.reg.xml");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      said.find("CXmlSettingsKey: " + settingsenv::configFile("broken.reg.xml") + ": line 1: "),
      std::string::npos)
      << said;
  broken->Release();
}

TEST(SettingsXml, OnlyRegularFilesAreRead) {
  std::string fifo = settingsenv::configFile("fifo.reg.xml");
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so reading
  // either like a plain file would hang or grow without limit.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", settingsenv::configFile("zero.reg.xml"));
  // Run in a child so that a hang or runaway read strikes that process. The outcome is returned as
  // a bool, since a failed EXPECT inside the child would not reach the results of this process.
  ChildResult r = runInChild(20, [] {
    for (const char *name : {"fifo.reg.xml", "zero.reg.xml"}) {
      CXmlSettingsKey *k = new CXmlSettingsKey(name);
      bool ok = !k->ParseError().empty();
      k->Release();
      if (!ok) return false;
    }
    return true;
  });
  EXPECT_EQ(r, ChildResult::Passed);
  std::filesystem::remove(fifo);
  std::filesystem::remove(settingsenv::configFile("zero.reg.xml"));
}

TEST(SettingsXml, TextsFollowTheCodePage) {
  AcpGuard g;
  // "é" and "日本" in UTF-8, in a section name and a value.
  std::string xml =
      "<r><section name=\"S\xC3\xA9\"><value name=\"v\">\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC</value>"
      "<value name=\"j\">\xE6\x97\xA5\xE6\x9C\xAC</value></section></r>";
  struct Case {
    UINT cp;
    const char *section;
    const char *v;
    const char *j;
  } cases[] = {
      {CP_UTF8, "S\xC3\xA9", "\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC",
       "\xE6\x97\xA5\xE6\x9C\xAC"},                          // unchanged
      {1252, "S\xE9", "\xE9??", "??"},                       // Latin-1
      {932, "S?", "?\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},  // Shift_JIS
  };
  for (const Case &c : cases) {
    SetACP(c.cp);
    KeyHolder k(xml);
    std::string s;
    ASSERT_TRUE(k->GetString(c.section, "v", s)) << c.cp;
    EXPECT_EQ(s, c.v) << c.cp;
    ASSERT_TRUE(k->GetString(c.section, "j", s)) << c.cp;
    EXPECT_EQ(s, c.j) << c.cp;
  }
  // The loop leaves page 932 active, where é does not exist, and the result is still a string. The
  // caller releases it with free().
  char *ansi = Utf8ToAnsi("\xC3\xA9");
  ASSERT_NE(ansi, nullptr);
  free(ansi);
  EXPECT_EQ(Utf8ToAnsi(nullptr), nullptr);
}

TEST(SettingsXml, Enumeration) {
  KeyHolder k(
      "<r><section name=\"T\"><value name=\"z\">1</value><value name=\"a\">2</value>"
      "<section name=\"Y\"><value name=\"in\">3</value><section name=\"Deep\"><value "
      "name=\"d\">4</value>"
      "</section></section><section name=\"B\"/></section></r>");
  // Logs the callbacks in call order with their depth. The callback that takes stopAfter down to 0
  // returns false and so ends the walk; with 2, exactly two entries are logged.
  struct Recorder : CSettingsVisitor {
    std::string log;
    int stopAfter = 1000;
    bool VisitValue(const char *path, const char *name, const CSettingsValue &,
                    int depth) override {
      log += "V(" + std::string(path) + "," + name + "," + std::to_string(depth) + ")";
      return --stopAfter > 0;
    }
    bool VisitKey(const char *path, const char *name, int depth) override {
      log += "K(" + std::string(path) + "," + name + "," + std::to_string(depth) + ")";
      return --stopAfter > 0;
    }
  };
  Recorder all;
  // Values of a key come before its subkeys, and each group is in name order, not file order: a
  // before z, B before Y. A subkey is reported at the depth of the values beside it, and its own
  // values one deeper.
  EXPECT_TRUE(k->Enumerate(all, "T", SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
  EXPECT_EQ(
      all.log,
      "V(T,a,0)V(T,z,0)K(T\\B,B,0)K(T\\Y,Y,0)V(T\\Y,in,1)K(T\\Y\\Deep,Deep,1)V(T\\Y\\Deep,d,2)");
  Recorder shallow;
  // A limit of 1 reaches the values of T\Y at depth 1 but not those of Deep at depth 2. Without
  // the keys flag, subkeys are entered but not reported.
  EXPECT_TRUE(k->EnumerateDepth(shallow, "T", 1, SETTINGS_ENUM_VALUES));
  EXPECT_EQ(shallow.log, "V(T,a,0)V(T,z,0)V(T\\Y,in,1)");
  Recorder stop;
  stop.stopAfter = 2;
  EXPECT_FALSE(k->Enumerate(stop, "T", SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
  EXPECT_EQ(stop.log, "V(T,a,0)V(T,z,0)");
  Recorder none;
  EXPECT_TRUE(k->Enumerate(none, "Missing", SETTINGS_ENUM_VALUES));
  EXPECT_EQ(none.log, "");
  CString n1, n2;
  k->MakeUniqueName(n1);
  k->MakeUniqueName(n2);
  EXPECT_NE(n1, n2);
  EXPECT_NE(n1.Find('.'), -1);
}
