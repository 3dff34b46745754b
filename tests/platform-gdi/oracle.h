// Independent decoders for the pixel tests: BMP files (a 14-byte file
// header in front of a packed DIB) decoded by Pillow, run as python3.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/gdi/wingdi.h"

inline bool pillowAvailable() {
  static int ok = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0 ? 1 : 0;
  return ok != 0;
}

// A file in the test's temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string &name)
      : path_(testing::TempDir() + name + std::to_string(getpid())) {}
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Writes "BM", the file size, two reserved words and the pixels' offset,
// then the header block and the pixels.
inline bool writeBmp(const std::string &path, const void *header, size_t headerBytes,
                     const void *pixels, size_t pixelBytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto le32 = [&](uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  std::fwrite("BM", 1, 2, f);
  le32(static_cast<uint32_t>(14 + headerBytes + pixelBytes));
  le32(0);
  le32(static_cast<uint32_t>(14 + headerBytes));
  std::fwrite(header, 1, headerBytes, f);
  std::fwrite(pixels, 1, pixelBytes, f);
  return std::fclose(f) == 0;
}

// Pillow's reading of image files as RGB colours, row by row (one
// python3 run for all of them); an empty picture for a file it cannot read.
struct Decoded {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
};
inline std::vector<Decoded> pillowDecode(const std::vector<std::string> &paths) {
  std::string cmd =
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n try:\n  "
      "im = "
      "Image.open(p).convert('RGB')\n  w, h = im.size\n  print(w, h, ' '.join('%d' % (r | g << 8 | "
      "b << 16) for y in "
      "range(h) for x in range(w) for (r, g, b) in [im.getpixel((x, y))]))\n except Exception:\n  "
      "print(0, 0)\n\"";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  cmd += " 2>/dev/null";
  std::vector<Decoded> out(paths.size());
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  for (Decoded &d : out) {
    if (std::fscanf(p, "%d %d", &d.width, &d.height) != 2) break;
    for (long i = 0; i < static_cast<long>(d.width) * d.height; ++i) {
      unsigned long v;
      if (std::fscanf(p, "%lu", &v) != 1) break;
      d.pixels.push_back(static_cast<COLORREF>(v));
    }
  }
  pclose(p);
  return out;
}
