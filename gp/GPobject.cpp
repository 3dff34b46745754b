/*
 * Keeps named handles for arrays in one binary search tree ordered by name, and gives access to
 * the frames each handle selects. GPregisterObject is the way into GPnameTree; GPnewObject and
 * GPnewDerivedObject first search for a free name and then go through it. A registered object has
 * no array until GPallocObject builds one or a derived object borrows its parent's. The data
 * getters read through the selection, a list of frame ranges, and a parent's childCount blocks
 * freeing while derived objects remain. Naming calls leave their outcome in GPlastError, which the
 * searches for a free name read back.
 */
#include "gp/GPobject.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"

GPnameNode* GPnameTree = nullptr;
int32_t GPlastError = 0;
int32_t GPnameCounter = 0;
uint64_t GPregistrations = 0;

namespace {

// Room for 1024 (first, last) pairs; readers stop at the first -1 or at this limit.
constexpr int kSelectionInts = 2048;

char* copyName(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  if (c) std::memcpy(c, s, n);
  return c;
}

bool isLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Cuts a name right after its last letter; a name without letters stays.
void trimName(char* s) {
  // Digits and marks after the last letter go: "img12" becomes "img", while "img.0.COPY" is kept
  // whole. Names that differ only in such a tail denote the same object.
  char* last = nullptr;
  for (char* p = s; *p; ++p)
    if (isLetter(static_cast<unsigned char>(*p))) last = p;
  if (last) last[1] = '\0';
}

int64_t frameCountOf(const GParray* a) {
  return (a->ndims >= 1 && a->dims) ? a->dims[0] : 1;
}

// The index counts from 0; a non-vector, an index out of range and absent storage all give null,
// so callers need a single test.
GParray* slotAt(GParray* v, int64_t i) {
  if (!v || v->type != GP_p || i < 0 || i >= v->ElementCount()) return nullptr;
  GParray** slots = v->GetFrames();
  return slots ? slots[i] : nullptr;
}

// Case matters for C, I, L and S, which have two codes each, but not for D, F and X.
int typeCodeOf(int letter) {
  switch (letter) {
    case 'C': return GP_C;
    case 'c': return GP_c;
    case 'D': case 'd': return GP_d;
    case 'F': case 'f': return GP_f;
    case 'I': return GP_I;
    case 'i': return GP_i;
    case 'L': return GP_L;
    case 'l': return GP_l;
    case 'S': return GP_S;
    case 's': return GP_s;
    case 'X': case 'x': return GP_x;
    default: return -1;
  }
}

int failNaming(int status) {
  GPlastError = status;
  return status;
}

}  // namespace

// ---- name tree ----------------------------------------------------------------

GPnameNode* GPtreeInsert(void* item, GPnameNode** root, GPcompareFn compare) {
  // link addresses the pointer that led to the current node, so an empty tree needs no special
  // case. An equal item is not added: the existing node comes back, and the caller tells by
  // comparing its item with its own.
  GPnameNode** link = root;
  while (*link) {
    int c = compare(item, (*link)->item);
    if (c == 0) return *link;
    link = c < 0 ? &(*link)->left : &(*link)->right;
  }
  GPnameNode* n = static_cast<GPnameNode*>(std::malloc(sizeof(GPnameNode)));
  if (!n) return nullptr;
  *n = GPnameNode{item, nullptr, nullptr};
  *link = n;
  return n;
}

GPnameNode* GPtreeFind(const void* item, GPnameNode** root, GPcompareFn compare) {
  GPnameNode* n = *root;
  while (n) {
    // The sought item goes first, as in GPtreeInsert; swapped arguments would send the walk down
    // the wrong side.
    int c = compare(item, n->item);
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

int GPtreeRemove(const void* item, GPnameNode** root, GPcompareFn compare) {
  GPnameNode** link = root;
  while (*link) {
    int c = compare(item, (*link)->item);
    if (c == 0) break;
    link = c < 0 ? &(*link)->left : &(*link)->right;
  }
  GPnameNode* n = *link;
  if (!n) return 0;
  if (!n->left) {
    *link = n->right;
  } else if (!n->right) {
    *link = n->left;
  } else if (!n->right->left) {
    // The right child has no left subtree, so it can take over the node's left one and move up.
    n->right->left = n->left;
    *link = n->right;
  } else {
    // Otherwise the next larger item, the leftmost of the right subtree, takes the place. Removing
    // 5, whose right child 8 has left child 6, moves 6 up, and 8 inherits what was to the right of
    // 6. That handover must come before m's own links are overwritten.
    GPnameNode** ml = &n->right->left;
    while ((*ml)->left) ml = &(*ml)->left;
    GPnameNode* m = *ml;
    *ml = m->right;
    m->left = n->left;
    m->right = n->right;
    *link = m;
  }
  // Only the node is freed; the item stays with the caller.
  std::free(n);
  return 1;
}

int GPcompareNames(const void* a, const void* b) {
  return std::strcmp(static_cast<const GPobject*>(a)->name, static_cast<const GPobject*>(b)->name);
}

// ---- registration and naming -------------------------------------------------

int GPregisterObject(const char* name, int kind, GPobject** out) {
  if (!name || !out) return failNaming(GP_E_BADARG);
  GPobject* obj = static_cast<GPobject*>(std::malloc(sizeof(GPobject)));
  if (!obj) return failNaming(GP_ST_NOMEM);
  obj->name = copyName(name);
  if (!obj->name) {
    std::free(obj);
    return failNaming(GP_ST_NOMEM);
  }
  obj->selection = static_cast<int32_t*>(std::malloc(kSelectionInts * sizeof(int32_t)));
  if (!obj->selection) {
    std::free(obj->name);
    std::free(obj);
    return failNaming(GP_ST_NOMEM);
  }
  if (kind != GP_KIND_LITERAL) trimName(obj->name);
  obj->kind = kind;
  // The tree is ordered by the trimmed name, so trimming comes first and the name must not change
  // while the object is registered.
  GPnameNode* node = GPtreeInsert(obj, &GPnameTree, GPcompareNames);
  // A node with another item means the name is taken, a null node that memory ran out. Either way
  // the new object was never linked and can be freed, with *out untouched.
  if (!node || node->item != obj) {
    std::free(obj->name);
    std::free(obj->selection);
    std::free(obj);
    return failNaming(node ? GP_ST_EXISTS : GP_ST_NOMEM);
  }
  *out = obj;
  ++GPregistrations;
  obj->childCount = 0;
  obj->flags = GP_UNALLOCATED;
  obj->derivedCounter = 0;
  // An empty selection, which counts 0 frames until a range is set.
  obj->selection[0] = -1;
  obj->selection[1] = -1;
  obj->array = nullptr;
  // Being its own parent marks an object that borrows from no other; GPfreeObject then leaves the
  // child count alone.
  obj->parent = obj;
  GPlastError = 0;
  return 0;
}

GPobject* GPfindObject(const char* name, int kind) {
  if (!name) {
    GPlastError = GP_ST_NOTFOUND;
    return nullptr;
  }
  // GPcompareNames reads nothing but the name, so a zeroed object with a trimmed copy of it serves
  // as the key.
  GPobject key{};
  key.name = copyName(name);
  if (!key.name) {
    GPlastError = GP_ST_NOMEM;
    return nullptr;
  }
  if (kind != GP_KIND_LITERAL) trimName(key.name);
  GPnameNode* n = GPtreeFind(&key, &GPnameTree, GPcompareNames);
  std::free(key.name);
  GPlastError = n ? 0 : GP_ST_NOTFOUND;
  return n ? static_cast<GPobject*>(n->item) : nullptr;
}

GPobject* GPnewObject(int kind, const char* base) {
  if (!base) base = "";
  const size_t len = std::strlen(base) + 53;
  char* buf = static_cast<char*>(std::malloc(len));
  if (!buf) {
    GPlastError = GP_ST_NOMEM;
    return nullptr;
  }
  for (;;) {
    // The closing letter protects the counter from trimName: "tmp7u" survives, whereas "tmp7"
    // would be cut to "tmp" on every round.
    std::snprintf(buf, len, "%s%d%s", base, GPnameCounter, "u");
    // The counter only ever grows; let it wrap rather than overflow.
    GPnameCounter = int32_t(uint32_t(GPnameCounter) + 1u);
    if (GPfindObject(buf, GP_KIND_SEARCH)) continue;
    // A null result can also mean that the key could not be copied, which must not pass for a free
    // name.
    if (GPlastError == GP_ST_NOMEM) {
      std::free(buf);
      return nullptr;
    }
    break;
  }
  GPobject* obj = nullptr;
  int st = GPregisterObject(buf, kind, &obj);
  std::free(buf);
  if (st) return nullptr;
  GPlastError = 0;
  return obj;
}

GPobject* GPnewDerivedObject(GPobject* parent, const char* suffix) {
  // A suffix must end in a letter: any other would trim every candidate
  // name back to the parent's and the search for a free name never ends.
  const size_t sl = suffix ? std::strlen(suffix) : 0;
  if (!parent || sl == 0 || !isLetter(static_cast<unsigned char>(suffix[sl - 1]))) {
    GPlastError = GP_E_BADARG;
    return nullptr;
  }
  const size_t len = std::strlen(parent->name) + std::strlen(suffix) + 51;
  char* buf = static_cast<char*>(std::malloc(len));
  if (!buf) {
    GPlastError = GP_ST_NOMEM;
    return nullptr;
  }
  for (;;) {
    std::snprintf(buf, len, "%s.%d.%s", parent->name, parent->derivedCounter, suffix);
    parent->derivedCounter = int32_t(uint32_t(parent->derivedCounter) + 1u);
    if (GPfindObject(buf, parent->kind)) continue;
    if (GPlastError == GP_ST_NOMEM) {
      std::free(buf);
      return nullptr;
    }
    break;
  }
  GPobject* child = nullptr;
  int st = GPregisterObject(buf, parent->kind, &child);
  std::free(buf);
  if (st) return nullptr;
  // The child borrows the array: GP_DERIVED makes freeing leave it alone, and childCount keeps the
  // parent from being freed first. The selection is not inherited; it stays empty until
  // GPsetSelection is called.
  child->array = parent->array;
  child->childCount = 0;
  child->flags = (parent->flags & (GP_UNALLOCATED | GP_LITERAL)) | GP_DERIVED;
  child->parent = parent;
  ++parent->childCount;
  GPlastError = 0;
  return child;
}

GPobject* GPnewCopyObject(GPobject* obj) { return GPnewDerivedObject(obj, "COPY"); }

// ---- allocation ----------------------------------------------------------------

int GPallocObject(GPobject* obj, int size0, int size1, int size2, int frameCount,
                  int typeLetter, double value) {
  if (!obj || frameCount < 1) return GP_E_BADARG;
  if (obj->array) return GP_E_LAIDOUT;
  if (size0 < 0 || size1 < 0 || size2 < 0) return GP_E_BADARG;
  const int code = typeCodeOf(typeLetter);
  // 256 asks for no element type: a frame vector is then made without arrays for its frames.
  if (code < 0 && typeLetter != 256) return GP_E_BADARG;

  GParray* vec = nullptr;
  // Regions get a frame vector even for one frame, because GPgetDim looks for the region in slot
  // 0.
  if (frameCount > 1 || obj->kind == GP_KIND_ROI) {
    vec = new (std::nothrow) GParray;
    if (!vec) return GP_ST_NOMEM;
    vec->InitFrames(frameCount);
    if (!vec->GetFrames()) {
      delete vec;
      return GP_ST_NOMEM;
    }
  }
  GPsetSelection(obj, 1, frameCount);
  int32_t sizes[3] = {size0, size1, size2};
  // The last nonzero size decides: 640, 480, 0 gives two dimensions and 5, 0, 0 gives one.
  const int n = size2 != 0 ? 3 : (size1 != 0 ? 2 : 1);
  // If a frame fails below, this flag stays set and obj->array stays null, so allocation can be
  // tried again.
  obj->flags |= GP_UNALLOCATED;

  GParray* single = nullptr;
  int st = 0;
  if (code >= 0) {
    for (int i = 0; i < frameCount; ++i) {
      GParray* f = new (std::nothrow) GParray;
      if (!f) {
        st = GP_ST_NOMEM;
        break;
      }
      if (obj->kind == GP_KIND_ROI) {
        if (f->InitRoi(n, sizes, 0, code)) {
          f->FreeWithFrames();
          delete f;
          st = GP_ST_NOMEM;
          break;
        }
      } else {
        f->InitTyped(n, sizes, code);
      }
      if (vec)
        vec->GetFrames()[i] = f;
      else
        single = f;
    }
  }
  if (st) {
    GPdestroyArray(vec, true);
    return st;
  }
  obj->array = vec ? vec : single;
  st = 0;
  // A single element of a kind with a value gets it now; regions hold no values.
  if (obj->array && code >= 0 && obj->kind != GP_KIND_ROI && size0 == 1 && size1 == 0 &&
      size2 == 0) {
    GPdataNode* root = GPnodeConstDouble(value);
    st = root ? GPevaluateInto(obj->array, root)->status : GP_ST_NOMEM;
  }
  obj->flags &= ~uint32_t(GP_UNALLOCATED);
  return st;
}

void GPsetSelection(GPobject* obj, int first, int last) {
  obj->selection[0] = first;
  obj->selection[1] = last;
  // Cuts off whatever older ranges follow the new pair.
  obj->selection[2] = -1;
  obj->selection[3] = -1;
}

int GPfreeObjectData(GPobject* obj) {
  if (!obj) return GP_E_BADARG;
  // Derived objects point at this same array, so it must outlast them.
  if (obj->childCount > 0) return GP_ST_DERIVED;
  if (!obj->array) return 0;
  // A borrowed array stays with its owner.
  if (!(obj->flags & GP_DERIVED)) GPdestroyArray(obj->array, true);
  obj->array = nullptr;
  return 0;
}

int GPfreeObject(GPobject* obj) {
  if (!obj) return GP_ST_NULLOBJ;
  if (obj->childCount > 0) return GP_ST_DERIVED;
  if (!GPtreeFind(obj, &GPnameTree, GPcompareNames)) return GP_ST_NOTFOUND;
  if (!(obj->flags & GP_DERIVED)) {
    int st = GPfreeObjectData(obj);
    if (st) return st;
  }
  // The parent still exists, since its childCount kept it from being freed.
  if (obj->parent && obj->parent != obj) --obj->parent->childCount;
  // The node goes before the name, because finding it compares names.
  GPtreeRemove(obj, &GPnameTree, GPcompareNames);
  std::free(obj->name);
  std::free(obj->selection);
  std::free(obj);
  return 0;
}

// ---- getters -------------------------------------------------------------------

int GPgetSelectedFrameCount(GPobject* obj) {
  if (!obj) return 0;
  int64_t n = 0;
  for (int i = 0; i + 1 < kSelectionInts; i += 2) {
    const int32_t a = obj->selection[i], b = obj->selection[i + 1];
    if (a == -1 || b == -1) break;
    // A range may run backwards: (5, 3) counts three frames. The 64-bit sum is capped so that wide
    // ranges cannot wrap the int result.
    n += (b >= a ? int64_t(b) - a : int64_t(a) - b) + 1;
    if (n > INT32_MAX) return INT32_MAX;
  }
  return int(n);
}

GParray* GPgetArrayEx(GPobject* obj, bool* temporary) {
  *temporary = false;
  if (!obj || !obj->array) return nullptr;
  GParray* a = obj->array;
  const int n = GPgetSelectedFrameCount(obj);
  if (n == 1) {
    const int first = obj->selection[0];
    // A plain array has just frame 1; any other number selects nothing.
    if (a->type != GP_p) return first == 1 ? a : nullptr;
    if (a->ndims >= 1 && a->dims[0] == 0) {
      // One frame asked of an empty vector gives an empty vector, which callers can tell from the
      // null of a missing array.
      GParray* t = new (std::nothrow) GParray;
      if (!t) return nullptr;
      t->InitFrames(0);
      *temporary = true;
      return t;
    }
    GParray** slot = a->GetFrameSlot(first - 1);
    return slot ? *slot : nullptr;
  }
  GParray* t = new (std::nothrow) GParray;
  if (!t) return nullptr;
  // Any other count, 0 included, gives a new vector of borrowed frame pointers in selection order;
  // a frame that does not exist leaves a null slot.
  t->InitFrames(n);
  GParray** slots = n > 0 ? t->GetFrames() : nullptr;
  if (n > 0 && !slots) {
    delete t;
    return nullptr;
  }
  int j = 0;
  for (int i = 0; i + 1 < kSelectionInts && j < n; i += 2) {
    const int32_t first = obj->selection[i], last = obj->selection[i + 1];
    if (first == -1 || last == -1) break;
    const int step = last >= first ? 1 : -1;
    // The end test sits inside the loop so that ranges running either way include their last
    // frame.
    for (int64_t f = first;; f += step) {
      GParray* frame = nullptr;
      if (a->type == GP_p) {
        GParray** slot = a->GetFrameSlot(int(f - 1));
        frame = slot ? *slot : nullptr;
      } else if (f == 1) {
        frame = a;
      }
      if (j < n) slots[j++] = frame;
      if (f == last) break;
    }
  }
  *temporary = true;
  return t;
}

GParray* GPgetArray(GPobject* obj) {
  bool temporary;
  return GPgetArrayEx(obj, &temporary);
}

namespace {

// The frame n (1-based) of the selection, or null.
GParray* selectedFrame(GPobject* obj, int n) {
  if (!obj || !obj->array || n < 1) return nullptr;
  bool temp;
  GParray* a = GPgetArrayEx(obj, &temp);
  if (!a) return nullptr;
  GParray* f = nullptr;
  if (temp) {
    // n counts within the selection, not the array: with (4, 6) selected, 2 means frame 5. The
    // frame outlives the vector deleted next, as it belongs to the object's array.
    if (n <= frameCountOf(a)) f = slotAt(a, n - 1);
    delete a;
  } else if (n == 1) {
    f = a;
  }
  return f;
}

}  // namespace

void* GPgetData(GPobject* obj) {
  GParray* f = selectedFrame(obj, 1);
  return f ? f->GetData(0, nullptr) : nullptr;
}

void* GPgetFrameData(GPobject* obj, int n) {
  GParray* f = selectedFrame(obj, n);
  return f ? f->GetData(0, nullptr) : nullptr;
}

int GPattachFrameData(GPobject* obj, int n, void* buffer) {
  // Gives 1 on success and 0 when the selection has no frame n, not a status.
  GParray* f = selectedFrame(obj, n);
  if (!f) return 0;
  f->AttachData(buffer);
  return 1;
}

char GPgetElementType(GPobject* obj) {
  static const char letters[] = GP_TYPE_LETTERS;
  if (!obj || !obj->array) return 'u';
  GParray* a = GPfirstLeafArray(obj->array);
  if (!a || a->type < 0 || a->type > 14) return 'u';
  return letters[a->type];
}

int GPgetDim(GPobject* obj, int n) {
  if (!obj || !obj->array) return 0;
  // A region's sizes lie inside its frame, not in the array's own dimensions, and the first region
  // answers for all.
  if (obj->kind == GP_KIND_ROI) {
    GParray* rf = slotAt(obj->array, 0);
    if (!rf) return 0;
    return rf->GetRoiDim(n);
  }
  GParray* a = GPfirstLeafArray(obj->array);
  return a ? a->GetDimSize(n) : 0;
}

int GPgetWidth(GPobject* obj) { return GPgetDim(obj, 0); }
int GPgetHeight(GPobject* obj) { return GPgetDim(obj, 1); }
int GPgetDepth(GPobject* obj) { return GPgetDim(obj, 2); }

int GPgetFrameCount(GPobject* obj) {
  if (!obj || !obj->array) return 0;
  GParray* a = obj->array;
  // Counts the frames stored, whatever the selection says.
  return (a->type == GP_p && a->ndims >= 1) ? a->dims[0] : 1;
}

// ---- region frames ---------------------------------------------------------------

int GParray::GetRoiDimCount() {
  // Slot 2 of a region frame holds one size per dimension, so its length is the dimension count.
  GParray* v = slotAt(this, 2);
  if (!v) return 0;
  return (v->ndims >= 1 && v->dims) ? v->dims[0] : 1;
}

int GParray::GetRoiDim(int k) {
  GParray* v = slotAt(this, 2);
  // Dimensions the region lacks have size 1, which leaves a product of sizes unchanged.
  if (!v || k < 0 || k >= GetRoiDimCount()) return 1;
  uint32_t* d = v->GetInts();
  return d ? int(d[k]) : 1;
}
