// Update regions, WM_PAINT generation, window device contexts clipped to
// what is visible of a window, and window locking.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win/gdi/dc.h"
#include "platform/win/gdi/object.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

using gdi::Region;

HWND lockedWindow = nullptr;

Region regionOf(const RECT &r) {
  return Region::fromRect(gdi::IntRect{r.left, r.top, r.right, r.bottom});
}

Region shifted(Region r, int64_t dx, int64_t dy) {
  r.offset(dx, dy);
  return r;
}

// The client area in window coordinates.
RECT clientInWindow(const Window *w) {
  RECT r = w->client;
  OffsetRect(&r, -w->rect.left, -w->rect.top);
  return r;
}

RECT wholeInWindow(const Window *w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Where a window's rectangle lies in its top-level surface.
POINT surfaceOrigin(const Window *w) {
  const Window *top = w;
  while (top->parent) top = top->parent;
  POINT o = windowOrigin(w);
  return POINT{o.x - top->rect.left, o.y - top->rect.top};
}

POINT surfaceClientOrigin(const Window *w) {
  const Window *top = w;
  while (top->parent) top = top->parent;
  POINT o = clientOrigin(w);
  return POINT{o.x - top->rect.left, o.y - top->rect.top};
}

RECT inSurface(const Window *w, bool whole) {
  POINT o = whole ? surfaceOrigin(w) : surfaceClientOrigin(w);
  const RECT &r = whole ? w->rect : w->client;
  return RECT{o.x, o.y, o.x + (r.right - r.left), o.y + (r.bottom - r.top)};
}

// The part of the update region over the client area (window coordinates).
Region clientUpdate(const Window *w) {
  return Region::combine(w->update, regionOf(clientInWindow(w)), Region::Op::And);
}

// A region's bounds in client coordinates (empty for an empty region).
RECT clientBounds(const Window *w, const Region &inWindow) {
  if (inWindow.empty()) return RECT{0, 0, 0, 0};
  RECT ci = clientInWindow(w);
  gdi::IntRect b = inWindow.bounds();
  return RECT{static_cast<LONG>(b.left - ci.left), static_cast<LONG>(b.top - ci.top),
              static_cast<LONG>(b.right - ci.left), static_cast<LONG>(b.bottom - ci.top)};
}

// Presents made while a window and its children paint one after another
// (UpdateWindow, RedrawWindow's update) go to the screen together when the
// outermost paint ends: one per top-level window rather than one per child.
// Anything that takes messages meanwhile (a modal loop in a paint) sends
// them first.
struct PresentBatch {
  int depth = 0;
  std::vector<std::pair<display::WindowId, RECT>> pending;
};
thread_local PresentBatch presentBatch;

class PresentBatchScope {
 public:
  PresentBatchScope() { ++presentBatch.depth; }
  ~PresentBatchScope() {
    if (--presentBatch.depth == 0) flushPresents();
  }
  PresentBatchScope(const PresentBatchScope &) = delete;
  PresentBatchScope &operator=(const PresentBatchScope &) = delete;
};

// Sends a changed rectangle of a top-level surface out now, or with the
// batch of the paint walk under way.
void presentRect(Window *top, RECT r) {
  if (presentBatch.depth == 0) {
    display::current().present(top->presented, r);
    return;
  }
  for (auto &[id, pending] : presentBatch.pending)
    if (id == top->presented) {
      UnionRect(&pending, &pending, &r);
      return;
    }
  presentBatch.pending.emplace_back(top->presented, r);
}

void present(Window *w) {
  Window *top = topLevelOf(w);
  if (!top->presented) return;
  presentRect(top, inSurface(w, true));
}

// A changed part of a surface: a few rectangles one by one (a frame's edges
// around its children are a small part of its bounds), more as their bounds.
void present(Window *w, const Region &part) {
  constexpr size_t kFewRects = 8;
  Window *top = topLevelOf(w);
  if (!top->presented || part.empty()) return;
  if (part.rectCount() > kFewRects) {
    const gdi::IntRect b = part.bounds();
    presentRect(top, RECT{static_cast<LONG>(b.left), static_cast<LONG>(b.top),
                          static_cast<LONG>(b.right), static_cast<LONG>(b.bottom)});
    return;
  }
  for (const Region::Band &band : part.bands())
    for (uint32_t k = 0; k < band.count; ++k) {
      const Region::Span &sp = part.spans()[band.first + k];
      presentRect(top, RECT{static_cast<LONG>(sp.left), static_cast<LONG>(band.top),
                            static_cast<LONG>(sp.right), static_cast<LONG>(band.bottom)});
    }
}

void released(HWND wnd, const Region *drawable) {
  WindowPtr w = get(wnd);
  if (!w) return;
  if (drawable)
    present(w.get(), *drawable);
  else
    present(w.get());
}

HDC makeDC(Window *w, bool whole, const Region *limit) {
  Window *top = topLevelOf(w);
  // Made visible by its style alone: its pixels come back here, all to paint.
  if (top->surfaceReleased && top->visible()) {
    ensureSurface(top);
    invalidateWhole(top, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (!top->surface) return nullptr;
  Region vis = visibleRegion(w, whole, (w->style & WS_CLIPCHILDREN) != 0);
  if (limit) vis = Region::combine(vis, *limit, Region::Op::And);
  POINT o = whole ? surfaceOrigin(w) : surfaceClientOrigin(w);
  // A context never draws outside its visible region.
  if (!vis.empty()) top->surfaceDrawn = true;
  return gdi::createSurfaceDC(top->surface, gdi::IntPoint{o.x, o.y}, vis, w->handle);
}

}  // namespace

void flushPresents() {
  // Taken first: a present during the flush is not lost.
  std::vector<std::pair<display::WindowId, RECT>> pending;
  pending.swap(presentBatch.pending);
  for (const auto &[id, r] : pending) display::current().present(id, r);
}

bool isLocked(const Window *w) {
  if (!lockedWindow) return false;
  for (; w; w = w->parent)
    if (w->handle == lockedWindow) return true;
  return false;
}

void invalidate(Window *w, const Region &region, UINT flags) {
  if (!reallyVisible(w) || !w->redraw) return;
  Region bounds = regionOf((flags & RDW_FRAME) ? wholeInWindow(w) : clientInWindow(w));
  Region r = Region::combine(region, bounds, Region::Op::And);
  if (flags & RDW_INVALIDATE) {
    if (!r.empty()) {
      w->update = Region::combine(w->update, r, Region::Op::Or);
      if (flags & RDW_ERASE) w->erase = true;
      Region client = regionOf(clientInWindow(w));
      if (!Region::combine(r, client, Region::Op::Diff).empty()) w->ncPaint = true;
    }
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  } else if (flags & RDW_VALIDATE) {
    w->update = Region::combine(w->update, r, Region::Op::Diff);
    if (flags & RDW_NOFRAME) w->ncPaint = false;
    if (flags & RDW_NOERASE) w->erase = false;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
    if (w->update.empty()) w->erase = false;
  }
  const bool clipsNone = !(w->style & WS_CLIPCHILDREN);
  bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && clipsNone);
  // A window that clips no children erases and paints over every window
  // inside it, also inside a child that clips its own (a frame's toolbars
  // in their dock bar): all of them are painted again after it.
  const UINT down = clipsNone && (flags & RDW_INVALIDATE) ? flags | RDW_ALLCHILDREN : flags;
  if (children) invalidateChildren(w, r, down);
}

void invalidateChildren(Window *w, const Region &region, UINT flags) {
  Region inClient = Region::combine(region, regionOf(clientInWindow(w)), Region::Op::And);
  if (inClient.empty()) return;
  RECT ci = clientInWindow(w);
  // What the children in front cover (ours in window coordinates): a child
  // that clips its siblings is not invalidated there, as it draws nothing
  // there (hundreds of stacked series frames repainted at each exposure
  // would keep the one in front waiting). Validation reaches them all.
  const bool clipCovered = (flags & RDW_INVALIDATE) != 0;
  Region covered;
  for (Window *c : w->children) {
    if (!c->visible()) continue;
    Region part = clipCovered && (c->style & WS_CLIPSIBLINGS)
                      ? Region::combine(inClient, covered, Region::Op::Diff)
                      : inClient;
    if (clipCovered) {
      RECT in = c->rect;
      OffsetRect(&in, ci.left, ci.top);
      covered = Region::combine(covered, regionOf(in), Region::Op::Or);
    }
    if (part.empty()) continue;
    // The child's window coordinates from ours.
    Region sub = shifted(part, -(ci.left + c->rect.left), -(ci.top + c->rect.top));
    invalidate(c, sub, flags | RDW_FRAME);
  }
}

void invalidateWhole(Window *w, UINT flags) {
  invalidate(w, regionOf(wholeInWindow(w)), flags | RDW_FRAME);
}

Region visibleRegion(Window *w, bool whole, bool clipChildren) {
  if (!reallyVisible(w) || isLocked(w)) return Region();
  Window *top = topLevelOf(w);
  Region vis = regionOf(inSurface(w, whole));
  for (Window *c = w; c->parent; c = c->parent) {
    Window *p = c->parent;
    vis = Region::combine(vis, regionOf(inSurface(p, false)), Region::Op::And);
    if (c->style & WS_CLIPSIBLINGS) {
      for (Window *s : p->children) {
        if (s == c) break;
        if (s->visible())
          vis = Region::combine(vis, regionOf(inSurface(s, true)), Region::Op::Diff);
      }
    }
  }
  if (clipChildren)
    for (Window *k : w->children)
      if (k->visible()) vis = Region::combine(vis, regionOf(inSurface(k, true)), Region::Op::Diff);
  // Top-level windows in front cover it, but for those that save the bits
  // under them: what is drawn there meanwhile shows when they go.
  for (Window *t : topLevels()) {
    if (t == top) break;
    if (!t->visible() || savesBitsUnder(t)) continue;
    RECT r = t->rect;
    OffsetRect(&r, -top->rect.left, -top->rect.top);
    vis = Region::combine(vis, regionOf(r), Region::Op::Diff);
  }
  return vis;
}

bool needsPaint(const Window *w) {
  return reallyVisible(w) && !isLocked(w) && w->redraw && (!w->update.empty() || w->internalPaint);
}

namespace {

Window *findIn(Window *w, HWND filter) {
  if (!w->visible()) return nullptr;
  if (needsPaint(w) && (!filter || w->handle == filter || IsChild(filter, w->handle))) return w;
  for (Window *c : w->children)
    if (Window *f = findIn(c, filter)) return f;
  return nullptr;
}

}  // namespace

Window *findPaintWindow(DWORD thread, HWND filter) {
  for (Window *t : topLevels())
    if (t->thread == thread)
      if (Window *f = findIn(t, filter)) return f;
  return nullptr;
}

void paintNow(HWND wnd, bool children) {
  WindowPtr w = get(wnd);
  if (!w) return;
  PresentBatchScope batch;
  if (needsPaint(w.get())) send(wnd, WM_PAINT, 0, 0);
  if (!children) return;
  if (WindowPtr again = get(wnd))
    for (HWND k : childHandles(again.get())) paintNow(k, true);
}

void eraseNow(HWND wnd, bool children) {
  WindowPtr w = get(wnd);
  if (!w || !reallyVisible(w.get())) return;
  if (w->ncPaint) {
    w->ncPaint = false;
    send(wnd, WM_NCPAINT, 1, 0);
    if (!get(wnd)) return;
  }
  Region part = clientUpdate(w.get());
  if (w->erase && !part.empty()) {
    w->erase = false;
    POINT o = surfaceOrigin(w.get());
    Region limit = shifted(part, o.x, o.y);
    if (HDC dc = makeDC(w.get(), false, &limit)) {
      send(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(wnd, dc);
    }
  }
  if (!children) return;
  if (WindowPtr again = get(wnd))
    for (HWND k : childHandles(again.get())) eraseNow(k, true);
}

HDC windowDC(HWND wnd, bool whole) {
  WindowPtr w = mine(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return makeDC(w.get(), whole, nullptr);
}

bool savesBitsUnder(const Window *top) { return top->cls && (top->cls->style & CS_SAVEBITS) != 0; }

void exposeUnder(const RECT &screen, Window *except) {
  for (Window *t : std::vector<Window *>(topLevels())) {
    if (t == except || !t->visible()) continue;
    RECT r;
    if (!IntersectRect(&r, &screen, &t->rect)) continue;
    OffsetRect(&r, -t->rect.left, -t->rect.top);
    invalidate(t, regionOf(r), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void installDcHooks() { gdi::setWindowDcProvider(&windowDC, &released); }

}  // namespace user

using namespace user;

namespace {

// A client rectangle (null: all of it) as a region in window coordinates.
gdi::Region clientRegion(Window *w, const RECT *rect, bool frame) {
  RECT r;
  if (rect) {
    r = *rect;
    POINT o{w->client.left - w->rect.left, w->client.top - w->rect.top};
    OffsetRect(&r, o.x, o.y);
  } else {
    r = frame ? RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}
              : RECT{w->client.left - w->rect.left, w->client.top - w->rect.top,
                     w->client.right - w->rect.left, w->client.bottom - w->rect.top};
  }
  return gdi::Region::fromRect(gdi::IntRect{r.left, r.top, r.right, r.bottom});
}

gdi::Region clientRgnRegion(Window *w, HRGN rgn) {
  auto obj = gdi::lookupAs<gdi::RegionObject>(rgn, gdi::Kind::Region);
  if (!obj) return gdi::Region();
  gdi::Region r = obj->region;
  r.offset(w->client.left - w->rect.left, w->client.top - w->rect.top);
  return r;
}

}  // namespace

BOOL RedrawWindow(HWND wnd, const RECT *rect, HRGN rgn, UINT flags) {
  if (!wnd) {
    for (Window *t : std::vector<Window *>(topLevels())) RedrawWindow(t->handle, rect, rgn, flags);
    return TRUE;
  }
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT)) {
    gdi::Region r = rgn ? clientRgnRegion(w.get(), rgn)
                        : clientRegion(w.get(), rect, (flags & RDW_FRAME) && !rect);
    invalidate(w.get(), r, flags);
  }
  bool children = !(flags & RDW_NOCHILDREN);
  if (flags & RDW_UPDATENOW)
    paintNow(wnd, children);
  else if (flags & RDW_ERASENOW)
    eraseNow(wnd, children);
  return TRUE;
}

BOOL InvalidateRect(HWND wnd, const RECT *rect, BOOL erase) {
  return RedrawWindow(wnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(wnd, nullptr, erase);
  return RedrawWindow(wnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND wnd, const RECT *rect) {
  return RedrawWindow(wnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND wnd, HRGN rgn) {
  if (!rgn) return ValidateRect(wnd, nullptr);
  return RedrawWindow(wnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND wnd, LPRECT rect, BOOL erase) {
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  gdi::Region part = clientUpdate(w.get());
  if (erase && !part.empty()) eraseNow(wnd, false);
  if (rect) *rect = clientBounds(w.get(), part);
  return part.empty() ? FALSE : TRUE;
}

INT GetUpdateRgn(HWND wnd, HRGN rgn, BOOL erase) {
  WindowPtr w = mine(wnd);
  auto obj = gdi::lookupAs<gdi::RegionObject>(rgn, gdi::Kind::Region);
  if (!w || !obj) return ERROR;
  gdi::Region part = clientUpdate(w.get());
  if (erase && !part.empty()) eraseNow(wnd, false);
  RECT ci = clientInWindow(w.get());
  part.offset(-ci.left, -ci.top);
  obj->region = part;
  return part.empty() ? NULLREGION : part.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

BOOL UpdateWindow(HWND wnd) {
  if (!mine(wnd)) return FALSE;
  paintNow(wnd, true);
  return TRUE;
}

HDC BeginPaint(HWND wnd, LPPAINTSTRUCT ps) {
  WindowPtr w = mine(wnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  if (w->ncPaint) {
    w->ncPaint = false;
    send(wnd, WM_NCPAINT, 1, 0);
    if (!get(wnd)) return nullptr;
  }
  gdi::Region part = clientUpdate(w.get());
  bool erase = w->erase;
  w->update = gdi::Region();
  w->erase = false;
  w->internalPaint = false;
  POINT o = surfaceOrigin(w.get());
  gdi::Region limit = part;
  limit.offset(o.x, o.y);
  HDC dc = makeDC(w.get(), false, &limit);
  if (!dc) return nullptr;
  ps->hdc = dc;
  if (!part.empty()) {
    ps->rcPaint = clientBounds(w.get(), part);
    if (erase)
      ps->fErase = send(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  }
  return dc;
}

BOOL EndPaint(HWND wnd, const PAINTSTRUCT *ps) {
  if (!ps) return FALSE;
  ReleaseDC(wnd, ps->hdc);
  return TRUE;
}

BOOL LockWindowUpdate(HWND wnd) {
  if (!wnd) {
    HWND was = lockedWindow;
    lockedWindow = nullptr;
    if (WindowPtr w = get(was))
      invalidateWhole(w.get(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return TRUE;
  }
  if (lockedWindow && get(lockedWindow)) return FALSE;
  if (!mine(wnd)) return FALSE;
  lockedWindow = wnd;
  return TRUE;
}
