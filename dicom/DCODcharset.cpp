#include "dicom/DCODcharset.h"

#include <stdlib.h>
#include <string.h>

#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "platform/win/kernel/codepage.h"

namespace {

const unsigned char ESC = 27;

// Scanning modes: before any escape the code page measures characters;
// after one, single bytes or (after ESC $ B) JIS X 0208 pairs.
enum ScanMode { SCAN_LOCAL = 0, SCAN_SINGLE = 1, SCAN_DOUBLE = 2 };

bool isJisByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// Sets that DCODjisToLocal and DCODtextCharsetFlags follow.
enum JisSet { SET_ASCII, SET_X0201, SET_X0208, SET_UNKNOWN };

// Set selected by the escape at p; the caller has checked p[1] and p[2].
JisSet escapeSet(const unsigned char *p) {
  if (p[1] == '(' && p[2] == 'B') return SET_ASCII;
  if ((p[1] == ')' && p[2] == 'I') || (p[1] == '(' && p[2] == 'J')) return SET_X0201;
  if (p[1] == '$' && p[2] == 'B') return SET_X0208;
  return SET_UNKNOWN;
}

// Bounded output: writes only what fits with room left for the terminator.
struct Out {
  char *p;
  size_t left;  // bytes still free, terminator included
  bool cut = false;

  bool fits(size_t n) const { return n < left; }
  void put(const void *bytes, size_t n) {
    memcpy(p, bytes, n);
    p += n;
    left -= n;
  }
  void putc(unsigned char c) { put(&c, 1); }
  void end() { *p = 0; }
};

// JIS X 0208 row/cell to Shift_JIS.
void jisToSjis(unsigned char j1, unsigned char j2, unsigned char out[2]) {
  unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81u;
  if (s1 > 0x9F) s1 += 0x40;
  unsigned s2;
  if (j1 & 1)
    s2 = j2 + (j2 >= 0x60 ? 0x20u : 0x1Fu);
  else
    s2 = j2 + 0x7Eu;
  out[0] = static_cast<unsigned char>(s1);
  out[1] = static_cast<unsigned char>(s2);
}

// Shift_JIS to JIS X 0208; false for a pair outside the JIS rows.
bool sjisToJis(unsigned char s1, unsigned char s2, unsigned char out[2]) {
  if (s2 < 0x40 || s2 == 0x7F || s2 > 0xFC) return false;
  int row = s1 - (s1 <= 0x9F ? 0x70 : 0xB0);
  int j1, j2;
  if (s2 < 0x9F) {
    j1 = row * 2 - 1;
    j2 = s2 - 0x1F - (s2 >= 0x80 ? 1 : 0);
  } else {
    j1 = row * 2;
    j2 = s2 - 0x7E;
  }
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return false;
  out[0] = static_cast<unsigned char>(j1);
  out[1] = static_cast<unsigned char>(j2);
  return true;
}

int32_t splitAt(char **cursor, char **outCopy, char *stop) {
  char *start = *cursor;
  size_t len = static_cast<size_t>(stop - start);
  char *copy = static_cast<char *>(malloc(len + 1));
  if (!copy) return 8;
  memcpy(copy, start, len);
  copy[len] = 0;
  *outCopy = copy;
  if (*stop == 0) {
    *cursor = nullptr;
  } else {
    *stop = 0;
    *cursor = stop + 1;
  }
  return 1;
}

}  // namespace

char *DCODfindCharMB(const char *text, int ch) {
  if (!text) return nullptr;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char want = static_cast<unsigned char>(ch);
  int mode = SCAN_LOCAL;
  while (*p) {
    if (*p == ESC) {
      // An escape is skipped whole; one cut by the end ends the text.
      if (!p[1] || !p[2]) {
        p += p[1] ? 2 : 1;
        continue;
      }
      mode = (p[1] == '$' && p[2] == 'B') ? SCAN_DOUBLE : SCAN_SINGLE;
      p += 3;
      continue;
    }
    if (mode == SCAN_DOUBLE && isJisByte(*p)) {
      p += p[1] ? 2 : 1;
      continue;
    }
    if (mode == SCAN_LOCAL) {
      int n = CharLengthACP(reinterpret_cast<const char *>(p),
                            strnlen(reinterpret_cast<const char *>(p), 4));
      if (n >= 2) {
        p += n;
        continue;
      }
    }
    if (*p == want) return const_cast<char *>(reinterpret_cast<const char *>(p));
    p++;
  }
  return const_cast<char *>(reinterpret_cast<const char *>(p));
}

size_t DCODfitMB(const char *text, size_t maxBytes) {
  if (!text) return 0;
  const unsigned char *start = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *p = start;
  size_t fit = 0;
  int mode = SCAN_LOCAL;
  while (*p) {
    size_t n = 1;
    if (*p == ESC) {
      n = !p[1] ? 1 : !p[2] ? 2 : 3;
      if (n == 3) mode = (p[1] == '$' && p[2] == 'B') ? SCAN_DOUBLE : SCAN_SINGLE;
    } else if (mode == SCAN_DOUBLE && isJisByte(*p)) {
      n = p[1] ? 2 : 1;
    } else if (mode == SCAN_LOCAL) {
      int len = CharLengthACP(reinterpret_cast<const char *>(p),
                              strnlen(reinterpret_cast<const char *>(p), 4));
      if (len >= 2) n = static_cast<size_t>(len);
    }
    if (fit + n > maxBytes) break;
    fit += n;
    p += n;
  }
  return fit;
}

int32_t DCODnextComponentMB(char **cursor, char **outCopy) {
  if (!cursor || !*cursor || !outCopy) return 10;
  *outCopy = nullptr;
  return splitAt(cursor, outCopy, DCODfindCharMB(*cursor, '\\'));
}

int32_t DCODnextComponent(char **cursor, char **outCopy) {
  if (!cursor || !*cursor || !outCopy) return 10;
  *outCopy = nullptr;
  char *stop = *cursor;
  while (*stop && *stop != '\\') stop++;
  return splitAt(cursor, outCopy, stop);
}

int32_t DCODjisToLocal(const char *jis, char *out, size_t outSize, uint32_t codePage) {
  if (!jis || !out || outSize == 0) return -1;
  Out o{out, outSize};
  const unsigned char *p = reinterpret_cast<const unsigned char *>(jis);
  const bool japanese = codePage == 932;
  JisSet set = SET_ASCII;
  while (*p && !o.cut) {
    if (*p == ESC) {
      if (!p[1] || !p[2]) break;  // escape cut by the end of the text
      set = escapeSet(p);
      p += 3;
      continue;
    }
    if (set == SET_X0208 && isJisByte(*p)) {
      if (!p[1]) break;  // half a character at the end
      if (!o.fits(2)) {
        o.cut = true;
        break;
      }
      unsigned char sj[2];
      if (japanese && isJisByte(p[1]))
        jisToSjis(p[0], p[1], sj);
      else
        sj[0] = sj[1] = '?';
      o.put(sj, 2);
      p += 2;
      continue;
    }
    unsigned char c = *p;
    // JIS X 0201 katakana exist only in code page 932; its Roman half
    // is ASCII and passes through, delimiters included.
    if (c >= 0x80 && ((set == SET_X0201 && !japanese) || set == SET_UNKNOWN)) c = '?';
    if (!o.fits(1)) {
      o.cut = true;
      break;
    }
    o.putc(c);
    p++;
  }
  o.end();
  return o.cut ? -1 : 0;
}

size_t DCODlocalToJisSize(const char *text) { return (text ? strlen(text) : 0) * 3 + 4; }

int32_t DCODlocalToJis(const char *local, char *out, size_t outSize, uint32_t codePage) {
  if (!local || !out || outSize == 0) return -1;
  static const unsigned char toX0208[3] = {ESC, '$', 'B'};
  static const unsigned char toX0201[3] = {ESC, '(', 'J'};
  Out o{out, outSize};
  const unsigned char *p = reinterpret_cast<const unsigned char *>(local);
  if (codePage != 932) {
    while (*p) {
      if (!o.fits(1)) {
        o.cut = true;
        break;
      }
      o.putc(*p++);
    }
    o.end();
    return o.cut ? -1 : 0;
  }
  bool two = false;
  while (*p) {
    unsigned char c = *p;
    size_t step = 1;
    if (IsDBCSLeadByteEx(932, c)) {
      if (!p[1]) break;  // lead byte without its trail byte
      unsigned char j[2];
      if (sjisToJis(c, p[1], j)) {
        // Keep room for the closing escape while in two-byte mode.
        if (!o.fits((two ? 0 : 3) + 2 + 3)) {
          o.cut = true;
          break;
        }
        if (!two) o.put(toX0208, 3);
        o.put(j, 2);
        two = true;
        p += 2;
        continue;
      }
      c = '?';  // no JIS X 0208 form
      step = 2;
    }
    if (!o.fits((two ? 3 : 0) + 1)) {
      o.cut = true;
      break;
    }
    if (two) o.put(toX0201, 3);
    two = false;
    o.putc(c);
    p += step;
  }
  if (two) o.put(toX0201, 3);
  o.end();
  return o.cut ? -1 : 0;
}

int32_t DCODtextCharsetFlags(const char *text) {
  if (!text) return 0;
  const bool japanese = GetACP() == 932, utf8 = GetACP() == CP_UTF8;
  int32_t flags = 0;
  JisSet set = SET_ASCII;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    if (*p == ESC) {
      if (!p[1] || !p[2]) break;
      set = escapeSet(p);
      if (set == SET_X0201)
        flags |= DCOD_CHARSET_JISX0201;
      else if (set == SET_X0208)
        flags |= DCOD_CHARSET_JISX0208;
      // The next byte may itself start an escape: look at every byte.
      p += 3;
      continue;
    }
    if (set == SET_ASCII && *p >= 0x80) {
      if (japanese)
        flags |= DCOD_CHARSET_JISX0201;
      else if (utf8)
        flags |= DCOD_CHARSET_UTF8;
    }
    p++;
  }
  return flags;
}

namespace {

// Texts of these VRs may hold characters beyond the default repertoire.
bool mayLeaveDefaultRepertoire(uint16_t vr) {
  switch (vr) {
    case DCOD_VR_SH:
    case DCOD_VR_LO:
    case DCOD_VR_ST:
    case DCOD_VR_LT:
    case DCOD_VR_PN:
    case DCOD_VR_UT:
    case DCOD_VR_UC:
      return true;
    default:
      return false;
  }
}

// The tree's depth is bounded by what the reader and the writers accept.
int32_t subtreeCharsetFlags(void *container) {
  int32_t flags = 0;
  for (DCelement *e = DCODfirstChild(container); e; e = DCODnextSibling(e)) {
    if (mayLeaveDefaultRepertoire(e->vr))
      for (DCvalue *v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v))
        if (v->type == DCOD_VT_TEXT) flags |= DCODtextCharsetFlags(DCODgetValueText(v));
    if (DCODhasChildren(e)) flags |= subtreeCharsetFlags(e);
  }
  return flags;
}

}  // namespace

int32_t DCODdataCharsetFlags(void *node) { return node ? subtreeCharsetFlags(node) : 0; }

int32_t DCODsetCharacterSet(DCdata *root, int32_t flags) {
  if (!flags) return DCOD_OK;
  if (!root) return DCOD_BADARG;
  // Replace rather than add: a second (0008,0005) would make the dataset invalid.
  DCelement *e = DCODresetElement(root, DCM_SpecificCharacterSet);
  DCvalue *first = e ? DCODaddValue(e) : nullptr;
  if (!first) return DCOD_NOMEM;
  if (flags & DCOD_CHARSET_UTF8) return DCODsetValueText(first, "ISO_IR 192");
  if (GetACP() == 932) {
    int32_t status =
        DCODsetValueText(first, (flags & DCOD_CHARSET_JISX0201) ? "ISO 2022 IR 13" : "");
    if (status != DCOD_OK) return status;
    flags &= ~DCOD_CHARSET_JISX0201;
  }
  if ((flags & DCOD_CHARSET_JISX0201) && DCODaddText(e, "ISO 2022 IR 13") != DCOD_OK)
    return DCOD_NOMEM;
  if ((flags & DCOD_CHARSET_JISX0208) && DCODaddText(e, "ISO 2022 IR 87") != DCOD_OK)
    return DCOD_NOMEM;
  return DCOD_OK;
}
