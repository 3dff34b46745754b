// Round trips of the resource kinds the compiler writes and the kernel
// reads: strings, raw resources, menus, dialog templates, accelerators,
// toolbars and version information.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "data/platform-res/fixture_ids.h"
#include "platform-res/fixture.h"
#include "platform/win/kernel/respages.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/kernel/version.h"

using fixture::Library;

// The resources built into this test program. TheProgramsBuiltInBytesAreCheckedAtFirstUse copies
// them to spoil the copy, then sets these again.
extern const unsigned char qy_test_program_resources[];
extern const size_t qy_test_program_resources_size;

namespace {

// Loads a string and checks that the returned length leaves out the terminator. The size must be
// at least 1, because the buffer is read as terminated text; the zero-size case calls LoadStringA
// directly.
std::string loadString(HMODULE m, UINT id, int size = 256) {
  // Starts full of 'x', so an empty result can only come from a terminator that the call itself
  // wrote.
  std::vector<char> buf(static_cast<size_t>(size), 'x');
  int n = LoadStringA(m, id, buf.data(), size);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buf.data()));
  return std::string(buf.data());
}

}  // namespace

TEST(ResourceStrings, RoundTrip) {
  Library lib("Fixture.DLL");
  ASSERT_NE(lib.get(), nullptr);
  struct Case {
    UINT id;
    const char *text;
  };
  // IDS_CHAIN_PROGRAM is also defined in the program's own resources, with the text "program".
  // Getting "fixture" shows that the library's handle chose the library's string.
  const Case cases[] = {
      {IDS_FIRST, "first"},
      {IDS_PLAIN, "A plain string"},
      {IDS_UTF8, "Größe ✓ done"},
      {IDS_LAST, "last"},
      {IDS_LAST - 1, "\"quoted\"\tand\ttabbed\\"},
      {IDS_CHAIN_PROGRAM, "fixture"},
  };
  for (const Case &c : cases) EXPECT_EQ(loadString(lib, c.id), c.text) << c.id;
  // Ids nobody defined: in a block that exists, in one that does not, and
  // past the 16-bit range.
  for (UINT id : {102u, 5000u, 65536u, 0xFFFFFFFFu}) {
    EXPECT_EQ(loadString(lib, id), "") << id;
    // Read straight after the lookup, before another call can replace the error.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  size_t n = 0;
  // The text is taken by its length n, so this check does not depend on a terminator after it.
  const char *raw = KernelFindString(lib, IDS_UTF8, &n);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(raw, n), "Größe ✓ done");
}

TEST(ResourceStrings, CutAtACharacterBoundary) {
  Library lib("Fixture.DLL");
  // "Größe ✓ done": 'ö' and 'ß' are two bytes, '✓' three.
  struct Case {
    int size;
    const char *text;
  };
  // One byte of the size goes to the terminator. Size 4 leaves three bytes, which would split 'ö',
  // so only "Gr" is kept; size 5 leaves four and 'ö' fits. '✓' takes bytes 9 to 11, so sizes 10
  // and 11 still stop after the space and 12 is the first to include it.
  const Case cases[] = {
      {1, ""},       {3, "Gr"},      {4, "Gr"},      {5, "Grö"},      {7, "Größ"},
      {9, "Größe "}, {10, "Größe "}, {11, "Größe "}, {12, "Größe ✓"}, {100, "Größe ✓ done"},
  };
  for (const Case &c : cases) EXPECT_EQ(loadString(lib, IDS_UTF8, c.size), c.text) << c.size;
  char buf[4];
  // With no room even for the terminator, or with no buffer at all, the call reports 0 characters.
  EXPECT_EQ(LoadStringA(lib, IDS_PLAIN, buf, 0), 0);
  EXPECT_EQ(LoadStringA(lib, IDS_PLAIN, nullptr, 4), 0);
}

TEST(ResourceRaw, FindLoadLockAndSize) {
  Library lib("Fixture.DLL");
  HRSRC r = FindResourceA(lib, MAKEINTRESOURCE(IDB_EIGHT), RT_BITMAP);
  ASSERT_NE(r, nullptr);
  // A '#' followed by decimal digits names the same resource as the number, both for the id and
  // for the type. The very same handle must come back each time.
  EXPECT_EQ(FindResourceA(lib, "#301", RT_BITMAP), r);
  EXPECT_EQ(FindResourceA(lib, MAKEINTRESOURCE(IDB_EIGHT), "#2"), r);
  // The packed DIB is the file without its 14-byte file header.
  std::vector<uint8_t> file =
      fixture::readFile(std::string(QY_TEST_DATA) + "/platform-res/bitmap8.bmp");
  ASSERT_EQ(SizeofResource(lib, r), file.size() - 14);
  const void *p = LockResource(LoadResource(lib, r));
  ASSERT_NE(p, nullptr);
  // Callers read the block as a bitmap header with 32-bit fields, so it has to start on a 4-byte
  // boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
  EXPECT_EQ(memcmp(p, file.data() + 14, file.size() - 14), 0);
  // FALSE is the success value of FreeResource. The bytes stay in place: p is read again below.
  EXPECT_FALSE(FreeResource(LoadResource(lib, r)));
  // Pages given back keep their bytes; a bad handle changes nothing.
  KernelReleaseResourcePages(lib, r);
  KernelReleaseResourcePages(lib, nullptr);
  EXPECT_EQ(memcmp(p, file.data() + 14, file.size() - 14), 0);

  struct Miss {
    LPCSTR name, type;
    DWORD error;
  };
  // The error tells which part was missing: a type the module lacks gives the type error even when
  // the id exists under another type. "#" without digits and "#70000", which is past 16 bits,
  // simply match no name.
  const Miss misses[] = {
      {MAKEINTRESOURCE(999), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCE(IDB_EIGHT), MAKEINTRESOURCE(10), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"NAMED", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"#", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"#70000", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCE(IDB_EIGHT), "BITMAP", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Miss &m : misses) {
    EXPECT_EQ(FindResourceA(lib, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // A handle of another module is not this one's.
  Library other("Fixture2.DLL");
  EXPECT_EQ(LoadResource(other, r), nullptr);
  EXPECT_EQ(SizeofResource(other, r), 0u);
  // A pointer into the middle of an entry must be refused, not rounded to the entry around it.
  EXPECT_EQ(SizeofResource(lib, reinterpret_cast<HRSRC>(reinterpret_cast<char *>(r) + 1)), 0u);
  EXPECT_EQ(LoadResource(lib, nullptr), nullptr);
}

TEST(ResourceRaw, TheProgramsOwn) {
  // Module null and the program's handle both name the resources built in.
  EXPECT_EQ(loadString(nullptr, IDS_CHAIN_PROGRAM), "program");
  // The program's handle must reach the same string as the null module in the line above.
  EXPECT_EQ(loadString(GetModuleHandleA(nullptr), IDS_CHAIN_PROGRAM), "program");
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(IDB_EIGHT), RT_BITMAP), nullptr);
}

// Built-in program bytes are not read when they are set (a start that only
// hands its path over never touches them): unreadable then, they serve once
// readable; bytes that fail the check give no resources and no fault.
TEST(ResourceRaw, TheProgramsBuiltInBytesAreCheckedAtFirstUse) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = qy_test_program_resources_size;
  // Rounded up to whole pages, since mprotect works on pages: with 4096-byte pages, 5000 bytes
  // become 8192.
  const size_t mapped = (size + page - 1) / page * page;
  void *map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto *bytes = static_cast<unsigned char *>(map);
  std::memcpy(bytes, qy_test_program_resources, size);
  ASSERT_EQ(mprotect(bytes, mapped, PROT_NONE), 0);
  // With the pages unreadable, any look at the bytes here would fault, so returning at all proves
  // that setting them reads nothing.
  EXPECT_TRUE(KernelSetBuiltInProgramResources(bytes, size));
  // Writable as well as readable, because a byte is changed further down.
  ASSERT_EQ(mprotect(bytes, mapped, PROT_READ | PROT_WRITE), 0);
  EXPECT_EQ(loadString(nullptr, IDS_CHAIN_PROGRAM), "program");
  // A changed byte fails the checksum at the first lookup.
  bytes[size - 1] ^= 0xFF;
  // Setting the same address again must drop the result of the earlier check, or the changed byte
  // would go unnoticed. The call still succeeds, since the bytes are checked only at the lookup.
  EXPECT_TRUE(KernelSetBuiltInProgramResources(bytes, size));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION), nullptr);
  // No bytes at all can be refused at once, without reading anything.
  EXPECT_FALSE(KernelSetBuiltInProgramResources(nullptr, 0));
  // The test program's own again (its bytes live as long as the process).
  EXPECT_TRUE(KernelSetBuiltInProgramResources(qy_test_program_resources, size));
  EXPECT_EQ(loadString(nullptr, IDS_CHAIN_PROGRAM), "program");
  // Comes after the program's own bytes are set again; otherwise later lookups through the null
  // module would read unmapped memory.
  munmap(map, mapped);
}

TEST(ResourceMenu, RoundTrip) {
  Library lib("Fixture.DLL");
  MENU_TEMPLATE m;
  ASSERT_TRUE(LoadMenuTemplate(lib, MAKEINTRESOURCE(IDR_MENU), &m));
  // Flattened: depth, flags, id, text.
  struct Row {
    int depth;
    UINT flags, id;
    std::string text;
    bool operator==(const Row &o) const {
      return depth == o.depth && flags == o.flags && id == o.id && text == o.text;
    }
  };
  std::vector<Row> rows;
  // A lambda cannot call itself by name, so it receives itself as the first argument. Each item is
  // stored before its children, which gives the order of the expected list: "&Recent" at depth 1,
  // then "(none)" at depth 2.
  auto walk = [&](auto &self, const MENU_TEMPLATE &items, int depth) -> void {
    for (const MENU_TEMPLATE_ITEM &i : items) {
      rows.push_back({depth, i.flags, i.id, i.text});
      self(self, i.items, depth + 1);
    }
  };
  walk(walk, m, 0);
  const std::vector<Row> expected = {
      {0, MF_POPUP, 0, "&File"},
      {1, 0, ID_FILE_OPEN_FIXTURE, "&Open...\tCtrl+O"},
      {1, MF_GRAYED, ID_FILE_CLOSE_FIXTURE, "&Close"},
      {1, MF_SEPARATOR, 0, ""},
      {1, MF_POPUP, 0, "&Recent"},
      {2, MF_DISABLED, 0, "(none)"},
      {0, MF_POPUP, 0, "&View"},
      {1, MF_CHECKED, ID_VIEW_ZOOM_IN, "Zoom &in\tCtrl+Plus"},
      {1, MF_MENUBREAK, ID_VIEW_ZOOM_OUT, "Zoom &out"},
      {1, 0, ID_VIEW_RESET, "&Reset"},
      {0, MF_HELP, ID_HELP_FIXTURE, "&Help"},
  };
  EXPECT_TRUE(rows == expected);
  EXPECT_FALSE(LoadMenuTemplate(lib, MAKEINTRESOURCE(IDR_MENU + 1), &m));
}

TEST(ResourceDialog, RoundTrip) {
  Library lib("Fixture.DLL");
  DIALOG_TEMPLATE d;
  ASSERT_TRUE(LoadDialogTemplate(lib, MAKEINTRESOURCE(IDD_SETTINGS), &d));
  EXPECT_EQ(d.style, 0x80000000u | 0x00C00000u | 0x00080000u);
  EXPECT_EQ(d.exStyle, 0x200u);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.cx, 200);
  EXPECT_EQ(d.cy, 120);
  EXPECT_EQ(d.caption, "Réglages");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.faceName, "MS Sans Serif");
  // A reference is either a number or a name; with neither, the dialog has no menu.
  EXPECT_EQ(d.menu.ordinal, 0);
  EXPECT_TRUE(d.menu.name.empty());
  // Fatal on a mismatch, because the loop below indexes five items.
  ASSERT_EQ(d.items.size(), 5u);
  const DWORD child = 0x40000000, visible = 0x10000000;
  struct Row {
    // Signed, because the label's id is -1.
    INT id;
    const char *cls;
    const char *text;
    WORD ordinal;
    SHORT x, y, cx, cy;
    DWORD style, exStyle, help;
  };
  // IDC_ENABLED is expected without the visible bit, so the reader must keep the stored style and
  // not add that bit. IDC_LOGO names its picture by number, which leaves its text empty.
  const Row rows[] = {
      {-1, "Static", "Name:", 0, 7, 7, 40, 8, child | visible, 0, 0},
      {IDC_NAME, "Edit", "", 0, 50, 5, 140, 12, child | visible | 0x10000, 0x200, 0},
      {IDC_ENABLED, "Button", "&Enabled", 0, 7, 24, 80, 10, child | 0x10003, 0, 0},
      {IDC_LOGO, "Static", "", IDI_PICTURE, 150, 24, 21, 20, child | visible | 3, 0, 0},
      {1, "Button", "OK", 0, 143, 99, 50, 14, child | visible | 0x10001, 0, 77},
  };
  for (size_t i = 0; i < 5; ++i) {
    const DIALOG_TEMPLATE_ITEM &c = d.items[i];
    const Row &r = rows[i];
    EXPECT_EQ(c.id, r.id) << i;
    EXPECT_EQ(c.className.name, r.cls) << i;
    EXPECT_EQ(c.text.name, r.text) << i;
    EXPECT_EQ(c.text.ordinal, r.ordinal) << i;
    EXPECT_EQ(c.x, r.x) << i;
    EXPECT_EQ(c.y, r.y) << i;
    EXPECT_EQ(c.cx, r.cx) << i;
    EXPECT_EQ(c.cy, r.cy) << i;
    EXPECT_EQ(c.style, r.style) << i;
    EXPECT_EQ(c.exStyle, r.exStyle) << i;
    EXPECT_EQ(c.helpId, r.help) << i;
  }
}

TEST(ResourceAccelerators, RoundTripAndHandles) {
  Library lib("Fixture.DLL");
  // The count is compared with this start value, so tables left by other tests do not matter.
  LONG live = KernelLiveAcceleratorTables();
  HACCEL a = LoadAcceleratorsA(lib, MAKEINTRESOURCE(IDR_ACCELERATORS));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(KernelLiveAcceleratorTables(), live + 1);
  // Without a buffer, the call returns the number of entries and copies nothing.
  ASSERT_EQ(CopyAcceleratorTableA(a, nullptr, 0), 5);
  ACCEL t[5];
  ASSERT_EQ(CopyAcceleratorTableA(a, t, 5), 5);
  // The last entry lacks FVIRTKEY, so its key is the character 'r' itself and keeps its lower
  // case; the others are virtual key codes.
  const ACCEL expected[5] = {
      {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN_FIXTURE},
      {FVIRTKEY | FCONTROL | FSHIFT, 0x73, ID_FILE_CLOSE_FIXTURE},  // F4
      {FVIRTKEY | FCONTROL, 0xBB, ID_VIEW_ZOOM_IN},                 // the plus key
      {FVIRTKEY | FALT, 0x2E, ID_VIEW_ZOOM_OUT},                    // Delete
      {0, 'r', ID_VIEW_RESET},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t[i].fVirt, expected[i].fVirt) << i;
    EXPECT_EQ(t[i].key, expected[i].key) << i;
    EXPECT_EQ(t[i].cmd, expected[i].cmd) << i;
  }
  ACCEL two[2];
  // A buffer smaller than the table gets the first entries, and the result is the number copied,
  // not the table's size.
  EXPECT_EQ(CopyAcceleratorTableA(a, two, 2), 2);
  EXPECT_EQ(two[1].cmd, ID_FILE_CLOSE_FIXTURE);
  EXPECT_TRUE(DestroyAcceleratorTable(a));
  EXPECT_EQ(KernelLiveAcceleratorTables(), live);
  // A destroyed table's handle names nothing, not even a later table.
  EXPECT_FALSE(DestroyAcceleratorTable(a));
  HACCEL b = CreateAcceleratorTableA(t, 1);
  // Even if the new table takes the freed place, its handle has to differ; otherwise the stale
  // handle would reach the wrong table.
  EXPECT_NE(b, a);
  EXPECT_EQ(CopyAcceleratorTableA(a, nullptr, 0), 0);
  EXPECT_TRUE(DestroyAcceleratorTable(b));
  // A table without entries is refused.
  EXPECT_EQ(CreateAcceleratorTableA(t, 0), nullptr);
}

TEST(ResourceToolbar, RawHeaderAndDecodedButtons) {
  Library lib("Fixture.DLL");
  // Read the way callers read it: the second and third 16-bit words.
  HRSRC r = FindResourceA(lib, MAKEINTRESOURCE(IDR_TOOLBAR), RT_TOOLBAR);
  ASSERT_NE(r, nullptr);
  const auto *w = static_cast<const uint8_t *>(LockResource(LoadResource(lib, r)));
  // Four 16-bit words of header and four 16-bit ids: 8 + 8 = 16 bytes.
  ASSERT_EQ(SizeofResource(lib, r), 8u + 2 * 4);
  EXPECT_EQ(le::get16(w), 1);
  EXPECT_EQ(le::get16(w + 2), 16);
  EXPECT_EQ(le::get16(w + 4), 15);
  EXPECT_EQ(le::get16(w + 6), 4);
  TOOLBAR_TEMPLATE t;
  ASSERT_TRUE(LoadToolbarTemplate(lib, MAKEINTRESOURCE(IDR_TOOLBAR), &t));
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.height, 15);
  // The zero in second place uses no image: the toolbar bitmap is 48 pixels wide, which is 48 / 16
  // = 3 images for the three other ids.
  EXPECT_EQ(t.ids, (std::vector<WORD>{ID_FILE_OPEN_FIXTURE, 0, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT}));
  // Its images: a bitmap of the same id.
  EXPECT_NE(FindResourceA(lib, MAKEINTRESOURCE(IDR_TOOLBAR), RT_BITMAP), nullptr);
}

namespace {

// The version information of one file. ok is set only after every step has succeeded. The block is
// kept because VerQueryValueA returns pointers into it, which text() follows later.
struct Version {
  bool ok = false;
  VS_FIXEDFILEINFO fixed{};
  std::vector<uint8_t> block;
};

Version versionOf(const std::string &file) {
  Version v;
  // Starts at a value other than 0, so the check below proves that the call wrote to it.
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (!size) return v;
  v.block.resize(size);
  // One byte too few must be refused with an error, not answered with a cut block.
  EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), 0, size - 1, v.block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, v.block.data())) return v;
  void *p = nullptr;
  UINT len = 0;
  // The path "\\" is the root of the block, whose value is the fixed information; another length
  // would mean a different structure.
  if (!VerQueryValueA(v.block.data(), "\\", &p, &len) || len != sizeof v.fixed) return v;
  memcpy(&v.fixed, p, sizeof v.fixed);
  v.ok = true;
  return v;
}

std::string text(const Version &v, const char *path) {
  void *p = nullptr;
  UINT len = 0;
  // A marker instead of an empty text, so that a missing key and an empty value look different in
  // a comparison.
  if (!VerQueryValueA(v.block.data(), path, &p, &len)) return "(none)";
  // The reported length includes the terminator: 14 for "Fixture Works", which has 13 characters.
  EXPECT_EQ(strlen(static_cast<char *>(p)) + 1, len);
  return static_cast<char *>(p);
}

}  // namespace

TEST(ResourceVersion, OfALibrary) {
  Version v = versionOf(fixture::programFolder() + "/Fixture.DLL");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.fixed.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(v.fixed.dwStrucVersion, 0x00010000u);
  // Each half holds two parts of the version, the earlier one in the high word, so the two fields
  // together read 2.7.31.4.
  EXPECT_EQ(v.fixed.dwFileVersionMS, (2u << 16) | 7);
  EXPECT_EQ(v.fixed.dwFileVersionLS, (31u << 16) | 4);
  EXPECT_EQ(v.fixed.dwProductVersionMS, (2u << 16) | 7);
  EXPECT_EQ(v.fixed.dwProductVersionLS, 0u);
  EXPECT_EQ(v.fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(v.fixed.dwFileFlags, VS_FF_PRERELEASE);
  EXPECT_EQ(v.fixed.dwFileOS, 0x40004u);
  EXPECT_EQ(v.fixed.dwFileType, 2u);
  // Keys compare without regard to case; texts come back in UTF-8.
  EXPECT_EQ(text(v, "\\StringFileInfo\\040904B0\\CompanyName"), "Fixture Works");
  EXPECT_EQ(text(v, "\\stringfileinfo\\040904b0\\FileDescription"), "Straße ✓");
  EXPECT_EQ(text(v, "\\StringFileInfo\\040904B0\\ProductName"), "(none)");
  // The language is not in this file, and the query must not fall back to the 040904B0 texts.
  EXPECT_EQ(text(v, "\\StringFileInfo\\041104B0\\CompanyName"), "(none)");
  void *p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(v.block.data(), "\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  // The pair matches the key of the text block: language 0x0409, then code page 1200, which is
  // 0x04B0 in hex.
  EXPECT_EQ(le::get16(static_cast<uint8_t *>(p)), 0x0409);
  EXPECT_EQ(le::get16(static_cast<uint8_t *>(p) + 2), 1200);
}

TEST(ResourceVersion, OfTheProgramAndRaw) {
  char self[4096];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  Version v = versionOf(self);
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.fixed.dwFileVersionMS, (11u << 16) | 2);
  EXPECT_EQ(v.fixed.dwFileVersionLS, 345u << 16);
  EXPECT_EQ(v.fixed.dwFileFlags & VS_FF_PRERELEASE, 0u);
  // The path names a node that holds other blocks and has no value of its own.
  EXPECT_EQ(text(v, "\\StringFileInfo"), "(none)");
  // The raw block (FindResource, LockResource) gives the fixed information
  // too, but no narrow texts.
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION);
  ASSERT_NE(r, nullptr);
  const void *raw = LockResource(LoadResource(nullptr, r));
  void *p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(raw, "\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  // The raw block and the one filled by GetFileVersionInfoA must agree byte for byte on the fixed
  // information.
  EXPECT_EQ(memcmp(p, &v.fixed, len), 0);
  Library lib("Fixture.DLL");
  r = FindResourceA(lib, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION);
  raw = LockResource(LoadResource(lib, r));
  EXPECT_FALSE(VerQueryValueA(raw, "\\StringFileInfo\\040904B0\\CompanyName", &p, &len));
  // Translation is binary, not text, so it can be read from the raw block where CompanyName
  // cannot.
  EXPECT_TRUE(VerQueryValueA(raw, "\\VarFileInfo\\Translation", &p, &len));
}

TEST(ResourceVersion, FilesWithout) {
  DWORD h;
  EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file.dll", &h), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSizeA((fixture::programFolder() + "/Fixture2.DLL").c_str(), &h), 0u);
  // A library that exists but has no version resource gives the resource error, unlike the missing
  // file above.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // A file that is no library at all must simply report that it has no version information.
  EXPECT_EQ(GetFileVersionInfoSizeA(QY_TEST_DATA "/platform-res/bitmap8.bmp", &h), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/dev/zero", &h), 0u);  // never read forever
}
