/*
 * Converts text between narrow code pages and UTF-16. The two public calls check their arguments,
 * settle the code page with resolve, convert the whole input into a temporary string through
 * toUtf16 or fromUtf16, and then either report its size or copy it out. UTF-8 and ISO 8859-1 are
 * converted by hand, other pages through iconv. Input that cannot be converted is replaced, unless
 * a strict flag that applies to the path makes the call fail.
 */
#include "platform/win/kernel/widechar.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/error.h"

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#endif

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence; returns its length, or 0 when invalid
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t decodeUtf8(const unsigned char *s, size_t n, char32_t &cp) {
  // Needs n of at least 1, as the first byte is read unchecked. E2 82 AC starts with cp = 2,
  // becomes 0x82 after the second byte and 0x20AC after the third.
  unsigned char c = s[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2. Longer overlong
  // forms, such as E0 80 80, are caught by min below.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return 0;
  if (len > n) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendUtf16(std::u16string &out, char32_t cp) {
  if (cp >= 0x10000) {
    // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600, which
    // gives D83D and DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

void appendUtf8(std::string &out, char32_t cp) {
  // The branches follow how many bits fit: 7, 11, 16 and then 21. U+00E9 needs two bytes, C3 A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// iconv name of a code page, or empty for an unknown one.
std::string iconvName(UINT cp) {
  // Page 28595 becomes ISO-8859-5. A page iconv does not know still gets a "CP" name here;
  // iconv_open refuses it, and Iconv::ok tells the caller.
  if (cp >= 28591 && cp <= 28599) return "ISO-8859-" + std::to_string(cp - 28590);
  if (cp == 20127) return "ASCII";
  return "CP" + std::to_string(cp);
}

// Owns one conversion descriptor and closes it on scope exit. iconv_open reports failure as -1,
// which must not be passed to iconv_close. Copying an instance would close the descriptor twice.
struct Iconv {
  iconv_t cd;
  Iconv(const std::string &to, const std::string &from)
      : cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

bool toUtf16(UINT cp, DWORD flags, const char *in, size_t n, std::u16string &out) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
  bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  if (cp == CP_UTF8) {
    for (size_t i = 0; i < n;) {
      char32_t c;
      size_t len = decodeUtf8(s + i, n - i, c);
      if (len == 0) {
        if (strict) return false;
        // One bad byte gives one replacement and decoding resumes at the next byte, so a cut-off
        // three-byte sequence E2 82 yields two replacements.
        out += kReplacement;
        i++;
        continue;
      }
      appendUtf16(out, c);
      i += len;
    }
    return true;
  }
  if (cp == 28591) {
    for (size_t i = 0; i < n; i++) out += static_cast<char16_t>(s[i]);
    return true;
  }
  // Naming the byte order keeps iconv from putting a byte order mark in front of the output.
  Iconv conv("UTF-16LE", iconvName(cp));
  if (!conv.ok()) return false;
  char *src = const_cast<char *>(in);
  size_t left = n;
  char buf[1024];
  while (left > 0) {
    char *dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(conv.cd, &src, &left, &dst, &room);
    for (char *p = buf; p + 1 < dst; p += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                   (static_cast<unsigned char>(p[1]) << 8));
    // E2BIG only means that buf is full: the loop goes on with the rest. Other errors leave src at
    // the offending byte, which is skipped after the units converted before it have been stored.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (strict) return false;
      out += kReplacement;
      src++;
      left--;
      // Calling iconv without buffers puts the descriptor back in its initial state, so the bad
      // input does not affect what follows.
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

bool fromUtf16(UINT cp, DWORD flags, const char16_t *in, size_t n, const char *defaultChar,
               bool &usedDefault, std::string &out) {
  if (cp == CP_UTF8) {
    for (size_t i = 0; i < n; i++) {
      char32_t c = in[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i++ steps over the
        // low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        i++;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        if (flags & WC_ERR_INVALID_CHARS) return false;
        c = kReplacement;
      }
      appendUtf8(out, c);
    }
    return true;
  }
  // Just the first byte of the default character is used. WC_ERR_INVALID_CHARS has no effect from
  // here on; unmappable text is replaced and noted in usedDefault.
  const char *def = defaultChar ? defaultChar : "?";
  if (cp == 28591) {
    for (size_t i = 0; i < n; i++) {
      if (in[i] < 0x100) {
        out += static_cast<char>(in[i]);
      } else {
        out += def[0];
        usedDefault = true;
      }
    }
    return true;
  }
  Iconv conv(iconvName(cp), "UTF-16LE");
  if (!conv.ok()) return false;
  std::string bytes;
  bytes.reserve(n * 2);
  // The bytes are laid out low byte first by hand, to match "UTF-16LE" on a host of either byte
  // order.
  for (size_t i = 0; i < n; i++) {
    bytes += static_cast<char>(in[i] & 0xFF);
    bytes += static_cast<char>(in[i] >> 8);
  }
  char *src = bytes.data();
  size_t left = bytes.size();
  char buf[1024];
  while (left > 0) {
    char *dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(conv.cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // One unmappable unit (or surrogate pair) becomes the default character.
      size_t skip = 2;
      if (left >= 4) {
        unsigned hi =
            static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8);
        unsigned lo =
            static_cast<unsigned char>(src[2]) | (static_cast<unsigned char>(src[3]) << 8);
        if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
      }
      // A surrogate pair is skipped as a whole, so it yields one default character rather than
      // two.
      skip = skip > left ? left : skip;
      src += skip;
      left -= skip;
      out += def[0];
      usedDefault = true;
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

UINT resolve(UINT cp) {
  // Resolving comes before the choice of converter, so an ANSI page that is UTF-8 takes the UTF-8
  // path.
  if (cp == CP_ACP || cp == CP_OEMCP || cp == 3 /* CP_THREAD_ACP */) return GetACP();
  return cp;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar) {
  if (!multiByte || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !wideChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length takes in the terminator, which is then converted and counted like any other
  // character.
  size_t n = cbMultiByte < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
  std::u16string out;
  if (!toUtf16(resolve(codePage), flags, multiByte, n, out)) {
    SetLastError((flags & MB_ERR_INVALID_CHARS) ? ERROR_NO_UNICODE_TRANSLATION
                                                : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // The check precedes the copy, so a buffer that is too small is left untouched.
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wideChar, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  // The page is resolved before the argument check: CP_ACP also refuses the default character
  // arguments when the ANSI page is UTF-8.
  UINT cp = resolve(codePage);
  // As on Windows, UTF-8 has no default character.
  if (!wideChar || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte) ||
      (cp == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cchWideChar < 0) {
    while (wideChar[n]) n++;
    n++;
  } else {
    n = static_cast<size_t>(cchWideChar);
  }
  std::string out;
  bool used = false;
  if (!fromUtf16(cp, flags, wideChar, n, defaultChar, used, out)) {
    SetLastError((flags & WC_ERR_INVALID_CHARS) ? ERROR_NO_UNICODE_TRANSLATION
                                                : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the size checks, so a call that only asks for the size also learns whether
  // characters were replaced.
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return static_cast<int>(out.size());
}
