/*
 * Builds bitmaps in memory together with the pixels a reader should find in them, and gets an
 * outside reader's view of image files for comparison. makeDib fills the packed block and the
 * top-down RGB bytes in one pass, from the same formulas. expectedLine turns those bytes into text
 * of the form that pillowRead returns per path, so lossless files compare as plain strings;
 * meanHexError measures how far lossy ones are off.
 */
#include "image_files_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/win/kernel/globalmem.h"

namespace imagefiles {

namespace {

constexpr uint32_t kHeaderBytes = 40;
constexpr int kTenBits = 10;
constexpr uint32_t kTenBitMax = 0x3FF;

// Writes little-endian into bytes that must already exist; it never grows the vector. 0x3FF
// becomes FF 03 00 00.
void putU32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

std::string hex(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

TestDib makeDib(int32_t bits, int32_t width, int32_t height, bool bitFields, uint32_t colors,
                int seed) {
  TestDib d;
  d.width = width;
  d.height = height < 0 ? -height : height;
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 4
  // units or 16 bytes.
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  const uint32_t entries = bits == 8 ? (colors ? colors : 256) : 0;
  const size_t masks = bitFields ? 12 : 0;
  // With 24 bits the pixels start at 40, with a full grey table at 1064, with masks at 52. The
  // masks are written where a colour table would begin, so bitFields belongs with 32 bits only.
  const size_t offset = kHeaderBytes + entries * 4 + masks;
  d.packed.assign(offset + stride * d.height, 0);
  putU32(d.packed, 0, kHeaderBytes);
  putU32(d.packed, 4, uint32_t(width));
  // A negative height keeps its sign in two's complement, which marks the rows as top-down.
  putU32(d.packed, 8, uint32_t(height));
  d.packed[12] = 1;
  d.packed[14] = uint8_t(bits);
  putU32(d.packed, 16, bitFields ? 3u : 0u);
  // Stores colors as given, so 0 stands for the full table of 256.
  putU32(d.packed, 32, bits == 8 ? colors : 0);
  if (bitFields) {
    putU32(d.packed, kHeaderBytes, kTenBitMax << (2 * kTenBits));
    putU32(d.packed, kHeaderBytes + 4, kTenBitMax << kTenBits);
    putU32(d.packed, kHeaderBytes + 8, kTenBitMax);
  }
  // A grey ramp over the table, reversed so that index and grey differ.
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t g = uint8_t(255 - i);
    d.packed[kHeaderBytes + 4 * i] = g;
    d.packed[kHeaderBytes + 4 * i + 1] = g;
    d.packed[kHeaderBytes + 4 * i + 2] = g;
  }
  d.rgb.resize(size_t(width) * d.height * 3);
  for (int32_t y = 0; y < d.height; ++y) {
    // Bottom-up storage turns the rows round: with 5 rows, picture row 0 is stored as row 4.
    const int32_t stored = height < 0 ? y : d.height - 1 - y;
    uint8_t *row = d.packed.data() + offset + size_t(stored) * stride;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t *rgb = d.rgb.data() + (size_t(y) * width + x) * 3;
      const uint8_t r = uint8_t(x * 37 + y * 11 + seed), g = uint8_t(x * 5 + y * 53 + seed * 3),
                    b = uint8_t(x * 71 + y * 7 + seed * 7);
      if (bits == 8) {
        // The modulo keeps the index inside the table. With 16 entries and seed 3, x = 1 and y = 1
        // give 45 % 16 = 13, which the reversed ramp shows as grey 242.
        const uint8_t index = uint8_t((x * 13 + y * 29 + seed) % entries);
        row[x] = index;
        rgb[0] = rgb[1] = rgb[2] = uint8_t(255 - index);
        continue;
      }
      rgb[0] = r;
      rgb[1] = g;
      rgb[2] = b;
      if (bits == 24) {
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
      } else if (bitFields) {
        // 8 bits widened to 10: the top 8 come back.
        const uint32_t px = (uint32_t(r) << 2 | 3) << (2 * kTenBits) |
                            (uint32_t(g) << 2 | 1) << kTenBits | (uint32_t(b) << 2);
        // putU32 wants an offset from the start of the block, hence the subtraction. Red 128 is
        // stored as 515, and 515 >> 2 is 128 again.
        putU32(d.packed, size_t(row - d.packed.data()) + 4 * x, px);
      } else {
        row[4 * x] = b;
        row[4 * x + 1] = g;
        row[4 * x + 2] = r;
        row[4 * x + 3] = 0xAA;  // unused byte, never alpha
      }
    }
  }
  return d;
}

HGLOBAL toGlobal(const std::vector<uint8_t> &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

bool havePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

// Paths are put in single quotes for the shell and cut from the output at the first space, so they
// must contain neither. A path without a result is simply absent from the map.
std::map<std::string, std::string> pillowRead(const std::vector<std::string> &paths) {
  std::string command = "/usr/bin/python3 " QY_SOURCE_DIR "/tests/ui/bmp_pixels.py";
  for (const std::string &p : paths) command += " '" + p + "'";
  std::map<std::string, std::string> result;
  FILE *out = popen(command.c_str(), "r");
  if (!out) return result;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  pclose(out);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) result[line.substr(0, space)] = line.substr(space + 1);
  }
  return result;
}

std::string expectedLine(const TestDib &dib) {
  return std::to_string(dib.width) + " " + std::to_string(dib.height) + " " + hex(dib.rgb);
}

// Two digits make one byte: "00ff" against "02fb" differs by 2 and 4, so the mean is 3. Empty
// input also gives -1, which avoids dividing by zero.
double meanHexError(const std::string &a, const std::string &b) {
  if (a.size() != b.size() || a.empty()) return -1;
  double sum = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    const int x = std::stoi(a.substr(i, 2), nullptr, 16),
              y = std::stoi(b.substr(i, 2), nullptr, 16);
    sum += std::abs(x - y);
  }
  return sum / double(a.size() / 2);
}

// A file that can't be opened reads as empty.
std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace imagefiles
