#include "platform/mfc/afxcoll.h"

#include <cstring>

// ---- CStringList --------------------------------------------------------

struct CStringList::Node : __POSITION {
  Node *next = nullptr;
  Node *prev = nullptr;
  CString data;
};

namespace {
template <class N>
N *node(POSITION p) {
  return static_cast<N *>(p);
}
}  // namespace

CString &CStringList::GetHead() { return m_head->data; }
const CString &CStringList::GetHead() const { return m_head->data; }
CString &CStringList::GetTail() { return m_tail->data; }
const CString &CStringList::GetTail() const { return m_tail->data; }

CString CStringList::RemoveHead() {
  CString s = m_head->data;
  RemoveAt(m_head);
  return s;
}

CString CStringList::RemoveTail() {
  CString s = m_tail->data;
  RemoveAt(m_tail);
  return s;
}

POSITION CStringList::AddHead(const char *s) {
  Node *n = new Node;
  n->data = s;
  n->next = m_head;
  if (m_head)
    m_head->prev = n;
  else
    m_tail = n;
  m_head = n;
  m_count++;
  return n;
}

POSITION CStringList::AddTail(const char *s) {
  Node *n = new Node;
  n->data = s;
  n->prev = m_tail;
  if (m_tail)
    m_tail->next = n;
  else
    m_head = n;
  m_tail = n;
  m_count++;
  return n;
}

void CStringList::AddTail(const CStringList *other) {
  if (!other) return;
  for (Node *n = other->m_head; n; n = n->next) AddTail(n->data);
}

void CStringList::RemoveAll() {
  while (m_head) {
    Node *n = m_head->next;
    delete m_head;
    m_head = n;
  }
  m_tail = nullptr;
  m_count = 0;
}

POSITION CStringList::GetHeadPosition() const { return m_head; }
POSITION CStringList::GetTailPosition() const { return m_tail; }

CString &CStringList::GetNext(POSITION &pos) {
  Node *n = node<Node>(pos);
  pos = n->next;
  return n->data;
}

const CString &CStringList::GetNext(POSITION &pos) const {
  Node *n = node<Node>(pos);
  pos = n->next;
  return n->data;
}

CString &CStringList::GetPrev(POSITION &pos) {
  Node *n = node<Node>(pos);
  pos = n->prev;
  return n->data;
}

const CString &CStringList::GetPrev(POSITION &pos) const {
  Node *n = node<Node>(pos);
  pos = n->prev;
  return n->data;
}

CString &CStringList::GetAt(POSITION pos) { return node<Node>(pos)->data; }
const CString &CStringList::GetAt(POSITION pos) const { return node<Node>(pos)->data; }
void CStringList::SetAt(POSITION pos, const char *s) { node<Node>(pos)->data = s; }

void CStringList::RemoveAt(POSITION pos) {
  Node *n = node<Node>(pos);
  if (n->prev)
    n->prev->next = n->next;
  else
    m_head = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    m_tail = n->prev;
  delete n;
  m_count--;
}

POSITION CStringList::InsertBefore(POSITION pos, const char *s) {
  Node *at = node<Node>(pos);
  if (!at || at == m_head) return AddHead(s);
  Node *n = new Node;
  n->data = s;
  n->prev = at->prev;
  n->next = at;
  at->prev->next = n;
  at->prev = n;
  m_count++;
  return n;
}

POSITION CStringList::InsertAfter(POSITION pos, const char *s) {
  Node *at = node<Node>(pos);
  if (!at || at == m_tail) return AddTail(s);
  Node *n = new Node;
  n->data = s;
  n->prev = at;
  n->next = at->next;
  at->next->prev = n;
  at->next = n;
  m_count++;
  return n;
}

POSITION CStringList::Find(const char *s, POSITION startAfter) const {
  Node *n = startAfter ? node<Node>(startAfter)->next : m_head;
  for (; n; n = n->next)
    if (n->data == s) return n;
  return nullptr;
}

POSITION CStringList::FindIndex(int index) const {
  if (index < 0 || index >= m_count) return nullptr;
  Node *n = m_head;
  while (index-- > 0) n = n->next;
  return n;
}

// ---- string-keyed maps -------------------------------------------------

namespace {

UINT hashKey(const char *key) {
  UINT h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key ? key : ""); *p; p++)
    h = (h << 5) + h + *p;
  return h;
}

// Shared chained-hash machinery; A has members key, value and next.
template <class A>
struct HashOps {
  static A *find(A **table, UINT size, const char *key, UINT &bucket) {
    bucket = hashKey(key) % size;
    if (!table) return nullptr;
    for (A *a = table[bucket]; a; a = a->next)
      if (a->key == (key ? key : "")) return a;
    return nullptr;
  }
  static void clear(A **&table, UINT size, int &count) {
    if (table) {
      for (UINT i = 0; i < size; i++)
        for (A *a = table[i]; a;) {
          A *next = a->next;
          delete a;
          a = next;
        }
      delete[] table;
    }
    table = nullptr;
    count = 0;
  }
  static A *insert(A **&table, UINT size, UINT bucket, const char *key, int &count) {
    if (!table) table = new A *[size]();
    A *a = new A;
    a->key = key ? key : "";
    a->bucket = bucket;
    a->next = table[bucket];
    table[bucket] = a;
    count++;
    return a;
  }
  static bool remove(A **table, UINT size, const char *key, int &count) {
    if (!table) return false;
    UINT bucket = hashKey(key) % size;
    for (A **pp = &table[bucket]; *pp; pp = &(*pp)->next)
      if ((*pp)->key == (key ? key : "")) {
        A *a = *pp;
        *pp = a->next;
        delete a;
        count--;
        return true;
      }
    return false;
  }
  static A *first(A **table, UINT size, UINT from) {
    if (!table) return nullptr;
    for (UINT i = from; i < size; i++)
      if (table[i]) return table[i];
    return nullptr;
  }
  static A *next(A **table, UINT size, A *a) {
    return a->next ? a->next : first(table, size, a->bucket + 1);
  }
};

}  // namespace

struct CMapStringToPtr::Assoc : __POSITION {
  Assoc *next = nullptr;
  UINT bucket = 0;
  CString key;
  void *value = nullptr;
};

CMapStringToPtr::CMapStringToPtr(int) {}
CMapStringToPtr::~CMapStringToPtr() { RemoveAll(); }

void CMapStringToPtr::InitHashTable(UINT hashSize, BOOL) {
  if (m_count == 0 && hashSize > 0) {
    HashOps<Assoc>::clear(m_table, m_hashSize, m_count);
    m_hashSize = hashSize;
  }
}

CMapStringToPtr::Assoc *CMapStringToPtr::find(const char *key, UINT &bucket) const {
  return HashOps<Assoc>::find(m_table, m_hashSize, key, bucket);
}

BOOL CMapStringToPtr::Lookup(const char *key, void *&value) const {
  UINT b;
  Assoc *a = find(key, b);
  if (!a) return FALSE;
  value = a->value;
  return TRUE;
}

void *&CMapStringToPtr::operator[](const char *key) {
  UINT b;
  Assoc *a = find(key, b);
  if (!a) a = HashOps<Assoc>::insert(m_table, m_hashSize, b, key, m_count);
  return a->value;
}

BOOL CMapStringToPtr::RemoveKey(const char *key) {
  return HashOps<Assoc>::remove(m_table, m_hashSize, key, m_count);
}
void CMapStringToPtr::RemoveAll() { HashOps<Assoc>::clear(m_table, m_hashSize, m_count); }
POSITION CMapStringToPtr::GetStartPosition() const {
  return HashOps<Assoc>::first(m_table, m_hashSize, 0);
}

void CMapStringToPtr::GetNextAssoc(POSITION &pos, CString &key, void *&value) const {
  Assoc *a = static_cast<Assoc *>(pos);
  key = a->key;
  value = a->value;
  pos = HashOps<Assoc>::next(m_table, m_hashSize, a);
}

struct CMapStringToString::Assoc : __POSITION {
  Assoc *next = nullptr;
  UINT bucket = 0;
  CString key;
  CString value;
};

CMapStringToString::CMapStringToString(int) {}
CMapStringToString::~CMapStringToString() { RemoveAll(); }

void CMapStringToString::InitHashTable(UINT hashSize, BOOL) {
  if (m_count == 0 && hashSize > 0) {
    HashOps<Assoc>::clear(m_table, m_hashSize, m_count);
    m_hashSize = hashSize;
  }
}

CMapStringToString::Assoc *CMapStringToString::find(const char *key, UINT &bucket) const {
  return HashOps<Assoc>::find(m_table, m_hashSize, key, bucket);
}

BOOL CMapStringToString::Lookup(const char *key, CString &value) const {
  UINT b;
  Assoc *a = find(key, b);
  if (!a) return FALSE;
  value = a->value;
  return TRUE;
}

CString &CMapStringToString::operator[](const char *key) {
  UINT b;
  Assoc *a = find(key, b);
  if (!a) a = HashOps<Assoc>::insert(m_table, m_hashSize, b, key, m_count);
  return a->value;
}

BOOL CMapStringToString::RemoveKey(const char *key) {
  return HashOps<Assoc>::remove(m_table, m_hashSize, key, m_count);
}
void CMapStringToString::RemoveAll() { HashOps<Assoc>::clear(m_table, m_hashSize, m_count); }
POSITION CMapStringToString::GetStartPosition() const {
  return HashOps<Assoc>::first(m_table, m_hashSize, 0);
}

void CMapStringToString::GetNextAssoc(POSITION &pos, CString &key, CString &value) const {
  Assoc *a = static_cast<Assoc *>(pos);
  key = a->key;
  value = a->value;
  pos = HashOps<Assoc>::next(m_table, m_hashSize, a);
}
