"""The toolbar pictograms: one drawing function per picture, in one style
(dark outlines, white paper, one blue accent with its light tint, greys for
image content), on a 16 x 15 canvas whose background is the toolbars' mask
colour. PICTURES maps each command's symbolic id (the toolbars' name
tables) to its function; make_pictures.py draws and writes them.

Pictures are drawn in the 16 x 15 grid's coordinates; at scale 2 (the big
32 x 30 pictures) the primitives draw lines, curves and fills at the finer
resolution, with strokes twice as thick."""
import math

W, H = 16, 15
MASK = (192, 192, 192)
INK = (24, 24, 24)
PAPER = (255, 255, 255)
ACCENT = (0, 96, 200)
TINT = (160, 196, 240)
DARK = (72, 72, 72)
MID = (140, 140, 140)
LIGHT = (224, 224, 224)


# The scale the primitives draw at: grid units to pixels.
K = 1


def canvas(w=W, h=H):
    return [[MASK] * w for _ in range(h)]


# --- primitives -------------------------------------------------------------------------


def pixel(p, x, y, c):
    """One pixel of the canvas, in its own coordinates."""
    if 0 <= y < len(p) and 0 <= x < len(p[0]):
        p[y][x] = c


def put(p, x, y, c):
    """One grid cell: K x K pixels."""
    x, y = int(round(x)) * K, int(round(y)) * K
    for j in range(K):
        for i in range(K):
            pixel(p, x + i, y + j, c)


def fine(v):
    """A grid coordinate's pixel, the cell's first."""
    return int(round(v * K))


def line(p, x0, y0, x1, y1, c=INK, width=1):
    """A straight line, both ends included; width 2 thickens it to the right
    of steep lines and below flat ones."""
    x0, y0, x1, y1 = (fine(round(v)) for v in (x0, y0, x1, y1))
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    steep = -dy > dx
    while True:
        for j in range(K):  # the pen: K x K pixels, or wider
            for i in range(K * width if steep else K):
                pixel(p, x0 + i, y0 + j, c)
            if not steep:
                for i in range(K, K * width):
                    for jj in range(K):
                        pixel(p, x0 + jj, y0 + i, c)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def polyline(p, points, c=INK, width=1):
    for a, b in zip(points, points[1:]):
        line(p, *a, *b, c, width)


def rect(p, x0, y0, x1, y1, outline=INK, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            c = outline if edge and outline else fill
            if c:
                put(p, x, y, c)


def dashed_rect(p, x0, y0, x1, y1, c=INK):
    for x in range(x0, x1 + 1):
        if (x - x0) % 2 == 0:
            put(p, x, y0, c)
            put(p, x, y1, c)
    for y in range(y0, y1 + 1):
        if (y - y0) % 2 == 0:
            put(p, x0, y, c)
            put(p, x1, y, c)


def ellipse(p, x0, y0, x1, y1, outline=INK, fill=None):
    """The ellipse in the box (x0, y0)-(x1, y1): its pixels on the border
    take the outline, the others the fill."""
    x0, y0, x1, y1 = x0 * K, y0 * K, (x1 + 1) * K - 1, (y1 + 1) * K - 1
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    rx, ry = (x1 - x0) / 2 + 0.5, (y1 - y0) / 2 + 0.5

    def inside(x, y):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0

    near = [(a * d, b * d) for d in range(1, K + 1) for a, b in ((1, 0), (-1, 0), (0, 1), (0, -1))]
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if not inside(x, y):
                continue
            edge = not all(inside(x + a, y + b) for a, b in near)
            c = outline if edge and outline else fill
            if c:
                pixel(p, x, y, c)


def polygon(p, points, fill=None, outline=INK):
    """A closed polygon: pixels whose centres lie inside take the fill, the
    edges the outline."""
    if fill:
        n = len(points)
        for py in range(len(p)):
            for px in range(len(p[0])):
                # the pixel's centre in grid coordinates
                x, y = (px + 0.5) / K - 0.5, (py + 0.5) / K - 0.5
                inside = False
                for i in range(n):
                    (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                    if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                        inside = not inside
                if inside:
                    pixel(p, px, py, fill)
    if outline:
        polyline(p, list(points) + [points[0]], outline)


def head(p, tip_x, tip_y, dx, dy, c=INK, size=3):
    """A filled arrow head whose tip is at (tip_x, tip_y), pointing along
    (dx, dy)."""
    n = math.hypot(dx, dy) or 1
    ux, uy = dx / n, dy / n
    bx, by = tip_x - ux * size, tip_y - uy * size
    half = size * 0.75
    polygon(p, [(tip_x, tip_y), (bx - uy * half, by + ux * half), (bx + uy * half, by - ux * half)],
            c, c)


def arrow(p, x0, y0, x1, y1, c=INK, size=3, both=False, width=1):
    line(p, x0, y0, x1, y1, c, width)
    head(p, x1, y1, x1 - x0, y1 - y0, c, size)
    if both:
        head(p, x0, y0, x0 - x1, y0 - y1, c, size)


def arc(p, cx, cy, r, a0, a1, c=INK, width=1):
    """An arc of the circle round (cx, cy), from angle a0 to a1 in degrees,
    counter-clockwise on the screen."""
    steps = max(8, int(abs(a1 - a0) * r * K / 20))
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        for w in range(width * K):
            rr = r - w / K
            x, y = fine(cx + rr * math.cos(a)), fine(cy - rr * math.sin(a))
            for j in range(K):
                for k in range(K):
                    pixel(p, x + k, y + j, c)


def turn_arrow(p, cx, cy, r, a0, a1, c=INK):
    """An arc ending in an arrow head, turning from a0 to a1."""
    arc(p, cx, cy, r, a0, a1, c)
    a = math.radians(a1)
    sign = 1 if a1 > a0 else -1
    ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
    dx, dy = -math.sin(a) * sign, -math.cos(a) * sign
    head(p, ex + dx * 1.5, ey + dy * 1.5, dx, dy, c, 3)


# A 3 x 5 font for the few texts the pictures carry.
FONT = {
    "1": ["010", "110", "010", "010", "111"],
    "2": ["110", "001", "010", "100", "111"],
    ":": ["000", "010", "000", "010", "000"],
    "A": ["010", "101", "111", "101", "101"],
    "M": ["101", "111", "111", "101", "101"],
    "P": ["110", "101", "110", "100", "100"],
    "R": ["110", "101", "110", "101", "101"],
    "D": ["110", "101", "101", "101", "110"],
    "C": ["011", "100", "100", "100", "011"],
    "F": ["111", "100", "110", "100", "100"],
    "+": ["000", "010", "111", "010", "000"],
    "-": ["000", "000", "111", "000", "000"],
    ">": ["100", "010", "001", "010", "100"],
    "_": ["000", "000", "000", "000", "111"],
}


def text(p, x, y, s, c=INK):
    for ch in s:
        for j, row in enumerate(FONT[ch]):
            for i, bit in enumerate(row):
                if bit == "1":
                    put(p, x + i, y + j, c)
        x += 4


# --- shared motifs ----------------------------------------------------------------------


def image(p, x0, y0, x1, y1):
    """A medical image: dark, a lighter body in it."""
    rect(p, x0, y0, x1, y1, INK, DARK)
    ellipse(p, x0 + 2, y0 + 2, x1 - 2, y1 - 2, None, MID)


def page(p, x0, y0, x1, y1, fill=PAPER):
    """A sheet with its top right corner folded."""
    polygon(p, [(x0, y0), (x1 - 3, y0), (x1, y0 + 3), (x1, y1), (x0, y1)], fill, INK)
    polyline(p, [(x1 - 3, y0), (x1 - 3, y0 + 3), (x1, y0 + 3)])


def window(p, x0, y0, x1, y1, title=ACCENT, fill=PAPER):
    rect(p, x0, y0, x1, y1, INK, fill)
    rect(p, x0 + 1, y0 + 1, x1 - 1, y0 + 2, title, title)


def grid(p, cols, rows, x0=1, y0=1, x1=14, y1=13, fill=PAPER):
    rect(p, x0, y0, x1, y1, INK, fill)
    for i in range(1, cols):
        x = x0 + (x1 - x0) * i // cols
        line(p, x, y0, x, y1)
    for j in range(1, rows):
        y = y0 + (y1 - y0) * j // rows
        line(p, x0, y, x1, y)


def contrast(p, x0, y0, x1, y1):
    """The window/level sign: a disc, its left half dark."""
    ellipse(p, x0, y0, x1, y1, INK, PAPER)
    cx = (x0 + x1) // 2
    for y in range(y0 * K, (y1 + 1) * K):
        for x in range(x0 * K, (cx + 1) * K):
            if p[y][x] == PAPER:
                p[y][x] = INK


def sheets(p, x0, y0, n=3, size=8, step=2, fill=PAPER):
    for k in reversed(range(n)):
        rect(p, x0 + step * k, y0 + step * k, x0 + step * k + size, y0 + step * k + size, INK,
             fill)


def magnifier(p, x0, y0, r, fill=TINT):
    ellipse(p, x0, y0, x0 + 2 * r, y0 + 2 * r, INK, fill)
    hx, hy = x0 + 2 * r, y0 + 2 * r
    line(p, hx - 1, hy - 1, hx + 3, hy + 3, INK, 2)


def ruler(p, x0, y0, x1, y1):
    """A ruler along a slant from (x0, y0) to (x1, y1), ticks on its edge."""
    polygon(p, [(x0, y0), (x1, y1), (x1 + 2, y1 + 2), (x0 + 2, y0 + 2)], TINT, INK)
    n = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(2, n, 2):
        t = i / n
        put(p, x0 + (x1 - x0) * t + 1, y0 + (y1 - y0) * t + 1, INK)


def pencil(p, x0, y0, x1, y1):
    """A pencil from its tip (x0, y0) to its end (x1, y1)."""
    line(p, x0 + 1, y0 - 1, x1, y1 - 1, ACCENT)
    line(p, x0 + 1, y0, x1, y1, ACCENT)
    line(p, x0 + 2, y0 - 2, x1 + 1, y1 - 2, INK)
    line(p, x0 + 1, y0 + 1, x1 + 1, y1 + 1, INK)
    put(p, x0, y0, INK)


def pointer(p, x, y, fill=PAPER):
    """The mouse pointer, its tip at (x, y)."""
    polygon(p, [(x, y), (x, y + 9), (x + 2, y + 7), (x + 4, y + 11), (x + 5, y + 10),
                (x + 3, y + 6), (x + 6, y + 6)], fill, INK)


def triangle_shape(p, x0, y0, x1, y1, fill=None):
    polygon(p, [(x0, y1), (x1, y1), (x0, y0)], fill, INK)


def stepper(p, x, forward, count):
    """Chevrons pointing forward or back."""
    for k in range(count):
        base = x + 4 * k
        if forward:
            polyline(p, [(base, 3), (base + 4, 7), (base, 11)], INK, 2)
        else:
            polyline(p, [(base + 4, 3), (base, 7), (base + 4, 11)], INK, 2)


def cross(p, x0, y0, x1, y1, c=INK):
    line(p, x0, y0, x1, y1, c, 2)
    line(p, x0, y1, x1, y0, c, 2)


def bars(p, heights, x0=2, base=13):
    line(p, 1, base + 1, 14, base + 1)
    for i, h in enumerate(heights):
        rect(p, x0 + 2 * i, base - h + 1, x0 + 2 * i, base, ACCENT, ACCENT)


# --- the pictures: standard toolbar -----------------------------------------------------


def close_all(p):
    window(p, 1, 1, 10, 8)
    window(p, 4, 4, 13, 11)
    cross(p, 9, 8, 14, 13)


def study_list(p):
    rect(p, 1, 1, 14, 13, INK, PAPER)
    rect(p, 2, 2, 13, 3, ACCENT, ACCENT)
    for y in (5, 7, 9, 11):
        line(p, 3, y, 12, y, MID)
    line(p, 6, 4, 6, 12, INK)


def scan_media(p):
    ellipse(p, 1, 0, 14, 13, INK, LIGHT)
    arc(p, 7.5, 6.5, 4.5, 100, 170, ACCENT, 2)
    ellipse(p, 6, 5, 9, 8, INK, MASK)


def worklist(p):
    rect(p, 2, 2, 13, 14, INK, PAPER)
    rect(p, 5, 0, 10, 3, INK, MID)
    for y in (6, 9, 12):
        polyline(p, [(4, y - 1), (5, y), (7, y - 2)], ACCENT)
        line(p, 9, y - 1, 12, y - 1, MID)


def open_file(p):
    polygon(p, [(1, 3), (5, 3), (6, 4), (12, 4), (12, 6), (1, 6)], PAPER, INK)
    polygon(p, [(1, 13), (3, 6), (15, 6), (12, 13)], ACCENT, INK)
    line(p, 1, 3, 1, 13)


def dicom_console(p):
    rect(p, 0, 1, 15, 13, INK, INK)
    rect(p, 1, 2, 14, 3, ACCENT, ACCENT)
    text(p, 2, 6, ">_", PAPER)


def scanner(p):
    polygon(p, [(1, 4), (12, 1), (13, 3), (2, 6)], LIGHT, INK)
    rect(p, 1, 7, 14, 12, INK, MID)
    line(p, 2, 8, 13, 8, ACCENT)
    line(p, 2, 9, 13, 9, TINT)
    put(p, 12, 11, ACCENT)


def mirror(p):
    """Mirrors the picture left to right: the other hand of a pair."""
    for row in p:
        row.reverse()


def over_arrow(p, cy, c=ACCENT):
    """A clockwise arrow over the top, from the left to its head on the
    right pointing down."""
    arc(p, 7.5, cy, 5.5, 0, 180, c, 2)
    polygon(p, [(10, cy), (15, cy), (12.5, cy + 3)], c, c)


def undo_arrow(p, x0, y0, c=ACCENT):
    """The undo sign: a hook whose head points left, its top left at
    (x0, y0)."""
    polygon(p, [(x0, y0 + 2), (x0 + 3, y0), (x0 + 3, y0 + 4)], c, c)
    line(p, x0 + 3, y0 + 2, x0 + 6, y0 + 2, c, 2)
    arc(p, x0 + 6, y0 + 5, 3, -90, 90, c, 2)
    line(p, x0 + 3, y0 + 8, x0 + 6, y0 + 8, c, 2)


def rotate_image(p, clockwise):
    image(p, 3, 7, 10, 14)
    over_arrow(p, 7)
    if not clockwise:
        mirror(p)


def rotate_right(p):
    rotate_image(p, True)


def rotate_left(p):
    rotate_image(p, False)


def flip_image(p, left_right):
    rect(p, 0, 0, 15, 14, INK, DARK)
    if left_right:
        polygon(p, [(6, 3), (6, 11), (2, 11)], LIGHT, LIGHT)
        polygon(p, [(9, 3), (9, 11), (13, 11)], ACCENT, ACCENT)
        for y in range(1, 14, 2):
            put(p, 7, y, PAPER)
            put(p, 8, y, PAPER)
    else:
        polygon(p, [(2, 6), (13, 6), (2, 2)], LIGHT, LIGHT)
        polygon(p, [(2, 8), (13, 8), (2, 12)], ACCENT, ACCENT)
        for x in range(1, 15, 2):
            put(p, x, 7, PAPER)


def flip_left_right(p):
    flip_image(p, True)


def flip_top_bottom(p):
    flip_image(p, False)


def reset_orientation(p):
    rect(p, 5, 2, 14, 13, INK, DARK)
    text(p, 8, 5, "F", PAPER)
    undo_arrow(p, 0, 0)


def full_range(p):
    rect(p, 1, 4, 14, 10, INK, None)
    for x in range(2, 14):
        g = int(255 * (x - 2) / 11)
        line(p, x, 5, x, 9, (g, g, g))
    line(p, 0, 2, 0, 12, ACCENT, 1)
    line(p, 15, 2, 15, 12, ACCENT, 1)
    arrow(p, 4, 12, 0, 12, ACCENT, 2)
    arrow(p, 11, 12, 15, 12, ACCENT, 2)


def dicom_window(p):
    page(p, 1, 0, 13, 14, PAPER)
    contrast(p, 3, 4, 10, 11)


def inverse(p):
    rect(p, 1, 2, 7, 12, INK, PAPER)
    ellipse(p, 2, 5, 6, 9, INK, INK)
    rect(p, 8, 2, 14, 12, INK, INK)
    ellipse(p, 9, 5, 13, 9, PAPER, PAPER)


def size_mode(p):
    rect(p, 1, 1, 14, 13, INK, PAPER)
    image(p, 4, 4, 11, 10)
    arrow(p, 12, 7, 14, 7, ACCENT, 2)
    arrow(p, 3, 7, 1, 7, ACCENT, 2)


def scale_one(p):
    rect(p, 0, 2, 15, 12, INK, PAPER)
    text(p, 3, 5, "1", ACCENT)
    text(p, 6, 5, ":", INK)
    text(p, 9, 5, "1", ACCENT)


def tile(p):
    window(p, 0, 0, 7, 6)
    window(p, 8, 0, 15, 6)
    window(p, 0, 8, 7, 14)
    window(p, 8, 8, 15, 14)


def spread_screens(p):
    for x0 in (0, 8):
        rect(p, x0, 2, x0 + 7, 9, INK, ACCENT)
        line(p, x0 + 3, 10, x0 + 4, 10)
        line(p, x0 + 2, 11, x0 + 5, 11)
    arrow(p, 4, 13, 11, 13, INK, 2, both=True)


def magnify(p):
    image(p, 0, 0, 11, 11)
    magnifier(p, 4, 3, 4, TINT)


def show_all_images(p):
    for (x, y) in ((1, 1), (8, 1), (1, 8), (8, 8)):
        image(p, x, y, x + 6, y + 5)
    rect(p, 6, 6, 9, 8, ACCENT, ACCENT)


def synchronize(p):
    image(p, 0, 2, 5, 9)
    image(p, 10, 2, 15, 9)
    arrow(p, 6, 6, 9, 6, ACCENT, 2, both=True)
    line(p, 2, 11, 13, 11, ACCENT)
    line(p, 2, 10, 2, 12, ACCENT)
    line(p, 13, 10, 13, 12, ACCENT)


def light_box(p):
    rect(p, 0, 1, 15, 12, INK, PAPER)
    for x in (2, 6, 10):
        for y in (3, 7):
            rect(p, x, y, x + 3, y + 3, DARK, MID)
    line(p, 3, 13, 3, 14)
    line(p, 12, 13, 12, 14)


def two_stacks(p):
    sheets(p, 0, 1, 3, 5, 2)
    sheets(p, 9, 1, 3, 5, 2)


def clone_slices(p):
    two_stacks(p)
    line(p, 7, 12, 8, 12, ACCENT)
    line(p, 5, 10, 10, 10, ACCENT)
    line(p, 5, 12, 10, 12, ACCENT)


def sync_slices_auto(p):
    two_stacks(p)
    arrow(p, 6, 5, 10, 5, ACCENT, 2, both=True)
    text(p, 6, 9, "A", ACCENT)


def reference_lines(p, rows):
    image(p, 1, 1, 14, 13)
    for y in rows:
        line(p, 1, y, 14, y, ACCENT)


def reference_line(p):
    reference_lines(p, [7])


def reference_bounds(p):
    reference_lines(p, [3, 11])


def reference_all(p):
    reference_lines(p, [3, 5, 7, 9, 11])


def annotate(p):
    rect(p, 1, 6, 8, 13, INK, None)
    ellipse(p, 5, 1, 11, 7, ACCENT, None)
    pencil(p, 7, 12, 14, 5)


def report(p):
    page(p, 1, 0, 12, 14)
    for y in (4, 6, 8, 10):
        line(p, 3, y, 9, y, MID)
    text(p, 10, 9, "+", ACCENT)
    line(p, 12, 11, 12, 11, ACCENT)


def compose_page(p):
    page(p, 1, 0, 14, 14)
    for (x, y) in ((3, 4), (8, 4), (3, 9), (8, 9)):
        rect(p, x, y, x + 3, y + 3, DARK, MID)


def reverse_sort(p):
    arrow(p, 4, 13, 4, 1, INK, 3)
    arrow(p, 11, 1, 11, 13, ACCENT, 3)


def separate_windows(p):
    grid(p, 2, 2, 0, 0, 15, 14)
    rect(p, 1, 1, 7, 6, None, INK)
    rect(p, 8, 1, 14, 6, None, MID)
    rect(p, 1, 8, 7, 13, None, LIGHT)
    rect(p, 8, 8, 14, 13, None, DARK)
    contrast(p, 5, 4, 10, 9)


def separate_geometry(p):
    grid(p, 2, 2, 0, 0, 15, 14)
    ellipse(p, 2, 2, 5, 5, ACCENT, TINT)
    ellipse(p, 8, 1, 14, 6, ACCENT, TINT)
    ellipse(p, 3, 10, 4, 11, ACCENT, TINT)
    ellipse(p, 9, 8, 13, 12, ACCENT, TINT)


def reset_image(p):
    image(p, 4, 3, 15, 14)
    undo_arrow(p, 0, 0)


def previous_study(p):
    polygon(p, [(5, 2), (9, 2), (10, 3), (15, 3), (15, 13), (5, 13)], PAPER, INK)
    head(p, 0, 8, -1, 0, ACCENT, 5)
    line(p, 3, 8, 8, 8, ACCENT, 2)


def next_study(p):
    polygon(p, [(0, 2), (4, 2), (5, 3), (10, 3), (10, 13), (0, 13)], PAPER, INK)
    line(p, 7, 8, 11, 8, ACCENT, 2)
    head(p, 15, 8, 1, 0, ACCENT, 5)


def save_as(p):
    rect(p, 1, 1, 14, 14, INK, ACCENT)
    rect(p, 4, 1, 11, 6, INK, PAPER)
    rect(p, 9, 2, 10, 5, None, INK)
    rect(p, 3, 9, 12, 14, INK, LIGHT)


def snapshot(p):
    rect(p, 0, 4, 15, 13, INK, DARK)
    rect(p, 4, 2, 9, 4, INK, DARK)
    ellipse(p, 4, 5, 11, 12, INK, ACCENT)
    ellipse(p, 6, 7, 9, 10, None, TINT)
    rect(p, 12, 6, 13, 7, None, PAPER)


def printer(p):
    rect(p, 3, 0, 12, 5, INK, PAPER)
    rect(p, 0, 5, 15, 11, INK, MID)
    rect(p, 3, 9, 12, 14, INK, PAPER)
    line(p, 5, 11, 10, 11, MID)
    put(p, 13, 7, ACCENT)


def print_preview(p):
    page(p, 0, 0, 10, 14)
    for y in (4, 6, 8):
        line(p, 2, y, 7, y, MID)
    magnifier(p, 5, 6, 3, TINT)


def fit_window(p):
    rect(p, 0, 0, 15, 14, INK, PAPER)
    image(p, 5, 5, 10, 9)
    for dx, dy, x, y in ((-1, -1, 2, 2), (1, -1, 13, 2), (-1, 1, 2, 12), (1, 1, 13, 12)):
        head(p, x, y, dx, dy, ACCENT, 3)
        line(p, x - 2 * dx, y - 2 * dy, x - 3 * dx, y - 3 * dy, ACCENT)


def original_size(p):
    rect(p, 0, 0, 15, 14, INK, PAPER)
    for y in range(3):
        for x in range(3):
            c = (DARK, MID, LIGHT)[(x + y) % 3]
            rect(p, 2 + 4 * x, 2 + 4 * y, 5 + 4 * x, 5 + 4 * y, None, c)
    rect(p, 1, 1, 14, 13, ACCENT, None)


# --- drawing toolbar ---------------------------------------------------------------------


def select_objects(p):
    pointer(p, 4, 1)
    dashed_rect(p, 0, 0, 15, 14, ACCENT)


def annotate_all(p):
    sheets(p, 1, 1, 3, 9, 2)
    ellipse(p, 7, 7, 12, 12, ACCENT, None)


def point(p):
    line(p, 7, 1, 7, 13)
    line(p, 1, 7, 13, 7)
    ellipse(p, 5, 5, 9, 9, ACCENT, ACCENT)


def draw_line(p):
    line(p, 2, 12, 13, 2, INK, 2)
    rect(p, 1, 11, 3, 13, ACCENT, ACCENT)
    rect(p, 12, 1, 14, 3, ACCENT, ACCENT)


def draw_arrow(p):
    arrow(p, 2, 13, 13, 2, INK, 5, width=2)


def draw_polyline(p):
    pts = [(1, 12), (5, 3), (9, 10), (14, 2)]
    polyline(p, pts, INK, 2)
    for x, y in pts:
        rect(p, x - 1, y - 1, x + 1, y + 1, ACCENT, ACCENT)


def freeline(p):
    pts = [(1 + i, 7 - 4 * math.sin(i / 2.2)) for i in range(14)]
    polyline(p, [(round(x), round(y) + 1) for x, y in pts], INK, 2)
    put(p, 14, 12, ACCENT)


def draw_rectangle(p):
    rect(p, 1, 3, 14, 12, INK, TINT)


def draw_ellipse(p):
    ellipse(p, 1, 2, 14, 12, INK, TINT)


def draw_polygon(p):
    polygon(p, [(7, 1), (14, 6), (11, 13), (3, 13), (1, 6)], TINT, INK)


def draw_freehand(p):
    pts = []
    for i in range(24):
        a = 2 * math.pi * i / 24
        r = 5.5 + 1.5 * math.sin(3 * a)
        pts.append((round(7.5 + r * math.cos(a)), round(7 + r * 0.9 * math.sin(a))))
    polygon(p, pts, TINT, INK)


def big_a(p, x0, y0, h, c=INK):
    """A capital A, h pixels high, its top at (x0, y0)."""
    half = h // 2
    line(p, x0, y0, x0 - half, y0 + h - 1, c, 2)
    line(p, x0, y0, x0 + half, y0 + h - 1, c, 2)
    line(p, x0 - half // 2, y0 + h * 2 // 3, x0 + half // 2, y0 + h * 2 // 3, c)


def draw_text(p):
    big_a(p, 7, 1, 13, INK)
    line(p, 1, 14, 14, 14, ACCENT)


def eraser(p):
    polygon(p, [(1, 10), (8, 3), (14, 7), (7, 14)], PAPER, INK)
    polygon(p, [(1, 10), (4, 7), (10, 11), (7, 14)], ACCENT, INK)


def colour(p):
    for i, c in enumerate((ACCENT, (200, 40, 40), (40, 160, 40), (230, 190, 0))):
        x, y = 1 + 7 * (i % 2), 1 + 7 * (i // 2)
        rect(p, x, y, x + 5, y + 5, INK, c)


def group(p):
    dashed_rect(p, 0, 0, 15, 14, ACCENT)
    rect(p, 2, 2, 7, 7, INK, TINT)
    ellipse(p, 7, 6, 13, 12, INK, TINT)


def ungroup(p):
    dashed_rect(p, 0, 0, 7, 7, ACCENT)
    rect(p, 2, 2, 5, 5, INK, TINT)
    dashed_rect(p, 7, 6, 15, 14, ACCENT)
    ellipse(p, 9, 8, 13, 12, INK, TINT)


def to_front(p):
    rect(p, 1, 1, 9, 9, INK, PAPER)
    rect(p, 5, 5, 14, 13, INK, ACCENT)


def to_back(p):
    rect(p, 5, 5, 14, 13, INK, ACCENT)
    rect(p, 1, 1, 9, 9, INK, PAPER)


def mirror_shapes(p, left_right):
    if left_right:
        triangle_shape(p, 1, 3, 5, 11, TINT)
        polygon(p, [(14, 11), (10, 11), (14, 3)], None, INK)
        for y in range(1, 14, 2):
            put(p, 7, y, ACCENT)
        arrow(p, 5, 1, 10, 1, ACCENT, 2, both=True)
    else:
        triangle_shape(p, 3, 1, 11, 5, TINT)
        polygon(p, [(3, 8), (11, 8), (3, 12)], None, INK)
        for x in range(1, 15, 2):
            put(p, x, 7, ACCENT)


def mirror_shapes_left_right(p):
    mirror_shapes(p, True)


def mirror_shapes_top_bottom(p):
    mirror_shapes(p, False)


def rotate_shapes(p, clockwise):
    triangle_shape(p, 3, 7, 10, 14, TINT)
    over_arrow(p, 7, INK)
    if not clockwise:
        mirror(p)


def rotate_shapes_left(p):
    rotate_shapes(p, False)


def rotate_shapes_right(p):
    rotate_shapes(p, True)


def cut(p):
    ellipse(p, 1, 9, 5, 13, INK, None)
    ellipse(p, 10, 9, 14, 13, INK, None)
    line(p, 5, 9, 11, 1, INK)
    line(p, 10, 9, 4, 1, INK)
    put(p, 7, 6, ACCENT)


def copy(p):
    page(p, 1, 0, 9, 10)
    page(p, 6, 4, 14, 14)
    for y in (8, 10, 12):
        line(p, 8, y, 11, y, ACCENT)


def paste(p):
    rect(p, 1, 2, 11, 14, INK, (190, 150, 90))
    rect(p, 4, 0, 8, 3, INK, MID)
    page(p, 6, 6, 14, 14)
    for y in (10, 12):
        line(p, 8, y, 12, y, ACCENT)


def line_width(p):
    line(p, 1, 2, 14, 2, INK)
    rect(p, 1, 5, 14, 6, None, INK)
    rect(p, 1, 9, 14, 12, None, ACCENT)


def arrow_style(p):
    line(p, 1, 3, 14, 3, INK)
    arrow(p, 1, 7, 14, 7, INK, 3)
    arrow(p, 1, 11, 14, 11, ACCENT, 3, both=True)


def text_size(p):
    big_a(p, 3, 7, 7, INK)
    big_a(p, 10, 1, 13, ACCENT)


def trash(p):
    rect(p, 2, 3, 13, 4, INK, MID)
    rect(p, 6, 1, 9, 3, INK, None)
    polygon(p, [(3, 5), (12, 5), (11, 14), (4, 14)], PAPER, INK)
    for x in (6, 8, 10):
        line(p, x - (1 if x == 6 else 0), 7, x - (1 if x == 6 else 0), 12, ACCENT)


# --- processing toolbar ------------------------------------------------------------------


def window_level_bar(p):
    contrast(p, 3, 0, 12, 9)
    line(p, 1, 12, 14, 12)
    rect(p, 9, 10, 10, 14, INK, ACCENT)


def contrast_region(p):
    image(p, 0, 0, 15, 14)
    dashed_rect(p, 3, 3, 12, 11, ACCENT)
    contrast(p, 5, 4, 10, 9)


def reload(p):
    arc(p, 7.5, 7, 5.5, 30, 180, ACCENT, 2)
    polygon(p, [(10, 5), (15, 5), (12.5, 2)], ACCENT, ACCENT)
    arc(p, 7.5, 7, 5.5, 210, 360, INK, 2)
    polygon(p, [(0, 9), (5, 9), (2.5, 12)], INK, INK)


def filter_kernel(p):
    grid(p, 3, 3, 1, 1, 14, 13)
    rect(p, 6, 6, 9, 8, None, ACCENT)


def edge_enhance(p):
    rect(p, 1, 1, 14, 13, INK, None)
    rect(p, 2, 2, 7, 12, None, DARK)
    rect(p, 8, 2, 13, 12, None, LIGHT)
    line(p, 7, 2, 7, 12, INK)
    line(p, 8, 2, 8, 12, PAPER)
    polyline(p, [(1, 14), (6, 14), (7, 13), (8, 14), (14, 14)], ACCENT)


def equalise(p):
    bars(p, [6, 6, 6, 6, 6, 6])
    arrow(p, 1, 3, 14, 3, ACCENT, 2, both=True)


def mask(p, inside):
    rect(p, 0, 0, 15, 14, INK, PAPER if inside else INK)
    ellipse(p, 3, 3, 12, 11, ACCENT if inside else ACCENT, INK if inside else PAPER)


def mask_inside(p):
    mask(p, True)


def mask_outside(p):
    mask(p, False)


def statistics(p):
    polyline(p, [(12, 2), (3, 2), (8, 7), (3, 12), (12, 12)], INK, 2)
    put(p, 12, 3, INK)
    put(p, 12, 11, INK)
    line(p, 14, 1, 14, 13, ACCENT)


def histogram(p):
    bars(p, [2, 5, 9, 11, 6, 3])


def time_activity(p):
    line(p, 1, 0, 1, 13)
    line(p, 1, 13, 15, 13)
    polyline(p, [(2, 12), (4, 6), (6, 3), (8, 5), (11, 9), (14, 10)], ACCENT, 2)


def measure_length(p):
    ruler(p, 1, 10, 11, 0)
    arrow(p, 5, 13, 14, 4, INK, 2, both=True)


def measure_polyline(p):
    polyline(p, [(1, 9), (5, 2), (9, 8), (14, 1)], INK, 2)
    rect(p, 1, 11, 14, 14, INK, TINT)
    for x in range(3, 14, 2):
        put(p, x, 12, INK)


def parallel_lines(p):
    line(p, 0, 9, 9, 0, INK, 2)
    line(p, 6, 14, 15, 5, INK, 2)
    arrow(p, 5, 5, 10, 10, ACCENT, 2, both=True)


def measure_angle(p):
    line(p, 2, 12, 14, 12, INK, 2)
    line(p, 2, 12, 11, 1, INK, 2)
    arc(p, 2, 12, 6, 5, 45, ACCENT, 2)


def line_and_angle(p):
    line(p, 1, 4, 14, 4, INK, 2)
    line(p, 3, 13, 12, 7, INK, 2)
    line(p, 6, 4, 6, 13, ACCENT)
    arc(p, 6, 11, 3, 0, 90, ACCENT)


def pixel_value(p):
    line(p, 4, 0, 4, 8)
    line(p, 0, 4, 8, 4)
    ellipse(p, 2, 2, 6, 6, ACCENT, None)
    rect(p, 6, 8, 15, 14, INK, PAPER)
    text(p, 7, 9, "12", ACCENT)


def region_statistics(p):
    ellipse(p, 0, 1, 15, 14, ACCENT, TINT)
    rect(p, 4, 8, 5, 11, None, INK)
    rect(p, 7, 5, 8, 11, None, INK)
    rect(p, 10, 7, 11, 11, None, INK)


def profile(p):
    line(p, 1, 13, 14, 13, ACCENT, 1)
    rect(p, 0, 12, 1, 14, None, ACCENT)
    rect(p, 14, 12, 15, 14, None, ACCENT)
    polyline(p, [(1, 10), (3, 9), (5, 4), (6, 2), (8, 6), (10, 8), (12, 3), (14, 9)], INK, 2)


def calibrate(p):
    rect(p, 0, 8, 15, 13, INK, TINT)
    for x in range(2, 15, 2):
        line(p, x, 9, x, 10 if x % 4 else 11, INK)
    line(p, 1, 2, 1, 6, ACCENT)
    line(p, 14, 2, 14, 6, ACCENT)
    arrow(p, 2, 4, 13, 4, ACCENT, 2, both=True)


# --- mosaic toolbar ---------------------------------------------------------------------


def previous_image(p):
    stepper(p, 5, False, 1)


def next_image(p):
    stepper(p, 6, True, 1)


def previous_page(p):
    stepper(p, 2, False, 2)
    line(p, 1, 3, 1, 11, INK)


def next_page(p):
    stepper(p, 5, True, 2)
    line(p, 14, 3, 14, 11, INK)


def layout(cols, rows):
    def draw(p):
        grid(p, cols, rows, 0, 0, 15, 14)
        rect(p, 1, 1, 15 // cols - 1 if cols > 1 else 14, 14 // rows - 1 if rows > 1 else 13, None,
             TINT)
    return draw


def more_tiles(p):
    grid(p, 2, 2, 0, 0, 10, 10)
    rect(p, 9, 9, 15, 14, INK, PAPER)
    text(p, 10, 9, "+", ACCENT)
    line(p, 12, 10, 12, 13, ACCENT)
    line(p, 10, 11, 14, 11, ACCENT)


def fewer_tiles(p):
    grid(p, 2, 2, 0, 0, 10, 10)
    rect(p, 9, 9, 15, 14, INK, PAPER)
    line(p, 10, 11, 14, 11, ACCENT)
    line(p, 10, 12, 14, 12, ACCENT)


def cine_back(p):
    polygon(p, [(12, 2), (12, 12), (3, 7)], ACCENT, INK)
    line(p, 2, 2, 2, 12, INK, 2)


def cine_pause(p):
    rect(p, 3, 2, 6, 12, INK, ACCENT)
    rect(p, 9, 2, 12, 12, INK, ACCENT)


def cine_stop(p):
    rect(p, 3, 2, 12, 11, INK, ACCENT)


def cine_play(p):
    polygon(p, [(3, 2), (3, 12), (12, 7)], ACCENT, INK)
    line(p, 13, 2, 13, 12, INK, 2)


def cine_bounce(p):
    polygon(p, [(7, 1), (7, 7), (1, 4)], ACCENT, INK)
    polygon(p, [(8, 7), (8, 13), (14, 10)], ACCENT, INK)
    line(p, 7, 4, 14, 4, INK)
    line(p, 1, 10, 8, 10, INK)


def custom_layout(p):
    grid(p, 4, 4, 0, 0, 15, 14)
    rect(p, 1, 1, 7, 6, None, ACCENT)
    pointer(p, 7, 5, PAPER)


# --- mouse toolbar ----------------------------------------------------------------------


def mouse_window_level(p):
    contrast(p, 0, 0, 10, 10)
    pointer(p, 8, 3)


def mouse_roaming(p):
    arrow(p, 7, 7, 7, 0, INK, 3)
    arrow(p, 7, 7, 7, 14, INK, 3)
    arrow(p, 7, 7, 0, 7, INK, 3)
    arrow(p, 7, 7, 14, 7, INK, 3)
    ellipse(p, 6, 6, 8, 8, ACCENT, ACCENT)


def mouse_zoom(p):
    magnifier(p, 0, 0, 5, PAPER)
    line(p, 3, 5, 7, 5, ACCENT, 2)
    line(p, 5, 3, 5, 7, ACCENT, 2)


def mouse_stack(p):
    sheets(p, 0, 0, 3, 8, 3)
    arrow(p, 13, 7, 13, 0, ACCENT, 2)
    arrow(p, 13, 7, 13, 14, ACCENT, 2)


def mouse_drag(p):
    dashed_rect(p, 0, 0, 8, 7, INK)
    rect(p, 6, 6, 13, 13, INK, TINT)
    pointer(p, 9, 4)


# --- advanced toolbar -------------------------------------------------------------------


def cube(p):
    polygon(p, [(1, 5), (5, 1), (14, 1), (14, 10), (10, 14), (1, 14)], PAPER, INK)
    polyline(p, [(1, 5), (10, 5), (14, 1)])
    line(p, 10, 5, 10, 14)


def orthogonal_views(p):
    cube(p)
    line(p, 5, 5, 5, 14, ACCENT)
    line(p, 1, 10, 10, 10, ACCENT)
    line(p, 10, 10, 14, 6, ACCENT)


def mpr_mip(p):
    cube(p)
    polygon(p, [(2, 12), (9, 6), (13, 2), (13, 5), (9, 10)], TINT, ACCENT)


def fusion(p):
    ellipse(p, 0, 2, 9, 11, INK, LIGHT)
    ellipse(p, 6, 2, 15, 11, INK, None)
    for y in range(len(p)):
        for x in range(len(p[0])):
            gx, gy = (x + 0.5) / K - 0.5, (y + 0.5) / K - 0.5
            if (gx - 10.5) ** 2 + (gy - 6.5) ** 2 < 20 and p[y][x] == LIGHT:
                p[y][x] = ACCENT
    line(p, 3, 13, 12, 13, ACCENT)


# Every toolbar command by its symbolic id (the toolbars' name tables).
PICTURES = {
    # standard
    "ID_CLOSESELECTION": close_all,
    "ID_OPENSELECTION": study_list,
    "ID_MM_OPEN_CD_DICOMDIR": scan_media,
    "ID_WORKLIST": worklist,
    "ID_FILE_OPEN": open_file,
    "ID_MM_SHOW_DICOM_CONSOLE": dicom_console,
    "ID_RUVIRIVER": scanner,
    "ID_ROTATE_90": rotate_right,
    "ID_ROTATE_270": rotate_left,
    # The names of the two flips are the wrong way round: 38071 mirrors
    # left to right, 38072 top to bottom.
    "ID_FLIP_HORIZONTAL": flip_top_bottom,
    "ID_FLIP_VERTICAL": flip_left_right,
    "ID_FLIP_ROTATE_RESET": reset_orientation,
    "ID_RESETWL": full_range,
    "ID_RESETWLTODC": dicom_window,
    "ID_INVERSE_VIDEO": inverse,
    "ID_MM_FIT": size_mode,
    "ID_SCALEONE": scale_one,
    "ID_MM_TILE": tile,
    "ID_SPREAD_AND_SYNCHRO": spread_screens,
    "ID_MAGNIFIER": magnify,
    "ID_FULLSCREEN": show_all_images,
    "ID_SYNCHRO": synchronize,
    "ID_SYNC_NEGATO": light_box,
    "ID_SYNC_CLONE_SLICES": clone_slices,
    "ID_REFERENCELINES_SHOW": reference_line,
    "ID_REFERENCELINES_BOUNDS": reference_bounds,
    "ID_GRAPHICTOOLS": annotate,
    "ID_QY_REPORT_NEW": report,
    "ID_REFERENCELINES_ALLRANGE": reference_all,
    "ID_SYNC_SLICES_AUTO": sync_slices_auto,
    "ID_FILE_COMPOSEPAGE": compose_page,
    "ID_INVERT_STACK": reverse_sort,
    "ID_CNT_BY_FRAME": separate_windows,
    "ID_DISP_BY_FRAME": separate_geometry,
    "ID_RESET_VIEW": reset_image,
    "ID_DISPLAYPREVIOUS": previous_study,
    "ID_DISPLAYNEXT": next_study,
    "ID_FILE_SAVE_AS": save_as,
    "ID_FILE_SCREENCAPTURE": snapshot,
    "ID_FILE_PRINT": printer,
    "ID_FILE_PRINT_PREVIEW": print_preview,
    "ID_MM_FIT_AUTO": fit_window,
    "ID_MM_FIT_ORIGINAL": original_size,
    # drawing
    "ID_GRSELECT_OBJ": select_objects,
    "ID_GRSERIES_IMAGE": annotate_all,
    "ID_GRPOINT": point,
    "ID_GRLINE": draw_line,
    "ID_GRARROW": draw_arrow,
    "ID_GRPOLYLINE": draw_polyline,
    "ID_GRFREELINE": freeline,
    "ID_GRRECTANGLE": draw_rectangle,
    "ID_GRELLIPSE": draw_ellipse,
    "ID_GRPOLYGONE": draw_polygon,
    "ID_GRFREEHAND": draw_freehand,
    "ID_GRTEXT": draw_text,
    "ID_GRERASER": eraser,
    "ID_GRCHGCOLOR": colour,
    "ID_GRGROUP": group,
    "ID_GRUNGROUP": ungroup,
    "ID_GRFOREGROUND": to_front,
    "ID_GRBACKGROUND": to_back,
    "ID_GRVERTICALMIRROR": mirror_shapes_left_right,
    "ID_GRHORIZONTALMIRROR": mirror_shapes_top_bottom,
    "ID_GRLEFTROTATE": rotate_shapes_left,
    "ID_GRRIGHTROTATE": rotate_shapes_right,
    "ID_EDIT_CUT": cut,
    "ID_EDIT_COPY": copy,
    "ID_EDIT_PASTE": paste,
    "ID_GRCHGWIDTH": line_width,
    "ID_GRCHGORIENTATION": arrow_style,
    "ID_GRCHGTEXTSIZE": text_size,
    "ID_GRERASERALL": trash,
    # processing
    "ID_VIEW_CONTRAST_BAR": window_level_bar,
    "ID_CONTRAST_ROI": contrast_region,
    "ID_RELOAD": reload,
    "ID_FILTERCONV": filter_kernel,
    "ID_EDGE_ENHANCE": edge_enhance,
    "ID_HISTOEQUAL": equalise,
    "ID_MASKING_AND": mask_inside,
    "ID_MASKING_NAND": mask_outside,
    "ID_MESSTATS": statistics,
    "ID_MESHISTO": histogram,
    "ID_MESTAC": time_activity,
    "ID_MESLINE": measure_length,
    "ID_MESMULTILINE": measure_polyline,
    "ID_MESRATE": parallel_lines,
    "ID_MESANGLE": measure_angle,
    "ID_MESADVANGLE": line_and_angle,
    "ID_MESPOINT": pixel_value,
    "ID_MESROIMAXAVG": region_statistics,
    "ID_MESPROFILE": profile,
    "ID_MESCALIBRATION": calibrate,
    # mosaic (layouts are columns x rows)
    "ID_BACKWARD": previous_image,
    "ID_FORWARD": next_image,
    "ID_PAGEBACKWARD": previous_page,
    "ID_PAGEFORWARD": next_page,
    "ID_MOSAIC1_1": layout(1, 1),
    "ID_MOSAIC2_1": layout(2, 1),
    "ID_MOSAIC2_2": layout(2, 2),
    "ID_MOSAIC1_4": layout(1, 4),
    "ID_MOSAIC2_4": layout(2, 4),
    "ID_MOSAIC3_4": layout(3, 4),
    "ID_MOSAIC4_4": layout(4, 4),
    "ID_MOSAIC1_2": layout(1, 2),
    "ID_MOSAICINCREASE": more_tiles,
    "ID_MOSAICDECREASE": fewer_tiles,
    "ID_CINELOOP_DECR_SPEED": cine_back,
    "ID_CINELOOP_PAUSE": cine_pause,
    "ID_CINELOOP_STOP": cine_stop,
    "ID_CINELOOP_INCR_SPEED": cine_play,
    "ID_CINESHUFFLE": cine_bounce,
    "ID_MOSAICCUSTOM": custom_layout,
    # mouse
    "ID_LBUTTON_DWL": mouse_window_level,
    "ID_LBUTTON_ROAM": mouse_roaming,
    "ID_LBUTTON_ZOOM": mouse_zoom,
    "ID_LBUTTON_STACK": mouse_stack,
    "ID_LBUTTON_DRAG": mouse_drag,
    # advanced
    "ID_MM_ORTHOVIEW": orthogonal_views,
    "ID_MM_MPRMIP": mpr_mip,
    "ID_MM_FUSION": fusion,
}


def draw(name, scale=1):
    """The command's picture, at scale 1 (16 x 15) or 2 (32 x 30)."""
    global K
    K = scale
    try:
        p = canvas(W * scale, H * scale)
        PICTURES[name](p)
    finally:
        K = 1
    return p


# --- the 16 x 16 icons the frame swaps onto its buttons ---------------------------------


def screens(p):
    for x0 in (0, 8):
        rect(p, x0, 3, x0 + 7, 10, INK, TINT)
        line(p, x0 + 2, 12, x0 + 5, 12)
        put(p, x0 + 3, 11, INK)
        put(p, x0 + 4, 11, INK)


def automatic_layout(p):
    tile_windows(2, 2)(p)
    rect(p, 4, 3, 12, 11, INK, PAPER)
    text(p, 7, 5, "A", ACCENT)


def custom_tiles(p):
    tile_windows(3, 3)(p)
    pointer(p, 8, 4)


def zoom_explicit(p):
    """The size mode of a zoom of one's own: the image larger than its tile."""
    rect(p, 0, 0, 15, 14, ACCENT, DARK)
    ellipse(p, -6, 2, 21, 24, None, MID)
    rect(p, 0, 0, 15, 14, ACCENT, None)
    magnifier(p, 3, 3, 3, PAPER)


def zoom_fit(p):
    """The size mode fit: the image fills its tile."""
    rect(p, 0, 0, 15, 14, ACCENT, DARK)
    ellipse(p, 2, 1, 13, 13, None, MID)


def zoom_native(p):
    """The size mode of the image's own size: smaller than its tile, pixel
    for pixel."""
    rect(p, 0, 0, 15, 14, ACCENT, PAPER)
    image(p, 4, 4, 11, 10)


def tile_windows(cols, rows):
    """The series windows tiled in cols x rows: small windows with captions."""
    def draw(p):
        for i in range(cols):
            for j in range(rows):
                x0, x1 = 16 * i // cols, 16 * (i + 1) // cols - 1
                y0, y1 = 15 * j // rows, 15 * (j + 1) // rows - 1
                rect(p, x0, y0, x1, y1, INK, PAPER)
                caption = 2 if y1 - y0 >= 6 else 1
                rect(p, x0 + 1, y0 + 1, x1 - 1, y0 + caption, None, ACCENT)
    return draw


def line_icon(width):
    def draw(p):
        rect(p, 1, 8 - width // 2, 14, 8 - width // 2 + width - 1, None, INK)
    return draw


def arrow_icon(filled):
    def draw(p):
        if filled:
            arrow(p, 2, 13, 13, 2, INK, 5, width=2)
        else:
            line(p, 2, 13, 13, 2, INK, 2)
            polyline(p, [(8, 2), (13, 2), (13, 7)], INK, 2)
    return draw


def text_icon(height):
    def draw(p):
        big_a(p, 7, 14 - height, height, INK)
    return draw


def study_step(forward, slideshow):
    def draw(p):
        if slideshow:  # the slideshow steps: media-style skips
            polygon(p, [(3, 3), (3, 12), (11, 7.5)], ACCENT, INK)
            line(p, 12, 3, 12, 12, INK, 2)
        else:
            next_study(p)
        if not forward:
            mirror(p)
    return draw


ICONS = {
    "IDI_MM_TILE_AUTO": automatic_layout,
    "IDI_MM_TILE_1X1": tile_windows(1, 1),
    "IDI_MM_TILE_1X2": tile_windows(1, 2),
    "IDI_MM_TILE_1X3": tile_windows(1, 3),
    "IDI_MM_TILE_2X1": tile_windows(2, 1),
    "IDI_MM_TILE_3X1": tile_windows(3, 1),
    "IDI_MM_TILE_CUSTOM": custom_tiles,
    "IDI_MM_TILE_SCREENS": screens,
    "IDI_MM_ZOOM_RESET": zoom_native,
    "IDI_MM_ZOOM_EXPLICIT": zoom_explicit,
    "IDI_MM_ZOOM_FIT": zoom_fit,
    "IDI_MM_LINE_1": line_icon(1),
    "IDI_MM_LINE_2": line_icon(2),
    "IDI_MM_LINE_3": line_icon(4),
    "IDI_MM_ARROW_OPEN": arrow_icon(False),
    "IDI_MM_ARROW_FILLED": arrow_icon(True),
    "IDI_MM_TEXT_SMALL": text_icon(7),
    "IDI_MM_TEXT_MEDIUM": text_icon(10),
    "IDI_MM_TEXT_LARGE": text_icon(14),
    # The study navigation's icons, slideshow off and on.
    "IDI_STUDY_PREVIOUS": study_step(False, False),
    "IDI_STUDY_NEXT": study_step(True, False),
    "IDI_SLIDESHOW_PREVIOUS": study_step(False, True),
    "IDI_SLIDESHOW_NEXT": study_step(True, True),
}


def draw_icon(name):
    p = canvas(16, 16)
    ICONS[name](p)
    return p
