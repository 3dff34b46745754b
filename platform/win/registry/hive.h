// Inside the registry: the key tree of a hive, the hive file's text and the
// .reg text of export and import. Not for callers outside
// platform/win/registry (tests excepted).
//
// Every walk over a tree is iterative and every look-up by name is
// logarithmic, so neither a deep nor a wide tree from a file can exhaust the
// stack or make loading quadratic. A tree is not thread-safe: the registry's
// lock guards every one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace qyreg {

// Levels of keys below a root, as Windows allows.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// Registry names compare with ASCII letters folded.
int nameCompare(std::string_view a, std::string_view b);
inline bool nameEqual(std::string_view a, std::string_view b) { return nameCompare(a, b) == 0; }
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return nameCompare(a, b) < 0; }
};

// A key or value name as the registry takes it: no control character (NUL
// included), at most max bytes.
bool validName(std::string_view name, size_t max);

struct Value {
  std::string name;
  DWORD type = 0;
  std::string data;
};

class Key {
 public:
  explicit Key(std::string keyName = std::string());
  // Frees the subtree without recursing.
  ~Key();
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;

  std::string name;

  // Sub-keys, in name order. Listing them by ascending index costs constant
  // time per step.
  Key *child(std::string_view childName) const;
  // The existing sub-key of that name, or a new one.
  Key *addChild(const std::string &childName);
  bool removeChild(std::string_view childName);
  size_t subkeyCount() const { return m_children.size(); }
  Key *subkey(size_t index) const;

  // Values, in the order first set.
  const Value *value(std::string_view valueName) const;
  void setValue(const std::string &valueName, DWORD type, std::string data);
  bool removeValue(std::string_view valueName);
  size_t valueCount() const;
  const Value &valueAt(size_t index) const;

  void clear();

 private:
  using Children = std::map<std::string, std::unique_ptr<Key>, NameLess>;
  void compactValues() const;

  Children m_children;
  // Where the last listing by index stopped.
  mutable Children::const_iterator m_cursor;
  mutable size_t m_cursorIndex = 0;
  mutable bool m_cursorValid = false;
  // Removed values leave a hole until the next listing by index.
  struct Slot {
    Value value;
    bool live;
  };
  mutable std::vector<Slot> m_slots;
  mutable std::map<std::string, size_t, NameLess> m_valueIndex;
  mutable size_t m_holes = 0;
};

// Backslash-separated path; empty components are skipped.
std::vector<std::string> splitPath(const char *path);

// One step of a .reg file. A key step names its key in full; the value steps
// after it work on that key.
struct RegOp {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind = CreateKey;
  std::string root;               // key steps: canonical root name, e.g. "HKEY_CURRENT_USER"
  std::vector<std::string> path;  // key steps: the key below the root
  std::string name;               // value steps
  DWORD type = 0;
  std::string data;
};

// Parses a .reg file's bytes (REGEDIT4 or version 5.00). Nothing of a file
// that fails is usable: `ops` is emptied and `error` says what and on which
// line. A file cut short is an error: an entry not ended by a line end, a
// hex list ending in a comma or a continuation.
bool parseReg(const std::string &bytes, std::vector<RegOp> &ops, std::string *error);
// Applies the steps of root `rootName` to the tree, taking their names and
// data; steps of other roots and the values under them are skipped.
void applyOps(Key &root, std::vector<RegOp> &&ops, const std::string &rootName);
// The key and its subtree as .reg text, every key under its full name
// starting with `fullName`. `wide` writes the 5.00 conventions (strings in
// UTF-16LE bytes, CRLF); the caller adds the header and, for files, the
// UTF-16LE encoding. False when some text cannot be written exactly.
bool writeRegKey(std::string &out, const std::string &fullName, const Key &key, bool wide);
// Narrow text in the ANSI code page to a UTF-16LE file with byte-order mark.
// Bytes that are no text in the code page travel as the lone surrogates
// U+DC00 + byte, which the import turns back into the same bytes; false when
// the text would not come back exactly.
bool toUtf16File(const std::string &text, std::string &file);

// The hive file: the tree under `rootName`, each key on a line of its depth
// and own name, so that a deep tree's text grows with its size only. Lines
// end with `nl` ("\n", or "\r\n" for a file that had those).
std::string hiveText(const std::string &rootName, const Key &root, const char *nl = "\n");
// Reads a hive file (this text, or a REGEDIT4 file of earlier versions) into
// `root`, which is emptied first. On failure the keys and values read before
// the faulty line stay in `root`.
bool parseHive(const std::string &bytes, const std::string &rootName, Key &root,
               std::string *error);

// Test hook: called after the temporary hive file is written and before it
// replaces the hive (a test can end the process there).
extern void (*g_beforeReplaceHook)(void);

}  // namespace qyreg
