/*
 * Tests the .reg export and import calls of the registry code against hives kept in a temporary
 * directory. A typical test fills a tree through set or fillSample, records it, exports or imports
 * a file, and compares the tree with the record. There are two ways to record: dump gives text in
 * enumeration order for reading and exact matching, while snapshot gives a map of raw bytes, where
 * order plays no part. The root keys' hive paths and the ANSI code page are process-wide state, so
 * the fixture resets the paths and the tests that switch code page put the old one back at the
 * end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "platform/win/kernel/codepage.h"
#include "platform/win/registry/registry.h"
#include "support/child_process.h"
#include "tempdir.h"

using testsupport::ChildResult;
using testsupport::runInChild;

#ifndef QY_TEST_DATA
// This fallback is relative, so it resolves only when the tests run from the directory that
// contains tests/data; a build can define an absolute path instead.
#define QY_TEST_DATA "tests/data"
#endif

namespace {

class RegFileTest : public ::testing::Test {
 protected:
  // As a member, this is destroyed after TearDown has run, so the roots stop pointing at its files
  // before the directory object goes away.
  TempDir dir;
  void SetUp() override {
    RegSetHiveFileA(HKEY_CURRENT_USER, dir.file("user.reg").c_str());
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, dir.file("machine.reg").c_str());
  }
  void TearDown() override {
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, nullptr);
  }
};

// Stores the bytes exactly as given and adds no terminator: "abc" becomes three bytes, so a caller
// who wants a NUL must count it in. A failed ASSERT here leaves only this helper, and the calling
// test carries on.
void set(HKEY root, const char *path, const char *name, DWORD type, const std::string &data) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE *>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// Every key and value below root\path, one line each, in enumeration order.
std::string dump(HKEY root, const std::string &path) {
  HKEY k;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
  std::string out = "[" + path + "]\n";
  char name[256];
  BYTE data[4096];
  for (DWORD i = 0;; i++) {
    // Both lengths are in-out arguments that the call overwrites with the actual sizes, so they
    // must be reset to the full buffer on each pass.
    DWORD len = sizeof name, type = 0, size = sizeof data;
    // Any error ends the list, not just the end of the values. A value of more than 4096 bytes
    // would therefore cut the dump short, so use this with small data; the largest in fillSample
    // is 300 bytes.
    if (RegEnumValueA(k, i, name, &len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out += std::string(name) + "|" + std::to_string(type) + "|";
    static const char hex[] = "0123456789abcdef";
    // High nibble first, in stored order: a DWORD of 1 is held as 01 00 00 00 and prints as
    // 01000000.
    for (DWORD j = 0; j < size; j++) {
      out += hex[data[j] >> 4];
      out += hex[data[j] & 15];
    }
    out += "\n";
  }
  for (DWORD i = 0;; i++) {
    DWORD len = sizeof name;
    if (RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The sub-key is appended with its stored spelling, while the first path is printed as the
    // caller wrote it. Values come before sub-keys, and each sub-key is dumped whole before the
    // next one.
    out += dump(root, path + "\\" + name);
  }
  RegCloseKey(k);
  return out;
}

// UTF-16LE file bytes to narrow text (ASCII-only content is enough here).
std::string asciiOfUtf16(const std::string &bytes) {
  std::string s;
  // Starts after the two-byte order mark and keeps the low byte of each unit. A character outside
  // ASCII loses its high byte, so search the result for ASCII text only.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) s += bytes[i];
  return s;
}

// Builds 5 keys from Software\KORVENT down, holding 11 values that cover the types and the awkward
// contents: quotes, backslashes, line breaks, a missing terminator, empty data. Explicit lengths
// are needed because a plain literal would stop at its first NUL. The default value's literal is
// split because \xA9 would otherwise take the following "fa" as more hex digits.
void fillSample(HKEY root) {
  set(root, "Software\\KORVENT\\Qyvu\\General", "MultInst", REG_DWORD,
      std::string("\x01\x00\x00\x00", 4));
  set(root, "Software\\KORVENT\\Qyvu\\General", "", REG_SZ,
      std::string("d\xC3\xA9"
                  "faut \xE6\x97\xA5\0",
                  11));
  set(root, "Software\\KORVENT\\Qyvu\\General", "Quote\"Back\\slash", REG_SZ,
      std::string("a\\\"b\0", 5));
  set(root, "Software\\KORVENT\\Qyvu\\General", "Lines", REG_SZ, std::string("a\r\nb\0", 5));
  set(root, "Software\\KORVENT\\Qyvu\\General", "NoTerminator", REG_SZ, "abc");
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic", "List", REG_MULTI_SZ,
      std::string("one\0t\xC3\xA9o\0\0", 10));
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic", "Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7));
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic", "Big", REG_BINARY, std::string(300, '\xA5'));
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic", "Empty", REG_BINARY, "");
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic", "Q", REG_QWORD,
      std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  set(root, "Software\\KORVENT\\Qyvu\\Mosaic\\Deeper", "n", REG_NONE, "");
}

}  // namespace

TEST_F(RegFileTest, ExportAndImportRoundTrip) {
  fillSample(HKEY_CURRENT_USER);
  set(HKEY_CURRENT_USER, "Software\\Other", "x", REG_DWORD, std::string(4, '\0'));
  // Taken after Software\Other was added beside the exported key, so that key has to stay out of
  // both the file and the deletion.
  std::string before = dump(HKEY_CURRENT_USER, "Software\\KORVENT");
  std::string file = dir.file("export.reg");
  ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str()), ERROR_SUCCESS);
  std::string bytes = readBytes(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string text = asciiOfUtf16(bytes);
  // rfind with position 0 can match at the very start and nowhere else, so this is a "starts with"
  // test that doesn't scan the file.
  EXPECT_EQ(
      text.rfind(
          "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KORVENT]\r\n",
          0),
      0u);
  EXPECT_NE(text.find("\"MultInst\"=dword:00000001\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Other"), std::string::npos);

  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KORVENT"), ERROR_SUCCESS);
  // Proves the tree is really gone, so that the comparison after the import can't succeed on
  // leftovers.
  ASSERT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT"), "<none>");
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT"), before);
  EXPECT_NE(dump(HKEY_CURRENT_USER, "Software\\Other"), "<none>");

  // The machine root exports under its own name.
  fillSample(HKEY_LOCAL_MACHINE);
  // Writes over the first export, so the search below also shows that the old content was
  // replaced.
  ASSERT_EQ(RegExportFileA(HKEY_LOCAL_MACHINE, "Software", file.c_str()), ERROR_SUCCESS);
  EXPECT_NE(asciiOfUtf16(readBytes(file)).find("\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n"),
            std::string::npos);
  EXPECT_EQ(RegExportFileA(HKEY_LOCAL_MACHINE, "Software\\Missing", file.c_str()),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegFileTest, ImportsRegistryEditorFileInUtf16) {
  set(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Old", "x", REG_DWORD, std::string(4, '\0'));
  set(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Synchro", "Gone", REG_DWORD,
      std::string(4, '\0'));
  set(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Synchro", "Stays", REG_DWORD,
      std::string(4, '\0'));
  // With flags 0 the import merges, so Stays survives although it was set beforehand. Old and Gone
  // were also set beforehand and must be missing afterwards, which takes deletion entries in the
  // file.
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT",
                           QY_TEST_DATA "/registry/korvent-utf16.reg", 0),
            ERROR_SUCCESS);
  // The number after the name is the value type: 1 REG_SZ, 2 REG_EXPAND_SZ, 3 REG_BINARY, 4
  // REG_DWORD, 7 REG_MULTI_SZ. The line with an empty name is the default value. Text has become
  // narrow UTF-8 with its terminator; %HOME%, for instance, ends up as 25484f4d4525 and 00.
  EXPECT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu"),
            "[Software\\KORVENT\\Qyvu]\n"
            "[Software\\KORVENT\\Qyvu\\General]\n"
            "MultInst|4|01000000\n"
            "|1|44c3a96661757420e697a5e69cac00\n"
            "Paths|7|6f6e650074776f0000\n"
            "Expand|2|25484f4d452500\n"
            "Blob|3|000102feff\n"
            "[Software\\KORVENT\\Qyvu\\General\\Sub]\n"
            "Name|1|433a5c50726f6772616d2046696c65735c22782200\n"
            "[Software\\KORVENT\\Qyvu\\Synchro]\n"
            "Stays|4|00000000\n");
}

TEST_F(RegFileTest, ImportsRegedit4) {
  std::string file = dir.file("r4.reg");
  // In a REGEDIT4 file hex(7) holds narrow characters, so 61,00,62,00,00 is stored byte for byte.
  // The quoted "top" gains a NUL and becomes 746f7000. Bare LF line ends and spaces around the
  // equals sign must be accepted too.
  writeBytes(file,
             "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\KORVENT]\n"
             "\"Multi\"=hex(7):61,00,62,00,00\n"
             "@=\"top\"\n"
             "\"Dw\" = dword:ffffffff\n");
  // A null target allows the whole root, so the key named in the file needs no common prefix.
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, nullptr, file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT"),
            "[Software\\KORVENT]\nMulti|7|6100620000\n|1|746f7000\nDw|4|ffffffff\n");
}

TEST_F(RegFileTest, FailedOrForeignImportChangesNothing) {
  fillSample(HKEY_CURRENT_USER);
  std::string before = dump(HKEY_CURRENT_USER, "Software\\KORVENT");
  // A complete, valid section. Most cases put their fault after it, so an importer that applied
  // lines as it read them would leave the key New behind and be caught.
  std::string good =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\KORVENT\\New]\r\n"
      "\"a\"=dword:00000001\r\n";
  // Malformed text must give ERROR_INVALID_DATA, and well-formed text that reaches outside the
  // target ERROR_ACCESS_DENIED. KORVENTX shows that the target is matched by whole path
  // components, not as a string prefix. The three bytes 61,00,62 fail because they make one and a
  // half UTF-16 units. The text is a std::string so that it can carry a NUL.
  struct Case {
    const char *what;
    std::string text;
    LONG expected;
  } cases[] = {
      {"no header", "[HKEY_CURRENT_USER\\Software\\KORVENT]\n", ERROR_INVALID_DATA},
      {"bad dword", good + "\"b\"=dword:1234567890\r\n", ERROR_INVALID_DATA},
      {"dword letters", good + "\"b\"=dword:xyz\r\n", ERROR_INVALID_DATA},
      {"open string", good + "\"b\"=\"abc\r\n", ERROR_INVALID_DATA},
      {"bad hex", good + "\"b\"=hex:01,0g\r\n", ERROR_INVALID_DATA},
      {"odd UTF-16", good + "\"b\"=hex(7):61,00,62\r\n", ERROR_INVALID_DATA},
      {"garbage line", good + "garbage\r\n", ERROR_INVALID_DATA},
      {"unknown root", good + "[HKEY_NOWHERE\\x]\r\n", ERROR_INVALID_DATA},
      {"value first", "REGEDIT4\n\"a\"=\"b\"\n", ERROR_INVALID_DATA},
      {"other key", good + "[HKEY_CURRENT_USER\\Software\\Other]\r\n", ERROR_ACCESS_DENIED},
      {"name prefix", good + "[HKEY_CURRENT_USER\\Software\\KORVENTX]\r\n", ERROR_ACCESS_DENIED},
      {"delete parent", good + "[-HKEY_CURRENT_USER\\Software]\r\n", ERROR_ACCESS_DENIED},
      {"other root", good + "[HKEY_LOCAL_MACHINE\\Software\\KORVENT]\r\n", ERROR_ACCESS_DENIED},
      // Names are whole: a NUL would cut them.
      {"NUL in key", good + "[HKEY_CURRENT_USER\\Software\\KORVENT\\a" + '\0' + "b]\r\n",
       ERROR_INVALID_DATA},
      {"NUL in value name", good + "\"a" + '\0' + "b\"=dword:00000001\r\n", ERROR_INVALID_DATA},
      // Cut short.
      {"no last line end", good + "\"b\"=dword:00000002", ERROR_INVALID_DATA},
      {"key without line end", good + "[HKEY_CURRENT_USER\\Software\\KORVENT\\Z]",
       ERROR_INVALID_DATA},
      {"hex ends in comma", good + "\"b\"=hex:01,02,\r\n", ERROR_INVALID_DATA},
      {"hex ends in continuation", good + "\"b\"=hex:01,02,\\\r\n", ERROR_INVALID_DATA},
      {"continuation ends in comma", good + "\"b\"=hex:01,02,\\\r\n  03,\r\n", ERROR_INVALID_DATA},
  };
  std::string file = dir.file("bad.reg");
  for (const Case &c : cases) {
    writeBytes(file, c.text);
    // Replacing is the harsher mode to test: if the key were emptied before the file had been
    // checked, the dump below would show the loss.
    EXPECT_EQ(
        RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str(), REG_IMPORT_REPLACE),
        c.expected)
        << c.what;
    EXPECT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT"), before) << c.what;
  }
  EXPECT_EQ(RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", dir.file("none.reg").c_str(), 0),
            ERROR_FILE_NOT_FOUND);

  // Names in the file match the target without regard to case and keep the stored spelling.
  writeBytes(file,
             "REGEDIT4\n[hkey_current_user\\SOFTWARE\\korvent\\qyvu\\GENERAL]\n\"MultInst\"=dword:"
             "00000002\n");
  // The new number goes into the existing value as 02000000, lowest byte first, under the key's
  // original spelling.
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_NE(dump(HKEY_CURRENT_USER, "Software\\KORVENT")
                .find("[Software\\KORVENT\\Qyvu\\General]\nMultInst|4|02000000\n"),
            std::string::npos);

  // The same file without the faulty line imports; replacing empties the key first.
  writeBytes(file, good);
  // Without REG_IMPORT_REPLACE the file is merged, so Qyvu must still exist. The second import,
  // with the flag, must leave nothing but New.
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_NE(dump(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu"), "<none>");
  ASSERT_EQ(
      RegImportFileA(HKEY_CURRENT_USER, "Software\\KORVENT", file.c_str(), REG_IMPORT_REPLACE),
      ERROR_SUCCESS);
  EXPECT_EQ(dump(HKEY_CURRENT_USER, "Software\\KORVENT"),
            "[Software\\KORVENT]\n[Software\\KORVENT\\New]\na|4|01000000\n");
}

TEST_F(RegFileTest, ExportFollowsAnsiCodePage) {
  UINT saved = GetACP();
  // Under code page 932 the bytes 93 FA 96 7B below are two characters, U+65E5 and U+672C. The
  // page stays set through the import, which has to turn them back into the same four bytes.
  SetACP(932);
  set(HKEY_CURRENT_USER, "J", "name", REG_SZ, std::string("\x93\xFA\x96\x7B\0", 5));  // Shift_JIS
  std::string file = dir.file("j.reg");
  ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, "J", file.c_str()), ERROR_SUCCESS);
  std::string bytes = readBytes(file);
  // Looks for a quote, E5 65, 2C 67 and a quote, each as a little-endian unit: 8 bytes in all. The
  // length is given because the literal contains NULs.
  EXPECT_NE(bytes.find(std::string("\"\0\xE5\x65\x2C\x67\"\0", 8)),
            std::string::npos);  // UTF-16LE in the file
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "J"), ERROR_SUCCESS);
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "J", file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_EQ(dump(HKEY_CURRENT_USER, "J"), "[J]\nname|1|93fa967b00\n");
  SetACP(saved);
}

namespace {

// Every key below root\path with its values (type and bytes), by full path.
using Snapshot = std::map<std::string, std::map<std::string, std::pair<DWORD, std::string>>>;

// Adds the key at path and everything below it to out. A missing key adds nothing, so "not there"
// and "there but empty" give different snapshots.
void snapshotInto(HKEY root, const std::string &path, Snapshot &out) {
  HKEY k;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  // Creates the entry even if the key has no values; without this an empty key would vanish from
  // the comparison.
  auto &values = out[path];
  char name[256];
  std::string data(4096, '\0');
  for (DWORD i = 0;; i++) {
    DWORD len = sizeof name, type = 0, size = static_cast<DWORD>(data.size());
    // The same 4096-byte limit as in dump applies: a larger value ends the loop.
    if (RegEnumValueA(k, i, name, &len, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                      &size) != ERROR_SUCCESS)
      break;
    values[std::string(name, len)] = {type, data.substr(0, size)};
  }
  for (DWORD i = 0;; i++) {
    DWORD len = sizeof name;
    if (RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    snapshotInto(root, path + "\\" + name, out);
  }
  RegCloseKey(k);
}

Snapshot snapshot(HKEY root, const std::string &path) {
  Snapshot s;
  snapshotInto(root, path, s);
  return s;
}

// The entries of an exported file (ASCII names only) and the byte offset
// just past the line end of each.
struct Entry {
  // Stays 0 until the line that completes the entry has been read, then holds the offset just past
  // that line's LF unit.
  size_t end;
  std::string key;    // full path below the root
  std::string value;  // value name, for a value line
  bool isValue;
};

// A small reader independent of the importer, so that the prefix test has its own idea of where
// each entry ends. Every key line must start with rootPrefix and a sub-key path, since that many
// characters are cut off unchecked.
std::vector<Entry> entriesOf(const std::string &bytes, const std::string &rootPrefix) {
  std::vector<Entry> entries;
  std::string line, key;
  bool continued = false;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char c = static_cast<char>(bytes[i]);  // names are ASCII; other units only matter as bytes
    // A unit with a high byte must not pass for syntax: U+0122 has the low byte 0x22, which would
    // otherwise look like a quote.
    if (bytes[i + 1] != 0) c = '\x7f';
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    // Uses continued as the previous line left it; the next statement then sets it for this line.
    // Swapping the two would make the first line of a continued value fail to count as an entry.
    bool entry =
        !line.empty() && (line[0] == '[' || line[0] == '"' || line[0] == '@') && !continued;
    continued = !line.empty() && line.back() == '\\';
    if (entry) {
      Entry e{0, key, "", line[0] != '['};
      if (line[0] == '[') {
        // Drops the bracket and the prefix in front and the bracket behind. For
        // [HKEY_CURRENT_USER\Software\KORVENT], 36 characters with a prefix of 18, this takes 36 -
        // 2 - 18 = 16 characters from position 19: Software\KORVENT.
        key = e.key = line.substr(1 + rootPrefix.size(), line.size() - 2 - rootPrefix.size());
      } else if (line[0] == '"') {
        // A backslash makes the next character literal, so an escaped quote doesn't end the name.
        // A line that starts with @ skips this and keeps the empty name, which is also how
        // snapshot records the default value.
        for (size_t j = 1; j < line.size() && line[j] != '"'; j++)
          e.value += line[j] == '\\' ? line[++j] : line[j];
      }
      entries.push_back(e);
    }
    // A value's entry ends with its last continuation line.
    if (!continued && !line.empty() && !entries.empty()) entries.back().end = i + 2;
    line.clear();
  }
  return entries;
}

}  // namespace

TEST_F(RegFileTest, ExportThenImportGivesBackTheSameBytes) {
  // Bytes that are no text in the code page, in data and in names.
  const std::string bad =
      "\xFF\xFE"
      "a\x80z\xC3";
  // Each string is broken in its own code page. In 932, 0x20 can't follow the lead byte 0x81, and
  // the closing 0x82 is a lead byte with nothing after it; in 1252, 0x81 and 0x8D have no
  // character assigned.
  struct Case {
    UINT codePage;
    std::string junk;
  } cases[] = {{CP_UTF8, bad}, {932, "\x81\x20\xA0\x82"}, {1252, "\x81\x8D\xE9"}};
  UINT saved = GetACP();
  for (const Case &c : cases) {
    SetACP(c.codePage);
    // Clears the whole root, so that nothing from the previous code page is left in the next
    // snapshot.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
    const std::string key = "X\\k" + c.junk;
    set(HKEY_CURRENT_USER, key.c_str(), "text", REG_SZ, c.junk + '\0');
    set(HKEY_CURRENT_USER, key.c_str(), ("n" + c.junk).c_str(), REG_SZ,
        "ok" + std::string(1, '\0'));
    set(HKEY_CURRENT_USER, key.c_str(), "expand", REG_EXPAND_SZ, "%" + c.junk + '\0');
    set(HKEY_CURRENT_USER, key.c_str(), "multi", REG_MULTI_SZ, c.junk + '\0' + "two" + '\0' + '\0');
    set(HKEY_CURRENT_USER, key.c_str(), "cut", REG_SZ, c.junk);  // no terminator
    Snapshot before = snapshot(HKEY_CURRENT_USER, "X");
    // Exactly X and the one key below it. This shows that the odd bytes neither split nor cut the
    // name, and it also catches a failed set, whose asserts can't stop this test.
    ASSERT_EQ(before.size(), 2u) << c.codePage;
    std::string file = dir.file("exact.reg");
    ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, "X", file.c_str()), ERROR_SUCCESS) << c.codePage;
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "X"), ERROR_SUCCESS);
    ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "X", file.c_str(), 0), ERROR_SUCCESS) << c.codePage;
    EXPECT_EQ(snapshot(HKEY_CURRENT_USER, "X"), before) << c.codePage;
  }
  SetACP(saved);
}

TEST_F(RegFileTest, EveryPrefixOfAnExportIsRefusedOrImportsTheEntriesBeforeTheCut) {
  fillSample(HKEY_CURRENT_USER);
  const std::string target = "Software\\KORVENT";
  Snapshot full = snapshot(HKEY_CURRENT_USER, target);
  std::string file = dir.file("full.reg");
  ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, target.c_str(), file.c_str()), ERROR_SUCCESS);
  std::string bytes = readBytes(file);
  std::vector<Entry> entries = entriesOf(bytes, "HKEY_CURRENT_USER\\");
  // Guards the loops below, which would prove little with an empty list. The sample has 5 keys and
  // 11 values to find.
  ASSERT_GT(entries.size(), 10u);

  std::string cutFile = dir.file("cut.reg");
  // What the registry must hold at this moment: the result of the last accepted import, or the
  // full sample before the first one.
  Snapshot current = full;
  size_t accepted = 0;
  // Runs from the empty file up to and including the complete one, one byte at a time, so cuts
  // also fall inside UTF-16 units.
  for (size_t cut = 0; cut <= bytes.size(); cut++) {
    writeBytes(cutFile, bytes.substr(0, cut));
    // Replacing is essential here. The full tree is present at the start, and a merge would hide
    // the entries that a cut file lacks.
    LONG r = RegImportFileA(HKEY_CURRENT_USER, target.c_str(), cutFile.c_str(), REG_IMPORT_REPLACE);
    if (r != ERROR_SUCCESS) {
      ASSERT_EQ(r, ERROR_INVALID_DATA) << cut;
      ASSERT_EQ(snapshot(HKEY_CURRENT_USER, target), current) << "refused at " << cut;
      continue;
    }
    accepted++;
    Snapshot expected;
    for (const Entry &e : entries) {
      // Entries are in file order with rising end offsets, so the first one that reaches past the
      // cut ends the list.
      if (e.end > cut) break;
      if (e.isValue)
        expected[e.key][e.value] = full.at(e.key).at(e.value);
      else
        expected[e.key];
    }
    current = snapshot(HKEY_CURRENT_USER, target);
    ASSERT_EQ(current, expected) << "accepted at " << cut;
  }
  // A cut right at the end of an entry leaves a well-formed file, so there must be at least one
  // accepted cut for each entry.
  EXPECT_GE(accepted, entries.size());
  // The last cut was the whole file, so the tree must be complete again.
  EXPECT_EQ(current, full);
}

TEST_F(RegFileTest, FailedExportLeavesThePreviousFile) {
  set(HKEY_CURRENT_USER, "Big", "blob", REG_BINARY, std::string(200000, '\x5a'));
  std::string file = dir.file("settings.reg");
  writeBytes(file, "previous export");
  // A full disk: the file-size limit stops the export part-way.
  ChildResult r = runInChild(30, [&] {
    // By default SIGXFSZ kills the process when a write passes the limit. Ignored, the write fails
    // with an error that the export can report.
    signal(SIGXFSZ, SIG_IGN);
    // Sets the hard limit as well, which an ordinary process can't raise again; that is why this
    // runs in a child.
    struct rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    return RegExportFileA(HKEY_CURRENT_USER, "Big", file.c_str()) == ERROR_DISK_FULL;
  });
  EXPECT_EQ(r, ChildResult::Passed);
  EXPECT_EQ(readBytes(file), "previous export");
  // A file without write permission is not replaced either.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  // The file's own mode has to be heeded: renaming a new file over it would need write access to
  // the directory alone.
  EXPECT_EQ(RegExportFileA(HKEY_CURRENT_USER, "Big", file.c_str()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(file), "previous export");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, "Big", file.c_str()), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mode set just before the export must carry over to the new content.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Each data byte takes two hex digits, which is 4 bytes in UTF-16, so 200000 bytes come to at
  // least 800000.
  EXPECT_GT(st.st_size, 600000);
  // Counts over the whole test, so the failed exports must have removed their temporaries as well
  // as the successful one.
  size_t temps = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path))
    temps += e.path().filename().string()[0] == '.';  // temporaries are dot-names
  EXPECT_EQ(temps, 0u);
}
