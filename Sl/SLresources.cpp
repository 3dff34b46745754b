// The study list's resource library.
#include "Sl/SLresources.h"

#include <string>

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resource.h"

// Looks up library strings by id through a module handle loaded once; a failed load stays null, is
// not retried and leaves lookups empty.
HMODULE SLgetResourceModule() {
  static HMODULE module = LoadLibraryA("SLres.DLL");
  return module;
}

CString SLloadString(unsigned id) {
  size_t size = 0;
  HMODULE module = SLgetResourceModule();
  const char *s = module ? KernelFindString(module, id, &size) : nullptr;
  return s ? CString(std::string(s, size).c_str()) : CString();
}
