// CString: the class library's narrow string. Narrow texts are UTF-8 unless
// the process's ANSI code page says otherwise; case-insensitive comparisons
// fold ASCII letters only, which is what the settings and INI callers need.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/win/kernel/resource.h"
#include "platform/win/types.h"

#ifndef QY_TCHAR_DEFINED
#define QY_TCHAR_DEFINED
// Keeps narrow text in a std::string behind an interface of int indexes and C string pointers.
// Construction, assignment and appending work inline on m_s and take a null pointer as empty text;
// the free comparison operators go through str() or Compare. The conversion to LPCTSTR lends out
// m_s's own buffer, so such a pointer holds only until the string is changed or destroyed. Code
// that writes into the buffer brackets the work with GetBuffer and ReleaseBuffer, which settles
// the length afterwards.
typedef char TCHAR;
typedef char *LPTSTR;
typedef const char *LPCTSTR;
#endif

class CString {
 public:
  CString() = default;
  CString(const CString &) = default;
  CString(CString &&) noexcept = default;
  CString(const char *s) : m_s(s ? s : "") {}
  // Takes exactly n bytes without looking for a terminator, so s must have that many; ("abcdef",
  // 3) gives "abc". A null s or an n of zero or less gives the empty string.
  CString(const char *s, int n)
      : m_s(s && n > 0 ? std::string(s, static_cast<size_t>(n)) : std::string()) {}
  // Explicit, so a lone character never turns into a string unasked. ('-', 3) gives "---"; a
  // repeat of zero or less gives the empty string.
  explicit CString(char ch, int repeat = 1)
      : m_s(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  ~CString() = default;

  CString &operator=(const CString &) = default;
  CString &operator=(CString &&) noexcept = default;
  CString &operator=(const char *s) {
    m_s = s ? s : "";
    return *this;
  }
  CString &operator=(char ch) {
    m_s.assign(1, ch);
    return *this;
  }

  // Counts bytes, not characters: a two-byte UTF-8 letter adds 2. GetAt and SetAt index in the
  // same unit.
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  // The caller keeps i between 0 and GetLength(); at GetLength() itself this reads the terminating
  // zero.
  char GetAt(int i) const { return m_s[static_cast<size_t>(i)]; }
  void SetAt(int i, char ch) { m_s[static_cast<size_t>(i)] = ch; }
  char operator[](int i) const { return GetAt(i); }
  // Variadic arguments do not trigger this conversion, so pass GetString() to Format and its like.
  operator LPCTSTR() const { return m_s.c_str(); }
  LPCTSTR GetString() const { return m_s.c_str(); }

  CString &operator+=(const CString &s) {
    m_s += s.m_s;
    return *this;
  }
  CString &operator+=(const char *s) {
    if (s) m_s += s;
    return *this;
  }
  CString &operator+=(char ch) {
    m_s += ch;
    return *this;
  }
  // Unlike += with a pointer, this copies zero bytes inside the n bytes too.
  void Append(const char *s, int n) {
    if (s && n > 0) m_s.append(s, static_cast<size_t>(n));
  }

  int Compare(const char *s) const;
  int CompareNoCase(const char *s) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  int Find(char ch, int start = 0) const;
  int Find(const char *sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char *set) const;

  CString &MakeUpper();
  CString &MakeLower();
  CString &MakeReverse();
  CString &Trim() {
    TrimRight();
    return TrimLeft();
  }
  CString &TrimLeft();
  CString &TrimLeft(char ch);
  CString &TrimLeft(const char *set);
  CString &TrimRight();
  CString &TrimRight(char ch);
  CString &TrimRight(const char *set);

  int Replace(char oldCh, char newCh);
  int Replace(const char *oldText, const char *newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char *s);
  int Delete(int index, int count = 1);

  // The string the resource chain finds (AfxFindStringResourceHandle);
  // FALSE, and the string empty, when there is none.
  BOOL LoadString(UINT id);

  void Format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char *fmt, va_list args);

  // A writable buffer of at least minLength characters plus the terminator;
  // ReleaseBuffer(-1) takes the length up to the first zero.
  char *GetBuffer(int minLength = 0);
  char *GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // Bridge for code that also keeps standard strings.
  const std::string &str() const { return m_s; }

 private:
  std::string m_s;
};

CString operator+(const CString &a, const CString &b);
CString operator+(const CString &a, const char *b);
CString operator+(const char *a, const CString &b);
CString operator+(const CString &a, char b);
CString operator+(char a, const CString &b);

// Compares the whole stored length, so bytes after an embedded zero count here.
inline bool operator==(const CString &a, const CString &b) { return a.str() == b.str(); }
inline bool operator==(const CString &a, const char *b) { return a.Compare(b) == 0; }
inline bool operator==(const char *a, const CString &b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString &a, const CString &b) { return !(a == b); }
inline bool operator!=(const CString &a, const char *b) { return !(a == b); }
inline bool operator!=(const char *a, const CString &b) { return !(a == b); }
// b reaches Compare as a C string, so whatever follows its first zero byte plays no part in the
// order.
inline bool operator<(const CString &a, const CString &b) { return a.Compare(b) < 0; }
inline bool operator<(const CString &a, const char *b) { return a.Compare(b) < 0; }
inline bool operator>(const CString &a, const CString &b) { return a.Compare(b) > 0; }
inline bool operator>(const CString &a, const char *b) { return a.Compare(b) > 0; }
