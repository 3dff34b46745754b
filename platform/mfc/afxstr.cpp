/*
 * Implements a byte string on top of std::string. Slices and edits bring positions and counts into
 * range through one clamp, while the searches that take a start answer -1 when it lies outside the
 * text. Case and blanks are judged as plain ASCII, whatever the locale. Formatting and raw buffers
 * write straight into the string's storage, so a caller who has filled a buffer sets the real
 * length with ReleaseBuffer.
 */
#include "platform/mfc/afxstr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/mfc/afxdll.h"

namespace {

inline char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Brings a signed number into 0..size: for size 5, -3 gives 0 and 9 gives 5.
size_t clampIndex(int i, size_t size) {
  if (i < 0) return 0;
  return std::min(static_cast<size_t>(i), size);
}

}  // namespace

// A null argument compares as empty text, and strcmp's result is reduced to -1, 0 or 1.
int CString::Compare(const char *s) const {
  int r = std::strcmp(m_s.c_str(), s ? s : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Letters fold to lower case and bytes compare unsigned. The fold affects order too: '_' (0x5F)
// sorts before 'A', taken as 'a' (0x61), though Compare puts it after.
int CString::CompareNoCase(const char *s) const {
  const unsigned char *a = reinterpret_cast<const unsigned char *>(m_s.c_str());
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s ? s : "");
  for (;; a++, b++) {
    unsigned char ca = static_cast<unsigned char>(foldAscii(static_cast<char>(*a)));
    unsigned char cb = static_cast<unsigned char>(foldAscii(static_cast<char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

CString CString::Mid(int first) const {
  size_t f = clampIndex(first, m_s.size());
  return CString(m_s.c_str() + f, static_cast<int>(m_s.size() - f));
}

CString CString::Mid(int first, int count) const {
  size_t f = clampIndex(first, m_s.size());
  // f is at most the size, so the subtraction cannot wrap. Mid(3, 10) of "hello" takes min(5, 2) =
  // 2 bytes, "lo".
  size_t n = std::min(clampIndex(count, m_s.size()), m_s.size() - f);
  return CString(m_s.c_str() + f, static_cast<int>(n));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  size_t n = clampIndex(count, m_s.size());
  return CString(m_s.c_str() + (m_s.size() - n), static_cast<int>(n));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) >= m_s.size()) return -1;
  size_t p = m_s.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char *sub, int start) const {
  // Unlike the character search, a start equal to the length is allowed, so an empty text is found
  // there.
  if (!sub || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t p = m_s.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  size_t p = m_s.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char *set) const {
  if (!set) return -1;
  size_t p = m_s.find_first_of(set);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString &CString::MakeUpper() {
  for (char &c : m_s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return *this;
}

CString &CString::MakeLower() {
  for (char &c : m_s) c = foldAscii(c);
  return *this;
}

CString &CString::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

CString &CString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && isBlank(m_s[i])) i++;
  m_s.erase(0, i);
  return *this;
}

CString &CString::TrimLeft(char ch) {
  size_t i = 0;
  while (i < m_s.size() && m_s[i] == ch) i++;
  m_s.erase(0, i);
  return *this;
}

CString &CString::TrimLeft(const char *set) {
  // When the whole text is in the set the search gives npos, which min turns into the size, and
  // everything is erased.
  if (set) m_s.erase(0, std::min(m_s.find_first_not_of(set), m_s.size()));
  return *this;
}

CString &CString::TrimRight() {
  while (!m_s.empty() && isBlank(m_s.back())) m_s.pop_back();
  return *this;
}

CString &CString::TrimRight(char ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}

CString &CString::TrimRight(const char *set) {
  if (set) {
    size_t p = m_s.find_last_not_of(set);
    // With no byte outside the set everything goes; otherwise the cut falls just after the last
    // one kept.
    m_s.erase(p == std::string::npos ? 0 : p + 1);
  }
  return *this;
}

int CString::Replace(char oldCh, char newCh) {
  int n = 0;
  for (char &c : m_s)
    if (c == oldCh) {
      c = newCh;
      n++;
    }
  return n;
}

int CString::Replace(const char *oldText, const char *newText) {
  // An empty search text would match at every position without end.
  if (!oldText || !*oldText) return 0;
  std::string from(oldText), to(newText ? newText : "");
  int n = 0;
  size_t p = 0;
  while ((p = m_s.find(from, p)) != std::string::npos) {
    m_s.replace(p, from.size(), to);
    // Steps over the inserted text so it is not searched again: replacing "a" by "aa" in "aba"
    // gives "aabaa" and a count of 2.
    p += to.size();
    n++;
  }
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  // std::remove moves the kept bytes forward and erase cuts the leftover tail; the size difference
  // is the count.
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
  m_s.insert(clampIndex(index, m_s.size()), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char *s) {
  if (s) m_s.insert(clampIndex(index, m_s.size()), s);
  return GetLength();
}

int CString::Delete(int index, int count) {
  size_t i = clampIndex(index, m_s.size());
  // erase stops at the end of the text if count runs past it. A negative index starts at 0 with
  // the full count, so Delete(-2, 3) of "hello" leaves "lo".
  if (count > 0) m_s.erase(i, static_cast<size_t>(count));
  return GetLength();
}

// Measures first, then writes. The format and arguments must not point into this string, whose
// text is cleared before they are read.
void CString::FormatV(const char *fmt, va_list args) {
  m_s.clear();
  if (!fmt) return;
  va_list copy;
  // The measuring pass uses up its list, so it gets a copy and args stays fresh for the second
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return;
  m_s.resize(static_cast<size_t>(n));
  // The extra byte is the closing zero, which lands on the string's own terminator.
  std::vsnprintf(m_s.data(), static_cast<size_t>(n) + 1, fmt, args);
}

void CString::Format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

// Formats into a separate string, so the arguments may refer to this one's text.
void CString::AppendFormat(const char *fmt, ...) {
  CString tail;
  va_list args;
  va_start(args, fmt);
  tail.FormatV(fmt, args);
  va_end(args);
  m_s += tail.m_s;
}

// Growing changes the length at once, with zero bytes as filling: "hi" with a minimum of 10 has
// length 10 until ReleaseBuffer. A smaller minimum does not shrink it.
char *CString::GetBuffer(int minLength) {
  if (minLength > 0 && static_cast<size_t>(minLength) > m_s.size())
    m_s.resize(static_cast<size_t>(minLength));
  return m_s.data();
}

char *CString::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return m_s.data();
}

// A negative length means up to the first zero byte, searched within the current size. A larger
// length than the buffer is cut to it, so this cannot lengthen the text.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) newLength = static_cast<int>(strnlen(m_s.c_str(), m_s.size()));
  m_s.resize(std::min(static_cast<size_t>(newLength), m_s.size()));
}

CString operator+(const CString &a, const CString &b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString &a, const char *b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const char *a, const CString &b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString &a, char b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(char a, const CString &b) {
  CString r(a);
  r += b;
  return r;
}

// Looks up which module holds the id, then copies by the length found, not up to a zero byte. A
// missing string leaves this one empty, not with its old text.
BOOL CString::LoadString(UINT id) {
  size_t n = 0;
  const char *s = KernelFindString(AfxFindStringResourceHandle(id), id, &n);
  if (!s) {
    m_s.clear();
    return FALSE;
  }
  m_s.assign(s, n);
  return TRUE;
}
