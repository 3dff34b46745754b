#!/usr/bin/python3
"""Reference layouts of text lines (UTF-8, one a line on standard input) in
one face, for the shaping tests.

  shape_oracle.py glyphs FILE WIDTH26 HEIGHT26
    libraqm's layout (FriBidi, HarfBuzz through FreeType with the given char
    size, unhinted, left-to-right paragraph): per line the glyph count,
    then "id cluster x_advance x_offset y_offset" per glyph, left to right.
  shape_oracle.py ink FILE PIXELS ENGINE
    Pillow's bilevel drawing of each line (ENGINE raqm or basic): per line
    "width height" then that many rows of 0 and 1, cropped to the ink.
"""
import ctypes
import ctypes.util
import sys

LOAD_NO_HINTING = 0x2  # FT_LOAD_NO_HINTING: positions unhinted
DIRECTION_LTR = 2


class RaqmGlyph(ctypes.Structure):
    _fields_ = [("index", ctypes.c_uint), ("x_advance", ctypes.c_int),
                ("y_advance", ctypes.c_int), ("x_offset", ctypes.c_int),
                ("y_offset", ctypes.c_int), ("cluster", ctypes.c_uint32),
                ("ftface", ctypes.c_void_p)]


def glyphs(path, width26, height26, lines):
    ft = ctypes.CDLL(ctypes.util.find_library("freetype"))
    raqm = ctypes.CDLL(ctypes.util.find_library("raqm") or "libraqm.so.0")
    raqm.raqm_create.restype = ctypes.c_void_p
    raqm.raqm_get_glyphs.restype = ctypes.POINTER(RaqmGlyph)
    for name in ("raqm_set_text", "raqm_set_par_direction", "raqm_set_language",
                 "raqm_set_freetype_face", "raqm_set_freetype_load_flags", "raqm_layout"):
        getattr(raqm, name).restype = ctypes.c_bool
    library, face = ctypes.c_void_p(), ctypes.c_void_p()
    assert ft.FT_Init_FreeType(ctypes.byref(library)) == 0
    assert ft.FT_New_Face(library, path.encode(), ctypes.c_long(0), ctypes.byref(face)) == 0
    assert ft.FT_Set_Char_Size(face, ctypes.c_long(width26), ctypes.c_long(height26), 72, 72) == 0
    for line in lines:
        codes = (ctypes.c_uint32 * len(line))(*[ord(c) for c in line])
        rq = ctypes.c_void_p(raqm.raqm_create())
        assert raqm.raqm_set_text(rq, codes, ctypes.c_size_t(len(line)))
        assert raqm.raqm_set_par_direction(rq, DIRECTION_LTR)
        assert raqm.raqm_set_language(rq, b"und", ctypes.c_size_t(0), ctypes.c_size_t(len(line)))
        assert raqm.raqm_set_freetype_face(rq, face)
        assert raqm.raqm_set_freetype_load_flags(rq, LOAD_NO_HINTING)
        assert raqm.raqm_layout(rq)
        count = ctypes.c_size_t()
        out = raqm.raqm_get_glyphs(rq, ctypes.byref(count))
        print(count.value)
        for k in range(count.value):
            g = out[k]
            print(g.index, g.cluster, g.x_advance, g.x_offset, g.y_offset)
        raqm.raqm_destroy(rq)


def ink(path, pixels, engine, lines):
    import numpy as np
    from PIL import Image, ImageDraw, ImageFont
    layout = ImageFont.Layout.RAQM if engine == "raqm" else ImageFont.Layout.BASIC
    font = ImageFont.truetype(path, pixels, layout_engine=layout)
    for line in lines:
        picture = Image.new("1", (pixels * (len(line) + 4), 4 * pixels), 0)
        draw = ImageDraw.Draw(picture)
        draw.fontmode = "1"
        draw.text((pixels, 2 * pixels), line, font=font, fill=1, anchor="ls",
                  direction="ltr" if engine == "raqm" else None)
        a = np.array(picture)
        rows, cols = np.nonzero(a)
        a = a[rows.min():rows.max() + 1, cols.min():cols.max() + 1]
        print(a.shape[1], a.shape[0])
        for row in a:
            print("".join("1" if v else "0" for v in row))


if __name__ == "__main__":
    text = [line.rstrip("\n") for line in sys.stdin.buffer.read().decode("utf-8").splitlines()]
    if sys.argv[1] == "glyphs":
        glyphs(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), text)
    else:
        ink(sys.argv[2], int(sys.argv[3]), sys.argv[4], text)
