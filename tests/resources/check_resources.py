#!/usr/bin/env python3
"""Checks the resource sources (res/**/*.rsrc) as a newcomer meets them:

- words: every command of a menu or a toolbar has a string "prompt\\ntooltip"
  with both parts, and where it has a menu item, its tooltip reads as that
  item (without mnemonic, key and dots), so a button and its menu item agree;
- pictures: every toolbar button has a picture in its toolbar's bitmap, not
  an empty one, and two different commands never share a picture (pixel
  hash), at any size.

Usage: check_resources.py <source root>. Exits 1 naming every fault."""
import glob
import hashlib
import os
import re
import struct
import sys

# Items the menus always drop before they show (placeholders of commands
# that connections of this system never offer), with no words of their own.
DROPPED = {
    35009, 35010, 35030, 35067, 35131,  # patient commands A to E
    35011, 35031, 35052, 35080, 35082, 35125,  # study commands
    35032, 35126, 35044, 35127, 35054, 35128,  # series, image and report commands
}
DROPPED |= set(range(35084, 35095)) | set(range(35095, 35099))  # the status popups


class Sources:
    def __init__(self, root):
        self.root = root
        self.names = {}
        self.strings = {}  # id -> [(text, file)]
        self.menu_items = {}  # id -> [(text, file)]
        self.bitmaps = {}  # (bundle, id) -> path
        self.toolbars = []  # (bundle, id, w, h, [commands or None], file)
        self.unread = []  # lines the checks cannot read
        files = sorted(glob.glob(os.path.join(root, "res", "**", "*.rsrc"), recursive=True))
        files.append(os.path.join(root, "platform", "mfc", "afxres.rsrc"))
        for path in files:
            self.read(path)

    def header(self, path):
        define = r"^\s*#define\s+(\w+)\s+(\d+|0x[0-9a-fA-F]+)\b"
        for m in re.finditer(define, open(path).read(), re.M):
            self.names.setdefault(m.group(1), int(m.group(2), 0))

    def value(self, token):
        token = token.strip()
        if re.fullmatch(r"\d+|0x[0-9a-fA-F]+", token):
            return int(token, 0)
        if token not in self.names:
            raise KeyError("unknown name %s" % token)
        return self.names[token]

    def read(self, path):
        text = open(path, encoding="utf-8").read()
        text = re.sub(r'#[^\n"]*$', "", text, flags=re.M)  # comments outside texts
        bundle = os.path.relpath(os.path.dirname(path), self.root)
        rel = os.path.relpath(path, self.root)
        for inc in re.findall(r'^include\s+"([^"]+\.h)"', text, re.M):
            here = os.path.dirname(path)
            for candidate in (os.path.join(self.root, inc), os.path.join(here, inc)):
                if os.path.exists(candidate):
                    self.header(candidate)
        for name, val in re.findall(r"^define\s+(\w+)\s+(\w+)", text, re.M):
            self.names[name] = self.value(val)
        quoted = r'"((?:[^"\\]|\\.)*)"'
        for block in re.finditer(r"^strings\s*\{(.*?)^\}", text, re.S | re.M):
            for m in re.finditer(r"^\s*(\w+)\s+" + quoted, block.group(1), re.M):
                self.strings.setdefault(self.value(m.group(1)), []).append((m.group(2), rel))
        for line in re.findall(r"^\s*item\b.*$", text, re.M):
            m = re.fullmatch(r"\s*item\s+" + quoted + r"\s+(\w+)(\s+\w+)*\s*", line)
            if not m:
                self.unread.append("%s: a menu item unread: %s" % (rel, line.strip()))
                continue
            self.menu_items.setdefault(self.value(m.group(2)), []).append((m.group(1), rel))
        for m in re.finditer(r'^bitmap\s+(\w+)\s+"([^"]+)"', text, re.M):
            self.bitmaps[(bundle, self.value(m.group(1)))] = os.path.join(os.path.dirname(path),
                                                                         m.group(2))
        toolbar = r"^toolbar\s+(\w+)\s+(\d+)\s*,\s*(\d+)\s*\{(.*?)\}"
        for m in re.finditer(toolbar, text, re.S | re.M):
            buttons = []
            for line in m.group(4).split("\n"):
                words = line.split()
                if words[:1] == ["button"]:
                    buttons.append(self.value(words[1]))
                elif words[:1] == ["separator"]:
                    buttons.append(None)
            self.toolbars.append((bundle, self.value(m.group(1)), int(m.group(2)), int(m.group(3)),
                                  buttons, rel))


def menu_words(text):
    """A menu item's text as a tooltip reads: no mnemonic, key or dots."""
    text = text.split("\\t")[0].replace("&&", "\0").replace("&", "").replace("\0", "&")
    return text[:-3] if text.endswith("...") else text


def check_words(src, faults):
    commands = set(src.menu_items)
    for _, _, _, _, buttons, _ in src.toolbars:
        commands |= {b for b in buttons if b}
    for command in sorted(commands - DROPPED):
        found = src.strings.get(command)
        if not found:
            faults.append("command %d has no prompt and tooltip" % command)
            continue
        for text, where in found:
            prompt, _, tip = text.partition("\\n")
            if not prompt.strip() or not tip.strip():
                faults.append("command %d in %s lacks a prompt or a tooltip: \"%s\"" %
                              (command, where, text))
                continue
            for item, menu_file in src.menu_items.get(command, []):
                if menu_words(item) != tip.split("\\n")[0]:
                    faults.append("command %d: menu item \"%s\" (%s) and tooltip \"%s\" (%s) "
                                  "differ" %
                                  (command, item, menu_file, tip, where))


def read_bmp(path):
    """Rows of (r, g, b), top row first, of a 24- or 32-bit BMP."""
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits not in (24, 32):
        raise ValueError("%s: %d bits per pixel" % (path, bits))
    size = bits // 8
    stride = (width * size + 3) & ~3
    rows = []
    for y in range(abs(height)):
        at = offset + stride * (abs(height) - 1 - y if height > 0 else y)
        rows.append([tuple(reversed(data[at + x * size:at + x * size + 3])) for x in range(width)])
    return rows


def check_pictures(src, faults):
    owner = {}  # (w, h, hash) -> command
    for bundle, res, w, h, buttons, where in src.toolbars:
        path = src.bitmaps.get((bundle, res))
        if not path:
            faults.append("toolbar %d (%s) has no bitmap" % (res, where))
            continue
        pixels = read_bmp(path)
        commands = [b for b in buttons if b]
        if len(pixels) != h or len(pixels[0]) < w * len(commands):
            faults.append("toolbar %d: bitmap %s is too small" % (res, path))
            continue
        for n, command in enumerate(commands):
            picture = tuple(tuple(row[n * w:(n + 1) * w]) for row in pixels)
            if len({px for row in picture for px in row}) < 2:
                faults.append("toolbar %d: command %d has an empty picture" % (res, command))
            key = (w, h, hashlib.sha1(repr(picture).encode()).hexdigest())
            other = owner.setdefault(key, command)
            if other != command:
                faults.append("toolbar %d: commands %d and %d share a picture" %
                              (res, other, command))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    src = Sources(os.path.abspath(root))
    faults = list(src.unread)
    check_words(src, faults)
    check_pictures(src, faults)
    for fault in faults:
        print(fault)
    commands = {b for t in src.toolbars for b in t[4] if b} | set(src.menu_items)
    print("%d commands, %d toolbars: %d faults" % (len(commands), len(src.toolbars), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
