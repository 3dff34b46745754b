"""The X screen as another client sees it: screenshots through xwd, input
through xdotool (XTest). Both come from the packages setup.sh installs."""
import os
import struct
import subprocess

import time

import numpy as np
from PIL import Image

STUDY_LIST_TITLE = "Selection Window"
MAIN_TITLE = "CD-ROM Viewer"
PATIENT_ICON = (0, 128, 128)  # the study list's patient glyph
SERIES_ICON = (0, 0, 128)  # the study list's series glyph
CAPTION_AND_TABS = 48  # pixels of the study-list window above its lists
TEXT_AFTER_ICON = 30  # from an icon's left edge to its row's text

# The toolbar's size-mode button: its icon in fit mode, the rows the
# toolbars take, and the drop-down arrow's distance from the icon.
RESOURCE_ICONS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "res", "QyMMres", "icons")
SIZE_MODE_FIT_ICON = 6513
TOOLBAR_ROWS = 140
DROP_DOWN_ARROW = 5
XWD_HEADER_FIELDS = 25  # 32-bit big-endian words before the window name


def screenshot(display):
    """The root window as an (height, width, 3) uint8 RGB array."""
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                          check=True, capture_output=True).stdout
    header = struct.unpack(">%dI" % XWD_HEADER_FIELDS, data[:4 * XWD_HEADER_FIELDS])
    (header_size, _version, _format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _map_entries, colors) = header[:20]
    if bits_per_pixel != 32 or depth != 24:
        raise RuntimeError("screen of depth %d at %d bits per pixel" % (depth, bits_per_pixel))
    start = header_size + colors * 12  # colormap entries follow the header
    rows = np.frombuffer(data, dtype="<u4" if byte_order == 0 else ">u4",
                         count=height * bytes_per_line // 4, offset=start)
    pixels = rows.reshape(height, bytes_per_line // 4)[:, :width]

    def channel(mask):
        shift = (mask & -mask).bit_length() - 1
        return ((pixels & mask) >> shift).astype(np.uint8)

    return np.dstack([channel(red_mask), channel(green_mask), channel(blue_mask)])


def xdotool(display, *args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True, capture_output=True,
                          text=True, env=dict(os.environ, DISPLAY=display)).stdout


def click(display, x, y, count=1):
    xdotool(display, "mousemove", "--sync", x, y)
    xdotool(display, "click", "--repeat", count, "--delay", 80, 1)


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
    """(x, y, width, height) of the first window whose name holds title, or None."""
    try:
        ids = xdotool(display, "search", "--onlyvisible", "--name", title).split()
    except subprocess.CalledProcessError:
        return None
    if not ids:
        return None
    out = xdotool(display, "getwindowgeometry", "--shell", ids[0])
    geometry = dict(line.split("=", 1) for line in out.split())
    return tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def icon_row(screen, rect, colour):
    """Left edge and vertical centre of the topmost glyph of that colour in
    the lists of the study-list window, or None."""
    x, y, w, h = rect
    top = y + CAPTION_AND_TABS
    area = screen[top:y + h, x:x + w]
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
    series rows, a series' first image, the main window's close button. The
    last screenshot taken stays in `shot` (for a failure's picture)."""

    def __init__(self, display):
        self.display = display
        self.shot = None
        self.study_list = None

    def _take(self):
        self.shot = screenshot(self.display)
        return self.shot

    def wait_patient(self, seconds):
        """Waits for the study list showing a patient; its row's glyph (x, y)."""
        self.study_list = poll("the study list window", seconds,
                               lambda: window_rect(self.display, STUDY_LIST_TITLE), 0.01)
        return poll("the patient in the study list", seconds,
                    lambda: icon_row(self._take(), self.study_list, PATIENT_ICON), 0.01)

    def open_first_series(self, patient, seconds):
        """Clicks the patient's row, then double-clicks its first series."""
        px, py = patient
        click(self.display, px + TEXT_AFTER_ICON, py)
        sx, sy = poll("the series in the study list", seconds,
                      lambda: icon_row(self._take(), self.study_list, SERIES_ICON), 0.01)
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
        """The ids of the visible top-level windows."""
        try:
            return set(xdotool(self.display, "search", "--onlyvisible", "--name", "").split())
        except subprocess.CalledProcessError:
            return set()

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
        out = xdotool(self.display, "getwindowgeometry", "--shell", palette)
        g = dict(line.split("=", 1) for line in out.split())
        px, py, pw, ph = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        click(self.display, px + pw // 2, py + ph * 3 // 4)

    def save_shot(self, path):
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
