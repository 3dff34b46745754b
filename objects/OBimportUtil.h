// Value rules shared by the import files (internal to the objects module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODindex.h"
#include "dicom/DCODtree.h"
#include "objects/OBaccess.h"

namespace obimport {

// The element of node with this tag, as DCODfindElement(node, nullptr, tag,
// 0); anywhere: nested items included (deep). Under the dataset of this
// thread's LookupScope they are answered from its index.
DCelement *top(void *node, uint32_t tag);
DCelement *anywhere(void *node, uint32_t tag);

// While it lives, this thread's look-ups under root are answered from one
// index of its tree; a scope inside one for the same dataset adds nothing.
// The dataset keeps its shape meanwhile: an import only reads it.
class LookupScope {
 public:
  explicit LookupScope(DCdata *root);
  LookupScope(const LookupScope &) = delete;
  LookupScope &operator=(const LookupScope &) = delete;
  ~LookupScope();

 private:
  std::optional<DCODtagIndex> index_;
  const DCODtagIndex *previous_;
};

// The first value's text of a present element ("" for an element without
// value), or null when the element is absent.
const char *text(DCelement *e);
// text(e) in the process's code page: a text value (SH, LO, ST, LT, UT, UC,
// PN) that holds more than ASCII is decoded under the dataset's (0008,0005),
// the decoded text living in holder. As text(e) when it cannot be decoded.
const char *localText(DCelement *e, std::string &holder);
// A TM text ("hhmmss", "hhmm", "hh:mm:ss") as "hh:mm:ss": true when valid.
bool timeFromDICOM(const char *tm, char out[10]);
// A DA text as a record date: true when valid.
bool dateFromDICOM(const char *da, char out[20]);
// The n-th value (0-based) as an integer or double, def when absent.
int32_t intAt(DCelement *e, int32_t n, int32_t def);
double realAt(DCelement *e, int32_t n, double def);
// Double to int without undefined behaviour for NaN or huge values.
int32_t truncated(double v);

// How an import row reads its element and what it stores.
enum class ImportAs : uint8_t {
  Text,                // the first value's text; nothing when the element is absent
  Date,                // a DA text as a record date; nothing unless valid
  Time,                // a TM text as "hh:mm:ss"; nothing unless valid
  Int,                 // the value as an integer; the default when absent
  IntIfPresent,        // the value as an integer; nothing when absent
  Real,                // the value as a double; the default when absent
  RealIfPresent,       // the value as a double; nothing when absent
  Truncated,           // the value as a double cut to an integer; the default when absent
  TruncatedIfPresent,  // the same; nothing when absent
};

// Row flags.
enum : uint8_t {
  kAnywhere = 1,   // the element may stand in a nested item (first found)
  kUnchecked = 2,  // a refused store does not fail the step
};

// One element of the dataset into one field of a record.
struct ImportRow {
  uint32_t tag;
  int32_t field;  // OB_FIELD(group, index)
  ImportAs as;
  double def = 0;      // stored for an absent element (Int, Real, Truncated)
  uint8_t value = 0;   // which value of a multi-valued element (0-based)
  uint8_t flags = 0;
};

// Stores the rows in order, looking each element up under node (a dataset
// or an item), through the record's layout. 0, or -1 when the store of a
// checked row was refused.
int importRows(const OBrecordLayout &layout, DBobject *record, void *node, const ImportRow *rows,
               size_t count);
template <size_t N>
int importRows(const OBrecordLayout &layout, DBobject *record, void *node,
               const ImportRow (&rows)[N]) {
  return importRows(layout, record, node, rows, N);
}

}  // namespace obimport
