// The class library's collection templates: CList (a doubly linked list
// walked by opaque positions), CArray (a growable array) and CMap (a chained
// hash map whose buckets come from HashKey). Elements are TYPE; arguments
// are passed as ARG_TYPE, as the class library declares them. An index out
// of range throws CInvalidArgException instead of reading past the end.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mfc/afx.h"

// --- hashing -----------------------------------------------------------------

template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  using K = std::remove_cv_t<std::remove_reference_t<ARG_KEY>>;
  // Pointers and integers need different casts, and if constexpr compiles only the one that fits
  // K. The shift drops the low four bits, which are the same in all 16-byte aligned addresses; it
  // also means the integers 0 to 15 all hash to 0 and share a bucket.
  if constexpr (std::is_pointer_v<K>)
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
  else
    return static_cast<UINT>(static_cast<UINT_PTR>(key) >> 4);
}
// Texts hash by their characters.
inline UINT HashText(const char *key) {
  // Each step is h * 33 plus the byte, wrapping as unsigned: "ab" gives 97, then 97 * 33 + 98 =
  // 3299. Reading unsigned bytes keeps the result independent of whether char is signed. Null
  // hashes like the empty text, to 0.
  UINT h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key ? key : ""); *p; ++p)
    h = (h << 5) + h + *p;
  return h;
}
// Without this the pointer branch would hash the address, and equal texts in different buffers
// would hash differently.
template <>
inline UINT HashKey<LPCSTR>(LPCSTR key) {
  return HashText(key);
}
// CMap names HashKey<ARG_KEY> explicitly, so each spelling of the argument type needs its own
// specialisation; the general form cannot cast a CString to an integer.
template <>
inline UINT HashKey<const CString &>(const CString &key) {
  return HashText(key);
}
template <>
inline UINT HashKey<CString>(CString key) {
  return HashText(key);
}

// --- CList ------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE &>
class CList : public CObject {
  // Deriving from __POSITION lets the node's address serve as the POSITION. A position therefore
  // stays good until its own node is removed, whatever happens to the others.
  struct Node : __POSITION {
    Node *next = nullptr;
    Node *prev = nullptr;
    TYPE data;
    explicit Node(ARG_TYPE v) : data(v) {}
  };
  static Node *node(POSITION p) { return static_cast<Node *>(p); }

 public:
  explicit CList(INT_PTR /*blockSize*/ = 10) {}
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  TYPE &GetHead() { return m_head->data; }
  const TYPE &GetHead() const { return m_head->data; }
  TYPE &GetTail() { return m_tail->data; }
  const TYPE &GetTail() const { return m_tail->data; }
  // The list must not be empty. The value is copied out first because RemoveAt deletes the node
  // holding it.
  TYPE RemoveHead() {
    TYPE v = m_head->data;
    RemoveAt(m_head);
    return v;
  }
  TYPE RemoveTail() {
    TYPE v = m_tail->data;
    RemoveAt(m_tail);
    return v;
  }
  POSITION AddHead(ARG_TYPE v) { return link(new Node(v), nullptr, m_head); }
  POSITION AddTail(ARG_TYPE v) { return link(new Node(v), m_tail, nullptr); }
  void AddHead(const CList *other) {
    if (!other) return;
    // Walks from the tail because each AddHead goes in front of the last: adding {1, 2} to {3}
    // gives {1, 2, 3}.
    for (Node *n = other->m_tail; n; n = n->prev) AddHead(n->data);
  }
  void AddTail(const CList *other) {
    if (!other) return;
    for (Node *n = other->m_head; n; n = n->next) AddTail(n->data);
  }
  void RemoveAll() {
    while (m_head) {
      Node *n = m_head->next;
      delete m_head;
      m_head = n;
    }
    m_tail = nullptr;
    m_count = 0;
  }

  POSITION GetHeadPosition() const { return m_head; }
  POSITION GetTailPosition() const { return m_tail; }
  // The element at pos; pos moves to the next (or previous) one, null past the end.
  TYPE &GetNext(POSITION &pos) {
    Node *n = node(pos);
    // pos has moved on before the caller sees the element, so a caller that kept the old position
    // may remove that node and continue the walk.
    pos = n->next;
    return n->data;
  }
  TYPE &GetPrev(POSITION &pos) {
    Node *n = node(pos);
    pos = n->prev;
    return n->data;
  }
  const TYPE &GetNext(POSITION &pos) const { return const_cast<CList *>(this)->GetNext(pos); }
  const TYPE &GetPrev(POSITION &pos) const { return const_cast<CList *>(this)->GetPrev(pos); }
  TYPE &GetAt(POSITION pos) { return node(pos)->data; }
  const TYPE &GetAt(POSITION pos) const { return node(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE v) { node(pos)->data = v; }
  void RemoveAt(POSITION pos) {
    // Where a neighbour is missing, the list's own end pointer is updated instead; removing the
    // only node sets both m_head and m_tail to null.
    Node *n = node(pos);
    (n->prev ? n->prev->next : m_head) = n->next;
    (n->next ? n->next->prev : m_tail) = n->prev;
    delete n;
    --m_count;
  }
  POSITION InsertBefore(POSITION pos, ARG_TYPE v) {
    Node *at = node(pos);
    return at ? link(new Node(v), at->prev, at) : AddHead(v);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE v) {
    Node *at = node(pos);
    return at ? link(new Node(v), at, at->next) : AddTail(v);
  }
  // The search begins after startAfter, so passing the last hit back in finds the next match.
  POSITION Find(ARG_TYPE v, POSITION startAfter = nullptr) const {
    for (Node *n = startAfter ? node(startAfter)->next : m_head; n; n = n->next)
      if (n->data == v) return n;
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node *n = m_head;
    while (index-- > 0) n = n->next;
    return n;
  }

 private:
  // Every insertion ends here. A null prev makes n the new head and a null next the new tail; in
  // an empty list both are null, so n becomes both.
  POSITION link(Node *n, Node *prev, Node *next) {
    n->prev = prev;
    n->next = next;
    (prev ? prev->next : m_head) = n;
    (next ? next->prev : m_tail) = n;
    ++m_count;
    return n;
  }
  Node *m_head = nullptr;
  Node *m_tail = nullptr;
  INT_PTR m_count = 0;
};

// --- CArray -----------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject {
 public:
  CArray() = default;
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // New elements are default-constructed (zero for plain types).
  void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1) {
    // Tested before the cast, which would turn a negative size into a huge one.
    if (newSize < 0) AfxThrowInvalidArgException();
    m_data.resize(static_cast<size_t>(newSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }
  const TYPE &GetAt(INT_PTR i) const { return m_data[checked(i)]; }
  TYPE &GetAt(INT_PTR i) { return m_data[checked(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE v) { m_data[checked(i)] = v; }
  TYPE &ElementAt(INT_PTR i) { return m_data[checked(i)]; }
  const TYPE &ElementAt(INT_PTR i) const { return m_data[checked(i)]; }
  TYPE &operator[](INT_PTR i) { return m_data[checked(i)]; }
  const TYPE &operator[](INT_PTR i) const { return m_data[checked(i)]; }
  // The pointer goes stale once the array reallocates, as Add or SetSize may make it do.
  TYPE *GetData() { return m_data.data(); }
  const TYPE *GetData() const { return m_data.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    if (i < 0) AfxThrowInvalidArgException();
    // The gap is filled with default elements: with 2 elements, setting index 5 makes the size 6
    // and leaves 2 to 4 default.
    if (i >= GetSize()) m_data.resize(static_cast<size_t>(i) + 1);
    m_data[static_cast<size_t>(i)] = v;
  }
  INT_PTR Add(ARG_TYPE v) {
    m_data.push_back(v);
    return GetUpperBound();
  }
  INT_PTR Append(const CArray &src) {
    INT_PTR at = GetSize();
    // A vector may not insert a range of its own elements, so appending the array to itself goes
    // through a copy.
    if (&src == this) {
      std::vector<TYPE> copy(m_data);
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return at;
  }
  void Copy(const CArray &src) {
    if (&src != this) m_data = src.m_data;
  }
  // An index at or past the end appends.
  void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
    if (i < 0 || count < 0) AfxThrowInvalidArgException();
    TYPE value(v);  // v may refer into the array
    // Pads up to i first, so that begin() + i is a valid place: with 2 elements, inserting at 4
    // adds defaults at 2 and 3.
    if (i > GetSize()) m_data.resize(static_cast<size_t>(i));
    m_data.insert(m_data.begin() + i, static_cast<size_t>(count), value);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) AfxThrowInvalidArgException();
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }

 private:
  size_t checked(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) AfxThrowInvalidArgException();
    return static_cast<size_t>(i);
  }
  std::vector<TYPE> m_data;
};

// --- CMap ---------------------------------------------------------------------

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Assoc : __POSITION {
    Assoc *next = nullptr;
    // Kept so that GetNextAssoc can go on to the following bucket without hashing the key again.
    UINT bucket = 0;
    KEY key;
    VALUE value{};
  };

 public:
  explicit CMap(INT_PTR /*blockSize*/ = 10) {}
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }
  // Only before the first insertion, as the class library requires.
  void InitHashTable(UINT hashSize, BOOL /*allocNow*/ = TRUE) {
    // Entries are placed by hash modulo m_hashSize, so changing it under them would make them
    // unfindable. RemoveAll also drops an empty table left from earlier use, and the next
    // insertion allocates one of the new size.
    if (m_count == 0 && hashSize > 0) {
      RemoveAll();
      m_hashSize = hashSize;
    }
  }
  UINT GetHashTableSize() const { return m_hashSize; }

  BOOL Lookup(ARG_KEY key, VALUE &value) const {
    UINT bucket;
    Assoc *a = find(key, bucket);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  // A missing key is inserted with a value-initialised value (zero for plain types), so use Lookup
  // to test for presence. The reference stays valid as other keys are added, since entries do not
  // move.
  VALUE &operator[](ARG_KEY key) {
    UINT bucket;
    Assoc *a = find(key, bucket);
    if (a) return a->value;
    if (m_table.empty()) m_table.assign(m_hashSize, nullptr);
    a = new Assoc;
    a->key = key;
    a->bucket = bucket;
    a->next = m_table[bucket];
    m_table[bucket] = a;
    ++m_count;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    // pp points at the link leading to the entry, so the first in a bucket is unlinked just like a
    // later one.
    for (Assoc **pp = &m_table[HashKey<ARG_KEY>(key) % m_hashSize]; *pp; pp = &(*pp)->next)
      if ((*pp)->key == key) {
        Assoc *a = *pp;
        *pp = a->next;
        delete a;
        --m_count;
        return TRUE;
      }
    return FALSE;
  }
  void RemoveAll() {
    for (Assoc *&head : m_table)
      while (head) {
        Assoc *next = head->next;
        delete head;
        head = next;
      }
    m_table.clear();
    m_count = 0;
  }
  // Buckets in order, each from its newest entry.
  POSITION GetStartPosition() const { return first(0); }
  void GetNextAssoc(POSITION &pos, KEY &key, VALUE &value) const {
    Assoc *a = static_cast<Assoc *>(pos);
    key = a->key;
    value = a->value;
    // pos already names the following entry, so the key just returned may be removed during the
    // walk.
    pos = a->next ? a->next : first(a->bucket + 1);
  }

 private:
  Assoc *find(ARG_KEY key, UINT &bucket) const {
    // Set even when there is no table yet, because operator[] uses it right after allocating one.
    // With 17 buckets the integer key 300 hashes to 18 and lands in bucket 1.
    bucket = HashKey<ARG_KEY>(key) % m_hashSize;
    if (m_table.empty()) return nullptr;
    for (Assoc *a = m_table[bucket]; a; a = a->next)
      if (a->key == key) return a;
    return nullptr;
  }
  Assoc *first(UINT from) const {
    for (UINT i = from; i < m_table.size(); ++i)
      if (m_table[i]) return m_table[i];
    return nullptr;
  }
  std::vector<Assoc *> m_table;
  // Does not grow with the map; more entries only make the chains longer, so large maps call
  // InitHashTable first.
  UINT m_hashSize = 17;
  INT_PTR m_count = 0;
};
