// BMP decoder over a packed DIB in global memory.
#include <cstring>

#include "imagefile/BmpDecoder.h"
#include "platform/win/kernel/globalmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Huge announced sizes are legal but only slow the search down.
  if (size >= 12) {
    int32_t w, h;
    memcpy(&w, data + 4, 4);
    memcpy(&h, data + 8, 4);
    if ((int64_t)w * h > (1 << 20) || (int64_t)w * h < -(1 << 20)) return 0;
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return 0;
  if (size) memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  CodecImage img;
  CodecImageInit(&img);
  CodecImageLoadBmp(h, &img);
  CodecImageFree(&img);
  GlobalFree(h);
  return 0;
}
