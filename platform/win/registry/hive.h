// Inside the registry: the key tree of a hive and the .reg text that both
// the hive files and the export and import use. Not for callers outside
// platform/win/registry (tests excepted).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace qyreg {

// Registry names compare with ASCII letters folded.
int nameCompare(const std::string &a, const std::string &b);
inline bool nameEqual(const std::string &a, const std::string &b) { return nameCompare(a, b) == 0; }

struct Value {
  std::string name;
  DWORD type = 0;
  std::string data;
};

struct Key {
  std::string name;
  std::vector<Value> values;                  // in the order first set
  std::vector<std::unique_ptr<Key>> subkeys;  // sorted by nameCompare

  Key *child(const std::string &name) const;
  Key *addChild(const std::string &name);
  bool removeChild(const std::string &name);
  const Value *value(const std::string &name) const;
  void setValue(const std::string &name, DWORD type, const std::string &data);
  bool removeValue(const std::string &name);
  void clear();
  std::unique_ptr<Key> clone() const;
};

// Backslash-separated path; empty components are skipped.
std::vector<std::string> splitPath(const char *path);

// One step of a .reg file.
struct RegOp {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind = CreateKey;
  std::string root;  // canonical root name, e.g. "HKEY_CURRENT_USER"
  std::vector<std::string> path;
  std::string name;
  DWORD type = 0;
  std::string data;
};

// Parses a .reg file's bytes. On failure the ops read before the faulty
// line stay in `ops` and `error` says what and where.
bool parseReg(const std::string &bytes, std::vector<RegOp> &ops, std::string *error);
// Applies ops to the tree whose root is `root`; ops are assumed to name it.
void applyOps(Key &root, const std::vector<RegOp> &ops);
// The key and its subtree as .reg text under `fullName`. `wide` writes the
// 5.00 conventions (string lists in UTF-16LE bytes, CRLF); the caller adds
// the header and, for files, the UTF-16LE encoding.
void writeRegKey(std::string &out, const std::string &fullName, const Key &key, bool wide);
// Narrow text in the ANSI code page to UTF-16LE bytes with byte-order mark.
std::string toUtf16File(const std::string &text);

// Test hook: called after the temporary hive file is written and before it
// replaces the hive (a test can end the process there).
extern void (*g_beforeReplaceHook)(void);

}  // namespace qyreg
