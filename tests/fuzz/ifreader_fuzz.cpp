// Image-file reader on arbitrary pixel data: the records of a small 3-frame
// image, the file's bytes from the pixel data value on replaced by the input.
// The first input byte picks the transfer syntax, the recorded length and the
// layout.
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/ifreader/ifreader_util.h"

using namespace iftest;

namespace {

// Holds what every input shares: the opened three-frame image, and the bytes of its file up to the
// pixel data value. The constructor writes a valid file, opens it, copies the prefix and removes
// the file, so later files need only the prefix plus fuzz bytes.
struct Base {
  Opened *opened = nullptr;
  std::vector<uint8_t> prefix;
  Base() {
    Layout l;
    l.rows = 4;
    l.columns = 4;
    l.bitsAllocated = l.bitsStored = 8;
    l.highBit = 7;
    l.frames = 3;
    l.syntax = "1.2.840.10008.1.2.5";
    std::vector<uint8_t> frame(64, 0);
    // The RLE frame has a 64-byte header naming one segment at offset 64. Control byte 15 copies
    // the next 16 bytes, one for each 4 x 4 pixel, and the last zero makes the length even: 64 + 1
    // + 16 + 1 = 82.
    frame[0] = 1;
    frame[4] = 64;
    frame.push_back(15);
    frame.insert(frame.end(), 16, 7);
    frame.push_back(0);
    std::string path = writeFile(l, {}, {}, encapsulated({}, {frame, frame, frame}));
    opened = new Opened(path, false);
    if (!opened->info) return;
    FILE *f = fopen(path.c_str(), "rb");
    prefix.resize((size_t)opened->image()->dataOffset);
    if (fread(prefix.data(), 1, prefix.size(), f) != prefix.size()) prefix.clear();
    fclose(f);
    unlink(path.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Base base;
  if (!base.opened || !base.opened->info || base.prefix.empty() || size < 1) return 0;
  static const char *const kSyntaxes[] = {"1.2.840.10008.1.2.5", "1.2.840.10008.1.2.4.50",
                                          "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.1"};
  uint8_t pick = data[0];
  imageOB *image = base.opened->image();
  importInfoOB *ii = image->importInfo;
  if (!ii) return 0;
  char saved[sizeof ii->transferSyntax];
  // The image record outlives this call, so each field changed below is saved first and put back
  // at the end; otherwise one input would alter how the next is read.
  memcpy(saved, ii->transferSyntax, sizeof saved);
  strcpy(ii->transferSyntax, kSyntaxes[pick & 3]);
  int32_t savedLength = image->dataLength, savedBits = image->bitsAllocated,
          savedStored = image->bitsStored, savedHigh = image->highBit;
  // Bit 2 claims 1000 bytes or more beyond what the file holds. Without it the length is the true
  // count, but at least 1.
  image->dataLength = (pick & 4) ? (int32_t)size + 1000 : (int32_t)(size > 1 ? size - 1 : 1);
  if (pick & 8) {
    image->bitsAllocated = 16;
    image->bitsStored = 12;
    image->highBit = 11;
  }
  char path[] = "/tmp/ifreaderfuzzXXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) {
    bool ok = write(fd, base.prefix.data(), base.prefix.size()) == (ssize_t)base.prefix.size() &&
              write(fd, data + 1, size - 1) == (ssize_t)(size - 1);
    close(fd);
    IMAGEINFO *info = ok ? IFInitIMAGEINFO(image, path) : nullptr;
    if (info) {
      // Room for four bytes per pixel plus one whole frame as recorded.
      std::vector<uint8_t> buf((size_t)info->rows * info->columns * 4 + (size_t)info->frameSize +
                               16);
      for (int n = 1; n <= 3; ++n) IFreadMultiFrames(info, n, buf.data());
      IFfreeIMAGEINFO(info);
    }
    unlink(path);
  }
  memcpy(ii->transferSyntax, saved, sizeof saved);
  image->dataLength = savedLength;
  image->bitsAllocated = savedBits;
  image->bitsStored = savedStored;
  image->highBit = savedHigh;
  return 0;
}
