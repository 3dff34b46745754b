#include "platform/win/registry/registry.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <new>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/kernel/filewrite.h"
#include "platform/win/kernel/regularfile.h"
#include "platform/win/registry/hive.h"

using qyreg::Key;
using qyreg::RegOp;

struct HKEY__ {
  HKEY root;
  std::vector<std::string> path;  // names as stored when the key was opened
  REGSAM access;
};

namespace {

// Registry files are small; a huge file is refused rather than read.
constexpr size_t kMaxRegFile = 64u << 20;
constexpr const char kLockSuffix[] = ".lock";

// What identifies one version of a hive file: a save renames a new file
// over the old one, so the inode changes, or (a hive that is a link, say)
// writes it in place, so its size or time does.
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
  mode_t mode;       // of a new hive file
  std::string path;  // empty: the default
  std::unique_ptr<Key> tree;
  bool loaded = false;
  bool corrupt = false;  // the file did not parse: it is read, never overwritten
  FileSig sig;
  bool crlf = false;  // the file's lines end with CR LF: a save keeps them so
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

// Whether the first line end of a hive file (narrow, or UTF-16 of an
// earlier version) is CR LF.
bool endsLinesWithCrLf(const std::string &text) {
  const size_t end = text.find('\n');
  if (end == std::string::npos || end == 0) return false;
  return text[end - 1] == '\r' || (end >= 2 && text[end - 1] == '\0' && text[end - 2] == '\r');
}

// The hive's lock held shared while its file is read: a save written in
// place (a hive that is a link, say) is whole only under the lock. Nothing
// is held when the lock file is not there yet or the caller holds the lock.
class SharedHold {
 public:
  SharedHold(const std::string &path, bool callerHolds)
      : fd_(callerHolds ? -1 : open((path + kLockSuffix).c_str(), O_RDONLY | O_CLOEXEC)) {
    while (fd_ >= 0 && flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  SharedHold(const SharedHold &) = delete;
  SharedHold &operator=(const SharedHold &) = delete;
  ~SharedHold() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

// Brings the tree up to date with the file. A file that cannot be read or
// parsed leaves what parsed readable and blocks writes, so that nothing of
// it is lost by a later save. An unchanged file costs one stat. underLock:
// the caller holds the hive's lock.
void refresh(Hive &h, bool underLock = false) {
  std::string path = hivePath(h);
  struct stat st;
  bool missing = stat(path.c_str(), &st) != 0;
  if (!missing && S_ISREG(st.st_mode) && h.loaded && sigOf(st) == h.sig) return;
  const SharedHold hold(path, underLock);
  kernel::RegularFileStatus status = kernel::RegularFileStatus::NotFound;
  int fd = missing ? -1 : kernel::OpenRegularFile(path.c_str(), &status);
  if (fd < 0) {
    FileSig none;
    if (!h.loaded || !(h.sig == none)) {
      h.tree = std::make_unique<Key>(h.name);
      h.sig = none;
      h.crlf = false;
      // An unreadable hive must not be replaced by an empty one.
      h.corrupt = status != kernel::RegularFileStatus::NotFound;
      h.loaded = true;
    }
    return;
  }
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
  // A hive beyond any settings a user keeps is not read (it would hold up
  // the start for a minute and gigabytes): said once, and kept from writes.
  const bool tooLarge = static_cast<unsigned long long>(st.st_size) > kMaxRegFile;
  bool ok =
      !tooLarge && kernel::ReadOpenFile(fd, kMaxRegFile, text) == kernel::RegularFileStatus::Ok;
  close(fd);
  if (tooLarge)
    std::fprintf(stderr,
                 "RegOpenKeyEx: %s is larger than %zu MB: the settings in it are not read\n",
                 path.c_str(), kMaxRegFile >> 20);
  auto tree = std::make_unique<Key>(h.name);
  ok = qyreg::parseHive(ok ? text : std::string(), h.name, *tree, nullptr) && ok;
  h.crlf = endsLinesWithCrLf(text);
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

std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Under the hive's lock every temporary file of the hive is a leftover of a
// writer that died before replacing the hive.
void removeStaleTemps(const std::string &path) {
  std::string folder = folderOf(path);
  std::string name = path.substr(path.rfind('/') + 1);
  DIR *d = opendir(folder.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d))
    if (kernel::IsTemporaryOf(e->d_name, name)) unlinkat(dirfd(d), e->d_name, 0);
  closedir(d);
}

// Replaces the file at path (or creates it, with newMode less the umask)
// with bytes, the program's one way (kernel::FileWrite): a failure at any
// point leaves the old file as it was. A file without write permission is
// not replaced, even by root.
LONG replaceFile(const std::string &path, const std::string &bytes, mode_t newMode,
                 FileSig *written, bool beforeReplaceHook) {
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && (old.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
  kernel::FileWrite w;
  if (!w.Open(path.c_str(), newMode))
    return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
  struct stat st;
  bool ok = w.Write(bytes.data(), bytes.size());
  if (ok && beforeReplaceHook && qyreg::g_beforeReplaceHook) qyreg::g_beforeReplaceHook();
  ok = ok && w.Commit(&st);
  if (!ok)
    return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_CANTWRITE;
  if (written) *written = sigOf(st);
  return ERROR_SUCCESS;
}

// One change of a hive, safe between processes: lock, reload when changed,
// change the tree, write it to a temporary file and rename that over the
// hive. When the change or the write fails, the tree is read again from the
// file, which still holds the hive as it was.
LONG writeHive(Hive &h, const std::function<LONG(Key &)> &change) {
  std::string path = hivePath(h);
  if (!makeFolders(folderOf(path))) return ERROR_ACCESS_DENIED;
  int lock = open((path + kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, h.mode);
  if (lock < 0) return ERROR_ACCESS_DENIED;
  while (flock(lock, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(lock);
      return ERROR_ACCESS_DENIED;
    }
  removeStaleTemps(path);
  refresh(h, true);
  LONG result = ERROR_BADDB;
  if (!h.corrupt) {
    FileSig sig;
    try {
      result = change(*h.tree);
      if (result == ERROR_SUCCESS)
        result = replaceFile(path, qyreg::hiveText(h.name, *h.tree, h.crlf ? "\r\n" : "\n"), h.mode,
                             &sig, true);
    } catch (const std::bad_alloc &) {
      result = ERROR_OUTOFMEMORY;
    }
    if (result == ERROR_SUCCESS) {
      h.sig = sig;
    } else {
      h.loaded = false;
      try {
        refresh(h, true);
      } catch (const std::bad_alloc &) {
        h.tree = std::make_unique<Key>(h.name);  // read again at the next call
      }
    }
  }
  close(lock);
  return result;
}

// A key path the registry takes: valid names, no deeper than Windows allows.
bool validKeyPath(const std::vector<std::string> &base, const std::vector<std::string> &more) {
  if (base.size() + more.size() > qyreg::kMaxKeyDepth) return false;
  for (const std::string &p : more)
    if (!qyreg::validName(p, qyreg::kMaxKeyName)) return false;
  return true;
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

void copyName(const std::string &name, LPSTR buf) {
  std::memcpy(buf, name.data(), name.size());
  buf[name.size()] = 0;
}

// What a call on a key handle works with.
struct Target {
  Hive *hive = nullptr;
  std::vector<std::string> path;  // of the handle's key below the root
  REGSAM access = 0;
  Key *key = nullptr;  // set by withKey
};

// The opening that every call on a key handle shares: the registry's lock
// taken, the handle resolved and its rights checked, and an allocation
// failure anywhere in the call reported as ERROR_OUTOFMEMORY.
template <class Body>
LONG withHandle(HKEY key, REGSAM need, Body &&body) {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    if (Hive *h = hiveOf(key)) {
      t.hive = h;
      t.access = KEY_ALL_ACCESS;
    } else {
      if (!key || g_handles.count(key) == 0) return ERROR_INVALID_HANDLE;
      t.hive = hiveOf(key->root);
      if (!t.hive) return ERROR_INVALID_HANDLE;
      t.path = key->path;
      t.access = key->access;
    }
    if ((t.access & need) != need) return ERROR_ACCESS_DENIED;
    return body(t);
  } catch (const std::bad_alloc &) {
    return ERROR_OUTOFMEMORY;
  }
}

// withHandle for a read: the hive brought up to date and the handle's key
// found (ERROR_KEY_DELETED when it is gone).
template <class Body>
LONG withKey(HKEY key, REGSAM need, Body &&body) {
  return withHandle(key, need, [&](Target &t) -> LONG {
    refresh(*t.hive);
    t.key = walk(*t.hive->tree, t.path);
    return t.key ? body(t) : ERROR_KEY_DELETED;
  });
}

// The same for the calls that take a root only.
template <class Body>
LONG withHive(HKEY root, Body &&body) {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    Hive *h = hiveOf(root);
    return h ? body(*h) : ERROR_INVALID_HANDLE;
  } catch (const std::bad_alloc &) {
    return ERROR_OUTOFMEMORY;
  }
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return withKey(key, 0, [&](Target &t) -> LONG {
    std::vector<std::string> more = qyreg::splitPath(subKey);
    if (!validKeyPath(t.path, more)) return ERROR_INVALID_PARAMETER;
    Key *k = t.key;
    for (const std::string &p : more) {
      k = k->child(p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      t.path.push_back(k->name);
    }
    *result = newHandle(t.hive->root, std::move(t.path), desired ? desired : KEY_READ);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired, void *,
                     PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return withHandle(key, 0, [&](Target &t) -> LONG {
    std::vector<std::string> more = qyreg::splitPath(subKey);
    if (!validKeyPath(t.path, more)) return ERROR_INVALID_PARAMETER;
    Hive &h = *t.hive;
    refresh(h);
    std::vector<std::string> full = t.path;
    full.insert(full.end(), more.begin(), more.end());
    bool created = false;
    if (!walk(*h.tree, full)) {
      if (!more.empty() && (t.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
      LONG r = writeHive(h, [&](Key &root) -> LONG {
        Key *k = walk(root, t.path);
        if (!k) return ERROR_KEY_DELETED;
        for (const std::string &p : more) k = k->addChild(p);
        return ERROR_SUCCESS;
      });
      if (r != ERROR_SUCCESS) return r;
      created = true;
    }
    // Hand out the stored spelling of every name.
    std::vector<std::string> canonical;
    Key *k = h.tree.get();
    for (const std::string &p : full) {
      k = k ? k->child(p) : nullptr;
      canonical.push_back(k ? k->name : p);
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(h.root, std::move(canonical), desired ? desired : KEY_ALL_ACCESS);
    return ERROR_SUCCESS;
  });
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
  return withKey(key, KEY_QUERY_VALUE, [&](Target &t) -> LONG {
    const Key &k = *t.key;
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    if (maxClassLength) *maxClassLength = 0;
    if (securityDescriptor) *securityDescriptor = 0;
    size_t maxSub = 0, maxName = 0, maxData = 0;
    if (maxSubKeyLength)
      for (size_t i = 0; i < k.subkeyCount(); i++)
        maxSub = std::max(maxSub, k.subkey(i)->name.size());
    if (maxValueNameLength || maxValueLength)
      for (size_t i = 0; i < k.valueCount(); i++) {
        maxName = std::max(maxName, k.valueAt(i).name.size());
        maxData = std::max(maxData, k.valueAt(i).data.size());
      }
    if (subKeys) *subKeys = static_cast<DWORD>(k.subkeyCount());
    if (maxSubKeyLength) *maxSubKeyLength = static_cast<DWORD>(maxSub);
    if (values) *values = static_cast<DWORD>(k.valueCount());
    if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(maxName);
    if (maxValueLength) *maxValueLength = static_cast<DWORD>(maxData);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  return withKey(key, KEY_QUERY_VALUE, [&](Target &t) -> LONG {
    const qyreg::Value *v = t.key->value(name ? name : "");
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
  });
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data, DWORD dataSize) {
  if (!data && dataSize > 0) return ERROR_INVALID_PARAMETER;
  return withHandle(key, KEY_SET_VALUE, [&](Target &t) -> LONG {
    std::string valueName = name ? name : "";
    if (!qyreg::validName(valueName, qyreg::kMaxValueName)) return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char *>(data), data ? dataSize : 0);
    // The value as it is already: the file is left alone (its time, its
    // bytes, a folder that may not be written).
    refresh(*t.hive);
    if (const Key *k = walk(*t.hive->tree, t.path))
      if (const qyreg::Value *v = k->value(valueName); v && v->type == type && v->data == bytes)
        return ERROR_SUCCESS;
    return writeHive(*t.hive, [&](Key &root) -> LONG {
      Key *k = walk(root, t.path);
      if (!k) return ERROR_KEY_DELETED;
      k->setValue(valueName, type, std::move(bytes));
      return ERROR_SUCCESS;
    });
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  return withHandle(key, KEY_SET_VALUE, [&](Target &t) -> LONG {
    std::string valueName = name ? name : "";
    return writeHive(*t.hive, [&](Key &root) -> LONG {
      Key *k = walk(root, t.path);
      if (!k) return ERROR_KEY_DELETED;
      return k->removeValue(valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

namespace {

LONG deleteKey(HKEY key, LPCSTR subKey, bool tree) {
  return withHandle(key, 0, [&](Target &t) -> LONG {
    std::vector<std::string> more = qyreg::splitPath(subKey);
    if (!tree && more.empty()) return ERROR_ACCESS_DENIED;
    return writeHive(*t.hive, [&](Key &root) -> LONG {
      Key *parent = walk(root, t.path);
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
      if (!tree && target->subkeyCount() > 0) return ERROR_ACCESS_DENIED;
      parent->removeChild(more.back());
      return ERROR_SUCCESS;
    });
  });
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, false); }
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, true); }

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                   LPDWORD classLength, _FILETIME *) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  return withKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Target &t) -> LONG {
    if (index >= t.key->subkeyCount()) return ERROR_NO_MORE_ITEMS;
    const std::string &n = t.key->subkey(index)->name;
    if (*nameLength < n.size() + 1) return ERROR_MORE_DATA;
    copyName(n, name);
    *nameLength = static_cast<DWORD>(n.size());
    if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
    if (classLength) *classLength = 0;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
  if (!name || !nameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  return withKey(key, KEY_QUERY_VALUE, [&](Target &t) -> LONG {
    if (index >= t.key->valueCount()) return ERROR_NO_MORE_ITEMS;
    const qyreg::Value &v = t.key->valueAt(index);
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
  });
}

LONG RegSetHiveFileA(HKEY root, LPCSTR path) {
  return withHive(root, [&](Hive &h) -> LONG {
    h.path = path ? path : "";
    h.loaded = false;
    h.corrupt = false;
    h.tree.reset();
    h.sig = FileSig();
    return ERROR_SUCCESS;
  });
}

DWORD RegGetHiveFileA(HKEY root, LPSTR buffer, DWORD size) {
  DWORD length = 0;
  withHive(root, [&](Hive &h) -> LONG {
    std::string path = hivePath(h);
    if (buffer && size > 0) {
      size_t n = std::min<size_t>(path.size(), size - 1);
      std::memcpy(buffer, path.data(), n);
      buffer[n] = 0;
    }
    length = static_cast<DWORD>(path.size());
    return ERROR_SUCCESS;
  });
  return length;
}

LONG RegExportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  LONG r = withHive(root, [&](Hive &h) -> LONG {
    refresh(h);
    std::string fullName = h.name;
    const Key *k = h.tree.get();
    for (const std::string &p : qyreg::splitPath(subKey)) {
      k = k->child(p);
      if (!k) return ERROR_FILE_NOT_FOUND;
      fullName += "\\" + k->name;
    }
    return qyreg::writeRegKey(text, fullName, *k, true) ? ERROR_SUCCESS
                                                        : ERROR_NO_UNICODE_TRANSLATION;
  });
  if (r != ERROR_SUCCESS) return r;
  try {
    std::string bytes;
    if (!qyreg::toUtf16File(text, bytes)) return ERROR_NO_UNICODE_TRANSLATION;
    return replaceFile(fileName, bytes, 0666, nullptr, false);
  } catch (const std::bad_alloc &) {
    return ERROR_OUTOFMEMORY;
  }
}

LONG RegImportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName, DWORD flags) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  std::vector<RegOp> ops;
  try {
    std::string bytes;
    switch (kernel::ReadRegularFile(fileName, kMaxRegFile, bytes)) {
      case kernel::RegularFileStatus::Ok:
        break;
      case kernel::RegularFileStatus::NotFound:
        return ERROR_FILE_NOT_FOUND;
      default:
        return ERROR_CANTREAD;
    }
    if (!qyreg::parseReg(bytes, ops, nullptr)) return ERROR_INVALID_DATA;
  } catch (const std::bad_alloc &) {
    return ERROR_OUTOFMEMORY;
  }
  return withHive(root, [&](Hive &h) -> LONG {
    std::vector<std::string> target = qyreg::splitPath(subKey);
    if (!validKeyPath({}, target)) return ERROR_INVALID_PARAMETER;
    // Every key the file names must lie at or below the target.
    for (const RegOp &op : ops) {
      if (op.kind != RegOp::CreateKey && op.kind != RegOp::DeleteKey) continue;
      if (op.root != h.name || op.path.size() < target.size()) return ERROR_ACCESS_DENIED;
      for (size_t i = 0; i < target.size(); i++)
        if (!qyreg::nameEqual(op.path[i], target[i])) return ERROR_ACCESS_DENIED;
    }
    return writeHive(h, [&](Key &tree) -> LONG {
      if (flags & REG_IMPORT_REPLACE) {
        if (target.empty()) {
          tree.clear();
        } else {
          std::vector<std::string> parentPath(target.begin(), target.end() - 1);
          if (Key *parent = walk(tree, parentPath)) parent->removeChild(target.back());
        }
      }
      qyreg::applyOps(tree, std::move(ops), h.name);
      return ERROR_SUCCESS;
    });
  });
}
