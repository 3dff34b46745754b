// Hostile resources inside a well-formed bundle: every field of every kind
// changed or cut short, then read through the call that reads that kind.
// Each read either succeeds or fails cleanly (no crash or overrun under
// the sanitizers, nothing leaked).
#include "data/platform-res/fixture_ids.h"
#include "platform-res/fixture.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/kernel/version.h"

extern const unsigned char qy_test_program_resources[];
extern const size_t qy_test_program_resources_size;

namespace {

constexpr WORD kCursorImage = 1, kBitmap = 2, kIconImage = 3, kMenu = 4, kDialog = 5, kString = 6,
               kAccelerators = 9, kGroupCursor = 12, kGroupIcon = 14, kVersion = 16, kToolbar = 241;
constexpr size_t kFieldBytes = 256;  // lengths and offsets live at the start of a resource
constexpr size_t kHeaderBytes = 64;

// Pictures belong with their groups.
WORD family(WORD type) {
  if (type == kIconImage) return kGroupIcon;
  if (type == kCursorImage) return kGroupCursor;
  return type;
}

// Reads the resources of a type among the program's (swapped) resources
// the way their callers do; pictures through their groups.
void readAll(const std::vector<fixture::Resource> &resources, WORD type) {
  HMODULE self = GetModuleHandleA(nullptr);
  for (const fixture::Resource &r : resources) {
    if (r.type != family(type)) continue;
    LPCSTR name = MAKEINTRESOURCE(r.id);
    switch (r.type) {
      case kString:
        for (UINT i = 0; i < 16; ++i) {
          char buf[64];
          LoadStringA(self, (r.id - 1u) * 16 + i, buf, sizeof buf);
          KernelFindString(self, (r.id - 1u) * 16 + i, nullptr);
        }
        break;
      case kMenu: {
        MENU_TEMPLATE m;
        LoadMenuTemplate(self, name, &m);
        break;
      }
      case kDialog: {
        DIALOG_TEMPLATE d;
        LoadDialogTemplate(self, name, &d);
        break;
      }
      case kToolbar: {
        TOOLBAR_TEMPLATE t;
        LoadToolbarTemplate(self, name, &t);
        break;
      }
      case kAccelerators:
        if (HACCEL a = LoadAcceleratorsA(self, name)) DestroyAcceleratorTable(a);
        break;
      case kBitmap:
        for (UINT flags : {0u, LR_CREATEDIBSECTION})
          if (HANDLE b = LoadImageA(self, name, IMAGE_BITMAP, 0, 0, flags))
            DeleteObject(static_cast<HBITMAP>(b));
        break;
      case kGroupIcon:
        for (int size : {0, 24})
          if (HANDLE i = LoadImageA(self, name, IMAGE_ICON, size, size, 0))
            DestroyIcon(static_cast<HICON>(i));
        break;
      case kGroupCursor:
        if (HCURSOR c = LoadModuleCursorA(self, name)) DestroyIcon(c);
        break;
      case kVersion: {
        char path[4096];
        GetModuleFileNameA(nullptr, path, sizeof path);
        DWORD h, size = GetFileVersionInfoSizeA(path, &h);
        std::vector<uint8_t> block(size + 1);
        if (size && GetFileVersionInfoA(path, 0, size, block.data())) {
          void *p;
          UINT len;
          for (const char *q :
               {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\CompanyName"})
            VerQueryValueA(block.data(), q, &p, &len);
        }
        if (HRSRC res = FindResourceA(self, name, RT_VERSION)) {
          void *p;
          UINT len;
          VerQueryValueA(LockResource(LoadResource(self, res)), "\\", &p, &len);
        }
        break;
      }
      default:
        break;
    }
  }
}

// The program's own resources swapped for others while the object lives.
class SwappedProgramResources {
 public:
  ~SwappedProgramResources() {
    KernelSetProgramResources(qy_test_program_resources, qy_test_program_resources_size);
  }
  bool use(const std::vector<uint8_t> &bundle) {
    return KernelSetProgramResources(bundle.data(), bundle.size());
  }
};

}  // namespace

TEST(HostileResources, EveryFieldChangedOrCut) {
  const std::vector<fixture::Resource> good =
      fixture::unpack(fixture::readFile(fixture::programFolder() + "/Fixture.DLL"));
  ASSERT_GT(good.size(), 10u);
  LONG icons = GdiLiveIcons(), bitmaps = GdiLiveObjects(OBJ_BITMAP);
  LONG tables = KernelLiveAcceleratorTables();
  SwappedProgramResources swap;
  ASSERT_TRUE(swap.use(fixture::pack(good)));
  for (const fixture::Resource &r : good) readAll(good, r.type);  // the unchanged fixture reads

  int variants = 0, refused = 0;
  for (size_t which = 0; which < good.size(); ++which) {
    const size_t size = good[which].bytes.size();
    const size_t span = std::min(size, kFieldBytes);
    std::vector<std::vector<uint8_t>> changed;
    // Headers get every value class; later bytes (tables, texts) one.
    for (size_t at = 0; at < span; ++at)
      for (int v : {0x00, 0xFF, -1}) {
        if (at >= kHeaderBytes && v != -1) continue;
        std::vector<uint8_t> b = good[which].bytes;
        b[at] = v < 0 ? static_cast<uint8_t>(~b[at]) : static_cast<uint8_t>(v);
        changed.push_back(b);
      }
    for (size_t n = 0; n < span; n += n < kHeaderBytes ? 1 : 7)
      changed.emplace_back(good[which].bytes.begin(), good[which].bytes.begin() + n);
    if (size > 0) changed.emplace_back(good[which].bytes.begin(), good[which].bytes.end() - 1);
    // The bundle holds the changed resource and its kin only (a picture's
    // group and siblings), to keep the many variants quick.
    std::vector<fixture::Resource> kin;
    size_t at = 0;
    for (size_t i = 0; i < good.size(); ++i)
      if (family(good[i].type) == family(good[which].type)) {
        if (i == which) at = kin.size();
        kin.push_back(good[i]);
      }
    for (std::vector<uint8_t> &b : changed) {
      std::vector<fixture::Resource> res = kin;
      res[at].bytes = std::move(b);
      ++variants;
      if (!swap.use(fixture::pack(res))) {
        ++refused;  // a damaged version block refuses the bundle
        continue;
      }
      readAll(res, res[at].type);
    }
  }
  EXPECT_GT(variants, 1000);
  EXPECT_LT(refused, variants);
  EXPECT_EQ(GdiLiveIcons(), icons);
  EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), bitmaps);
  EXPECT_EQ(KernelLiveAcceleratorTables(), tables);
}

TEST(HostileResources, KnownTrapsFailCleanly) {
  SwappedProgramResources swap;
  HMODULE self = GetModuleHandleA(nullptr);
  auto header = [](int32_t w, int32_t h, uint16_t bpp, uint32_t used) {
    std::vector<uint8_t> b(40, 0);
    fixture::put32(b, 0, 40);
    fixture::put32(b, 4, static_cast<uint32_t>(w));
    fixture::put32(b, 8, static_cast<uint32_t>(h));
    b[12] = 1;
    b[14] = static_cast<uint8_t>(bpp);
    fixture::put32(b, 32, used);
    return b;
  };
  // A menu nested deeper than any menu is, one popup in the next.
  std::vector<uint8_t> deep = {1, 0, 0, 0};
  for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {0x90, 0, 0, 0});
  const std::vector<fixture::Resource> res = {
      {kBitmap, 1, header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0)},  // huge, no pixels
      {kBitmap, 2, header(4, INT32_MIN, 8, 0)},
      {kBitmap, 3, header(4, 4, 8, 0xFFFFFFFF)},  // a colour table past the end
      {kBitmap, 4, header(4, 4, 7, 0)},
      {kMenu, 1, deep},
      {kDialog, 1, {1, 0, 0, 0}},
      {kGroupIcon, 1, {0, 0, 1, 0, 0xFF, 0xFF}},  // 65535 pictures
      {kGroupIcon, 2, {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 4, 0, 40, 0, 0, 0, 99, 0}},  // none
      {kVersion, 1, {6, 0, 0, 0, 0, 0}},
  };
  ASSERT_TRUE(swap.use(fixture::pack(res)) == false);  // the version block has no key
  std::vector<fixture::Resource> rest(res.begin(), res.end() - 1);
  ASSERT_TRUE(swap.use(fixture::pack(rest)));
  for (WORD id = 1; id <= 4; ++id) EXPECT_EQ(LoadBitmapA(self, MAKEINTRESOURCE(id)), nullptr) << id;
  MENU_TEMPLATE m;
  EXPECT_FALSE(LoadMenuTemplate(self, MAKEINTRESOURCE(1), &m));
  EXPECT_EQ(LoadModuleIconA(self, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(LoadModuleIconA(self, MAKEINTRESOURCE(2)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  DIALOG_TEMPLATE d;
  EXPECT_FALSE(LoadDialogTemplate(self, MAKEINTRESOURCE(1), &d));
}
