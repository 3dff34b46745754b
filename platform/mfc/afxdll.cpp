/*
 * Keeps a process-wide list of resource modules behind one mutex and walks it to find the module
 * holding a resource. Constructing a CDynLinkLibrary puts it on the list and deleting it takes it
 * off, so object lifetime decides what is searched. Lookups copy the handles into a snapshot and
 * probe that unlocked. An extension record must be filled by AfxInitExtensionModule before a
 * library is built from it, since the constructor copies its handles.
 */
#include "platform/mfc/afxdll.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/kernel/module.h"

// The class library's own resources, compiled from afxres.rsrc at build time.
extern const unsigned char qy_afx_resources[];
extern const size_t qy_afx_resources_size;

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CObject)

namespace {

struct Chain {
  std::mutex lock;
  HINSTANCE resource = nullptr;              // null: the program's own
  std::vector<CDynLinkLibrary *> libraries;  // in the order they were made
};

// Allocated on first use and never freed, so a library destroyed during static teardown still
// finds a live mutex and list.
Chain &chain() {
  static auto *c = new Chain();
  return *c;
}

// The modules to search, in order, taken under the lock; the search itself
// runs outside it, so a finder may make or delete libraries.
std::vector<HINSTANCE> searchOrder() {
  Chain &c = chain();
  std::vector<HINSTANCE> order;
  {
    std::lock_guard<std::mutex> g(c.lock);
    order.push_back(c.resource ? c.resource : GetModuleHandleA(nullptr));
    for (CDynLinkLibrary *lib : c.libraries)
      if (lib->m_hResource) order.push_back(lib->m_hResource);
  }
  if (HINSTANCE own = AfxGetFrameworkResourceHandle()) order.push_back(own);
  return order;
}

}  // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE &state, HMODULE module) {
  if (!KernelIsModule(module)) return FALSE;
  // A repeat call with the same module succeeds and leaves hResource as it stands; another module
  // is refused until the record is cleared.
  if (state.bInitialized) return state.hModule == module;
  state.bInitialized = TRUE;
  state.hModule = module;
  state.hResource = module;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE &state, BOOL all) {
  // Collected under the lock but deleted after its release, because each destructor takes the same
  // non-recursive mutex and erases from the vector walked here.
  std::vector<CDynLinkLibrary *> gone;
  {
    Chain &c = chain();
    std::lock_guard<std::mutex> g(c.lock);
    for (CDynLinkLibrary *lib : c.libraries)
      if (all || lib->m_hModule == state.hModule) gone.push_back(lib);
  }
  for (CDynLinkLibrary *lib : gone) delete lib;  // each leaves the chain
  state = AFX_EXTENSION_MODULE();
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE &state, BOOL system)
    : CDynLinkLibrary(state.hModule, state.hResource) {
  m_bSystem = system;
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource), m_bSystem(FALSE) {
  Chain &c = chain();
  std::lock_guard<std::mutex> g(c.lock);
  c.libraries.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  Chain &c = chain();
  std::lock_guard<std::mutex> g(c.lock);
  c.libraries.erase(std::remove(c.libraries.begin(), c.libraries.end(), this), c.libraries.end());
}

HINSTANCE AfxGetResourceHandle() {
  Chain &c = chain();
  std::lock_guard<std::mutex> g(c.lock);
  return c.resource ? c.resource : GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE resource) {
  Chain &c = chain();
  std::lock_guard<std::mutex> g(c.lock);
  c.resource = resource;
}

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
  for (HINSTANCE h : searchOrder())
    if (FindResourceA(h, name, type)) return h;
  return AfxGetResourceHandle();
}

HINSTANCE AfxFindStringResourceHandle(UINT id) {
  for (HINSTANCE h : searchOrder())
    if (KernelFindString(h, id, nullptr)) return h;
  return AfxGetResourceHandle();
}

HINSTANCE AfxGetFrameworkResourceHandle() {
  // Initialised once, even with concurrent first calls; later calls return the same handle, null
  // included.
  static HINSTANCE own = KernelCreateResourceModule(qy_afx_resources, qy_afx_resources_size);
  return own;
}
