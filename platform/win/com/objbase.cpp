/*
 * Keeps the process's table of class factories and ProgIDs and creates objects from it. A ProgID
 * or a GUID string is turned into a CLSID, CoGetClassObject finds the factory registered for it,
 * and CoCreateInstance asks that factory for the object. One mutex guards both lists and the
 * cookie counter, and no factory code but AddRef runs under it. The rest is a per-thread
 * initialisation count and task memory over malloc, also offered as an IMalloc.
 */
#include "platform/win/com/objbase.h"

#include <malloc.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/kernel/asciitext.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct ClassEntry {
  CLSID clsid;
  IUnknown *factory;
  DWORD cookie;
};
struct ProgIdEntry {
  std::string name;
  CLSID clsid;
};

struct Classes {
  std::mutex lock;
  std::vector<ClassEntry> classes;
  std::vector<ProgIdEntry> progIds;
  DWORD nextCookie = 1;
};

// Built on first use, so static initialisers elsewhere can register classes whatever order the
// globals are set up in.
Classes &classes() {
  static Classes c;
  return c;
}

thread_local int initCount = 0;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `digits` hex digits of text from `at`; false on anything else.
bool hexField(const char *text, size_t at, int digits, uint64_t *out) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    // The caller must have checked that at + digits stays inside the text.
    int d = hexDigit(text[at + i]);
    if (d < 0) return false;
    // Each digit moves the value up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD) { return initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize(void) {
  // An unmatched call is ignored, so the count stays at zero and the next CoInitialize still
  // returns S_OK.
  if (initCount > 0) --initCount;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitialize(reserved); }
void OleUninitialize(void) { CoUninitialize(); }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD, DWORD, LPDWORD cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  Classes &c = classes();
  {
    // Search and insertion share one hold of the lock, so two threads cannot both register the
    // same CLSID.
    std::lock_guard<std::mutex> g(c.lock);
    for (const ClassEntry &e : c.classes)
      if (e.clsid == clsid) return E_ACCESSDENIED;
    *cookie = c.nextCookie++;
    c.classes.push_back(ClassEntry{clsid, factory, *cookie});
  }
  factory->AddRef();
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  Classes &c = classes();
  IUnknown *factory = nullptr;
  {
    std::lock_guard<std::mutex> g(c.lock);
    for (auto it = c.classes.begin(); it != c.classes.end(); ++it)
      if (it->cookie == cookie) {
        factory = it->factory;
        c.classes.erase(it);
        break;
      }
  }
  // Still null only when no entry had the cookie, since registration refuses null factories.
  // Release comes after the lock is dropped because it may destroy the factory and run its code.
  if (!factory) return E_INVALIDARG;
  factory->Release();
  return S_OK;
}

HRESULT CoRegisterProgID(LPCOLESTR progId, REFCLSID clsid) {
  if (!progId || !*progId) return E_INVALIDARG;
  Classes &c = classes();
  std::lock_guard<std::mutex> g(c.lock);
  for (ProgIdEntry &e : c.progIds)
    if (ascii::equalNoCase(e.name, progId)) {
      // A known name is pointed at the new CLSID and keeps its first spelling, so a name has one
      // entry. The CLSID need not have a factory yet.
      e.clsid = clsid;
      return S_OK;
    }
  c.progIds.push_back(ProgIdEntry{progId, clsid});
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  Classes &c = classes();
  std::lock_guard<std::mutex> g(c.lock);
  for (const ProgIdEntry &e : c.progIds)
    if (ascii::equalNoCase(e.name, progId)) {
      *clsid = e.clsid;
      return S_OK;
    }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  constexpr size_t kLength = 38;
  // The length is tested first, which keeps the fixed indexes here and below inside the text.
  if (std::strlen(text) != kLength || text[0] != '{' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-' || text[37] != '}')
    return CO_E_CLASSSTRING;
  uint64_t d1, d2, d3, v;
  // Filled in locally, so a bad digit late in the text leaves the caller with GUID_NULL and not
  // half a GUID.
  GUID g{};
  if (!hexField(text, 1, 8, &d1) || !hexField(text, 10, 4, &d2) || !hexField(text, 15, 4, &d3))
    return CO_E_CLASSSTRING;
  g.Data1 = static_cast<uint32_t>(d1);
  g.Data2 = static_cast<uint16_t>(d2);
  g.Data3 = static_cast<uint16_t>(d3);
  // Text offsets of the Data4 bytes, two digits each; the jump from 22 to 25 passes over the dash
  // at 24.
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hexField(text, at[i], 2, &v)) return CO_E_CLASSSTRING;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *clsid = g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) { return CLSIDFromString(text, iid); }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, LPVOID, REFIID iid, LPVOID *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown *factory = nullptr;
  {
    Classes &c = classes();
    std::lock_guard<std::mutex> g(c.lock);
    for (const ClassEntry &e : c.classes)
      if (e.clsid == clsid) {
        factory = e.factory;
        // Taken under the lock, so a revoke on another thread cannot free the factory before the
        // QueryInterface below, which runs unlocked and may itself use the registry.
        factory->AddRef();
        break;
      }
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, LPVOID *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IClassFactory *factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void **>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, out);
  // Gives up only the factory; a created object's reference belongs to the caller.
  factory->Release();
  return hr;
}

// A request for 0 bytes still asks for a real block, where malloc(0) may return null.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
// Size 0 shrinks the block to one byte and does not free it; a null p allocates.
LPVOID CoTaskMemRealloc(LPVOID p, SIZE_T bytes) { return std::realloc(p, bytes ? bytes : 1); }
void CoTaskMemFree(LPVOID p) { std::free(p); }

namespace {

struct TaskAllocator final : IMalloc {
  std::atomic<ULONG> refs{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IMalloc)) return E_NOINTERFACE;
    *out = static_cast<IMalloc *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Nothing is deleted at the bottom of the count: the object is a static in CoGetMalloc, and the
  // initial 1 stands for it.
  ULONG STDMETHODCALLTYPE Release() override { return refs > 1 ? --refs : 1; }
  void *STDMETHODCALLTYPE Alloc(SIZE_T bytes) override { return CoTaskMemAlloc(bytes); }
  void *STDMETHODCALLTYPE Realloc(void *p, SIZE_T bytes) override {
    return CoTaskMemRealloc(p, bytes);
  }
  void STDMETHODCALLTYPE Free(void *p) override { CoTaskMemFree(p); }
  SIZE_T STDMETHODCALLTYPE GetSize(void *p) override {
    // May exceed the size asked for, as malloc can round up.
    return p ? malloc_usable_size(p) : static_cast<SIZE_T>(-1);
  }
  INT STDMETHODCALLTYPE DidAlloc(void *p) override { return p ? -1 : 0; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

}  // namespace

HRESULT CoGetMalloc(DWORD context, LPMALLOC *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (context != MEMCTX_TASK) return E_INVALIDARG;
  static TaskAllocator allocator;
  allocator.AddRef();
  *out = &allocator;
  return S_OK;
}
