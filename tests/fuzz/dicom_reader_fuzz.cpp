// Reads arbitrary bytes as a DICOM file, fetches (decodes) every frame, dumps
// the tree and writes it back, all in memory.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/BAstream.h"
#include "dicom/DCOD.h"
#include "dicom/DCODtags.h"
#include "imagefile/IFdicomCodecs.h"

namespace {

int32_t discard(void*, const char*) { return 1; }

void walkFrames(DCdata* d) {
  for (DCelement* e = DCODfindElement(d, nullptr, DCM_PixelData, 1); e;
       e = DCODfindElement(d, e, DCM_PixelData, 1)) {
    for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
      uint32_t size = 0;
      void* buf = DCODfetchFrame(v, &size);
      if (buf) {
        if (v->release) v->release(buf);
        else free(buf);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (IFregisterDicomCodecs(), true);
  (void)registered;
  if (size == 0 || size > (1u << 20)) return 0;
  void* copy = malloc(size);
  memcpy(copy, data, size);
  FILE* f = fmemopen(copy, size, "rb");
  BAstream* s = f ? BAstreamFromFile(f) : nullptr;
  if (!s) {
    if (f) fclose(f);
    free(copy);
    return 0;
  }
  DCdata* d = nullptr;
  DCODnewData(&d);
  DCODsetStream(d, s);
  s->close(s);
  int32_t r = DCODreadStream(d);
  walkFrames(d);
  DCODdumpTree(d, discard, nullptr, 0);
  if (r == 1) {
    size_t outSize = 4 * size + 65536;
    void* outBuf = malloc(outSize);
    FILE* o = fmemopen(outBuf, outSize, "w+b");
    BAstream* out = o ? BAstreamFromFile(o) : nullptr;
    if (out) {
      // The read tree itself is written; its frames still come from the input.
      BAstream* in = d->stream;
      in->refCount++;
      DCODsetStream(d, out);
      out->close(out);
      DCODwriteStream(d);
      DCODsetStream(d, in);
      in->close(in);
    } else if (o) {
      fclose(o);
    }
    free(outBuf);
  }
  DCODdeleteData(&d);
  free(copy);
  return 0;
}
