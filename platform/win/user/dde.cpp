// Parameters of the DDE messages: packed pairs in global blocks of their
// own, except WM_DDE_EXECUTE's, which is the command block.
#include <cstring>

#include "platform/win/kernel/globalmem.h"
#include "platform/win/user/window.h"

namespace {

// Carries two message values through one lParam: packing copies them into a movable global block
// and returns its handle, and unpacking or freeing must be given the same message number, which
// decides whether a block exists.
struct Pair {
  UINT_PTR low, high;
};

bool packed(UINT msg) { return msg != WM_DDE_EXECUTE; }

}  // namespace

LPARAM PackDDElParam(UINT msg, UINT_PTR low, UINT_PTR high) {
  if (!packed(msg)) return static_cast<LPARAM>(high);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(Pair));
  if (!h) return 0;
  Pair p{low, high};
  std::memcpy(GlobalLock(h), &p, sizeof p);
  GlobalUnlock(h);
  return reinterpret_cast<LPARAM>(h);
}

BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR low, PUINT_PTR high) {
  if (!packed(msg)) {
    // The execute message has no room for low, so packing 5 and h gives back 0 and h.
    if (low) *low = 0;
    if (high) *high = static_cast<UINT_PTR>(lParam);
    return TRUE;
  }
  HGLOBAL h = reinterpret_cast<HGLOBAL>(lParam);
  // A block of another size is refused before either output is written.
  if (GlobalSize(h) != sizeof(Pair)) return FALSE;
  Pair p;
  std::memcpy(&p, GlobalLock(h), sizeof p);
  GlobalUnlock(h);
  if (low) *low = p.low;
  if (high) *high = p.high;
  return TRUE;
}

BOOL FreeDDElParam(UINT msg, LPARAM lParam) {
  // The command block is left allocated for its holder to free.
  if (!packed(msg)) return TRUE;
  HGLOBAL h = reinterpret_cast<HGLOBAL>(lParam);
  if (GlobalSize(h) != sizeof(Pair)) return FALSE;
  return GlobalFree(h) == nullptr ? TRUE : FALSE;
}

LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR low, UINT_PTR high) {
  // Frees first, so the old lParam is gone even if packing then returns 0.
  FreeDDElParam(msgIn, lParam);
  return PackDDElParam(msgOut, low, high);
}

HWND GetLastActivePopup(HWND wnd) {
  if (user::isRemote(wnd)) return user::remoteLastActivePopup(wnd);
  user::WindowPtr w = user::get(wnd);
  if (!w) return nullptr;
  user::WindowPtr p = user::get(w->lastPopup);
  if (!p || p->destroyed || !p->visible() || (p->style & WS_DISABLED)) return wnd;
  // Climbs the whole owner chain, so a popup owned by another popup of wnd also counts.
  for (user::Window *o = p->owner; o; o = o->owner)
    if (o == w.get()) return p->handle;
  return wnd;
}
