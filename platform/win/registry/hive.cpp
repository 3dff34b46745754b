#include "platform/win/registry/hive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/widechar.h"
#include "platform/win/registry/registry.h"

namespace qyreg {

void (*g_beforeReplaceHook)(void) = nullptr;

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) b++;
  while (e > b && isBlank(s[e - 1])) e--;
  return s.substr(b, e - b);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char *const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

bool canonicalRoot(const std::string &name, std::string &root) {
  for (const char *r : kRoots)
    if (nameEqual(name, r)) {
      root = r;
      return true;
    }
  return false;
}

// Narrow (ANSI code page) bytes to UTF-16LE bytes; invalid input becomes
// the replacement character.
std::string narrowToUtf16Bytes(const std::string &s) {
  std::string out;
  if (s.empty()) return out;
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return out;
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  for (char16_t c : w) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

bool utf16BytesToNarrow(const char *p, size_t n, std::string &out) {
  out.clear();
  if (n % 2) return false;
  if (n == 0) return true;
  std::u16string w;
  for (size_t i = 0; i < n; i += 2)
    w += static_cast<char16_t>(static_cast<unsigned char>(p[i]) |
                               (static_cast<unsigned char>(p[i + 1]) << 8));
  int m = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  if (m <= 0) return false;
  out.resize(static_cast<size_t>(m));
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), m, nullptr,
                      nullptr);
  return true;
}

void appendEscaped(std::string &out, const std::string &s) {
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
}

// A string value goes out as quoted text only when it reads back the same:
// one terminator at its end, no other zero and no line-breaking characters.
bool quotable(const std::string &data, bool wide) {
  if (data.empty() || data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < data.size(); i++) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 && c != '\t') return false;
  }
  if (wide && data.size() > 1 &&
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, data.data(),
                          static_cast<int>(data.size() - 1), nullptr, 0) <= 0)
    return false;
  return true;
}

void appendHex(std::string &out, const std::string &bytes, const char *nl) {
  static const char digits[] = "0123456789abcdef";
  size_t lineStart = out.rfind('\n');
  size_t column = out.size() - (lineStart == std::string::npos ? 0 : lineStart + 1);
  for (size_t i = 0; i < bytes.size(); i++) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    column += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      column++;
      if (column > 76) {
        out += '\\';
        out += nl;
        out += "  ";
        column = 2;
      }
    }
  }
}

void writeValue(std::string &out, const Value &v, bool wide, const char *nl) {
  if (v.name.empty()) {
    out += '@';
  } else {
    out += '"';
    appendEscaped(out, v.name);
    out += '"';
  }
  out += '=';
  if (v.type == REG_SZ && quotable(v.data, wide)) {
    out += '"';
    appendEscaped(out, v.data.substr(0, v.data.size() - 1));
    out += '"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t d = 0;
    for (int i = 3; i >= 0; i--)
      d = (d << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out += buf;
  } else if (v.type == REG_BINARY) {
    out += "hex:";
    appendHex(out, v.data, nl);
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    appendHex(out, wide && text ? narrowToUtf16Bytes(v.data) : v.data, nl);
  }
  out += nl;
}

bool parseQuoted(const std::string &s, size_t &pos, std::string &out) {
  // s[pos] is the opening quote.
  out.clear();
  for (pos++; pos < s.size(); pos++) {
    char c = s[pos];
    if (c == '\\' && pos + 1 < s.size()) {
      out += s[++pos];
    } else if (c == '"') {
      pos++;
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

bool parseHexList(const std::string &s, std::string &out) {
  out.clear();
  if (trim(s).empty()) return true;
  std::vector<std::string> items;
  size_t pos = 0;
  for (;;) {
    size_t comma = s.find(',', pos);
    items.push_back(
        trim(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // A trailing comma leaves one empty last item.
  if (items.size() > 1 && items.back().empty()) items.pop_back();
  for (const std::string &tok : items) {
    if (tok.empty() || tok.size() > 2) return false;
    int v = 0;
    for (char c : tok) {
      int d = hexDigit(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
  }
  return true;
}

}  // namespace

int nameCompare(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(fold(a[i]));
    unsigned char y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

Key *Key::child(const std::string &n) const {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                             [](const std::unique_ptr<Key> &k, const std::string &s) {
                               return nameCompare(k->name, s) < 0;
                             });
  return (it != subkeys.end() && nameEqual((*it)->name, n)) ? it->get() : nullptr;
}

Key *Key::addChild(const std::string &n) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                             [](const std::unique_ptr<Key> &k, const std::string &s) {
                               return nameCompare(k->name, s) < 0;
                             });
  if (it != subkeys.end() && nameEqual((*it)->name, n)) return it->get();
  auto k = std::make_unique<Key>();
  k->name = n;
  return subkeys.insert(it, std::move(k))->get();
}

bool Key::removeChild(const std::string &n) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it)
    if (nameEqual((*it)->name, n)) {
      subkeys.erase(it);
      return true;
    }
  return false;
}

const Value *Key::value(const std::string &n) const {
  for (const Value &v : values)
    if (nameEqual(v.name, n)) return &v;
  return nullptr;
}

void Key::setValue(const std::string &n, DWORD type, const std::string &data) {
  for (Value &v : values)
    if (nameEqual(v.name, n)) {
      v.type = type;
      v.data = data;
      return;
    }
  values.push_back(Value{n, type, data});
}

bool Key::removeValue(const std::string &n) {
  for (auto it = values.begin(); it != values.end(); ++it)
    if (nameEqual(it->name, n)) {
      values.erase(it);
      return true;
    }
  return false;
}

void Key::clear() {
  values.clear();
  subkeys.clear();
}

std::unique_ptr<Key> Key::clone() const {
  auto k = std::make_unique<Key>();
  k->name = name;
  k->values = values;
  k->subkeys.reserve(subkeys.size());
  for (const auto &s : subkeys) k->subkeys.push_back(s->clone());
  return k;
}

std::vector<std::string> splitPath(const char *path) {
  std::vector<std::string> parts;
  if (!path) return parts;
  std::string cur;
  for (const char *p = path;; p++) {
    if (*p == '\\' || *p == 0) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  return parts;
}

void writeRegKey(std::string &out, const std::string &fullName, const Key &key, bool wide) {
  const char *nl = wide ? "\r\n" : "\n";
  out += '[';
  out += fullName;
  out += ']';
  out += nl;
  for (const Value &v : key.values) writeValue(out, v, wide, nl);
  out += nl;
  for (const auto &s : key.subkeys) writeRegKey(out, fullName + "\\" + s->name, *s, wide);
}

std::string toUtf16File(const std::string &text) {
  return std::string("\xFF\xFE", 2) + narrowToUtf16Bytes(text);
}

bool parseReg(const std::string &bytes, std::vector<RegOp> &ops, std::string *error) {
  auto fail = [&](size_t line, const char *what) {
    if (error) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "line %zu: %s", line, what);
      *error = buf;
    }
    return false;
  };

  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (!utf16BytesToNarrow(bytes.data() + 2, bytes.size() - 2, text))
      return fail(0, "bad UTF-16 text");
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
  } else {
    text = bytes;
  }

  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= text.size();) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, eol - pos));
    pos = eol + 1;
  }

  size_t i = 0;
  while (i < lines.size() && trim(lines[i]).empty()) i++;
  if (i == lines.size()) return fail(1, "empty file");
  std::string header = trim(lines[i]);
  bool wide;
  if (header == "Windows Registry Editor Version 5.00")
    wide = true;
  else if (header == "REGEDIT4")
    wide = false;
  else
    return fail(i + 1, "not a registry file");

  bool haveKey = false, keyDeleted = false;
  std::string root;
  std::vector<std::string> path;
  for (i++; i < lines.size(); i++) {
    size_t lineNo = i + 1;
    std::string line = trim(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close == std::string::npos || close < 1) return fail(lineNo, "unterminated key name");
      std::string name = line.substr(1, close - 1);
      bool del = !name.empty() && name[0] == '-';
      if (del) name.erase(0, 1);
      std::vector<std::string> parts = splitPath(name.c_str());
      if (parts.empty() || !canonicalRoot(parts[0], root)) return fail(lineNo, "unknown root key");
      parts.erase(parts.begin());
      for (const std::string &p : parts)
        if (p.size() > 255) return fail(lineNo, "key name too long");
      path = parts;
      haveKey = true;
      keyDeleted = del;
      RegOp op;
      op.kind = del ? RegOp::DeleteKey : RegOp::CreateKey;
      op.root = root;
      op.path = path;
      ops.push_back(std::move(op));
      continue;
    }
    if (!haveKey) return fail(lineNo, "value outside a key");

    RegOp op;
    op.root = root;
    op.path = path;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      if (!parseQuoted(line, pos, op.name)) return fail(lineNo, "unterminated value name");
    } else {
      return fail(lineNo, "unrecognised line");
    }
    while (pos < line.size() && isBlank(line[pos])) pos++;
    if (pos >= line.size() || line[pos] != '=') return fail(lineNo, "missing '='");
    std::string data = trim(line.substr(pos + 1));

    if (data == "-") {
      op.kind = RegOp::DeleteValue;
    } else if (!data.empty() && data[0] == '"') {
      size_t p = 0;
      std::string s;
      if (!parseQuoted(data, p, s) || !trim(data.substr(p)).empty())
        return fail(lineNo, "bad string value");
      op.kind = RegOp::SetValue;
      op.type = REG_SZ;
      op.data = s;
      op.data += '\0';
    } else if (data.compare(0, 6, "dword:") == 0) {
      std::string digits = trim(data.substr(6));
      if (digits.empty() || digits.size() > 8) return fail(lineNo, "bad dword value");
      uint32_t d = 0;
      for (char c : digits) {
        int h = hexDigit(c);
        if (h < 0) return fail(lineNo, "bad dword value");
        d = d * 16 + static_cast<uint32_t>(h);
      }
      op.kind = RegOp::SetValue;
      op.type = REG_DWORD;
      for (int b = 0; b < 4; b++) op.data += static_cast<char>((d >> (8 * b)) & 0xFF);
    } else if (data.compare(0, 3, "hex") == 0) {
      // Hex lists may continue over lines ending with a backslash.
      while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
        data.pop_back();
        data += trim(lines[++i]);
      }
      size_t colon = data.find(':');
      if (colon == std::string::npos) return fail(lineNo, "bad hex value");
      std::string kind = data.substr(0, colon);
      DWORD type = REG_BINARY;
      if (kind != "hex") {
        if (kind.size() < 6 || kind.compare(0, 4, "hex(") != 0 || kind.back() != ')')
          return fail(lineNo, "bad hex type");
        std::string t = kind.substr(4, kind.size() - 5);
        if (t.empty() || t.size() > 8) return fail(lineNo, "bad hex type");
        type = 0;
        for (char c : t) {
          int h = hexDigit(c);
          if (h < 0) return fail(lineNo, "bad hex type");
          type = type * 16 + static_cast<DWORD>(h);
        }
      }
      std::string raw;
      if (!parseHexList(data.substr(colon + 1), raw)) return fail(lineNo, "bad hex data");
      if (wide && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        if (!utf16BytesToNarrow(raw.data(), raw.size(), op.data))
          return fail(lineNo, "bad UTF-16 string data");
      } else {
        op.data = raw;
      }
      op.kind = RegOp::SetValue;
      op.type = type;
    } else {
      return fail(lineNo, "unrecognised value");
    }
    // Values under a deleted key are ignored, as the registry editor does.
    if (!keyDeleted) ops.push_back(std::move(op));
  }
  return true;
}

void applyOps(Key &root, const std::vector<RegOp> &ops) {
  for (const RegOp &op : ops) {
    Key *k = &root;
    switch (op.kind) {
      case RegOp::CreateKey:
      case RegOp::SetValue:
        for (const std::string &p : op.path) k = k->addChild(p);
        if (op.kind == RegOp::SetValue) k->setValue(op.name, op.type, op.data);
        break;
      case RegOp::DeleteKey:
        if (op.path.empty()) {
          k->clear();
          break;
        }
        for (size_t j = 0; k && j + 1 < op.path.size(); j++) k = k->child(op.path[j]);
        if (k) k->removeChild(op.path.back());
        break;
      case RegOp::DeleteValue:
        for (size_t j = 0; k && j < op.path.size(); j++) k = k->child(op.path[j]);
        if (k) k->removeValue(op.name);
        break;
    }
  }
}

}  // namespace qyreg
