// Japanese person names of public sample files, read by our reader and split
// by our parser, against pydicom's decoding of the same files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "dcod_fixture.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODpersonName.h"
#include "dicom/DCODtags.h"
#include "platform/win/kernel/codepage.h"
#include "support/pydicom_names.h"

namespace {

using testsupport::kCharsetDir;

std::string hex(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// pydicom's view: "group component cp932-hex" per line, empty parts included.
std::map<std::string, std::string> oracle(const std::string &path) {
  std::string cmd =
      "/usr/bin/python3 -c \""
      "import sys, pydicom\n"
      "pn = pydicom.dcmread(sys.argv[1]).PatientName\n"
      "for k, g in enumerate(pn.components):\n"
      "    parts = g.split('^') + [''] * 5\n"
      "    for i in range(5):\n"
      "        print(k, i, parts[i].encode('cp932').hex())\n"
      "\" " +
      path + " 2>/dev/null";
  std::map<std::string, std::string> out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    int k, i;
    char h[400] = "";
    if (sscanf(line, "%d %d %399s", &k, &i, h) >= 2)
      out[std::to_string(k) + " " + std::to_string(i)] = h;
  }
  pclose(p);
  return out;
}

TEST(DCODcharset, JapaneseNamesMatchPydicom) {
  struct stat st;
  if (stat(kCharsetDir, &st) != 0) GTEST_SKIP() << "python3-pydicom sample files not installed";
  UINT saved = GetACP();
  SetACP(932);
  // chrH31: the hiragana MA of the phonetic group is the JIS pair 24 5E,
  // whose second byte is a caret; chrH32 adds JIS X 0201 katakana.
  for (const char *name : {"chrH31.dcm", "chrH32.dcm", "chrJapMulti.dcm"}) {
    const std::string path = std::string(kCharsetDir) + name;
    std::map<std::string, std::string> want = oracle(path);
    if (want.empty()) {
      SetACP(saved);
      GTEST_SKIP() << "pydicom not usable";
    }
    EXPECT_GE(want.size(), 5u) << name;
    dcodtest::Parsed file(path);
    ASSERT_EQ(file.status, 1) << name;
    DCelement *e = file.top(DCM_PatientName);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_EQ(DCODcountValues(e), 1) << name;
    DCODpersonName *pn = DCODnewPersonName();
    ASSERT_EQ(DCODparsePersonName(pn, DCODgetElementText(e)), 1) << name;
    for (int i = 0; i < 5; i++) {
      std::string comp = DCODgetPersonNameComponent(pn, i);
      const char *c = comp.c_str();
      for (int k = 0; k < 3; k++) {
        const char *end = k < 2 ? DCODfindCharMB(c, '=') : c + strlen(c);
        std::string group(c, end);
        c = *end ? end + 1 : end;
        std::vector<char> local(group.size() + 1);
        ASSERT_EQ(DCODjisToLocal(group.c_str(), local.data(), local.size(), 932), 0);
        auto it = want.find(std::to_string(k) + " " + std::to_string(i));
        if (it == want.end()) {
          EXPECT_EQ(hex(local.data()), "") << name << " group " << k << " component " << i;
          continue;
        }
        EXPECT_EQ(hex(local.data()), it->second) << name << " group " << k << " component " << i;
      }
    }
    // Formatting gives the file's value back.
    char *back = DCODformatPersonName(pn);
    EXPECT_STREQ(back, DCODgetElementText(e)) << name;
    free(back);
    DCODfreePersonName(pn);
  }
  SetACP(saved);
}

// Code extensions the sample files do not show, with pydicom's decoding
// (ISO 2022 IR 58 excepted: pydicom 2.3 keeps its escape sequence in the text).
TEST(DCODcharset, CodeExtensionsDecode) {
  struct Case {
    const char *charset, *bytes;
    int32_t personName;
    const char *text;
  } cases[] = {
      {"\\ISO 2022 IR 159", "\x1b$(D\x22\x2f\x1b(B^abc", 1, "\xcb\x98^abc"},
      {"\\ISO 2022 IR 87\\ISO 2022 IR 159", "\x1b$B;3\x1b$(D\x22\x2f\x1b(B", 1, "\xe5\xb1\xb1\xcb\x98"},
      {"\\ISO 2022 IR 58", "\x1b$)A\xd6\xd0\xce\xc4^x", 1, "\xe4\xb8\xad\xe6\x96\x87^x"},
      {"ISO 2022 IR 100\\ISO 2022 IR 144", "\x1b-A\xe9^\x1b-L\xbb\xee", 1, "\xc3\xa9^\xd0\x9b\xd1\x8e"},
      // A set not named in (0008,0005): read as the first one, escape and all.
      {"ISO_IR 6", "ab\x1b-A\xe9", 1, "ab\x1b-A\xc3\xa9"},
      // In other texts CR and LF return to the first set, a caret does not.
      {"\\ISO 2022 IR 149", "\x1b$)C\xb1\xe8\r\n^\xb1", 0, "\xea\xb9\x80\r\n^\xc2\xb1"},
      {"ISO_IR 192", "a\xff" "b", 1, "a\xef\xbf\xbd" "b"},  // not UTF-8: a replacement character
      {"ISO IR 100", "\xe9", 1, "\xc3\xa9"},                  // a misspelt term
      {"NO SUCH SET", "\xe9", 1, "\xc3\xa9"},                 // the default repertoire
      {"", "Doe^John=", 1, "Doe^John"},                           // no empty last group
      // An escape cut before its final byte designates nothing and is dropped.
      {"\\ISO 2022 IR 87", "Yamada^Taro=\x1b$", 1, "Yamada^Taro"},
      {"\\ISO 2022 IR 87", "\x1b$^Taro", 1, "^Taro"},
      {"\\ISO 2022 IR 87", "Yamada\x1b", 1, "Yamada"},
      {"\\ISO 2022 IR 87", "a\x1b$(", 0, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.charset);
    char *text = DCODdecodeText(c.charset, c.bytes, c.personName);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(hex(text), hex(c.text));
    free(text);
  }
  EXPECT_EQ(DCODdecodeText("ISO_IR 100", nullptr, 1), nullptr);
}

// Every name of the sample files decoded under its (0008,0005) as pydicom
// decodes it, with the installed code-page table and with the built-in one.
TEST(DCODcharset, NamesDecodeAsPydicomDoes) {
  struct stat st;
  if (stat(kCharsetDir, &st) != 0) GTEST_SKIP() << "python3-pydicom sample files not installed";
  const char *files[] = {"chrArab.dcm", "chrFren.dcm", "chrFrenMulti.dcm", "chrGerm.dcm", "chrGreek.dcm",
                         "chrH31.dcm", "chrH32.dcm", "chrHbrw.dcm", "chrI2.dcm", "chrJapMulti.dcm",
                         "chrJapMultiExplicitIR6.dcm", "chrKoreanMulti.dcm", "chrRuss.dcm", "chrX1.dcm",
                         "chrX2.dcm"};
  std::vector<std::string> paths;
  for (const char *f : files) paths.push_back(std::string(kCharsetDir) + f);
  const std::vector<std::string> want = testsupport::pydicomPatientNames(paths);
  if (want.empty()) GTEST_SKIP() << "pydicom not usable";

  // With the table of the installation, then without any table.
  char root[] = "/tmp/charsetXXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const std::string config = std::string(root) + "/config";
  mkdir(config.c_str(), 0755);
  {
    FILE *in = fopen(QY_SOURCE_DIR "/res/codepages.xml", "rb"), *out = fopen((config + "/codepages.xml").c_str(), "wb");
    ASSERT_TRUE(in && out);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    fclose(in);
    fclose(out);
  }
  const char *saved = getenv("KORVENT_MM_ROOT_FOLDER");
  const std::string keep = saved ? saved : "";
  for (bool table : {true, false}) {
    SCOPED_TRACE(table ? "codepages.xml" : "built-in table");
    if (!table) remove((config + "/codepages.xml").c_str());
    setenv("KORVENT_MM_ROOT_FOLDER", root, 1);
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(files[i]);
      dcodtest::Parsed file(std::string(kCharsetDir) + files[i]);
      ASSERT_EQ(file.status, 1);
      DCelement *e = file.top(DCM_PatientName);
      ASSERT_NE(e, nullptr);
      char *charset = DCODgetCharacterSet(file.d);
      char *name = DCODdecodeText(charset, DCODgetElementText(e), 1);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(hex(name), hex(want[i])) << name;
      free(name);
      free(charset);
    }
  }
  if (saved) setenv("KORVENT_MM_ROOT_FOLDER", keep.c_str(), 1);
  else unsetenv("KORVENT_MM_ROOT_FOLDER");
  rmdir(config.c_str());
  rmdir(root);
}

}  // namespace
