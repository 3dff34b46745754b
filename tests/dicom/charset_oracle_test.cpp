// Japanese person names of public sample files, read by our reader and split
// by our parser, against pydicom's decoding of the same files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "dcod_fixture.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODpersonName.h"
#include "dicom/DCODtags.h"
#include "platform/win/kernel/codepage.h"

namespace {

const char kCharsetDir[] = "/usr/lib/python3/dist-packages/pydicom/data/charset_files/";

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

}  // namespace
