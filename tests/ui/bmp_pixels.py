# Independent reader of BMP files: for each path, one line with the path and
# the picture's RGB bytes (rows top-down) in hex.
import sys

from PIL import Image

for path in sys.argv[1:]:
    with Image.open(path) as im:
        print(path, im.size[0], im.size[1], im.convert("RGB").tobytes().hex())
