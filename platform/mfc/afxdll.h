// The resource chain: where the class library finds a dialog, menu, string,
// bitmap or icon by id. AfxFindResourceHandle searches, in order, the
// current resource handle (the program's own unless set), the extension
// modules in the order their CDynLinkLibrary objects were made, and last
// the class library's own resources; the first module that holds the
// resource answers.
#pragma once

#include "platform/mfc/afx.h"
#include "platform/win/kernel/resource.h"

// An extension module's record: the module and where its resources are.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};

// Takes a loaded module as an extension module; FALSE for a null handle or
// one that names no loaded module, or a record already holding another.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE &state, HMODULE module);
// Deletes the module's CDynLinkLibrary objects (all of them with all set)
// and clears the record.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE &state, BOOL all = FALSE);

// A module in the resource chain, from construction until it is deleted.
// Made with new; AfxTermExtensionModule deletes it, or its owner does.
class CDynLinkLibrary : public CObject {
  DECLARE_DYNAMIC(CDynLinkLibrary)
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE &state, BOOL system = FALSE);
  CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
  ~CDynLinkLibrary() override;
  CDynLinkLibrary(const CDynLinkLibrary &) = delete;
  CDynLinkLibrary &operator=(const CDynLinkLibrary &) = delete;

  HMODULE m_hModule;
  HMODULE m_hResource;
  BOOL m_bSystem;
};

// The current resource handle: the program's own module until set.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
// The first module of the chain that holds the resource; the current
// resource handle when none does (FindResource on it then fails).
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
// The same for a string of the string tables.
HINSTANCE AfxFindStringResourceHandle(UINT id);
// The class library's own resource module.
HINSTANCE AfxGetFrameworkResourceHandle();
