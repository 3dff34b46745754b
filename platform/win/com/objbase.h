// The component object core: GUIDs, results, IUnknown and class factories,
// and object creation over a registry of the program's own classes. There is
// no system-wide class registry: a class is known once something in the
// process registered it (by CLSID and, when it has one, by ProgID), and every
// activation, a request for a local server included, is served from it.
// Strings of this layer (OLECHAR, BSTR) are UTF-8.
#pragma once

#include <cstring>

#include "platform/win/types.h"

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;

inline bool operator==(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

typedef char OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
#define OLESTR(s) s

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_ABORT ((HRESULT)0x80004004u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106u)
// A system error code as a result (FACILITY_WIN32); 0 stays S_OK.
#define HRESULT_FROM_WIN32(e) \
  ((HRESULT)(e) <= 0 ? (HRESULT)(e) : (HRESULT)(((e)&0x0000FFFFu) | 0x80070000u))
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_MULTITHREADED 0x0u

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const GUID GUID_NULL;

// Every object's first interface. An object lives while references to it
// are held; Release of the last one frees it.
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID iid, void **out) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **out) = 0;
  STDMETHOD(LockServer)(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Per thread, counted: S_OK the first time, S_FALSE after.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize(void);
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize(void);

// Registers a class factory (one reference held until revoked); a second
// registration of a CLSID fails. The cookie names it for revoking.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD context, DWORD flags,
                              LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u
// The layer's own: the ProgID a registered class answers to (compared
// without regard to case); E_INVALIDARG for an empty name.
HRESULT CoRegisterProgID(LPCOLESTR progId, REFCLSID clsid);

// REGDB_E_CLASSNOTREG (and GUID_NULL) for a name nothing registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a GUID; CO_E_CLASSSTRING when
// malformed.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
// REGDB_E_CLASSNOTREG when no factory is registered; aggregation is refused.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid, LPVOID *out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, LPVOID *out);

// Task memory.
LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID p, SIZE_T bytes);
void CoTaskMemFree(LPVOID p);

extern const IID IID_IMalloc;
// The task allocator as an object: the same blocks as CoTaskMemAlloc. One
// object for the process; references are counted but it is never freed.
struct IMalloc : IUnknown {
  STDMETHOD_(void *, Alloc)(SIZE_T bytes) = 0;
  STDMETHOD_(void *, Realloc)(void *p, SIZE_T bytes) = 0;
  STDMETHOD_(void, Free)(void *p) = 0;
  // The block's usable size; (SIZE_T)-1 for a null block.
  STDMETHOD_(SIZE_T, GetSize)(void *p) = 0;
  // -1: the block may be this allocator's (it cannot tell).
  STDMETHOD_(INT, DidAlloc)(void *p) = 0;
  STDMETHOD_(void, HeapMinimize)() = 0;

 protected:
  ~IMalloc() = default;
};
typedef IMalloc *LPMALLOC;
// context must be 1 (MEMCTX_TASK).
HRESULT CoGetMalloc(DWORD context, LPMALLOC *out);
#define MEMCTX_TASK 1u
