#!/usr/bin/python3
"""Resource compiler: turns the text resource sources of res/ into one resource
bundle, the file the platform's LoadLibrary opens for a resource library, or
into C++ source that embeds the bundle in a program or library.

Run: tools/rescomp.py -o OUT [-I DIR]... [--depfile FILE]
                      [--cpp SYMBOL] [--register-program] SOURCE...
  -o OUT              the bundle (or, with --cpp, the C++ source) to write
  -I DIR              a folder that include names are also looked up in
  --depfile FILE      a make-style list of every file read, for the build
  --cpp SYMBOL        write C++ defining SYMBOL (the bytes) and SYMBOL_size
  --register-program  with --cpp: the C++ also hands the bytes to the kernel
                      as the program's own resources when the program starts

The source language is described in res/README.md. Errors name the file and
line; nothing is written when there is one. Duplicate ids of one kind and
files that do not exist are errors.
"""
import argparse
import os
import re
import struct
import sys
import zlib

# --- bundle container (read back by platform/win/kernel/resbundle.cpp) -------
BUNDLE_MAGIC = b"QYRB"
BUNDLE_VERSION = 1
BUNDLE_HEADER_SIZE = 24
BUNDLE_ENTRY_SIZE = 12
BUNDLE_ALIGN = 4

# --- resource types -----------------------------------------------------------
RT_CURSOR = 1
RT_BITMAP = 2
RT_ICON = 3
RT_MENU = 4
RT_DIALOG = 5
RT_STRING = 6
RT_ACCELERATOR = 9
RT_GROUP_CURSOR = 12
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_TOOLBAR = 241
TYPE_NAMES = {
    RT_CURSOR: "cursor image", RT_BITMAP: "bitmap", RT_ICON: "icon image", RT_MENU: "menu",
    RT_DIALOG: "dialog", RT_STRING: "string", RT_ACCELERATOR: "accelerator table",
    RT_GROUP_CURSOR: "cursor", RT_GROUP_ICON: "icon", RT_VERSION: "version block",
    RT_TOOLBAR: "toolbar",
}

# --- layouts of our own kinds (decoded by platform/win/kernel/restemplate.cpp)
STRINGS_PER_BLOCK = 16
MENU_FORMAT_VERSION = 1
DIALOG_FORMAT_VERSION = 1
REF_ORDINAL = 0xFFFF  # a name-or-ordinal field holding an ordinal
MAX_TEXT_BYTES = 0xFFFE  # lengths are 16-bit; 0xFFFF marks an ordinal

MF_GRAYED = 0x0001
MF_DISABLED = 0x0002
MF_CHECKED = 0x0008
MF_POPUP = 0x0010
MF_MENUBARBREAK = 0x0020
MF_MENUBREAK = 0x0040
MF_END = 0x0080
MF_SEPARATOR = 0x0800
MF_HELP = 0x4000
MENU_FLAGS = {
    "grayed": MF_GRAYED, "disabled": MF_DISABLED, "checked": MF_CHECKED,
    "menubreak": MF_MENUBREAK, "menubarbreak": MF_MENUBARBREAK, "help": MF_HELP,
}
MENU_MAX_DEPTH = 16

WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000

# Accelerator entries keep the Windows layout: flags, key, command, padding.
FVIRTKEY = 0x01
FNOINVERT = 0x02
FSHIFT = 0x04
FCONTROL = 0x08
FALT = 0x10
ACCEL_LAST = 0x80
MODIFIERS = {"ctrl": FCONTROL, "control": FCONTROL, "shift": FSHIFT, "alt": FALT}
NAMED_KEYS = {
    "backspace": 0x08, "tab": 0x09, "enter": 0x0D, "return": 0x0D, "pause": 0x13,
    "escape": 0x1B, "esc": 0x1B, "space": 0x20, "pageup": 0x21, "prior": 0x21,
    "pagedown": 0x22, "next": 0x22, "end": 0x23, "home": 0x24, "left": 0x25, "up": 0x26,
    "right": 0x27, "down": 0x28, "insert": 0x2D, "delete": 0x2E, "help": 0x2F,
    "plus": 0xBB, "comma": 0xBC, "minus": 0xBD, "period": 0xBE, "multiply": 0x6A, "add": 0x6B, "subtract": 0x6D, "decimal": 0x6E, "divide": 0x6F,
}
for _i in range(10):
    NAMED_KEYS["numpad%d" % _i] = 0x60 + _i
for _i in range(1, 25):
    NAMED_KEYS["f%d" % _i] = 0x6F + _i

# Version blocks keep the Windows layout (UTF-16 keys, fixed file information).
VS_FFI_SIGNATURE = 0xFEEF04BD
VS_FFI_STRUCVERSION = 0x00010000
VS_VERSION_KEY = "VS_VERSION_INFO"
VERSION_BLOCK_ID = 1

TOOLBAR_VERSION = 1

BITMAPINFOHEADER_SIZES = (40, 108, 124)
BI_RGB = 0
BI_BITFIELDS = 3
ICO_TYPE_ICON = 1
ICO_TYPE_CURSOR = 2


class CompileError(Exception):
    pass


# --- tokens -------------------------------------------------------------------
class Token:
    __slots__ = ("kind", "value", "file", "line")

    def __init__(self, kind, value, file, line):
        self.kind = kind  # "name", "number", "string", "punct", "eof"
        self.value = value
        self.file = file
        self.line = line

    def where(self):
        return "%s:%d" % (self.file, self.line)


TOKEN_RE = re.compile(r"""
    (?P<space>[ \t\r]+) |
    (?P<newline>\n) |
    (?P<comment>\#[^\n]*) |
    (?P<number>0[xX][0-9A-Fa-f]+|[0-9]+)[uUlL]* |
    (?P<name>[A-Za-z_][A-Za-z0-9_]*) |
    (?P<string>"(?:[^"\\\n]|\\.)*") |
    (?P<punct>[{}(),|&+\-~])
""", re.VERBOSE)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "0": "\0"}


def unescape(body, file, line):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            e = body[i + 1]
            if e not in ESCAPES:
                raise CompileError("%s:%d: unknown escape \\%s" % (file, line, e))
            out.append(ESCAPES[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize(text, file):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise CompileError("%s:%d: unexpected character %r" % (file, line, text[pos]))
        kind = m.lastgroup
        if kind == "newline":
            line += 1
        elif kind == "number":
            tokens.append(Token("number", int(m.group("number"), 0), file, line))
        elif kind == "name":
            tokens.append(Token("name", m.group("name"), file, line))
        elif kind == "string":
            tokens.append(Token("string", unescape(m.group("string")[1:-1], file, line), file,
                                line))
        elif kind == "punct":
            tokens.append(Token("punct", m.group("punct"), file, line))
        pos = m.end()
    tokens.append(Token("eof", None, file, line))
    return tokens


# --- expressions over integer constants ---------------------------------------
class Expr:
    """Integer expressions: numbers, named constants, ( ), unary - and ~,
    binary + - & |, lowest to highest binding: | & + -."""

    # Deeper nesting is refused with a message rather than left to exhaust
    # Python's own recursion limit.
    MAX_DEPTH = 64

    def __init__(self, stream, constants):
        self.s = stream
        self.constants = constants
        self.depth = 0

    def parse(self):
        return self.parse_or()

    def parse_or(self):
        v = self.parse_and()
        while self.s.peek_punct("|"):
            self.s.next()
            v |= self.parse_and()
        return v

    def parse_and(self):
        v = self.parse_add()
        while self.s.peek_punct("&"):
            self.s.next()
            v &= self.parse_add()
        return v

    def parse_add(self):
        v = self.parse_unary()
        while self.s.peek_punct("+") or self.s.peek_punct("-"):
            op = self.s.next().value
            r = self.parse_unary()
            v = v + r if op == "+" else v - r
        return v

    def parse_unary(self):
        if self.depth >= Expr.MAX_DEPTH:
            raise CompileError("%s: expression nested deeper than %d levels"
                               % (self.s.peek().where(), Expr.MAX_DEPTH))
        self.depth += 1
        try:
            if self.s.peek_punct("-"):
                self.s.next()
                return -self.parse_unary()
            if self.s.peek_punct("~"):
                self.s.next()
                return ~self.parse_unary()
            return self.parse_primary()
        finally:
            self.depth -= 1

    def parse_primary(self):
        t = self.s.next()
        if t.kind == "number":
            return t.value
        if t.kind == "name":
            if t.value not in self.constants:
                raise CompileError("%s: unknown name %s" % (t.where(), t.value))
            return self.constants[t.value]
        if t.kind == "punct" and t.value == "(":
            v = self.parse_or()
            self.s.expect_punct(")")
            return v
        raise CompileError("%s: a number or a name was expected" % t.where())


class Stream:
    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0

    def peek(self):
        return self.tokens[self.pos]

    def next(self):
        t = self.tokens[self.pos]
        if t.kind != "eof":
            self.pos += 1
        return t

    def peek_punct(self, p):
        t = self.peek()
        return t.kind == "punct" and t.value == p

    def peek_word(self, w):
        t = self.peek()
        return t.kind == "name" and t.value == w

    def expect_punct(self, p):
        t = self.next()
        if t.kind != "punct" or t.value != p:
            raise CompileError("%s: '%s' was expected" % (t.where(), p))
        return t

    def expect_string(self):
        t = self.next()
        if t.kind != "string":
            raise CompileError("%s: a quoted text was expected" % t.where())
        return t.value


# --- C header constants -------------------------------------------------------
DEFINE_RE = re.compile(r"^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)(\s+(.*))?$")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CAST_RE = re.compile(r"\(\s*(?:unsigned\s+)?(?:int|long|short|char|WORD|DWORD|UINT|LONG|"
                     r"INT|BYTE|SHORT|USHORT|ULONG|int32_t|uint32_t|uint16_t|int16_t)\s*\)")


def strip_c_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


# --- images -------------------------------------------------------------------
def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def i32(b, o):
    return struct.unpack_from("<i", b, o)[0]


def dib_layout(dib, where, what, height_doubled=False):
    """Checks a packed DIB (header, colour table, pixels) and returns
    (width, height, bit count, header and table bytes, pixel bytes needed)."""
    if len(dib) < 40:
        raise CompileError("%s: %s: too short for a bitmap header" % (where, what))
    size = u32(dib, 0)
    if size not in BITMAPINFOHEADER_SIZES or size > len(dib):
        raise CompileError("%s: %s: unsupported bitmap header (%d bytes)" % (where, what, size))
    width = i32(dib, 4)
    height = i32(dib, 8)
    planes = u16(dib, 12)
    bits = u16(dib, 14)
    compression = u32(dib, 16)
    clr_used = u32(dib, 32)
    if width <= 0 or height == 0 or planes != 1 or bits not in (1, 4, 8, 16, 24, 32):
        raise CompileError("%s: %s: unsupported bitmap (%d x %d, %d bits)" %
                           (where, what, width, height, bits))
    if compression not in (BI_RGB, BI_BITFIELDS) or (compression == BI_BITFIELDS and
                                                     bits not in (16, 32)):
        raise CompileError("%s: %s: compressed bitmaps are not supported" % (where, what))
    if bits <= 8:
        colours = clr_used if clr_used else 1 << bits
        if colours > 1 << bits:
            raise CompileError("%s: %s: colour table larger than the depth allows" %
                               (where, what))
    else:
        colours = clr_used
    table = colours * 4
    if compression == BI_BITFIELDS and size == 40:
        table += 12
    rows = abs(height)
    if height_doubled:
        if height < 0 or height % 2:
            raise CompileError("%s: %s: an icon picture is bottom-up and twice as high" %
                               (where, what))
        rows = height // 2
    stride = ((width * bits + 31) // 32) * 4
    pixels = stride * rows
    if height_doubled:
        pixels += ((width + 31) // 32) * 4 * rows  # the AND mask
    return width, rows, bits, size + table, pixels


def read_file(path, where):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise CompileError("%s: cannot read %s: %s" % (where, path, e.strerror))


def bmp_to_dib(data, where, path):
    if len(data) < 14 or data[:2] != b"BM":
        raise CompileError("%s: %s is not a BMP file" % (where, path))
    dib = data[14:]
    _, _, _, head, pixels = dib_layout(dib, where, path)
    off = u32(data, 10)
    if off < 14 + head or off + pixels > len(data):
        raise CompileError("%s: %s: pixels outside the file" % (where, path))
    # Packed: the pixels follow the colour table directly.
    return dib[:head] + data[off:off + pixels]


def read_icon_file(data, where, path, kind):
    """Entries of an .ico (kind 1) or .cur (kind 2) file: a list of dicts."""
    if len(data) < 6 or u16(data, 0) != 0 or u16(data, 2) != kind:
        raise CompileError("%s: %s is not an %s file" %
                           (where, path, ".ico" if kind == ICO_TYPE_ICON else ".cur"))
    count = u16(data, 4)
    if count == 0 or 6 + 16 * count > len(data):
        raise CompileError("%s: %s: bad image directory" % (where, path))
    entries = []
    for i in range(count):
        o = 6 + 16 * i
        w, h, colours, _, a, b, nbytes, off = struct.unpack_from("<BBBBHHII", data, o)
        if off + nbytes > len(data) or nbytes == 0:
            raise CompileError("%s: %s: image %d lies outside the file" % (where, path, i))
        image = data[off:off + nbytes]
        if image[:4] == b"\x89PNG":
            raise CompileError("%s: %s: image %d is PNG-compressed; store it as a bitmap" %
                               (where, path, i))
        width, rows, bits, head, need = dib_layout(image, where, "%s image %d" % (path, i),
                                                    height_doubled=True)
        if head + need > len(image):
            raise CompileError("%s: %s: image %d is truncated" % (where, path, i))
        image = image[:head + need]
        if (w or 256) != width or (h or 256) != rows:
            raise CompileError("%s: %s: image %d: directory size differs from its bitmap" %
                               (where, path, i))
        entries.append({"width": width, "height": rows, "colours": colours, "bits": bits,
                        "planes": 1, "hotspot": (a, b), "image": image})
    return entries


# --- the compiler -------------------------------------------------------------
class Bundle:
    def __init__(self):
        self.resources = {}  # (type, id) -> bytes
        self.origins = {}  # (type, id) -> where it was defined
        self.strings = {}  # id -> (text, where)
        self.next_image_id = {RT_ICON: 1, RT_CURSOR: 1}

    def add(self, rtype, rid, data, where):
        check_id(rid, where)
        key = (rtype, rid)
        if key in self.resources:
            raise CompileError("%s: %s %d is already defined at %s" %
                               (where, TYPE_NAMES[rtype], rid, self.origins[key]))
        self.resources[key] = data
        self.origins[key] = where

    def image_id(self, rtype):
        rid = self.next_image_id[rtype]
        self.next_image_id[rtype] += 1
        return rid


def check_id(rid, where):
    if not 0 < rid <= 0xFFFF:
        raise CompileError("%s: id %d is outside 1..65535" % (where, rid))


def encode_text(s, where):
    b = s.encode("utf-8")
    if len(b) > MAX_TEXT_BYTES:
        raise CompileError("%s: text longer than %d bytes" % (where, MAX_TEXT_BYTES))
    return struct.pack("<H", len(b)) + b


def encode_ref(ref, where):
    """A name-or-ordinal field: an int is an ordinal, a str a name."""
    if isinstance(ref, int):
        if not 0 <= ref <= 0xFFFF:
            raise CompileError("%s: ordinal %d is outside 0..65535" % (where, ref))
        return struct.pack("<HH", REF_ORDINAL, ref)
    return encode_text(ref, where)


def utf16z(s):
    return (s + "\0").encode("utf-16-le")


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def version_node(key, value, vtype, children, value_length):
    """One block of a version resource: length, value length, type, key,
    the value and the children, each starting at a 32-bit boundary."""
    body = pad4(struct.pack("<HHH", 0, value_length, vtype) + utf16z(key))
    body += value
    for c in children:
        body = pad4(body) + c
    if len(body) > 0xFFFF:
        raise CompileError("version block %s is larger than 65535 bytes" % key)
    return struct.pack("<H", len(body)) + body[2:]


class Compiler:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.constants = {}
        self.read = []  # every file read, for the depfile
        self.headers_seen = set()
        self.sources_seen = set()
        self.bundle = Bundle()

    # --- files ---
    def resolve(self, name, base_dir, where):
        candidates = [os.path.join(base_dir, name)] + [os.path.join(d, name)
                                                       for d in self.include_dirs]
        for c in candidates:
            if os.path.isfile(c):
                return os.path.normpath(c)
        raise CompileError("%s: %s not found" % (where, name))

    def note_read(self, path):
        self.read.append(os.path.abspath(path))

    def read_once(self, path, seen, where):
        """The UTF-8 text of a file not read before; None when it was."""
        if path in seen:
            return None
        seen.add(path)
        self.note_read(path)
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except OSError as e:
            raise CompileError("%s: cannot read %s: %s" % (where, path, e.strerror))
        except UnicodeDecodeError:
            raise CompileError("%s: %s is not UTF-8 text" % (where, path))

    def compile_source(self, path, where=None):
        path = os.path.normpath(path)
        text = self.read_once(path, self.sources_seen, where or path)
        if text is None:
            return
        s = Stream(tokenize(text, path))
        base = os.path.dirname(path)
        while s.peek().kind != "eof":
            self.statement(s, base)

    def read_header(self, path, where):
        text = self.read_once(path, self.headers_seen, where)
        if text is None:
            return
        text = strip_c_comments(text).replace("\\\n", " ")
        for line in text.split("\n"):
            m = INCLUDE_RE.match(line)
            if m:
                try:
                    self.read_header(self.resolve(m.group(1), os.path.dirname(path), where),
                                     where)
                except CompileError:
                    pass  # headers the constants do not need (system ones) are skipped
                continue
            m = DEFINE_RE.match(line)
            if not m or not m.group(3):
                continue
            body = CAST_RE.sub(" ", m.group(3))
            try:
                toks = tokenize(body, path)
                st = Stream(toks)
                v = Expr(st, self.constants).parse()
                if st.peek().kind != "eof":
                    continue  # not a plain constant (a macro with arguments, a text)
            except CompileError:
                continue
            self.constants[m.group(1)] = v

    # --- statements ---
    def expr(self, s):
        return Expr(s, self.constants).parse()

    def expr_list(self, s, count):
        vals = [self.expr(s)]
        for _ in range(count - 1):
            s.expect_punct(",")
            vals.append(self.expr(s))
        return vals

    def statement(self, s, base):
        t = s.next()
        if t.kind != "name":
            raise CompileError("%s: a statement was expected" % t.where())
        w = t.where()
        kw = t.value
        if kw == "include":
            name = s.expect_string()
            path = self.resolve(name, base, w)
            if path.endswith(".h"):
                self.read_header(path, w)
            else:
                self.compile_source(path, w)
        elif kw == "define":
            n = s.next()
            if n.kind != "name":
                raise CompileError("%s: a name was expected" % n.where())
            if n.value in self.constants:
                raise CompileError("%s: %s is already defined" % (n.where(), n.value))
            self.constants[n.value] = self.expr(s)
        elif kw == "strings":
            self.string_table(s)
        elif kw == "bitmap":
            rid = self.expr(s)
            path = self.resolve(s.expect_string(), base, w)
            self.note_read(path)
            self.bundle.add(RT_BITMAP, rid, bmp_to_dib(read_file(path, w), w, path), w)
        elif kw == "icon":
            self.icon_group(s, base, w, ICO_TYPE_ICON)
        elif kw == "cursor":
            self.icon_group(s, base, w, ICO_TYPE_CURSOR)
        elif kw == "toolbar":
            self.toolbar(s, w)
        elif kw == "menu":
            rid = self.expr(s)
            s.expect_punct("{")
            out = struct.pack("<HH", MENU_FORMAT_VERSION, 0) + self.menu_items(s, 1)
            self.bundle.add(RT_MENU, rid, out, w)
        elif kw == "accelerators":
            self.accelerators(s, w)
        elif kw == "dialog":
            self.dialog(s, w)
        elif kw == "version":
            self.version(s, w)
        else:
            raise CompileError("%s: unknown statement %s" % (w, kw))

    def string_table(self, s):
        s.expect_punct("{")
        while not s.peek_punct("}"):
            w = s.peek().where()
            sid = self.expr(s)
            text = s.expect_string()
            if not 0 <= sid <= 0xFFFF:
                raise CompileError("%s: string id %d is outside 0..65535" % (w, sid))
            if sid in self.bundle.strings:
                raise CompileError("%s: string %d is already defined at %s" %
                                   (w, sid, self.bundle.strings[sid][1]))
            if text == "":
                raise CompileError("%s: string %d is empty (an empty string is a missing one)"
                                   % (w, sid))
            encode_text(text, w)
            self.bundle.strings[sid] = (text, w)
        s.next()

    def icon_group(self, s, base, w, kind):
        rid = self.expr(s)
        path = self.resolve(s.expect_string(), base, w)
        self.note_read(path)
        entries = read_icon_file(read_file(path, w), w, path, kind)
        group = struct.pack("<HHH", 0, kind, len(entries))
        if kind == ICO_TYPE_ICON:
            for e in entries:
                iid = self.bundle.image_id(RT_ICON)
                self.bundle.add(RT_ICON, iid, e["image"], w)
                group += struct.pack("<BBBBHHIH", e["width"] & 0xFF, e["height"] & 0xFF,
                                     e["colours"], 0, e["planes"], e["bits"], len(e["image"]),
                                     iid)
            self.bundle.add(RT_GROUP_ICON, rid, group, w)
        else:
            for e in entries:
                iid = self.bundle.image_id(RT_CURSOR)
                x, y = e["hotspot"]
                if x >= e["width"] or y >= e["height"]:
                    raise CompileError("%s: %s: hot spot outside the cursor" % (w, path))
                data = struct.pack("<HH", x, y) + e["image"]
                self.bundle.add(RT_CURSOR, iid, data, w)
                group += struct.pack("<HHHHIH", e["width"], e["height"] * 2, e["planes"],
                                     e["bits"], len(data), iid)
            self.bundle.add(RT_GROUP_CURSOR, rid, group, w)

    def toolbar(self, s, w):
        rid = self.expr(s)
        width, height = self.expr_list(s, 2)
        if not (0 < width <= 0xFFFF and 0 < height <= 0xFFFF):
            raise CompileError("%s: toolbar image size %d x %d" % (w, width, height))
        s.expect_punct("{")
        ids = []
        while not s.peek_punct("}"):
            t = s.next()
            if t.kind == "name" and t.value == "separator":
                ids.append(0)
            elif t.kind == "name" and t.value == "button":
                bw = s.peek().where()
                bid = self.expr(s)
                check_id(bid, bw)
                ids.append(bid)
            else:
                raise CompileError("%s: 'button' or 'separator' was expected" % t.where())
        s.next()
        out = struct.pack("<HHHH", TOOLBAR_VERSION, width, height, len(ids))
        out += b"".join(struct.pack("<H", i) for i in ids)
        self.bundle.add(RT_TOOLBAR, rid, out, w)

    def menu_items(self, s, depth):
        if depth > MENU_MAX_DEPTH:
            raise CompileError("%s: menus nest deeper than %d levels" %
                               (s.peek().where(), MENU_MAX_DEPTH))
        items = []  # (flags, encoded rest)
        while not s.peek_punct("}"):
            t = s.next()
            if t.kind != "name":
                raise CompileError("%s: a menu item was expected" % t.where())
            w = t.where()
            if t.value == "separator":
                items.append([MF_SEPARATOR, struct.pack("<H", 0) + encode_text("", w)])
            elif t.value == "item":
                text = s.expect_string()
                cid = self.expr(s)
                if not 0 <= cid <= 0xFFFF:
                    raise CompileError("%s: command %d is outside 0..65535" % (w, cid))
                items.append([self.menu_flags(s), struct.pack("<H", cid) + encode_text(text, w)])
            elif t.value == "popup":
                text = s.expect_string()
                flags = self.menu_flags(s) | MF_POPUP
                s.expect_punct("{")
                items.append([flags, encode_text(text, w) + self.menu_items(s, depth + 1)])
            else:
                raise CompileError("%s: 'item', 'popup' or 'separator' was expected" % w)
        s.next()
        if not items:
            return b""
        items[-1][0] |= MF_END
        return b"".join(struct.pack("<H", f) + rest for f, rest in items)

    def menu_flags(self, s):
        flags = 0
        while s.peek().kind == "name" and s.peek().value in MENU_FLAGS:
            flags |= MENU_FLAGS[s.next().value]
        return flags

    def accelerators(self, s, w):
        rid = self.expr(s)
        s.expect_punct("{")
        entries = []
        while not s.peek_punct("}"):
            t = s.next()
            ew = t.where()
            if t.kind != "name" or t.value not in ("key", "char"):
                raise CompileError("%s: 'key' or 'char' was expected" % ew)
            key_text = s.expect_string()
            cid = self.expr(s)
            check_id(cid, ew)
            if t.value == "char":
                if len(key_text) != 1 or ord(key_text) > 0x7F:
                    raise CompileError("%s: a character accelerator is one ASCII character"
                                       % ew)
                flags, key = 0, ord(key_text)
            else:
                flags, key = parse_key(key_text, ew)
            entries.append([flags, key, cid])
        s.next()
        if not entries:
            raise CompileError("%s: an empty accelerator table" % w)
        entries[-1][0] |= ACCEL_LAST
        out = b"".join(struct.pack("<HHHH", f, k, c, 0) for f, k, c in entries)
        self.bundle.add(RT_ACCELERATOR, rid, out, w)

    def properties(self, s, what, repeatable=()):
        """The properties of a block up to its closing brace, as (name,
        where) pairs; each name once unless it is repeatable."""
        seen = set()
        while not s.peek_punct("}"):
            t = s.next()
            if t.kind != "name":
                raise CompileError("%s: a %s property was expected" % (t.where(), what))
            if t.value in seen and t.value not in repeatable:
                raise CompileError("%s: %s given twice" % (t.where(), t.value))
            seen.add(t.value)
            yield t.value, t.where()
        s.next()

    def dialog(self, s, w):
        rid = self.expr(s)
        s.expect_punct("{")
        d = {"rect": None, "style": 0, "exstyle": 0, "helpid": 0, "caption": "", "menu": "",
             "class": "", "font": None}
        controls = []
        for p, pw in self.properties(s, "dialog", repeatable=("control",)):
            if p == "control":
                controls.append(self.control(s, pw))
            elif p == "rect":
                d["rect"] = self.expr_list(s, 4)
            elif p in ("style", "exstyle", "helpid"):
                d[p] = self.expr(s) & 0xFFFFFFFF
            elif p == "caption":
                d["caption"] = s.expect_string()
            elif p in ("menu", "class"):
                d[p] = s.expect_string() if s.peek().kind == "string" else self.expr(s)
            elif p == "font":
                size = self.expr(s)
                s.expect_punct(",")
                face = s.expect_string()
                weight, italic, charset = 0, 0, 1
                if s.peek_punct(","):
                    s.next()
                    weight, italic, charset = self.expr_list(s, 3)
                d["font"] = (size, weight, italic, charset, face)
            else:
                raise CompileError("%s: unknown dialog property %s" % (pw, p))
        if d["rect"] is None:
            raise CompileError("%s: dialog %d has no rect" % (w, rid))
        if len(controls) > 0xFFFF:
            raise CompileError("%s: too many controls" % w)
        out = struct.pack("<HHIII", DIALOG_FORMAT_VERSION, 0, d["style"], d["exstyle"],
                          d["helpid"])
        out += pack_rect(d["rect"], w)
        out += encode_ref(d["menu"], w) + encode_ref(d["class"], w) + encode_text(d["caption"], w)
        if d["font"]:
            size, weight, italic, charset, face = d["font"]
            if not (0 < size <= 0xFFFF and 0 <= weight <= 1000 and italic in (0, 1) and
                    0 <= charset <= 0xFF):
                raise CompileError("%s: bad font" % w)
            out += struct.pack("<HHBB", size, weight, italic, charset) + encode_text(face, w)
        else:
            out += struct.pack("<HHBB", 0, 0, 0, 0) + encode_text("", w)
        out += struct.pack("<H", len(controls)) + b"".join(controls)
        self.bundle.add(RT_DIALOG, rid, out, w)

    def control(self, s, w):
        cid = self.expr(s)
        if not -1 <= cid <= 0xFFFF:
            raise CompileError("%s: control id %d is outside -1..65535" % (w, cid))
        s.expect_punct("{")
        c = {"class": None, "text": "", "rect": None, "style": 0, "exstyle": 0, "helpid": 0}
        hidden = False
        for p, pw in self.properties(s, "control"):
            if p == "class":
                c["class"] = s.expect_string()
            elif p == "text":
                c["text"] = s.expect_string() if s.peek().kind == "string" else self.expr(s)
            elif p == "rect":
                c["rect"] = self.expr_list(s, 4)
            elif p in ("style", "exstyle", "helpid"):
                c[p] = self.expr(s) & 0xFFFFFFFF
            elif p == "hidden":
                hidden = True
            else:
                raise CompileError("%s: unknown control property %s" % (pw, p))
        if not c["class"] or c["rect"] is None:
            raise CompileError("%s: a control needs a class and a rect" % w)
        style = c["style"] | WS_CHILD | (0 if hidden else WS_VISIBLE)
        out = struct.pack("<IIIi", c["helpid"], c["exstyle"], style, cid)
        out += pack_rect(c["rect"], w)
        out += encode_ref(c["class"], w) + encode_ref(c["text"], w)
        return out

    def version(self, s, w):
        rid = self.expr(s)
        if rid != VERSION_BLOCK_ID:
            raise CompileError("%s: the version block has id %d" % (w, VERSION_BLOCK_ID))
        s.expect_punct("{")
        fixed = {"fileversion": [0, 0, 0, 0], "productversion": [0, 0, 0, 0],
                 "fileflagsmask": 0, "fileflags": 0, "fileos": 0, "filetype": 0,
                 "filesubtype": 0}
        tables = []
        translations = []
        for p, pw in self.properties(s, "version", repeatable=("strings",)):
            if p in ("fileversion", "productversion"):
                parts = self.expr_list(s, 4)
                if any(not 0 <= v <= 0xFFFF for v in parts):
                    raise CompileError("%s: version numbers are 0..65535" % pw)
                fixed[p] = parts
            elif p in ("fileflagsmask", "fileflags", "fileos", "filetype", "filesubtype"):
                fixed[p] = self.expr(s) & 0xFFFFFFFF
            elif p == "strings":
                lang = s.expect_string()
                if not re.fullmatch(r"[0-9A-Fa-f]{8}", lang):
                    raise CompileError("%s: a string table is named by 8 hex digits" % pw)
                s.expect_punct("{")
                pairs = []
                while not s.peek_punct("}"):
                    k = s.expect_string()
                    v = s.expect_string()
                    pairs.append((k, v))
                s.next()
                tables.append((lang, pairs))
            elif p == "translation":
                translations = [self.expr_list(s, 2)]
                while s.peek_punct(","):
                    s.next()
                    translations.append(self.expr_list(s, 2))
            else:
                raise CompileError("%s: unknown version property %s" % (pw, p))
        fv, pv = fixed["fileversion"], fixed["productversion"]
        ffi = struct.pack("<13I", VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, fv[0] << 16 | fv[1],
                          fv[2] << 16 | fv[3], pv[0] << 16 | pv[1], pv[2] << 16 | pv[3],
                          fixed["fileflagsmask"], fixed["fileflags"], fixed["fileos"],
                          fixed["filetype"], fixed["filesubtype"], 0, 0)
        children = []
        if tables:
            tnodes = []
            for lang, pairs in tables:
                strings = [version_node(k, utf16z(v), 1, [], len(utf16z(v)) // 2) for k, v in pairs]
                tnodes.append(version_node(lang, b"", 1, strings, 0))
            children.append(version_node("StringFileInfo", b"", 1, tnodes, 0))
        if translations:
            value = b"".join(struct.pack("<HH", a & 0xFFFF, b & 0xFFFF) for a, b in translations)
            var = version_node("Translation", value, 0, [], len(value))
            children.append(version_node("VarFileInfo", b"", 1, [var], 0))
        try:
            root = version_node(VS_VERSION_KEY, ffi, 0, children, len(ffi))
        except CompileError as e:
            raise CompileError("%s: %s" % (w, e))
        self.bundle.add(RT_VERSION, rid, root, w)

    # --- output ---
    def finish(self):
        b = self.bundle
        blocks = {}
        for sid, (text, where) in sorted(b.strings.items()):
            blocks.setdefault(sid // STRINGS_PER_BLOCK + 1, {})[sid % STRINGS_PER_BLOCK] = (
                text, where)
        for bid, entries in blocks.items():
            out = b""
            for i in range(STRINGS_PER_BLOCK):
                out += encode_text(entries[i][0], entries[i][1]) if i in entries else b"\0\0"
            b.add(RT_STRING, bid, out, next(iter(entries.values()))[1])
        for (rtype, rid) in list(b.resources):
            if rtype == RT_TOOLBAR:
                check_toolbar_bitmap(b, rid)
        return pack_bundle(b.resources)


def check_toolbar_bitmap(b, rid):
    """A toolbar's images are one bitmap of the same id, its buttons' images
    side by side."""
    where = b.origins[(RT_TOOLBAR, rid)]
    bitmap = b.resources.get((RT_BITMAP, rid))
    if bitmap is None:
        raise CompileError("%s: toolbar %d has no bitmap %d" % (where, rid, rid))
    _, width, height, count = struct.unpack_from("<HHHH", b.resources[(RT_TOOLBAR, rid)])
    buttons = sum(1 for i in range(count)
                  if u16(b.resources[(RT_TOOLBAR, rid)], 8 + 2 * i) != 0)
    bw, bh, _, _, _ = dib_layout(bitmap, where, "bitmap %d" % rid)
    if bw < buttons * width or bh < height:
        raise CompileError("%s: bitmap %d (%d x %d) is too small for %d images of %d x %d" %
                           (where, rid, bw, bh, buttons, width, height))


def pack_rect(r, w):
    if any(not -0x8000 <= v <= 0x7FFF for v in r):
        raise CompileError("%s: rectangle values are 16-bit" % w)
    return struct.pack("<hhhh", *r)


def parse_key(key_text, w):
    parts = key_text.split("+")
    flags = FVIRTKEY
    for m in parts[:-1]:
        if m.lower() not in MODIFIERS:
            raise CompileError("%s: unknown modifier %s" % (w, m))
        flags |= MODIFIERS[m.lower()]
    key = parts[-1]
    if len(key) == 1 and (key.isdigit() or "A" <= key.upper() <= "Z"):
        return flags, ord(key.upper())
    if key.lower() in NAMED_KEYS:
        return flags, NAMED_KEYS[key.lower()]
    raise CompileError("%s: unknown key %s" % (w, key))


def pack_bundle(resources):
    keys = sorted(resources)
    offset = BUNDLE_HEADER_SIZE + BUNDLE_ENTRY_SIZE * len(keys)
    offset += -offset % BUNDLE_ALIGN
    directory = b""
    data = b""
    for k in keys:
        blob = resources[k]
        directory += struct.pack("<HHII", k[0], k[1], offset + len(data), len(blob))
        data += blob + b"\0" * (-len(blob) % BUNDLE_ALIGN)
    body = directory + b"\0" * (-(BUNDLE_HEADER_SIZE + len(directory)) % BUNDLE_ALIGN) + data
    total = BUNDLE_HEADER_SIZE + len(body)
    if total > 0xFFFFFFFF:
        raise CompileError("the bundle is larger than 4 GiB")
    head = BUNDLE_MAGIC + struct.pack("<HHII", BUNDLE_VERSION, BUNDLE_HEADER_SIZE, total,
                                      len(keys))
    reserved = struct.pack("<I", 0)
    crc = zlib.crc32(head + reserved + body) & 0xFFFFFFFF  # the checksum field left out
    return head + struct.pack("<I", crc) + reserved + body


def write_cpp(path, symbol, data, register_program):
    lines = ["// Generated by tools/rescomp.py; do not edit.",
             "#include <cstddef>",
             "#include <cstdint>"]
    if register_program:
        lines.append('#include "platform/win/kernel/resource.h"')
    lines.append("extern const unsigned char %s[];" % symbol)
    lines.append("extern const size_t %s_size;" % symbol)
    lines.append("alignas(16) const unsigned char %s[] = {" % symbol)
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join(str(x) for x in data[i:i + 24]) + ",")
    lines.append("};")
    lines.append("const size_t %s_size = %d;" % (symbol, len(data)))
    if register_program:
        lines.append("namespace {")
        lines.append("[[maybe_unused]] const bool kRegistered ="
                     " KernelSetBuiltInProgramResources(%s, %s_size);" % (symbol, symbol))
        lines.append("}  // namespace")
    write_file(path, "\n".join(lines) + "\n")


def write_file(path, content):
    """Written whole under a temporary name, then renamed: a build stopped
    halfway leaves no half-written bundle."""
    mode = "wb" if isinstance(content, bytes) else "w"
    tmp = path + ".tmp"
    with open(tmp, mode) as f:
        f.write(content)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description="Compiles resource sources into a bundle.")
    ap.add_argument("-o", dest="out", required=True)
    ap.add_argument("-I", dest="include", action="append", default=[])
    ap.add_argument("--depfile")
    ap.add_argument("--cpp", metavar="SYMBOL")
    ap.add_argument("--register-program", action="store_true")
    ap.add_argument("sources", nargs="*")
    a = ap.parse_args(argv)
    c = Compiler(a.include)
    try:
        for src in a.sources:
            c.compile_source(src)
        data = c.finish()
    except CompileError as e:
        sys.stderr.write("rescomp: %s\n" % e)
        return 1
    if a.cpp:
        write_cpp(a.out, a.cpp, data, a.register_program)
    else:
        write_file(a.out, data)
    if a.depfile:
        # The compiler itself is always listed: a bundle of no sources still
        # gets a depfile the build keeps, and is not made again on every run.
        read = set(c.read) | {os.path.abspath(__file__)}
        deps = " ".join(p.replace(" ", "\\ ") for p in sorted(read))
        write_file(a.depfile, "%s: %s\n" % (a.out.replace(" ", "\\ "), deps))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
