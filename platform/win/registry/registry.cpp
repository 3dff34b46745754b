#include "platform/win/registry/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/registry/hive.h"

using qyreg::Key;
using qyreg::RegOp;

struct HKEY__ {
  HKEY root;
  std::vector<std::string> path;  // names as stored when the key was opened
  REGSAM access;
};

namespace {

// What identifies one version of a hive file: every save renames a new
// file over the old one, so the inode changes with each version.
struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtimeSec = 0;
  long mtimeNsec = 0;
  bool operator==(const FileSig &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
  }
};

FileSig sigOf(const struct stat &st) {
  FileSig s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = static_cast<long>(st.st_mtim.tv_sec);
  s.mtimeNsec = st.st_mtim.tv_nsec;
  return s;
}

struct Hive {
  HKEY root;
  const char *name;
  mode_t mode;
  std::string path;  // empty: the default
  std::unique_ptr<Key> tree;
  bool loaded = false;
  bool corrupt = false;  // the file did not parse: it is read, never overwritten
  FileSig sig;
};

std::mutex g_mutex;
Hive g_hives[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", 0600, {}, nullptr, false, false, {}},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", 0644, {}, nullptr, false, false, {}},
};
std::set<HKEY__ *> g_handles;

Hive *hiveOf(HKEY root) {
  for (Hive &h : g_hives)
    if (h.root == root) return &h;
  return nullptr;
}

std::string defaultFolder() {
  std::string base;
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char *home = std::getenv("HOME");
    if (!home || !*home) {
      struct passwd *pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (home && *home) {
      base = std::string(home) + "/.config";
    } else {
      const char *tmp = std::getenv("TMPDIR");
      base = (tmp && *tmp) ? tmp : "/tmp";
    }
  }
  return base + "/korvent";
}

std::string hivePath(const Hive &h) {
  if (!h.path.empty()) return h.path;
  return defaultFolder() + "/" + h.name + ".reg";
}

bool readAll(int fd, std::string &out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Brings the tree up to date with the file. A file that cannot be parsed
// leaves what parsed readable and blocks writes, so that nothing of it is
// lost by a later save.
void refresh(Hive &h) {
  std::string path = hivePath(h);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    FileSig none;
    if (!h.loaded || !(h.sig == none)) {
      h.tree = std::make_unique<Key>();
      h.sig = none;
      // An unreadable hive must not be replaced by an empty one.
      h.corrupt = err != ENOENT;
      h.loaded = true;
    }
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  FileSig sig = sigOf(st);
  if (h.loaded && sig == h.sig) {
    close(fd);
    return;
  }
  std::string text;
  bool ok = readAll(fd, text);
  close(fd);
  std::vector<RegOp> ops;
  ok = ok && qyreg::parseReg(text, ops, nullptr);
  auto tree = std::make_unique<Key>();
  std::vector<RegOp> mine;
  for (RegOp &op : ops)
    if (op.root == h.name) mine.push_back(std::move(op));
  qyreg::applyOps(*tree, mine);
  h.tree = std::move(tree);
  h.sig = sig;
  h.corrupt = !ok;
  h.loaded = true;
}

bool makeFolders(const std::string &dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// One change of a hive, safe between processes: lock, reload when changed,
// change a copy, write it to a temporary file and rename that over the hive.
LONG writeHive(Hive &h, const std::function<LONG(Key &)> &change) {
  std::string path = hivePath(h);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && !makeFolders(path.substr(0, slash))) return ERROR_ACCESS_DENIED;
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, h.mode);
  if (lock < 0) return ERROR_ACCESS_DENIED;
  while (flock(lock, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(lock);
      return ERROR_ACCESS_DENIED;
    }
  LONG result = ERROR_SUCCESS;
  refresh(h);
  std::unique_ptr<Key> work;
  if (h.corrupt) {
    result = ERROR_BADDB;
  } else {
    work = h.tree->clone();
    result = change(*work);
  }
  if (result == ERROR_SUCCESS) {
    std::string text = "REGEDIT4\n\n";
    qyreg::writeRegKey(text, h.name, *work, false);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld", static_cast<long>(getpid()));
    std::string tmp = path + suffix;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, h.mode);
    struct stat st;
    bool ok = fd >= 0 && writeAll(fd, text) && fsync(fd) == 0 && fstat(fd, &st) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && qyreg::g_beforeReplaceHook) qyreg::g_beforeReplaceHook();
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) {
      h.tree = std::move(work);
      h.sig = sigOf(st);
    } else {
      if (fd >= 0) unlink(tmp.c_str());
      result = ERROR_CANTWRITE;
    }
  }
  close(lock);
  return result;
}

bool validName(const char *name, size_t max) {
  size_t n = 0;
  for (const char *p = name; *p; p++, n++)
    if (static_cast<unsigned char>(*p) < 0x20) return false;
  return n <= max;
}

bool validKeyPath(const std::vector<std::string> &parts) {
  for (const std::string &p : parts)
    if (!validName(p.c_str(), 255)) return false;
  return true;
}

// The hive, path and rights of a handle.
LONG resolveHandle(HKEY key, Hive *&hive, std::vector<std::string> &path, REGSAM &access) {
  if (Hive *h = hiveOf(key)) {
    hive = h;
    path.clear();
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  if (!key || g_handles.count(key) == 0) return ERROR_INVALID_HANDLE;
  hive = hiveOf(key->root);
  path = key->path;
  access = key->access;
  return hive ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

Key *walk(Key &root, const std::vector<std::string> &path) {
  Key *k = &root;
  for (const std::string &p : path) {
    k = k->child(p);
    if (!k) return nullptr;
  }
  return k;
}

HKEY newHandle(HKEY root, std::vector<std::string> path, REGSAM access) {
  HKEY h = new HKEY__{root, std::move(path), access};
  g_handles.insert(h);
  return h;
}

// Opens the handle's key for a read: the hive refreshed, the key found.
LONG readKey(HKEY key, REGSAM need, Key *&out, Hive **hiveOut = nullptr) {
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  if ((access & need) != need) return ERROR_ACCESS_DENIED;
  refresh(*h);
  out = walk(*h->tree, path);
  if (hiveOut) *hiveOut = h;
  return out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

void copyName(const std::string &name, LPSTR buf) {
  std::memcpy(buf, name.data(), name.size());
  buf[name.size()] = 0;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> more = qyreg::splitPath(subKey);
  if (!validKeyPath(more)) return ERROR_INVALID_PARAMETER;
  refresh(*h);
  Key *k = walk(*h->tree, path);
  if (!k) return ERROR_KEY_DELETED;
  for (const std::string &p : more) {
    k = k->child(p);
    if (!k) return ERROR_FILE_NOT_FOUND;
    path.push_back(k->name);
  }
  *result = newHandle(h->root, std::move(path), desired ? desired : KEY_READ);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired, void *,
                     PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> more = qyreg::splitPath(subKey);
  if (!validKeyPath(more)) return ERROR_INVALID_PARAMETER;
  refresh(*h);
  std::vector<std::string> full = path;
  full.insert(full.end(), more.begin(), more.end());
  bool created = false;
  if (!walk(*h->tree, full)) {
    if (!more.empty() && (access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    r = writeHive(*h, [&](Key &root) -> LONG {
      Key *k = walk(root, path);
      if (!k) return ERROR_KEY_DELETED;
      for (const std::string &p : more) k = k->addChild(p);
      return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    created = true;
  }
  // Hand out the stored spelling of every name.
  std::vector<std::string> canonical;
  Key *k = h->tree.get();
  for (const std::string &p : full) {
    k = k ? k->child(p) : nullptr;
    canonical.push_back(k ? k->name : p);
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = newHandle(h->root, std::move(canonical), desired ? desired : KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (hiveOf(key) || key == HKEY_CLASSES_ROOT || key == HKEY_USERS) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles.find(key);
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  g_handles.erase(it);
  delete key;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptor, _FILETIME *) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Key *k;
  LONG r = readKey(key, KEY_QUERY_VALUE, k);
  if (r != ERROR_SUCCESS) return r;
  if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  if (maxClassLength) *maxClassLength = 0;
  if (securityDescriptor) *securityDescriptor = 0;
  DWORD maxSub = 0, maxName = 0, maxData = 0;
  for (const auto &s : k->subkeys)
    maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(s->name.size()));
  for (const auto &v : k->values) {
    maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
    maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
  }
  if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
  if (maxSubKeyLength) *maxSubKeyLength = maxSub;
  if (values) *values = static_cast<DWORD>(k->values.size());
  if (maxValueNameLength) *maxValueNameLength = maxName;
  if (maxValueLength) *maxValueLength = maxData;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  Key *k;
  LONG r = readKey(key, KEY_QUERY_VALUE, k);
  if (r != ERROR_SUCCESS) return r;
  const qyreg::Value *v = k->value(name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  if (!dataSize) return ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(v->data.size());
  if (data) {
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), size);
  }
  *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data, DWORD dataSize) {
  if (!data && dataSize > 0) return ERROR_INVALID_PARAMETER;
  std::string valueName = name ? name : "";
  if (!validName(valueName.c_str(), 16383)) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char *>(data), data ? dataSize : 0);
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  return writeHive(*h, [&](Key &root) -> LONG {
    Key *k = walk(root, path);
    if (!k) return ERROR_KEY_DELETED;
    k->setValue(valueName, type, bytes);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  std::string valueName = name ? name : "";
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  return writeHive(*h, [&](Key &root) -> LONG {
    Key *k = walk(root, path);
    if (!k) return ERROR_KEY_DELETED;
    return k->removeValue(valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace {

LONG deleteKey(HKEY key, LPCSTR subKey, bool tree) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h;
  std::vector<std::string> path;
  REGSAM access;
  LONG r = resolveHandle(key, h, path, access);
  if (r != ERROR_SUCCESS) return r;
  std::vector<std::string> more = qyreg::splitPath(subKey);
  if (!tree && more.empty()) return ERROR_ACCESS_DENIED;
  return writeHive(*h, [&](Key &root) -> LONG {
    Key *parent = walk(root, path);
    if (!parent) return ERROR_KEY_DELETED;
    if (more.empty()) {
      parent->clear();
      return ERROR_SUCCESS;
    }
    for (size_t i = 0; i + 1 < more.size(); i++) {
      parent = parent->child(more[i]);
      if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    Key *target = parent->child(more.back());
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (!tree && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->removeChild(more.back());
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, false); }
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, true); }

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                   LPDWORD classLength, _FILETIME *) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  Key *k;
  LONG r = readKey(key, KEY_ENUMERATE_SUB_KEYS, k);
  if (r != ERROR_SUCCESS) return r;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const std::string &n = k->subkeys[index]->name;
  if (*nameLength < n.size() + 1) return ERROR_MORE_DATA;
  copyName(n, name);
  *nameLength = static_cast<DWORD>(n.size());
  if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
  if (!name || !nameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  Key *k;
  LONG r = readKey(key, KEY_QUERY_VALUE, k);
  if (r != ERROR_SUCCESS) return r;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const qyreg::Value &v = k->values[index];
  if (*nameLength < v.name.size() + 1) return ERROR_MORE_DATA;
  copyName(v.name, name);
  *nameLength = static_cast<DWORD>(v.name.size());
  if (type) *type = v.type;
  if (dataSize) {
    DWORD size = static_cast<DWORD>(v.data.size());
    if (data && *dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, v.data.data(), size);
    *dataSize = size;
  }
  return ERROR_SUCCESS;
}

LONG RegSetHiveFileA(HKEY root, LPCSTR path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h = hiveOf(root);
  if (!h) return ERROR_INVALID_HANDLE;
  h->path = path ? path : "";
  h->loaded = false;
  h->corrupt = false;
  h->tree.reset();
  h->sig = FileSig();
  return ERROR_SUCCESS;
}

DWORD RegGetHiveFileA(HKEY root, LPSTR buffer, DWORD size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h = hiveOf(root);
  if (!h) return 0;
  std::string path = hivePath(*h);
  if (buffer && size > 0) {
    size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
  }
  return static_cast<DWORD>(path.size());
}

LONG RegExportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Hive *h = hiveOf(root);
    if (!h) return ERROR_INVALID_HANDLE;
    refresh(*h);
    std::string fullName = h->name;
    Key *k = h->tree.get();
    for (const std::string &p : qyreg::splitPath(subKey)) {
      k = k->child(p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      fullName += "\\" + k->name;
    }
    qyreg::writeRegKey(text, fullName, *k, true);
  }
  std::string bytes = qyreg::toUtf16File(text);
  FILE *f = std::fopen(fileName, "wb");
  if (!f) return ERROR_ACCESS_DENIED;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegImportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName, DWORD flags) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  // Registry files are small; a huge file is refused rather than read.
  constexpr off_t kMaxFile = 64 << 20;
  std::string bytes;
  {
    int fd = open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFile && readAll(fd, bytes);
    close(fd);
    if (!ok) return ERROR_CANTREAD;
  }
  std::vector<RegOp> ops;
  if (!qyreg::parseReg(bytes, ops, nullptr)) return ERROR_INVALID_DATA;

  std::lock_guard<std::mutex> lock(g_mutex);
  Hive *h = hiveOf(root);
  if (!h) return ERROR_INVALID_HANDLE;
  std::vector<std::string> target = qyreg::splitPath(subKey);
  if (!validKeyPath(target)) return ERROR_INVALID_PARAMETER;
  // Every key the file names must lie at or below the target.
  for (const RegOp &op : ops) {
    if (op.root != h->name || op.path.size() < target.size() || !validKeyPath(op.path))
      return ERROR_ACCESS_DENIED;
    for (size_t i = 0; i < target.size(); i++)
      if (!qyreg::nameEqual(op.path[i], target[i])) return ERROR_ACCESS_DENIED;
    if (op.kind == RegOp::SetValue && !validName(op.name.c_str(), 16383)) return ERROR_INVALID_DATA;
  }
  return writeHive(*h, [&](Key &tree) -> LONG {
    if (flags & REG_IMPORT_REPLACE) {
      if (target.empty()) {
        tree.clear();
      } else {
        std::vector<std::string> parentPath(target.begin(), target.end() - 1);
        if (Key *parent = walk(tree, parentPath)) parent->removeChild(target.back());
      }
    }
    qyreg::applyOps(tree, ops);
    return ERROR_SUCCESS;
  });
}
