// The settings store's abstract key, its value holder and its visitor.
// A key answers typed reads and writes addressed by a backslash-separated
// sub-key path and a value name. Public reads ask the key's own store, then
// its parent's own store (one level only), so a parent supplies defaults.
//
// Status: every operation of a key but MakeUniqueName and the destructor
// answers a boolean, true for success (or found); a failure leaves the
// caller's output untouched, or cleared where the operation says so.
//
// Out of memory: an operation that answers a status answers false when an
// allocation fails, like any other failure; no exception leaves the store,
// and none passes through the XML parser's callbacks. What has no status to
// answer (constructing a key, opening a root, MakeUniqueName) needs only a
// small fixed allocation and ends the program when even that fails.
#pragma once

#include <list>
#include <new>
#include <string>
#include <vector>

#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

class CStringList;

class CSettingsValue {
 public:
  enum { TypeString = 0, TypeMultiString = 1, TypeDWORD = 2, TypeBinary = 3, TypeNone = 4 };

  CSettingsValue();
  explicit CSettingsValue(DWORD value);
  explicit CSettingsValue(const char *text);
  CSettingsValue(const void *bytes, DWORD size);
  explicit CSettingsValue(const CStringList &strings);
  explicit CSettingsValue(const std::list<std::string> &strings);
  explicit CSettingsValue(const std::vector<std::string> &strings);
  CSettingsValue(const CSettingsValue &other);
  CSettingsValue &operator=(const CSettingsValue &other);
  virtual ~CSettingsValue();

  // Frees the old block and allocates size bytes (1 when size is 0); the
  // type stays as it was.
  bool Allocate(DWORD size);
  void Clear();

  // Typed getters succeed only for the matching type and a value that holds
  // its block (a value whose allocation failed holds none). Every read stays
  // within `size`: stored bytes are never assumed to be terminated.
  bool GetDWORD(DWORD &value) const;
  bool GetString(CString &value) const;
  bool GetString(std::string &value) const;
  bool GetBinary(void *buffer, DWORD bufferSize) const;
  bool GetMultiString(CStringList &strings) const;
  bool GetMultiString(std::list<std::string> &strings) const;
  bool GetMultiString(std::vector<std::string> &strings) const;

  void *data;
  DWORD size;
  DWORD type;

 private:
  void setMulti(const std::vector<std::string> &strings);
  bool multi(std::vector<std::string> &out) const;
};

class CSettingsVisitor {
 public:
  virtual ~CSettingsVisitor();
  // Return true to go on.
  virtual bool VisitValue(const char *path, const char *name, const CSettingsValue &value,
                          int depth);
  virtual bool VisitKey(const char *fullPath, const char *name, int depth);
};

// Enumeration flags.
#define SETTINGS_ENUM_VALUES 0x1
#define SETTINGS_ENUM_KEYS 0x2

class CSettingsKey {
 public:
  explicit CSettingsKey(CSettingsKey *parent);
  CSettingsKey(const CSettingsKey &) = delete;
  CSettingsKey &operator=(const CSettingsKey &) = delete;

  void RefObjectAddRef();
  void Release();

  virtual void MakeUniqueName(CString &name) noexcept = 0;
  virtual bool HasContent(const char *path, int &subKeys, int &values);
  virtual bool HasOwnContent(const char *path, int &subKeys, int &values);
  virtual bool GetMultiString(const char *path, const char *name, CStringList &strings);
  virtual bool GetMultiString(const char *path, const char *name, std::list<std::string> &strings);
  virtual bool GetMultiString(const char *path, const char *name,
                              std::vector<std::string> &strings);
  virtual bool GetString(const char *path, const char *name, CString &value);
  virtual bool GetString(const char *path, const char *name, std::string &value);
  virtual bool GetBinary(const char *path, const char *name, void *buffer, DWORD size);
  virtual bool GetBool(const char *path, const char *name, bool &value);
  virtual bool GetInt(const char *path, const char *name, int &value);
  virtual bool GetDWORD(const char *path, const char *name, DWORD &value);
  virtual bool GetValue(const char *path, const char *name, CSettingsValue &value);
  virtual bool SetMultiString(const char *path, const char *name, const CStringList &strings) = 0;
  virtual bool SetMultiString(const char *path, const char *name,
                              const std::list<std::string> &strings) = 0;
  virtual bool SetMultiString(const char *path, const char *name,
                              const std::vector<std::string> &strings) = 0;
  virtual bool SetString(const char *path, const char *name, const std::string &value);
  virtual bool SetString(const char *path, const char *name, const char *value) = 0;
  virtual bool SetBinary(const char *path, const char *name, const void *data, DWORD size) = 0;
  virtual bool SetBool(const char *path, const char *name, bool value);
  virtual bool SetInt(const char *path, const char *name, int value);
  virtual bool SetDWORD(const char *path, const char *name, DWORD value) = 0;
  virtual bool SetValue(const char *path, const char *name, const CSettingsValue &value) = 0;
  virtual bool Delete(const char *path, const char *name) = 0;
  virtual bool Enumerate(CSettingsVisitor &visitor, const char *path, int flags) = 0;
  virtual bool EnumerateDepth(CSettingsVisitor &visitor, const char *path, int maxDepth,
                              int flags) = 0;
  virtual bool CopyFrom(CSettingsKey *source, const char *path, int flags);
  virtual bool ImportWithDialog(const char *path, const char *filter) = 0;
  virtual bool ExportWithDialog(const char *path, const char *filter) = 0;
  virtual bool ImportFile(const char *fileName, const char *path) = 0;
  virtual bool ExportFile(const char *fileName, const char *path) = 0;

  virtual bool OwnHasContent(const char *path, int &subKeys, int &values) = 0;
  virtual bool OwnGetMultiString(const char *path, const char *name, CStringList &strings) = 0;
  virtual bool OwnGetMultiString(const char *path, const char *name,
                                 std::list<std::string> &strings) = 0;
  virtual bool OwnGetMultiString(const char *path, const char *name,
                                 std::vector<std::string> &strings) = 0;
  virtual bool OwnGetString(const char *path, const char *name, CString &value) = 0;
  virtual bool OwnGetString(const char *path, const char *name, std::string &value) = 0;
  virtual bool OwnGetBinary(const char *path, const char *name, void *buffer, DWORD size) = 0;
  virtual bool OwnGetDWORD(const char *path, const char *name, DWORD &value) = 0;
  virtual bool OwnGetValue(const char *path, const char *name, CSettingsValue &value) = 0;

  int32_t refCount;
  CSettingsKey *parent;

 protected:
  // Keys die through Release only.
  virtual ~CSettingsKey();
};

// Runs one operation of the store under the out-of-memory rule above.
template <class Operation>
bool SettingsGuard(Operation &&operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// Holds one reference on a key; releases it when it goes out of scope.
class CSettingsKeyPtr {
 public:
  CSettingsKeyPtr() = default;
  // Takes over the caller's reference.
  explicit CSettingsKeyPtr(CSettingsKey *key) : m_key(key) {}
  CSettingsKeyPtr(const CSettingsKeyPtr &other);
  CSettingsKeyPtr &operator=(const CSettingsKeyPtr &other);
  ~CSettingsKeyPtr() { Release(); }

  // Drops the held reference and takes over the caller's.
  void Attach(CSettingsKey *key);
  void Release();
  CSettingsKey *operator->() const { return m_key; }
  CSettingsKey *Get() const { return m_key; }
  explicit operator bool() const { return m_key != nullptr; }

 private:
  CSettingsKey *m_key = nullptr;
};
