/*
 * Loads an XML settings file into a tree of sections and answers settings reads from it. ParseFile
 * streams the document through Expat; the Parse callbacks check nesting and value content, then
 * hand events to OnStartElement, OnCharacterData and OnEndElement, which move m_current through
 * the tree and fill it. A problem met in a callback is noted in m_stopped and ends up in m_error.
 * Reads go through findSection, which remembers its last result, so code that replaces sections
 * must also reset m_haveLast.
 */
#include "base/BAxmlSettingsKey.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <expat.h>
#include <map>
#include <new>

#include "base/BAtext.h"
#include "base/BAxmlFile.h"
#include "base/MMfolders.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/widechar.h"

// One node of the tree. It owns its children; parent is a plain back pointer, null for the root,
// that lets the end of an element return to the enclosing section.
struct CXmlSettingsKey::Section {
  std::string name;
  std::map<std::string, std::unique_ptr<Section>> children;  // by name, case-sensitive
  std::map<std::string, CSettingsValue> values;
  Section *parent = nullptr;
};

namespace {

using ascii::isBlank;
constexpr auto hexValue = ascii::hexDigit;

unsigned g_uniqueCounter = 0;

// Setting texts arrive in UTF-8. With the UTF-8 code page they pass through
// unchanged; code page 932 goes through the wide conversion, every other
// page to Latin-1.
std::string fromUtf8(const char *text) {
  // A null text, such as a missing name attribute, becomes an empty string, and so does a text
  // that fails to convert.
  if (!text) return std::string();
  UINT cp = GetACP();
  if (cp == CP_UTF8) return text;
  char *converted = cp == 932 ? Utf8ToAnsi(text) : BAutf8ToLatin1(text);
  std::string out = converted ? converted : "";
  std::free(converted);
  return out;
}

// The last value of the named attribute, or null.
const char *attribute(const char **attributes, const char *name) {
  const char *found = nullptr;
  // Expat passes names and values alternately and ends the list with null, hence the step of two.
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0) found = attributes[i + 1];
  return found;
}

// A decimal number between blanks; a negative number is kept as its two's
// complement (as SetInt stores it). No digits, anything else after them or
// a number out of the 32-bit range: false, never a partial or wrapped number.
bool parseDword(const std::string &text, DWORD &value) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) i++;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digits = i;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so v cannot overflow its 64 bits however long the text is:
    // 4294967295 passes, 4294967296 is refused.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (i == digits) return false;
  while (i < text.size() && isBlank(text[i])) i++;
  if (i != text.size()) return false;
  if (negative) {
    // The lowest negative number is -2147483648. As an example of the conversion, -1 is stored as
    // 0xFFFFFFFF.
    if (v > 0x80000000ull) return false;
    value = static_cast<DWORD>(0u - static_cast<uint32_t>(v));
  } else {
    value = static_cast<DWORD>(v);
  }
  return true;
}

// Pairs of hexadecimal digits between blanks, the first digit the high
// nibble; an odd last digit is ignored. Any other character: false.
bool parseBinary(const std::string &text, std::string &bytes) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) b++;
  while (e > b && isBlank(text[e - 1])) e--;
  // The whole text is checked before a byte is produced, an odd last digit included: "0A1" gives
  // the single byte 0x0A, while "0AG" is refused.
  for (size_t i = b; i < e; i++)
    if (hexValue(text[i]) < 0) return false;
  for (size_t i = b; i + 1 < e; i += 2)
    bytes += static_cast<char>(hexValue(text[i]) * 16 + hexValue(text[i + 1]));
  return true;
}

std::string lineMessage(unsigned long line, const char *what) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "line %lu: ", line);
  return buf + std::string(what);
}

}  // namespace

// The parser's callbacks: nesting is counted and bounded here, and nothing
// thrown inside the key's handlers passes through the C parser.
struct CXmlSettingsKey::Parse {
  // Records the reason with the current line, then stops for good (XML_FALSE: not resumable).
  // XML_Parse then reports an error, and ParseFile prefers m_stopped to Expat's own message.
  static void stop(CXmlSettingsKey *key, const char *why) {
    key->m_stopped = lineMessage(XML_GetCurrentLineNumber(key->m_parser), why);
    XML_StopParser(key->m_parser, XML_FALSE);
  }
  template <class Handler>
  static void run(void *user, Handler &&handler) {
    CXmlSettingsKey *key = static_cast<CXmlSettingsKey *>(user);
    // Expat may still deliver a few callbacks after a stop; they must not touch the tree or
    // overwrite the first reason.
    if (!key->m_stopped.empty()) return;
    try {
      handler(key);
    } catch (const std::bad_alloc &) {
      stop(key, "out of memory");
    }
  }
  // A value holds one text, or the "string" elements of a multi_string
  // with nothing but blanks beside them: text mixed with elements would
  // store one part under another's name, or lose it.
  static void mixed(CXmlSettingsKey *key, const std::string &what) {
    stop(key, (what + " value \"" + key->m_valueName + "\"").c_str());
  }
  // Checks come before OnStartElement, so a refused element never reaches the tree. Inside an open
  // value only a "string" directly below a multi_string passes; a nested one fails because
  // m_stringDepth is already set.
  static void XMLCALL start(void *user, const XML_Char *name, const XML_Char **atts) {
    run(user, [&](CXmlSettingsKey *key) {
      // Counted before the test: the 1024th open element is accepted, the 1025th stops the parse.
      if (++key->m_depth > kMaxNesting) return stop(key, "elements nested too deep");
      if (key->m_valueDepth) {
        const bool part =
            key->m_valueMulti && !key->m_stringDepth && std::strcmp(name, "string") == 0;
        if (!part) return mixed(key, "element \"" + std::string(name) + "\" inside");
        if (key->m_valueLooseText) return mixed(key, "text beside the strings of");
        key->m_stringDepth = key->m_depth;
        key->m_valueHasStrings = true;
      } else if (std::strcmp(name, "value") == 0) {
        const char *type = attribute(atts, "type");
        // Remembering the depth rather than a flag lets the end callback recognise the element
        // that closes the value.
        key->m_valueDepth = key->m_depth;
        key->m_valueMulti = type && std::strcmp(type, "multi_string") == 0;
        key->m_valueLooseText = key->m_valueHasStrings = false;
      }
      key->OnStartElement(name, atts);
    });
  }
  static void XMLCALL end(void *user, const XML_Char *name) {
    run(user, [&](CXmlSettingsKey *key) {
      // Both comparisons need the depth of the element being closed, so they come before the
      // decrement.
      if (key->m_depth == key->m_stringDepth) key->m_stringDepth = 0;
      if (key->m_depth == key->m_valueDepth) key->m_valueDepth = 0;
      key->m_depth--;
      key->OnEndElement(name);
    });
  }
  static void XMLCALL text(void *user, const XML_Char *text, int len) {
    run(user, [&](CXmlSettingsKey *key) {
      // Only text directly inside a multi_string is examined. Blanks there, such as indentation
      // between the strings, are allowed; other text is refused if a string came before it, and
      // otherwise remembered so that a later string is refused.
      if (key->m_valueDepth && !key->m_stringDepth && key->m_valueMulti &&
          !ascii::trim(std::string_view(text, len > 0 ? size_t(len) : 0)).empty()) {
        if (key->m_valueHasStrings) return mixed(key, "text beside the strings of");
        key->m_valueLooseText = true;
      }
      key->OnCharacterData(text, len);
    });
  }
};

char *Utf8ToAnsi(const char *text) {
  if (!text) return nullptr;
  // With length -1 the terminator is converted and counted too, so even an empty text gives n = 1
  // and a result of 0 means failure.
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::u16string wide(static_cast<size_t>(n), u'\0');
  // The second pass must fill exactly the measured size; a different count is treated as failure.
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n) != n) return nullptr;
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return nullptr;
  char *out = static_cast<char *>(std::malloc(static_cast<size_t>(m)));
  if (out && WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, out, m, nullptr, nullptr) != m) {
    std::free(out);
    out = nullptr;
  }
  return out;
}

// Parses during construction. When no configuration file is found the key stays empty and m_error
// stays empty as well; a file that was found but refused leaves its reason in m_error.
CXmlSettingsKey::CXmlSettingsKey(const char *fileName)
    : CSettingsKey(nullptr), m_root(std::make_unique<Section>()) {
  m_current = m_root.get();
  char *path = fileName ? MMfindConfigFile(fileName) : nullptr;
  if (!path) return;
  // Only a regular file: a FIFO or a device could block or never end.
  bool notRegular = false;
  if (BAstream *s = BAxmlOpenFile(path, &notRegular)) {
    ParseFile(s);
    s->close(s);
  } else {
    m_error = notRegular ? "not a regular file" : "cannot be read";
  }
  if (!m_error.empty()) std::fprintf(stderr, "CXmlSettingsKey: %s: %s\n", path, m_error.c_str());
  std::free(path);
}

CXmlSettingsKey::~CXmlSettingsKey() {
  if (m_parser) XML_ParserFree(m_parser);
}

// Can be called again: everything left from an earlier parse is reset first. The parser exists
// only while the document is fed, and m_parser returns to null before the method ends normally.
bool CXmlSettingsKey::ParseFile(BAstream *stream) {
  m_root = std::make_unique<Section>();
  m_current = m_root.get();
  // The remembered section belonged to the tree just released, so it must be forgotten along with
  // it.
  m_haveLast = false;
  m_lastSection = nullptr;
  m_depth = 0;
  m_valueDepth = m_stringDepth = 0;
  m_stopped.clear();
  m_error.clear();
  if (m_parser) XML_ParserFree(m_parser);
  m_parser = nullptr;
  bool ok = false;
  if (!stream) {
    m_error = "no stream";
  } else if (!(m_parser = XML_ParserCreate(nullptr))) {
    m_error = "out of memory";
  } else {
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, Parse::start, Parse::end);
    XML_SetCharacterDataHandler(m_parser, Parse::text);
    switch (BAxmlFeed(m_parser, stream)) {
      case BAxmlRead::Ok:
        ok = true;
        break;
      case BAxmlRead::ReadError:
        m_error = lineMessage(XML_GetCurrentLineNumber(m_parser), "read error");
        break;
      case BAxmlRead::ParseError:
        // A ParseError with m_stopped empty came from Expat itself, so its error text is used.
        m_error = !m_stopped.empty() ? m_stopped
                                     : lineMessage(XML_GetCurrentLineNumber(m_parser),
                                                   XML_ErrorString(XML_GetErrorCode(m_parser)));
        break;
    }
    XML_ParserFree(m_parser);
    m_parser = nullptr;
  }
  // Nothing of a refused file is kept.
  if (!ok) m_root = std::make_unique<Section>();
  // After a refusal m_current may still point into the released tree, so it is set again in both
  // cases.
  m_current = m_root.get();
  m_text.clear();
  m_parts.clear();
  return ok;
}

// Starts a section by making it a child of m_current and descending into it, or starts a value by
// noting its name and type for OnEndElement, which stores it. An absent or unknown type counts as
// a string.
void CXmlSettingsKey::OnStartElement(const char *element, const char **attributes) {
  // Drops text collected before this element, such as the indentation between two strings of a
  // multi_string.
  m_text.clear();
  if (std::strcmp(element, "section") == 0) {
    auto section = std::make_unique<Section>();
    section->name = fromUtf8(attribute(attributes, "name"));
    section->parent = m_current;
    Section *raw = section.get();
    // Assigning over an existing entry destroys the earlier section with its whole subtree; the
    // two are not merged.
    m_current->children[raw->name] =
        std::move(section);  // a repeated name replaces the earlier section
    m_current = raw;
    // The remembered lookup may be the section just replaced, or a miss that would now succeed.
    m_haveLast = false;
  } else if (std::strcmp(element, "value") == 0) {
    m_valueName = fromUtf8(attribute(attributes, "name"));
    const char *type = attribute(attributes, "type");
    if (type && std::strcmp(type, "multi_string") == 0)
      m_valueType = CSettingsValue::TypeMultiString;
    else if (type && std::strcmp(type, "binary") == 0)
      m_valueType = CSettingsValue::TypeBinary;
    else if (type && std::strcmp(type, "dword") == 0)
      m_valueType = CSettingsValue::TypeDWORD;
    else
      m_valueType = CSettingsValue::TypeString;
    m_parts.clear();
  }
}

void CXmlSettingsKey::OnCharacterData(const char *text, int length) {
  // Expat may split one text over several calls, so pieces are appended and converted only when
  // the element ends; a multi-byte character can be cut between two pieces.
  if (text && length > 0) m_text.append(text, static_cast<size_t>(length));
}

// Closes what OnStartElement opened: a section returns to its parent, a string joins m_parts, and
// a value is converted by its type and stored in m_current. A value with neither text nor strings
// is not stored, so reading it is the same as reading a missing one.
void CXmlSettingsKey::OnEndElement(const char *element) {
  if (std::strcmp(element, "section") == 0) {
    if (m_current->parent) m_current = m_current->parent;
  } else if (std::strcmp(element, "string") == 0 &&
             m_valueType == CSettingsValue::TypeMultiString) {
    // One string of a multi_string value.
    m_parts.push_back(fromUtf8(m_text.c_str()));
    // Returns early because the cleanup at the end would also discard the strings gathered so far.
    // An empty string element still adds an empty string.
    m_text.clear();
    return;
  } else if (std::strcmp(element, "value") == 0 && (!m_text.empty() || !m_parts.empty())) {
    bool store = true;
    CSettingsValue value;
    switch (m_valueType) {
      case CSettingsValue::TypeMultiString:
        value = CSettingsValue(m_parts);
        break;
      case CSettingsValue::TypeDWORD: {
        DWORD d = 0;
        // On failure d stays 0, but store keeps that 0 from being taken for a real setting.
        store = parseDword(m_text, d);
        value = CSettingsValue(d);
        break;
      }
      case CSettingsValue::TypeBinary: {
        std::string bytes;
        store = parseBinary(m_text, bytes) && bytes.size() <= 0xFFFFFFFFu;
        value = CSettingsValue(bytes.data(), static_cast<DWORD>(bytes.size()));
        break;
      }
      default:
        value = CSettingsValue(fromUtf8(m_text.c_str()).c_str());
        break;
    }
    // A value without data is treated as out of memory. Parse::run catches the exception and stops
    // the parser, so the whole file is refused.
    if (!value.data) throw std::bad_alloc();
    if (store) {
      // A repeated value name within one section overwrites the earlier value.
      CSettingsValue &slot = m_current->values[m_valueName];
      slot = value;
      if (!slot.data) throw std::bad_alloc();
    }
  }
  m_text.clear();
  m_parts.clear();
}

// Walks from the root along the names between backslashes: "A\B" takes child A, then its child B.
// Empty parts are skipped, so "A\\B" and "A\B\" reach the same section. An empty path or one with
// a leading backslash finds nothing.
const CXmlSettingsKey::Section *CXmlSettingsKey::findSection(const char *path) {
  std::string p = path ? path : "";
  // Reading several values of one section repeats the same path, so the last result is kept, a
  // miss included.
  if (m_haveLast && p == m_lastPath) return m_lastSection;
  const Section *s = nullptr;
  if (!p.empty() && p[0] != '\\') {
    s = m_root.get();
    size_t pos = 0;
    while (s && pos < p.size()) {
      size_t end = p.find('\\', pos);
      if (end == std::string::npos) end = p.size();
      if (end > pos) {
        auto it = s->children.find(p.substr(pos, end - pos));
        s = it == s->children.end() ? nullptr : it->second.get();
      }
      // Moves past the backslash; after the last part pos exceeds the size and the loop ends.
      pos = end + 1;
    }
  }
  m_lastPath = p;
  m_lastSection = s;
  m_haveLast = true;
  return s;
}

// The result points into the tree and is valid until the next ParseFile or the end of the key.
const CSettingsValue *CXmlSettingsKey::findValue(const char *path, const char *name) {
  const Section *s = findSection(path);
  if (!s) return nullptr;
  auto it = s->values.find(name ? name : "");
  return it == s->values.end() ? nullptr : &it->second;
}

void CXmlSettingsKey::MakeUniqueName(CString &name) noexcept {
  // The counter is shared by all keys of the process, so two names made within the same second
  // still differ.
  name.Format("%u.%u", static_cast<unsigned>(std::time(nullptr)), ++g_uniqueCounter);
}

// Reports no content whatever the tree holds.
bool CXmlSettingsKey::OwnHasContent(const char *, int &subKeys, int &values) {
  subKeys = 0;
  values = 0;
  return false;
}

template <class Read>
bool CXmlSettingsKey::ownRead(const char *path, const char *name, Read &&read) {
  // Shared path of the OwnGet methods: false when the section or value is missing, otherwise the
  // answer of read. The lookup runs inside SettingsGuard too, because it builds strings and can
  // run out of memory.
  return SettingsGuard([&] {
    const CSettingsValue *v = findValue(path, name);
    return v && read(*v);
  });
}

bool CXmlSettingsKey::OwnGetValue(const char *path, const char *name, CSettingsValue &value) {
  return ownRead(path, name, [&](const CSettingsValue &v) {
    value = v;
    // A copy that ended up without data counts as a failed read.
    return value.data != nullptr;
  });
}

bool CXmlSettingsKey::OwnGetMultiString(const char *path, const char *name, CStringList &strings) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetMultiString(strings); });
}

bool CXmlSettingsKey::OwnGetMultiString(const char *path, const char *name,
                                        std::list<std::string> &strings) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetMultiString(strings); });
}

bool CXmlSettingsKey::OwnGetMultiString(const char *path, const char *name,
                                        std::vector<std::string> &strings) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetMultiString(strings); });
}

bool CXmlSettingsKey::OwnGetString(const char *path, const char *name, CString &value) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetString(value); });
}

bool CXmlSettingsKey::OwnGetString(const char *path, const char *name, std::string &value) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetString(value); });
}

bool CXmlSettingsKey::OwnGetBinary(const char *path, const char *name, void *buffer, DWORD size) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetBinary(buffer, size); });
}

bool CXmlSettingsKey::OwnGetDWORD(const char *path, const char *name, DWORD &value) {
  return ownRead(path, name, [&](const CSettingsValue &v) { return v.GetDWORD(value); });
}

// The file is never written: every change reports success and does nothing.
bool CXmlSettingsKey::SetMultiString(const char *, const char *, const CStringList &) {
  return true;
}
bool CXmlSettingsKey::SetMultiString(const char *, const char *, const std::list<std::string> &) {
  return true;
}
bool CXmlSettingsKey::SetMultiString(const char *, const char *, const std::vector<std::string> &) {
  return true;
}
bool CXmlSettingsKey::SetString(const char *, const char *, const char *) { return true; }
bool CXmlSettingsKey::SetBinary(const char *, const char *, const void *, DWORD) { return true; }
bool CXmlSettingsKey::SetDWORD(const char *, const char *, DWORD) { return true; }
bool CXmlSettingsKey::SetValue(const char *, const char *, const CSettingsValue &) { return true; }
bool CXmlSettingsKey::Delete(const char *, const char *) { return true; }
bool CXmlSettingsKey::ImportWithDialog(const char *, const char *) { return true; }
bool CXmlSettingsKey::ExportWithDialog(const char *, const char *) { return true; }
bool CXmlSettingsKey::ImportFile(const char *, const char *) { return true; }
bool CXmlSettingsKey::ExportFile(const char *, const char *) { return true; }

bool CXmlSettingsKey::Enumerate(CSettingsVisitor &visitor, const char *path, int flags) {
  // 9999 lies above kMaxNesting, so for a parsed tree it means no depth limit.
  return EnumerateDepth(visitor, path, 9999, flags);
}

// False reports that the visitor broke off. A path that names no section has nothing to visit and
// gives true, which includes the empty path.
bool CXmlSettingsKey::EnumerateDepth(CSettingsVisitor &visitor, const char *path, int maxDepth,
                                     int flags) {
  return SettingsGuard([&] {
    const Section *s = findSection(path);
    // The test of s also protects the conversion of path to a string: a null path never finds a
    // section.
    return !s || walk(*s, path, 0, maxDepth, flags, visitor);
  });
}

// Visits a section's values first, then each child key followed directly by that child's contents.
// The first false from the visitor unwinds all levels. Both maps are sorted, so the order is by
// name and not by position in the file.
bool CXmlSettingsKey::walk(const Section &section, const std::string &path, int depth, int maxDepth,
                           int flags, CSettingsVisitor &visitor) {
  if (flags & SETTINGS_ENUM_VALUES)
    for (const auto &v : section.values)
      if (!visitor.VisitValue(path.c_str(), v.first.c_str(), v.second, depth)) return false;
  for (const auto &c : section.children) {
    // Paths grow from the one the caller gave: starting at "A", child B is reported as "A\B".
    std::string full = path + "\\" + c.first;
    if ((flags & SETTINGS_ENUM_KEYS) && !visitor.VisitKey(full.c_str(), c.first.c_str(), depth))
      return false;
    // With maxDepth 0 the section's own values and child keys are visited, but no child is
    // entered.
    if (depth < maxDepth && !walk(*c.second, full, depth + 1, maxDepth, flags, visitor))
      return false;
  }
  return true;
}
