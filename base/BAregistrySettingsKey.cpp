/*
 * Keeps settings in the registry: reads, writes, deletes and walks them, and exchanges them with
 * .reg files. The typed reads fetch a CSettingsValue through OwnGetValue and let it check its type
 * and convert itself; the typed writes wrap their argument in a CSettingsValue and end in
 * SetValue. A failed read returns false, which makes the base class ask the parent key. With a
 * read-only settings manager, writes, deletes and the import with a dialog report success and
 * change nothing. Enumeration keeps its open keys on a stack in walk, and both dialog methods use
 * the one installed g_dialog.
 */
#include "base/BAregistrySettingsKey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/BAsettingsManager.h"
#include "base/MMfolders.h"

namespace {

// The dialogs installed (SetSettingsFileDialog); none: the import and
// export with a dialog find no file.
ISettingsFileDialog *g_dialog = nullptr;
// Shared by all keys of the process and raised before use, so the first name made ends in ".1".
unsigned g_uniqueCounter = 0;

bool readOnly() { return GetSettingsManager()->IsReadOnly(); }

// Registry value type <-> settings value type; -1 for types this key does
// not read (REG_EXPAND_SZ among them).
int settingsType(DWORD regType) {
  switch (regType) {
    case REG_SZ:
      return CSettingsValue::TypeString;
    case REG_MULTI_SZ:
      return CSettingsValue::TypeMultiString;
    case REG_DWORD:
      return CSettingsValue::TypeDWORD;
    case REG_BINARY:
      return CSettingsValue::TypeBinary;
    default:
      return -1;
  }
}

// The inverse of settingsType for the four types it knows. Anything else is written as REG_BINARY,
// so a caller must sort out TypeNone first, as SetValue does.
DWORD registryType(DWORD settingsType) {
  switch (settingsType) {
    case CSettingsValue::TypeString:
      return REG_SZ;
    case CSettingsValue::TypeMultiString:
      return REG_MULTI_SZ;
    case CSettingsValue::TypeDWORD:
      return REG_DWORD;
    default:
      return REG_BINARY;
  }
}

// T is one of the three list types that GetMultiString can fill. A missing value or one of another
// type gives false and leaves out as it was.
template <class T>
bool ownGet(CRegistrySettingsKey *key, const char *path, const char *name, T &out) {
  CSettingsValue v;
  return key->OwnGetValue(path, name, v) && v.GetMultiString(out);
}

}  // namespace

ISettingsFileDialog::~ISettingsFileDialog() = default;

// Only the pointer is kept, so the dialog must outlive its use here or be replaced before it goes.
void InstallSettingsFileDialog(ISettingsFileDialog *dialog) { g_dialog = dialog; }

// The base class takes its own reference on the parent; the caller still has to release the one it
// holds. The root handle is only borrowed and is not closed by this class.
CRegistrySettingsKey::CRegistrySettingsKey(HKEY r, CSettingsKey *p) : CSettingsKey(p), root(r) {}

// Only these two roots are exchanged with .reg files; ImportFile, ExportFile and ImportWithDialog
// return false for another one.
bool CRegistrySettingsKey::knownRoot() const {
  return root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE;
}

void CRegistrySettingsKey::MakeUniqueName(CString &name) noexcept {
  name.Format("%u.%u", static_cast<unsigned>(std::time(nullptr)), ++g_uniqueCounter);
}

// Both counts are zeroed before the key is opened, so they are defined on failure too. A key that
// exists but has neither sub-keys nor values also gives false, and HasContent then asks the
// parent.
bool CRegistrySettingsKey::OwnHasContent(const char *path, int &subKeys, int &values) {
  subKeys = 0;
  values = 0;
  HKEY k;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD nSub = 0, nValues = 0;
  LONG r = RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &nSub, nullptr, nullptr, &nValues,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return false;
  subKeys = static_cast<int>(nSub);
  values = static_cast<int>(nValues);
  return nSub > 0 || nValues > 0;
}

// Asks for the size first, then reads into a block of that size. On failure the value holds no
// block, so nothing of an earlier read remains in it.
bool CRegistrySettingsKey::OwnGetValue(const char *path, const char *name, CSettingsValue &value) {
  HKEY k;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) {
    value.Clear();
    return false;
  }
  DWORD type = 0, size = 0;
  // The type is checked before the block is allocated, so a value of a type this key does not read
  // costs no memory. For an empty value Allocate still makes one byte, and size is 1 until the
  // second query corrects it.
  bool ok = RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            settingsType(type) >= 0 && value.Allocate(size);
  if (ok) {
    // Bounded by the block: the value may have grown in between.
    DWORD got = value.size;
    // The type is checked again because another writer may have replaced the value since the first
    // query. If the data no longer fits, the query fails and so does the whole read; there is no
    // second try.
    ok = RegQueryValueExA(k, name, nullptr, &type, static_cast<BYTE *>(value.data), &got) ==
             ERROR_SUCCESS &&
         settingsType(type) >= 0;
    if (ok) {
      // The count from the second query is the true one: a value that shrank from 10 to 4 bytes
      // gets size 4, an empty one 0.
      value.size = got;
      value.type = static_cast<DWORD>(settingsType(type));
    }
  }
  RegCloseKey(k);
  if (!ok) value.Clear();
  return ok;
}

bool CRegistrySettingsKey::OwnGetMultiString(const char *path, const char *name,
                                             CStringList &strings) {
  return ownGet(this, path, name, strings);
}

bool CRegistrySettingsKey::OwnGetMultiString(const char *path, const char *name,
                                             std::list<std::string> &strings) {
  return ownGet(this, path, name, strings);
}

bool CRegistrySettingsKey::OwnGetMultiString(const char *path, const char *name,
                                             std::vector<std::string> &strings) {
  return ownGet(this, path, name, strings);
}

bool CRegistrySettingsKey::OwnGetString(const char *path, const char *name, CString &value) {
  CSettingsValue v;
  return OwnGetValue(path, name, v) && v.GetString(value);
}

bool CRegistrySettingsKey::OwnGetString(const char *path, const char *name, std::string &value) {
  CSettingsValue v;
  return OwnGetValue(path, name, v) && v.GetString(value);
}

// The stored size must equal size exactly; a shorter or longer value counts as not found.
bool CRegistrySettingsKey::OwnGetBinary(const char *path, const char *name, void *buffer,
                                        DWORD size) {
  CSettingsValue v;
  return OwnGetValue(path, name, v) && v.GetBinary(buffer, size);
}

bool CRegistrySettingsKey::OwnGetDWORD(const char *path, const char *name, DWORD &value) {
  CSettingsValue v;
  return OwnGetValue(path, name, v) && v.GetDWORD(value);
}

bool CRegistrySettingsKey::SetMultiString(const char *path, const char *name,
                                          const CStringList &strings) {
  return SetValue(path, name, CSettingsValue(strings));
}

bool CRegistrySettingsKey::SetMultiString(const char *path, const char *name,
                                          const std::list<std::string> &strings) {
  return SetValue(path, name, CSettingsValue(strings));
}

bool CRegistrySettingsKey::SetMultiString(const char *path, const char *name,
                                          const std::vector<std::string> &strings) {
  return SetValue(path, name, CSettingsValue(strings));
}

bool CRegistrySettingsKey::SetString(const char *path, const char *name, const char *value) {
  return SetValue(path, name, CSettingsValue(value));
}

// A size of 0 is stored as a single zero byte, because CSettingsValue never builds an empty block.
bool CRegistrySettingsKey::SetBinary(const char *path, const char *name, const void *data,
                                     DWORD size) {
  return SetValue(path, name, CSettingsValue(data, size));
}

bool CRegistrySettingsKey::SetDWORD(const char *path, const char *name, DWORD value) {
  return SetValue(path, name, CSettingsValue(value));
}

// The one place where values reach the registry. A missing key is created along with the write.
bool CRegistrySettingsKey::SetValue(const char *path, const char *name,
                                    const CSettingsValue &value) {
  // Callers see success, so a program running with read-only settings goes on as if the value had
  // been stored. This comes before the checks, so even an unusable value gives true here.
  if (readOnly()) return true;
  // No value, or one whose block could not be allocated.
  if (value.type == CSettingsValue::TypeNone || !value.data) return false;
  HKEY k;
  if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExA(k, name, 0, registryType(value.type),
                          static_cast<const BYTE *>(value.data), value.size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

// With a name, removes that one value; with a null name, the key at path and its whole subtree. A
// key that cannot be opened gives false in both cases.
bool CRegistrySettingsKey::Delete(const char *path, const char *name) {
  if (readOnly()) return true;
  HKEY k;
  if (RegOpenKeyExA(root, path, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &k) !=
      ERROR_SUCCESS)
    return false;
  if (name) {
    LONG r = RegDeleteValueA(k, name);
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
  }
  // The handle served only to show that the key exists and may be changed. It is closed before the
  // tree is deleted by its path.
  RegCloseKey(k);
  // The key and everything below it, in one change. The root itself is
  // never emptied this way.
  if (!path || !*path) return false;
  return RegDeleteTreeA(root, path) == ERROR_SUCCESS;
}

bool CRegistrySettingsKey::Enumerate(CSettingsVisitor &visitor, const char *path, int flags) {
  return EnumerateDepth(visitor, path, 9999, flags);
}

// The parent is walked only when this key cannot be opened. A key that opens is walked alone, even
// if it is empty: the contents of the two are not merged. From here on walk owns the handle and
// closes it.
bool CRegistrySettingsKey::EnumerateDepth(CSettingsVisitor &visitor, const char *path, int maxDepth,
                                          int flags) {
  HKEY k;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
    return parent ? parent->EnumerateDepth(visitor, path, maxDepth, flags) : false;
  return SettingsGuard([&] { return walk(k, path ? path : "", maxDepth, flags, visitor); });
}

namespace {

// The values of an open key, in order. False when the walk must end: the
// visitor said so, a value of a type this key does not read, or the key
// went away under the walk.
bool visitValues(HKEY k, const std::string &path, int depth, int flags, CSettingsVisitor &visitor) {
  // The sizes are asked for even when no values are wanted, so a key that cannot be queried ends
  // the walk in either case.
  DWORD maxName = 0, maxData = 0;
  if (RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                       &maxData, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  if (!(flags & SETTINGS_ENUM_VALUES)) return true;
  // The reported name length leaves out the closing zero, hence one more. The extra data byte
  // keeps the buffer from being empty when no value has data.
  std::vector<char> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0;; i++) {
    // Both lengths go in as capacities and come back as actual lengths, so they are set anew for
    // each value.
    DWORD nameLen = static_cast<DWORD>(name.size()), type = 0,
          size = static_cast<DWORD>(data.size());
    LONG r = RegEnumValueA(k, i, name.data(), &nameLen, nullptr, &type, data.data(), &size);
    if (r == ERROR_MORE_DATA) {
      // Another writer grew a value meanwhile: enlarge and read it again.
      if (RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
      name.resize(std::max<size_t>(name.size(), maxName + 1));
      data.resize(std::max<size_t>(data.size(), maxData + 1));
      nameLen = static_cast<DWORD>(name.size());
      size = static_cast<DWORD>(data.size());
      r = RegEnumValueA(k, i, name.data(), &nameLen, nullptr, &type, data.data(), &size);
    }
    if (r == ERROR_NO_MORE_ITEMS) return true;
    if (r == ERROR_MORE_DATA) continue;  // still growing: this one is skipped
    if (r != ERROR_SUCCESS) return false;
    int t = settingsType(type);
    if (t < 0) return false;
    // This constructor marks the value as binary, whatever it is; the true type is set just below.
    CSettingsValue value(data.data(), size);
    if (!value.data) return false;
    value.type = static_cast<DWORD>(t);
    // The constructor gives an empty value one byte and size 1. The visitor is to see the real
    // length, 0.
    if (size == 0) value.size = 0;
    if (!visitor.VisitValue(path.c_str(), name.data(), value, depth)) return false;
  }
}

}  // namespace

// Walks an open key (closing it) without recursion: a key's values first,
// then each sub-key followed by its subtree.
bool CRegistrySettingsKey::walk(HKEY top, const std::string &topPath, int maxDepth, int flags,
                                CSettingsVisitor &visitor) {
  struct Frame {
    HKEY key;
    std::string path;
    DWORD nextSubkey;
  };
  // The top of the stack is the key being worked on, and the entries below are its ancestors, each
  // remembering the index of its next sub-key. The top key has depth 0.
  std::vector<Frame> stack;
  // Every key still open is closed however the walk ends.
  struct CloseAll {
    std::vector<Frame> &stack;
    ~CloseAll() {
      for (Frame &f : stack) RegCloseKey(f.key);
    }
  } closeAll{stack};
  // The key goes on the stack before its values are visited, so CloseAll also closes it when the
  // visitor stops at once.
  stack.push_back(Frame{top, topPath, 0});
  if (!visitValues(top, topPath, 0, flags, visitor)) return false;
  char sub[256];  // key names are at most 255 characters
  while (!stack.empty()) {
    Frame &f = stack.back();
    int depth = static_cast<int>(stack.size()) - 1;
    DWORD len = sizeof sub;
    LONG r = RegEnumKeyExA(f.key, f.nextSubkey++, sub, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) {
      RegCloseKey(f.key);
      // Removed right after closing, or CloseAll would close the same handle a second time.
      stack.pop_back();
      continue;
    }
    // Anything else ends the walk: the key may have been deleted under it,
    // and its index would never reach the end.
    if (r != ERROR_SUCCESS) return false;
    // An empty top path adds no leading backslash: "A" below the root, then "A\B" below that.
    std::string full = f.path.empty() ? std::string(sub) : f.path + "\\" + sub;
    // The sub-key is reported with the depth of the key that contains it, while its own values
    // come with a depth one higher.
    if ((flags & SETTINGS_ENUM_KEYS) && !visitor.VisitKey(full.c_str(), sub, depth)) return false;
    HKEY child;
    // A sub-key that cannot be opened, for example for lack of rights, is reported but its
    // contents are passed over.
    if (RegOpenKeyExA(f.key, sub, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    // With maxDepth 0 the visitor gets the values of the top key and the names of its direct
    // sub-keys, but nothing from inside them.
    if (depth >= maxDepth) {
      RegCloseKey(child);
      continue;
    }
    // This may move the stack's memory, so f must not be used after it. The path has been moved
    // out of full too, which is why the next line takes it from the stack.
    stack.push_back(Frame{child, std::move(full), 0});
    if (!visitValues(child, stack.back().path, depth + 1, flags, visitor)) return false;
  }
  return true;
}

// Without REG_IMPORT_REPLACE, unlike ImportWithDialog, so the key is not emptied first.
bool CRegistrySettingsKey::ImportFile(const char *fileName, const char *path) {
  if (!fileName || !knownRoot()) return false;
  return RegImportFileA(root, path, fileName, 0) == ERROR_SUCCESS;
}

bool CRegistrySettingsKey::ExportFile(const char *fileName, const char *path) {
  if (!fileName || !knownRoot()) return false;
  return RegExportFileA(root, path, fileName) == ERROR_SUCCESS;
}

namespace {

// True only if a dialog is installed and the user confirmed, so a caller that gets true may use
// g_dialog without a test.
bool askFile(bool open, const char *filter, CString &chosen) {
  CString fullFilter = filter ? filter : "";
  // The caller's filter comes first and must end with "|" to join on, as in "Text (*.txt)|*.TXT|".
  fullFilter += "Registration Files (*.reg)|*.REG||";
  char *folder = MMgetConfigFolder();
  // The request only points into fullFilter and folder, so both must stay alive until Ask returns.
  SettingsFileDialogRequest req{
      open, "reg", fullFilter.GetString(),
      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_LONGNAMES, folder};
  bool ok = g_dialog && g_dialog->Ask(req, chosen);
  std::free(folder);
  return ok;
}

}  // namespace

bool CRegistrySettingsKey::ImportWithDialog(const char *path, const char *filter) {
  // No dialog appears at all when settings are read-only.
  if (readOnly()) return true;
  return SettingsGuard([&] {
    CString file;
    if (!askFile(true, filter, file) || !knownRoot()) return false;
    // The wait cursor starts once the file is chosen and must be ended on success and failure
    // alike, so the result is kept until after EndWaitCursor.
    g_dialog->BeginWaitCursor();
    // One change: the key is emptied and refilled only when the whole file parsed.
    bool ok = RegImportFileA(root, path, file, REG_IMPORT_REPLACE) == ERROR_SUCCESS;
    g_dialog->EndWaitCursor();
    return ok;
  });
}

// Read-only settings do not stop this, since it changes only the chosen file. A root that cannot
// be exported is noticed in ExportFile, after the user has chosen.
bool CRegistrySettingsKey::ExportWithDialog(const char *path, const char *filter) {
  return SettingsGuard([&] {
    CString file;
    if (!askFile(false, filter, file)) return false;
    g_dialog->BeginWaitCursor();
    bool ok = ExportFile(file, path);
    g_dialog->EndWaitCursor();
    return ok;
  });
}
