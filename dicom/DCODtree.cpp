/*
 * Builds, edits, searches, sorts and prints a DICOM dataset held in memory as a tree: a data root
 * owns elements, an element owns child elements and values, and a node points back at its owner.
 * DCODnewElement and appendValue link new nodes into their container's list; the root, reached
 * over the owner chain, supplies the dictionaries and pixel settings that decide an element's VR.
 * The root also remembers the element and value made last, so code that frees single elements or
 * values clears those pointers. Finders and walkers follow the links without changing them.
 * DCODdeleteData ends the tree's life and frees everything below the root.
 */
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"

#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/BAstream.h"

namespace {

DCnode* asNode(void* p) { return static_cast<DCnode*>(p); }

// The casts rely on the DCnode header being the first member of DCdata and DCelement, so a pointer
// to the header is also one to the whole struct. Values and null have no child list and give null,
// which callers take as "not a container" and refuse.
DCODlist* childList(void* node) {
  DCnode* n = asNode(node);
  if (!n) return nullptr;
  if (n->kind == DCOD_KIND_DATA) return &reinterpret_cast<DCdata*>(n)->elements;
  if (n->kind == DCOD_KIND_ELEMENT) return &reinterpret_cast<DCelement*>(n)->children;
  return nullptr;
}

bool isElement(const void* p) { return p && static_cast<const DCnode*>(p)->kind == DCOD_KIND_ELEMENT; }
bool isValue(const void* p) {
  return p && (static_cast<const DCnode*>(p)->kind == DCOD_KIND_VALUE ||
               static_cast<const DCnode*>(p)->kind == DCOD_KIND_PROCESSED);
}

void freeText(DCODtext* t) {
  free(t->text);
  t->text = nullptr;
  t->set = 0;
}

// Frees what a value owns, not the node itself. The kind is tested before source is read because a
// plain value is allocated with DCOD_PLAIN_VALUE_SIZE bytes instead of the full DCvalue.
int32_t freeValueCb(void*, void* node) {
  DCvalue* v = static_cast<DCvalue*>(node);
  free(v->data);
  v->data = nullptr;
  // A frame holds a reference on the stream it lies in.
  if (v->hdr.kind == DCOD_KIND_PROCESSED && v->source) {
    v->source->close(v->source);
    v->source = nullptr;
  }
  return 0;
}

// Draining the children calls this function again for each of them, so the recursion goes as deep
// as sequences are nested. The element node stays allocated, which lets DCODremoveElement empty an
// element that is still linked in its list.
int32_t freeElementCb(void*, void* node) {
  DCelement* e = static_cast<DCelement*>(node);
  DCODlistDrain(&e->children, nullptr, freeElementCb, 0);
  DCODlistDrain(&e->values, nullptr, freeValueCb, 0);
  return 0;
}

DCvalue* appendValue(DCelement* element, int32_t kind) {
  if (!isElement(element)) return nullptr;
  // The root is looked up before anything is appended, so an element that hangs in no tree gets no
  // value and nothing has to be undone.
  DCdata* root = DCODgetRoot(element);
  if (!root) return nullptr;
  void* node = nullptr;
  const size_t size = kind == DCOD_KIND_PROCESSED ? sizeof(DCvalue) : DCOD_PLAIN_VALUE_SIZE;
  if (DCODlistAppend(&element->values, &node, size) != 0) return nullptr;
  DCvalue* v = static_cast<DCvalue*>(node);
  v->hdr.owner = &element->hdr;
  v->hdr.kind = kind;
  root->lastValue = v;
  return v;
}

// The setters call this first, so text that DCODgetValueText cached for the former number cannot
// outlive it. Pointers that function handed out are invalid afterwards. hdr.length is left as it
// was.
void resetValue(DCvalue* v) {
  v->type = DCOD_VT_NONE;
  v->valid = 0;
  v->integer = 0;
  v->dbl = 0;
  free(v->data);
  v->data = nullptr;
}

// Double to 32-bit integer without undefined behaviour.
int32_t clampToInt(double d) {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it. Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, while 3e9
  // stops at 2147483647.
  if (isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int32_t textToInt(const char* s) {
  if (!s) return 0;
  // Parsing stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  // The wider type makes the range checks possible: "4294967295" ends as 2147483647 instead of
  // wrapping to -1.
  long long n = strtoll(s, nullptr, 10);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

}  // namespace

// ---- construction -------------------------------------------------------

int32_t DCODnewData(DCdata** out) {
  if (!out) return DCOD_BADARG;
  DCdata* d = static_cast<DCdata*>(calloc(1, sizeof(DCdata)));
  *out = d;
  if (!d) return DCOD_NOMEM;
  d->hdr.link.magic = DCOD_NODE_MAGIC;
  d->hdr.kind = DCOD_KIND_DATA;
  DCODlistInit(&d->elements);
  d->byteOrder = BA_BYTE_ORDER_LITTLE;
  d->explicitVR = 1;
  // DCODdictVR reads these two fields. Until they are changed, a dictionary entry marked OWOB
  // resolves to OW and one marked USSS to US.
  d->bitsAllocated = 16;
  d->pixelRepresentation = 0;
  d->lossyQuality = 75;
  d->privateDictionary = 0;
  return DCOD_OK;
}

// Climbs the owner links until it meets the data node; a node that is itself the root is returned
// at once. Null means that the node belongs to no tree, and the creating functions then refuse to
// work.
DCdata* DCODgetRoot(void* node) {
  DCnode* n = asNode(node);
  // The depth of a tree is bounded by what the reader accepts; the guard
  // only protects against a corrupted owner chain.
  for (int guard = 0; n && guard < 100000; ++guard) {
    if (n->kind == DCOD_KIND_DATA) return reinterpret_cast<DCdata*>(n);
    n = n->owner;
  }
  return nullptr;
}

// The element caches its dictionary row, found in its root's private mode.
int32_t DCODdictLookup(DCelement* element) {
  if (!element) return DCOD_BADARG;
  // The row is looked up once per element. A later change of the root's private mode or user
  // dictionary does not reach elements that already have their entry.
  if (element->hasEntry) return DCOD_OK;
  DCdata* root = DCODgetRoot(element);
  const DCODdictEntry* e = DCODdictFind(element->tag, root ? root->privateDictionary : 0,
                                        root ? root->userDictionary : nullptr);
  // Set for unknown tags too, so a failed search is not repeated: the first call answers
  // DCOD_NOTFOUND, a later one DCOD_OK. Since entry is filled either way, DCODdictVR can read
  // entry.vr without looking at the result.
  element->hasEntry = 1;
  if (!e) {
    element->entry = DCODunknownEntry;
    return DCOD_NOTFOUND;
  }
  element->entry = *e;
  return DCOD_OK;
}

const char* DCODelementName(const DCelement* element) {
  return element && element->hasEntry ? element->entry.name : nullptr;
}

// Works out the VR and also stores it in the element. The choice depends on the root's settings at
// the time of the call, so an element made before bitsAllocated or pixelRepresentation changes
// keeps its old VR until this runs again.
int32_t DCODdictVR(DCelement* element) {
  if (!isElement(element)) return DCOD_VR_UN;
  int32_t vr;
  // Element number 0 is a group length, which is UL in whatever group it stands, so no dictionary
  // row is needed.
  if ((element->tag & 0xFFFFu) == 0) {
    vr = DCOD_VR_UL;
  } else {
    if (!element->hasEntry) DCODdictLookup(element);
    vr = element->entry.vr;
    DCdata* root = DCODgetRoot(element);
    // With 8 bits allocated the ambiguous entry becomes OB, with 16 it becomes OW. An element
    // without a root is treated as if 16 were set.
    if (vr == DCOD_VR_OWOB) vr = (root ? root->bitsAllocated : 16) <= 8 ? DCOD_VR_OB : DCOD_VR_OW;
    else if (vr == DCOD_VR_USSS) vr = (root && root->pixelRepresentation != 0) ? DCOD_VR_SS : DCOD_VR_US;
  }
  element->vr = static_cast<uint16_t>(vr);
  return vr;
}

// Appends without looking for an element that already has the tag, so duplicates are possible;
// DCODfindOrCreateElement is the call that avoids them. Items need this, as a sequence holds many
// children with the same tag.
DCelement* DCODnewElement(void* container, uint32_t tag) {
  DCODlist* list = childList(container);
  if (!list) return nullptr;
  DCdata* root = DCODgetRoot(container);
  if (!root) return nullptr;
  void* node = nullptr;
  if (DCODlistAppend(list, &node, sizeof(DCelement)) != 0) return nullptr;
  DCelement* e = static_cast<DCelement*>(node);
  DCODlistInit(&e->children);
  DCODlistInit(&e->values);
  e->tag = tag;
  // The owner must be in place before DCODdictLookup and DCODdictVR run, because both climb from
  // the element to the root for their settings.
  e->hdr.owner = asNode(container);
  e->hdr.kind = DCOD_KIND_ELEMENT;
  // The new element sits at the end whatever its tag, so the container has to count as unsorted
  // until DCODsortElements has run on it.
  asNode(container)->sorted = 0;
  DCODdictLookup(e);
  DCODdictVR(e);
  if (e->vr == DCOD_VR_SQ || tag == DCM_Item) e->hdr.length = DCOD_UNDEFINED_LENGTH;
  root->lastElement = e;
  return e;
}

int32_t DCODmoveElement(void* container, DCelement* e) {
  DCODlist* to = childList(container);
  DCODlist* from = isElement(e) ? childList(e->hdr.owner) : nullptr;
  // Everything that can be checked is checked before the unlink, so a refused move leaves both
  // lists as they were. Moving within the same container is refused as well.
  if (!to || !from || to == from || !DCODgetRoot(container)) return DCOD_INVALID;
  if (DCODlistUnlink(from, e) != 0) return DCOD_INVALID;
  DCODlistAdopt(to, e);
  e->hdr.owner = asNode(container);
  asNode(container)->sorted = 0;
  return DCOD_OK;
}

DCelement* DCODnewElementGE(void* container, uint16_t group, uint16_t element) {
  return DCODnewElement(container, DCOD_TAG(group, element));
}
DCelement* DCODnewItem(void* container) { return DCODnewElement(container, DCM_Item); }
DCelement* DCODnewItemDelimiter(void* container) { return DCODnewElement(container, DCM_ItemDelimitationItem); }
DCelement* DCODnewSequenceDelimiter(void* container) { return DCODnewElement(container, DCM_SequenceDelimitationItem); }

DCvalue* DCODaddValue(DCelement* element) { return appendValue(element, DCOD_KIND_VALUE); }
DCvalue* DCODaddProcessedValue(DCelement* element) { return appendValue(element, DCOD_KIND_PROCESSED); }

DCelement* DCODfirstChild(void* container) {
  DCODlist* list = childList(container);
  return list ? reinterpret_cast<DCelement*>(list->head) : nullptr;
}

DCelement* DCODnextSibling(DCelement* e) {
  return isElement(e) ? reinterpret_cast<DCelement*>(e->hdr.link.next) : nullptr;
}

// Looks at direct children only and returns the first match. existed is cleared before any check,
// so it reads 0 when the element is new and also when the call fails.
DCelement* DCODfindOrCreateElement(void* container, uint32_t tag, int32_t* existed) {
  if (existed) *existed = 0;
  if (!childList(container)) return nullptr;
  for (DCelement* e = DCODfirstChild(container); e; e = DCODnextSibling(e)) {
    if (e->tag == tag) {
      if (existed) *existed = 1;
      return e;
    }
  }
  return DCODnewElement(container, tag);
}

// Gives back an element without values, ready to be filled. Children of an element that was
// already there are kept.
DCelement* DCODresetElement(void* container, uint32_t tag) {
  DCelement* e = DCODfindOrCreateElement(container, tag, nullptr);
  if (e && e->values.count > 0) {
    DCODlistDrain(&e->values, nullptr, freeValueCb, 0);
    // lastValue may point at one of the values just freed.
    if (DCdata* root = DCODgetRoot(e)) root->lastValue = nullptr;
  }
  return e;
}

// ownerList must be the list that holds the element, since the contents are freed before the node
// is taken out of it. DCODdropElement finds that list through the owner.
int32_t DCODremoveElement(DCODlist* ownerList, DCelement* element) {
  if (!ownerList || !isElement(element)) return DCOD_BADARG;
  DCdata* root = DCODgetRoot(element);
  element->tag = 0;
  element->vr = 0;
  // Children are freed too: a removed sequence must not leak its items.
  freeElementCb(nullptr, element);
  // The "last created" pointers may point anywhere inside what was freed.
  if (root) {
    root->lastElement = nullptr;
    root->lastValue = nullptr;
  }
  return DCODlistRemove(ownerList, element) == 0 ? DCOD_OK : DCOD_BADARG;
}

int32_t DCODdeleteElement(void* container, uint32_t tag) {
  DCODlist* list = childList(container);
  if (!list) return DCOD_BADARG;
  // Removes the first match only. Returning straight from the loop matters, because the step to
  // the next sibling would read the node just removed.
  for (DCelement* e = DCODfirstChild(container); e; e = DCODnextSibling(e))
    if (e->tag == tag) return DCODremoveElement(list, e);
  return DCOD_NOTFOUND;
}

int32_t DCODdropElement(DCelement* element) {
  if (!isElement(element)) return DCOD_BADARG;
  return DCODremoveElement(childList(element->hdr.owner), element);
}

// Releases the texts, the stream and the user dictionary but leaves the elements in place. The
// pointers are set to null as they are released, so a second call, such as the one from
// DCODdeleteData, finds nothing to free twice.
int32_t DCODclearData(DCdata* root) {
  if (!root) return DCOD_BADARG;
  freeText(&root->folder);
  freeText(&root->fileName);
  freeText(&root->transferSyntax);
  freeText(&root->mediaClass);
  freeText(&root->mediaInstance);
  freeText(&root->implClass);
  freeText(&root->implVersion);
  if (root->stream) {
    root->stream->close(root->stream);
    root->stream = nullptr;
  }
  root->hdr.length = 0;
  if (root->userDictionary) {
    DCODreleaseUserDictionary(root->userDictionary);
    root->userDictionary = nullptr;
  }
  return DCOD_OK;
}

int32_t DCODdeleteData(DCdata** rootp) {
  if (!rootp || !*rootp) return DCOD_OK;
  DCdata* root = *rootp;
  // The root's stream may be closed before the elements go, because processed values hold
  // references of their own and give them back in freeValueCb.
  DCODclearData(root);
  DCODlistDrain(&root->elements, nullptr, freeElementCb, 0);
  free(root);
  *rootp = nullptr;
  return DCOD_OK;
}

// ---- value setters --------------------------------------------------------

int32_t DCODsetValueInt(DCvalue* v, int32_t n) {
  if (!v) return DCOD_BADARG;
  resetValue(v);
  v->type = DCOD_VT_INT;
  v->valid = 1;
  v->integer = n;
  return DCOD_OK;
}

int32_t DCODsetValueTextKind(DCvalue* v, const char* text, int32_t type) {
  if (!v) return DCOD_BADARG;
  // This frees the value's present data, so text must not point into it. With text null the value
  // keeps the requested type but stays invalid, with length 0, and the call still succeeds.
  resetValue(v);
  v->type = type;
  v->hdr.length = 0;
  if (text) {
    v->data = strdup(text);
    if (!v->data) return DCOD_NOMEM;
    v->hdr.length = static_cast<uint32_t>(strlen(text));
    v->valid = 1;
  }
  return DCOD_OK;
}

int32_t DCODsetValueText(DCvalue* v, const char* t) { return DCODsetValueTextKind(v, t, DCOD_VT_TEXT); }
int32_t DCODsetValueDateText(DCvalue* v, const char* t) { return DCODsetValueTextKind(v, t, DCOD_VT_DATE); }
int32_t DCODsetValueTimeText(DCvalue* v, const char* t) { return DCODsetValueTextKind(v, t, DCOD_VT_TIME); }

int32_t DCODsetValueDouble(DCvalue* v, double d) {
  if (!v) return DCOD_BADARG;
  resetValue(v);
  v->type = DCOD_VT_DOUBLE;
  v->valid = 1;
  v->dbl = d;
  return DCOD_OK;
}

int32_t DCODsetValueBinary(DCvalue* v, const void* bytes, uint32_t size) {
  if (!v) return DCOD_BADARG;
  resetValue(v);
  v->type = DCOD_VT_BINARY;
  if (!bytes) return DCOD_OK;
  // One extra NUL so that byte values can also be looked at as text.
  v->data = static_cast<char*>(malloc(size_t(size) + 1));
  if (!v->data) return DCOD_NOMEM;
  memcpy(v->data, bytes, size);
  v->data[size] = 0;
  // The length counts the caller's bytes without the added NUL: 4 bytes take 5 in memory and
  // report 4.
  v->hdr.length = size;
  v->valid = 1;
  return DCOD_OK;
}

// Puts the first number into v and appends a new value to the same element for each further one:
// with v the element's only value, 10, 20, 30 gives three values in that order. A count of 0 or
// less leaves v untouched. If memory runs out midway, the numbers stored so far stay.
static int32_t setValuesNumbers(DCvalue* v, const uint16_t* us, const uint32_t* ul, int32_t count) {
  if (!v) return DCOD_BADARG;
  if ((!us && !ul) || count <= 0) return DCOD_OK;
  DCelement* owner = reinterpret_cast<DCelement*>(v->hdr.owner);
  if (!isElement(owner)) return DCOD_BADARG;
  for (int32_t i = 0; i < count; ++i) {
    DCvalue* target = v;
    if (i > 0) {
      target = DCODaddValue(owner);
      if (!target) return DCOD_NOMEM;
    }
    // UL numbers above 2147483647 keep their bits but turn negative in the signed field:
    // 4294967295 is stored as -1.
    DCODsetValueInt(target, us ? int32_t(us[i]) : int32_t(ul[i]));
  }
  return DCOD_OK;
}

int32_t DCODsetValuesUS(DCvalue* v, const uint16_t* numbers, int32_t count) {
  return setValuesNumbers(v, numbers, nullptr, count);
}
int32_t DCODsetValuesUL(DCvalue* v, const uint32_t* numbers, int32_t count) {
  return setValuesNumbers(v, nullptr, numbers, count);
}

// ---- value getters ----------------------------------------------------------

int32_t DCODgetValueLong(DCvalue* v) {
  // The type decides the source: an integer is returned as stored, a double is clamped, and
  // anything else is parsed from its text. A value without data gives 0.
  if (!v) return 0;
  if (v->type == DCOD_VT_INT) return v->integer;
  if (v->type == DCOD_VT_DOUBLE) return clampToInt(v->dbl);
  return v->data ? textToInt(v->data) : 0;
}

double DCODgetValueDouble(DCvalue* v) {
  if (!v) return 0.0;
  // Read as unsigned so that large UL numbers come back whole: 4294967295, stored as -1, gives
  // 4294967295.0 here, while DCODgetValueLong returns -1.
  if (v->type == DCOD_VT_INT) return double(uint32_t(v->integer));
  if (v->type == DCOD_VT_DOUBLE) return v->dbl;
  return v->data ? atof(v->data) : 0.0;
}

// Numbers are turned into text on the first call and kept in data, so the value is changed by
// reading it: an integer 512 gains "512" and a length of 3, though its type stays integer. The
// value owns the returned text, which lasts until a setter runs or the value is freed. A value
// with neither number nor text gives an empty string, not null.
const char* DCODgetValueText(DCvalue* v) {
  if (!v) return nullptr;
  if (v->data) return v->data;
  char buf[64];
  buf[0] = 0;
  if (v->type == DCOD_VT_INT) snprintf(buf, sizeof buf, "%d", v->integer);
  else if (v->type == DCOD_VT_DOUBLE) snprintf(buf, sizeof buf, "%g", v->dbl);
  v->data = strdup(buf);
  if (!v->data) return nullptr;
  v->hdr.length = static_cast<uint32_t>(strlen(buf));
  return v->data;
}

// ---- element-level access -------------------------------------------------

DCvalue* DCODnextValue(DCelement* e, DCvalue* cursor) {
  if (!isElement(e)) return nullptr;
  if (!cursor) return reinterpret_cast<DCvalue*>(e->values.head);
  // A cursor from another element ends the walk instead of leading into that element's values.
  if (!isValue(cursor) || cursor->hdr.owner != &e->hdr) return nullptr;
  return reinterpret_cast<DCvalue*>(cursor->hdr.link.next);
}

int32_t DCODcountValues(const DCelement* e) {
  if (!isElement(e) || e->values.magic != DCOD_LIST_MAGIC) return 0;
  return e->values.count;
}

// Counts n from 0 and walks the list from its head on each call, so a loop over all values is
// better written with DCODnextValue.
DCvalue* DCODvalueAt(DCelement* e, int32_t n) {
  if (!isElement(e) || n < 0) return nullptr;
  DCvalue* v = DCODnextValue(e, nullptr);
  for (int32_t i = 0; v && i < n; ++i) v = DCODnextValue(e, v);
  return v;
}

int32_t DCODgetElementLong(DCelement* e, int32_t def) { return DCODgetElementLongAtDef(e, 0, def); }
int32_t DCODgetElementLongAtDef(DCelement* e, int32_t n, int32_t def) {
  DCvalue* v = DCODvalueAt(e, n);
  // The default stands in only for a value that is not there. One that exists but holds no number
  // gives 0: with a single empty value and def 7, the answer is 0.
  return v ? DCODgetValueLong(v) : def;
}
int32_t DCODgetElementLongAt(DCelement* e, int32_t n) { return DCODgetElementLongAtDef(e, n, 0); }
double DCODgetElementDouble(DCelement* e, double def) { return DCODgetElementDoubleAt(e, 0, def); }
double DCODgetElementFirstDouble(DCelement* e) { return DCODgetElementDoubleAt(e, 0, 0.0); }
double DCODgetElementDoubleAt(DCelement* e, int32_t n, double def) {
  DCvalue* v = DCODvalueAt(e, n);
  return v ? DCODgetValueDouble(v) : def;
}
const char* DCODgetElementText(DCelement* e) { return DCODgetElementTextAt(e, 0); }
const char* DCODgetElementTextAt(DCelement* e, int32_t n) {
  DCvalue* v = DCODvalueAt(e, n);
  return v ? DCODgetValueText(v) : nullptr;
}
// Position of the first value, not of the element; DCODgetFileOffset reads the element's own
// header.
int64_t DCODgetElementOffset(DCelement* e) {
  DCvalue* v = DCODvalueAt(e, 0);
  return v ? v->hdr.fileOffset : 0;
}
uint32_t DCODgetElementLength(DCelement* e) {
  DCvalue* v = DCODvalueAt(e, 0);
  return v ? v->hdr.length : 0;
}

uint32_t DCODgetTag(const DCelement* e) { return isElement(e) ? e->tag : 0; }
int32_t DCODgetVR(const DCelement* e) { return isElement(e) ? int32_t(e->vr) : int32_t(DCOD_VR_UN); }
int32_t DCODhasChildren(const DCelement* e) { return isElement(e) && e->children.count > 0; }
int32_t DCODhasValues(const DCelement* e) { return isElement(e) && e->values.count > 0; }
int64_t DCODgetFileOffset(const void* node) { return node ? static_cast<const DCnode*>(node)->fileOffset : 0; }
uint32_t DCODgetFileSize(const void* node) { return node ? static_cast<const DCnode*>(node)->length : 0; }

// ---- walkers --------------------------------------------------------------

void* DCODnextInTree(void* node) {
  DCnode* n = asNode(node);
  if (!n) return nullptr;
  DCODlist* list = childList(n);
  if (list && list->head) return list->head;
  while (n && n->kind == DCOD_KIND_ELEMENT) {
    if (n->link.next) return n->link.next;
    n = n->owner;
  }
  return nullptr;
}

// Depth-first successor that does not leave the subtree of limit.
static DCelement* nextInSubtree(DCelement* e, DCnode* limit) {
  DCnode* n = &e->hdr;
  if (e->children.head) return reinterpret_cast<DCelement*>(e->children.head);
  // The test against limit comes before its sibling link is read, which keeps the climb from
  // stepping to whatever follows limit.
  while (n && n != limit && n->kind == DCOD_KIND_ELEMENT) {
    if (n->link.next) return reinterpret_cast<DCelement*>(n->link.next);
    n = n->owner;
  }
  return nullptr;
}

// Shared search behind both finders. The search begins after start, so passing the last hit finds
// the next one; null begins at the first child. Only tag bits set in mask are compared, and deep
// chooses between the whole subtree and one level.
static DCelement* findElement(void* container, void* start, uint32_t tag, int32_t deep, uint32_t mask) {
  DCnode* c = asNode(container);
  if (!c || (c->kind != DCOD_KIND_DATA && c->kind != DCOD_KIND_ELEMENT)) return nullptr;
  DCelement* cand;
  if (start) {
    if (!isElement(start)) return nullptr;
    cand = deep ? nextInSubtree(static_cast<DCelement*>(start), c) : DCODnextSibling(static_cast<DCelement*>(start));
  } else {
    cand = DCODfirstChild(container);
    // An element without children is itself the only candidate, so a leaf can be asked for its own
    // tag.
    if (!cand && c->kind == DCOD_KIND_ELEMENT) cand = reinterpret_cast<DCelement*>(c);
  }
  // A deep search stays inside the container: an item asked for a tag it
  // lacks must not answer with the next item's value.
  while (cand) {
    if ((cand->tag & mask) == (tag & mask)) return cand;
    // Reached when that leaf did not match. Going on would lead to its siblings, which lie outside
    // the container.
    if (&cand->hdr == c) return nullptr;
    cand = deep ? nextInSubtree(cand, c) : DCODnextSibling(cand);
  }
  return nullptr;
}

DCelement* DCODfindElement(void* container, void* start, uint32_t tag, int32_t deep) {
  return findElement(container, start, tag, deep, 0xFFFFFFFFu);
}

DCelement* DCODfindElementByNumber(void* container, void* start, uint32_t tag, int32_t deep) {
  // The mask drops the group, so a search for 0008,0018 also stops at 0010,0018.
  return findElement(container, start, tag, deep, 0xFFFFu);
}

int32_t DCODnavigateData(DCdata* root, int32_t mode, void** cursor) {
  if (!root || !cursor) return DCOD_BADARG;
  switch (mode) {
    case DCOD_NAV_PREAMBLE_VERSION:
      *cursor = reinterpret_cast<void*>(intptr_t(root->preambleVersion));
      return DCOD_OK;
    case DCOD_NAV_FIRST:
      *cursor = root->elements.head;
      return DCOD_OK;
    case DCOD_NAV_LAST:
      *cursor = root->elements.tail;
      return DCOD_OK;
    // Null in the cursor means "start" and is also what the end of the walk leaves there. A caller
    // has to stop at null, or the next call begins again at the first element.
    case DCOD_NAV_NEXT_IN_TREE:
      *cursor = *cursor ? DCODnextInTree(*cursor) : root->elements.head;
      return DCOD_OK;
    case DCOD_NAV_NEXT_SIBLING:
      *cursor = *cursor ? static_cast<void*>(DCODnextSibling(static_cast<DCelement*>(*cursor))) : root->elements.head;
      return DCOD_OK;
    // This mode and the three text modes below answer with the flag itself and leave the cursor
    // unchanged when it is not set. The texts stay the root's property and are freed by
    // DCODclearData.
    case DCOD_NAV_PREAMBLE:
      if (root->preambleKnown) *cursor = reinterpret_cast<void*>(intptr_t(root->preamble));
      return root->preambleKnown;
    case DCOD_NAV_MEDIA_CLASS:
      if (root->mediaClass.set) *cursor = root->mediaClass.text;
      return root->mediaClass.set;
    case DCOD_NAV_MEDIA_INSTANCE:
      if (root->mediaInstance.set) *cursor = root->mediaInstance.text;
      return root->mediaInstance.set;
    case DCOD_NAV_TRANSFER_SYNTAX:
      if (root->transferSyntax.set) *cursor = root->transferSyntax.text;
      return root->transferSyntax.set;
    default:
      return DCOD_BADARG;
  }
}

int32_t DCODnavigateElement(DCelement* e, int32_t mode, void** cursor) {
  if (!isElement(e) || !cursor) return DCOD_BADARG;
  switch (mode) {
    case DCOD_NAV_FIRST:
      *cursor = e->children.head;
      return DCOD_OK;
    case DCOD_NAV_LAST:
      *cursor = e->children.tail;
      return DCOD_OK;
    // Once e's descendants are used up, the walk goes on with what follows e in the tree;
    // DCODfindElement with deep set is the search that stays inside.
    case DCOD_NAV_NEXT_IN_TREE:
      *cursor = *cursor ? DCODnextInTree(*cursor) : e->children.head;
      return DCOD_OK;
    case DCOD_NAV_NEXT_SIBLING:
      *cursor = *cursor ? static_cast<void*>(DCODnextSibling(static_cast<DCelement*>(*cursor))) : e->children.head;
      return DCOD_OK;
    case DCOD_NAV_NEXT_VALUE:
      *cursor = DCODnextValue(e, static_cast<DCvalue*>(*cursor));
      return DCOD_OK;
    case DCOD_NAV_NEXT_CHILD:
      if (!*cursor) {
        *cursor = e->children.head;
        return DCOD_OK;
      }
      // The cursor must be a direct child of e. Otherwise it is set to null along with the error,
      // so a loop that watches only the cursor ends too.
      if (!isElement(*cursor) || static_cast<DCnode*>(*cursor)->owner != &e->hdr) {
        *cursor = nullptr;
        return DCOD_BADARG;
      }
      *cursor = static_cast<DCnode*>(*cursor)->link.next;
      return DCOD_OK;
    default:
      return DCOD_BADARG;
  }
}

// Takes pairs of a mode and a void** cursor, closed by a mode of 0, as in DCODnavigate(root,
// DCOD_NAV_FIRST, &a, DCOD_NAV_LAST, &b, 0). Without the 0 it would read past the arguments.
// Results of the single steps are not passed on, so callers should set their cursors beforehand
// and check them afterwards.
int32_t DCODnavigate(void* node, ...) {
  DCnode* n = asNode(node);
  if (!n || (n->kind != DCOD_KIND_DATA && n->kind != DCOD_KIND_ELEMENT)) return DCOD_BADARG;
  va_list ap;
  va_start(ap, node);
  for (;;) {
    int mode = va_arg(ap, int);
    if (mode == 0) break;
    void** cursor = va_arg(ap, void**);
    if (n->kind == DCOD_KIND_DATA) DCODnavigateData(reinterpret_cast<DCdata*>(n), mode, cursor);
    else DCODnavigateElement(reinterpret_cast<DCelement*>(n), mode, cursor);
  }
  va_end(ap);
  return DCOD_OK;
}

// ---- ordering -------------------------------------------------------------

int32_t DCODsortElements(void* node) {
  DCnode* n = asNode(node);
  DCODlist* list = childList(n);
  if (!list) return DCOD_BADARG;
  // Every child is sorted, the last one included, so that a sequence written
  // last has its items in order too.
  std::vector<DCelement*> kids;
  kids.reserve(size_t(list->count));
  bool inOrder = true;
  for (DCelement* e = reinterpret_cast<DCelement*>(list->head); e; e = DCODnextSibling(e)) {
    // Subtrees already marked as sorted are skipped, which keeps repeated calls cheap.
    if (!e->hdr.sorted && e->children.count > 0) DCODsortElements(e);
    e->hdr.sorted = 1;
    if (!kids.empty() && kids.back()->tag > e->tag) inOrder = false;
    kids.push_back(e);
  }
  if (!n->sorted && !inOrder) {
    // The sort must be stable: the items of a sequence share one tag, and their order carries
    // meaning. Only the links are rewritten below, so pointers to elements stay valid.
    std::stable_sort(kids.begin(), kids.end(), [](DCelement* a, DCelement* b) { return a->tag < b->tag; });
    DCODlistNode* prev = nullptr;
    for (DCelement* e : kids) {
      e->hdr.link.prev = prev;
      if (prev) prev->next = &e->hdr.link;
      prev = &e->hdr.link;
    }
    if (prev) prev->next = nullptr;
    list->head = kids.empty() ? nullptr : &kids.front()->hdr.link;
    list->tail = prev;
  }
  n->sorted = 1;
  return DCOD_OK;
}

// Makes group lengths consistent: if at least one group has its length element, the groups without
// one get it; if none has, nothing changes. With metaGroupLengthOnly set, a length in group 2 does
// not count as a reason. With 0008,0000, 0008,0018 and 0010,0010 present, 0010,0000 is added.
int32_t DCODaddGroupLengths(DCdata* root) {
  if (!root) return DCOD_BADARG;
  bool any = false;
  for (DCelement* e = DCODfirstChild(root); e; e = DCODnextSibling(e))
    if ((e->tag & 0xFFFFu) == 0 && !(root->metaGroupLengthOnly && (e->tag >> 16) == 2)) any = true;
  if (!any) return DCOD_OK;
  std::vector<uint32_t> missing;
  // This start value cannot be a real group, as groups have 16 bits. A group is closed when the
  // next one begins, so elements of one group must stand together in the list.
  uint32_t group = 0xFFFFFFFFu;
  bool hasLength = false;
  for (DCelement* e = DCODfirstChild(root); e; e = DCODnextSibling(e)) {
    uint32_t g = e->tag >> 16;
    if (g != group) {
      if (group != 0xFFFFFFFFu && !hasLength) missing.push_back(group);
      group = g;
      hasLength = false;
    }
    if ((e->tag & 0xFFFFu) == 0) hasLength = true;
  }
  if (group != 0xFFFFFFFFu && !hasLength) missing.push_back(group);
  // Creation waits until the walk is over because new elements are appended to the list being
  // walked. They land at the end without a value, so the root needs sorting afterwards.
  for (uint32_t g : missing)
    if (!DCODnewElement(root, g << 16)) return DCOD_NOMEM;
  return DCOD_OK;
}

// ---- dump -----------------------------------------------------------------

static const char* commandName(int32_t v) {
  switch (v) {
    case 0x0001: return "C-STORE-RQ";
    case 0x8001: return "C-STORE-RP";
    case 0x0010: return "C-GET-RQ";
    case 0x8010: return "C-GET-RP";
    case 0x0020: return "C-FIND-RQ";
    case 0x8020: return "C-FIND-RP";
    case 0x0021: return "C-MOVE-RQ";
    case 0x8021: return "C-MOVE-RP";
    case 0x0030: return "C-ECHO-RQ";
    case 0x8030: return "C-ECHO-RP";
    case 0x0100: return "N-EVENT-REPORT-RQ";
    case 0x8100: return "N-EVENT-REPORT-RP";
    case 0x0110: return "N-GET-RQ";
    case 0x8110: return "N-GET-RP";
    case 0x0120: return "N-SET-RQ";
    case 0x8120: return "N-SET-RP";
    case 0x0130: return "N-ACTION-RQ";
    case 0x8130: return "N-ACTION-RP";
    case 0x0140: return "N-CREATE-RQ";
    case 0x8140: return "N-CREATE-RP";
    case 0x0150: return "N-DELETE-RQ";
    case 0x8150: return "N-DELETE-RP";
    case 0x0FFF: return "C-CANCEL-QR-RQ";
    default: return nullptr;
  }
}

// Tags whose UID is printed with the name from DCODuidName behind it; other UIDs appear as plain
// text.
static bool isUidElement(uint32_t tag) {
  switch (tag) {
    case DCM_AffectedSOPClassUID: case DCM_RequestedSOPClassUID: case DCM_MediaStorageSOPClassUID: case DCM_TransferSyntaxUID:
    case DCM_ReferencedSOPClassUIDInFile: case DCM_ReferencedTransferSyntaxUIDInFile: case DCM_SOPClassUID: case DCM_ReferencedSOPClassUID:
      return true;
    default:
      return false;
  }
}

// Writes a readable form into buf, cut to size and terminated, and returns buf. Kind and VR are
// tested before the type, so bulk data is described rather than printed. Without an element the
// value is treated as UN.
const char* DCODgetValueDisplayText(DCelement* e, DCvalue* v, char* buf, size_t size) {
  if (!buf || size == 0) return "";
  buf[0] = 0;
  if (!v) return buf;
  int32_t vr = e ? int32_t(e->vr) : int32_t(DCOD_VR_UN);
  if (v->hdr.kind == DCOD_KIND_PROCESSED) {
    snprintf(buf, size, "Binary data (processed)");
  } else if (vr == DCOD_VR_OB || vr == DCOD_VR_OW || vr == DCOD_VR_OF) {
    snprintf(buf, size, "Binary data (buffered)");
  } else if (vr == DCOD_VR_UN) {
    bool printable = v->data != nullptr;
    for (uint32_t i = 0; printable && i < v->hdr.length; ++i) {
      unsigned char c = static_cast<unsigned char>(v->data[i]);
      // A NUL ends the text, so padding behind it does not make the value unprintable: "ABC" plus
      // one NUL byte is shown as ABC.
      if (c == 0) break;
      if (c < 0x20 || c > 0x7E) printable = false;
    }
    snprintf(buf, size, "%s", printable ? v->data : "Can not be displayed.");
  } else if (v->type == DCOD_VT_INT) {
    // An AT value is a tag packed into one integer, with the group in the upper half: 0x00100020
    // is shown as (0010,0020).
    if (vr == DCOD_VR_AT)
      snprintf(buf, size, "(%.4x,%.4x)", unsigned(uint32_t(v->integer) >> 16), unsigned(v->integer & 0xFFFF));
    else
      snprintf(buf, size, "%d", v->integer);
  } else if (v->type == DCOD_VT_DOUBLE) {
    snprintf(buf, size, "%g", v->dbl);
  } else {
    snprintf(buf, size, "%s", v->data ? v->data : "Value is empty");
  }
  if (e && isUidElement(e->tag) && v->data) {
    size_t len = strlen(buf);
    // buf is terminated within size, so len stays below size and the remaining room is at least 1.
    snprintf(buf + len, size - len, " <%s>", DCODuidName(v->data));
  } else if (e && e->tag == DCM_CommandField && v->type == DCOD_VT_INT) {
    const char* name = commandName(v->integer);
    size_t len = strlen(buf);
    if (name) snprintf(buf + len, size - len, " <%s>", name);
  }
  return buf;
}

int32_t DCODprintLine(void* file, const char* line) {
  if (!file || !line) return DCOD_BADARG;
  fprintf(static_cast<FILE*>(file), "%s\n", line);
  return DCOD_OK;
}

int32_t DCODdumpTree(void* node, DCODprintFn print, void* userArg, int32_t indent) {
  DCODlist* list = childList(node);
  if (!list || !print) return DCOD_BADARG;
  if (indent < 0) indent = 0;
  // Keeps a line inside its buffer: 200 columns of indent, the tag header and up to 511 characters
  // of value text stay below 1024.
  if (indent > 200) indent = 200;
  char text[512];
  char line[1024];
  for (DCelement* e = reinterpret_cast<DCelement*>(list->head); e; e = DCODnextSibling(e)) {
    DCvalue* v = DCODnextValue(e, nullptr);
    // The length is printed as a signed number, so DICOM's undefined length FFFFFFFF shows as -1.
    snprintf(line, sizeof line, "%*s%04x %04x [%s,% 4d]  ", indent, "", unsigned(e->tag >> 16),
             unsigned(e->tag & 0xFFFF), DCODvrName(e->vr), int32_t(e->hdr.length));
    size_t len = strlen(line);
    if (v) {
      DCODgetValueDisplayText(e, v, text, sizeof text);
      snprintf(line + len, sizeof line - len, "%s", text);
      len = strlen(line);
    }
    // Names start at column 70 when the line is shorter than that, and four spaces after the value
    // otherwise. The padding overwrites the terminator, hence the new one.
    if (len < 70) {
      memset(line + len, ' ', 70 - len);
      len = 70;
      line[len] = 0;
    } else if (len + 4 < sizeof line) {
      memcpy(line + len, "    ", 5);
      len += 4;
    }
    const char* name = e->hasEntry && e->entry.name ? e->entry.name : " ";
    snprintf(line + len, sizeof line - len, "//%s", name);
    int32_t r = print(userArg, line);
    // A result other than DCOD_OK from print stops the dump and is handed up through all levels of
    // the recursion, so a print function can end the output early.
    if (r != DCOD_OK) return r;
    // Further values get lines of their own, without tag or name, before the children are printed.
    for (v = v ? DCODnextValue(e, v) : nullptr; v; v = DCODnextValue(e, v)) {
      DCODgetValueDisplayText(e, v, text, sizeof text);
      snprintf(line, sizeof line, "%*s%s", indent + 23, "", text);
      r = print(userArg, line);
      if (r != DCOD_OK) return r;
    }
    if (e->children.count > 0) {
      r = DCODdumpTree(e, print, userArg, indent + 2);
      if (r != DCOD_OK) return r;
    }
  }
  return DCOD_OK;
}

int32_t DCODdumpIndented(DCdata* root, FILE* file, int32_t indent) {
  if (!root || !file) return DCOD_BADARG;
  return DCODdumpTree(root, DCODprintLine, file, indent);
}

int32_t DCODdump(DCdata* root, FILE* file) { return DCODdumpIndented(root, file, 0); }
