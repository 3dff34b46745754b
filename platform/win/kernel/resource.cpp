#include "platform/win/kernel/resource.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/respages.h"

namespace {

constexpr UINT kStringsPerBlock = 16;
constexpr WORD kStringType = 6;

// "#123" -> 123; anything else that is not all digits -> 0.
WORD ordinalOfText(LPCSTR s) {
  if (s[0] != '#' || !s[1]) return 0;
  uint32_t v = 0;
  for (const char *p = s + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    if (v > 0xFFFF) return 0;
  }
  return static_cast<WORD>(v);
}

// The entry behind a handle the caller got from FindResource for module.
const kernel::ResourceEntry *entryOf(const kernel::ResourceBundle *bundle, HRSRC resource) {
  if (!bundle || !resource || !bundle->Owns(resource)) return nullptr;
  return reinterpret_cast<const kernel::ResourceEntry *>(resource);
}

// The bytes of string id inside its table block, or null.
const char *findString(HINSTANCE module, UINT id, size_t *size) {
  *size = 0;
  if (id > 0xFFFF) return nullptr;
  auto bundle = kernel::ModuleBundle(module);
  if (!bundle) return nullptr;
  const kernel::ResourceEntry *e =
      bundle->Find(kStringType, static_cast<WORD>(id / kStringsPerBlock + 1));
  if (!e) return nullptr;
  // A block: 16 strings, each a 16-bit byte length and its UTF-8 bytes.
  const BYTE *p = bundle->Data(*e);
  size_t left = e->size;
  for (UINT i = 0; i <= id % kStringsPerBlock; ++i) {
    if (left < 2) return nullptr;
    size_t n = static_cast<size_t>(p[0] | p[1] << 8);
    if (n > left - 2) return nullptr;
    if (i == id % kStringsPerBlock) {
      if (n == 0) return nullptr;
      *size = n;
      // The module keeps the bytes; the shared pointer here is not the last.
      return reinterpret_cast<const char *>(p + 2);
    }
    p += 2 + n;
    left -= 2 + n;
  }
  return nullptr;
}

// Length of the longest prefix of s[0, n) that ends on a UTF-8 character
// boundary.
size_t utf8Cut(const char *s, size_t n) {
  size_t i = n;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

WORD ResourceOrdinal(LPCSTR nameOrType) {
  if (IS_INTRESOURCE(nameOrType)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(nameOrType));
  return ordinalOfText(nameOrType);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  WORD id = name ? ResourceOrdinal(name) : 0;
  WORD kind = type ? ResourceOrdinal(type) : 0;
  auto bundle = kernel::ModuleBundle(module);
  if (!bundle) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (kind == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const kernel::ResourceEntry *e = id ? bundle->Find(kind, id) : nullptr;
  if (!e) {
    bool anyOfType = false;
    for (const kernel::ResourceEntry &x : bundle->Entries()) anyOfType |= x.type == kind;
    SetLastError(anyOfType ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<kernel::ResourceEntry *>(e));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  auto bundle = kernel::ModuleBundle(module);
  const kernel::ResourceEntry *e = entryOf(bundle.get(), resource);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE *>(bundle->Data(*e));
}

LPVOID LockResource(HGLOBAL data) { return data; }

void KernelReleaseResourcePages(HMODULE module, HRSRC resource) {
  auto bundle = kernel::ModuleBundle(module);
  const kernel::ResourceEntry *e = entryOf(bundle.get(), resource);
  const long page = sysconf(_SC_PAGESIZE);
  if (!e || page <= 0) return;
  const auto start = reinterpret_cast<uintptr_t>(bundle->Data(*e));
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t end = (start + e->size) / page * page;
  // Reclaiming never changes the bytes (unlike dropping them): a bundle
  // copied to the heap would keep its pages, or have them swapped.
  if (end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_PAGEOUT);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto bundle = kernel::ModuleBundle(module);
  const kernel::ResourceEntry *e = entryOf(bundle.get(), resource);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

const char *KernelFindString(HINSTANCE module, UINT id, size_t *size) {
  size_t dummy;
  return findString(module, id, size ? size : &dummy);
}

INT LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, INT size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n;
  const char *s = findString(module, id, &n);
  if (!s) {
    buffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (n >= static_cast<size_t>(size)) n = utf8Cut(s, static_cast<size_t>(size) - 1);
  memcpy(buffer, s, n);
  buffer[n] = '\0';
  return static_cast<INT>(n);
}
