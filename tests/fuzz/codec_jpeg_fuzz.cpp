// JPEG and lossless JPEG decoders: the first two bytes choose the driver and
// whether the frame's geometry is announced (checked against the stream)
// or left open; the rest is the compressed stream.
#include <cstdlib>

#include "codec_fuzz_common.h"
#include "imagefile/CodecJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint8_t pick = data[0], geometry = data[1];
  BAstream *s = fuzzStream(data + 2, size - 2);
  if (!s) return 0;
  CodecImage img;
  CodecImageInit(&img);
  img.source.bitsAllocated = (pick & 1) ? 16 : 8;
  img.source.bitsStored = (pick & 1) ? ((pick & 4) ? 16 : 12) : 8;
  img.source.photometric = (geometry >> 4) % 11;
  if (geometry & 1) {
    img.source.width = 1 + (geometry >> 1 & 7) * 9;
    img.source.height = 1 + (geometry >> 4 & 7) * 7;
    img.source.samplesPerPixel = (geometry & 2) ? 3 : 1;
  }
  CodecImageSetStream(&img.source, s);
  // A lent result block now and then (always when the geometry is left
  // open, so that a stream cannot make the target allocate gigabytes): it
  // must never be overrun.
  uint8_t *lent = nullptr;
  if ((pick & 8) || !(geometry & 1)) {
    lent = static_cast<uint8_t *>(malloc(4096));
    CodecImageSetMemory(&img.result, lent, 4096, 0);
  }
  if (pick & 2) CodecLosslessDecompress(&img);
  else CodecJpegDecompress(&img);
  if (lent) CodecImageResetIo(&img.result);
  free(lent);
  CodecImageFree(&img);  // closes the stream
  return 0;
}
