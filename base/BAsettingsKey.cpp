/*
 * Holds a setting's value as a typed block of bytes, and gives settings keys their shared
 * behaviour: reference counting, fallback to a parent and copying. CSettingsValue owns a malloc
 * block, and a null data pointer means there is no value, whatever the type says. The Get methods
 * of CSettingsKey try the key's own lookup first and then the parent's own lookup, so the search
 * goes one level up and no further. CSettingsKeyPtr holds one reference on a key and gives it back
 * when it is released or assigned anew.
 */
#include "base/BAsettingsKey.h"

#include <cstdlib>
#include <cstring>

#include "platform/mfc/afxcoll.h"

// ---- CSettingsValue -----------------------------------------------------

CSettingsValue::CSettingsValue() : data(nullptr), size(0), type(TypeNone) {}

// When memory runs out the type is set but data stays null. This holds for all the constructors
// that take a value, so users test data before they rely on it.
CSettingsValue::CSettingsValue(DWORD value) : data(nullptr), size(0), type(TypeDWORD) {
  if (Allocate(sizeof value)) std::memcpy(data, &value, sizeof value);
}

// The closing zero is part of the size: "abc" takes 4 bytes, and null is stored as the empty
// string with 1 byte.
CSettingsValue::CSettingsValue(const char *text) : data(nullptr), size(0), type(TypeString) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  if (n <= 0xFFFFFFFFu && Allocate(static_cast<DWORD>(n))) std::memcpy(data, text, n);
}

CSettingsValue::CSettingsValue(const void *bytes, DWORD n)
    : data(nullptr), size(0), type(TypeBinary) {
  if (Allocate(n) && bytes && n > 0) std::memcpy(data, bytes, n);
  // An empty block still records one byte, as the format has always done.
  if (n == 0 && data) static_cast<char *>(data)[0] = 0;
}

// Runs under SettingsGuard because copying into a vector can throw; setMulti itself allocates with
// malloc and throws nothing, so the vector constructor needs no guard.
CSettingsValue::CSettingsValue(const CStringList &strings)
    : data(nullptr), size(0), type(TypeMultiString) {
  SettingsGuard([&] {
    std::vector<std::string> v;
    for (POSITION pos = strings.GetHeadPosition(); pos;) v.push_back(strings.GetNext(pos).str());
    setMulti(v);
    return true;
  });
}

CSettingsValue::CSettingsValue(const std::list<std::string> &strings)
    : data(nullptr), size(0), type(TypeMultiString) {
  SettingsGuard([&] {
    setMulti(std::vector<std::string>(strings.begin(), strings.end()));
    return true;
  });
}

CSettingsValue::CSettingsValue(const std::vector<std::string> &strings)
    : data(nullptr), size(0), type(TypeMultiString) {
  setMulti(strings);
}

CSettingsValue::CSettingsValue(const CSettingsValue &other)
    : data(nullptr), size(0), type(other.type) {
  if (other.data && Allocate(other.size)) std::memcpy(data, other.data, other.size);
}

// Without the self test, Clear would free the block that is about to be copied. The type is taken
// over even when there is no block to copy.
CSettingsValue &CSettingsValue::operator=(const CSettingsValue &other) {
  if (this != &other) {
    Clear();
    type = other.type;
    if (other.data && Allocate(other.size)) std::memcpy(data, other.data, other.size);
  }
  return *this;
}

CSettingsValue::~CSettingsValue() { Clear(); }

// Replaces the block without keeping its contents and leaves the type alone. A request for 0 bytes
// makes one byte and sets size to 1, so a non-null data always means success; a caller that needs
// an empty value sets size to 0 afterwards.
bool CSettingsValue::Allocate(DWORD n) {
  std::free(data);
  data = std::malloc(n ? n : 1);
  size = data ? (n ? n : 1) : 0;
  return data != nullptr;
}

// The type stays as it was, so a cleared value is recognised by its null data, not by TypeNone.
void CSettingsValue::Clear() {
  std::free(data);
  data = nullptr;
  size = 0;
}

void CSettingsValue::setMulti(const std::vector<std::string> &strings) {
  // Each string and its zero, then one more zero; an empty list is two zeros.
  // Out of memory, the value holds no block.
  size_t n = 1;
  // Lengths are taken up to the first zero, not from size(), because a zero inside a string would
  // end it for a reader anyway. For "a" and "bc" n is 1 + 2 + 3 = 6.
  for (const std::string &s : strings) n += std::strlen(s.c_str()) + 1;
  if (n == 1) n = 2;
  if (n > 0xFFFFFFFFu || !Allocate(static_cast<DWORD>(n))) {
    Clear();
    return;
  }
  char *p = static_cast<char *>(data);
  for (const std::string &s : strings) {
    size_t len = std::strlen(s.c_str());
    std::memcpy(p, s.c_str(), len + 1);
    p += len + 1;
  }
  // Fills what is left: one byte after a list with entries, two for an empty list.
  std::memset(p, 0, static_cast<char *>(data) + n - p);
}

// Appends to out and may leave it partly filled on failure. The callers therefore pass a fresh
// vector and touch their own list only after success.
bool CSettingsValue::multi(std::vector<std::string> &out) const {
  if (type != TypeMultiString || !data) return false;
  return SettingsGuard([&] {
    const char *p = static_cast<const char *>(data);
    size_t pos = 0;
    while (pos < size) {
      // Never looks past the block, so data without its closing zeros is still read: the four
      // bytes of "a", zero, "bc" give both strings, after which pos is 5 and the loop ends.
      size_t len = strnlen(p + pos, size - pos);
      // An empty string marks the end of the list, so entries after one are not returned.
      if (len == 0) break;
      out.emplace_back(p + pos, len);
      pos += len + 1;
    }
    return true;
  });
}

bool CSettingsValue::GetDWORD(DWORD &value) const {
  // A block shorter than a DWORD (a damaged registry value) is no DWORD.
  if (type != TypeDWORD || !data || size < sizeof(DWORD)) return false;
  // A longer block is accepted and its first four bytes are used.
  std::memcpy(&value, data, sizeof value);
  return true;
}

bool CSettingsValue::GetString(CString &value) const {
  return SettingsGuard([&] {
    std::string s;
    if (!GetString(s)) return false;
    value = s.c_str();
    return true;
  });
}

// The text ends at the first zero or at the end of the block, since a string from the registry may
// lack its zero. A value of another type leaves the caller's string unchanged.
bool CSettingsValue::GetString(std::string &value) const {
  if (type != TypeString || !data) return false;
  return SettingsGuard([&] {
    const char *p = static_cast<const char *>(data);
    value.assign(p, strnlen(p, size));
    return true;
  });
}

// The caller must know the exact size; no part of a value is ever copied. With size 0 neither
// pointer is needed.
bool CSettingsValue::GetBinary(void *buffer, DWORD bufferSize) const {
  if (type != TypeBinary || bufferSize != size || (size > 0 && (!buffer || !data))) return false;
  if (size > 0) std::memcpy(buffer, data, size);
  return true;
}

bool CSettingsValue::GetMultiString(CStringList &strings) const {
  std::vector<std::string> v;
  if (!multi(v)) return false;
  return SettingsGuard([&] {
    strings.RemoveAll();
    for (const std::string &s : v) strings.AddTail(s.c_str());
    return true;
  });
}

bool CSettingsValue::GetMultiString(std::list<std::string> &strings) const {
  std::vector<std::string> v;
  if (!multi(v)) return false;
  return SettingsGuard([&] {
    strings.assign(v.begin(), v.end());
    return true;
  });
}

bool CSettingsValue::GetMultiString(std::vector<std::string> &strings) const {
  std::vector<std::string> v;
  if (!multi(v)) return false;
  strings = std::move(v);
  return true;
}

// ---- CSettingsVisitor ---------------------------------------------------

CSettingsVisitor::~CSettingsVisitor() = default;
// Returning false ends the walk, so a visitor must override the method for whatever it asks to
// have enumerated.
bool CSettingsVisitor::VisitValue(const char *, const char *, const CSettingsValue &, int) {
  return false;
}
bool CSettingsVisitor::VisitKey(const char *, const char *, int) { return false; }

// ---- CSettingsKey -------------------------------------------------------

CSettingsKey::CSettingsKey(CSettingsKey *p) : refCount(1), parent(p) {
  if (parent) parent->RefObjectAddRef();
}

CSettingsKey::~CSettingsKey() {
  // If this was the parent's last reference it is deleted too, and so on up the chain.
  if (parent) parent->Release();
  parent = nullptr;
}

void CSettingsKey::RefObjectAddRef() { refCount++; }

void CSettingsKey::Release() {
  // The key may be gone after this call, so the caller must not use it again.
  if (--refCount == 0) delete this;
}

// The parent's counts replace the own ones; they are not added up. An own key that is present but
// empty falls back as well.
bool CSettingsKey::HasContent(const char *path, int &subKeys, int &values) {
  if (OwnHasContent(path, subKeys, values)) return true;
  return parent ? parent->OwnHasContent(path, subKeys, values) : false;
}

bool CSettingsKey::HasOwnContent(const char *path, int &subKeys, int &values) {
  return OwnHasContent(path, subKeys, values);
}

bool CSettingsKey::GetMultiString(const char *path, const char *name, CStringList &strings) {
  if (OwnGetMultiString(path, name, strings)) return true;
  return parent ? parent->OwnGetMultiString(path, name, strings) : false;
}

bool CSettingsKey::GetMultiString(const char *path, const char *name,
                                  std::list<std::string> &strings) {
  if (OwnGetMultiString(path, name, strings)) return true;
  return parent ? parent->OwnGetMultiString(path, name, strings) : false;
}

bool CSettingsKey::GetMultiString(const char *path, const char *name,
                                  std::vector<std::string> &strings) {
  if (OwnGetMultiString(path, name, strings)) return true;
  return parent ? parent->OwnGetMultiString(path, name, strings) : false;
}

// An own value of the wrong type counts as missing: if a number is stored where a string is
// wanted, the parent's string is returned.
bool CSettingsKey::GetString(const char *path, const char *name, CString &value) {
  if (OwnGetString(path, name, value)) return true;
  return parent ? parent->OwnGetString(path, name, value) : false;
}

bool CSettingsKey::GetString(const char *path, const char *name, std::string &value) {
  if (OwnGetString(path, name, value)) return true;
  return parent ? parent->OwnGetString(path, name, value) : false;
}

bool CSettingsKey::GetBinary(const char *path, const char *name, void *buffer, DWORD size) {
  if (OwnGetBinary(path, name, buffer, size)) return true;
  return parent ? parent->OwnGetBinary(path, name, buffer, size) : false;
}

// Any number but 0 is true. When nothing is found, value keeps what the caller put in it, so a
// default can be set beforehand.
bool CSettingsKey::GetBool(const char *path, const char *name, bool &value) {
  DWORD d;
  if (!GetDWORD(path, name, d)) return false;
  value = d != 0;
  return true;
}

bool CSettingsKey::GetInt(const char *path, const char *name, int &value) {
  DWORD d;
  if (!GetDWORD(path, name, d)) return false;
  // Undoes the cast in SetInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
  value = static_cast<int>(d);
  return true;
}

bool CSettingsKey::GetDWORD(const char *path, const char *name, DWORD &value) {
  if (OwnGetDWORD(path, name, value)) return true;
  return parent ? parent->OwnGetDWORD(path, name, value) : false;
}

bool CSettingsKey::GetValue(const char *path, const char *name, CSettingsValue &value) {
  if (OwnGetValue(path, name, value)) return true;
  return parent ? parent->OwnGetValue(path, name, value) : false;
}

// Passed on as a C string, so text after a zero inside value is not stored.
bool CSettingsKey::SetString(const char *path, const char *name, const std::string &value) {
  return SetString(path, name, value.c_str());
}

bool CSettingsKey::SetBool(const char *path, const char *name, bool value) {
  return SetDWORD(path, name, value ? 1 : 0);
}

bool CSettingsKey::SetInt(const char *path, const char *name, int value) {
  return SetDWORD(path, name, static_cast<DWORD>(value));
}

namespace {

// Writes each visited value to the same path and name in the target. The target is not counted, as
// the visitor lives only during CopyFrom.
class CopyVisitor : public CSettingsVisitor {
 public:
  explicit CopyVisitor(CSettingsKey *target) : m_target(target) {}
  bool VisitValue(const char *path, const char *name, const CSettingsValue &value, int) override {
    // A failed write returns false and so stops the walk; values copied before it stay in the
    // target.
    return m_target->SetValue(path, name, value);
  }
  // Returns true just to keep the walk going. No key is created here, so a source key without
  // values leaves no trace in the target.
  bool VisitKey(const char *, const char *, int) override { return true; }

 private:
  CSettingsKey *m_target;
};

}  // namespace

// Other flags are masked out before the source sees them. Only SETTINGS_ENUM_VALUES makes anything
// be copied, as the visitor does nothing with keys.
bool CSettingsKey::CopyFrom(CSettingsKey *source, const char *path, int flags) {
  if (!source) return false;
  CopyVisitor visitor(this);
  return source->Enumerate(visitor, path, flags & (SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS));
}

// ---- CSettingsKeyPtr ----------------------------------------------------

CSettingsKeyPtr::CSettingsKeyPtr(const CSettingsKeyPtr &other) : m_key(other.m_key) {
  if (m_key) m_key->RefObjectAddRef();
}

CSettingsKeyPtr &CSettingsKeyPtr::operator=(const CSettingsKeyPtr &other) {
  // The new reference is taken before the old one is given up. In the other order, assigning a
  // pointer to itself could delete the key it is meant to keep.
  if (other.m_key) other.m_key->RefObjectAddRef();
  Release();
  m_key = other.m_key;
  return *this;
}

// Takes over the caller's reference without adding one, which suits a newly created key whose
// count is already 1.
void CSettingsKeyPtr::Attach(CSettingsKey *key) {
  Release();
  m_key = key;
}

void CSettingsKeyPtr::Release() {
  if (m_key) m_key->Release();
  // Set to null so that a further Release does not give the reference back twice.
  m_key = nullptr;
}
