/*
 * Keeps a registry tree in memory and reads and writes it as text, either as .reg files or as hive
 * files. A .reg file is decoded, split by LineReader and turned into RegOp steps, which applyOps
 * then plays onto a Key tree; a hive in the current format is read straight into the tree. Both
 * formats share parseValue for reading and writeKeyBody for writing, so a change to value syntax
 * touches both. Text is narrow inside the program and becomes UTF-16 only for version 5.00 files.
 */
#include "platform/win/registry/hive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/widechar.h"
#include "platform/win/registry/registry.h"

namespace qyreg {

void (*g_beforeReplaceHook)(void) = nullptr;

namespace {

using ascii::fold;
using ascii::hexDigit;
using ascii::isBlank;
using ascii::trim;

// The header line, not the byte order mark, decides whether string data in hex lists is read as
// UTF-16 or as narrow bytes.
const char kRegedit4[] = "REGEDIT4";
const char kRegedit5[] = "Windows Registry Editor Version 5.00";
const char kHiveHeader[] = "REGHIVE2";

const char *const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// Hands back the spelling from the table, since applyOps compares root names exactly: "hkey_users"
// becomes "HKEY_USERS".
bool canonicalRoot(std::string_view name, std::string &root) {
  for (const char *r : kRoots)
    if (nameEqual(name, r)) {
      root = r;
      return true;
    }
  return false;
}

// ---- Exact text conversion ----------------------------------------------
//
// Narrow text is in the ANSI code page, .reg files of version 5.00 in
// UTF-16. A byte that is no text in the code page becomes the lone low
// surrogate U+DC00 + byte, and such a unit (one not completing a pair)
// becomes that byte again, so every narrow text survives the round trip.

constexpr char16_t kByteEscape = 0xDC00;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
// p must be the start of the whole text, because the unit before i is looked at. DC81 alone stands
// for byte 0x81, but after D83D it is the second half of a character.
bool isEscapeUnit(const char16_t *p, size_t i) {
  return p[i] >= kByteEscape && p[i] <= (kByteEscape | 0xFF) &&
         !(i > 0 && isHighSurrogate(p[i - 1]));
}

bool anyEscapeUnit(const std::u16string &units) {
  for (size_t i = 0; i < units.size(); i++)
    if (isEscapeUnit(units.data(), i)) return true;
  return false;
}

// Units of a narrow piece that converts strictly and back to the same bytes.
bool exactUnits(const char *s, size_t n, std::u16string &out) {
  // Also fails for an empty piece, which the conversion call rejects. out is appended to only
  // after the round trip has succeeded, so a caller can fall back without undoing anything.
  int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s, static_cast<int>(n), nullptr, 0);
  if (count <= 0) return false;
  std::u16string units(static_cast<size_t>(count), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s, static_cast<int>(n), units.data(),
                          count) != count ||
      anyEscapeUnit(units))
    return false;
  int back = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
  if (back != static_cast<int>(n)) return false;
  std::string bytes(n, '\0');
  if (WideCharToMultiByte(CP_ACP, 0, units.data(), count, bytes.data(), back, nullptr, nullptr) !=
          back ||
      bytes.compare(0, n, s, n) != 0)
    return false;
  out += units;
  return true;
}

void narrowToUnits(std::string_view s, std::u16string &out) {
  // An empty text counts as ASCII and so never reaches exactUnits, which would refuse it.
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii || exactUnits(s.data(), s.size(), out)) {
    // exactUnits has already appended its units, so only the ASCII case is left to copy.
    if (ascii) out.append(s.begin(), s.end());
    return;
  }
  // Character by character; what does not come back exactly is escaped.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      i++;
      continue;
    }
    // Where byte 0x81 is no character of the code page, 41 81 becomes 0041 DC81: the ASCII byte is
    // copied, the other one escaped.
    int len = CharLengthACP(s.data() + i, s.size() - i);
    if (len > 0 && exactUnits(s.data() + i, static_cast<size_t>(len), out)) {
      i += static_cast<size_t>(len);
      continue;
    }
    out += static_cast<char16_t>(kByteEscape | c);
    i++;
  }
}

bool unitsToNarrow(const char16_t *p, size_t n, std::string &out) {
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i++]);
      continue;
    }
    if (isEscapeUnit(p, i)) {
      out += static_cast<char>(p[i++] & 0xFF);
      continue;
    }
    // A run of units from 0x80 up is converted in one piece, which keeps surrogate pairs together.
    // Characters the code page lacks are replaced without an error, so a caller that must not lose
    // text has to compare, as narrowToUtf16Bytes does.
    size_t start = i;
    while (i < n && p[i] >= 0x80 && !isEscapeUnit(p, i)) i++;
    int count = static_cast<int>(i - start);
    int m = WideCharToMultiByte(CP_ACP, 0, p + start, count, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return false;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(m));
    if (WideCharToMultiByte(CP_ACP, 0, p + start, count, out.data() + at, m, nullptr, nullptr) != m)
      return false;
  }
  return true;
}

// UTF-16LE bytes of narrow text, or false when they would not read back as
// the same text.
bool narrowToUtf16Bytes(std::string_view s, std::string &out) {
  std::u16string units;
  narrowToUnits(s, units);
  std::string back;
  if (!unitsToNarrow(units.data(), units.size(), back) || back != s) return false;
  // Appends rather than replaces: toUtf16File has already put the byte order mark into out.
  out.reserve(out.size() + units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return true;
}

bool utf16BytesToNarrow(const char *p, size_t n, std::string &out) {
  out.clear();
  // An odd number of bytes cannot be UTF-16. After a later failure out may hold part of the text.
  if (n % 2) return false;
  std::u16string units(n / 2, u'\0');
  for (size_t i = 0; i < units.size(); i++)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(p[2 * i]) |
                                     (static_cast<unsigned char>(p[2 * i + 1]) << 8));
  return unitsToNarrow(units.data(), units.size(), out);
}

// ---- Writing ------------------------------------------------------------

void appendEscaped(std::string &out, std::string_view s) {
  // parseQuoted undoes this by taking the character after a backslash as it is.
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
}

// A string value goes out as quoted text only when it reads back the same:
// one terminator at its end, no other zero, no line-breaking characters,
// and in a UTF-16 file only text of the code page.
bool quotable(const std::string &data, bool wide) {
  // parseValue adds exactly one terminator to quoted text, so data without one must go out as hex:
  // the single byte 61 of type REG_SZ becomes hex(1):61.
  if (data.empty() || data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < data.size(); i++) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 && c != '\t') return false;
  }
  bool ascii = std::all_of(data.begin(), data.end(), [](char c) { return (c & 0x80) == 0; });
  std::u16string units;
  return !wide || ascii || exactUnits(data.data(), data.size() - 1, units);
}

void appendHex(std::string &out, std::string_view bytes, size_t column, const char *nl) {
  static const char digits[] = "0123456789abcdef";
  // column is where the list starts on its line. Continuation lines start at 2 and each byte with
  // its comma takes 3, so 25 bytes bring the column to 77 and cause a break. The last byte gets no
  // comma, as parseHexList refuses a list that ends in one.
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

bool writeValue(std::string &out, const Value &v, bool wide, const char *nl) {
  size_t lineStart = out.size();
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
    appendEscaped(out, std::string_view(v.data).substr(0, v.data.size() - 1));
    out += '"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // Data is stored low byte first, so the loop runs from byte 3 down: 78 56 34 12 gives
    // dword:12345678. A REG_DWORD of another length falls through to the hex form and keeps its
    // bytes.
    uint32_t d = 0;
    for (int i = 3; i >= 0; i--)
      d = (d << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out += buf;
  } else {
    char buf[24];
    if (v.type == REG_BINARY)
      std::snprintf(buf, sizeof buf, "hex:");
    else
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    // The name and type already take up room, so the first line holds fewer bytes than the ones
    // after it.
    size_t column = out.size() - lineStart;
    if (wide && text) {
      std::string bytes;
      // The one way this function fails: text that would not survive UTF-16 stops the export
      // instead of being altered.
      if (!narrowToUtf16Bytes(v.data, bytes)) return false;
      appendHex(out, bytes, column, nl);
    } else {
      appendHex(out, v.data, column, nl);
    }
  }
  out += nl;
  return true;
}

bool writeKeyBody(std::string &out, const Key &key, bool wide, const char *nl) {
  for (size_t i = 0; i < key.valueCount(); i++)
    if (!writeValue(out, key.valueAt(i), wide, nl)) return false;
  // The blank line separates this key from the next one.
  out += nl;
  return true;
}

// Depth-first over a tree without recursion: visit(key, depth) for the key
// and every key below it, parents before children, children in name order.
template <class Visit>
bool forEachKey(const Key &top, Visit &&visit) {
  // next is the index of the child to visit when the walk comes back to this key.
  struct Frame {
    const Key *key;
    size_t next;
  };
  if (!visit(top, size_t{0})) return false;
  std::vector<Frame> stack{{&top, 0}};
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.next == f.key->subkeyCount()) {
      stack.pop_back();
      continue;
    }
    // f refers into the stack, so next is advanced here and f is not used after push_back, which
    // may move the frames. Indexes rise by one, which suits the cursor in Key::subkey.
    const Key *child = f.key->subkey(f.next++);
    // With just the top key on the stack its size is 1, which is the depth of the child.
    if (!visit(*child, stack.size())) return false;
    stack.push_back({child, 0});
  }
  return true;
}

// ---- Parsing ------------------------------------------------------------

struct Failure {
  std::string *error;
  // Returns false so that a parser can report and leave in one statement. A null error pointer
  // drops the message.
  bool operator()(size_t line, const char *what) const {
    if (error) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "line %zu: %s", line, what);
      *error = buf;
    }
    return false;
  }
};

// The physical lines of a text; `ended` says whether the last one handed
// out had its line end.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : m_text(text) {}
  bool next(std::string_view &line) {
    // eol + 1 can be one past the size after an unended last line, hence >= here. The views point
    // into the text, which must outlive them, and a '\r' stays in the line for the caller to trim.
    if (m_pos >= m_text.size()) return false;
    size_t eol = m_text.find('\n', m_pos);
    m_ended = eol != std::string_view::npos;
    if (!m_ended) eol = m_text.size();
    line = m_text.substr(m_pos, eol - m_pos);
    m_pos = eol + 1;
    m_lineNo++;
    return true;
  }
  bool ended() const { return m_ended; }
  size_t lineNo() const { return m_lineNo; }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
  size_t m_lineNo = 0;
  // Lets a caller tell a complete last line from one where the file was cut, since both look alike
  // in the returned view.
  bool m_ended = true;
};

// The file's text in the narrow code page, whatever its encoding mark.
bool decodeFile(const std::string &bytes, std::string &text, const Failure &fail) {
  // The mark itself is cut off, as it would otherwise stick to the header line and spoil the
  // comparison.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (!utf16BytesToNarrow(bytes.data() + 2, bytes.size() - 2, text))
      return fail(0, "bad UTF-16 text");
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
  } else {
    text = bytes;
  }
  return true;
}

// The first line that is not blank.
bool readHeader(LineReader &lines, std::string_view &header) {
  std::string_view line;
  while (lines.next(line)) {
    header = trim(line);
    if (!header.empty()) return true;
  }
  return false;
}

bool parseQuoted(std::string_view s, size_t &pos, std::string &out) {
  // s[pos] is the opening quote.
  out.clear();
  for (pos++; pos < s.size(); pos++) {
    char c = s[pos];
    // A backslash takes the next character literally, so \" gives a quote and \n gives the letter
    // n. On success pos is just past the closing quote, where the caller goes on.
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

// Comma-separated bytes of one or two hexadecimal digits. A list that ends
// in a comma was cut short.
bool parseHexList(std::string_view s, std::string &out) {
  out.clear();
  s = trim(s);
  // An empty list is valid and means a value with no data, as written for an empty REG_BINARY.
  if (s.empty()) return true;
  size_t pos = 0;
  for (;;) {
    size_t comma = s.find(',', pos);
    std::string_view tok =
        trim(s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // "1, 0a" gives the bytes 01 0A, as blanks around a token are trimmed. After a trailing comma
    // the token is empty and the list is refused.
    if (tok.empty() || tok.size() > 2) return false;
    int v = 0;
    for (char c : tok) {
      int d = hexDigit(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

// One value line (`line`, trimmed, not blank) and, for hex data, the
// continuation lines after it.
bool parseValue(std::string_view line, LineReader &lines, bool wide, RegOp &op,
                const Failure &fail) {
  // Kept because continuation lines advance the reader; most errors then name the line where the
  // entry began. line must not be empty, as its first character is read at once.
  size_t lineNo = lines.lineNo();
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
    op.name.clear();
  } else if (line[0] == '"') {
    if (!parseQuoted(line, pos, op.name)) return fail(lineNo, "unterminated value name");
    if (op.name.find('\0') != std::string::npos) return fail(lineNo, "NUL in a value name");
    if (!validName(op.name, kMaxValueName)) return fail(lineNo, "bad value name");
  } else {
    return fail(lineNo, "unrecognised line");
  }
  while (pos < line.size() && isBlank(line[pos])) pos++;
  if (pos >= line.size() || line[pos] != '=') return fail(lineNo, "missing '='");
  std::string_view data = trim(line.substr(pos + 1));

  if (data == "-") {
    op.kind = RegOp::DeleteValue;
    return true;
  }
  op.kind = RegOp::SetValue;
  op.data.clear();
  if (!data.empty() && data[0] == '"') {
    size_t p = 0;
    std::string s;
    // Apart from blanks, nothing may follow the closing quote.
    if (!parseQuoted(data, p, s) || !trim(data.substr(p)).empty())
      return fail(lineNo, "bad string value");
    op.type = REG_SZ;
    op.data = std::move(s);
    // The stored form includes the terminator, which quotable looks for when the value is written
    // again.
    op.data += '\0';
    return true;
  }
  if (data.substr(0, 6) == "dword:") {
    std::string_view digits = trim(data.substr(6));
    // Eight hexadecimal digits fill 32 bits, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 8) return fail(lineNo, "bad dword value");
    uint32_t d = 0;
    for (char c : digits) {
      int h = hexDigit(c);
      if (h < 0) return fail(lineNo, "bad dword value");
      d = d * 16 + static_cast<uint32_t>(h);
    }
    op.type = REG_DWORD;
    // Stored low byte first: dword:1f becomes 1F 00 00 00, the order writeValue reads back.
    for (int b = 0; b < 4; b++) op.data += static_cast<char>((d >> (8 * b)) & 0xFF);
    return true;
  }
  if (data.substr(0, 3) != "hex") return fail(lineNo, "unrecognised value");
  // Hex lists go on over lines ending with a backslash.
  std::string joined(data);
  // The backslash is dropped and the next line trimmed before joining, so "hex:01,\" and "  02"
  // become "hex:01,02". The list is collected whole before its type and bytes are parsed.
  while (!joined.empty() && joined.back() == '\\') {
    joined.pop_back();
    std::string_view more;
    if (!lines.next(more)) return fail(lineNo, "hex list cut after a continuation");
    joined += trim(more);
  }
  // Without this, a file cut inside "hex:01,02,03" could pass as the shorter but valid
  // "hex:01,02".
  if (!lines.ended()) return fail(lines.lineNo(), "entry not ended by a line end");
  size_t colon = joined.find(':');
  if (colon == std::string::npos) return fail(lineNo, "bad hex value");
  std::string_view kind = std::string_view(joined).substr(0, colon);
  DWORD type = REG_BINARY;
  if (kind != "hex") {
    // The shortest form is hex(2), six characters; the digits between the brackets are
    // hexadecimal, so hex(b) is type 11.
    if (kind.size() < 6 || kind.substr(0, 4) != "hex(" || kind.back() != ')')
      return fail(lineNo, "bad hex type");
    std::string_view t = kind.substr(4, kind.size() - 5);
    if (t.empty() || t.size() > 8) return fail(lineNo, "bad hex type");
    type = 0;
    for (char c : t) {
      int h = hexDigit(c);
      if (h < 0) return fail(lineNo, "bad hex type");
      type = type * 16 + static_cast<DWORD>(h);
    }
  }
  std::string raw;
  if (!parseHexList(std::string_view(joined).substr(colon + 1), raw))
    return fail(lineNo, "bad hex data");
  // The bytes of string types in a 5.00 file are UTF-16 and go back to narrow here; other types
  // keep their bytes as they are.
  if (wide && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
    if (!utf16BytesToNarrow(raw.data(), raw.size(), op.data))
      return fail(lineNo, "bad UTF-16 string data");
  } else {
    op.data = std::move(raw);
  }
  op.type = type;
  return true;
}

// A .reg file into steps. With keepPartial the steps before a faulty line
// stay in `ops`.
bool parseRegText(const std::string &bytes, std::vector<RegOp> &ops, std::string *error,
                  bool keepPartial) {
  ops.clear();
  Failure fail{error};
  std::string text;
  if (!decodeFile(bytes, text, fail)) return false;
  // An upper bound: a step is stored only if its entry was closed by a line end, and each one
  // takes at least a line.
  ops.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  LineReader lines(text);
  std::string_view header;
  if (!readHeader(lines, header)) return fail(1, "empty file");
  bool wide;
  if (header == kRegedit5)
    wide = true;
  else if (header == kRegedit4)
    wide = false;
  else
    return fail(lines.lineNo(), "not a registry file");

  // A value belongs to the last key line before it. Under a deleted key it is still parsed, so a
  // faulty value there fails the file even though a correct one is dropped.
  bool haveKey = false, keyDeleted = false;
  std::string_view raw;
  while (lines.next(raw)) {
    size_t lineNo = lines.lineNo();
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    bool ok = true;
    if (line[0] == '[') {
      // A line cut short could still look whole.
      if (!lines.ended()) {
        ok = fail(lineNo, "entry not ended by a line end");
      } else {
        // Looking for the last bracket allows ']' inside a key name.
        size_t close = line.rfind(']');
        std::string_view name =
            close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
        bool del = !name.empty() && name[0] == '-';
        if (del) name.remove_prefix(1);
        RegOp op;
        op.kind = del ? RegOp::DeleteKey : RegOp::CreateKey;
        // splitPath stops at a zero byte, which would quietly shorten the name; that is why name
        // itself is searched for one below.
        op.path = splitPath(std::string(name).c_str());
        if (close == std::string_view::npos || close < 1) {
          ok = fail(lineNo, "unterminated key name");
        } else if (name.find('\0') != std::string_view::npos) {
          ok = fail(lineNo, "NUL in a key name");
        } else if (op.path.empty() || !canonicalRoot(op.path[0], op.root)) {
          // The first part is the root, so it is left out of the depth and then removed; op.root
          // keeps it, and path holds what lies below.
          ok = fail(lineNo, "unknown root key");
        } else if (op.path.size() - 1 > kMaxKeyDepth) {
          ok = fail(lineNo, "key path deeper than 512 levels");
        } else {
          op.path.erase(op.path.begin());
          for (const std::string &p : op.path)
            if (!validName(p, kMaxKeyName)) ok = fail(lineNo, "bad key name");
        }
        if (ok) {
          haveKey = true;
          keyDeleted = del;
          ops.push_back(std::move(op));
        }
      }
    } else if (!haveKey) {
      ok = fail(lineNo, "value outside a key");
    } else {
      RegOp op;
      ok = parseValue(line, lines, wide, op, fail);
      if (ok && !lines.ended()) ok = fail(lines.lineNo(), "entry not ended by a line end");
      // Values under a deleted key are ignored, as the registry editor does.
      if (ok && !keyDeleted) ops.push_back(std::move(op));
    }
    if (!ok) {
      // Callers choose between all or nothing and the steps that came before the fault.
      if (!keepPartial) ops.clear();
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- Names --------------------------------------------------------------

int nameCompare(std::string_view a, std::string_view b) {
  // Bytes are compared unsigned, or those from 0x80 up would sort before ASCII where char is
  // signed. When one name is the start of the other the shorter comes first, so "ab" and "abc"
  // give -1.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(fold(a[i]));
    unsigned char y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool validName(std::string_view name, size_t max) {
  // The limit is in bytes. Control characters are refused because a line break inside a name would
  // split its line in the file; an empty name passes.
  if (name.size() > max) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// ---- Key ----------------------------------------------------------------

Key::Key(std::string keyName) : name(std::move(keyName)) {}

Key::~Key() {
  // Each key handed to the list loses its children to the list first, so no
  // destructor below this one has anything left to recurse into.
  std::vector<std::unique_ptr<Key>> doomed;
  auto take = [&doomed](Children &children) {
    for (auto &c : children) doomed.push_back(std::move(c.second));
    children.clear();
  };
  take(m_children);
  while (!doomed.empty()) {
    // The key is moved out before pop_back and before its children are added, since both change
    // the vector. It is destroyed at the end of the turn, with no children left.
    std::unique_ptr<Key> k = std::move(doomed.back());
    doomed.pop_back();
    take(k->m_children);
  }
}

Key *Key::child(std::string_view childName) const {
  auto it = m_children.find(childName);
  return it == m_children.end() ? nullptr : it->second.get();
}

Key *Key::addChild(const std::string &childName) {
  // The position found serves both as the test for an existing child and as the hint for the
  // insertion. An existing child is returned with its old spelling.
  auto it = m_children.lower_bound(childName);
  if (it != m_children.end() && nameEqual(it->first, childName)) return it->second.get();
  // A new child ahead of the cursor would shift the index that m_cursorIndex stands for.
  m_cursorValid = false;
  return m_children.emplace_hint(it, childName, std::make_unique<Key>(childName))->second.get();
}

bool Key::removeChild(std::string_view childName) {
  auto it = m_children.find(childName);
  if (it == m_children.end()) return false;
  // The cursor may point at the very child that is erased. The subtree goes with it, so pointers
  // to keys inside it become invalid.
  m_cursorValid = false;
  m_children.erase(it);
  return true;
}

Key *Key::subkey(size_t index) const {
  if (index >= m_children.size()) return nullptr;
  // Rising indexes continue from the last position: after subkey(4), subkey(5) takes one step,
  // while subkey(2) starts over. The cursor changes even in this const method, so threads sharing
  // a key need a lock just to read.
  if (!m_cursorValid || index < m_cursorIndex) {
    m_cursor = m_children.begin();
    m_cursorIndex = 0;
    m_cursorValid = true;
  }
  for (; m_cursorIndex < index; m_cursorIndex++) ++m_cursor;
  return m_cursor->second.get();
}

const Value *Key::value(std::string_view valueName) const {
  auto it = m_valueIndex.find(valueName);
  // The pointer leads into m_slots and may dangle once a value is added, removed or the slots are
  // compacted.
  return it == m_valueIndex.end() ? nullptr : &m_slots[it->second].value;
}

void Key::setValue(const std::string &valueName, DWORD type, std::string data) {
  auto it = m_valueIndex.lower_bound(valueName);
  // An existing value keeps its place and the spelling of its name; only type and data change. New
  // values go to the end, so the order of creation is kept.
  if (it != m_valueIndex.end() && nameEqual(it->first, valueName)) {
    Value &v = m_slots[it->second].value;
    v.type = type;
    v.data = std::move(data);
    return;
  }
  m_slots.push_back(Slot{Value{valueName, type, std::move(data)}, true});
  m_valueIndex.emplace_hint(it, valueName, m_slots.size() - 1);
}

bool Key::removeValue(std::string_view valueName) {
  auto it = m_valueIndex.find(valueName);
  if (it == m_valueIndex.end()) return false;
  size_t slot = it->second;
  m_valueIndex.erase(it);
  // m_valueIndex holds slot numbers, so taking a slot from the middle would put later entries off.
  // Such a slot is marked dead instead and squeezed out later by compactValues.
  if (slot + 1 == m_slots.size()) {
    m_slots.pop_back();
  } else {
    m_slots[slot] = Slot{Value(), false};
    m_holes++;
  }
  return true;
}

size_t Key::valueCount() const { return m_slots.size() - m_holes; }

const Value &Key::valueAt(size_t index) const {
  // Holes must go first, so that index counts live values. It has to be below valueCount, and the
  // reference lasts only until the values change.
  compactValues();
  return m_slots[index].value;
}

void Key::compactValues() const {
  if (m_holes == 0) return;
  // moved maps old slot numbers to new ones. With A, a hole, C and D it becomes 0, 1, 1, 2, so the
  // index entry of C goes from 2 to 1 and that of D from 3 to 2. The number given to a hole is not
  // used, as removeValue has erased its entry.
  std::vector<size_t> moved(m_slots.size());
  size_t to = 0;
  for (size_t from = 0; from < m_slots.size(); from++) {
    moved[from] = to;
    if (m_slots[from].live) {
      if (to != from) m_slots[to] = std::move(m_slots[from]);
      to++;
    }
  }
  m_slots.resize(to);
  for (auto &entry : m_valueIndex) entry.second = moved[entry.second];
  m_holes = 0;
}

void Key::clear() {
  m_slots.clear();
  m_valueIndex.clear();
  m_holes = 0;
  m_children.clear();
  m_cursorValid = false;
}

std::vector<std::string> splitPath(const char *path) {
  std::vector<std::string> parts;
  if (!path) return parts;
  std::string cur;
  // The terminator is handled like a separator, so the last part is stored too. Empty parts are
  // dropped: "\a\\b\" gives "a" and "b".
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

// ---- .reg files ---------------------------------------------------------

bool writeRegKey(std::string &out, const std::string &fullName, const Key &key, bool wide) {
  // Even for a 5.00 file the text built here is narrow; toUtf16File converts it as a whole
  // afterwards. After a failure out holds the part written so far.
  const char *nl = wide ? "\r\n" : "\n";
  // The full name of the key at each depth ends at ends[depth].
  std::string path = fullName;
  std::vector<size_t> ends;
  return forEachKey(key, [&](const Key &k, size_t depth) {
    if (depth > 0) {
      // Cuts the path back to the parent. With "HKEY_CURRENT_USER" ends[0] is 17; a child "a"
      // extends it to 19, and its sibling "b" starts again from 17.
      path.resize(ends[depth - 1]);
      path += '\\';
      path += k.name;
    }
    ends.resize(depth);
    ends.push_back(path.size());
    out += '[';
    out += path;
    out += ']';
    out += nl;
    return writeKeyBody(out, k, wide, nl);
  });
}

bool toUtf16File(const std::string &text, std::string &file) {
  // decodeFile recognises these two bytes and decodes the rest as UTF-16.
  file.assign("\xFF\xFE", 2);
  return narrowToUtf16Bytes(text, file);
}

bool parseReg(const std::string &bytes, std::vector<RegOp> &ops, std::string *error) {
  return parseRegText(bytes, ops, error, false);
}

void applyOps(Key &root, std::vector<RegOp> &&ops, const std::string &rootName) {
  // Null also after a key step for another root or a deletion, so that the value steps following
  // it are skipped.
  Key *current = nullptr;  // the key of the last key step
  for (RegOp &op : ops) {
    switch (op.kind) {
      case RegOp::CreateKey:
        current = nullptr;
        if (op.root != rootName) break;
        current = &root;
        for (const std::string &p : op.path) current = current->addChild(p);
        break;
      case RegOp::DeleteKey: {
        // The deletion may free the key that current points to, so it is let go first.
        current = nullptr;
        if (op.root != rootName) break;
        // The root belongs to the caller and cannot be removed from a parent, so it is emptied
        // instead.
        if (op.path.empty()) {
          root.clear();
          break;
        }
        Key *k = &root;
        // Walks to the parent without creating keys: for a\b\c it visits a and b, then c is
        // removed. A missing step ends the loop with null, and there is nothing to delete.
        for (size_t j = 0; k && j + 1 < op.path.size(); j++) k = k->child(op.path[j]);
        if (k) k->removeChild(op.path.back());
        break;
      }
      case RegOp::SetValue:
        if (current) current->setValue(op.name, op.type, std::move(op.data));
        break;
      case RegOp::DeleteValue:
        if (current) current->removeValue(op.name);
        break;
    }
  }
}

// ---- Hive files ---------------------------------------------------------

std::string hiveText(const std::string &rootName, const Key &root, const char *nl) {
  std::string out = kHiveHeader;
  out += nl;
  out += nl;
  // The result is not needed, because writeValue can fail only for wide output. A key line holds
  // its depth and own name, such as [2:Software], and the order of the walk supplies the parents.
  forEachKey(root, [&](const Key &k, size_t depth) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%zu:", depth);
    out += prefix;
    out += depth == 0 ? rootName : k.name;
    out += ']';
    out += nl;
    // Narrow text is written as it is: nothing to lose.
    return writeKeyBody(out, k, false, nl);
  });
  return out;
}

bool parseHive(const std::string &bytes, const std::string &rootName, Key &root,
               std::string *error) {
  // The old content goes before anything is checked. After a failure the tree holds what was read
  // ahead of the faulty line.
  root.clear();
  Failure fail{error};
  LineReader lines(bytes);
  std::string_view header;
  if (!readHeader(lines, header)) return true;  // an empty file is an empty hive
  if (header != kHiveHeader) {
    // Hives of earlier versions were .reg files.
    std::vector<RegOp> ops;
    // Steps before a fault are kept and applied, so an older file gives the same partial result as
    // one in the current format.
    bool ok = parseRegText(bytes, ops, error, true);
    applyOps(root, std::move(ops), rootName);
    return ok;
  }
  // stack[d] is the key at depth d of the current line's path.
  std::vector<Key *> stack;
  std::string_view raw;
  while (lines.next(raw)) {
    size_t lineNo = lines.lineNo();
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (!lines.ended()) return fail(lineNo, "entry not ended by a line end");
    if (line[0] == '[') {
      // The first colon and the last bracket frame the name, which may therefore contain both
      // characters. A colon at 2 to 5 leaves one to four digits, so the depth stays below 10000
      // and cannot overflow.
      size_t colon = line.find(':');
      size_t close = line.rfind(']');
      if (colon == std::string_view::npos || close == std::string_view::npos || close < colon ||
          colon < 2 || colon > 5)
        return fail(lineNo, "bad key line");
      size_t depth = 0;
      for (char c : line.substr(1, colon - 1)) {
        int d = c >= '0' && c <= '9' ? c - '0' : -1;
        if (d < 0) return fail(lineNo, "bad key depth");
        depth = depth * 10 + static_cast<size_t>(d);
      }
      std::string name(line.substr(colon + 1, close - colon - 1));
      if (depth == 0) {
        // The root line comes first and only once, and must name the hive that the caller expects.
        if (!stack.empty() || !nameEqual(name, rootName)) return fail(lineNo, "wrong root key");
        stack.push_back(&root);
        continue;
      }
      // A key may lie at most one level below the line before it: with keys at depths 0 to 2 on
      // the stack, depths 1 to 3 are accepted.
      if (stack.empty() || depth > stack.size() || depth > kMaxKeyDepth)
        return fail(lineNo, "key out of place");
      if (!validName(name, kMaxKeyName)) return fail(lineNo, "bad key name");
      // Keeps the ancestors, so the last entry is the parent. After a key at depth 2, the line
      // [1:b] cuts the stack to the root and adds b below it.
      stack.resize(depth);
      stack.push_back(stack.back()->addChild(name));
      continue;
    }
    if (stack.empty()) return fail(lineNo, "value outside a key");
    RegOp op;
    // Not wide, to match hiveText, which writes string bytes in narrow form.
    if (!parseValue(line, lines, false, op, fail)) return false;
    if (op.kind == RegOp::SetValue)
      stack.back()->setValue(op.name, op.type, std::move(op.data));
    else
      stack.back()->removeValue(op.name);
  }
  return true;
}

}  // namespace qyreg
