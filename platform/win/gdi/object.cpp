/*
 * Turns drawing objects into handles and back, through one process-wide table of slots under a
 * single lock. Insert puts a shared reference in a slot and packs slot, generation and kind into
 * the handle; lookup accepts a handle only if all three still match; remove empties the slot and
 * raises its generation, so older handles to it fail. Construction and destruction keep a live
 * count per kind, from which stock objects are taken out. The stock getters here build each object
 * on first request under a second lock, taken before the table's.
 */
#include "platform/win/gdi/object.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/win/kernel/error.h"

namespace gdi {

namespace {

// Handle bits: generation (32) | slot (24) | kind (8).
constexpr uint64_t kSlotBits = 24, kKindBits = 8;
// Serves both as the mask for the slot field and as the highest slot number, 16777215, so a slot
// always fits its 24 bits.
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;

struct Slot {
  uint32_t generation = 1;
  ObjectPtr object;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used: no handle is null
  std::vector<uint32_t> free;
};

Table &table() {
  static auto *t = new Table();  // lives for the whole process
  return *t;
}

std::array<std::atomic<LONG>, static_cast<size_t>(Kind::Count) + 1> &counters() {
  static auto *c = new std::array<std::atomic<LONG>, static_cast<size_t>(Kind::Count) + 1>();
  return *c;
}

// For example, a pen (kind 1) in slot 1 at generation 1 becomes 0x100000101.
HGDIOBJ encode(uint32_t slot, uint32_t generation, Kind kind) {
  uint64_t v = (static_cast<uint64_t>(generation) << 32) |
               (static_cast<uint64_t>(slot) << kKindBits) | static_cast<uint64_t>(kind);
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(v));
}

}  // namespace

Object::Object(Kind k) : kind(k) { counters()[static_cast<size_t>(k)]++; }

// A deleted object that is still selected counts as live until its last reference goes.
Object::~Object() {
  if (!stock) counters()[static_cast<size_t>(kind)]--;
}

HGDIOBJ insert(const ObjectPtr &object) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  uint32_t slot;
  if (!t.free.empty()) {
    // A reused slot keeps the generation that remove raised, so the new handle differs from the
    // old one.
    slot = t.free.back();
    t.free.pop_back();
  } else {
    if (t.slots.size() > kMaxSlots) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot &s = t.slots[slot];
  s.object = object;
  object->handle = encode(slot, s.generation, object->kind);
  return object->handle;
}

ObjectPtr lookup(HGDIOBJ handle, Kind kind) {
  uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  uint32_t generation = static_cast<uint32_t>(v >> 32);
  uint32_t slot = static_cast<uint32_t>((v >> kKindBits) & kMaxSlots);
  Kind k = static_cast<Kind>(v & 0xFF);
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // The stored kind is checked against the handle's own bits as well as the caller's wish, so
  // altered kind bits are refused even when Kind::Count accepts any kind.
  if (slot == 0 || slot >= t.slots.size() || t.slots[slot].generation != generation ||
      !t.slots[slot].object || t.slots[slot].object->kind != k ||
      (kind != Kind::Count && k != kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The copy of the reference keeps the object alive after the lock is released.
  return t.slots[slot].object;
}

bool remove(HGDIOBJ handle) {
  ObjectPtr o = lookup(handle, Kind::Count);
  if (!o) return false;
  // Deleting a stock object reports success and changes nothing.
  if (o->stock) return true;
  uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  uint32_t slot = static_cast<uint32_t>((v >> kKindBits) & kMaxSlots);
  Table &t = table();
  // Declared outside the locked block, so that if this was the last reference the destructor runs
  // after the lock is released.
  ObjectPtr dropped;
  {
    std::lock_guard<std::mutex> g(t.lock);
    Slot &s = t.slots[slot];
    dropped = std::move(s.object);
    s.object.reset();
    // Zero is skipped on wrap-around, so generations stay non-zero.
    if (++s.generation == 0) s.generation = 1;
    t.free.push_back(slot);
  }
  return true;  // the object goes when its last selection lets go
}

void makeStock(const ObjectPtr &object) {
  object->stock = true;
  // Undoes the constructor's increment; the destructor skips stock objects, so the count stays
  // balanced.
  counters()[static_cast<size_t>(object->kind)]--;
  insert(object);
}

LONG liveObjects(Kind kind) { return counters()[static_cast<size_t>(kind)].load(); }

FontRequest fontRequest(const LOGFONTA &lf) {
  FontRequest r;
  r.height = lf.lfHeight;
  // Widened before abs because -2147483648 has no positive 32-bit counterpart; it ends as
  // 2147483647.
  r.width = static_cast<int32_t>(
      std::min<int64_t>(std::abs(static_cast<int64_t>(lf.lfWidth)), INT32_MAX));
  r.escapement = lf.lfEscapement;
  r.weight = lf.lfWeight;
  r.italic = lf.lfItalic != 0;
  r.underline = lf.lfUnderline != 0;
  r.strikeOut = lf.lfStrikeOut != 0;
  r.charSet = lf.lfCharSet;
  r.pitchAndFamily = lf.lfPitchAndFamily;
  // A name that fills the whole array has no terminator, hence the bounded length.
  r.face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  return r;
}

// --- stock objects -----------------------------------------------------------

namespace {

std::mutex &stockLock() {
  static auto *m = new std::mutex();
  return *m;
}

LOGFONTA stockLogFont(int which) {
  LOGFONTA lf{};
  const char *face = "MS Sans Serif";
  lf.lfWeight = FW_NORMAL;
  switch (which) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      lf.lfHeight = 12;
      face = "Courier New";
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      lf.lfWeight = FW_BOLD;
      face = "System";
      break;
    case DEFAULT_GUI_FONT:
      lf.lfHeight = -11;
      face = "MS Shell Dlg";
      break;
    default:  // ANSI_VAR_FONT
      lf.lfHeight = 13;
      break;
  }
  // The zeroed record and the limit of one less leave a terminating null.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

}  // namespace

std::shared_ptr<PenObject> stockPen(int which) {
  std::lock_guard<std::mutex> g(stockLock());
  static std::shared_ptr<PenObject> pens[3];
  int i = which - WHITE_PEN;
  if (i < 0 || i > 2) return nullptr;
  if (!pens[i]) {
    auto p = std::make_shared<PenObject>();
    p->log.lopnStyle = which == NULL_PEN ? PS_NULL : PS_SOLID;
    p->log.lopnWidth.x = 1;
    p->log.lopnColor = which == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
    makeStock(p);
    pens[i] = p;
  }
  return pens[i];
}

std::shared_ptr<BrushObject> stockBrush(int which) {
  std::lock_guard<std::mutex> g(stockLock());
  static std::shared_ptr<BrushObject> brushes[6];
  static const COLORREF kColors[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                      RGB(64, 64, 64),    RGB(0, 0, 0),       0};
  if (which < WHITE_BRUSH || which > NULL_BRUSH) return nullptr;
  if (!brushes[which]) {
    auto b = std::make_shared<BrushObject>();
    b->log.lbStyle = which == NULL_BRUSH ? BS_NULL : BS_SOLID;
    b->log.lbColor = kColors[which];
    makeStock(b);
    brushes[which] = b;
  }
  return brushes[which];
}

std::shared_ptr<FontObject> stockFont(int which) {
  std::lock_guard<std::mutex> g(stockLock());
  static std::shared_ptr<FontObject> fonts[8];
  int i = which - OEM_FIXED_FONT;
  // DEFAULT_PALETTE lies inside the font number range, so its place in the array stays empty.
  if (i < 0 || i > 7 || which == DEFAULT_PALETTE) return nullptr;
  if (!fonts[i]) {
    auto f = std::make_shared<FontObject>();
    f->log = stockLogFont(which);
    makeStock(f);
    fonts[i] = f;
  }
  return fonts[i];
}

std::shared_ptr<BitmapObject> stockBitmap() {
  std::lock_guard<std::mutex> g(stockLock());
  static std::shared_ptr<BitmapObject> b;
  if (!b) {
    b = std::make_shared<BitmapObject>();
    b->bitmap = Bitmap::create(1, 1, 1);
    const Rgb mono[2] = {0x000000, 0xFFFFFF};
    b->bitmap->setColors(mono, 2);
    b->bitmap->setMonochrome(true);
    makeStock(b);
  }
  return b;
}

}  // namespace gdi
