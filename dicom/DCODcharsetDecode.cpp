// Texts of a dataset to the process's code page: the character sets that
// (0008,0005) names and the ISO 2022 code extensions between them, through
// iconv.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "base/BAcodePages.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "platform/win/kernel/codepage.h"

namespace {

const char kEsc = 0x1B;
// The bytes between ESC and an escape sequence's final byte.
constexpr char kFirstIntermediate = 0x20, kLastIntermediate = 0x2F;

// One defined term: the character set it stands for (the identity that
// escape sequences are matched against), the iconv name that decodes it,
// and the escape sequences that switch to it in a code-extended text.
struct Term {
  const char *term;
  const char *set;
  const char *iconv;
  const char *escapes[2];
  bool standAlone;  // allows no code extensions
};

const char kDefaultSet[] = "default";

// clang-format off
const Term kTerms[] = {
    {"ISO_IR 6", kDefaultSet, "ISO-8859-1", {"\x1b(B"}, false},
    {"ISO 2022 IR 6", kDefaultSet, "ISO-8859-1", {"\x1b(B"}, false},
    {"ISO_IR 100", "latin-1", "ISO-8859-1", {"\x1b-A"}, false},
    {"ISO 2022 IR 100", "latin-1", "ISO-8859-1", {"\x1b-A"}, false},
    {"ISO_IR 101", "latin-2", "ISO-8859-2", {"\x1b-B"}, false},
    {"ISO 2022 IR 101", "latin-2", "ISO-8859-2", {"\x1b-B"}, false},
    {"ISO_IR 109", "latin-3", "ISO-8859-3", {"\x1b-C"}, false},
    {"ISO 2022 IR 109", "latin-3", "ISO-8859-3", {"\x1b-C"}, false},
    {"ISO_IR 110", "latin-4", "ISO-8859-4", {"\x1b-D"}, false},
    {"ISO 2022 IR 110", "latin-4", "ISO-8859-4", {"\x1b-D"}, false},
    {"ISO_IR 144", "cyrillic", "ISO-8859-5", {"\x1b-L"}, false},
    {"ISO 2022 IR 144", "cyrillic", "ISO-8859-5", {"\x1b-L"}, false},
    {"ISO_IR 127", "arabic", "ISO-8859-6", {"\x1b-G"}, false},
    {"ISO 2022 IR 127", "arabic", "ISO-8859-6", {"\x1b-G"}, false},
    {"ISO_IR 126", "greek", "ISO-8859-7", {"\x1b-F"}, false},
    {"ISO 2022 IR 126", "greek", "ISO-8859-7", {"\x1b-F"}, false},
    {"ISO_IR 138", "hebrew", "ISO-8859-8", {"\x1b-H"}, false},
    {"ISO 2022 IR 138", "hebrew", "ISO-8859-8", {"\x1b-H"}, false},
    {"ISO_IR 148", "latin-5", "ISO-8859-9", {"\x1b-M"}, false},
    {"ISO 2022 IR 148", "latin-5", "ISO-8859-9", {"\x1b-M"}, false},
    {"ISO_IR 166", "thai", "TIS-620", {"\x1b-T"}, false},
    {"ISO 2022 IR 166", "thai", "TIS-620", {"\x1b-T"}, false},
    // JIS X 0201: katakana in G1, romaji in G0 (read as ASCII, as other
    // toolkits do: CP932 keeps the backslash that SHIFT_JIS makes a yen).
    {"ISO_IR 13", "jis-x0201", "CP932", {"\x1b)I", "\x1b(J"}, false},
    {"ISO 2022 IR 13", "jis-x0201", "CP932", {"\x1b)I", "\x1b(J"}, false},
    {"ISO 2022 IR 87", "jis-x0208", "ISO-2022-JP", {"\x1b$B"}, false},
    {"ISO 2022 IR 159", "jis-x0212", "ISO-2022-JP-2", {"\x1b$(D"}, false},
    {"ISO 2022 IR 149", "ks-x1001", "EUC-KR", {"\x1b$)C"}, false},
    {"ISO 2022 IR 58", "gb2312", "GB2312", {"\x1b$)A"}, false},
    {"ISO 2022 58", "gb2312", "GB2312", {"\x1b$)A"}, false},
    {"ISO_IR 192", "utf-8", "UTF-8", {}, true},
    {"GB18030", "gb18030", "GB18030", {}, true},
    {"GBK", "gbk", "GBK", {}, true},
    {"ISO 2022 GBK", "gbk", "GBK", {}, false},
};
// clang-format on

// The two sets whose iconv decoders follow the escape sequences themselves.
bool decodesEscapes(const std::string &set) { return set == "jis-x0208" || set == "jis-x0212"; }

const Term *termNamed(const std::string &name) {
  for (const Term &t : kTerms)
    if (name == t.term) return &t;
  return nullptr;
}

// A set in force: its identity and the iconv name that decodes it.
struct Set {
  std::string set;
  std::string iconv;
  bool standAlone = false;
};

std::string trimmed(const std::string &s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A term as written, with the usual misspellings ("ISO IR 100",
// "ISO-2022-IR-87") read as the term they mean.
Set setOf(const std::string &written) {
  std::string name = trimmed(written);
  if (name.empty()) name = "ISO_IR 6";
  const Term *t = termNamed(name);
  if (!t && name.size() > 6 && name.compare(0, 3, "ISO") == 0 && name[3] != '_' &&
      name.compare(4, 2, "IR") == 0)
    t = termNamed("ISO_IR" + name.substr(6));
  if (!t && name.size() > 12 && name.compare(0, 3, "ISO") == 0 && name.compare(4, 4, "2022") == 0 &&
      name.compare(9, 2, "IR") == 0)
    t = termNamed("ISO 2022 IR " + name.substr(12));
  Set s;
  // The installed table names the decoder of a term; without it, or for a
  // term it does not list, the built-in table applies.
  const char *iso = nullptr;
  if (BAcodePagesLookup(t ? t->term : name.c_str(), &iso, nullptr) && iso && *iso) s.iconv = iso;
  if (t) {
    s.set = t->set;
    s.standAlone = t->standAlone;
    if (s.iconv.empty()) s.iconv = t->iconv;
  } else {
    s.set = s.iconv.empty() ? kDefaultSet : name;
    if (s.iconv.empty()) s.iconv = "ISO-8859-1";
  }
  return s;
}

std::vector<Set> setsOf(const char *characterSet) {
  std::vector<Set> sets;
  std::string all = characterSet ? characterSet : "";
  size_t start = 0;
  for (;;) {
    size_t bs = all.find('\\', start);
    sets.push_back(
        setOf(all.substr(start, bs == std::string::npos ? std::string::npos : bs - start)));
    if (bs == std::string::npos) break;
    start = bs + 1;
  }
  // A stand-alone set first allows no extensions; later it is ignored.
  if (sets.front().standAlone) {
    sets.resize(1);
  } else {
    std::vector<Set> kept;
    for (const Set &s : sets)
      if (!s.standAlone) kept.push_back(s);
    sets.swap(kept);
  }
  return sets;
}

const char *targetCode() {
  static thread_local std::string name;
  const unsigned cp = GetACP();
  name = cp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(cp);
  return name.c_str();
}

bool canConvert(const char *to, const char *from) {
  char *in = nullptr, *out = nullptr;
  size_t inLeft = 0, outLeft = 0;
  return BAcodePagesConvert(to, from, &in, &inLeft, &out, &outLeft) != size_t(-1);
}

// Appends bytes decoded from `from`; a byte that does not decode becomes a
// replacement character. False when no decoder is there at all.
bool convert(const char *from, const char *bytes, size_t n, std::string &out) {
  if (n == 0) return true;
  const char *to = targetCode();
  if (!canConvert(to, from)) {
    from = "ISO-8859-1";
    if (!canConvert(to, from)) return false;
  }
  const char *replacement = GetACP() == CP_UTF8 ? "\xEF\xBF\xBD" : "?";
  std::vector<char> buffer(4 * n + 16);
  char *in = const_cast<char *>(bytes);
  size_t inLeft = n;
  while (inLeft > 0) {
    char *o = buffer.data();
    size_t outLeft = buffer.size();
    const char *before = in;
    const size_t r = BAcodePagesConvert(to, from, &in, &inLeft, &o, &outLeft);
    out.append(buffer.data(), size_t(o - buffer.data()));
    if (r == size_t(-1) && in == before && inLeft > 0) {
      out += replacement;
      ++in;
      --inLeft;
    }
  }
  return true;
}

// The set that an escape sequence at the start of fragment designates, among
// those in force (the default set always); null when none.
const Set *designated(const std::string &fragment, const std::vector<Set> &sets, size_t *length) {
  static const Set kDefault = {kDefaultSet, "ISO-8859-1", false};
  for (const Term &t : kTerms) {
    for (const char *esc : t.escapes) {
      if (!esc || fragment.compare(0, strlen(esc), esc) != 0) continue;
      *length = strlen(esc);
      for (const Set &s : sets)
        if (s.set == t.set) return &s;
      return t.set == std::string(kDefaultSet) ? &kDefault : nullptr;
    }
  }
  return nullptr;
}

// One value (or one group of a person name): each run from an escape
// sequence to the next is in the set it designates; a delimiter returns
// to the first set.
bool decodeValue(const std::string &value, const std::vector<Set> &sets, const char *delimiters,
                 std::string &out) {
  size_t at = 0;
  while (at < value.size()) {
    size_t next = value.find(kEsc, at + 1);
    if (value[at] != kEsc) next = value.find(kEsc, at);
    if (next == std::string::npos) next = value.size();
    const std::string fragment = value.substr(at, next - at);
    at = next;
    if (fragment[0] != kEsc) {
      if (!convert(sets[0].iconv.c_str(), fragment.data(), fragment.size(), out)) return false;
      continue;
    }
    // An escape cut short (by the value's end or a delimiter, before its
    // final byte) designates nothing: dropped, as the JIS reader drops one.
    size_t escape = 1;
    while (escape < fragment.size() && fragment[escape] >= kFirstIntermediate &&
           fragment[escape] <= kLastIntermediate)
      ++escape;
    if (escape == fragment.size() || strchr(delimiters, fragment[escape])) {
      if (!convert(sets[0].iconv.c_str(), fragment.data() + escape, fragment.size() - escape, out))
        return false;
      continue;
    }
    size_t length = 0;
    const Set *set = designated(fragment, sets, &length);
    if (!set) {
      // An escape to a set not in force: read as the first set, escape and all.
      if (!convert(sets[0].iconv.c_str(), fragment.data(), fragment.size(), out)) return false;
      continue;
    }
    if (decodesEscapes(set->set)) {
      if (!convert(set->iconv.c_str(), fragment.data(), fragment.size(), out)) return false;
      continue;
    }
    const std::string rest = fragment.substr(length);
    const size_t cut = rest.find_first_of(delimiters);
    const size_t mine = cut == std::string::npos ? rest.size() : cut;
    if (!convert(set->iconv.c_str(), rest.data(), mine, out) ||
        !convert(sets[0].iconv.c_str(), rest.data() + mine, rest.size() - mine, out))
      return false;
  }
  return true;
}

// The (at most three) groups of a person name: split at "=" only where no
// two-byte set is in force in G0, so that a byte of a character never counts.
std::vector<std::string> nameGroups(const std::string &name) {
  std::vector<std::string> groups(1);
  bool twoBytes = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == kEsc && i + 2 < name.size()) {
      // ESC $ B, ESC $ @ and ESC $ ( x designate two-byte sets into G0.
      twoBytes = name[i + 1] == '$' && name[i + 2] != ')';
      const size_t length =
          name[i + 1] == '$' && (name[i + 2] == '(' || name[i + 2] == ')') ? 4 : 3;
      groups.back().append(name, i, length);
      i += length - 1;
      continue;
    }
    if (c == '=' && !twoBytes && groups.size() < 3) {
      groups.emplace_back();
      continue;
    }
    groups.back() += c;
  }
  return groups;
}

}  // namespace

char *DCODdecodeText(const char *characterSet, const char *text, int32_t personName) {
  if (!text) return nullptr;
  if (!BAcodePagesAcquire()) return nullptr;
  std::string out;
  bool ok = true;
  try {
    const std::vector<Set> sets = setsOf(characterSet);
    if (personName) {
      std::vector<std::string> groups = nameGroups(text);
      std::vector<std::string> decoded;
      for (const std::string &g : groups) {
        decoded.emplace_back();
        if (!decodeValue(g, sets, "^", decoded.back())) ok = false;
      }
      // Trailing empty groups say nothing.
      while (decoded.size() > 1 && decoded.back().empty()) decoded.pop_back();
      for (size_t i = 0; i < decoded.size(); ++i) out += (i ? "=" : "") + decoded[i];
    } else {
      ok = decodeValue(text, sets, "\r\n\t\f", out);
    }
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  BAcodePagesRelease();
  if (!ok) return nullptr;
  char *copy = static_cast<char *>(malloc(out.size() + 1));
  if (!copy) return nullptr;
  memcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}

char *DCODgetCharacterSet(void *node) {
  DCelement *e = node ? DCODfindElement(node, nullptr, DCM_SpecificCharacterSet, 0) : nullptr;
  if (!e || !DCODhasValues(e)) return nullptr;
  std::string joined;
  for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    const char *t = DCODgetValueText(v);
    if (v != DCODnextValue(e, nullptr)) joined += '\\';
    joined += t ? t : "";
  }
  return strdup(joined.c_str());
}

char *DCODgetCharacterSetOf(void *node) {
  // The depth of a tree is bounded by what the reader accepts; the guard only
  // protects against a corrupted owner chain, as DCODgetRoot's does.
  DCnode *n = static_cast<DCnode *>(node);
  for (int guard = 0; n && guard < 100000; ++guard, n = n->owner) {
    const bool item =
        n->kind == DCOD_KIND_ELEMENT && reinterpret_cast<DCelement *>(n)->tag == DCM_Item;
    if (n->kind != DCOD_KIND_DATA && !item) continue;
    if (char *set = DCODgetCharacterSet(n)) return set;
  }
  return nullptr;
}
