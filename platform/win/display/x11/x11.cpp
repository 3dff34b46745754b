#include "platform/win/display/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/display/vkeys.h"

namespace display {

namespace {

// Wheel buttons and a notch of the wheel.
constexpr unsigned kWheelUp = 4, kWheelDown = 5;
constexpr int32_t kWheelNotch = 120;
// _MOTIF_WM_HINTS: five longs; flag 2 says the decorations field counts.
constexpr long kMotifDecorationsFlag = 2;
constexpr int kMotifHintsLongs = 5;
// _NET_ACTIVE_WINDOW's source indication: 2, a pager (as the user asked).
constexpr long kActivateAsPager = 2;
// Standard cursor ids and their X font cursors; the arrow by default.
constexpr uint32_t kArrowCursor = 32512;
// Below this weighted sum (3 red, 6 green, 1 blue) a cursor pixel is dark.
constexpr uint32_t kDarkLuma = 128 * 10;
struct CursorRow {
  uint32_t id;
  unsigned shape;
};
const CursorRow kCursors[] = {
    {32512, XC_left_ptr},
    {32513, XC_xterm},
    {32514, XC_watch},
    {32515, XC_crosshair},
    {32516, XC_center_ptr},
    {32642, XC_bottom_right_corner},
    {32643, XC_bottom_left_corner},
    {32644, XC_sb_h_double_arrow},
    {32645, XC_sb_v_double_arrow},
    {32646, XC_fleur},
    {32648, XC_circle},
    {32649, XC_hand2},
    {32650, XC_watch},
    {32651, XC_question_arrow},
};

// Set by tests only (see setX11ReaderSleepHook).
std::atomic<X11ReaderSleepHook> readerSleepHook{nullptr};

// Earlier placements of a window remembered, for the late answers to them
// (a start places a window a few times in a row).
constexpr size_t kAskedKept = 16;
// How long after a placement of ours a report of another place may still
// be an answer to an earlier one.
constexpr std::chrono::milliseconds kSettle{400};
// What a ChangeProperty request needs beside its data.
constexpr size_t kRequestHeaderBytes = 24;
// Clipboard data above one chunk goes in chunks (INCR); none larger than
// the most a 32-bit size field names is offered.
constexpr size_t kIncrChunk = 256 * 1024;
constexpr size_t kIncrMost = 0x7FFFFFFF;
constexpr std::chrono::seconds kIncrIdle{30};

constexpr uint32_t kMask565Red = 0xF800, kMask565Green = 0x07E0, kMask565Blue = 0x001F;
constexpr uint32_t kMask888Red = 0xFF0000, kMask888Green = 0x00FF00, kMask888Blue = 0x0000FF;

// --- X errors: never fatal; the code of the last one is kept for the calls
// that expect to fail (a shared-memory attach on a remote display). ---
std::atomic<int> lastError{0};
std::atomic<bool> quietErrors{false};

int onError(Display *dpy, XErrorEvent *e) {
  lastError = e->error_code;
  if (!quietErrors) {
    char text[128] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "display: X error %d (%s), request %d.%d\n", e->error_code, text,
                 e->request_code, e->minor_code);
  }
  return 0;
}

int onConnectionLost(Display *) {
  std::fprintf(stderr, "display: the connection to the X server was lost\n");
  std::fflush(stderr);
  _exit(EXIT_FAILURE);
}

uint16_t to565(uint32_t bgrx) {
  return static_cast<uint16_t>(((bgrx >> 8) & kMask565Red) | ((bgrx >> 5) & kMask565Green) |
                               ((bgrx >> 3) & kMask565Blue));
}

// Whether an image's pixels are 32-bit words in the host's byte order.
bool isHost32(const XImage *img) {
  return img->bits_per_pixel == 32 &&
         img->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
}

// Copies rows of such an image to 0xRRGGBB words, width to a row.
void copyRows(const XImage *img, int rows, uint32_t *to, int width) {
  for (int y = 0; y < rows; ++y, to += width) {
    std::memcpy(to, img->data + static_cast<size_t>(y) * img->bytes_per_line,
                static_cast<size_t>(width) * sizeof(uint32_t));
    for (int x = 0; x < width; ++x) to[x] &= 0xFFFFFF;
  }
}

uint32_t from565(uint32_t p) {
  uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

RECT clipRect(const RECT &r, int32_t width, int32_t height) {
  return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
              std::min<LONG>(r.bottom, height)};
}

bool emptyRect(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

RECT unionOf(const RECT &a, const RECT &b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

class X11 : public X11Presenter {
 public:
  X11(Display *dpy, int bpp) : dpy_(dpy), bpp_(bpp), start_(std::chrono::steady_clock::now()) {}

  ~X11() override {
    stop_ = true;
    wake();
    if (reader_.joinable()) reader_.join();
    std::lock_guard<std::mutex> g(lock_);
    dropStrip();
    for (auto &w : windows_) XDestroyWindow(dpy_, w.second.xid);
    windows_.clear();
    if (clipOwner_) XDestroyWindow(dpy_, clipOwner_);
    for (auto &c : cursors_) XFreeCursor(dpy_, c.second);
    if (ownCursor_) XFreeCursor(dpy_, ownCursor_);
    XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
    close(wake_[0]);
    close(wake_[1]);
  }

  // Reads the screen and starts the reader; false with the reason.
  bool open(std::string *why) {
    int scr = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, scr);
    visual_ = DefaultVisual(dpy_, scr);
    depth_ = DefaultDepth(dpy_, scr);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      if (why) *why = "no pipe for the display reader";
      return false;
    }
    config_.width = DisplayWidth(dpy_, scr);
    config_.height = DisplayHeight(dpy_, scr);
    config_.workArea = RECT{0, 0, config_.width, config_.height};
    config_.bitsPerPixel = bpp_;
    readWorkArea();
    atoms();
    int major = 0, minor = 0;
    Bool pixmaps = False;
    shm_ = XShmQueryExtension(dpy_) && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);
    // A held key repeats as presses without releases.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
    watchLockIndicators();
    XSync(dpy_, False);
    reader_ = std::thread([this] { readLoop(); });
    return true;
  }

  // --- Presenter ---
  const DISPLAY_CONFIG &config() const override { return config_; }
  bool configure(const DISPLAY_CONFIG &c) override {
    // The server owns the size, the work area and the depth; the rest is ours.
    if (c.width != config_.width || c.height != config_.height ||
        c.bitsPerPixel != config_.bitsPerPixel || !EqualRectLocal(c.workArea, config_.workArea))
      return false;
    config_ = c;
    return true;
  }

  std::shared_ptr<ScreenBuffer> compose() override {
    Talk talk(*this);
    auto out = std::make_shared<ScreenBuffer>();
    out->width = config_.width;
    out->height = config_.height;
    out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
    if (shm_ && bpp_ != 16 && readThroughStrip(*out)) return out;
    quietErrors = true;
    XImage *img = XGetImage(dpy_, root_, 0, 0, static_cast<unsigned>(out->width),
                            static_cast<unsigned>(out->height), AllPlanes, ZPixmap);
    quietErrors = false;
    if (!img) return out;
    // A 32-bit image in the host's byte order is read row by row: XGetPixel
    // per pixel costs tens of milliseconds for one screen.
    if (bpp_ != 16 && isHost32(img)) {
      copyRows(img, out->height, out->pixels.data(), out->width);
    } else {
      for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          out->pixels[static_cast<size_t>(y) * out->width + x] =
              bpp_ == 16 ? from565(static_cast<uint32_t>(p)) : static_cast<uint32_t>(p & 0xFFFFFF);
        }
    }
    XDestroyImage(img);
    return out;
  }

  WindowId createWindow(const WindowDesc &desc) override {
    Talk talk(*this);
    WindowId id = ++lastId_;
    Win &w = windows_[id];
    w.desc = desc;
    XSetWindowAttributes a{};
    a.override_redirect = desc.popup ? True : False;
    a.background_pixmap = None;
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                   StructureNotifyMask | FocusChangeMask;
    a.cursor = shown_ ? shown_ : cursorFor(kArrowCursor);
    RECT r = desc.rect;
    w.xid = XCreateWindow(dpy_, root_, r.left, r.top, side(r.right - r.left),
                          side(r.bottom - r.top), 0, depth_, InputOutput, visual_,
                          CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWEventMask | CWCursor,
                          &a);
    w.placed = r;
    w.placedAt = std::chrono::steady_clock::now();
    w.configureSerial = NextRequest(dpy_);
    byXid_[w.xid] = id;
    if (!desc.popup) manage(w);
    placeHints(w);
    setTitle(w);
    setOwner(w);
    if (desc.visible) XMapWindow(dpy_, w.xid);
    XFlush(dpy_);
    return id;
  }

  void updateWindow(WindowId id, const WindowDesc &desc) override {
    Talk talk(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    Win &w = it->second;
    WindowDesc old = w.desc;
    w.desc = desc;
    if (desc.popup != old.popup) {
      XSetWindowAttributes a{};
      a.override_redirect = desc.popup ? True : False;
      XChangeWindowAttributes(dpy_, w.xid, CWOverrideRedirect, &a);
    }
    // A desktop reads what a window is as it maps it.
    if (!desc.popup &&
        (desc.popup != old.popup || desc.box != old.box || desc.keyless != old.keyless))
      manage(w);
    if (!EqualRectLocal(desc.rect, w.placed)) {
      const RECT &r = desc.rect;
      w.asked.push_back(w.placed);
      if (w.asked.size() > kAskedKept) w.asked.erase(w.asked.begin());
      w.configureSerial = NextRequest(dpy_);
      w.placedAt = std::chrono::steady_clock::now();
      XMoveResizeWindow(dpy_, w.xid, r.left, r.top, side(r.right - r.left), side(r.bottom - r.top));
      w.placed = r;
      placeHints(w);
    }
    if (desc.title != old.title) setTitle(w);
    if (desc.owner != old.owner) setOwner(w);
    if (desc.visible != old.visible) {
      if (desc.visible) {
        XMapWindow(dpy_, w.xid);
      } else {
        XUnmapWindow(dpy_, w.xid);
      }
    }
    XFlush(dpy_);
  }

  void destroyWindow(WindowId id) override {
    Talk talk(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    byXid_.erase(it->second.xid);
    XDestroyWindow(dpy_, it->second.xid);
    if (grabbed_ == id) grabbed_ = 0;
    windows_.erase(it);
    XFlush(dpy_);
  }

  void restack(const std::vector<WindowId> &frontToBack) override {
    Talk talk(*this);
    std::vector<Window> xids;
    for (WindowId id : frontToBack) {
      auto it = windows_.find(id);
      if (it != windows_.end()) xids.push_back(it->second.xid);
    }
    if (xids.empty()) return;
    // Under a reparenting window manager the windows are no longer siblings
    // and the server refuses; the manager keeps its own order then.
    quietErrors = true;
    XRestackWindows(dpy_, xids.data(), static_cast<int>(xids.size()));
    XSync(dpy_, False);
    quietErrors = false;
  }

  void setSurface(WindowId id, const SurfaceView &surface) override {
    Talk talk(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    Win &w = it->second;
    w.surface = surface;
    // What the server asked for while the window had no pixels.
    if (surface.pixels && !emptyRect(w.missed)) {
      const RECT missed = w.missed;
      w.missed = RECT{};
      put(w, missed);
    }
  }

  void present(WindowId id, const RECT &dirty) override {
    Talk talk(*this);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    put(it->second, dirty);
  }

  void setCursorShape(uint32_t standardId) override {
    Talk talk(*this);
    showCursor(cursorFor(standardId), None);
  }

  void setCursorPicture(const CursorPicture &pic) override {
    Talk talk(*this);
    if (pic.width <= 0 || pic.height <= 0 ||
        pic.argb.size() < static_cast<size_t>(pic.width) * pic.height) {
      showCursor(cursorFor(0), None);
      return;
    }
    // The core protocol draws cursors in two colours: dark pixels black,
    // light ones white, the rest see-through.
    const int rowBytes = (pic.width + 7) / 8;
    std::vector<char> source(static_cast<size_t>(rowBytes) * pic.height, 0);
    std::vector<char> mask(source.size(), 0);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        uint32_t p = pic.argb[static_cast<size_t>(y) * pic.width + x];
        if (!(p >> 24)) continue;
        const size_t at = static_cast<size_t>(y) * rowBytes + x / 8;
        const char bit = static_cast<char>(1 << (x % 8));
        mask[at] |= bit;
        uint32_t luma = ((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF);
        if (luma < kDarkLuma) source[at] |= bit;
      }
    const auto w = static_cast<unsigned>(pic.width), h = static_cast<unsigned>(pic.height);
    Pixmap src = XCreateBitmapFromData(dpy_, root_, source.data(), w, h);
    Pixmap msk = XCreateBitmapFromData(dpy_, root_, mask.data(), w, h);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    int hx = std::clamp(pic.hotX, 0, pic.width - 1), hy = std::clamp(pic.hotY, 0, pic.height - 1);
    Cursor c = XCreatePixmapCursor(dpy_, src, msk, &black, &white, static_cast<unsigned>(hx),
                                   static_cast<unsigned>(hy));
    XFreePixmap(dpy_, src);
    XFreePixmap(dpy_, msk);
    showCursor(c, c);
  }

  void activate(WindowId id) override {
    Talk talk(*this);
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.desc.visible) return;
    if (!it->second.desc.popup) {
      // A desktop's manager stacks its windows itself: asked as a pager
      // asks (the user's own press led here), it brings the window forward.
      // Without a manager nobody takes the request.
      XEvent ask{};
      ask.xclient.type = ClientMessage;
      ask.xclient.window = it->second.xid;
      ask.xclient.message_type = atomActive_;
      ask.xclient.format = 32;
      ask.xclient.data.l[0] = kActivateAsPager;
      ask.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    }
    // Refused while a window manager has not mapped the window yet; the
    // manager's own focus then stands.
    quietErrors = true;
    focusSerial_ = NextRequest(dpy_);
    XSetInputFocus(dpy_, it->second.xid, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    quietErrors = false;
  }

  // Checked again when the event is taken: the reader passes a FocusIn as
  // soon as it arrives, often before the program's next activate().
  bool activationCurrent(const InputEvent &e) override {
    std::lock_guard<std::mutex> g(lock_);
    return e.serial >= focusSerial_;
  }

  void capture(WindowId id) override {
    Talk talk(*this);
    if (grabbed_ && grabbed_ != id) XUngrabPointer(dpy_, CurrentTime);
    grabbed_ = 0;
    auto it = windows_.find(id);
    if (it != windows_.end() && it->second.desc.visible) {
      unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                      LeaveWindowMask;
      if (XGrabPointer(dpy_, it->second.xid, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                       CurrentTime) == GrabSuccess)
        grabbed_ = id;
    }
    XFlush(dpy_);
  }

  void offerClipboard(const std::vector<std::string> &types, ClipboardRender render) override {
    Talk talk(*this);
    clipTypes_.clear();
    for (const std::string &t : types) clipTypes_.push_back(XInternAtom(dpy_, t.c_str(), False));
    clipRender_ = std::move(render);
    if (!clipOwner_) clipOwner_ = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
    if (clipTypes_.empty() || !clipRender_) {
      clipTypes_.clear();
      clipRender_ = nullptr;
      if (XGetSelectionOwner(dpy_, atomClipboard_) == clipOwner_)
        XSetSelectionOwner(dpy_, atomClipboard_, None, CurrentTime);
    } else {
      XSetSelectionOwner(dpy_, atomClipboard_, clipOwner_, CurrentTime);
    }
    XFlush(dpy_);
  }

  const char *name() const override { return "x11"; }

  uint32_t now() override {
    auto d = std::chrono::steady_clock::now() - start_;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  bool clockIsVirtual() const override { return false; }
  void advanceClock(uint32_t) override {}

  // --- X11Presenter ---
  unsigned long xWindow(WindowId id) const override {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(id);
    return it == windows_.end() ? 0 : it->second.xid;
  }
  bool sharedMemory() const override { return shm_; }
  void setSharedMemory(bool on) override {
    Talk talk(*this);
    if (!on) {
      dropStrip();
      shm_ = false;
    } else {
      shm_ = XShmQueryExtension(dpy_);
    }
  }
  void sync() override {
    Talk talk(*this);
    XSync(dpy_, False);
  }

 private:
  struct Win {
    Window xid = 0;
    WindowDesc desc;
    SurfaceView surface;
    RECT placed{};                      // where we last put the window
    unsigned long configureSerial = 0;  // of that request
    std::vector<uint16_t> converted;    // depth 16, put without the strip
    RECT missed{};                      // exposed while without a surface
    std::vector<RECT> asked;            // our earlier placements since one from outside
    std::chrono::steady_clock::time_point placedAt;  // when we last put it
    bool recheck = false;                            // a report came while our placement settled
  };

  static unsigned side(LONG v) { return static_cast<unsigned>(std::max<LONG>(1, v)); }
  static bool EqualRectLocal(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  void atoms() {
    atomMotifHints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    atomProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    atomDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    atomTakeFocus_ = XInternAtom(dpy_, "WM_TAKE_FOCUS", False);
    atomNetName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    atomType_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
    atomTypeDialog_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    atomTypeUtility_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    atomUserTime_ = XInternAtom(dpy_, "_NET_WM_USER_TIME", False);
    atomActive_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    atomUtf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    atomClipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    atomTargets_ = XInternAtom(dpy_, "TARGETS", False);
    atomIncr_ = XInternAtom(dpy_, "INCR", False);
  }

  // Another program asks for the clipboard in one of the offered types.
  // Data above one chunk goes by INCR: the size first, then a chunk each
  // time the requestor deletes the property, then an empty one.
  void answerSelection(const XSelectionRequestEvent &r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    // Old clients name no property: the target's name serves.
    Atom property = r.property != None ? r.property : r.target;
    quietErrors = true;
    if (r.owner == clipOwner_ && r.selection == atomClipboard_ && clipRender_) {
      if (r.target == atomTargets_) {
        std::vector<Atom> targets{atomTargets_};
        targets.insert(targets.end(), clipTypes_.begin(), clipTypes_.end());
        XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(targets.data()),
                        static_cast<int>(targets.size()));
        reply.property = property;
      } else if (std::find(clipTypes_.begin(), clipTypes_.end(), r.target) != clipTypes_.end()) {
        std::vector<uint8_t> data;
        char *type = XGetAtomName(dpy_, r.target);
        bool ok = type && clipRender_(type, &data);
        if (type) XFree(type);
        if (ok && data.size() <= incrChunk()) {
          XChangeProperty(dpy_, r.requestor, property, r.target, 8, PropModeReplace, data.data(),
                          static_cast<int>(data.size()));
          reply.property = property;
        } else if (ok && data.size() <= kIncrMost) {
          startIncr(r.requestor, property, r.target, std::move(data));
          reply.property = property;
        }
      }
    }
    XSendEvent(dpy_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XSync(dpy_, False);
    quietErrors = false;
  }

  // The most one property change carries: a quarter of a megabyte, or less
  // when the server takes smaller requests.
  size_t incrChunk() const {
    long most = XExtendedMaxRequestSize(dpy_);
    if (!most) most = XMaxRequestSize(dpy_);
    return std::min(kIncrChunk, static_cast<size_t>(most) * 4 - kRequestHeaderBytes);
  }

  struct Transfer {
    Window requestor = 0;
    Atom property = 0, type = 0;
    std::vector<uint8_t> data;
    size_t sent = 0;
    bool done = false;  // the empty closing chunk is out
    std::chrono::steady_clock::time_point last;
  };

  void startIncr(Window requestor, Atom property, Atom type, std::vector<uint8_t> data) {
    // Requestors that vanished mid-transfer are forgotten after a while.
    auto now = std::chrono::steady_clock::now();
    std::erase_if(incr_, [&](const Transfer &t) { return now - t.last > kIncrIdle; });
    std::erase_if(incr_, [&](const Transfer &t) {
      return t.requestor == requestor && t.property == property;
    });
    XSelectInput(dpy_, requestor, PropertyChangeMask);
    long size = static_cast<long>(data.size());
    XChangeProperty(dpy_, requestor, property, atomIncr_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&size), 1);
    incr_.push_back(Transfer{requestor, property, type, std::move(data), 0, false, now});
  }

  // The requestor took the last chunk (deleted the property): the next one.
  void continueIncr(const XPropertyEvent &p) {
    if (p.state != PropertyDelete) return;
    auto it = std::find_if(incr_.begin(), incr_.end(), [&](const Transfer &t) {
      return t.requestor == p.window && t.property == p.atom;
    });
    if (it == incr_.end()) return;
    quietErrors = true;
    const size_t n = std::min(incrChunk(), it->data.size() - it->sent);
    XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    it->data.data() + it->sent, static_cast<int>(n));
    it->sent += n;
    it->last = std::chrono::steady_clock::now();
    if (n == 0) {
      XSelectInput(dpy_, it->requestor, NoEventMask);
      incr_.erase(it);
    }
    XSync(dpy_, False);
    quietErrors = false;
  }

  void readWorkArea() {
    Atom workArea = XInternAtom(dpy_, "_NET_WORKAREA", True);
    if (workArea == None) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy_, root_, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count >= 4 && data) {
      // Format-32 properties come as longs.
      const long *v = reinterpret_cast<const long *>(data);
      RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
             static_cast<LONG>(v[1] + v[3])};
      r = clipRect(r, config_.width, config_.height);
      if (!emptyRect(r)) config_.workArea = r;
    }
    if (data) XFree(data);
  }

  // What a desktop's window manager needs to handle a window of ours:
  // undecorated (our layer draws the frame), closed by its protocol, what
  // kind it is (the main window, a box kept above its owner, a wait box
  // that never takes the keys), and whether it takes the keys at all.
  void manage(Win &w) {
    long motif[kMotifHintsLongs] = {kMotifDecorationsFlag, 0, 0, 0, 0};
    XChangeProperty(dpy_, w.xid, atomMotifHints_, atomMotifHints_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(motif), kMotifHintsLongs);
    const bool keys = !w.desc.keyless;
    Atom protocols[] = {atomDelete_, atomTakeFocus_};
    XSetWMProtocols(dpy_, w.xid, protocols, keys ? 2 : 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = keys ? True : False;
    XSetWMHints(dpy_, w.xid, &hints);
    if (w.desc.keyless || w.desc.box) {
      Atom type = w.desc.keyless ? atomTypeUtility_ : atomTypeDialog_;
      XChangeProperty(dpy_, w.xid, atomType_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&type), 1);
    } else {
      // Left to the desktop's default: a window of an owner's (the study
      // list) is then taken as a dialog and stays in its owner's layer; a
      // normal one sinks under an owner a manager made full-screen.
      XDeleteProperty(dpy_, w.xid, atomType_);
    }
    if (keys) {
      XDeleteProperty(dpy_, w.xid, atomUserTime_);
    } else {
      // A user time of 0: not focused as it maps.
      long never = 0;
      XChangeProperty(dpy_, w.xid, atomUserTime_, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&never), 1);
    }
  }

  void placeHints(Win &w) {
    // Placed where the program asks, not where a window manager would.
    XSizeHints *h = XAllocSizeHints();
    if (!h) return;
    h->flags = USPosition | USSize | PPosition | PSize;
    h->x = w.desc.rect.left;
    h->y = w.desc.rect.top;
    h->width = static_cast<int>(side(w.desc.rect.right - w.desc.rect.left));
    h->height = static_cast<int>(side(w.desc.rect.bottom - w.desc.rect.top));
    XSetWMNormalHints(dpy_, w.xid, h);
    XFree(h);
  }

  void setTitle(Win &w) {
    const std::string &t = w.desc.title;
    const auto *bytes = reinterpret_cast<const unsigned char *>(t.data());
    XChangeProperty(dpy_, w.xid, atomNetName_, atomUtf8_, 8, PropModeReplace, bytes,
                    static_cast<int>(t.size()));
    XChangeProperty(dpy_, w.xid, XA_WM_NAME, atomUtf8_, 8, PropModeReplace, bytes,
                    static_cast<int>(t.size()));
  }

  void setOwner(Win &w) {
    auto o = windows_.find(w.desc.owner);
    if (o != windows_.end())
      XSetTransientForHint(dpy_, w.xid, o->second.xid);
    else
      XDeleteProperty(dpy_, w.xid, XA_WM_TRANSIENT_FOR);
  }

  Cursor cursorFor(uint32_t id) {
    auto it = cursors_.find(id);
    if (it != cursors_.end()) return it->second;
    Cursor c = None;
    for (const CursorRow &row : kCursors)
      if (row.id == id) c = XCreateFontCursor(dpy_, row.shape);
    if (c == None && id == 0) {
      // No cursor: a blank one-pixel shape.
      char bit = 0;
      Pixmap p = XCreateBitmapFromData(dpy_, root_, &bit, 1, 1);
      XColor black{};
      c = XCreatePixmapCursor(dpy_, p, p, &black, &black, 0, 0);
      XFreePixmap(dpy_, p);
    }
    if (c == None) c = XCreateFontCursor(dpy_, XC_left_ptr);
    cursors_[id] = c;
    return c;
  }

  // Shows a cursor on every window; `own` is a picture cursor to free when
  // the next one replaces it.
  void showCursor(Cursor c, Cursor own) {
    shown_ = c;
    for (auto &w : windows_) XDefineCursor(dpy_, w.second.xid, c);
    if (ownCursor_) XFreeCursor(dpy_, ownCursor_);
    ownCursor_ = own;
    XFlush(dpy_);
  }

  // --- presenting ---
  void dropStrip() {
    if (!strip_.shmaddr) return;
    XShmDetach(dpy_, &strip_);
    XSync(dpy_, False);
    shmdt(strip_.shmaddr);
    strip_ = XShmSegmentInfo{};
  }

  // The shared segment every window is put through, band by band; false when
  // the server cannot attach it (a remote display), and shared memory is off
  // from then on.
  bool attachStrip() {
    if (strip_.shmaddr) return true;
    int seg = shmget(IPC_PRIVATE, kStripBytes, IPC_CREAT | 0600);
    void *addr = seg >= 0 ? shmat(seg, nullptr, 0) : reinterpret_cast<void *>(-1);
    if (addr == reinterpret_cast<void *>(-1)) {
      if (seg >= 0) shmctl(seg, IPC_RMID, nullptr);
      shm_ = false;
      return false;
    }
    XShmSegmentInfo info{};
    info.shmid = seg;
    info.shmaddr = static_cast<char *>(addr);
    info.readOnly = False;  // the screen is read back through it too
    quietErrors = true;
    lastError = 0;
    Bool attached = XShmAttach(dpy_, &info);
    XSync(dpy_, False);
    quietErrors = false;
    // Freed by the system once both ends let go.
    shmctl(seg, IPC_RMID, nullptr);
    if (!attached || lastError != 0) {
      shmdt(addr);
      shm_ = false;
      return false;
    }
    strip_ = info;
    return true;
  }

  // An image header over the strip (the strip's bytes are not the image's).
  static void dropStripImage(XImage *img) {
    img->data = nullptr;
    XDestroyImage(img);
  }

  // Reads the root window into out through the strip, band by band: no
  // screen-sized reply and image beside out. False when it cannot (the
  // caller reads without it).
  bool readThroughStrip(ScreenBuffer &out) {
    if (!attachStrip()) return false;
    const unsigned width = static_cast<unsigned>(out.width);
    for (int top = 0; top < out.height;) {
      XImage *img = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                    strip_.shmaddr, &strip_, width, 1);
      if (!img) return false;
      const size_t bytesPerLine = static_cast<size_t>(img->bytes_per_line);
      if (!isHost32(img) || bytesPerLine > kStripBytes) {
        dropStripImage(img);
        return false;
      }
      const int rows = std::min<int>(
          out.height - top, static_cast<int>(std::max<size_t>(1, kStripBytes / bytesPerLine)));
      img->height = rows;
      quietErrors = true;
      lastError = 0;
      const Status got = XShmGetImage(dpy_, root_, img, 0, top, AllPlanes);
      quietErrors = false;
      if (!got || lastError != 0) {
        dropStripImage(img);
        return false;
      }
      copyRows(img, rows, out.pixels.data() + static_cast<size_t>(top) * out.width, out.width);
      dropStripImage(img);
      top += rows;
    }
    return true;
  }

  // Puts rectangle r of the surface through the strip in bands of whole rows.
  // False when the strip cannot be had (the caller puts without it).
  bool putThroughStrip(Win &w, const RECT &r) {
    if (!attachStrip()) return false;
    const SurfaceView &s = w.surface;
    const unsigned cx = static_cast<unsigned>(r.right - r.left);
    for (LONG top = r.top; top < r.bottom;) {
      XImage *img = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                    strip_.shmaddr, &strip_, cx, 1);
      if (!img) {
        shm_ = false;
        return false;
      }
      const size_t bytesPerLine = static_cast<size_t>(img->bytes_per_line);
      if (bytesPerLine > kStripBytes) {  // wider than the strip: put without it
        dropStripImage(img);
        return false;
      }
      const LONG rows =
          std::min<LONG>(r.bottom - top, std::max<LONG>(1, kStripBytes / bytesPerLine));
      img->height = static_cast<int>(rows);
      convertInto(s, RECT{r.left, top, r.right, top + rows}, img->data, bytesPerLine,
                  POINT{r.left, top});
      XShmPutImage(dpy_, w.xid, gc_, img, 0, 0, r.left, top, cx, static_cast<unsigned>(rows),
                   False);
      // The server reads the segment after the call: wait, so the next band
      // cannot change what it has not read yet.
      XSync(dpy_, False);
      dropStripImage(img);
      top += rows;
    }
    return true;
  }

  // Copies a rectangle of the surface into an image of the display's format
  // whose first pixel is the surface's pixel `at`.
  void convertInto(const SurfaceView &s, const RECT &r, char *data, size_t bytesPerLine,
                   POINT at = POINT{0, 0}) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      const auto *src = reinterpret_cast<const uint32_t *>(
          reinterpret_cast<const uint8_t *>(s.pixels) + static_cast<size_t>(y) * s.stride);
      char *row = data + static_cast<size_t>(y - at.y) * bytesPerLine;
      if (bpp_ == 16) {
        auto *dst = reinterpret_cast<uint16_t *>(row);
        for (LONG x = r.left; x < r.right; ++x) dst[x - at.x] = to565(src[x]);
      } else {
        std::memcpy(row + static_cast<size_t>(r.left - at.x) * 4, src + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
      }
    }
  }

  void put(Win &w, const RECT &dirty) {
    const SurfaceView &s = w.surface;
    if (!s.pixels || !w.desc.visible) return;
    RECT r = clipRect(dirty, s.width, s.height);
    if (emptyRect(r)) return;
    const int x = r.left, y = r.top;
    const unsigned cx = static_cast<unsigned>(r.right - r.left);
    const unsigned cy = static_cast<unsigned>(r.bottom - r.top);
    // A small rectangle goes in the request itself: no wait for the server,
    // which the shared strip needs before its next use.
    const bool small = static_cast<size_t>(cx) * cy * sizeof(uint32_t) < kInRequestBytes;
    if (shm_ && !small && putThroughStrip(w, r)) return;
    // The surface is already in the display's format at 32 bits: put in place.
    char *data = const_cast<char *>(reinterpret_cast<const char *>(s.pixels));
    unsigned width = static_cast<unsigned>(s.width), height = static_cast<unsigned>(s.height);
    size_t bytesPerLine = s.stride;
    POINT from{x, y};
    if (bpp_ == 16) {
      // Only the rectangle is converted, into rows of its own width.
      bytesPerLine = (static_cast<size_t>(cx) * 2 + 3) & ~size_t{3};
      w.converted.resize(bytesPerLine / 2 * cy);
      data = reinterpret_cast<char *>(w.converted.data());
      convertInto(s, r, data, bytesPerLine, from);
      width = cx;
      height = cy;
      from = POINT{0, 0};
    }
    XImage *img = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                               width, height, 32, static_cast<int>(bytesPerLine));
    if (!img) return;
    img->byte_order = LSBFirst;
    XPutImage(dpy_, w.xid, gc_, img, from.x, from.y, x, y, cx, cy);
    img->data = nullptr;  // not ours
    XDestroyImage(img);
    XFlush(dpy_);
  }

  // --- the reader ---
  void wake() {
    char b = 1;
    ssize_t n = write(wake_[1], &b, 1);
    (void)n;
  }

  // Whether events wait in the client's queues: a call that waited for a
  // reply has read whatever came before it off the connection, events too,
  // where poll cannot see them. Reads what the connection holds without
  // waiting, so nothing stays behind in the library's own buffer either.
  bool eventsQueued() { return XEventsQueued(dpy_, QueuedAfterReading) > 0; }

  // Held by every call that talks to the server, from any thread: before the
  // lock goes, the reader is woken for the events such a call read (else
  // they would wait for the next byte the server sends, maybe much later).
  class Talk {
   public:
    explicit Talk(X11 &x) : x_(x), held_(x.lock_) {}
    ~Talk() {
      if (x_.eventsQueued()) x_.wake();
    }
    Talk(const Talk &) = delete;
    Talk &operator=(const Talk &) = delete;

   private:
    X11 &x_;
    std::lock_guard<std::mutex> held_;
  };

  // The lock keys' state is the keyboard's indicators, found by name (their
  // numbers differ between keymaps); the server reports every change.
  void watchLockIndicators() {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &opcode, &xkbEvent_, &error, &major, &minor)) {
      xkbEvent_ = -1;
      return;
    }
    static constexpr struct {
      const char *name;
      uint32_t bit;
    } kNamed[] = {
        {"Caps Lock", kCapsLockOn}, {"Num Lock", kNumLockOn}, {"Scroll Lock", kScrollLockOn}};
    for (const auto &n : kNamed) {
      int index = -1;
      Bool on = False;
      if (XkbGetNamedIndicator(dpy_, XInternAtom(dpy_, n.name, False), &index, &on, nullptr,
                               nullptr) &&
          index >= 0 && index < XkbNumIndicators)
        indicators_.push_back(Indicator{1u << index, n.bit});
    }
    XkbSelectEventDetails(dpy_, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                          XkbAllIndicatorsMask);
    unsigned int state = 0;
    if (XkbGetIndicatorState(dpy_, XkbUseCoreKbd, &state) == Success) locks_ = locksOf(state);
  }

  uint32_t locksOf(unsigned int indicatorState) const {
    uint32_t locks = 0;
    for (const Indicator &i : indicators_)
      if (indicatorState & i.mask) locks |= i.bit;
    return locks;
  }

  void pushLocks(InputEvent e, std::vector<InputEvent> &out) const {
    if (xkbEvent_ < 0) return;
    e.kind = InputKind::Locks;
    e.locks = locks_;
    out.push_back(e);
  }

  void readLoop() {
    pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stop_) {
      int wait = -1;
      {
        // The reader's own round trips (a placement looked up) may have
        // queued events after the last were taken: no sleep then.
        std::lock_guard<std::mutex> g(lock_);
        wait = eventsQueued() ? 0 : recheckTimeout();
      }
      if (wait != 0)
        if (X11ReaderSleepHook hook = readerSleepHook.load(std::memory_order_acquire))
          hook(this, wait);
      poll(fds, 2, wait);
      if (fds[1].revents) {
        char buf[64];
        while (read(wake_[0], buf, sizeof buf) > 0) {
        }
      }
      if (stop_) break;
      std::vector<InputEvent> out;
      {
        std::lock_guard<std::mutex> g(lock_);
        while (XPending(dpy_)) {
          XEvent ev;
          XNextEvent(dpy_, &ev);
          handle(ev, out);
        }
        recheckPlacements(out);
      }
      // Delivered outside the lock: the window manager may call back.
      for (const InputEvent &e : out) deliverInput(e);
    }
  }

  // Someone else placed the window at r: the window manager follows.
  void movedFromOutside(Win &w, WindowId id, const RECT &r, InputEvent e,
                        std::vector<InputEvent> &out) {
    w.asked.clear();
    w.placed = r;
    e.kind = InputKind::Configure;
    e.window = id;
    e.rect = r;
    out.push_back(e);
  }

  // Milliseconds until the next window's placement settles (-1: none waits).
  int recheckTimeout() const {
    int wait = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const auto &[id, w] : windows_) {
      if (!w.recheck) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(w.placedAt + kSettle - now);
      const int ms = static_cast<int>(std::max<int64_t>(0, left.count()) + 1);
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    return wait;
  }

  // Windows whose placement settled after a report came: where they are now.
  void recheckPlacements(std::vector<InputEvent> &out) {
    const auto at = std::chrono::steady_clock::now();
    for (auto &[id, w] : windows_) {
      if (!w.recheck || at - w.placedAt < kSettle) continue;
      w.recheck = false;
      XWindowAttributes a{};
      int x = 0, y = 0;
      Window child = 0;
      quietErrors = true;
      const bool known = XGetWindowAttributes(dpy_, w.xid, &a) &&
                         XTranslateCoordinates(dpy_, w.xid, root_, 0, 0, &x, &y, &child);
      quietErrors = false;
      if (!known) continue;
      const RECT r{x, y, x + a.width, y + a.height};
      if (EqualRectLocal(r, w.placed)) continue;
      InputEvent e;
      e.time = now();
      movedFromOutside(w, id, r, e, out);
    }
  }

  Win *byXid(Window xid, WindowId *id = nullptr) {
    auto it = byXid_.find(xid);
    if (it == byXid_.end()) return nullptr;
    auto w = windows_.find(it->second);
    if (w == windows_.end()) return nullptr;
    if (id) *id = it->second;
    return &w->second;
  }

  void handle(XEvent &ev, std::vector<InputEvent> &out) {
    WindowId id = 0;
    InputEvent e;
    e.time = now();
    if (xkbEvent_ >= 0 && ev.type == xkbEvent_) {
      const auto &x = reinterpret_cast<const XkbEvent &>(ev);
      if (x.any.xkb_type != XkbIndicatorStateNotify) return;
      locks_ = locksOf(x.indicators.state);
      pushLocks(e, out);
      return;
    }
    switch (ev.type) {
      case Expose: {
        Win *w = byXid(ev.xexpose.window, &id);
        if (!w) return;
        const XExposeEvent &x = ev.xexpose;
        const RECT area{x.x, x.y, x.x + x.width, x.y + x.height};
        if (!w->surface.pixels) {
          w->missed = emptyRect(w->missed) ? area : unionOf(w->missed, area);
          return;
        }
        put(*w, area);
        return;
      }
      case ConfigureNotify: {
        Win *w = byXid(ev.xconfigure.window, &id);
        if (!w) return;
        // Answers to our own older requests are history.
        if (ev.xconfigure.serial < w->configureSerial) return;
        int x = ev.xconfigure.x, y = ev.xconfigure.y;
        if (!ev.xconfigure.send_event) {
          // Relative to a window manager's frame: ask where that is.
          Window child = 0;
          XTranslateCoordinates(dpy_, w->xid, root_, 0, 0, &x, &y, &child);
        }
        RECT r{x, y, x + ev.xconfigure.width, y + ev.xconfigure.height};
        if (EqualRectLocal(r, w->placed)) return;
        // A window manager's late answer to one of our own earlier requests
        // (its synthetic reports carry no serial of that request, and may
        // come after the server's own report of a later one): following it
        // would undo the later request. A place we never asked for is new.
        if (std::any_of(w->asked.begin(), w->asked.end(),
                        [&](const RECT &a) { return EqualRectLocal(a, r); }))
          return;
        // Shortly after a placement of ours a report may still answer an
        // earlier one the manager changed (kept on the screen, say): where
        // the window is gets looked up once the placement had time to settle.
        if (std::chrono::steady_clock::now() - w->placedAt < kSettle) {
          w->recheck = true;
          return;
        }
        movedFromOutside(*w, id, r, e, out);
        return;
      }
      case ClientMessage: {
        Win *w = byXid(ev.xclient.window, &id);
        if (!w || ev.xclient.message_type != atomProtocols_ || ev.xclient.format != 32) return;
        Atom what = static_cast<Atom>(ev.xclient.data.l[0]);
        if (what == atomDelete_) {
          e.kind = InputKind::Close;
        } else if (what == atomTakeFocus_) {
          quietErrors = true;
          focusSerial_ = NextRequest(dpy_);
          XSetInputFocus(dpy_, w->xid, RevertToParent, static_cast<Time>(ev.xclient.data.l[1]));
          XSync(dpy_, False);
          quietErrors = false;
          e.kind = InputKind::Activate;
          e.serial = focusSerial_;
        } else {
          return;
        }
        e.window = id;
        out.push_back(e);
        return;
      }
      case FocusOut:
        // A grab of the keyboard by another client (a window manager's key
        // binding) begins: the key that set it off goes there, not here.
        if (ev.xfocus.mode != NotifyGrab || !byXid(ev.xfocus.window)) return;
        e.kind = InputKind::KeysTaken;
        out.push_back(e);
        return;
      case FocusIn: {
        // A window manager gave one of our windows the keyboard.
        Win *w = byXid(ev.xfocus.window, &id);
        if (!w) return;
        // Locks toggled while the keyboard was elsewhere count from here.
        pushLocks(e, out);
        if (ev.xfocus.serial < focusSerial_) return;
        if (ev.xfocus.mode != NotifyNormal || ev.xfocus.detail == NotifyPointer ||
            ev.xfocus.detail == NotifyInferior)
          return;
        e.kind = InputKind::Activate;
        e.serial = ev.xfocus.serial;
        e.window = id;
        out.push_back(e);
        return;
      }
      case SelectionRequest:
        answerSelection(ev.xselectionrequest);
        return;
      case PropertyNotify:
        continueIncr(ev.xproperty);
        return;
      case SelectionClear:
        // Another program took the clipboard.
        if (ev.xselectionclear.window == clipOwner_) {
          clipTypes_.clear();
          clipRender_ = nullptr;
        }
        return;
      case MotionNotify:
        e.time = inputClock_.stamp(ev.xmotion.time, e.time);
        pointerAt(ev.xmotion.x_root, ev.xmotion.y_root, e, out);
        return;
      case EnterNotify:
      case LeaveNotify:
        // The pointer crossed into or out of a window: a move there lets the
        // window manager see it leave (WM_MOUSELEAVE).
        if (ev.xcrossing.mode != NotifyNormal || ev.xcrossing.detail == NotifyInferior) return;
        e.time = inputClock_.stamp(ev.xcrossing.time, e.time);
        pointerAt(ev.xcrossing.x_root, ev.xcrossing.y_root, e, out);
        return;
      case ButtonPress:
      case ButtonRelease: {
        const XButtonEvent &b = ev.xbutton;
        e.time = inputClock_.stamp(b.time, e.time);
        e.x = b.x_root;
        e.y = b.y_root;
        if (b.button == kWheelUp || b.button == kWheelDown) {
          if (ev.type != ButtonPress) return;
          e.kind = InputKind::Wheel;
          e.wheelDelta = b.button == kWheelUp ? kWheelNotch : -kWheelNotch;
          out.push_back(e);
          return;
        }
        if (b.button == Button1)
          e.button = MouseButton::Left;
        else if (b.button == Button2)
          e.button = MouseButton::Middle;
        else if (b.button == Button3)
          e.button = MouseButton::Right;
        else
          return;
        e.kind = ev.type == ButtonPress ? InputKind::ButtonDown : InputKind::ButtonUp;
        out.push_back(e);
        return;
      }
      case KeyPress:
      case KeyRelease:
        e.time = inputClock_.stamp(ev.xkey.time, e.time);
        key(ev.xkey, e, out);
        return;
      default:
        return;
    }
  }

  static void pointerAt(int x, int y, InputEvent e, std::vector<InputEvent> &out) {
    e.kind = InputKind::MouseMove;
    e.x = x;
    e.y = y;
    out.push_back(e);
  }

  void key(XKeyEvent &k, InputEvent e, std::vector<InputEvent> &out) {
    char text[16];
    KeySym typed = NoSymbol;
    XLookupString(&k, text, sizeof text, &typed, nullptr);
    // The key by its unshifted symbol (Shift+1 is still the 1 key), except
    // on the keypad, where Num Lock picks digits or navigation.
    KeySym plain = XLookupKeysym(&k, 0);
    bool keypad = IsKeypadKey(typed) || IsKeypadKey(plain);
    X11Key vk = x11KeyOf(keypad ? typed : plain);
    if (!vk.vk) vk = x11KeyOf(typed);
    bool press = k.type == KeyPress;
    if (vk.vk) {
      e.kind = press ? InputKind::KeyDown : InputKind::KeyUp;
      e.vk = vk.vk;
      e.extended = vk.extended;
      out.push_back(e);
      // A lock key's press is no proof its lock changed (in most keymaps
      // Scroll Lock drives no indicator): the server's indicators say.
      if (vk.vk == VK_CAPITAL || vk.vk == VK_NUMLOCK || vk.vk == VK_SCROLL) pushLocks(e, out);
    }
    // Characters a US key makes are typed by TranslateMessage; any other
    // arrives as the bytes of its UTF-8 form.
    uint32_t ch = x11KeysymChar(typed);
    if (!press || !ch || (vk.vk && ch < 0x80)) return;
    uint8_t bytes[4];
    int n = x11Utf8(ch, bytes);
    for (int i = 0; i < n; ++i) {
      InputEvent c = e;
      c.kind = InputKind::Char;
      c.vk = 0;
      c.ch = bytes[i];
      out.push_back(c);
    }
  }

  Display *dpy_;
  const int bpp_;
  Window root_ = 0;
  Visual *visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  DISPLAY_CONFIG config_;
  std::atomic<bool> shm_{false};
  // One shared segment for all windows: a window-sized one each would hold a
  // second copy of every window's pixels.
  static constexpr size_t kStripBytes = 1 << 20;
  // Below this many bytes of pixels a put is sent in its request.
  static constexpr size_t kInRequestBytes = 64 * 1024;
  XShmSegmentInfo strip_{};
  struct Indicator {
    unsigned int mask;  // the indicator's bit in the server's state
    uint32_t bit;       // its LockBits
  };
  int xkbEvent_ = -1;  // the keyboard extension's event type, -1 without it
  std::vector<Indicator> indicators_;
  uint32_t locks_ = 0;  // LockBits as the server last reported them
  Atom atomMotifHints_ = 0, atomProtocols_ = 0, atomDelete_ = 0, atomTakeFocus_ = 0;
  Atom atomNetName_ = 0, atomUtf8_ = 0, atomClipboard_ = 0, atomTargets_ = 0, atomIncr_ = 0;
  Atom atomType_ = 0, atomTypeDialog_ = 0, atomTypeUtility_ = 0;
  Atom atomUserTime_ = 0, atomActive_ = 0;
  Window clipOwner_ = 0;
  std::vector<Transfer> incr_;  // INCR transfers under way
  std::vector<Atom> clipTypes_;
  ClipboardRender clipRender_;

  mutable std::mutex lock_;
  std::map<WindowId, Win> windows_;
  std::map<Window, WindowId> byXid_;
  std::map<uint32_t, Cursor> cursors_;
  Cursor shown_ = 0;      // on every window
  Cursor ownCursor_ = 0;  // made from a picture
  WindowId lastId_ = 0;
  WindowId grabbed_ = 0;
  unsigned long focusSerial_ = 0;

  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::chrono::steady_clock::time_point start_;
  // Read on the reader thread only.
  X11InputClock inputClock_;
};

// The bits per pixel a visual is reported with: 32 for true colour of depth
// 24 or 32 with 8-bit channels, 16 for 5-6-5; 0 for anything else.
int bitsPerPixelOf(Display *dpy) {
  int scr = DefaultScreen(dpy);
  Visual *v = DefaultVisual(dpy, scr);
  int depth = DefaultDepth(dpy, scr);
  XVisualInfo tmpl{};
  tmpl.visualid = XVisualIDFromVisual(v);
  int n = 0;
  XVisualInfo *info = XGetVisualInfo(dpy, VisualIDMask, &tmpl, &n);
  int cls = info && n > 0 ? info->c_class : -1;
  if (info) XFree(info);
  if (cls != TrueColor) return 0;
  int pixmapBits = 0, formats = 0;
  XPixmapFormatValues *f = XListPixmapFormats(dpy, &formats);
  for (int i = 0; f && i < formats; ++i)
    if (f[i].depth == depth) pixmapBits = f[i].bits_per_pixel;
  if (f) XFree(f);
  if ((depth == 24 || depth == 32) && pixmapBits == 32 && v->red_mask == kMask888Red &&
      v->green_mask == kMask888Green && v->blue_mask == kMask888Blue)
    return 32;
  if (depth == 16 && pixmapBits == 16 && v->red_mask == kMask565Red &&
      v->green_mask == kMask565Green && v->blue_mask == kMask565Blue)
    return 16;
  return 0;
}

std::once_flag handlersOnce;

}  // namespace

std::unique_ptr<X11Presenter> makeX11(const char *name, std::string *why) {
  std::call_once(handlersOnce, [] {
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onConnectionLost);
  });
  Display *dpy = XOpenDisplay(name);
  if (!dpy) {
    if (why) *why = std::string("cannot open display \"") + XDisplayName(name) + "\"";
    return nullptr;
  }
  int bpp = bitsPerPixelOf(dpy);
  if (!bpp) {
    int scr = DefaultScreen(dpy);
    if (why)
      *why = "unsupported visual: depth " + std::to_string(DefaultDepth(dpy, scr)) +
             " (true colour of depth 16, 24 or 32 needed)";
    std::fprintf(stderr, "display: %s\n", why ? why->c_str() : "unsupported visual");
    XCloseDisplay(dpy);
    return nullptr;
  }
  auto p = std::make_unique<X11>(dpy, bpp);
  if (!p->open(why)) return nullptr;
  return p;
}

bool startX11(std::string *why) {
  auto p = makeX11(nullptr, why);
  if (!p) return false;
  install(std::move(p));
  return true;
}

void setX11ReaderSleepHook(X11ReaderSleepHook hook) {
  readerSleepHook.store(hook, std::memory_order_release);
}

X11Presenter *x11() { return dynamic_cast<X11Presenter *>(&current()); }

}  // namespace display
