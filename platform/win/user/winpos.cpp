// Geometry, z-order, showing, minimising and maximising.
#include <algorithm>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

// Position flags the window manager adds for WM_WINDOWPOSCHANGED: the client
// area kept its size or its place (no WM_SIZE or WM_MOVE then).
constexpr UINT kNoClientSize = 0x0800, kNoClientMove = 0x1000, kStateChanged = 0x8000;
// Where minimised top-level windows go, out of sight.
constexpr LONG kIconicPos = -32000;

RECT offsetRect(RECT r, LONG dx, LONG dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

gdi::Region regionOf(const RECT &r) {
  return gdi::Region::fromRect(gdi::IntRect{r.left, r.top, r.right, r.bottom});
}

// Owned windows stay in front of their owner, topmost ones in front of the rest.
void placeTopLevel(Window *w, bool atBottom) {
  // Taken out first, so the positions counted below concern the other windows only. A window not
  // yet in the list takes the same path, so one routine both inserts and restacks.
  auto &tops = topLevels();
  tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
  bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  size_t pos = 0;
  if (atBottom) {
    // With the list [T1, T2, A, B], T1 and T2 topmost, a plain window sent to the bottom gets
    // position 4 and a topmost one position 2, the end of the topmost run. Sent to the top, the
    // plain window gets 2 and the topmost one 0.
    pos = tops.size();
    if (topmost) {
      pos = 0;
      while (pos < tops.size() && (tops[pos]->exStyle & WS_EX_TOPMOST)) ++pos;
    }
  } else if (!topmost) {
    while (pos < tops.size() && (tops[pos]->exStyle & WS_EX_TOPMOST)) ++pos;
  }
  // Never behind a window it owns.
  for (size_t i = tops.size(); i-- > 0;)
    if (i >= pos) {
      // The whole owner chain is followed, so a window owned through another owned window counts
      // too.
      for (Window *o = tops[i]->owner; o; o = o->owner)
        if (o == w) {
          // The slot moves just past the rearmost window that w owns, so everything it owns stays
          // in front of it. With [A, D, B], D owned by w and slot 0, the slot becomes 2 and the
          // list [A, D, w, B].
          pos = std::max(pos, i + 1);
          break;
        }
    }
  tops.insert(tops.begin() + static_cast<ptrdiff_t>(std::min(pos, tops.size())), w);
}

// Brings every window that w owns, directly or through other owners, to the front of its topmost
// or plain group. Only the list changes; the caller tells the presenter.
void raiseOwned(Window *w) {
  auto &tops = topLevels();
  // Collected before anything moves, because placeTopLevel edits the list this loop walks.
  std::vector<Window *> owned;
  for (Window *t : tops)
    for (Window *o = t->owner; o; o = o->owner)
      if (o == w) {
        owned.push_back(t);
        break;
      }
  // Back to front, so the group keeps its own order: of D1 in front of D2, D2 is placed first and
  // D1 then lands before it.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) placeTopLevel(*it, false);
}

// The part of a top-level window (window coordinates) covered by the
// visible top-level windows in front of it.
gdi::Region coveredTop(Window *w) {
  gdi::Region covered;
  // The list runs front to back, so the walk ends at w itself, and whatever follows lies behind
  // it.
  for (Window *t : topLevels()) {
    if (t == w) break;
    if (!t->visible() || savesBitsUnder(t)) continue;
    // The result is not clipped to w: for w at (100, 100), a window at (50, 50)-(150, 150) adds
    // (-50, -50)-(50, 50).
    covered = gdi::Region::combine(
        covered, regionOf(offsetRect(t->rect, -w->rect.left, -w->rect.top)), gdi::Region::Op::Or);
  }
  return covered;
}

void sendWindowPosChanged(HWND h, WINDOWPOS wp) {
  send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

}  // namespace

// A child's client rectangle is held in its parent's client coordinates, so the origins add up
// along the chain. A top-level client at (104, 130) with a child's client at (10, 20) gives (114,
// 150).
POINT clientOrigin(const Window *w) {
  POINT p{w->client.left, w->client.top};
  if (w->parent) {
    POINT q = clientOrigin(w->parent);
    p.x = AddWrapped(p.x, q.x);
    p.y = AddWrapped(p.y, q.y);
  }
  return p;
}

// Only the window itself contributes its outer corner. Each level above adds its client corner,
// since a child's rectangle is measured from its parent's client area and not from its frame.
POINT windowOrigin(const Window *w) {
  POINT p{w->rect.left, w->rect.top};
  if (w->parent) {
    POINT q = clientOrigin(w->parent);
    p.x = AddWrapped(p.x, q.x);
    p.y = AddWrapped(p.y, q.y);
  }
  return p;
}

// Follows parents and not owners, so an owned popup is its own top-level window. The argument must
// not be null.
Window *topLevelOf(Window *w) {
  while (w->parent) w = w->parent;
  return w;
}

RECT screenRect(const Window *w) {
  POINT o = windowOrigin(w);
  return RECT{o.x, o.y, AddWrapped(o.x, w->rect.right - w->rect.left),
              AddWrapped(o.y, w->rect.bottom - w->rect.top)};
}

RECT screenClientRect(const Window *w) {
  POINT o = clientOrigin(w);
  return RECT{o.x, o.y, AddWrapped(o.x, w->client.right - w->client.left),
              AddWrapped(o.y, w->client.bottom - w->client.top)};
}

// Tests the window's own visible bit and that of each parent; owners play no part. A null window
// yields true, so callers check for null first.
bool reallyVisible(const Window *w) {
  for (; w; w = w->parent)
    if (!w->visible()) return false;
  return true;
}

// Strict: a window is not its own descendant, and a null window is nobody's. Callers that want the
// window included compare it separately.
bool isDescendant(const Window *ancestor, const Window *w) {
  for (const Window *a = w ? w->parent : nullptr; a; a = a->parent)
    if (a == ancestor) return true;
  return false;
}

// Puts the window into its parent's child list or the top-level list, first when not atBottom. It
// leaves the window's parent field alone, and it also restacks a window already linked, since the
// old entry is removed.
void linkWindow(Window *w, Window *parent, bool atBottom) {
  if (parent) {
    auto &k = parent->children;
    k.erase(std::remove(k.begin(), k.end(), w), k.end());
    if (atBottom)
      k.push_back(w);
    else
      k.insert(k.begin(), w);
    return;
  }
  placeTopLevel(w, atBottom);
  restackPresenter();
}

// Chooses the list by the window's parent field, so it must run while that field still names the
// parent the window is linked under.
void unlinkWindow(Window *w) {
  if (w->parent) {
    auto &k = w->parent->children;
    k.erase(std::remove(k.begin(), k.end(), w), k.end());
    return;
  }
  auto &tops = topLevels();
  tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
  restackPresenter();
}

// Hands over the top-level order, front to back. Windows without a presenter id are left out;
// syncPresenter calls this again once it has created one.
void restackPresenter() {
  std::vector<display::WindowId> ids;
  for (Window *t : topLevels())
    if (t->presented) ids.push_back(t->presented);
  display::current().restack(ids);
}

// Describes a top-level window to the presenter, creating its counterpart on the first call and
// updating it later, then hands over its pixels. Needed after any change to the rectangle,
// visibility, styles, text or surface; children have no counterpart and return at once.
void syncPresenter(Window *top) {
  if (top->parent) return;
  display::WindowDesc desc;
  desc.rect = top->rect;
  desc.visible = top->visible();
  // A caption needs both of its bits: a bordered popup (a menu, a tooltip) is still a popup.
  const bool captioned = (top->style & WS_CAPTION) == WS_CAPTION;
  // WS_CAPTION is 0x00C00000, two bits. A popup with WS_BORDER alone leaves 0x00800000 after the
  // mask, which is not equal, so it stays a popup.
  desc.popup = (top->style & WS_POPUP) && !captioned;
  // An owned popup that is never activated and not above everything (a
  // wait box) stays among its owner's boxes on a desktop.
  if (desc.popup && top->owner && (top->exStyle & WS_EX_NOACTIVATE) &&
      !(top->exStyle & WS_EX_TOPMOST)) {
    desc.popup = false;
    desc.keyless = true;
  }
  desc.box = top->owner && captioned && (top->exStyle & WS_EX_DLGMODALFRAME);
  // Zero when the owner has not been presented yet; a later sync fills in the owner's id.
  desc.owner = top->owner ? top->owner->presented : 0;
  desc.title = top->text;
  display::Presenter &p = display::current();
  if (!top->presented) {
    top->presented = p.createWindow(desc);
    restackPresenter();
  } else {
    p.updateWindow(top->presented, desc);
  }
  if (top->surface) {
    display::SurfaceView v;
    // The view points into the surface's own memory, so a surface that is replaced or reshaped has
    // to be handed over again.
    v.pixels = reinterpret_cast<const uint32_t *>(top->surface->bits());
    v.width = top->surface->width();
    v.height = top->surface->height();
    v.stride = static_cast<size_t>(top->surface->stride());
    p.setSurface(top->presented, v);
  }
}

// Makes the surface fit the window's current rectangle, so the new rectangle must be stored first.
// It reuses, reshapes or replaces the bitmap, and each of these ways ends by syncing the
// presenter.
void ensureSurface(Window *top) {
  if (top->surfaceReleased && !top->visible()) {
    syncPresenter(top);
    return;
  }
  // A window of zero width or height still gets a bitmap of at least one pixel each way.
  int width = std::max<LONG>(1, top->rect.right - top->rect.left);
  int height = std::max<LONG>(1, top->rect.bottom - top->rect.top);
  // A surface never exceeds twice the screen: a larger window is never seen
  // whole, and its pixels past that are not kept.
  const DISPLAY_CONFIG &screen = display::current().config();
  // On a 1920 by 1080 screen, a window of 5000 by 900 gets a surface of 3840 by 900.
  width = std::min(width, 2 * std::max(screen.width, 1));
  height = std::min(height, 2 * std::max(screen.height, 1));
  if (top->surface && top->surface->width() == width && top->surface->height() == height) {
    syncPresenter(top);
    return;
  }
  if (top->surface && top->surface.use_count() == 1) {
    // Nothing else draws into it (no device context holds it): resized in
    // its own memory when that serves. The presenter lets go of the pixels
    // first; it reads them on its own thread.
    if (top->presented) display::current().setSurface(top->presented, display::SurfaceView{});
    // When reshaping fails, the code goes on to a fresh bitmap. The presenter has no pixels in
    // between, until the sync at the end gives it the new ones.
    if (top->surface->reshape(width, height)) {
      syncPresenter(top);
      return;
    }
  }
  gdi::BitmapPtr fresh = gdi::Bitmap::create(width, height, 32);
  // A surface nothing drew into is all zeros, as the fresh one is: its
  // pages are left untouched.
  if (fresh && top->surface && top->surfaceDrawn) {
    // Only the common part is carried over: from 300 by 200 to 400 by 150, that is 150 rows of 300
    // pixels, 1200 bytes each at four bytes a pixel.
    int cw = std::min(width, top->surface->width()), ch = std::min(height, top->surface->height());
    for (int y = 0; y < ch; ++y)
      std::copy_n(top->surface->row(y), static_cast<size_t>(cw) * 4, fresh->row(y));
  }
  // This reference keeps the old bitmap alive until the function returns, hence until after the
  // presenter has been given the new one.
  gdi::BitmapPtr old = top->surface;
  top->surface = fresh;
  top->surfaceReleased = false;
  syncPresenter(top);  // the presenter lets go of the old pixels here
}

// Swaps a top-level window's pixels for a one-pixel bitmap to free their memory while it is
// hidden. The flag set here makes setWindowPos rebuild the surface and invalidate the whole window
// when it is shown again.
void releaseSurface(Window *top) {
  if (top->surfaceReleased || !top->surface) return;
  gdi::BitmapPtr standIn = gdi::Bitmap::create(1, 1, 32);
  if (!standIn) return;
  gdi::BitmapPtr old = top->surface;
  top->surface = standIn;
  top->surfaceReleased = true;
  top->surfaceDrawn = false;  // the stand-in holds nothing worth copying
  syncPresenter(top);         // the presenter lets go of the old pixels here
}

// Fills in the default limits, lets the window change them through WM_GETMINMAXINFO, then
// reconciles the answer. An unknown window leaves the record all zeros.
void getMinMaxInfo(HWND h, MINMAXINFO *mmi) {
  WindowPtr w = get(h);
  *mmi = MINMAXINFO{};
  if (!w) return;
  // The borders hang over the edges; caption and menu stay inside.
  LONG bx = borderSize(w->style, w->exStyle), by = bx;
  RECT area;
  if (w->isChild()) {
    // A child maximises within its parent's client area, in that area's own coordinates.
    area = RECT{0, 0, w->parent->client.right - w->parent->client.left,
                w->parent->client.bottom - w->parent->client.top};
  } else {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  // With a work area of 1920 by 1040 at (0, 0) and a border of 4, the maximised size is 1928 by
  // 1048 and its position (-4, -4).
  mmi->ptMaxSize = POINT{area.right - area.left + 2 * bx, area.bottom - area.top + 2 * by};
  mmi->ptMaxPosition = POINT{area.left - bx, area.top - by};
  mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  // A stored position of (-1, -1) means none was set. The test needs just one coordinate to
  // differ, so (-1, 0) counts as a position.
  if (w->maxPosition.x != -1 || w->maxPosition.y != -1) mmi->ptMaxPosition = w->maxPosition;
  send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
  // The handler may have raised the minimum above the maximum; the minimum wins.
  mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMinTrackSize.x);
  mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMinTrackSize.y);
}

// The one path by which windows move, size, restack, show and hide. The window procedure may first
// rewrite the request; then come the z-order, the client area, the stored state, the presenter,
// repainting and activation, and WM_WINDOWPOSCHANGED last. A handler can destroy the window, so
// the handle is looked up again after messages and the answer is false once it is gone.
bool setWindowPos(HWND h, HWND after, INT x, INT y, INT cx, INT cy, UINT flags) {
  WindowPtr w = mine(h);
  if (!w) return false;
  const bool wasVisible = w->visible();
  // Showing a visible window or hiding a hidden one is no change, so the flag goes before the
  // window procedure can see it.
  if (wasVisible) flags &= ~SWP_SHOWWINDOW;
  if (!wasVisible) flags &= ~SWP_HIDEWINDOW;
  if ((flags & SWP_SHOWWINDOW) && (flags & SWP_HIDEWINDOW)) flags &= ~SWP_HIDEWINDOW;
  if (w->isChild()) flags |= SWP_NOACTIVATE;
  // A window cannot be placed behind itself; such a request leaves the order alone.
  if (after == h) flags |= SWP_NOZORDER;

  WINDOWPOS wp{h, after, x, y, std::max(cx, 0), std::max(cy, 0), flags};
  // These added bits last only when no WM_WINDOWPOSCHANGING is sent, as sending it puts the
  // caller's flags back. The rectangle comparisons further down then find out whether anything
  // really changed.
  if (!(flags & SWP_NOMOVE) && x == w->rect.left && y == w->rect.top) wp.flags |= SWP_NOMOVE;
  if (!(flags & SWP_NOSIZE) && wp.cx == w->rect.right - w->rect.left &&
      wp.cy == w->rect.bottom - w->rect.top)
    wp.flags |= SWP_NOSIZE;
  if ((flags & SWP_NOMOVE) == 0 || (flags & SWP_NOSIZE) == 0 || !(flags & SWP_NOZORDER) ||
      (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) {
    if (!(flags & SWP_NOSENDCHANGING)) {
      // The caller's own flags, as the window procedure should see them.
      wp.flags = flags;
      send(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
      if (!get(h)) return false;
    }
  }
  flags = wp.flags;
  // Repeated because the handler may have cleared the bit, and a child must not be activated here.
  if (w->isChild()) flags |= SWP_NOACTIVATE;
  // Clamped after the message, so numbers written by the handler are held to the limits too.
  wp.x = clampCoord(wp.x);
  wp.y = clampCoord(wp.y);
  wp.cx = clampSize(wp.cx);
  wp.cy = clampSize(wp.cy);

  // The old geometry is kept until the end: it decides what was uncovered, which client part is
  // new and which change flags the final message carries.
  const RECT oldRect = w->rect, oldClient = w->client;
  const RECT oldScreen = screenRect(w.get());
  RECT rect = oldRect;
  // Moving shifts all four edges, so the size survives: (10, 10)-(110, 60) moved to (20, 30)
  // becomes (20, 30)-(120, 80). Sizing then measures from the new left and top.
  if (!(flags & SWP_NOMOVE)) rect = offsetRect(rect, wp.x - rect.left, wp.y - rect.top);
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + wp.cx;
    rect.bottom = rect.top + wp.cy;
  }
  const bool sized = (rect.right - rect.left) != (oldRect.right - oldRect.left) ||
                     (rect.bottom - rect.top) != (oldRect.bottom - oldRect.top);
  const bool moved = rect.left != oldRect.left || rect.top != oldRect.top;

  // Z-order.
  bool restacked = false;
  gdi::Region coveredBefore;
  // Must be taken before the list changes, for comparison with the cover after restacking.
  if (!w->parent && wasVisible) coveredBefore = coveredTop(w.get());
  if (!(flags & SWP_NOZORDER)) {
    if (!w->parent) {
      // The bit has to be right before linkWindow runs, because placeTopLevel picks the group by
      // it.
      if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    auto &sibs = w->parent ? w->parent->children : topLevels();
    // A copy, so that a request that leaves the order as it was causes no repaint.
    auto before = sibs;
    if (after == HWND_BOTTOM) {
      linkWindow(w.get(), w->parent, true);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      linkWindow(w.get(), w->parent, false);
    } else {
      WindowPtr a = get(after);
      // Only a sibling can be the reference: a dead handle, the window itself or a window under
      // another parent leaves the order unchanged.
      if (a && a.get() != w.get() && a->parent == w->parent) {
        // Removed before the search, since erasing shifts the entries. In [A, B, w], placing w
        // after A gives [A, w, B].
        sibs.erase(std::remove(sibs.begin(), sibs.end(), w.get()), sibs.end());
        auto it = std::find(sibs.begin(), sibs.end(), a.get());
        sibs.insert(it == sibs.end() ? sibs.end() : it + 1, w.get());
      }
    }
    if (!w->parent && !(flags & SWP_NOOWNERZORDER)) raiseOwned(w.get());
    // raiseOwned and the insertion after a sibling change only the list, so the presenter gets the
    // final order here.
    if (!w->parent) restackPresenter();
    restacked = before != sibs;
  }

  // Client area.
  RECT client = offsetRect(oldClient, rect.left - oldRect.left, rect.top - oldRect.top);
  // With neither a new size nor a changed frame, the client area just moves along with the window
  // and the window procedure is not asked.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    // Going in, the three rectangles are the new window, the old window and the old client area.
    // Coming back, the first one is the new client area, in the same coordinates as the window
    // rectangle.
    NCCALCSIZE_PARAMS params{{rect, oldRect, oldClient}, &wp};
    WINDOWPOS pos{h,    after, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  flags};
    params.lppos = &pos;
    send(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!get(h)) return false;
    client = params.rgrc[0];
  }
  const bool clientSized = (client.right - client.left) != (oldClient.right - oldClient.left) ||
                           (client.bottom - client.top) != (oldClient.bottom - oldClient.top);
  const bool clientMoved = client.left != oldClient.left || client.top != oldClient.top;

  // Both are stored before the presenter and the invalidation below, which read them from the
  // record.
  w->rect = rect;
  w->client = client;
  if (flags & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    // A box of its own (a modal frame) is made modal by its own path.
    if (!w->parent && !(w->exStyle & WS_EX_DLGMODALFRAME)) UserModal::WindowShown(h);
  }
  // Runs while the window still has its visible bit.
  if ((flags & SWP_HIDEWINDOW) && !w->parent) keyboardLeaving(w.get());
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  const bool nowVisible = w->visible();
  // A released surface comes back whole when shown, and all of it is painted.
  const bool surfaceBack = !w->parent && nowVisible && w->surfaceReleased;
  // Hiding gives the pixels up, a new size or a return from hiding makes the surface fit, and
  // anything else only refreshes the description.
  if (!w->parent) {
    if (wasVisible && !nowVisible)
      releaseSurface(w.get());
    else if (sized || surfaceBack)
      ensureSurface(w.get());
    else
      syncPresenter(w.get());
  }
  if (surfaceBack)
    invalidateWhole(w.get(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);

  // What must be painted again.
  if (!(flags & SWP_NOREDRAW)) {
    if (wasVisible && (moved || sized || !nowVisible)) {
      gdi::Region uncovered = regionOf(oldScreen);
      // A window that stays visible uncovers only what its new place misses: 100 by 100 moved 30
      // to the right uncovers the strip (0, 0)-(30, 100). A hidden one uncovers its whole old
      // rectangle.
      if (nowVisible)
        uncovered =
            gdi::Region::combine(uncovered, regionOf(screenRect(w.get())), gdi::Region::Op::Diff);
      if (!uncovered.empty()) {
        if (w->parent) {
          gdi::IntRect b = uncovered.bounds();
          RECT r{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
                 static_cast<LONG>(b.bottom)};
          // The uncovered region is in screen coordinates; taking off the parent's window origin
          // puts it into the parent's window coordinates.
          POINT po = windowOrigin(w->parent);
          gdi::Region inParent = uncovered;
          inParent.offset(-static_cast<int64_t>(po.x), -static_cast<int64_t>(po.y));
          (void)r;
          invalidate(w->parent, inParent, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        } else if (!savesBitsUnder(w.get())) {
          exposeUnder(oldScreen, w.get());
        }
      }
    }
    if (nowVisible) {
      // A moved child is repainted whole in its new place. A moved top-level window takes its
      // surface along and needs no paint for the move alone.
      if (!wasVisible || (moved && w->parent)) {
        invalidateWhole(w.get(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      } else if (sized || (flags & SWP_FRAMECHANGED)) {
        UINT cs = w->cls->style;
        bool whole = (flags & SWP_FRAMECHANGED) ||
                     ((cs & CS_HREDRAW) &&
                      (client.right - client.left) != (oldClient.right - oldClient.left)) ||
                     ((cs & CS_VREDRAW) &&
                      (client.bottom - client.top) != (oldClient.bottom - oldClient.top));
        if (whole) {
          invalidateWhole(w.get(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        } else {
          // The frame, and the client area that was not there before.
          gdi::Region all = regionOf(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top});
          gdi::Region keep = regionOf(offsetRect(client, -rect.left, -rect.top));
          gdi::Region oldPart =
              regionOf(RECT{client.left - rect.left, client.top - rect.top,
                            client.left - rect.left + (oldClient.right - oldClient.left),
                            client.top - rect.top + (oldClient.bottom - oldClient.top)});
          // Kept is what both the old and the new client size cover, all in window coordinates.
          // With the client at (4, 23) growing from 200 by 100 to 260 by 100, (4, 23)-(204, 123)
          // is kept, and the frame and the 60-pixel strip are painted.
          keep = gdi::Region::combine(keep, oldPart, gdi::Region::Op::And);
          invalidate(w.get(), gdi::Region::combine(all, keep, gdi::Region::Op::Diff),
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
      }
      if (restacked && wasVisible) {
        if (!w->parent) {
          gdi::Region now_ = coveredTop(w.get());
          // What was covered before and is not now has come into view. Parts covered both times,
          // or newly covered, need no paint.
          gdi::Region exposed = gdi::Region::combine(coveredBefore, now_, gdi::Region::Op::Diff);
          if (!exposed.empty())
            invalidate(w.get(), exposed, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
          // Windows it now covers keep their pixels in their own surfaces.
        } else {
          invalidateWhole(w.get(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
      }
    }
  }

  // Activation of a top-level window shown or raised.
  if (!(flags & SWP_NOACTIVATE) && !w->parent && nowVisible && (flags & (SWP_SHOWWINDOW))) {
    activateWindow(h, WA_ACTIVE, false);
    if (!get(h)) return false;
  } else if (!(flags & SWP_NOACTIVATE) && !w->parent && nowVisible && !(flags & SWP_NOZORDER)) {
    // A restack activates a visible top-level window as showing does, unless SWP_NOACTIVATE is
    // given.
    activateWindow(h, WA_ACTIVE, false);
    if (!get(h)) return false;
  }
  if (flags & SWP_HIDEWINDOW) {
    inputWindowGone(w.get());
    if (!get(h)) return false;
  }

  // Built from the final rectangle, so the handler gets the real position and size even when the
  // request carried SWP_NOMOVE or SWP_NOSIZE.
  WINDOWPOS done{h,    after, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 flags};
  if (!clientSized) done.flags |= kNoClientSize;
  if (!clientMoved) done.flags |= kNoClientMove;
  sendWindowPosChanged(h, done);
  return get(h) != nullptr;
}

}  // namespace user

using namespace user;

BOOL SetWindowPos(HWND wnd, HWND after, INT x, INT y, INT cx, INT cy, UINT flags) {
  return setWindowPos(wnd, after, x, y, cx, cy, flags) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND wnd, INT x, INT y, INT width, INT height, BOOL repaint) {
  return SetWindowPos(wnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Neither SWP_NOZORDER nor SWP_NOACTIVATE is passed, so a visible top-level window is activated
// too; a child only moves to the front of its siblings.
BOOL BringWindowToTop(HWND wnd) {
  return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// The size a window takes in a new state, and the WM_SIZE kind.
void stateRect(Window *w, INT cmd, RECT &r) {
  if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
      cmd == SW_FORCEMINIMIZE) {
    LONG cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    if (w->isChild()) {
      LONG h = w->parent->client.bottom - w->parent->client.top;
      LONG x = w->minPosition.x != -1 ? w->minPosition.x : 0;
      // Each coordinate falls back by itself when it is -1. By default the icon sits at the bottom
      // left: in a client area 400 high with an icon height of 24, y is 376.
      LONG y = w->minPosition.y != -1 ? w->minPosition.y : h - cy;
      r = RECT{x, y, x + cx, y + cy};
    } else {
      r = RECT{kIconicPos, kIconicPos, kIconicPos + cx, kIconicPos + cy};
    }
  } else if (cmd == SW_MAXIMIZE) {
    MINMAXINFO mmi;
    getMinMaxInfo(w->handle, &mmi);
    r = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
             mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
  } else {
    // Relies on ShowWindow having saved this rectangle when the window left its normal state.
    r = w->normal;
  }
}

}  // namespace

// Turns the command into an optional change of state plus show and activate choices, and leaves
// the geometry and repainting to setWindowPos. The result is the visibility before the call, not
// success.
BOOL ShowWindow(HWND wnd, INT cmd) {
  if (isRemote(wnd)) return remoteShowWindow(wnd, cmd);
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  const BOOL wasVisible = w->visible() ? TRUE : FALSE;
  UINT swp = SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
  bool show = true;
  bool activate = !w->isChild();
  INT state = -1;  // SW_MINIMIZE, SW_MAXIMIZE, SW_RESTORE: a change of state
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      show = false;
      activate = false;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      if (!(w->style & WS_MINIMIZE)) state = SW_MINIMIZE;
      // Of the minimising commands, only SW_SHOWMINIMIZED may activate, and then only a window
      // that is not a child.
      activate = cmd == SW_SHOWMINIMIZED && activate;
      break;
    case SW_SHOWMAXIMIZED:
      if (!(w->style & WS_MAXIMIZE)) state = SW_MAXIMIZE;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      activate = false;
      // SW_SHOWNA shows the window in whatever state it has, while SW_SHOWNOACTIVATE also restores
      // it.
      if (cmd == SW_SHOWNOACTIVATE && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) state = SW_RESTORE;
      break;
    case SW_SHOW:
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // A window maximised and then minimised comes back maximised first; a second restore brings
      // the normal size.
      if (w->style & WS_MINIMIZE)
        state = w->restoreToMaximized ? SW_MAXIMIZE : SW_RESTORE;
      else if (w->style & WS_MAXIMIZE)
        state = SW_RESTORE;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // Sent only when visibility really changes, and before any state is altered.
  if (show != static_cast<bool>(wasVisible)) {
    send(wnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!get(wnd)) return wasVisible;
  }
  RECT r = w->rect;
  if (state != -1) {
    if (state == SW_MINIMIZE) {
      // Saved only from the normal state. Minimising a maximised window must not overwrite the
      // normal rectangle with the maximised one.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->rect;
      // Read before the next line clears the maximised bit.
      w->restoreToMaximized = (w->style & WS_MAXIMIZE) != 0;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (state == SW_MAXIMIZE) {
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->rect;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      w->restoreToMaximized = false;
    }
    // The style is already changed here, because getMinMaxInfo takes the border size from it.
    stateRect(w.get(), state, r);
    // Replaces the initial flags, so the move and size bits are gone and the new rectangle takes
    // effect.
    swp = SWP_NOZORDER | SWP_FRAMECHANGED | kStateChanged;
  }
  if (show)
    swp |= SWP_SHOWWINDOW;
  else
    swp |= SWP_HIDEWINDOW;
  if (!activate) swp |= SWP_NOACTIVATE;
  bool wasActive = activeWindow() == wnd;
  setWindowPos(wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, swp);
  if (!get(wnd)) return wasVisible;
  // For a window already visible, setWindowPos drops the show flag and, with SWP_NOZORDER set,
  // does not activate it; that is made up for here.
  if (activate && show && !w->parent && activeWindow() != wnd) activateWindow(wnd, WA_ACTIVE, true);
  // A window that minimises or hides gives the activation away.
  if ((state == SW_MINIMIZE || !show) && wasActive && activeWindow() == wnd) {
    HWND next = nullptr;
    // The frontmost other window that is visible, enabled, not minimised and has a caption or
    // border bit takes over. With none, the activation goes to null.
    for (Window *t : topLevels())
      if (t != w.get() && t->visible() && !(t->style & (WS_DISABLED | WS_MINIMIZE)) &&
          (t->style & WS_CAPTION)) {
        next = t->handle;
        break;
      }
    activateWindow(next, WA_ACTIVE, true);
  }
  if (state == SW_MINIMIZE && get(wnd)) {
    HWND f = focusWindow();
    WindowPtr fw = get(f);
    // A minimised window must not keep the keyboard, neither itself nor through a child.
    if (fw && (fw.get() == w.get() || isDescendant(w.get(), fw.get()))) SetFocus(nullptr);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND wnd) {
  WindowPtr w = get(wnd);
  return w && reallyVisible(w.get()) ? TRUE : FALSE;
}

BOOL IsIconic(HWND wnd) {
  if (isRemote(wnd)) return remoteIsIconic(wnd);
  WindowPtr w = get(wnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND wnd) {
  WindowPtr w = get(wnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL CloseWindow(HWND wnd) { return get(wnd) ? (ShowWindow(wnd, SW_MINIMIZE), TRUE) : FALSE; }
BOOL OpenIcon(HWND wnd) { return get(wnd) ? (ShowWindow(wnd, SW_RESTORE), TRUE) : FALSE; }

BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT *p) {
  WindowPtr w = get(wnd);
  if (!w || !p) return FALSE;
  p->length = sizeof(WINDOWPLACEMENT);
  p->flags = w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  // Hidden is tested first, so a hidden minimised window reports SW_HIDE.
  p->showCmd = !w->visible()              ? SW_HIDE
               : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
               : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                          : SW_SHOWNORMAL;
  p->ptMinPosition = w->minPosition;
  p->ptMaxPosition = w->maxPosition;
  p->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT *p) {
  WindowPtr w = mine(wnd);
  if (!w || !p) return FALSE;
  // A placement may come from stored settings: held to sane numbers.
  if (p->flags & WPF_SETMINPOSITION) w->minPosition = clampPoint(p->ptMinPosition);
  w->maxPosition = clampPoint(p->ptMaxPosition);
  w->normal = clampRect(p->rcNormalPosition);
  w->restoreToMaximized = (p->flags & WPF_RESTORETOMAXIMIZED) != 0;
  // A minimised or maximised window is not moved now; the stored normal rectangle serves when it
  // is next restored.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
    SetWindowPos(wnd, nullptr, w->normal.left, w->normal.top, w->normal.right - w->normal.left,
                 w->normal.bottom - w->normal.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!get(wnd)) return FALSE;
  ShowWindow(wnd, static_cast<INT>(p->showCmd));
  return TRUE;
}

// The desktop names no window record: its window and client are the
// primary screen.
static bool desktopRect(HWND wnd, LPRECT rect) {
  // A null rectangle also answers false here, so the caller goes on to its own null check.
  if (wnd != GetDesktopWindow() || !rect) return false;
  *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return true;
}

BOOL GetWindowRect(HWND wnd, LPRECT rect) {
  if (desktopRect(wnd, rect)) return TRUE;
  WindowPtr w = get(wnd);
  if (!w || !rect) return FALSE;
  *rect = screenRect(w.get());
  return TRUE;
}

BOOL GetClientRect(HWND wnd, LPRECT rect) {
  if (desktopRect(wnd, rect)) return TRUE;
  WindowPtr w = get(wnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND wnd, LPPOINT p) {
  WindowPtr w = get(wnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w.get());
  p->x = AddWrapped(p->x, o.x);
  p->y = AddWrapped(p->y, o.y);
  return TRUE;
}

BOOL ScreenToClient(HWND wnd, LPPOINT p) {
  WindowPtr w = get(wnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w.get());
  p->x = SubWrapped(p->x, o.x);
  p->y = SubWrapped(p->y, o.y);
  return TRUE;
}

// Shifts the points by the difference of the two client origins; null and the desktop stand for
// the screen at (0, 0). From (100, 50) to (30, 10) the shift is (70, 40), returned as 70 in the
// low word and 40 in the high one. With null points the shift is still returned.
INT MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && from != GetDesktopWindow()) {
    WindowPtr f = get(from);
    if (!f) return 0;
    a = clientOrigin(f.get());
  }
  if (to && to != GetDesktopWindow()) {
    WindowPtr t = get(to);
    if (!t) return 0;
    b = clientOrigin(t.get());
  }
  LONG dx = SubWrapped(a.x, b.x), dy = SubWrapped(a.y, b.y);
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x = AddWrapped(points[i].x, dx);
    points[i].y = AddWrapped(points[i].y, dy);
  }
  // Two windows with the same origin also return 0; the cleared error marks that zero as a
  // success.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND WindowFromPoint(POINT p) {
  LRESULT hit;
  return windowAt(p, hit);
}

HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags) {
  WindowPtr w = get(parent);
  if (!w) return nullptr;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!PtInRect(&client, p)) return nullptr;
  POINT o = clientOrigin(w.get());
  // The children are compared by their screen rectangles, so the point is converted to the screen
  // as well.
  POINT s{p.x + o.x, p.y + o.y};
  for (Window *c : w->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !c->visible()) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    RECT r = screenRect(c);
    // Children run front to back, so the first hit is the topmost. The whole outer rectangle
    // counts, frame included, and grandchildren are not searched.
    if (PtInRect(&r, s)) return c->handle;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  return ChildWindowFromPointEx(parent, p, CWP_ALL);
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    // Changed before the message, so the handler already finds the window enabled. Asking for the
    // state it already has sends nothing.
    w->style &= ~WS_DISABLED;
    send(wnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // Runs while the window is still enabled. Its handlers may destroy the window, hence the check
    // that follows.
    cancelModeFor(w.get());
    if (!get(wnd)) return wasDisabled;
    w->style |= WS_DISABLED;
    HWND f = focusWindow();
    WindowPtr fw = get(f);
    if (fw && (fw.get() == w.get() || isDescendant(w.get(), fw.get()))) SetFocus(nullptr);
    if (!get(wnd)) return wasDisabled;
    send(wnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

// Looks at the window's own bit only; a child of a disabled parent still counts as enabled.
BOOL IsWindowEnabled(HWND wnd) {
  WindowPtr w = get(wnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}
