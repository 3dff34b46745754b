/*
 * Forwards object-style calls to the library functions that work on dataset nodes, and adds
 * rectangle arithmetic for overlay planes. A wrapper holds one untyped node pointer; the container
 * and value calls fetch it through GetNode and hand back the library's result. Value and element
 * wrappers can be moved to another node with Attach, while the dataset wrapper creates and deletes
 * its root. A dataset usually goes through Create, then SetFilePath or SetStream, then a read or
 * write call.
 */
#include "dicom/DCODwrapper.h"

#include <stdint.h>

#include "dicom/DCODaccess.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODwriter.h"

namespace {

// Overlay origins and sizes come from files: keep their sums in range.
int32_t clamp32(int64_t v) {
  // The caller must add in 64 bits before calling: 2147483640 plus a width of 100 arrives as
  // 2147483740 and comes back as 2147483647. Added as int32_t, it would overflow before the clamp
  // could act.
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

int32_t setText(DCdata *root, int32_t code, const char *text) {
  // The final 0 ends the list of code and value pairs.
  return DCODset(root, code, text, 0);
}

// The private information elements have no option of their own: replace
// their value directly.
int32_t replaceText(DCdata *root, uint32_t tag, const char *text) {
  if (!root) return DCOD_BADARG;
  // A null result is reported as lack of memory, which is why a null root is turned away first.
  DCelement *e = DCODresetElement(root, tag);
  return e ? DCODaddText(e, text) : DCOD_NOMEM;
}

}  // namespace

// Base.

DCODwrapper::~DCODwrapper() = default;
void *DCODwrapper::GetNode() const { return node; }
bool DCODwrapper::IsValid() const { return node != nullptr; }
int64_t DCODwrapper::GetFileOffset() const { return DCODgetFileOffset(node); }

// Value wrapper.

DCODvalueWrapper::~DCODvalueWrapper() = default;

// Swaps the borrowed pointer and nothing else: the previous value is not freed. Returning this
// lets one wrapper move along many values within an expression.
DCODvalueWrapper *DCODvalueWrapper::Attach(DCvalue *v) {
  node = v;
  return this;
}

void *DCODvalueWrapper::GetNode() const { return node; }
int32_t DCODvalueWrapper::SetInt(int32_t n) { return DCODsetValueInt(value(), n); }
int32_t DCODvalueWrapper::SetDate(const char *text) { return DCODsetValueDateText(value(), text); }
int32_t DCODvalueWrapper::SetTime(const char *text) { return DCODsetValueTimeText(value(), text); }
int32_t DCODvalueWrapper::SetText(const char *text) { return DCODsetValueText(value(), text); }
int32_t DCODvalueWrapper::SetDouble(double d) { return DCODsetValueDouble(value(), d); }
int32_t DCODvalueWrapper::SetBinary(const void *bytes, uint32_t size) {
  return DCODsetValueBinary(value(), bytes, size);
}
int32_t DCODvalueWrapper::SetUS(const uint16_t *numbers, int32_t count) {
  return DCODsetValuesUS(value(), numbers, count);
}
int32_t DCODvalueWrapper::SetUL(const uint32_t *numbers, int32_t count) {
  return DCODsetValuesUL(value(), numbers, count);
}
int32_t DCODvalueWrapper::GetLong() const { return DCODgetValueLong(value()); }
const char *DCODvalueWrapper::GetString() const { return DCODgetValueText(value()); }
const char *DCODvalueWrapper::GetText() const { return DCODgetValueText(value()); }
double DCODvalueWrapper::GetDouble() const { return DCODgetValueDouble(value()); }

// Container wrapper.

DCODcontainerWrapper::~DCODcontainerWrapper() = default;

// The container calls go through this virtual function instead of the field, so an override can
// supply the node.
void *DCODcontainerWrapper::GetNode() const { return node; }
int32_t DCODcontainerWrapper::GetCount(uint32_t tag) const { return DCODgetCount(GetNode(), tag); }
int32_t DCODcontainerWrapper::GetLong(uint32_t tag) const { return DCODgetLong(GetNode(), tag); }
int32_t DCODcontainerWrapper::GetLongAt(uint32_t tag, int32_t n) const {
  return DCODgetLongAt(GetNode(), tag, n);
}
double DCODcontainerWrapper::GetDoubleAt(uint32_t tag, int32_t n) const {
  return DCODgetDoubleAt(GetNode(), tag, n);
}
double DCODcontainerWrapper::GetDouble(uint32_t tag) const { return DCODgetDouble(GetNode(), tag); }
const char *DCODcontainerWrapper::GetText(uint32_t tag) const {
  return DCODgetText(GetNode(), tag);
}
const char *DCODcontainerWrapper::GetTextAt(uint32_t tag, int32_t n) const {
  return DCODgetTextAt(GetNode(), tag, n);
}
int64_t DCODcontainerWrapper::GetValueOffset(uint32_t tag) const {
  return DCODgetValueOffset(GetNode(), tag);
}
uint32_t DCODcontainerWrapper::GetLength(uint32_t tag) const {
  return DCODgetLength(GetNode(), tag);
}
int32_t DCODcontainerWrapper::PutInt(uint32_t tag, int32_t n) {
  return DCODputInt(GetNode(), tag, n);
}
int32_t DCODcontainerWrapper::PutDate(uint32_t tag, const char *text) {
  return DCODputDateText(GetNode(), tag, text);
}
int32_t DCODcontainerWrapper::PutTime(uint32_t tag, const char *text) {
  return DCODputTimeText(GetNode(), tag, text);
}
int32_t DCODcontainerWrapper::PutText(uint32_t tag, const char *text) {
  return DCODputText(GetNode(), tag, text);
}
int32_t DCODcontainerWrapper::PutDouble(uint32_t tag, double d) {
  return DCODputDouble(GetNode(), tag, d);
}

int32_t DCODcontainerWrapper::PutBinary(uint32_t tag, const void *bytes, uint32_t size) {
  return DCODputBinary(GetNode(), tag, bytes, size);
}

int32_t DCODcontainerWrapper::PutUSArray(uint32_t tag, const uint16_t *numbers, int32_t count) {
  return DCODputUSArray(GetNode(), tag, numbers, count);
}

int32_t DCODcontainerWrapper::PutULArray(uint32_t tag, const uint32_t *numbers, int32_t count) {
  return DCODputULArray(GetNode(), tag, numbers, count);
}

DCelement *DCODcontainerWrapper::NewElement(uint32_t tag) {
  // The upper half of the tag is the group and the lower half the element: 0x7FE00010 splits into
  // 0x7FE0 and 0x0010.
  return DCODnewElementGE(GetNode(), static_cast<uint16_t>(tag >> 16),
                          static_cast<uint16_t>(tag & 0xFFFF));
}

DCelement *DCODcontainerWrapper::NewSequenceDelimiter() {
  return DCODnewSequenceDelimiter(GetNode());
}
DCelement *DCODcontainerWrapper::NewItem() { return DCODnewItem(GetNode()); }
DCelement *DCODcontainerWrapper::NewItemDelimiter() { return DCODnewItemDelimiter(GetNode()); }

DCelement *DCODcontainerWrapper::FindElement(void *after, uint32_t tag, int32_t deep) const {
  return DCODfindElement(GetNode(), after, tag, deep);
}

int32_t DCODcontainerWrapper::PreparePixelData(int32_t copyFlag) {
  return DCODpreparePixelData(GetNode(), copyFlag, 0);
}

int32_t DCODcontainerWrapper::DumpIndented(int32_t indent, FILE *file) const {
  return DCODdumpIndented(static_cast<DCdata *>(GetNode()), file, indent);
}

// Element wrapper.

DCODelementWrapper::~DCODelementWrapper() = default;

DCODelementWrapper *DCODelementWrapper::Attach(DCelement *element) {
  node = element;
  return this;
}

void *DCODelementWrapper::GetNode() const { return node; }

// Keeps no position of its own. The caller feeds back the value it got last, so several walks over
// one element can run side by side.
DCvalue *DCODelementWrapper::NextValue(DCvalue *cursor) const {
  return DCODnextValue(static_cast<DCelement *>(GetNode()), cursor);
}

int32_t DCODelementWrapper::Rewrite(BAstream *stream) {
  return DCODrewriteElement(static_cast<DCelement *>(GetNode()), stream);
}

// Dataset wrapper.

DCODdataWrapper::~DCODdataWrapper() { Delete(); }

void *DCODdataWrapper::GetNode() const { return node; }

// Any root held before is deleted first, so pointers to its nodes dangle after this call even when
// the creation fails. On failure the node stays null and IsValid returns false.
int32_t DCODdataWrapper::Create() {
  Delete();
  DCdata *root = nullptr;
  int32_t status = DCODnewData(&root);
  node = status == DCOD_OK ? root : nullptr;
  return status;
}

void DCODdataWrapper::Delete() {
  if (!node) return;
  // DCODdeleteData takes the address of a typed pointer, hence the local copy. Clearing node
  // afterwards turns a second call, such as the destructor's after an explicit Delete, into a
  // no-op.
  DCdata *root = GetRoot();
  DCODdeleteData(&root);
  node = nullptr;
}

int32_t DCODdataWrapper::SetFilePath(const char *path) { return DCODsetPath(GetRoot(), path); }
int32_t DCODdataWrapper::SetStream(BAstream *stream) { return DCODsetStream(GetRoot(), stream); }
int32_t DCODdataWrapper::ReadStream() { return DCODreadStream(GetRoot()); }
int32_t DCODdataWrapper::ReadFile() { return DCODreadFile(GetRoot()); }
int32_t DCODdataWrapper::WriteStream() { return DCODwriteStream(GetRoot()); }
int32_t DCODdataWrapper::WriteFile() { return DCODwriteFile(GetRoot()); }
int32_t DCODdataWrapper::PrepareMeta() { return DCODprepareMeta(GetRoot()); }
int32_t DCODdataWrapper::ApplyMeta() { return DCODapplyMeta(GetRoot()); }
int32_t DCODdataWrapper::Dump(FILE *file) const { return DCODdump(GetRoot(), file); }

int32_t DCODdataWrapper::SetMeta(int32_t version, const char *sopClass, const char *sopInstance,
                                 const char *transferSyntax, const char *implementationClass,
                                 const char *implementationVersion, const char *sourceAETitle,
                                 const char *privateCreator, const char *privateInformation) {
  // The statuses are ORed together, so a failing step does not stop the ones after it. Bits
  // outside DCOD_OK stay set, and the function then returns before it asks for the preamble.
  DCdata *root = GetRoot();
  // The casts give the numbers the width of a pointer in the variable argument list, where texts
  // are passed as pointers.
  int32_t status = DCODset(root, DCOD_SET_META_VERSION, static_cast<intptr_t>(1),
                           DCOD_SET_META_LENGTH, static_cast<intptr_t>(0), 0) |
                   1;
  if (version) status |= DCODset(root, DCOD_SET_META_VERSION, static_cast<intptr_t>(version), 0);
  const struct {
    int32_t code;
    const char *text;
  } texts[] = {
      {DCOD_SET_MEDIA_CLASS, sopClass},
      {DCOD_SET_MEDIA_INSTANCE, sopInstance},
      {DCOD_SET_TRANSFER_SYNTAX, transferSyntax},
      {DCOD_SET_IMPL_CLASS, implementationClass},
      {DCOD_SET_IMPL_VERSION, implementationVersion},
      {DCOD_SET_SOURCE_AE, sourceAETitle},
  };
  for (const auto &t : texts)
    if (t.text) status |= setText(root, t.code, t.text);
  if (privateCreator) status |= replaceText(root, DCM_PrivateInformationCreatorUID, privateCreator);
  if (privateInformation) status |= replaceText(root, DCM_PrivateInformation, privateInformation);
  if (status != DCOD_OK) return status;
  return DCODset(root, DCOD_SET_PREAMBLE, static_cast<intptr_t>(1), 0);
}

// Geometry.

DCODsize::~DCODsize() = default;
DCODpoint::~DCODpoint() = default;

// The far corner is exclusive: origin (10, 20) with size 100 by 50 gives x1 110 and y1 70. The
// origin is widened before the addition, so clamp32 sees the true sum.
DCODrect::DCODrect(const DCODpoint &origin, const DCODsize &size)
    : x0(origin.x),
      y0(origin.y),
      x1(clamp32(int64_t{origin.x} + size.width)),
      y1(clamp32(int64_t{origin.y} + size.height)) {}

void DCODrect::Clear() { x0 = y0 = x1 = y1 = 0; }

DCODsize DCODrect::Size() const {
  // Corners can lie further apart than int32_t reaches: from -2000000000 to 2000000000 is
  // 4000000000, clamped to 2147483647. Reversed corners give a negative size.
  return DCODsize(clamp32(int64_t{x1} - x0), clamp32(int64_t{y1} - y0));
}

DCODpoint DCODrect::Origin() const { return DCODpoint(x0, y0); }

bool DCODrect::Combine(const DCODrect &a, const DCODrect &b) {
  // Built in a local before Clear, so a or b may be this same object. With a from (0, 0) to (10,
  // 5) and b from (5, 3) to (20, 9), x runs from 5 to 10 and y from 0 to 9. The y span also takes
  // in a gap between the two.
  DCODrect r(a.x0 > b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
             a.y1 > b.y1 ? a.y1 : b.y1);
  Clear();
  // Disjoint x ranges give no overlap, not a rectangle of negative width.
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return false;
  *this = r;
  return true;
}
