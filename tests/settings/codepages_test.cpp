/*
 * Checks the code page mapping, which turns a DICOM character set term into an ISO name and a
 * Windows code page, and the conversions that go with it. The mapping is shared and reference
 * counted: look-ups and conversions work between an acquire and its matching release, and fail
 * once the last reference is gone. Each test writes a codepages.xml, or leaves it out, and sets
 * the root override before the first acquire. Tests must balance their acquires, or the next one
 * would meet the mapping of the test before.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "base/BAcodePages.h"
#include "platform/win/kernel/iconvmodule.h"
#include "settings_env.h"
#include "support/child_process.h"

#ifndef QY_SOURCE_DIR
// Fallback when the build does not pass the source folder: res/codepages.xml is then looked for
// below the current directory.
#define QY_SOURCE_DIR "."
#endif

namespace {

// An empty xml leaves the config folder without a codepages.xml.
std::string install(const std::string &name, const std::string &xml) {
  std::string root = settingsenv::newFolder(name);
  std::filesystem::create_directories(root + "/config");
  if (!xml.empty()) settingsenv::writeFile(root + "/config/codepages.xml", xml);
  return root;
}

// Runs one whole conversion and returns the bytes written, or "<fail>" when the call returns -1.
// The input is taken by value because the call wants pointers it can move. Its output has to fit
// into 64 bytes.
std::string convert(const char *to, const char *from, std::string in, size_t *result = nullptr) {
  char out[64];
  char *ip = in.data();
  char *op = out;
  size_t inLeft = in.size(), outLeft = sizeof out;
  size_t r = BAcodePagesConvert(to, from, &ip, &inLeft, &op, &outLeft);
  if (result) *result = r;
  if (r == static_cast<size_t>(-1)) return "<fail>";
  // The call moves op past the last byte written, so the distance from out is the length; the
  // buffer is not terminated.
  return std::string(out, static_cast<size_t>(op - out));
}

}  // namespace

TEST(CodePages, ShippedTableAndConversions) {
  std::string root = install("cp1", settingsenv::readFile(QY_SOURCE_DIR "/res/codepages.xml"));
  settingsenv::RootOverride over(root);
  ASSERT_NE(BAcodePagesAcquire(), nullptr);
  struct Case {
    const char *term, *iso, *ansi;
  } cases[] = {
      {"ISO_IR 100", "ISO-8859-1", "1252"},
      {"ISO 2022 IR 13", "SHIFT_JIS", "932"},
      {"ISO 2022 IR 87", "ISO-2022-JP", "932"},
      {"ISO_IR 192", "UTF-8", "65001"},
  };
  for (const Case &c : cases) {
    const char *iso = nullptr, *ansi = nullptr;
    ASSERT_EQ(BAcodePagesLookup(c.term, &iso, &ansi), 1) << c.term;
    EXPECT_STREQ(iso, c.iso);
    EXPECT_STREQ(ansi, c.ansi);
  }
  EXPECT_EQ(BAcodePagesLookup("iso_ir 100", nullptr, nullptr), 0);  // compared byte-wise

  // One Latin-1 byte, E9, becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "Ren\xE9"), "Ren\xC3\xA9");
  EXPECT_EQ(convert("UTF-8", "SHIFT_JIS", "\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC");
  // The same two characters as in the line above. ESC $ B switches to the two-byte set and ESC ( B
  // back to ASCII, so the bytes between them are read in pairs.
  EXPECT_EQ(convert("UTF-8", "ISO-2022-JP", "\x1B$BF|K\\\x1B(B"), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(convert("UTF-8", "NO-SUCH-SET", "x"), "<fail>");
  size_t r = 0;
  EXPECT_EQ(convert("ISO-8859-1", "UTF-8", "\xE6\x97\xA5", &r),
            "<fail>");  // unconvertible: iconv's -1
  BAcodePagesRelease();
}

TEST(CodePages, ReferenceCountAndMissingPieces) {
  // No file: the mapping exists with an empty table.
  {
    std::string root = install("cp2", "");
    settingsenv::RootOverride over(root);
    ASSERT_NE(BAcodePagesAcquire(), nullptr);
    EXPECT_EQ(BAcodePagesLookup("ISO_IR 100", nullptr, nullptr), 0);
    // Conversions need the mapping to exist but no entry in its table.
    EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "a"), "a");
    BAcodePagesRelease();
  }
  // Puts entries before, between and after the mapping sections, repeats the term T, and breaks
  // off in the middle of an element. Entries count inside a codepagemapping only, and those read
  // before the break are kept.
  std::string root = install("cp3",
                             "<x><codepage DICOMcp=\"outside\" ISOcp=\"a\" ANSIcp=\"b\"/>"
                             "<codepagemapping>"
                             "<codepage DICOMcp=\"T\" ISOcp=\"first\" ANSIcp=\"1\"/>"
                             "<codepage DICOMcp=\"T\" ISOcp=\"second\"/>"
                             "<codepage DICOMcp=\"U\" ISOcp=\"u\" ANSIcp=\"2\"/>"
                             "</codepagemapping><codepage DICOMcp=\"after\"/>"
                             "<codepagemapping><codepage DICOMcp=\"V\"/><broken");
  settingsenv::RootOverride over(root);
  // Without the library look-ups still work and conversions fail.
  KernelSetIconvMissing(TRUE);
  BAcodePages *first = BAcodePagesAcquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "a"), "<fail>");
  const char *iso = nullptr, *ansi = nullptr;
  ASSERT_EQ(BAcodePagesLookup("T", &iso, &ansi), 1);
  EXPECT_STREQ(iso, "second");  // the later entry replaced the first
  EXPECT_STREQ(ansi, "");       // a missing attribute is empty
  EXPECT_EQ(BAcodePagesLookup("outside", nullptr, nullptr), 0);
  EXPECT_EQ(BAcodePagesLookup("after", nullptr, nullptr), 0);
  EXPECT_EQ(BAcodePagesLookup("V", nullptr, nullptr), 1);  // read before the break
  EXPECT_EQ(BAcodePagesLookup(nullptr, nullptr, nullptr), 0);
  // The switch is global, so it is put back here; the failed conversion at the end is then due to
  // the released mapping and not to the library.
  KernelSetIconvMissing(FALSE);

  // Two acquires and one release keep the mapping; the second release ends it.
  EXPECT_EQ(BAcodePagesAcquire(), first);
  BAcodePagesRelease();
  EXPECT_EQ(BAcodePagesLookup("U", nullptr, nullptr), 1);
  BAcodePagesRelease();
  EXPECT_EQ(BAcodePagesLookup("U", nullptr, nullptr), 0);
  EXPECT_EQ(convert("UTF-8", "ISO-8859-1", "a"), "<fail>");
  BAcodePagesRelease();  // nothing left: no effect
}

TEST(CodePages, OnlyARegularFileIsRead) {
  std::string root = install("cp4", "");
  // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
  ASSERT_EQ(mkfifo((root + "/config/codepages.xml").c_str(), 0600), 0);
  settingsenv::RootOverride over(root);
  // A FIFO would block the study list's start for good.
  testsupport::ChildResult r = testsupport::runInChild(20, [] {
    // The FIFO counts as no file: the acquire succeeds and the table is empty.
    bool ok =
        BAcodePagesAcquire() != nullptr && BAcodePagesLookup("ISO_IR 100", nullptr, nullptr) == 0;
    BAcodePagesRelease();
    return ok;
  });
  EXPECT_EQ(r, testsupport::ChildResult::Passed);
}
