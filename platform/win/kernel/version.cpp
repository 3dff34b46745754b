/*
 * Turns a raw version resource, a tree of length-prefixed blocks, into a compact UTF-8 copy and
 * looks up values in either form. parseRoot and parseNode check a block and build a Node tree of
 * offsets into the caller's bytes; writeNarrow lays that tree out again, and VerQueryValueA walks
 * it along a path. The size call and the fill call both go through narrowBlockOf, which builds the
 * copy afresh each time. No parsed state is kept between calls, so a query parses its block again.
 */
#include "platform/win/kernel/version.h"

#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/lebytes.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/resource.h"
#include "platform/win/kernel/widechar.h"

namespace {

constexpr char kRootKey[] = "VS_VERSION_INFO";
constexpr size_t kFixedInfoSize = 13 * 4;
constexpr size_t kWideHeader = 6;    // length, value length, type
constexpr size_t kNarrowHeader = 4;  // length, value length
constexpr WORD kTypeBinary = 0, kTypeText = 1;
constexpr int kMaxDepth = 8;  // the layout has four levels; more is damage

size_t align4(size_t v) { return (v + 3) & ~size_t{3}; }

// One block as found in a version resource; offsets from the block's start.
struct Node {
  std::string key;        // UTF-8
  bool wideText = false;  // a text value in UTF-16 (raw layout)
  // valueAt counts from the start of the root block, in nested nodes too, and valueBytes is in
  // bytes even for UTF-16 text. The node does not own those bytes, so the buffer must outlive its
  // use.
  size_t valueAt = 0, valueBytes = 0;
  std::vector<Node> children;
};

std::string utf8FromUtf16(const BYTE *p, size_t units) {
  std::u16string w(units, u'\0');
  for (size_t i = 0; i < units; ++i) w[i] = static_cast<char16_t>(le::get16(p + 2 * i));
  // WideCharToMultiByte rejects a zero length and sets the last error, so an empty text is
  // answered before the call.
  if (units == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(units), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(units), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Parses the block at off, which must end by limit; its length in len.
bool parseNode(const BYTE *b, size_t off, size_t limit, bool wide, int depth, Node &out,
               size_t &len) {
  size_t header = wide ? kWideHeader : kNarrowHeader;
  // Testing off > limit first keeps limit - off from wrapping, and no byte is read before the
  // header is known to fit.
  if (depth > kMaxDepth || off > limit || limit - off < header) return false;
  len = le::get16(b + off);
  // A length of at least one header makes the loop over the children advance on each turn; the
  // upper bound keeps the block inside its parent.
  if (len < header || len > limit - off) return false;
  size_t end = off + len;
  size_t valueLength = le::get16(b + off + 2);
  WORD type = wide ? le::get16(b + off + 4) : kTypeBinary;
  if (type != kTypeBinary && type != kTypeText) return false;
  size_t p = off + header;
  if (wide) {
    size_t units = 0;
    while (p + 2 * units + 2 <= end && le::get16(b + p + 2 * units) != 0) ++units;
    if (p + 2 * units + 2 > end) return false;  // no terminator inside the block
    out.key = utf8FromUtf16(b + p, units);
    p += 2 * units + 2;
  } else {
    const void *nul = memchr(b + p, 0, end - p);
    if (!nul) return false;
    size_t n = static_cast<size_t>(static_cast<const BYTE *>(nul) - (b + p));
    out.key.assign(reinterpret_cast<const char *>(b + p), n);
    p += n + 1;
  }
  // Padding is counted from b, not from this block. For a raw root the header takes 6 bytes and
  // the key 2 * 15 + 2 = 32, so p goes from 38 to 40.
  p = align4(p);
  out.wideText = wide && type == kTypeText;
  out.valueAt = p;
  // Raw texts give their length in UTF-16 units, so 5 units are 10 bytes; the narrow layout counts
  // bytes throughout.
  out.valueBytes = out.wideText ? 2 * valueLength : valueLength;
  // An empty value may have valueAt past the end, when the block stops right after its key without
  // padding.
  if (out.valueBytes > 0 && (p > end || out.valueBytes > end - p)) return false;
  for (size_t c = align4(p + out.valueBytes); c < end;) {
    Node child;
    size_t childLen;
    if (!parseNode(b, c, end, wide, depth + 1, child, childLen)) return false;
    out.children.push_back(std::move(child));
    c = align4(c + childLen);
  }
  return true;
}

// The root of a block in either layout. The raw layout has its type field
// (0) where the narrow one has the key's first letter.
bool parseRoot(const BYTE *b, size_t size, bool &wide, Node &root) {
  if (size < kWideHeader) return false;
  wide = b[kNarrowHeader] == 0;
  size_t len;
  if (!parseNode(b, 0, size, wide, 0, root, len) || root.key != kRootKey) return false;
  // A root without fixed information is well-formed; VerQueryValueA is where asking for that value
  // fails.
  if (root.valueBytes == 0) return true;
  return root.valueBytes == kFixedInfoSize && !root.wideText &&
         le::get32(b + root.valueAt) == VS_FFI_SIGNATURE;
}

// Narrow copy of a raw node: UTF-8 keys and texts, no type field.
bool writeNarrow(const BYTE *b, const Node &n, std::vector<BYTE> &out) {
  // Both length fields start as zero and are patched at the end, once the children are appended
  // and the total is known. start has to be a multiple of 4 for the padding to match parseNode:
  // the root begins an empty vector and children are padded first.
  size_t start = out.size();
  le::put16(out, 0);
  le::put16(out, 0);
  out.insert(out.end(), n.key.begin(), n.key.end());
  out.push_back(0);
  out.resize(align4(out.size()), 0);
  size_t valueBytes;
  if (n.wideText) {
    // Trailing zeros are dropped and one terminator is put back, so "ab" followed by two zero
    // units becomes 3 bytes and an empty text 1 byte.
    size_t units = n.valueBytes / 2;
    while (units > 0 && le::get16(b + n.valueAt + 2 * (units - 1)) == 0) --units;
    std::string text = utf8FromUtf16(b + n.valueAt, units);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    valueBytes = text.size() + 1;
  } else {
    out.insert(out.end(), b + n.valueAt, b + n.valueAt + n.valueBytes);
    valueBytes = n.valueBytes;
  }
  for (const Node &c : n.children) {
    out.resize(align4(out.size()), 0);
    if (!writeNarrow(b, c, out)) return false;
  }
  size_t len = out.size() - start;
  // The fields hold 16 bits, and a copy can outgrow its source: U+20AC takes 2 bytes in UTF-16 but
  // 3 in UTF-8.
  if (len > 0xFFFF || valueBytes > 0xFFFF) return false;
  le::set16(out.data() + start, static_cast<WORD>(len));
  le::set16(out.data() + start + 2, static_cast<WORD>(valueBytes));
  return true;
}

bool samePath(const char *a, const std::string &b) {
  if (b == a) return true;
  // realpath allocates its result or returns null for a path it cannot resolve; free accepts null,
  // and an unresolved path never counts as the same.
  char *ra = realpath(a, nullptr), *rb = realpath(b.c_str(), nullptr);
  bool same = ra && rb && strcmp(ra, rb) == 0;
  free(ra);
  free(rb);
  return same;
}

// The narrow version block of a file, or false with the last error set.
bool narrowBlockOf(LPCSTR file, std::vector<BYTE> &out) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<const kernel::ResourceBundle> bundle;
  char self[4096];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  if (n > 0 && n < sizeof self && samePath(file, self)) {
    bundle = kernel::ModuleBundle(nullptr);
  } else {
    kernel::BundleStatus status;
    bundle = kernel::ResourceBundle::Read(file, &status);
    if (!bundle && status == kernel::BundleStatus::NotFound) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
  }
  const kernel::ResourceEntry *e =
      bundle ? bundle->Find(RESOURCE_TYPE_VERSION, VS_VERSION_INFO) : nullptr;
  if (!e) {
    // A missing bundle and a bundle without a version entry are told apart by the error code.
    SetLastError(bundle ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  const BYTE *b = bundle->Data(*e);
  bool wide;
  Node root;
  if (!parseRoot(b, e->size, wide, root) || !wide || !writeNarrow(b, root, out)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // checked at load; kept for safety
    return false;
  }
  return true;
}

}  // namespace

namespace kernel {
bool VersionBlockWellFormed(const BYTE *data, size_t size) {
  bool wide;
  Node root;
  return data && parseRoot(data, size, wide, root) && wide;
}
}  // namespace kernel

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<BYTE> block;
  // The block is built in full just to measure it, so the size agrees with what
  // GetFileVersionInfoA copies for the same file.
  if (!narrowBlockOf(file, block)) return 0;
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  std::vector<BYTE> block;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!narrowBlockOf(file, block)) return FALSE;
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *buffer, PUINT length) {
  if (!block || !subBlock || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto *b = static_cast<const BYTE *>(block);
  // The block's own length bounds it: ours, or a raw resource checked when
  // its bundle was loaded.
  size_t size = le::get16(b);
  bool wide;
  Node root;
  if (!parseRoot(b, size, wide, root)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const Node *n = &root;
  // Each turn consumes one part of the path. Leading, doubled and trailing backslashes are
  // skipped, so "\" and an empty path both leave n at the root.
  for (const char *p = subBlock; *p;) {
    while (*p == '\\') ++p;
    const char *q = p;
    while (*q && *q != '\\') ++q;
    if (q == p) break;
    std::string_view part(p, static_cast<size_t>(q - p));
    const Node *next = nullptr;
    for (const Node &c : n->children)
      if (ascii::equalNoCase(c.key, part)) {
        next = &c;
        break;
      }
    if (!next) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    n = next;
    p = q;
  }
  // UTF-16 text is refused because the caller expects narrow text. Below the root, a block with an
  // empty value passes and yields length 0.
  if (n->wideText || (n == &root && n->valueBytes == 0)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<BYTE *>(b + n->valueAt);
  if (length) *length = static_cast<UINT>(n->valueBytes);
  return TRUE;
}
