/*
 * Checks reading of INI files through the private-profile calls: look-up rules, truncation,
 * encodings, integer conversion, which files are accepted, and caching. Each test writes its own
 * files into a temporary folder and reads them back, mostly through get(). Files that could block
 * or never end are read in a child process. The last test relies on a global read counter, so it
 * compares differences rather than absolute values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/kernel/profile.h"
#include "support/child_process.h"
#include "tempdir.h"

using testsupport::ChildResult;
using testsupport::runInChild;

namespace {

// `size` is the whole buffer with its terminator, and `ret` receives the returned length without
// it. The buffer starts full of 0x7f, so a terminator in it must come from the call.
std::string get(const std::string &file, const char *section, const char *key,
                const char *def = "dflt", DWORD size = 255, DWORD *ret = nullptr) {
  std::string buf(size, '\x7f');
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
  if (ret) *ret = n;
  return std::string(buf.c_str(), n);
}

}  // namespace

TEST(AppConfigProfile, WindowsLookupRules) {
  TempDir dir;
  std::string ini = dir.file("AppConfig.ini");
  writeBytes(ini,
             "; installation options\r\n"
             "stray=before any section\r\n"
             "[GRAPHIC]\r\n"
             "GraphicWidth0 = 3 \r\n"
             "  GraphicSize0=FF\r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Single='x'\r\n"
             "Half=\"open\r\n"
             ";GraphicSize1=99\r\n"
             "GraphicWidth0=7\r\n"
             "NoEquals\r\n"
             "Empty=\r\n"
             "[ misc ]\r\n"
             "HelpFileName=Help.pdf\r\n"
             "[GRAPHIC]\r\n"
             "Later=1\r\n");
  // "[ misc ]" is found as MISC, so blanks inside the brackets are dropped too. Quotes go only as
  // a pair: the lone one in Half stays part of the value.
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"GRAPHIC", "GraphicWidth0", "3"},    // trimmed; first duplicate wins
      {"graphic", "GRAPHICSIZE0", "FF"},    // names ignore case
      {"GRAPHIC", "Quoted", "  spaced  "},  // quotes stripped, inner blanks kept
      {"GRAPHIC", "Single", "x"},
      {"GRAPHIC", "Half", "\"open"},
      {"GRAPHIC", "GraphicSize1", "dflt"},  // commented out
      {"GRAPHIC", "Empty", ""},
      {"MISC", "HelpFileName", "Help.pdf"},
      {"GRAPHIC", "Later", "dflt"},  // a repeated section is not read
      {"NOPE", "x", "dflt"},
      {"GRAPHIC", "stray", "dflt"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(get(ini, c.section, c.key), c.expected) << c.section << "." << c.key;

  EXPECT_EQ(get(ini, "GRAPHIC", "none", "4096  "), "4096");  // default loses trailing blanks
  EXPECT_EQ(get(dir.file("missing.ini"), "GRAPHIC", "GraphicWidth0", "1"), "1");
  EXPECT_EQ(GetPrivateProfileIntA("GRAPHIC", "GraphicWidth0", 9, ini.c_str()), 3u);
  // The default comes back unchanged, as the unsigned form of -1.
  EXPECT_EQ(GetPrivateProfileIntA("GRAPHIC", "none", -1, ini.c_str()), static_cast<UINT>(-1));
}

TEST(AppConfigProfile, CutsAndLists) {
  TempDir dir;
  std::string ini = dir.file("a.ini");
  std::string longValue(300, 'v');
  writeBytes(ini, "[S]\nlong=" + longValue + "\nk2=2\n[T]\n");
  DWORD n = 0;
  std::string got = get(ini, "S", "long", "", 255, &n);
  // A buffer of 255 holds 254 characters and the terminator, so the 300-character value is cut.
  EXPECT_EQ(n, 254u);
  EXPECT_EQ(got, longValue.substr(0, 254));

  std::string buf(64, '\x7f');
  // A null section lists the section names, each ended by a NUL, with one more NUL after the last.
  // The count leaves out that final one: "S\0T\0" is 4, so n + 1 compares all five bytes.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), 64, ini.c_str());
  EXPECT_EQ(std::string(buf.data(), n + 1), std::string("S\0T\0\0", 5));
  // With a section but a null key, the key names are listed in the same form.
  n = GetPrivateProfileStringA("s", nullptr, "", buf.data(), 64, ini.c_str());
  EXPECT_EQ(std::string(buf.data(), n + 1), std::string("long\0k2\0\0", 9));
  n = GetPrivateProfileStringA("s", nullptr, "", buf.data(), 6, ini.c_str());
  EXPECT_EQ(n, 4u);  // cut list: size - 2
  EXPECT_EQ(buf[4], '\0');
  EXPECT_EQ(buf[5], '\0');
}

TEST(AppConfigProfile, Utf16FileAndBom) {
  TempDir dir;
  std::string ini = dir.file("u.ini");
  std::string text = "[S]\r\nname=\xC3\xA9t\xC3\xA9\r\n";
  std::string wide("\xFF\xFE", 2);
  // ASCII and Latin-1 only: one UTF-16 unit per code point.
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    if (c == 0xC3) {
      // Joins a two-byte UTF-8 sequence and steps over its second byte: C3 A9 gives C0 | 29 = E9.
      cp = 0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F);
    }
    // Low byte first, to match the FF FE mark at the start.
    wide += static_cast<char>(cp & 0xFF);
    wide += '\0';
  }
  writeBytes(ini, wide);
  // The value comes back as UTF-8, although the file holds UTF-16.
  EXPECT_EQ(get(ini, "S", "name"), "\xC3\xA9t\xC3\xA9");
  // Were the mark not skipped, the first line would not begin with '[' and the section would be
  // missed.
  writeBytes(ini, "\xEF\xBB\xBF[S]\nname=x\n");
  EXPECT_EQ(get(ini, "S", "name"), "x");
}

TEST(AppConfigProfile, IntegersClampToThe32BitRange) {
  TempDir dir;
  std::string ini = dir.file("n.ini");
  // "12ab" is read up to the first character that is no digit, giving 12.
  writeBytes(ini, "[N]\nbig=99999999999\nsmall=-99999999999\nmax=2147483647\nneg=-5\nlead=12ab\n");
  struct Case {
    const char *key;
    int32_t expected;
  } cases[] = {
      {"big", INT32_MAX}, {"small", INT32_MIN}, {"max", INT32_MAX}, {"neg", -5}, {"lead", 12}};
  for (const Case &c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 0, ini.c_str()), static_cast<UINT>(c.expected))
        << c.key;
}

TEST(AppConfigProfile, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir;
  std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Far over the cap, and cheap to make: a sparse file after a valid start.
  std::string huge = dir.file("huge.ini");
  writeBytes(huge, "[S]\nk=1\n");
  ASSERT_EQ(truncate(huge.c_str(), 64 << 20), 0);
  // Opening a FIFO without a writer can block, and /dev/zero has no end. The huge file does hold
  // k=1 at its start, so getting the default shows that it is refused whole, not read in part.
  ChildResult r = runInChild(20, [&] {
    for (const std::string &file : {fifo, std::string("/dev/zero"), dir.path, huge})
      if (get(file, "S", "k") != "dflt") return false;
    return true;
  });
  EXPECT_EQ(r, ChildResult::Passed);
}

TEST(AppConfigProfile, UnchangedFileIsReadOnce) {
  TempDir dir;
  std::string ini = dir.file("c.ini");
  writeBytes(ini, "[S]\nk=1\n");
  unsigned long before = kernel::g_profileFileReads;
  for (int i = 0; i < 50; i++) ASSERT_EQ(get(ini, "S", "k"), "1");
  EXPECT_EQ(kernel::g_profileFileReads - before, 1u);
  // A changed file is read again.
  std::string next = dir.file("c.next");
  writeBytes(next, "[S]\nk=22\n");
  // The new file has another inode and is one byte longer, so it differs from the old one even if
  // both carry the same time stamp.
  ASSERT_EQ(rename(next.c_str(), ini.c_str()), 0);
  EXPECT_EQ(get(ini, "S", "k"), "22");
  EXPECT_EQ(kernel::g_profileFileReads - before, 2u);
}
