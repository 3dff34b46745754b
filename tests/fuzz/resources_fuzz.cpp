// Resource bundles from outside: the input is a bundle whose checksum is
// made to match (a fuzzer cannot find CRC-32s), taken as the program's own
// resources; every resource found is then read through the call for its
// kind.
#include <cstdint>
#include <vector>

#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/restemplate.h"
#include "platform/win/kernel/version.h"

namespace {
// The checksum fills bytes 16 to 19, and the bytes it covers go on at 20.
constexpr size_t kChecksumAt = 16, kReservedAt = 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> b(data, data + size);
  // An input under 24 bytes is passed on unchanged, which also keeps the subtraction below from
  // wrapping.
  if (b.size() >= 24) {
    uint32_t crc = kernel::Crc32(0, b.data(), kChecksumAt);
    // The second call continues from the first result, so the CRC covers bytes 0 to 15 and 20 to
    // the end and leaves out its own four bytes. It is then stored lowest byte first.
    crc = kernel::Crc32(crc, b.data() + kReservedAt, b.size() - kReservedAt);
    for (int i = 0; i < 4; ++i) b[kChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  if (!KernelSetProgramResources(b.data(), b.size())) return 0;
  HMODULE self = GetModuleHandleA(nullptr);
  auto bundle = kernel::ModuleBundle(nullptr);
  for (const kernel::ResourceEntry &e : bundle->Entries()) {
    LPCSTR name = MAKEINTRESOURCE(e.id);
    const auto is = [&e](LPCSTR type) { return e.type == ResourceOrdinal(type); };
    if (is(RT_BITMAP)) {
      if (HANDLE h = LoadImageA(self, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))
        DeleteObject(h);
    } else if (is(RT_MENU)) {
      MENU_TEMPLATE m;
      LoadMenuTemplate(self, name, &m);
    } else if (is(RT_DIALOG)) {
      DIALOG_TEMPLATE d;
      LoadDialogTemplate(self, name, &d);
    } else if (is(RT_STRING)) {
      // A string resource holds 16 consecutive strings, and its id is the block number counted
      // from 1: block 2 holds strings 16 to 31. An id of 0 wraps in unsigned arithmetic to very
      // high string numbers.
      for (UINT i = 0; i < 16; ++i) {
        char s[32];
        LoadStringA(self, (e.id - 1u) * 16 + i, s, sizeof s);
      }
    } else if (is(RT_ACCELERATOR)) {
      // The kinds loaded as handles are released at once, so that a long run or a bundle with many
      // entries does not pile them up.
      if (HACCEL a = LoadAcceleratorsA(self, name)) DestroyAcceleratorTable(a);
    } else if (is(RT_GROUP_CURSOR)) {
      if (HCURSOR c = LoadModuleCursorA(self, name)) DestroyIcon(c);
    } else if (is(RT_GROUP_ICON)) {
      if (HANDLE i = LoadImageA(self, name, IMAGE_ICON, 0, 0, 0))
        DestroyIcon(static_cast<HICON>(i));
    } else if (is(RT_VERSION)) {
      void *p;
      UINT len;
      VerQueryValueA(LockResource(LoadResource(self, FindResourceA(self, name, RT_VERSION))),
                     "\\VarFileInfo\\Translation", &p, &len);
    } else if (is(RT_TOOLBAR)) {
      TOOLBAR_TEMPLATE t;
      LoadToolbarTemplate(self, name, &t);
    }
  }
  return 0;
}
