// The class library's string collections: a doubly linked list of strings
// and two hashed maps keyed by strings. Iteration uses opaque positions, as
// callers written against the class library expect.
#pragma once

#include "platform/mfc/afxstr.h"

#ifndef QY_POSITION_DEFINED
#define QY_POSITION_DEFINED
struct __POSITION {};
typedef __POSITION *POSITION;
#endif

class CStringList {
 public:
  CStringList() = default;
  explicit CStringList(int /*blockSize*/) {}
  CStringList(const CStringList &) = delete;
  CStringList &operator=(const CStringList &) = delete;
  ~CStringList() { RemoveAll(); }

  int GetCount() const { return m_count; }
  int GetSize() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }

  CString &GetHead();
  const CString &GetHead() const;
  CString &GetTail();
  const CString &GetTail() const;
  CString RemoveHead();
  CString RemoveTail();
  POSITION AddHead(const char *s);
  POSITION AddTail(const char *s);
  POSITION AddHead(const CString &s) { return AddHead(s.GetString()); }
  POSITION AddTail(const CString &s) { return AddTail(s.GetString()); }
  void AddTail(const CStringList *other);
  void RemoveAll();

  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  CString &GetNext(POSITION &pos);
  const CString &GetNext(POSITION &pos) const;
  CString &GetPrev(POSITION &pos);
  const CString &GetPrev(POSITION &pos) const;
  CString &GetAt(POSITION pos);
  const CString &GetAt(POSITION pos) const;
  void SetAt(POSITION pos, const char *s);
  void RemoveAt(POSITION pos);
  POSITION InsertBefore(POSITION pos, const char *s);
  POSITION InsertAfter(POSITION pos, const char *s);
  POSITION Find(const char *s, POSITION startAfter = nullptr) const;
  POSITION FindIndex(int index) const;

 private:
  struct Node;
  Node *m_head = nullptr;
  Node *m_tail = nullptr;
  int m_count = 0;
};

class CMapStringToPtr {
 public:
  explicit CMapStringToPtr(int blockSize = 10);
  CMapStringToPtr(const CMapStringToPtr &) = delete;
  CMapStringToPtr &operator=(const CMapStringToPtr &) = delete;
  ~CMapStringToPtr();

  int GetCount() const { return m_count; }
  int GetSize() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  // Only before the first insertion, as the class library requires.
  void InitHashTable(UINT hashSize, BOOL allocNow = TRUE);
  UINT GetHashTableSize() const { return m_hashSize; }

  BOOL Lookup(const char *key, void *&value) const;
  void *&operator[](const char *key);
  void SetAt(const char *key, void *value) { (*this)[key] = value; }
  BOOL RemoveKey(const char *key);
  void RemoveAll();

  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION &pos, CString &key, void *&value) const;

 private:
  struct Assoc;
  Assoc *find(const char *key, UINT &bucket) const;
  Assoc **m_table = nullptr;
  UINT m_hashSize = 17;
  int m_count = 0;
};

class CMapStringToString {
 public:
  explicit CMapStringToString(int blockSize = 10);
  CMapStringToString(const CMapStringToString &) = delete;
  CMapStringToString &operator=(const CMapStringToString &) = delete;
  ~CMapStringToString();

  int GetCount() const { return m_count; }
  int GetSize() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  void InitHashTable(UINT hashSize, BOOL allocNow = TRUE);
  UINT GetHashTableSize() const { return m_hashSize; }

  BOOL Lookup(const char *key, CString &value) const;
  CString &operator[](const char *key);
  void SetAt(const char *key, const char *value) { (*this)[key] = value; }
  BOOL RemoveKey(const char *key);
  void RemoveAll();

  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION &pos, CString &key, CString &value) const;

 private:
  struct Assoc;
  Assoc *find(const char *key, UINT &bucket) const;
  Assoc **m_table = nullptr;
  UINT m_hashSize = 17;
  int m_count = 0;
};
