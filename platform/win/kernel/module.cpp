#include "platform/win/kernel/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/memstatus.h"
#include "platform/win/kernel/regularfile.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/resource.h"

namespace {

constexpr uint32_t kMagic = 0x4D4F4455u;

struct Module {
  uint32_t magic = kMagic;
  std::string name;  // normalised built-in or bundle name, empty for dlopen modules
  const KERNEL_EXPORT *exports = nullptr;
  UINT count = 0;
  void *dl = nullptr;
  int refs = 0;
  bool builtin = false;
  bool self = false;
  // Resources: the program's own, a resource library's, or a built-in
  // module's. A module with a bundle and neither dl nor exports is a
  // resource library.
  std::shared_ptr<const kernel::ResourceBundle> bundle;
  // The program's built-in bytes until their first use checks them (their
  // checksum reads every page of them): a start that only hands its path
  // to a running instance never touches them.
  const void *unchecked = nullptr;
  size_t uncheckedSize = 0;
};

std::mutex &modLock() {
  static auto *m = new std::mutex();
  return *m;
}

std::vector<Module *> &modules() {
  static auto *v = new std::vector<Module *>();
  return *v;
}

// Withdrawn built-in modules: kept (not freed) so that a stale handle never
// reaches freed memory; they are no longer found or live.
std::vector<Module *> &retired() {
  static auto *v = new std::vector<Module *>();
  return *v;
}

std::string &exeOverride() {
  static auto *s = new std::string();
  return *s;
}

Module *selfModule() {
  static Module *m = [] {
    auto *s = new Module();
    s->builtin = true;
    s->self = true;
    return s;
  }();
  return m;
}

// "C:\\WINNT\\system32\\KERNEL32" -> "kernel32.dll"
std::string normalise(const char *name) {
  const char *base = name;
  for (const char *p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::string s(base);
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s.find('.') == std::string::npos) s += ".dll";
  return s;
}

Module *findBuiltin(const std::string &norm) {
  for (Module *m : modules())
    if (m->builtin && m->name == norm) return m;
  return nullptr;
}

std::string exePath();

Module *findBundle(const std::string &path) {
  for (Module *m : modules())
    if (!m->builtin && !m->dl && m->bundle && m->bundle->Path() == path) return m;
  return nullptr;
}

std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isWindowsLibraryName(const std::string &norm) {
  return norm.size() > 4 && norm.compare(norm.size() - 4, 4, ".dll") == 0;
}

// A bare library name in the program's folder: the exact spelling first,
// else the first entry (in name order) equal to it without regard to case,
// as Windows file names compare. Empty when there is none.
std::string findInProgramFolder(const std::string &name) {
  std::string folder = folderOf(exePath());
  std::string exact = folder + "/" + name;
  if (access(exact.c_str(), F_OK) == 0) return exact;
  DIR *d = opendir(folder.c_str());
  if (!d) return std::string();
  std::string best;
  while (dirent *e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name))
      best = e->d_name;
  closedir(d);
  return best.empty() ? std::string() : folder + "/" + best;
}

bool startsWithBundleMagic(const char *path) {
  int fd = kernel::OpenRegularFile(path);
  if (fd < 0) return false;
  char head[4] = {};
  bool yes = read(fd, head, sizeof head) == sizeof head && memcmp(head, "QYRB", 4) == 0;
  close(fd);
  return yes;
}

// Opens the bundle at path as a resource library (or counts one more use of
// it). Null with ERROR_MOD_NOT_FOUND when the file is missing and
// ERROR_BAD_EXE_FORMAT when it fails the checks: a damaged library is as
// good as missing, and the caller is told which.
HMODULE loadBundle(const std::string &path, const std::string &norm) {
  if (Module *m = findBundle(path)) {
    m->refs++;
    return m;
  }
  kernel::BundleStatus status;
  auto bundle = kernel::ResourceBundle::Read(path, &status);
  if (!bundle) {
    // Missing, unreadable (not a regular file, a read error) or damaged.
    SetLastError(status == kernel::BundleStatus::NotFound     ? ERROR_MOD_NOT_FOUND
                 : status == kernel::BundleStatus::Unreadable ? ERROR_ACCESS_DENIED
                                                              : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto *m = new (std::nothrow) Module();
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->name = norm;
  m->bundle = std::move(bundle);
  m->refs = 1;
  modules().push_back(m);
  return m;
}

bool live(Module *m) {
  if (m == selfModule()) return true;
  for (Module *x : modules())
    if (x == m) return true;
  return false;
}

const KERNEL_EXPORT kKernel32[] = {
    {"GlobalMemoryStatusEx", KERNEL_PROC(GlobalMemoryStatusEx)},
    {"GlobalMemoryStatus", KERNEL_PROC(GlobalMemoryStatus)},
    {"GetLastError", KERNEL_PROC(GetLastError)},
    {"SetLastError", KERNEL_PROC(SetLastError)},
};

void ensureKernel32() {
  static std::once_flag once;
  std::call_once(once, [] {
    KernelRegisterModule("kernel32.dll", kKernel32, sizeof kKernel32 / sizeof kKernel32[0]);
  });
}

DWORD copyOut(const std::string &path, LPSTR out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() + 1 > size) {
    memcpy(out, path.data(), size - 1);
    out[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(out, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

std::string exePath() {
  if (!exeOverride().empty()) return exeOverride();
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

BOOL KernelRegisterModule(LPCSTR name, const KERNEL_EXPORT *exports, UINT count) {
  if (!name || !*name || (!exports && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string norm = normalise(name);
  std::lock_guard<std::mutex> g(modLock());
  if (Module *m = findBuiltin(norm)) {
    m->exports = exports;
    m->count = count;
    return TRUE;
  }
  auto *m = new (std::nothrow) Module();
  if (!m) return FALSE;
  m->name = norm;
  m->exports = exports;
  m->count = count;
  m->builtin = true;
  modules().push_back(m);
  return TRUE;
}

BOOL KernelUnregisterModule(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string norm = normalise(name);
  std::lock_guard<std::mutex> g(modLock());
  Module *m = findBuiltin(norm);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  auto &v = modules();
  v.erase(std::find(v.begin(), v.end(), m));
  retired().push_back(m);
  return TRUE;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ensureKernel32();
  std::lock_guard<std::mutex> g(modLock());
  std::string norm = normalise(fileName);
  if (Module *m = findBuiltin(norm)) {
    m->refs++;
    return m;
  }
  // A bare Windows library name is a resource library in the program's
  // folder and nowhere else: no search path can put another file in its place.
  bool bare = !strchr(fileName, '/') && !strchr(fileName, '\\');
  if (bare && isWindowsLibraryName(norm)) {
    std::string name(fileName);
    if (name.find('.') == std::string::npos) name += ".dll";
    std::string path = findInProgramFolder(name);
    if (path.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return loadBundle(path, norm);
  }
  // A path: a bundle when the file is one, else a shared object.
  if (!bare && startsWithBundleMagic(fileName)) return loadBundle(fileName, norm);
  void *dl = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  for (Module *m : modules())
    if (!m->builtin && m->dl == dl) {
      dlclose(dl);  // dlopen counted it once more; our record counts instead
      m->refs++;
      return m;
    }
  auto *m = new (std::nothrow) Module();
  if (!m) {
    dlclose(dl);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->dl = dl;
  m->refs = 1;
  modules().push_back(m);
  return m;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  ensureKernel32();
  std::lock_guard<std::mutex> g(modLock());
  auto *m = static_cast<Module *>(module);
  if (!m || !procName || !live(m)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (m->builtin) {
    for (UINT i = 0; i < m->count; ++i)
      if (strcmp(m->exports[i].name, procName) == 0) return m->exports[i].proc;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!m->dl) {  // a resource library exports nothing
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void *p = dlsym(m->dl, procName);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::mutex> g(modLock());
  auto *m = static_cast<Module *>(module);
  if (!m || !live(m)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->builtin) {
    if (m->refs > 0) m->refs--;
    return TRUE;
  }
  if (--m->refs > 0) return TRUE;
  auto &v = modules();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == m) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (m->dl) dlclose(m->dl);
  m->magic = 0;
  delete m;
  return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return selfModule();
  ensureKernel32();
  std::lock_guard<std::mutex> g(modLock());
  std::string norm = normalise(moduleName);
  if (Module *m = findBuiltin(norm)) return m;
  for (Module *m : modules()) {
    if (m->builtin) continue;
    if (!m->dl) {
      if (m->name == norm) return m;
      continue;
    }
    link_map *lm = nullptr;
    if (dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name &&
        normalise(lm->l_name) == norm)
      return m;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(modLock());
    auto *m = static_cast<Module *>(module);
    if (m && !live(m)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (m && !m->builtin && !m->dl) {
      path = m->bundle->Path();
    } else if (m && !m->builtin) {
      link_map *lm = nullptr;
      if (dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name) path = lm->l_name;
    } else {
      path = exePath();
    }
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return copyOut(path, fileName, size);
}

BOOL KernelIsModule(HMODULE module) {
  std::lock_guard<std::mutex> g(modLock());
  return module && live(static_cast<Module *>(module)) ? TRUE : FALSE;
}

void KernelSetModuleFileName(LPCSTR path) {
  std::lock_guard<std::mutex> g(modLock());
  exeOverride() = path ? path : "";
}

namespace kernel {

std::shared_ptr<const ResourceBundle> ModuleBundle(HMODULE module) {
  std::lock_guard<std::mutex> g(modLock());
  auto *m = module ? static_cast<Module *>(module) : selfModule();
  if (!live(m)) return nullptr;
  if (m->unchecked) {
    m->bundle = ResourceBundle::ParseBuiltIn(m->unchecked, m->uncheckedSize, nullptr);
    m->unchecked = nullptr;
  }
  return m->bundle;
}

}  // namespace kernel

namespace {

bool setProgramBundle(std::shared_ptr<const kernel::ResourceBundle> parsed) {
  if (!parsed) return false;
  std::lock_guard<std::mutex> g(modLock());
  selfModule()->bundle = std::move(parsed);
  selfModule()->unchecked = nullptr;
  return true;
}

}  // namespace

bool KernelSetProgramResources(const void *bundle, size_t size) {
  return setProgramBundle(kernel::ResourceBundle::Parse(bundle, size, nullptr));
}

bool KernelSetBuiltInProgramResources(const void *bundle, size_t size) {
  if (!bundle) return false;
  std::lock_guard<std::mutex> g(modLock());
  Module *self = selfModule();
  self->bundle = nullptr;
  self->unchecked = bundle;
  self->uncheckedSize = size;
  return true;
}

HMODULE KernelCreateResourceModule(const void *bundle, size_t size) {
  kernel::BundleStatus status;
  auto parsed = kernel::ResourceBundle::ParseBuiltIn(bundle, size, &status);
  if (!parsed) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto *m = new (std::nothrow) Module();
  if (!m) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m->builtin = true;  // never unloaded; its empty name is never looked up
  m->bundle = std::move(parsed);
  std::lock_guard<std::mutex> g(modLock());
  modules().push_back(m);
  return m;
}
