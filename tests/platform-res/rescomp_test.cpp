// The resource compiler refuses what would make a wrong bundle: duplicate
// ids, missing files, names it does not know, pictures it cannot store; it
// then writes nothing. Sources are small texts written for each case.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform-res/fixture.h"

namespace {

// What one compiler run left behind. The status stays -1 if the command could not be started,
// which matches neither the 1 nor the 0 that the tests expect. The bundle is filled only if the
// output file exists.
struct Result {
  int status = -1;
  std::string errors;
  bool wrote = false;
  std::vector<uint8_t> bundle;
};

// Compiles the sources (name, text) in a fresh folder holding the files.
Result compile(const std::vector<std::pair<std::string, std::string>> &sources,
               const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files = {}) {
  fixture::ProgramFolder folder;  // a scratch folder here
  std::string cmd = std::string(QY_PYTHON3) + " " + QY_RESCOMP + " -o " + folder.path() + "/out";
  for (const auto &f : files) folder.put(f.first, f.second);
  // Only sources go on the command line, in the order given. The other files just lie beside them,
  // to be found by the names the sources use.
  for (const auto &s : sources) {
    folder.put(s.first, std::vector<uint8_t>(s.second.begin(), s.second.end()));
    cmd += " " + folder.path() + "/" + s.first;
  }
  folder.put("out", {});  // so that the folder's cleanup removes it
  // The placeholder has to go before the run, or the access check below would report an output
  // that the compiler never wrote.
  std::remove((folder.path() + "/out").c_str());
  Result r;
  // Standard error is joined to standard output, because popen reads only the latter and the
  // messages are what the tests search.
  FILE *p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.errors += buf;
  // The pipe has been read to its end, so the compiler cannot block on a full one. pclose then
  // waits for it to finish, so the output is looked for only after the run.
  r.status = WEXITSTATUS(pclose(p));
  r.wrote = access((folder.path() + "/out").c_str(), F_OK) == 0;
  if (r.wrote) r.bundle = fixture::readFile(folder.path() + "/out");
  return r;
}

std::vector<uint8_t> file(const std::string &name) {
  return fixture::readFile(std::string(QY_TEST_DATA) + "/platform-res/" + name);
}

}  // namespace

TEST(ResourceCompiler, RefusesWhatWouldMakeAWrongBundle) {
  // Put into the folder as p.ico for every case, but only the PNG case names it.
  std::vector<uint8_t> pngIcon = {0, 0, 1, 0,  1, 0, 16, 16,   0,   0,   1,   0,  32, 0,  8,
                                  0, 0, 0, 22, 0, 0, 0,  0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // The message is a fragment that may stand anywhere in the output, so the wording around it is
  // free to change.
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> sources;
    const char *message;
  };
  const Case cases[] = {
      {"a string id twice",
       {{"a.rsrc", "strings { 5 \"x\" }\nstrings { 5 \"y\" }"}},
       "string 5 is already defined at"},
      {"a bitmap id in two files",
       {{"a.rsrc", "bitmap 7 \"b.bmp\""}, {"c.rsrc", "bitmap 7 \"b.bmp\""}},
       "bitmap 7 is already defined at"},
      {"a missing bitmap", {{"a.rsrc", "bitmap 7 \"nosuch.bmp\""}}, "nosuch.bmp not found"},
      {"a missing include", {{"a.rsrc", "include \"nosuch.h\""}}, "nosuch.h not found"},
      {"a toolbar without its bitmap",
       {{"a.rsrc", "toolbar 9 16, 15 { button 1 }"}},
       "toolbar 9 has no bitmap 9"},
      {"a toolbar bitmap too narrow",
       {{"a.rsrc", "bitmap 9 \"b.bmp\"\ntoolbar 9 16, 15 { button 1 button 2 button 3 button 4 }"}},
       "too small for 4 images"},
      {"an unknown key",
       {{"a.rsrc", "accelerators 3 { key \"Ctrl+Hyper\" 5 }"}},
       "unknown key Hyper"},
      {"an unknown name",
       {{"a.rsrc", "strings { IDS_NOWHERE \"x\" }"}},
       "unknown name IDS_NOWHERE"},
      {"a menu nested too deep",
       {{"a.rsrc", "menu 1 {" +
                       [] {
                         // Twenty popups exceed the 16 levels named in the message. All braces are
                         // closed again, so the depth is the only fault in the text.
                         std::string s;
                         for (int i = 0; i < 20; ++i) s += " popup \"p\" {";
                         for (int i = 0; i < 20; ++i) s += " }";
                         return s;
                       }() +
                       " }"}},
       "menus nest deeper than 16 levels"},
      {"an expression nested too deep",
       {{"a.rsrc", "define A " + std::string(100, '(') + "1" + std::string(100, ')')}},
       "expression nested deeper than 64 levels"},
      {"a PNG-compressed icon", {{"a.rsrc", "icon 2 \"p.ico\""}}, "PNG-compressed"},
      {"an empty string", {{"a.rsrc", "strings { 5 \"\" }"}}, "string 5 is empty"},
      {"an id past 16 bits", {{"a.rsrc", "bitmap 70000 \"b.bmp\""}}, "outside 1..65535"},
      {"a name defined twice", {{"a.rsrc", "define A 1\ndefine A 2"}}, "A is already defined"},
      {"an unterminated block", {{"a.rsrc", "strings { 5 \"x\""}}, "a number or a name"},
      {"a version block of another id", {{"a.rsrc", "version 2 { }"}}, "has id 1"},
      {"a dialog property given twice",
       {{"a.rsrc", "dialog 1 { rect 0, 0, 9, 9 caption \"a\" rect 1, 1, 9, 9 }"}},
       "rect given twice"},
      {"a control without a class",
       {{"a.rsrc", "dialog 1 { rect 0, 0, 9, 9 control 5 { rect 0, 0, 1, 1 } }"}},
       "a control needs a class and a rect"},
  };
  for (const Case &c : cases) {
    // b.bmp and p.ico are present for every case, so a complaint about a missing file can only
    // concern the nosuch names.
    Result r = compile(c.sources, {{"b.bmp", file("bitmap8.bmp")}, {"p.ico", pngIcon}});
    // Python also exits with 1 on an uncaught exception, so the status alone does not prove a
    // proper refusal; the message and the place checked below do.
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.what << ": " << r.errors;
    // The place must be named as well. This holds even for the two-file case, where the repeated
    // id stands in c.rsrc and a.rsrc has the first definition.
    EXPECT_NE(r.errors.find("a.rsrc:"), std::string::npos) << c.what << ": " << r.errors;
    EXPECT_FALSE(r.wrote) << c.what;
  }
}

TEST(ResourceCompiler, ReadsConstantsFromHeaders) {
  // Plain integer defines count, with suffixes, casts, comments and other
  // constants; macros with arguments, texts and system headers are passed by.
  const std::string header =
      "#pragma once\n#include <stdio.h>\n#define IDS_A 0x10L  // comment\n"
      "#define IDS_B (IDS_A + 1)\n/* #define IDS_B 99 */\n#define IDM ((UINT)400)\n"
      "#define ID_X (IDS_B | 0x100)\n#define MACRO(x) (x)\n#define TEXT \"t\"\n";
  // The values work out as IDS_A = 16, IDS_B = 17, IDM = 400 and ID_X = 17 | 256 = 273. The 99
  // inside the comment must not replace IDS_B.
  Result r = compile({{"a.rsrc",
                       "include \"ids.h\"\nstrings { IDS_A \"a\" IDS_B \"b\" }\n"
                       "menu IDM { item \"x\" ID_X }"}},
                     {{"ids.h", std::vector<uint8_t>(header.begin(), header.end())}});
  ASSERT_EQ(r.status, 0) << r.errors;
  std::vector<fixture::Resource> res = fixture::unpack(r.bundle);
  ASSERT_EQ(res.size(), 2u);
  // The menu comes first in the bundle although the source gives the strings first.
  EXPECT_EQ(res[0].type, 4);  // the menu
  EXPECT_EQ(res[0].id, 400);
  // ID_X, 273 or 0x111, appears low byte first as 0x11, 0x01, ahead of the item's text.
  const std::vector<uint8_t> menu = {1, 0, 0, 0, 0x80, 0, 0x11, 0x01, 1, 0, 'x'};
  EXPECT_EQ(res[0].bytes, menu);
  EXPECT_EQ(res[1].type, 6);  // strings 16 and 17: the first two of block 2
  // A block holds 16 strings and blocks count from 1: 16 / 16 + 1 = 2, with ids 16 and 17 in its
  // first two places. Each text follows its 16-bit length, and the zero length after "b" is the
  // undefined id 18.
  EXPECT_EQ(res[1].id, 2);
  EXPECT_EQ(std::vector<uint8_t>(res[1].bytes.begin(), res[1].bytes.begin() + 8),
            (std::vector<uint8_t>{1, 0, 'a', 1, 0, 'b', 0, 0}));
}
