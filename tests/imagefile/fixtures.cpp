/*
 * Turns manifest rows into codec calls and gives the tests plain byte vectors to compare. The
 * manifest yields the cases, decodeFrame runs one through the RLE, lossless or JPEG decoder, and
 * maxDifference measures the outcome against reference bytes; compressTo goes the other way, from
 * pixels to a stream file. Both codec helpers keep one order: init the image, describe the source,
 * attach memory or stream, run the codec, detach lent memory, free the image.
 */
#include "fixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/BAstream.h"
#include "imagefile/CodecJpeg.h"
#include "imagefile/CodecRle.h"

std::string fixtureDir() { return std::string(QY_TEST_DATA) + "/imagefile"; }

std::vector<FrameCase> readManifest(const std::string &dir) {
  std::vector<FrameCase> out;
  std::ifstream in(dir + "/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    FrameCase c;
    // A row counts only when all ten fields parse, so blank lines and rows cut short drop out
    // silently.
    if (s >> c.frame >> c.ref >> c.kind >> c.width >> c.height >> c.samples >> c.bitsAllocated >> c.bitsStored >>
        c.photometric >> c.pixelRep)
      out.push_back(c);
  }
  return out;
}

std::vector<uint8_t> readFile(const std::string &path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)out;
}

int32_t decodeFrame(const FrameCase &c, const std::string &dir, std::vector<uint8_t> &pixels,
                    CodecImageDescriptor *result) {
  std::string path = dir + "/" + c.frame;
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  if (!s) return -1;
  CodecImage img;
  CodecImageInit(&img);
  CodecImageDescriptor *d = &img.source;
  d->width = c.width;
  d->height = c.height;
  d->byteOrder = BA_BYTE_ORDER_LITTLE;
  d->samplesPerPixel = c.samples;
  d->bitsAllocated = c.bitsAllocated;
  d->bitsStored = c.bitsStored;
  d->highBit = c.bitsStored - 1;
  d->pixelRepresentation = c.pixelRep;
  d->photometric = c.photometric;
  d->planarConfiguration = 0;
  d->encoding = CODEC_ENCODING_COMPRESSED;
  CodecImageSetStream(d, s);
  int32_t status;
  std::vector<uint8_t> lent;
  if (c.kind == "rle") {
    d->memorySize = (int32_t)readFile(path).size();
    // RLE decodes into memory lent from here, sized for the whole frame: 4 x 2 pixels of 3 samples
    // at 16 bits need 4 * 2 * 3 * 2 = 48 bytes. The other two branches lend no buffer.
    lent.resize((size_t)c.width * c.height * c.samples * (c.bitsAllocated / 8));
    CodecImageSetMemory(&img.result, lent.data(), (int32_t)lent.size(), 0);
    status = CodecRleDecode(&img);
  } else if (c.kind == "ls") {
    status = CodecLosslessDecompress(&img);
  } else {
    status = CodecJpegDecompress(&img);
  }
  pixels.clear();
  if (status == CODEC_OK) {
    CodecImageDescriptor *r = &img.result;
    size_t bps = (size_t)(r->bitsAllocated + 7) / 8;
    size_t n = (size_t)r->width * r->height;
    size_t spp = (size_t)(r->samplesPerPixel < 1 ? 1 : r->samplesPerPixel);
    pixels.assign(r->data, r->data + n * spp * bps);
    // Sample k of pixel p moves from plane order to pixel order. With n = 4, spp = 3 and bps = 1,
    // sample 2 of pixel 1 goes from byte 2 * 4 + 1 = 9 to byte 1 * 3 + 2 = 5.
    if (spp > 1 && r->planarConfiguration == 1) {
      std::vector<uint8_t> inter(pixels.size());
      for (size_t p = 0; p < n; p++)
        for (size_t k = 0; k < spp; k++)
          std::memcpy(&inter[(p * spp + k) * bps], &pixels[k * n * bps + p * bps], bps);
      pixels.swap(inter);
    }
    // The copy keeps the codec's planarConfiguration, so it still reads 1 after the swap above.
    if (result) *result = *r;
  }
  // The vector owns the lent memory, so it is detached before the image is freed.
  if (!lent.empty()) CodecImageResetIo(&img.result);
  CodecImageFree(&img);  // closes the stream
  return status;
}

int64_t maxDifference(const FrameCase &c, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  if (a.size() != b.size()) return -1;
  int64_t worst = 0;
  size_t bps = (size_t)c.bitsAllocated / 8;
  for (size_t i = 0; i + bps <= a.size(); i += bps) {
    int64_t x = 0, y = 0;
    for (size_t k = 0; k < bps; k++) {
      // Samples are built low byte first and unsigned: 0x34, 0x12 gives 0x1234.
      x |= (int64_t)a[i + k] << (8 * k);
      y |= (int64_t)b[i + k] << (8 * k);
    }
    int64_t d = x > y ? x - y : y - x;
    if (d > worst) worst = d;
  }
  return worst;
}

bool run(const std::string &command) {
  int rc = std::system(command.c_str());
  // system() returns a wait status, not an exit code; a shell ended by a signal counts as failure
  // too.
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

bool haveTool(const char *name) { return run(std::string("command -v ") + name + " >/dev/null 2>&1"); }

int32_t compressTo(const std::string &path, const char *kind, int width, int height, int samples, int bitsAllocated,
                   int bitsStored, int photometric, const std::vector<uint8_t> &pixels, int quality) {
  BAstream *out = BAstreamOpen(path.c_str(), "wb");
  if (!out) return -1;
  CodecImage img;
  CodecImageInit(&img);
  CodecImageDescriptor *s = &img.source;
  s->width = width;
  s->height = height;
  s->samplesPerPixel = samples;
  s->bitsAllocated = bitsAllocated;
  s->bitsStored = bitsStored;
  s->highBit = bitsStored - 1;
  s->photometric = photometric;
  s->planarConfiguration = 0;
  s->byteOrder = BA_BYTE_ORDER_LITTLE;
  s->encoding = CODEC_ENCODING_PIXELS;
  CodecImageSetMemory(s, const_cast<uint8_t *>(pixels.data()), (int32_t)pixels.size(), 0);
  CodecImageSetStream(&img.result, out);
  img.result.quality = quality;
  int32_t status = std::strcmp(kind, "ls") == 0 ? CodecLosslessCompress(&img) : CodecJpegCompress(&img);
  // The pixels belong to the caller, so they are detached before the image is freed.
  CodecImageResetIo(&img.source);
  CodecImageFree(&img);  // closes the output stream
  return status;
}
