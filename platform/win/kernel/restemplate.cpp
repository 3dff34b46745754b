/*
 * Turns the bytes of menu, dialog, toolbar and accelerator resources into structures that hold
 * their own copies, and keeps accelerator tables behind numeric handles. A Load call goes through
 * loadTemplate, which finds the bytes with findData and passes them to the matching decoder. The
 * decoders read fields in order through a Reader whose failure sticks, so a run of reads needs a
 * single check of ok() afterwards. Decoded accelerators go on to CreateAcceleratorTableA, which
 * stores them in a map shared by all threads under one mutex.
 */
#include "platform/win/kernel/restemplate.h"

#include <map>
#include <mutex>

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/lebytes.h"
#include "platform/win/kernel/resbundle.h"
#include "platform/win/kernel/resource.h"

namespace {

// The versions must not be 0: a read past the end gives 0, so a resource too short for its version
// fails the same comparison as a wrong one.
constexpr WORD kMenuVersion = 1;
constexpr WORD kDialogVersion = 1;
constexpr WORD kToolbarVersion = 1;
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr int kMaxMenuDepth = 16;
constexpr WORD kAccelLast = 0x80;
constexpr size_t kAccelEntrySize = 8;
// MF_END is left out, as it only says where a level stops in the stored form; a last popup with
// flags 0x0090 is kept as 0x0010.
constexpr UINT kMenuFlagsKept = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK |
                                MF_MENUBREAK | MF_SEPARATOR | MF_HELP;

// Reads fields in order from a resource, failing (and staying failed) at
// the first one that would run past its end.
class Reader {
 public:
  Reader(const void *data, size_t size) : p_(static_cast<const BYTE *>(data)), left_(size) {
    // Null data with a size above 0 starts out failed, so no read touches the pointer.
    if (!p_) left_ = 0, ok_ = size == 0;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return left_ == 0; }
  // take() has already moved p_ past the field, so the readers here look backwards from it.
  BYTE u8() { return take(1) ? p_[-1] : 0; }
  WORD u16() { return take(2) ? le::get16(p_ - 2) : 0; }
  DWORD u32() { return take(4) ? le::get32(p_ - 4) : 0; }
  SHORT s16() { return static_cast<SHORT>(u16()); }
  std::string text() {
    WORD n = u16();
    // A length beyond the remaining bytes fails the Reader before any string is built from it.
    if (!take(n)) return std::string();
    return std::string(reinterpret_cast<const char *>(p_ - n), n);
  }
  RESOURCE_REF ref() {
    RESOURCE_REF r;
    WORD mark = u16();
    if (mark == kOrdinalMark) {
      // The mark takes the place of a length, so a text here can have at most 0xFFFE bytes. A
      // length of 0 leaves both members unset, which means no name.
      r.ordinal = u16();
    } else if (take(mark)) {
      r.name.assign(reinterpret_cast<const char *>(p_ - mark), mark);
    }
    return r;
  }

 private:
  bool take(size_t n) {
    // Comparing n with left_, rather than moving the pointer first, keeps p_ within the data
    // whatever length was read.
    if (!ok_ || n > left_) {
      ok_ = false;
      return false;
    }
    p_ += n;
    left_ -= n;
    return true;
  }
  const BYTE *p_;
  size_t left_;
  bool ok_ = true;
};

// Reads one level, calling itself for a popup's items, which follow the popup directly. A level
// has at least one item, and it ends at the item carrying MF_END.
bool menuLevel(Reader &r, int depth, MENU_TEMPLATE &out) {
  // Limits the recursion that damaged data can cause: the top level is depth 1, so 16 levels pass
  // and a 17th fails.
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    MENU_TEMPLATE_ITEM item;
    WORD flags = r.u16();
    item.flags = flags & kMenuFlagsKept;
    if (!(flags & MF_POPUP)) item.id = r.u16();
    item.text = r.text();
    if (!r.ok()) return false;
    if ((flags & MF_POPUP) && !menuLevel(r, depth + 1, item.items)) return false;
    out.push_back(std::move(item));
    // The test uses the raw flags, since item.flags has lost MF_END, and it comes after the
    // popup's own items have been read.
    if (flags & MF_END) return true;
  }
}

// A module's resource of a type, or null with the last error set.
const BYTE *findData(HINSTANCE module, LPCSTR name, LPCSTR type, DWORD *size) {
  HRSRC r = FindResourceA(module, name, type);
  if (!r) return nullptr;
  *size = SizeofResource(module, r);
  return static_cast<const BYTE *>(LockResource(LoadResource(module, r)));
}

// A missing resource keeps the error set by the search; a decoder's failure gets its error here,
// because the decoders set none themselves.
template <typename T, typename Decode>
bool loadTemplate(HINSTANCE module, LPCSTR name, LPCSTR type, T *out, Decode decode) {
  DWORD size = 0;
  const BYTE *data = findData(module, name, type, &size);
  if (!data) return false;
  if (!decode(data, size, out)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

// The lock guards both the map and the counter. Handles are numbers and not addresses, so a
// destroyed one is simply not found.
struct AccelTables {
  std::mutex lock;
  std::map<uintptr_t, std::vector<ACCEL>> tables;
  uintptr_t next = 0x1000;  // handles count up and are never used twice
};
AccelTables &accelTables() {
  // Never deleted, so the tables stay usable while static objects are destroyed at exit.
  static auto *t = new AccelTables();
  return *t;
}

}  // namespace

bool DecodeMenuTemplate(const void *data, size_t size, MENU_TEMPLATE *menu) {
  if (!menu) return false;
  menu->clear();
  Reader r(data, size);
  if (r.u16() != kMenuVersion) return false;
  r.u16();
  if (!r.ok()) return false;
  if (r.atEnd()) return true;  // a menu without items
  // Bytes left over after the last item make the resource invalid. On failure the menu may hold
  // the items read so far.
  return menuLevel(r, 1, *menu) && r.atEnd();
}

bool DecodeDialogTemplate(const void *data, size_t size, DIALOG_TEMPLATE *d) {
  if (!d) return false;
  *d = DIALOG_TEMPLATE();
  Reader r(data, size);
  if (r.u16() != kDialogVersion) return false;
  r.u16();
  d->style = r.u32();
  d->exStyle = r.u32();
  d->helpId = r.u32();
  d->x = r.s16();
  d->y = r.s16();
  d->cx = r.s16();
  d->cy = r.s16();
  d->menu = r.ref();
  d->className = r.ref();
  d->caption = r.text();
  d->pointSize = r.u16();
  d->weight = r.u16();
  d->italic = r.u8();
  d->charSet = r.u8();
  d->faceName = r.text();
  WORD count = r.u16();
  // Checked before the loop, so that count is known to be a real value.
  if (!r.ok()) return false;
  for (WORD i = 0; i < count; ++i) {
    DIALOG_TEMPLATE_ITEM c;
    c.helpId = r.u32();
    c.exStyle = r.u32();
    c.style = r.u32();
    c.id = static_cast<INT>(r.u32());
    c.x = r.s16();
    c.y = r.s16();
    c.cx = r.s16();
    c.cy = r.s16();
    c.className = r.ref();
    c.text = r.ref();
    // Checking per control stops at the first incomplete one, instead of adding empty controls up
    // to a damaged count.
    if (!r.ok()) return false;
    d->items.push_back(std::move(c));
  }
  return r.atEnd();
}

bool DecodeToolbarTemplate(const void *data, size_t size, TOOLBAR_TEMPLATE *t) {
  if (!t) return false;
  *t = TOOLBAR_TEMPLATE();
  Reader r(data, size);
  if (r.u16() != kToolbarVersion) return false;
  t->width = r.u16();
  t->height = r.u16();
  WORD count = r.u16();
  if (!r.ok()) return false;
  for (WORD i = 0; i < count; ++i) t->ids.push_back(r.u16());
  // Unlike menus and dialogs, bytes after the last id are accepted.
  return r.ok();
}

bool DecodeAccelerators(const void *data, size_t size, std::vector<ACCEL> *table) {
  if (!table) return false;
  table->clear();
  Reader r(data, size);
  // Only whole entries are tried: 20 bytes allow at most two, and the last 4 bytes are ignored.
  for (size_t i = 0; i < size / kAccelEntrySize; ++i) {
    WORD flags = r.u16();
    ACCEL a;
    a.fVirt = static_cast<BYTE>(flags & 0x7F);
    a.key = r.u16();
    a.cmd = r.u16();
    // The fourth 16-bit field is skipped to complete the 8-byte entry.
    r.u16();
    table->push_back(a);
    if (flags & kAccelLast) return r.ok();
  }
  table->clear();
  return false;
}

bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MENU_TEMPLATE *menu) {
  return loadTemplate(module, name, RT_MENU, menu, DecodeMenuTemplate);
}

bool LoadDialogTemplate(HINSTANCE module, LPCSTR name, DIALOG_TEMPLATE *dialog) {
  return loadTemplate(module, name, RT_DIALOG, dialog, DecodeDialogTemplate);
}

bool LoadToolbarTemplate(HINSTANCE module, LPCSTR name, TOOLBAR_TEMPLATE *toolbar) {
  return loadTemplate(module, name, RT_TOOLBAR, toolbar, DecodeToolbarTemplate);
}

HACCEL CreateAcceleratorTableA(LPACCEL entries, INT count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  AccelTables &t = accelTables();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t h = t.next++;
  // The entries are copied, so the caller may free its array afterwards.
  t.tables[h].assign(entries, entries + count);
  return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  AccelTables &t = accelTables();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.tables.erase(reinterpret_cast<uintptr_t>(table)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

INT CopyAcceleratorTableA(HACCEL table, LPACCEL entries, INT count) {
  AccelTables &t = accelTables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
  if (it == t.tables.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  INT n = static_cast<INT>(it->second.size());
  if (!entries) return n;
  // With 5 entries stored, a count of 3 copies 3, a count of 9 copies 5 and a negative count
  // copies none.
  if (count < n) n = count < 0 ? 0 : count;
  for (INT i = 0; i < n; ++i) entries[i] = it->second[static_cast<size_t>(i)];
  return n;
}

HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) {
  std::vector<ACCEL> table;
  if (!loadTemplate(module, name, RT_ACCELERATOR, &table, DecodeAccelerators)) return nullptr;
  // A successful decode yields at least one entry, so the count is never refused as 0.
  return CreateAcceleratorTableA(table.data(), static_cast<INT>(table.size()));
}

LONG KernelLiveAcceleratorTables(void) {
  AccelTables &t = accelTables();
  std::lock_guard<std::mutex> g(t.lock);
  return static_cast<LONG>(t.tables.size());
}
