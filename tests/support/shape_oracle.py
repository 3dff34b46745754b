#!/usr/bin/python3
"""Reference layouts and drawings of text lines (UTF-8, one a line on
standard input) in one face, for the shaping tests and scenarios.

A line is laid out by libraqm (FriBidi's order, HarfBuzz's shaping through
FreeType, a left-to-right paragraph, no language) at a char size of the
given 26.6 width and height, with advances hinted for bilevel glyphs, no
pair kerning and no optional ligatures; its glyphs are drawn bilevel by
FreeType (freetype-py) at whole-pixel pen positions.

  shape_oracle.py glyphs FILE WIDTH26 HEIGHT26
    per line the glyph count, then "id cluster x_advance x_offset y_offset"
    per glyph, left to right.
  shape_oracle.py ink FILE PIXELS
    per line "width height" then that many rows of 0 and 1, cropped to the
    ink, the line drawn at PIXELS pixels an em.
"""
import ctypes
import ctypes.util
import sys

LOAD_NO_BITMAP = 0x8  # FT_LOAD_NO_BITMAP
LOAD_TARGET_MONO = 0x20000  # FT_LOAD_TARGET_MONO: hinted for bilevel glyphs
LOAD_FLAGS = LOAD_TARGET_MONO | LOAD_NO_BITMAP
DIRECTION_LTR = 2
FEATURES = [b"-kern", b"-liga"]  # no pair kerning, no optional ligatures


class RaqmGlyph(ctypes.Structure):
    _fields_ = [("index", ctypes.c_uint), ("x_advance", ctypes.c_int),
                ("y_advance", ctypes.c_int), ("x_offset", ctypes.c_int),
                ("y_offset", ctypes.c_int), ("cluster", ctypes.c_uint32),
                ("ftface", ctypes.c_void_p)]


def layout(path, width26, height26, lines):
    """Per line the list of (id, cluster, x_advance, x_offset, y_offset)."""
    ft = ctypes.CDLL(ctypes.util.find_library("freetype"))
    raqm = ctypes.CDLL(ctypes.util.find_library("raqm") or "libraqm.so.0")
    raqm.raqm_create.restype = ctypes.c_void_p
    raqm.raqm_get_glyphs.restype = ctypes.POINTER(RaqmGlyph)
    for name in ("raqm_set_text", "raqm_set_par_direction", "raqm_set_language",
                 "raqm_set_freetype_face", "raqm_set_freetype_load_flags",
                 "raqm_add_font_feature", "raqm_layout"):
        getattr(raqm, name).restype = ctypes.c_bool
    library, face = ctypes.c_void_p(), ctypes.c_void_p()
    assert ft.FT_Init_FreeType(ctypes.byref(library)) == 0
    assert ft.FT_New_Face(library, path.encode(), ctypes.c_long(0), ctypes.byref(face)) == 0
    assert ft.FT_Set_Char_Size(face, ctypes.c_long(width26), ctypes.c_long(height26), 72, 72) == 0
    out = []
    for line in lines:
        codes = (ctypes.c_uint32 * len(line))(*[ord(c) for c in line])
        rq = ctypes.c_void_p(raqm.raqm_create())
        assert raqm.raqm_set_text(rq, codes, ctypes.c_size_t(len(line)))
        assert raqm.raqm_set_par_direction(rq, DIRECTION_LTR)
        assert raqm.raqm_set_language(rq, b"und", ctypes.c_size_t(0), ctypes.c_size_t(len(line)))
        assert raqm.raqm_set_freetype_face(rq, face)
        assert raqm.raqm_set_freetype_load_flags(rq, LOAD_FLAGS)
        for feature in FEATURES:
            assert raqm.raqm_add_font_feature(rq, feature, -1)
        assert raqm.raqm_layout(rq)
        count = ctypes.c_size_t()
        glyphs = raqm.raqm_get_glyphs(rq, ctypes.byref(count))
        out.append([(g.index, g.cluster, g.x_advance, g.x_offset, g.y_offset)
                    for g in (glyphs[k] for k in range(count.value))])
        raqm.raqm_destroy(rq)
    return out


def ink(path, pixels, text, clipped=False):
    """The line's bilevel ink as a numpy array of booleans, cropped to it
    (None when it draws nothing); clipped, without what stands left of the
    pen's start (as a rectangle's left edge clips it)."""
    import freetype
    import numpy as np
    face = freetype.Face(path)
    face.set_char_size(pixels * 64, pixels * 64, 72, 72)
    placed = []  # (left, top, rows of booleans): top from the baseline, downwards
    pen = 0
    for gid, _, advance, x_offset, y_offset in layout(path, pixels * 64, pixels * 64, [text])[0]:
        face.load_glyph(gid, LOAD_FLAGS)
        face.glyph.render(freetype.FT_RENDER_MODES["FT_RENDER_MODE_MONO"])
        bitmap = face.glyph.bitmap
        if bitmap.width and bitmap.rows:
            raw = np.array(bitmap.buffer, dtype=np.uint8).reshape(bitmap.rows, bitmap.pitch)
            bits = np.unpackbits(raw, axis=1)[:, :bitmap.width].astype(bool)
            x = ((pen + x_offset + 32) >> 6) + face.glyph.bitmap_left
            y = -((y_offset + 32) >> 6) - face.glyph.bitmap_top
            placed.append((x, y, bits))
        pen += advance
    if not placed:
        return None
    left = min(x for x, _, _ in placed)
    top = min(y for _, y, _ in placed)
    right = max(x + b.shape[1] for x, _, b in placed)
    bottom = max(y + b.shape[0] for _, y, b in placed)
    picture = np.zeros((bottom - top, right - left), dtype=bool)
    for x, y, bits in placed:
        picture[y - top:y - top + bits.shape[0], x - left:x - left + bits.shape[1]] |= bits
    if clipped:
        picture[:, :max(0, -left)] = False
    rows, cols = np.nonzero(picture)
    if not rows.size:
        return None
    return picture[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


if __name__ == "__main__":
    text = [line.rstrip("\n") for line in sys.stdin.buffer.read().decode("utf-8").splitlines()]
    if sys.argv[1] == "glyphs":
        for glyphs in layout(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), text):
            print(len(glyphs))
            for glyph in glyphs:
                print(*glyph)
    else:
        for line in text:
            a = ink(sys.argv[2], int(sys.argv[3]), line)
            print(a.shape[1], a.shape[0])
            for row in a:
                print("".join("1" if v else "0" for v in row))
