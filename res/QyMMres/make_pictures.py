#!/usr/bin/env python3
"""Draws the main frame's pictures and writes its toolbar resources:

- toolbars/<id>.bmp: the six toolbars' images, 16 x 15 (normal) and 32 x 30
  (big, drawn at that resolution), one per button of the toolbar's name
  table (ui/QyUItoolbarNames.cpp), drawn by pictograms.py on light grey (the
  toolbars' mask colour), 24 bits per pixel; it stops when a command has no
  picture or two commands' pictures are alike;
- bitmaps/6002.bmp and 6006.bmp: the drawing-colour button's source picture,
  normal and big (the frame paints the chosen colour into its corner);
- icons/<id>.ico: the 16 x 16 icons the frame swaps onto buttons (tile
  layouts, size modes, line widths, arrow styles, text sizes, study
  navigation), the series windows' icons (129 to 131) and, in
  ../program/icons/app.ico, the program's icon;
- toolbars.rsrc: the toolbar resources listing those buttons.

Run it in this folder; the files are committed."""
import hashlib
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "MMres"))
from make_menu_icons import box, frame  # noqa: E402
import pictograms  # noqa: E402
MASK = (192, 192, 192)
BLACK, GREY, WHITE = (0, 0, 0), (96, 96, 96), (255, 255, 255)
BLUE, NAVY, GREEN, RED, YELLOW = (0, 90, 200), (0, 0, 128), (0, 140, 0), (200, 0, 0), (230, 190, 0)

# The toolbars' name tables (symbolic id and command, in button order) are
# read from the frame's source so that the pictures follow its buttons.
NAME_TABLES = os.path.join(HERE, "..", "..", "ui", "QyUItoolbarNames.cpp")
# (name table, normal resource, big resource)
TOOLBARS = [("standard", 154, 159), ("graphic", 152, 160), ("processing", 156, 162),
            ("mosaic", 155, 158), ("mouse", 163, 164), ("advanced", 165, 166)]


def name_tables():
    """{table: [(symbolic id, command), ...]} from the frame's source."""
    text = open(NAME_TABLES).read()
    tables = {}
    for m in re.finditer(r"QyUI(\w+)ToolbarNames\[\]\s*=\s*\{(.*?)\{nullptr", text, re.S):
        rows = re.findall(r'\{"(\w+)",\s*(\d+)\}', m.group(2))
        tables[m.group(1)] = [(name, int(command)) for name, command in rows]
    return tables


# The icons swapped onto buttons: tile layouts (38183), size modes (38159),
# line widths, arrow styles, text sizes and the study navigation (slideshow
# off, then on; 38196, 38197).
ICON_IDS = {"IDI_MM_TILE_AUTO": 6408, "IDI_MM_TILE_1X1": 6437, "IDI_MM_TILE_1X2": 6410,
            "IDI_MM_TILE_1X3": 6411, "IDI_MM_TILE_2X1": 6409, "IDI_MM_TILE_3X1": 6438,
            "IDI_MM_TILE_CUSTOM": 6435, "IDI_MM_TILE_SCREENS": 6412, "IDI_MM_ZOOM_RESET": 6499,
            "IDI_MM_ZOOM_EXPLICIT": 6501, "IDI_MM_ZOOM_FIT": 6513, "IDI_MM_LINE_1": 6460,
            "IDI_MM_LINE_2": 6458, "IDI_MM_LINE_3": 6456, "IDI_MM_ARROW_OPEN": 6473,
            "IDI_MM_ARROW_FILLED": 6475, "IDI_MM_TEXT_SMALL": 6467, "IDI_MM_TEXT_MEDIUM": 6465,
            "IDI_MM_TEXT_LARGE": 6463, "IDI_STUDY_PREVIOUS": 6716, "IDI_STUDY_NEXT": 6717,
            "IDI_SLIDESHOW_PREVIOUS": 6714, "IDI_SLIDESHOW_NEXT": 6713}


# The buttons those icons go onto: an icon may look like its own button's
# picture, never like another command's.
SWAPPED_ONTO = {6408: 38183, 6437: 38183, 6410: 38183, 6411: 38183, 6409: 38183, 6438: 38183,
                6435: 38183, 6412: 38183, 6499: 38159, 6501: 38159, 6513: 38159, 6716: 38196,
                6717: 38197, 6714: 38196, 6713: 38197}


def check_swapped_icons(icons, by_command):
    for number, command in SWAPPED_ONTO.items():
        top = icons[number][:15]
        for other, picture in by_command.items():
            if other != command and picture == top:
                sys.exit("icon %d (on %d) looks like %d's picture" % (number, command, other))


def pictures_by_command(tables, scale=1):
    """Every command's picture at the scale; stops when a command has none
    or two commands look alike."""
    pictures, seen = {}, {}
    for rows in tables.values():
        for name, command in rows:
            if name not in pictograms.PICTURES:
                sys.exit("no picture for %s (%d)" % (name, command))
            p = pictograms.draw(name, scale)
            key = hashlib.sha1(repr(p).encode()).hexdigest()
            if seen.setdefault(key, command) != command:
                sys.exit("%d and %d look alike" % (seen[key], command))
            pictures[command] = p
    return pictures


def canvas(w, h, fill=MASK):
    return [[fill] * w for _ in range(h)]


def scale(p, k):
    return [[p[y // k][x // k] for x in range(len(p[0]) * k)] for y in range(len(p) * k)]


def bmp(path, pixels):
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(h)):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y])
        rows += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54))
        f.write(header + rows)


def strip(pictures):
    h = len(pictures[0])
    return [sum((pic[y] for pic in pictures), []) for y in range(h)]


def ico(path, pixels):
    """A 16 x 16 icon: MASK pixels are transparent."""
    rows = b""
    for y in reversed(range(16)):
        rows += b"".join(bytes((b, g, r)) for (r, g, b) in
                         ((BLACK if px == MASK else px) for px in pixels[y]))
    mask = b""
    for y in reversed(range(16)):
        bits = 0
        for x in range(16):
            if pixels[y][x] == MASK:
                bits |= 0x8000 >> x
        mask += struct.pack(">H", bits) + b"\0\0"
    image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 24, 0, 0, 0, 0, 0, 0) + rows + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 24, len(image), 22))
        f.write(image)


def icon16():
    return canvas(16, 16)


def app_icon():
    p = icon16()
    frame(p, 0, 1, 15, 14, NAVY)
    box(p, 1, 2, 14, 3, BLUE)
    box(p, 1, 4, 14, 13, BLACK)
    for y in range(5, 13):
        for x in range(3, 13):
            if (x - 7.5) ** 2 + (y - 8.5) ** 2 <= 12:
                g = 255 - int(((x - 5) ** 2 + (y - 7) ** 2) * 9)
                p[y][x] = (max(60, g),) * 3
    return p


def series_icon(colour, waiting):
    """A series window: a caption over a black image area, with an image in
    it, or empty while it waits for pixels."""
    p = icon16()
    frame(p, 0, 1, 15, 14, colour)
    box(p, 1, 2, 14, 3, colour)
    box(p, 1, 4, 14, 13, BLACK)
    if not waiting:
        for y in range(6, 12):
            for x in range(4, 12):
                p[y][x] = (60 + (x + y) * 8,) * 3
    return p


def swatch(k):
    p = canvas(16 * k, 15 * k)
    # A pen over the corner where the frame paints the colour.
    for i in range(2 * k, 10 * k):
        for t in range(k + 1):
            p[min(15 * k - 1, 12 * k - i + t)][i] = GREY
    frame(p, 9 * k, 7 * k, 16 * k - 1, 15 * k - 1, BLACK)
    return p


def main():
    lines = ["# The main frame's toolbars: written by make_pictures.py with their images.", ""]
    tables = name_tables()
    by_command = pictures_by_command(tables)
    big_by_command = pictures_by_command(tables, 2)
    for table, normal, big in TOOLBARS:
        commands = [command for _, command in tables[table]]
        pictures = [by_command[c] for c in commands]
        bmp(os.path.join(HERE, "toolbars", "%d.bmp" % normal), strip(pictures))
        bmp(os.path.join(HERE, "toolbars", "%d.bmp" % big),
            strip([big_by_command[c] for c in commands]))
        for res, (w, h) in ((normal, (16, 15)), (big, (32, 30))):
            lines.append('bitmap %d "toolbars/%d.bmp"' % (res, res))
            lines.append("toolbar %d %d, %d {" % (res, w, h))
            lines += ["  button %d" % c for c in commands]
            lines += ["}", ""]
    with open(os.path.join(HERE, "toolbars.rsrc"), "w") as f:
        f.write("\n".join(lines))
    bmp(os.path.join(HERE, "bitmaps", "6002.bmp"), swatch(1))
    bmp(os.path.join(HERE, "bitmaps", "6006.bmp"), swatch(2))
    icons = {number: pictograms.draw_icon(name) for name, number in ICON_IDS.items()}
    check_swapped_icons(icons, by_command)
    icons.update({129: series_icon(BLUE, False), 130: series_icon(GREEN, False),
                  131: series_icon(GREY, True)})
    for number, pixels in icons.items():
        ico(os.path.join(HERE, "icons", "%d.ico" % number), pixels)
    ico(os.path.join(HERE, "..", "program", "icons", "app.ico"), app_icon())


if __name__ == "__main__":
    sys.exit(main())
