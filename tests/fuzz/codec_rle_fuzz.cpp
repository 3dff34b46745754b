// RLE decoder from memory and from a stream with a known fragment size.
#include <cstdlib>

#include "codec_fuzz_common.h"
#include "imagefile/CodecRle.h"

// Two header bytes pick the frame's shape and where input and output live; the remaining bytes are
// the compressed data, so at least three are needed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint8_t shape = data[0], mode = data[1];
  data += 2;
  size -= 2;
  CodecImage img;
  CodecImageInit(&img);
  static const int bits[4] = {8, 16, 32, 8};
  // Adding 1 keeps both sides within 1 to 16: shape 0x2F gives width 16, height 3.
  img.source.width = 1 + (shape & 15);
  img.source.height = 1 + (shape >> 4);
  img.source.bitsAllocated = bits[mode & 3];
  img.source.samplesPerPixel = (mode & 4) ? 3 : 1;
  img.source.byteOrder = BA_BYTE_ORDER_LITTLE;
  BAstream *s = nullptr;
  if (mode & 8) {
    s = fuzzStream(data, size);
    if (!s) return 0;
    CodecImageSetStream(&img.source, s);
    img.source.memorySize = (mode & 16) ? (int32_t)size : 0;
  } else {
    CodecImageSetMemory(&img.source, const_cast<uint8_t *>(data), (int32_t)size, 0);
  }
  uint8_t *lent = nullptr;
  if (mode & 32) {
    // Room for three samples of four bytes per pixel, the largest frame chosen above; a 16 by 16
    // frame gets 3072 bytes, or 1536 when halved.
    size_t n = (size_t)img.source.width * img.source.height * 3 * 4 / ((mode & 64) ? 2 : 1);
    lent = static_cast<uint8_t *>(malloc(n));
    CodecImageSetMemory(&img.result, lent, (int32_t)n, 0);
  } else {
    CodecImageSetMemory(&img.result, nullptr, 0, 0);
  }
  CodecRleDecode(&img);
  // The input bytes belong to the caller, so they are detached before CodecImageFree; a stream
  // stays attached for it to close.
  if (!(mode & 8)) CodecImageResetIo(&img.source);
  if (lent) CodecImageResetIo(&img.result);
  free(lent);
  CodecImageFree(&img);
  return 0;
}
