"""The X screen as another client sees it: screenshots through xwd, input
through xdotool (XTest). Both come from the packages setup.sh installs."""
import os
import struct
import subprocess

import numpy as np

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
