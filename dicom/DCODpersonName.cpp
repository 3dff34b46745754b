/*
 * Turns DICOM person name text into five component texts and back, and wraps the record in the PN
 * value object. The text is ordered by group and then by component, the record by component and
 * then by group, so the parser and the formatter each swap the two orders. The record owns its
 * texts, and each is replaced by a fresh copy. The value object forwards to the C functions and
 * reports their status 1 as true.
 */
#include "dicom/DCODpersonName.h"

#include <stdlib.h>
#include <string.h>

#include "dicom/DCODcharset.h"

namespace {

// Work text of one component while parsing; never grows past the limit.
struct WorkText {
  char text[DCOD_PN_MAX_COMPONENT + 1] = {};
  size_t len = 0;

  void append(const char *s) {
    // The limit passed is the room still left, so the array's extra byte remains for the
    // terminator.
    size_t n = DCODfitMB(s, DCOD_PN_MAX_COMPONENT - len);
    memcpy(text + len, s, n);
    len += n;
    text[len] = 0;
  }
};

struct FormatCode {
  int32_t index;
  int sep;  // -1 for the last code, which takes the rest of the group
};

const int kMaxCodes = 16;

int codeIndex(const char *p) {
  static const char *const codes[DCOD_PN_COMPONENTS] = {"FAM", "FIR", "MID", "PRE", "SUF"};
  for (int i = 0; i < DCOD_PN_COMPONENTS; i++)
    if (strncmp(p, codes[i], 3) == 0) return i;
  return -1;
}

// Splits the format into codes and their separators; false when it is bad.
bool parseFormat(const char *format, FormatCode *codes, int *count) {
  *count = 0;
  const char *p = strchr(format, '%');
  if (!p) return false;
  while (p) {
    // Three characters must follow the percent sign, which also keeps p + 4 within the string for
    // the search below.
    if (*count == kMaxCodes || strnlen(p + 1, 3) < 3) return false;
    int idx = codeIndex(p + 1);
    if (idx < 0) return false;
    const char *next = strchr(p + 4, '%');
    int sep = -1;
    if (next) {
      if (next == p + 4) return false;  // two codes with no separator between them
      // Only the byte right before the next code separates: "%FAM, %FIR" splits at the space. The
      // unsigned cast keeps a byte above 127 from turning negative and being taken for the -1 of
      // the last code.
      sep = static_cast<unsigned char>(next[-1]);
    }
    codes[(*count)++] = FormatCode{idx, sep};
    p = next;
  }
  return true;
}

char *dupText(const char *s) {
  size_t n = strlen(s);
  char *copy = static_cast<char *>(malloc(n + 1));
  if (copy) memcpy(copy, s, n + 1);
  return copy;
}

bool isEmpty(const char *s) { return !s || !*s; }

// Growable text for the formatter.
struct Buffer {
  char *data = nullptr;
  size_t len = 0, cap = 0;
  bool failed = false;

  ~Buffer() { free(data); }
  void append(const char *s, size_t n) {
    // Empty text allocates nothing, so data can still be null after an append.
    if (failed || n == 0) return;
    if (len + n + 1 > cap) {
      size_t want = (len + n + 1) * 2;
      char *p = static_cast<char *>(realloc(data, want));
      // A failed realloc leaves the old block in place; data still points to it and the destructor
      // frees it.
      if (!p) {
        failed = true;
        return;
      }
      data = p;
      cap = want;
    }
    memcpy(data + len, s, n);
    len += n;
    data[len] = 0;
  }
};

}  // namespace

DCODpersonName *DCODnewPersonName(void) {
  return static_cast<DCODpersonName *>(calloc(1, sizeof(DCODpersonName)));
}

void DCODclearPersonName(DCODpersonName *name) {
  if (!name) return;
  for (char *&c : name->component) {
    free(c);
    c = nullptr;
  }
}

void DCODfreePersonName(DCODpersonName *name) {
  DCODclearPersonName(name);
  free(name);
}

int32_t DCODcopyPersonName(DCODpersonName *target, const DCODpersonName *source) {
  if (!target || !source) return 10;
  // Copying onto itself must end here, because clearing the target would free the source's texts.
  if (target == source) return 1;
  DCODclearPersonName(target);
  for (int i = 0; i < DCOD_PN_COMPONENTS; i++) {
    if (!source->component[i]) continue;
    target->component[i] = dupText(source->component[i]);
    if (!target->component[i]) {
      DCODclearPersonName(target);
      return 8;
    }
  }
  return 1;
}

int32_t DCODcomparePersonNames(const DCODpersonName *a, const DCODpersonName *b) {
  if (!a || !b) return a == b ? 1 : 0;
  for (int i = 0; i < DCOD_PN_COMPONENTS; i++) {
    const char *x = a->component[i], *y = b->component[i];
    if (!x && !y) continue;
    // An unset component differs from an empty one. The parser stores "" for a component without
    // text, so a parsed empty name does not equal a new record.
    if (!x || !y || strcmp(x, y) != 0) return 0;
  }
  return 1;
}

const char *DCODgetPersonNameComponent(const DCODpersonName *name, int32_t index) {
  if (!name || index < 0 || index >= DCOD_PN_COMPONENTS) return nullptr;
  return name->component[index];
}

int32_t DCODsetPersonNameComponent(DCODpersonName *name, int32_t index, const char *text) {
  if (!name || index < 0 || index >= DCOD_PN_COMPONENTS) return 9;
  // The copy is made before the old text is freed, so a failure keeps the old text, and text may
  // point into the component being replaced.
  char *copy = nullptr;
  if (text && !(copy = dupText(text))) return 8;
  free(name->component[index]);
  name->component[index] = copy;
  return 1;
}

int32_t DCODparsePersonName(DCODpersonName *name, const char *text) {
  return DCODparsePersonNameWithFormat(name, text, DCOD_PN_DEFAULT_FORMAT);
}

// Each group is split at the format's separators and its pieces are added to the work texts.
// "Yamada^Tarou=YAMADA^TAROU" gives "Yamada=YAMADA" and "Tarou=TAROU", while the other three hold
// just "=" and are stored empty. The record changes only after all copies have succeeded.
int32_t DCODparsePersonNameWithFormat(DCODpersonName *name, const char *text, const char *format) {
  if (!name || !text || !format) return 9;
  FormatCode codes[kMaxCodes];
  int ncodes = 0;
  if (!parseFormat(format, codes, &ncodes)) return 9;
  char *copy = dupText(text);
  if (!copy) return 8;

  WorkText work[DCOD_PN_COMPONENTS];
  char *group = copy;
  // Alphabetic, ideographic and phonetic groups; the third takes the rest.
  for (int g = 0; g < 3; g++) {
    char *eq = g < 2 ? DCODfindCharMB(group, '=') : group + strlen(group);
    // This must be read before the mark is overwritten by the terminator.
    const bool more = *eq != 0;
    *eq = 0;
    char *rest = group;
    int last = -1;
    for (int i = 0; i < ncodes; i++) {
      WorkText &w = work[codes[i].index];
      last = i;
      // The last code has no separator and takes what remains: with the default format,
      // "a^b^c^d^e^f" puts "e^f" into the suffix.
      char *stop = codes[i].sep < 0 ? rest + strlen(rest) : DCODfindCharMB(rest, codes[i].sep);
      const bool groupEnds = *stop == 0;
      *stop = 0;
      w.append(rest);
      if (more) w.append("=");
      if (groupEnds) break;
      rest = stop + 1;
    }
    if (!more) break;
    // Components without text in this group still get its mark, so that
    // every component keeps the same number of groups.
    for (int i = last + 1; i < ncodes; i++) work[codes[i].index].append("=");
    group = eq + 1;
  }
  free(copy);

  char *result[DCOD_PN_COMPONENTS] = {};
  for (int i = 0; i < DCOD_PN_COMPONENTS; i++) {
    const char *t = work[i].text;
    // A text of nothing but group marks means that no group had text for this component.
    result[i] = dupText(strcmp(t, "=") == 0 || strcmp(t, "==") == 0 ? "" : t);
    if (!result[i]) {
      for (char *r : result) free(r);
      return 8;
    }
  }
  // The old texts are freed first, then the record takes over the new pointers, so result must not
  // be freed afterwards.
  DCODclearPersonName(name);
  memcpy(name->component, result, sizeof result);
  return 1;
}

char *DCODformatPersonName(const DCODpersonName *name) {
  if (!name) return nullptr;
  int lastUsed = -1;
  for (int i = 0; i < DCOD_PN_COMPONENTS; i++)
    if (!isEmpty(name->component[i])) lastUsed = i;

  Buffer groups[3];
  size_t keep[3] = {0, 0, 0};  // length up to the last text, without trailing carets
  for (int j = 0; j <= lastUsed; j++) {
    const char *c = name->component[j] ? name->component[j] : "";
    for (int k = 0; k < 3; k++) {
      const char *end = k < 2 ? DCODfindCharMB(c, '=') : c + strlen(c);
      // The caret is written for empty components too, which keeps later ones in position: family
      // "A" and middle "C" give "A^^C".
      if (j > 0) groups[k].append("^", 1);
      size_t n = static_cast<size_t>(end - c);
      groups[k].append(c, n);
      if (n > 0) keep[k] = groups[k].len;
      // At the end of the text c stays on the terminator, so missing groups read as empty.
      c = *end ? end + 1 : end;
    }
  }
  Buffer out;
  out.append(groups[0].data, keep[0]);
  // The second group's mark is also needed when only the third has text, as in "A==C".
  if (keep[1] > 0 || keep[2] > 0) {
    out.append("=", 1);
    out.append(groups[1].data, keep[1]);
  }
  if (keep[2] > 0) {
    out.append("=", 1);
    out.append(groups[2].data, keep[2]);
  }
  if (out.failed || groups[0].failed || groups[1].failed || groups[2].failed) return nullptr;
  // No component had text, so the result is an empty string rather than null, which stands for
  // failure.
  if (!out.data) return dupText("");
  char *result = out.data;
  // Taking the pointer out of the buffer keeps its destructor from freeing the text, which now
  // belongs to the caller.
  out.data = nullptr;
  return result;
}

// PN value object.

DCODpersonNameValue::DCODpersonNameValue(const char *text)
    : DCODvalue(15), name(DCODnewPersonName()) {
  if (text) Parse(text);
}

// The copy gets a record of its own, so two values never free the same texts.
DCODpersonNameValue::DCODpersonNameValue(const DCODpersonNameValue &other)
    : DCODvalue(other.vr), name(DCODnewPersonName()) {
  Assign(other);
}

DCODpersonNameValue &DCODpersonNameValue::operator=(const DCODpersonNameValue &other) {
  Assign(other);
  return *this;
}

DCODpersonNameValue::~DCODpersonNameValue() { DCODfreePersonName(name); }

bool DCODpersonNameValue::Parse(const char *text) { return DCODparsePersonName(name, text) == 1; }

// Null from the formatter, for a missing record or lack of memory, becomes an empty string here.
std::string DCODpersonNameValue::Format() const {
  char *text = DCODformatPersonName(name);
  std::string s = text ? text : "";
  free(text);
  return s;
}

// The named getters and setters go through the virtual GetComponent and SetComponent, so
// overriding those two changes them all. A returned pointer belongs to the record and ends when
// that component is replaced or cleared.
const char *DCODpersonNameValue::GetFamilyName() const { return GetComponent(DCOD_PN_FAMILY); }
bool DCODpersonNameValue::SetFamilyName(const char *text) {
  return SetComponent(DCOD_PN_FAMILY, text);
}
const char *DCODpersonNameValue::GetGivenName() const { return GetComponent(DCOD_PN_GIVEN); }
bool DCODpersonNameValue::SetGivenName(const char *text) {
  return SetComponent(DCOD_PN_GIVEN, text);
}
const char *DCODpersonNameValue::GetMiddleName() const { return GetComponent(DCOD_PN_MIDDLE); }
bool DCODpersonNameValue::SetMiddleName(const char *text) {
  return SetComponent(DCOD_PN_MIDDLE, text);
}
const char *DCODpersonNameValue::GetNamePrefix() const { return GetComponent(DCOD_PN_PREFIX); }
bool DCODpersonNameValue::SetNamePrefix(const char *text) {
  return SetComponent(DCOD_PN_PREFIX, text);
}
const char *DCODpersonNameValue::GetNameSuffix() const { return GetComponent(DCOD_PN_SUFFIX); }
bool DCODpersonNameValue::SetNameSuffix(const char *text) {
  return SetComponent(DCOD_PN_SUFFIX, text);
}

// Only the texts are freed; the record stays and can be filled again.
void DCODpersonNameValue::Clear() { DCODclearPersonName(name); }

void DCODpersonNameValue::Assign(const DCODpersonNameValue &other) {
  if (this != &other) DCODcopyPersonName(name, other.name);
}

bool DCODpersonNameValue::Equals(const DCODpersonNameValue &other) const {
  return DCODcomparePersonNames(name, other.name) == 1;
}

bool DCODpersonNameValue::NotEquals(const DCODpersonNameValue &other) const {
  return !Equals(other);
}

// Null text unsets the component and counts as success.
bool DCODpersonNameValue::SetComponent(int32_t index, const char *text) {
  return DCODsetPersonNameComponent(name, index, text) == 1;
}

const char *DCODpersonNameValue::GetComponent(int32_t index) const {
  return DCODgetPersonNameComponent(name, index);
}
