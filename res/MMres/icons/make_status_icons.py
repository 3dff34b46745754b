#!/usr/bin/env python3
"""Draws the status bar's reader indicator, 16 x 16: icon 6124 a bright and
icon 6122 a dark green disc, transparent around it. Run it in this folder;
the .ico files are committed."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "QyUIres", "pictures"))
from make_treelist import write_icon  # noqa: E402


def disc(x, y):
    return (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 36


write_icon("6124.ico", disc, lambda x, y: (0, 220, 0))
write_icon("6122.ico", disc, lambda x, y: (0, 90, 0))
