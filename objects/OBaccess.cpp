// The accessor engine: list walking, plain fields, messages.
#include "objects/OBaccess.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBkeys.h"
#include "objects/OBdate.h"
#include "objects/OBshared.h"

namespace {

// The engine checks a record against its layout, then reads (id, value) pairs from an argument
// list and stores or fetches each field. OBwalk takes a whole list and OBapplyOne a single pair.
// Both look the id up through a hash index built once per layout, fall back on the layout's route
// function, and hand the field to handle(), which picks the record's hook, the engine's special
// codes or the plain path. The value must be taken from the list by the field's kind before the
// field is served, or the following pairs are read out of step.
bool typeAccepted(const OBrecordLayout &rtab, const DBobject *record) {
  return record->objectType == rtab.type || (rtab.altType && record->objectType == rtab.altType);
}

// Runs before any field is touched, since every offset in the layout holds only for a record of
// that layout's type. A null record is an error even when the layout has no message to print for
// it.
int checkRecord(const OBrecordLayout &rtab, const DBobject *record, const char *function) {
  if (!record) {
    if (rtab.nullMessage) std::fputs(rtab.nullMessage, stderr);
    return OB_ERR;
  }
  if (!typeAccepted(rtab, record)) {
    std::fprintf(stderr, "%s: bad object type\n", function);
    return OB_ERR;
  }
  return OB_OK;
}

// The layout may name another function for the message, so a refusal can be reported under a name
// other than that of the accessor called.
void reportInvalid(const OBcall &call, int32_t id) {
  const char *function = call.rtab->invalidFunction ? call.rtab->invalidFunction : call.function;
  std::fprintf(stderr, "%s: invalid %s field: %d\n", function, call.rtab->recordName, id);
}

// Takes the list by pointer so that the caller's position moves on with each read. A getter's slot
// is a destination pointer unless the field is flagged by-value, whatever the field's kind.
OBvalue readValue(va_list *ap, OBkind kind, bool set, uint8_t flags) {
  OBvalue v;
  v.p = nullptr;
  v.n = 0;
  if (!set) {
    if (flags & OB_F_BYVALUE)
      v.i = va_arg(*ap, int);
    else
      v.p = va_arg(*ap, void *);
    return v;
  }
  switch (kind) {
    // Default argument promotion passes a short as int and a float as double, so these are the
    // types va_arg must ask for.
    case OB_K_INT:
    case OB_K_SHORT:
      v.i = va_arg(*ap, int);
      break;
    case OB_K_FLOAT:
      v.d = va_arg(*ap, double);
      break;
    // Two arguments make up one value here: the pointer first, then the length.
    case OB_K_ARRAY:
      v.p = va_arg(*ap, const void *);
      v.n = va_arg(*ap, int);
      break;
    default:
      v.p = va_arg(*ap, const void *);
      break;
  }
  return v;
}

// Codes from 100 on go to the record's hook, and a layout without a hook refuses them. Codes 1 to
// 99 stay in the engine, and 0 means a plain field.
int handle(OBcall &call, const OBfieldDef &field, OBvalue value) {
  if (field.special >= OB_SP_RECORD)
    return call.rtab->special ? call.rtab->special(call, field, value) : OB_REJECT;
  if (field.special) return OBgenericSpecial(call, field, value);
  return OBplainField(call, field, value);
}

// Offset 0 stands for "no count field" and gives the full capacity. A stored count is forced into
// range so that a bad one can't run past the array: with capacity 4, -1 gives 0 and 9 gives 4.
int32_t readCount(DBobject *record, uint32_t offset, int32_t capacity) {
  if (!offset) return capacity;
  int32_t n = *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(record) + offset);
  return n < 0 ? 0 : n > capacity ? capacity : n;
}

}  // namespace

// Per id, the first field of the table that a getter and a setter take:
// open addressing over a power-of-two table at most half full.
struct OBfieldIndex {
  static constexpr int32_t kNone = -1;
  // A slot counts as empty while both positions are kNone; the id alone says nothing, as 0 is its
  // initial value.
  struct Slot {
    int32_t id = 0;
    int32_t get = kNone;  // position in the table's fields
    int32_t set = kNone;
  };
  std::vector<Slot> slots;
  size_t mask = 0;

  // Knuth's multiplicative hash: 2^32 over the golden ratio spreads ids that
  // come in runs (a field family's) over the table.
  static constexpr uint32_t kGoldenRatio32 = 2654435761u;
  static size_t hash(int32_t id) { return size_t(uint32_t(id) * kGoldenRatio32); }
  static bool empty(const Slot &s) { return s.get == kNone && s.set == kNone; }

  explicit OBfieldIndex(const OBrecordLayout &rtab) {
    // Five fields need at least 10 slots, so the size goes from 8 to 16. The spare slots also
    // guarantee that a probe for an absent id meets an empty one and ends.
    size_t size = 8;
    while (size < 2 * rtab.count) size *= 2;
    slots.resize(size);
    mask = size - 1;
    // In the table's order, so that the first field of an id with the asked
    // access wins, as a walk of the table finds it.
    for (size_t i = 0; i < rtab.count; ++i) {
      const OBfieldDef &f = rtab.fields[i];
      // A field with no access bits would leave its slot looking empty, so it is not entered at
      // all.
      if (!(f.access & OB_GS)) continue;
      Slot &s = slots[position(f.id)];
      s.id = f.id;
      if ((f.access & OB_GET) && s.get == kNone) s.get = int32_t(i);
      if ((f.access & OB_SET) && s.set == kNone) s.set = int32_t(i);
    }
  }

  // The id's slot, or the empty one where it would go.
  size_t position(int32_t id) const {
    // Linear probing: the mask wraps the position from the last slot to the first. This works only
    // because size is a power of two.
    size_t i = hash(id) & mask;
    while (!empty(slots[i]) && slots[i].id != id) i = (i + 1) & mask;
    return i;
  }
  const Slot &find(int32_t id) const { return slots[position(id)]; }
};

namespace {

// The acquire load pairs with the release on storing, so a thread that sees the pointer also sees
// the filled slots.
const OBfieldIndex &indexOf(const OBrecordLayout &rtab) {
  const OBfieldIndex *index = rtab.index.load(std::memory_order_acquire);
  if (index) return *index;
  // Threads that race here each make one; the first stored stays.
  auto *made = new OBfieldIndex(rtab);
  if (rtab.index.compare_exchange_strong(index, made, std::memory_order_acq_rel)) return *made;
  // The failed exchange has put the winner's pointer into index, so the loser drops its own copy
  // and uses that one.
  delete made;
  return *index;
}

}  // namespace

const OBfieldDef *OBfindField(const OBrecordLayout &rtab, int32_t id, bool set) {
  const OBfieldIndex::Slot &s = indexOf(rtab).find(id);
  const int32_t at = set ? s.set : s.get;
  return at == OBfieldIndex::kNone ? nullptr : &rtab.fields[at];
}

// The parser accepts any day from 1 to 31, so the month's length is tested here: "30-FEB-24"
// parses, then fails against 29.
int OBisValidDateText(const char *text) {
  if (!text || !text[0]) return 1;
  int day, month, year;
  if (OBparseDate(text, &day, &month, &year) != OB_OK) return 0;
  return day <= OBdaysInMonth(month, year);
}

int OBgenericSpecial(OBcall &call, const OBfieldDef &f, OBvalue value) {
  char *at = static_cast<char *>(OBfieldAddress(call.record, f));
  switch (f.special) {
    case OB_SP_CLAMP:
      // With capacity 10, -3 is stored as 0 and 12 as 10. Reading needs no clamp and takes the
      // plain path.
      if (call.set) {
        int32_t v = value.i < 0 ? 0 : value.i > f.capacity ? f.capacity : value.i;
        *reinterpret_cast<int32_t *>(at) = v;
        return OB_OK;
      }
      return OBplainField(call, f, value);
    case OB_SP_INT_ARRAY: {
      // The count is read from the record as it is now, so a setter's list has to give the count
      // field before the array. With a count of 5 and an array of length 3, three elements are
      // copied; the others and the count keep their values.
      int32_t n = readCount(call.record, f.aux, f.capacity);
      if (call.set && f.kind == OB_K_ARRAY && value.n < n) n = value.n < 0 ? 0 : value.n;
      if (call.set) {
        if (value.p && n > 0) std::memcpy(at, value.p, (size_t)n * sizeof(int32_t));
        return OB_OK;
      }
      if (!value.p) return OB_OK;
      // An empty array yields a null pointer and OB_OK; null with a positive count means the copy
      // failed.
      int32_t *copy = n > 0 ? OBintArrayCopy(at, n) : nullptr;
      *static_cast<int32_t **>(const_cast<void *>(value.p)) = copy;
      return n > 0 && !copy ? OB_ERR_MEMORY : OB_OK;
    }
    case OB_SP_TEXT_ARRAY: {
      // Same count rules as the integer array, but elements lie width bytes apart in the record.
      int32_t n = readCount(call.record, f.aux, f.capacity);
      if (call.set && f.kind == OB_K_ARRAY && value.n < n) n = value.n < 0 ? 0 : value.n;
      if (call.set) {
        const char *const *texts = static_cast<const char *const *>(value.p);
        if (texts)
          for (int32_t i = 0; i < n; ++i) OBcopyText(at + (size_t)i * f.width, texts[i], f.width);
        return OB_OK;
      }
      if (!value.p) return OB_OK;
      char **copy = n > 0 ? OBtextArrayCopy(at, n, f.width) : nullptr;
      *static_cast<char ***>(const_cast<void *>(value.p)) = copy;
      return n > 0 && !copy ? OB_ERR_MEMORY : OB_OK;
    }
    case OB_SP_CONST:
      if (call.set) return OB_REJECT;
      if (value.p) *static_cast<int32_t *>(const_cast<void *>(value.p)) = f.capacity;
      return OB_OK;
    // With 5 stored and 3 rows in the list the getter gives 3; a negative stored count reads as 0.
    // The stored field itself is not corrected.
    case OB_SP_ROWS_COUNT: {
      if (call.set) return OBplainField(call, f, value);
      if (!value.p) return OB_OK;
      int32_t stored = *reinterpret_cast<const int32_t *>(at);
      const DBobject *rows = *reinterpret_cast<DBobject *const *>(reinterpret_cast<char *>(call.record) + f.aux);
      int32_t n = OBlistCount(rows);
      if (stored < n) n = stored;
      *static_cast<int32_t *>(const_cast<void *>(value.p)) = n < 0 ? 0 : n;
      return OB_OK;
    }
    default:
      return OB_REJECT;
  }
}

const char *OBfieldText(DBobject *record, const OBfieldDef &f) {
  void *at = OBfieldAddress(record, f);
  return (f.flags & OB_F_OWNED) ? DBownedText(*static_cast<char **>(at))
                                : static_cast<const char *>(at);
}

int OBplainField(OBcall &call, const OBfieldDef &f, OBvalue value) {
  void *at = OBfieldAddress(call.record, f);
  if (call.set) {
    switch (f.kind) {
      case OB_K_INT:
        // A record that changed its type would be read with another layout.
        if ((f.flags & OB_F_TYPE) && value.i != call.record->objectType) return OB_REJECT;
        *static_cast<int32_t *>(at) = value.i;
        break;
      // Keeps the low 16 bits, so 40000 is stored as -25536 and reads back as that.
      case OB_K_SHORT:
        *static_cast<int16_t *>(at) = (int16_t)(uint16_t)(uint32_t)value.i;
        break;
      case OB_K_FLOAT:
        *static_cast<float *>(at) = (f.flags & OB_F_RAW) ? (float)value.d : (float)OBfloatOrZero(value.d);
        break;
      case OB_K_TEXT: {
        const char *text = static_cast<const char *>(value.p);
        // Tested before either kind of storage, so a refused date leaves the old text in place.
        // Null and empty texts pass the test, so the message has a text to print.
        if ((f.flags & OB_F_DATE) && !OBisValidDateText(text)) {
          std::fprintf(stderr, "%s: invalid date in field %d: %s\n", call.function, f.id, text);
          return OB_ERR;
        }
        if (f.flags & OB_F_OWNED) return OBsetOwnedText(static_cast<char **>(at), text, f.width);
        OBcopyText(static_cast<char *>(at), text, f.width);
        break;
      }
      case OB_K_PTR:
        *static_cast<const void **>(at) = value.p;
        break;
      default:
        return OB_REJECT;
    }
    return OB_OK;
  }
  void *dst = const_cast<void *>(value.p);
  // A null destination skips the field without an error.
  if (!dst) return OB_OK;
  switch (f.kind) {
    case OB_K_INT:
      *static_cast<int32_t *>(dst) = *static_cast<const int32_t *>(at);
      break;
    case OB_K_SHORT:
      *static_cast<int32_t *>(dst) = *static_cast<const int16_t *>(at);
      break;
    case OB_K_FLOAT:
      *static_cast<float *>(dst) = *static_cast<const float *>(at);
      break;
    case OB_K_TEXT: {
      // Has to come before the slot is read, since the formatter is what fills an empty key.
      if ((f.flags & OB_F_KEYTEXT) && !static_cast<char *>(at)[0]) DBformatObjectID(call.record);
      const char *slot = OBfieldText(call.record, f);
      // At most width - 1 bytes plus the terminator are written, so a destination of width bytes
      // is enough. The length is bounded in case the slot has no terminator.
      size_t n = strnlen(slot, f.width > 0 ? f.width - 1u : 0u);
      std::memcpy(dst, slot, n);
      static_cast<char *>(dst)[n] = 0;
      break;
    }
    case OB_K_PTR:
      *static_cast<void **>(dst) = *static_cast<void **>(at);
      break;
    default:
      return OB_REJECT;
  }
  return OB_OK;
}

int OBwalk(const OBrecordLayout &rtab, DBobject *record, bool set, va_list ap) {
  const char *function = set ? rtab.setName : rtab.getName;
  if (int s = checkRecord(rtab, record, function)) return s;
  OBcall call{&rtab, record, set, function};
  int status = OB_OK;
  va_list args;
  // A va_list parameter can decay to a pointer, as on x86-64 System V, so its address would not be
  // a va_list pointer. The local copy gives readValue the right type.
  va_copy(args, ap);
  for (;;) {
    int32_t id = va_arg(args, int);
    if (id == 0) break;
    const OBfieldDef *f = OBfindField(rtab, id, set);
    // The table is asked first; routing sees only ids it lacks for this access.
    if (!f && rtab.route) f = rtab.route(call, id);
    if (!f) {
      reportInvalid(call, id);
      OBkind kind = OBfieldKind(id);
      // Nothing after an unknown id can be read in step.
      if (kind == OB_K_NONE) {
        status = OB_ERR;
        break;
      }
      (void)readValue(&args, kind, set, 0);
      status = OB_ERR;
      continue;
    }
    OBvalue value = readValue(&args, f->kind, set, f->flags);
    int r = handle(call, *f, value);
    // A refused field has already had its value consumed, so the walk can go on. Later successes
    // don't clear the status, and pairs served before an error stay applied.
    if (r == OB_REJECT) {
      reportInvalid(call, id);
      status = OB_ERR;
    } else if (r == OB_ERR_MEMORY) {
      status = r;
      break;
    } else if (r != OB_OK) {
      status = r;
    }
  }
  va_end(args);
  return status;
}

// The value arrives already typed, so an unknown id needs no skipping and is refused like any
// other.
int OBapplyOne(const OBrecordLayout &rtab, DBobject *record, bool set, int32_t id, OBvalue value) {
  const char *function = set ? rtab.setName : rtab.getName;
  if (int s = checkRecord(rtab, record, function)) return s;
  OBcall call{&rtab, record, set, function};
  const OBfieldDef *f = OBfindField(rtab, id, set);
  if (!f && rtab.route) f = rtab.route(call, id);
  int r = f ? handle(call, *f, value) : OB_REJECT;
  if (r == OB_REJECT) {
    reportInvalid(call, id);
    return OB_ERR;
  }
  return r;
}

// Accepts one exact type, without the alternative type that the accessors' check allows.
int OBcheckFree(const DBobject *record, int32_t type, const char *function, const char *nullMessage) {
  if (!record) {
    std::fputs(nullMessage, stderr);
    return OB_ERR;
  }
  if (record->objectType != type) {
    std::fprintf(stderr, "%s: bad object type\n", function);
    return OB_ERR;
  }
  return OB_OK;
}
