"""The X screen as another client sees it: screenshots of a region through a
second X connection of our own (Xlib's shared-memory read-back, or the plain
one where the server offers no shared memory), windows found and input sent
(XTest) through the same connection. libX11, libXext and libXtst come from
the packages setup.sh installs."""
import atexit
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np
from PIL import Image

STUDY_LIST_TITLE = "Selection Window"
MAIN_TITLE = "CD-ROM Viewer"
PATIENT_ICON = (0, 128, 128)  # the study list's patient glyph
SERIES_ICON = (0, 0, 128)  # the study list's series glyph
SERIES_READ_ICON = (192, 192, 192)  # its face once the series' images were read
SERIES_FAILED_ICON = (255, 0, 0)  # its face with failed images and none shown
CAPTION_AND_TABS = 48  # pixels of the study-list window above its lists
TEXT_AFTER_ICON = 30  # from an icon's left edge to its row's text
ROW_CHOSEN = (10, 36, 106)  # a chosen row's face in the window that has the keys

# The toolbar's size-mode button: its icon in fit mode, the rows the
# toolbars take, and the drop-down arrow's distance from the icon.
RESOURCE_ICONS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "res", "QyMMres", "icons")
SIZE_MODE_FIT_ICON = 6513
TOOLBAR_ROWS = 140
DROP_DOWN_ARROW = 5

# The program's sockets live in its runtime folder; a socket's path holds 107
# bytes at most.
SHORT_FOLDER = 32


def runtime_folder():
    """A private folder for the program's sockets (XDG_RUNTIME_DIR) that is
    short whatever folder the suite runs from; removed when this process ends."""
    base = tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix="qy-run-", dir=base if len(base) <= SHORT_FOLDER else "/tmp")
    atexit.register(shutil.rmtree, folder, True)
    return folder


# Xlib's constants and records (X.h, Xlib.h, XShm.h, sys/ipc.h).
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
IS_VIEWABLE = 2
LSB_FIRST = 0
ANY_PROPERTY_TYPE = 0
XA_WM_NAME = 39
NAME_BYTES = 1024  # longest window name read
IPC_PRIVATE, IPC_CREAT, IPC_RMID, SHM_MODE = 0, 0o1000, 0, 0o600
# Input as xdotool sends it: clicks of a double click 80 ms apart, keys 12 ms.
LEFT_BUTTON = 1
CLICK_DELAY_MS = 80
KEY_DELAY_MS = 12
# The pointer's button state bits (X.h: Button1Mask for button 1, one bit
# up for each next button), and how long the server may hold a release.
BUTTON1_MASK_BIT = 8
RELEASE_SECONDS = 10
MODIFIER_KEYS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]  # the rest of the record is Xlib's own


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XShmSegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


def _library(name):
    path = ctypes.util.find_library(name)
    if path is None:
        raise RuntimeError("lib%s not found" % name)
    return ctypes.CDLL(path, use_errno=True)


def _declare(lib, name, restype, *argtypes):
    function = getattr(lib, name)
    function.restype, function.argtypes = restype, list(argtypes)
    return function


_xlib = _xext = _xtst = _libc = None
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x_errors = []


@_ERROR_HANDLER
def _note_x_error(_display, _event):
    """A failed request (a window gone between two requests, no shared
    memory) is the caller's to handle: counted, not fatal as by default."""
    _x_errors.append(1)
    return 0


def _load():
    global _xlib, _xext, _xtst, _libc
    if _xlib is not None:
        return
    x, e, c = _library("X11"), _library("Xext"), ctypes.CDLL(None, use_errno=True)
    t = _library("Xtst")
    vp, ul, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    image = ctypes.POINTER(_XImage)
    _declare(x, "XOpenDisplay", vp, ctypes.c_char_p)
    _declare(x, "XCloseDisplay", i, vp)
    _declare(x, "XSetErrorHandler", vp, _ERROR_HANDLER)
    _declare(x, "XDefaultScreen", i, vp)
    _declare(x, "XRootWindow", ul, vp, i)
    _declare(x, "XDefaultVisual", vp, vp, i)
    _declare(x, "XDefaultDepth", i, vp, i)
    _declare(x, "XDisplayWidth", i, vp, i)
    _declare(x, "XDisplayHeight", i, vp, i)
    _declare(x, "XSync", i, vp, i)
    _declare(x, "XFree", i, vp)
    _declare(x, "XGetImage", image, vp, ul, i, i, ui, ui, ul, i)
    _declare(x, "XDestroyImage", i, image)
    _declare(x, "XQueryTree", i, vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
             ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ui))
    _declare(x, "XGetWindowAttributes", i, vp, ul, ctypes.POINTER(_XWindowAttributes))
    _declare(x, "XTranslateCoordinates", i, vp, ul, ul, i, i, ctypes.POINTER(i),
             ctypes.POINTER(i), ctypes.POINTER(ul))
    _declare(x, "XGetWindowProperty", i, vp, ul, ul, ctypes.c_long, ctypes.c_long, i, ul,
             ctypes.POINTER(ul), ctypes.POINTER(i), ctypes.POINTER(ul), ctypes.POINTER(ul),
             ctypes.POINTER(vp))
    _declare(x, "XInternAtom", ul, vp, ctypes.c_char_p, i)
    _declare(x, "XGetInputFocus", i, vp, ctypes.POINTER(ul), ctypes.POINTER(i))
    _declare(x, "XQueryPointer", i, vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
             ctypes.POINTER(i), ctypes.POINTER(i), ctypes.POINTER(i), ctypes.POINTER(i),
             ctypes.POINTER(ui))
    _declare(e, "XShmQueryExtension", i, vp)
    _declare(e, "XShmCreateImage", image, vp, vp, ui, i, vp, ctypes.POINTER(_XShmSegmentInfo),
             ui, ui)
    _declare(e, "XShmAttach", i, vp, ctypes.POINTER(_XShmSegmentInfo))
    _declare(e, "XShmDetach", i, vp, ctypes.POINTER(_XShmSegmentInfo))
    _declare(e, "XShmGetImage", i, vp, ul, image, i, i, ul)
    _declare(x, "XStringToKeysym", ul, ctypes.c_char_p)
    _declare(x, "XKeysymToKeycode", ctypes.c_ubyte, vp, ul)
    _declare(t, "XTestFakeMotionEvent", i, vp, i, i, i, ul)
    _declare(t, "XTestFakeButtonEvent", i, vp, ui, i, ul)
    _declare(t, "XTestFakeKeyEvent", i, vp, ui, i, ul)
    _declare(c, "shmget", i, i, ctypes.c_size_t, i)
    _declare(c, "shmat", vp, i, vp, i)
    _declare(c, "shmdt", i, vp)
    _declare(c, "shmctl", i, i, i, vp)
    x.XSetErrorHandler(_note_x_error)
    _xlib, _xext, _xtst, _libc = x, e, t, c


class XConnection:
    """A second X connection to the display: region grabs and the visible
    windows. One shared-memory segment the size of the screen serves every
    grab; without it (a remote server) each grab is a plain image request."""

    def __init__(self, display):
        _load()
        self.dpy = _xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        screen = _xlib.XDefaultScreen(self.dpy)
        self.root = _xlib.XRootWindow(self.dpy, screen)
        self.visual = _xlib.XDefaultVisual(self.dpy, screen)
        self.depth = _xlib.XDefaultDepth(self.dpy, screen)
        self.width = _xlib.XDisplayWidth(self.dpy, screen)
        self.height = _xlib.XDisplayHeight(self.dpy, screen)
        self.utf8 = _xlib.XInternAtom(self.dpy, b"UTF8_STRING", 0)
        self.shm = None
        if _xext.XShmQueryExtension(self.dpy):
            self._attach_shared_memory()

    def _attach_shared_memory(self):
        size = self.width * self.height * 4
        info = _XShmSegmentInfo()
        info.shmid = _libc.shmget(IPC_PRIVATE, size, IPC_CREAT | SHM_MODE)
        if info.shmid < 0:
            return
        info.shmaddr = _libc.shmat(info.shmid, None, 0)
        if info.shmaddr in (None, ctypes.c_void_p(-1).value):
            _libc.shmctl(info.shmid, IPC_RMID, None)
            return
        del _x_errors[:]
        _xext.XShmAttach(self.dpy, ctypes.byref(info))
        _xlib.XSync(self.dpy, 0)
        _libc.shmctl(info.shmid, IPC_RMID, None)  # gone once both sides detach
        if _x_errors:
            _libc.shmdt(info.shmaddr)
            return
        self.shm = info

    def close(self):
        if self.dpy:
            if self.shm is not None:
                _xext.XShmDetach(self.dpy, ctypes.byref(self.shm))
                _xlib.XSync(self.dpy, 0)
                _libc.shmdt(self.shm.shmaddr)
                self.shm = None
            _xlib.XCloseDisplay(self.dpy)
            self.dpy = None

    def __del__(self):
        self.close()

    def grab(self, x, y, width, height):
        """The screen's rectangle (clipped to the screen) as an (height, width,
        3) uint8 RGB array with its own copy of the pixels, or None when
        nothing of it is on the screen."""
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + width, self.width), min(y + height, self.height)
        if x1 <= x0 or y1 <= y0:
            return None
        w, h = x1 - x0, y1 - y0
        if self.shm is not None:
            image = _xext.XShmCreateImage(self.dpy, self.visual, self.depth, Z_PIXMAP, None,
                                          ctypes.byref(self.shm), w, h)
            if image:
                image.contents.data = self.shm.shmaddr
                try:
                    del _x_errors[:]
                    if _xext.XShmGetImage(self.dpy, self.root, image, x0, y0, ALL_PLANES) \
                            and not _x_errors:
                        return _rgb(image.contents)
                finally:
                    image.contents.data = None  # the segment is ours, not the image's
                    _xlib.XDestroyImage(image)
        image = _xlib.XGetImage(self.dpy, self.root, x0, y0, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("the server sent no image of %dx%d+%d+%d" % (w, h, x0, y0))
        try:
            return _rgb(image.contents)
        finally:
            _xlib.XDestroyImage(image)

    def screenshot(self):
        return self.grab(0, 0, self.width, self.height)

    def move(self, x, y):
        """The pointer to (x, y); there once the server answered."""
        _xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)  # -1: the pointer's screen
        _xlib.XSync(self.dpy, 0)

    def click(self, button, count=1, delay_ms=CLICK_DELAY_MS):
        """count presses and releases of the button, delay_ms apart. The
        server keeps the time between them (XTest's delay): a client held up
        by a loaded machine no longer turns a double click into two clicks."""
        for k in range(count):
            _xtst.XTestFakeButtonEvent(self.dpy, button, 1, delay_ms if k else 0)
            _xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        _xlib.XSync(self.dpy, 0)
        self.wait_released(button)

    def press(self, button):
        _xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        _xlib.XSync(self.dpy, 0)

    def release(self, button):
        _xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        _xlib.XSync(self.dpy, 0)
        self.wait_released(button)

    def button_down(self, button):
        """Whether the server's pointer has the button down (its state as the
        events it has taken left it)."""
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, wx, wy, mask = (ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(),
                              ctypes.c_uint())
        _xlib.XQueryPointer(self.dpy, self.root, ctypes.byref(root), ctypes.byref(child),
                            ctypes.byref(x), ctypes.byref(y), ctypes.byref(wx),
                            ctypes.byref(wy), ctypes.byref(mask))
        return bool(mask.value & (1 << (BUTTON1_MASK_BIT + button - 1)))

    def wait_released(self, button):
        """Returns once the server has taken the button's last release. A
        desktop's window manager that focuses a window at a press (openbox's
        click to focus) holds the pointer's events until it lets the press
        on to the window; a release held with them is placed where the
        pointer is when they go on, so a move sent before then would carry
        the click off its place."""
        poll("the release of button %d taken by the server" % button, RELEASE_SECONDS,
             lambda: not self.button_down(button), 0.002)

    def key(self, *strokes):
        """Keys as xdotool names them ("Home", "ctrl+l"), KEY_DELAY_MS apart."""
        for k, stroke in enumerate(strokes):
            if k:
                time.sleep(KEY_DELAY_MS / 1000.0)
            codes = []
            for name in stroke.split("+"):
                keysym = _xlib.XStringToKeysym(MODIFIER_KEYS.get(name.lower(), name).encode())
                code = _xlib.XKeysymToKeycode(self.dpy, keysym) if keysym else 0
                if not code:
                    raise RuntimeError("no key %r on this server" % name)
                codes.append(code)
            for code in codes:
                _xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
            for code in reversed(codes):
                _xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
            _xlib.XSync(self.dpy, 0)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _xlib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[k] for k in range(count.value)]
        if children:
            _xlib.XFree(children)
        return ids

    def _attributes(self, window):
        attributes = _XWindowAttributes()
        if not _xlib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        return attributes

    def _name(self, window):
        """The window's WM_NAME (any text type) as text, "" when it has an
        empty one, None when it has none."""
        kind, unit, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), \
            ctypes.c_ulong()
        data = ctypes.c_void_p()
        if _xlib.XGetWindowProperty(self.dpy, window, XA_WM_NAME, 0, NAME_BYTES // 4, 0,
                                    ANY_PROPERTY_TYPE, ctypes.byref(kind), ctypes.byref(unit),
                                    ctypes.byref(count), ctypes.byref(after),
                                    ctypes.byref(data)) != 0:
            return None
        try:
            if not kind.value:
                return None
            if not data or unit.value != 8:
                return ""
            return ctypes.string_at(data, count.value).decode("utf-8", "replace")
        finally:
            if data:
                _xlib.XFree(data)

    def window_name(self, window):
        """The window's WM_NAME (any text type) as text, "" when it has none."""
        return self._name(window) or ""

    def named_by_client(self, window):
        """Whether the window carries a WM_NAME, an empty one too: the
        program names each window it makes, a desktop's frames carry none."""
        return self._name(window) is not None

    def _visible(self, window):
        attributes = self._attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def windows(self, title=""):
        """The visible windows whose name holds title (any case), in xdotool
        search's order: a window's children that match, then each child's
        subtree in turn."""
        def walk(window):
            children = self._children(window)
            for child in children:
                if self._visible(child) and title.lower() in self.window_name(child).lower():
                    yield child
            for child in children:
                yield from walk(child)
        return walk(self.root)

    def input_focus(self):
        """The window that has the X input focus (0 for none, 1 for the
        pointer's root)."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        _xlib.XGetInputFocus(self.dpy, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def window_rect(self, window):
        """(x, y, width, height) of the window on the screen as xdotool's
        getwindowgeometry gives it, or None when it is gone."""
        attributes = self._attributes(window)
        if attributes is None:
            return None
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _xlib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
            return None
        if children:
            _xlib.XFree(children)
        x, y = attributes.x, attributes.y
        if parent.value != attributes.root:
            tx, ty, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
            _xlib.XTranslateCoordinates(self.dpy, window, attributes.root, 0, 0, ctypes.byref(tx),
                                        ctypes.byref(ty), ctypes.byref(child))
            x, y = tx.value, ty.value
        return x, y, attributes.width, attributes.height


def _rgb(image):
    """A copy of a 24-bit true-colour ZPixmap image's pixels as RGB."""
    if image.bits_per_pixel != 32 or image.depth != 24:
        raise RuntimeError("screen of depth %d at %d bits per pixel"
                           % (image.depth, image.bits_per_pixel))
    w, h, stride = image.width, image.height, image.bytes_per_line
    raw = np.ctypeslib.as_array((ctypes.c_uint8 * (stride * h)).from_address(image.data))
    pixels = raw.reshape(h, stride)[:, :w * 4].reshape(h, w, 4)
    masks = (image.red_mask, image.green_mask, image.blue_mask)
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    if all(m >> s == 0xFF and s % 8 == 0 for m, s in zip(masks, shifts)):
        rgb = np.empty((h, w, 3), dtype=np.uint8)
        for channel, shift in enumerate(shifts):
            rgb[:, :, channel] = pixels[:, :, shift // 8 if image.byte_order == LSB_FIRST
                                        else 3 - shift // 8]
        return rgb
    words = pixels.copy().view("<u4" if image.byte_order == LSB_FIRST else ">u4")[:, :, 0]
    return np.dstack([((words & m) >> s).astype(np.uint8) for m, s in zip(masks, shifts)])


_connections = {}


def connection(display):
    """This process's second connection to the display (opened once)."""
    if display not in _connections:
        _connections[display] = XConnection(display)
    return _connections[display]


def screenshot(display):
    """The root window as an (height, width, 3) uint8 RGB array."""
    return connection(display).screenshot()


def grab(display, rect):
    """The rectangle (x, y, width, height) of the screen as RGB (see XConnection.grab)."""
    return connection(display).grab(*rect)


def xdotool(display, *args):
    """xdotool itself (other probes' input); this module's own goes through XTest below."""
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True, capture_output=True,
                          text=True, env=dict(os.environ, DISPLAY=display)).stdout


def click(display, x, y, count=1, button=LEFT_BUTTON, delay_ms=CLICK_DELAY_MS):
    """Moves the pointer to (x, y) and clicks count times there, delay_ms apart."""
    x11 = connection(display)
    x11.move(x, y)
    x11.click(button, count, delay_ms)


def key(display, *strokes):
    connection(display).key(*strokes)


def find_subimage(screen, ref, mask, tolerance):
    """Top-left corners (x, y) where screen equals ref within tolerance on the
    pixels mask selects (ref, mask: (h, w) grey, compared with every channel)."""
    h, w = ref.shape
    # Probes: masked pixels of mid-grey values (black and white match large
    # areas of any screen), spread by a fixed shuffle.
    ys, xs = np.nonzero(mask & (ref > 16) & (ref < 240))
    if ys.size == 0:
        ys, xs = np.nonzero(mask)
    order = np.random.default_rng(0).permutation(ys.size)
    ys, xs = ys[order], xs[order]
    grey = screen.astype(np.int16)
    H, W = screen.shape[:2]
    cand = np.ones((H - h + 1, W - w + 1), dtype=bool) if H >= h and W >= w else None
    if cand is None:
        return []
    for probe in range(min(len(ys), 64)):
        y, x = ys[probe], xs[probe]
        window = grey[y:y + H - h + 1, x:x + W - w + 1]
        cand &= np.all(np.abs(window - int(ref[y, x])) <= tolerance, axis=2)
        if not cand.any():
            return []
    found = []
    for cy, cx in zip(*np.nonzero(cand)):
        region = grey[cy:cy + h, cx:cx + w]
        diff = np.abs(region - ref.astype(np.int16)[:, :, None]).max(axis=2)
        if np.all(diff[mask] <= tolerance):
            found.append((int(cx), int(cy)))
    return found


class Failure(Exception):
    pass


def poll(what, seconds, probe, interval=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = probe()
        if got:
            return got
        time.sleep(interval)
    raise Failure("timed out after %d s waiting for %s" % (seconds, what))


def window_rect(display, title):
    """(x, y, width, height) of the first visible window whose name holds title, or None."""
    x = connection(display)
    for window in x.windows(title):
        return x.window_rect(window)
    return None


def lists_rect(rect):
    """The study-list window's lists: the window without its caption and tabs."""
    x, y, w, h = rect
    return x, y + CAPTION_AND_TABS, w, h - CAPTION_AND_TABS


def icon_row(screen, rect, colour):
    """Left edge and vertical centre of the topmost glyph of that colour in
    the lists of the study-list window, or None."""
    x, top, w, h = lists_rect(rect)
    return icon_row_in(screen[top:top + h, x:x + w], x, top, colour)


def icon_row_in(area, x, top, colour):
    """icon_row on a grab of the lists whose top-left corner is (x, top)."""
    if area is None:
        return None
    hits = np.all(area == np.array(colour, dtype=np.uint8), axis=2)
    rows = np.nonzero(hits.any(axis=1))[0]
    if rows.size == 0:
        return None
    first = rows[0]
    band = rows[rows < first + 16]  # one glyph
    cols = np.nonzero(hits[band].any(axis=0))[0]
    return x + int(cols[0]), top + int(band.mean())


def reference_rendering(image_file, out):
    """dcm2pnm's 8-bit rendering of the file in its first VOI window (written to out)."""
    subprocess.run(["dcm2pnm", "--use-window", "1", "--write-raw-pnm", image_file, out],
                   check=True, capture_output=True)
    return np.array(Image.open(out).convert("L"))


def corner_free_mask(shape):
    """The tile without the bands its corner texts may take."""
    h, w = shape
    mask = np.zeros(shape, dtype=bool)
    mask[h // 5:h - h // 5, :] = True
    mask[:, w // 3:w - w // 3] = True
    return mask


class StudyListSession:
    """The program's windows as a user sees them: the study list's patient and
    series rows, a series' first image, the main window's close button. Each
    poll grabs only the region that decides; the last grab stays in `shot`."""

    def __init__(self, display):
        self.display = display
        self.shot = None
        self.study_list = None

    def _take(self):
        self.shot = screenshot(self.display)
        return self.shot

    def lists(self):
        """A grab of the study list's lists, with its top-left corner: (area, x, top)."""
        rect = lists_rect(self.study_list)
        self.shot = grab(self.display, rect)
        return self.shot, rect[0], rect[1]

    def glyph(self, colour):
        """icon_row of the study list's lists, on a grab of them alone."""
        area, x, top = self.lists()
        return icon_row_in(area, x, top, colour)

    def wait_patient(self, seconds):
        """Waits for the study list showing a patient; its row's glyph (x, y)."""
        self.study_list = poll("the study list window", seconds,
                               lambda: window_rect(self.display, STUDY_LIST_TITLE), 0.005)
        return poll("the patient in the study list", seconds,
                    lambda: self.glyph(PATIENT_ICON), 0.005)

    def open_first_series(self, patient, seconds):
        """Clicks the patient's row, then double-clicks its first series."""
        px, py = patient
        click(self.display, px + TEXT_AFTER_ICON, py)
        sx, sy = poll("the series in the study list", seconds,
                      lambda: self.glyph(SERIES_ICON), 0.005)
        click(self.display, sx + TEXT_AFTER_ICON, sy, count=2)

    def wait_image(self, reference, tolerance, seconds, interval=0.01):
        """Waits for reference (grey) on the screen, its corners aside; its top-left corner."""
        mask = corner_free_mask(reference.shape)
        return poll("the first image equal to the reference", seconds,
                    lambda: find_subimage(self._take(), reference, mask, tolerance), interval)[0]

    def close_main_window(self):
        x, y, w, _ = poll("the main window", 5, lambda: window_rect(self.display, MAIN_TITLE))
        click(self.display, x + w - 12, y + 12)  # the caption's close button

    def visible_windows(self):
        """The ids of the visible windows."""
        return set(connection(self.display).windows())

    def shows_fit_mode(self):
        """Whether the toolbar's size-mode button shows the fit mode now."""
        fit = icon_pixels(os.path.join(RESOURCE_ICONS, "%d.ico" % SIZE_MODE_FIT_ICON))
        return bool(find_icon(self._take(), fit, 0, TOOLBAR_ROWS))

    def set_native_zoom(self, seconds):
        """Chooses zoom 1 as a user does: the size-mode button's drop-down arrow
        on the toolbar (its icon shows the fit mode), then the lower button of
        the palette it opens (the reset to the image's own size)."""
        fit = icon_pixels(os.path.join(RESOURCE_ICONS, "%d.ico" % SIZE_MODE_FIT_ICON))
        x, y = poll("the size-mode button", seconds,
                    lambda: (find_icon(self._take(), fit, 0, TOOLBAR_ROWS) or [None])[0], 0.05)
        before = self.visible_windows()
        click(self.display, x + fit[1].shape[1] + DROP_DOWN_ARROW, y + fit[1].shape[0] // 2)
        palette = poll("the size-mode palette", seconds,
                       lambda: (sorted(self.visible_windows() - before) or [None])[0], 0.05)
        rect = connection(self.display).window_rect(palette)
        if rect is None:
            raise Failure("the size-mode palette closed before its click")
        px, py, pw, ph = rect
        click(self.display, px + pw // 2, py + ph * 3 // 4)

    def save_shot(self, path):
        """The whole screen now (the last grab if the server is gone) into path."""
        try:
            self.shot = screenshot(self.display)
        except RuntimeError:
            pass
        if self.shot is not None:
            Image.fromarray(self.shot).save(path)


def icon_pixels(path):
    """An icon file's 16 x 16 picture: (RGB array, mask of its opaque pixels)."""
    icon = Image.open(path).convert("RGBA")
    pixels = np.array(icon)
    return pixels[:, :, :3], pixels[:, :, 3] >= 128


def find_icon(screen, icon, top=0, bottom=None):
    """Top-left corners (x, y) where the icon's opaque pixels appear exactly,
    searched between rows top and bottom."""
    rgb, mask = icon
    area = screen[top:bottom]
    h, w = mask.shape
    H, W = area.shape[:2]
    if H < h or W < w:
        return []
    ys, xs = np.nonzero(mask)
    cand = np.ones((H - h + 1, W - w + 1), dtype=bool)
    for y, x in zip(ys, xs):
        cand &= np.all(area[y:y + H - h + 1, x:x + W - w + 1] == rgb[y, x], axis=2)
        if not cand.any():
            return []
    return [(int(x), int(y) + top) for y, x in zip(*np.nonzero(cand))]
