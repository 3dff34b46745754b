// Decoding throughput per codec: ours (through the run-time codec libraries
// and the RLE codec) against DCMTK's decoders, on frames our compressors make
// from the same synthetic 512 x 512 images.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dcmtk/dcmdata/dcrledec.h"
#include "dcmtk/dcmjpeg/djcparam.h"
#include "dcmtk/dcmjpeg/djdijg12.h"
#include "dcmtk/dcmjpeg/djdijg16.h"
#include "dcmtk/dcmjpeg/djdijg8.h"
#include "imagefile/CodecJpeg.h"
#include "imagefile/CodecRle.h"

namespace {

const int kSize = 512;

// One compressed test frame with the parameters its decoders need. decoded is the uncompressed
// size in bytes, which sizes the output buffers and serves as the unit of throughput.
struct Frame {
  std::string name;
  std::vector<uint8_t> bytes;
  int samples, bitsAllocated, bitsStored, photometric;
  size_t decoded;
};

std::vector<uint8_t> image(int samples, int bits) {
  // The fixed seed gives the same pixels on every run, so timings stay comparable.
  std::mt19937 rng(7);
  const int top = (1 << bits) - 1;
  const int bps = bits > 8 ? 2 : 1;
  std::vector<uint8_t> px((size_t)kSize * kSize * samples * bps);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      for (int s = 0; s < samples; s++) {
        // A diagonal gradient plus noise of 0 to 15. With 8 bits, x = 0, y = 256 and s = 0 give
        // 512 x 255 / 1536 = 85 before the noise. Later samples have steeper gradients that can
        // pass top; the mask wraps them back into range.
        int v = ((x * (s + 1) + y * 2) * top / (3 * kSize) + (int)(rng() % 16)) & top;
        size_t i = ((size_t)y * kSize + x) * samples + s;
        if (bps == 1) px[i] = (uint8_t)v;
        else {
          // Low byte first, matching the little-endian order that compress declares for the
          // source.
          px[2 * i] = (uint8_t)v;
          px[2 * i + 1] = (uint8_t)(v >> 8);
        }
      }
  return px;
}

std::vector<uint8_t> compress(const char *kind, std::vector<uint8_t> px, int samples, int bitsAllocated,
                              int bitsStored, int photometric) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&buf, &size);
  BAstream *s = BAstreamFromFile(mem);
  CodecImage img;
  CodecImageInit(&img);
  img.source.width = kSize;
  img.source.height = kSize;
  img.source.samplesPerPixel = samples;
  img.source.bitsAllocated = bitsAllocated;
  img.source.bitsStored = bitsStored;
  img.source.photometric = photometric;
  img.source.byteOrder = BA_BYTE_ORDER_LITTLE;
  img.source.planarConfiguration = 0;
  CodecImageSetMemory(&img.source, px.data(), (int32_t)px.size(), 0);
  CodecImageSetStream(&img.result, s);
  img.result.quality = 90;
  // Any kind other than "rle" and "ls" goes to the JPEG compressor.
  int32_t st = !strcmp(kind, "rle") ? CodecRleEncode(&img)
               : !strcmp(kind, "ls") ? CodecLosslessCompress(&img)
                                     : CodecJpegCompress(&img);
  CodecImageResetIo(&img.source);
  CodecImageFree(&img);  // closes the memory stream
  std::vector<uint8_t> out;
  // open_memstream settles buf and size only when the stream is flushed or closed, so they are
  // read after CodecImageFree. A failed compression returns an empty vector, which makes add
  // abort.
  if (st == CODEC_OK && buf) out.assign(buf, buf + size);
  free(buf);
  return out;
}

std::vector<Frame> &frames() {
  // Built once, on the first call. The benchmarks fetch their frame before the timed loop, so
  // compression is not measured.
  static std::vector<Frame> f = [] {
    std::vector<Frame> v;
    auto add = [&](const char *name, const char *kind, int samples, int ba, int bs, int photometric) {
      // The compressor gets 4 for three samples and 2 otherwise, while the frame keeps the
      // photometric argument for decoding: jpeg8_rgb is compressed with 4 and decoded with 9. For
      // rle16_grey, decoded is 512 x 512 x 1 x 2 = 524288.
      Frame fr{name, compress(kind, image(samples, bs), samples, ba, bs, samples == 3 ? 4 : 2), samples, ba, bs,
               photometric, (size_t)kSize * kSize * samples * (ba / 8)};
      if (fr.bytes.empty()) std::abort();
      v.push_back(fr);
    };
    add("jpeg8_grey", "jpeg", 1, 8, 8, 2);
    add("jpeg8_rgb", "jpeg", 3, 8, 8, 9);
    add("jpeg12_grey", "jpeg", 1, 16, 12, 2);
    add("lossless8_grey", "ls", 1, 8, 8, 2);
    add("lossless16_grey", "ls", 1, 16, 16, 2);
    add("rle16_grey", "rle", 1, 16, 16, 2);
    return v;
  }();
  return f;
}

const Frame &frame(const char *name) {
  // The returned reference stays valid because the vector no longer changes once it is built.
  for (const Frame &f : frames())
    if (f.name == name) return f;
  std::abort();
}

void ours(benchmark::State &state, const char *name) {
  const Frame &f = frame(name);
  std::vector<uint8_t> out(f.decoded);
  // Setting up and freeing the image, and opening the memory stream for the JPEG kinds, are part
  // of the measured time. The output buffer is allocated once, outside.
  for (auto _ : state) {
    CodecImage img;
    CodecImageInit(&img);
    img.source.width = kSize;
    img.source.height = kSize;
    img.source.samplesPerPixel = f.samples;
    img.source.bitsAllocated = f.bitsAllocated;
    img.source.bitsStored = f.bitsStored;
    img.source.photometric = f.photometric;
    img.source.byteOrder = BA_BYTE_ORDER_LITTLE;
    CodecImageSetMemory(&img.result, out.data(), (int32_t)out.size(), 0);
    int32_t st;
    // The name's prefix picks the decoder: "rle", then "lossless", otherwise JPEG. A new frame
    // must be named accordingly.
    if (f.name.rfind("rle", 0) == 0) {
      CodecImageSetMemory(&img.source, const_cast<uint8_t *>(f.bytes.data()), (int32_t)f.bytes.size(), 0);
      st = CodecRleDecode(&img);
      CodecImageResetIo(&img.source);
    } else {
      FILE *mem = fmemopen(const_cast<uint8_t *>(f.bytes.data()), f.bytes.size(), "rb");
      CodecImageSetStream(&img.source, BAstreamFromFile(mem));
      st = f.name.rfind("lossless", 0) == 0 ? CodecLosslessDecompress(&img) : CodecJpegDecompress(&img);
    }
    if (st != CODEC_OK) state.SkipWithError("decode failed");
    CodecImageResetIo(&img.result);
    CodecImageFree(&img);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts uncompressed bytes, so rates compare across codecs whatever their compression ratio.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.decoded);
}

template <class Decoder>
void dcmtkJpeg(benchmark::State &state, const char *name) {
  const Frame &f = frame(name);
  DJCodecParameter cp(ECC_lossyYCbCr, EDC_photometricInterpretation, EUC_never, EPC_default);
  // decode takes a pointer to non-const input, hence the copy of the shared frame's bytes.
  std::vector<uint8_t> in(f.bytes), out(f.decoded);
  for (auto _ : state) {
    // The flag tells DCMTK that the frame is YCbCr; among these frames it is true only for
    // jpeg8_rgb. Constructing and initialising the decoder is timed as well.
    Decoder d(cp, f.photometric == 9);
    if (d.init().bad() ||
        d.decode(in.data(), (Uint32)in.size(), out.data(), (Uint32)out.size(), OFFalse).bad())
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.decoded);
}

void dcmtkRle(benchmark::State &state, const char *name) {
  const Frame &f = frame(name);
  std::vector<uint8_t> in(f.bytes), out(f.decoded);
  const size_t plane = (size_t)kSize * kSize;
  for (auto _ : state) {
    // The DICOM RLE header starts with the segment count as a little-endian 32-bit number; it is
    // at most 15, so the low byte is enough. Segment offsets follow from byte 4.
    uint32_t n = in[0];
    for (uint32_t s = 0; s < n; s++) {
      uint32_t start, end;
      memcpy(&start, &in[4 + 4 * s], 4);
      // A segment ends where the next begins, and the last at the end of the frame. With two
      // segments, the first runs from the offset at byte 4 to the one at byte 8. Copying the
      // offsets straight into integers relies on a little-endian host.
      if (s + 1 < n) memcpy(&end, &in[8 + 4 * s], 4);
      else end = (uint32_t)in.size();
      DcmRLEDecoder d(plane);
      d.decompress(&in[start], end - start);
      if (d.fail() || d.size() != plane) state.SkipWithError("decode failed");
      // Most significant plane first: into little-endian samples.
      const uint8_t *p = static_cast<const uint8_t *>(d.getOutputBuffer());
      // With n = 2, segment 0 fills the odd bytes (high halves) and segment 1 the even ones.
      for (size_t j = 0; j < plane; j++) out[j * n + (n - 1 - s)] = p[j];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.decoded);
}

// DCMTK has a separate decoder class per sample depth; these wrappers give each instance a plain
// name for the benchmark macro.
void dcmtk8(benchmark::State &state, const char *name) { dcmtkJpeg<DJDecompressIJG8Bit>(state, name); }
void dcmtk12(benchmark::State &state, const char *name) { dcmtkJpeg<DJDecompressIJG12Bit>(state, name); }
void dcmtk16(benchmark::State &state, const char *name) { dcmtkJpeg<DJDecompressIJG16Bit>(state, name); }

}  // namespace

// The second argument only labels the result; the string selects the frame and must match a name
// in frames(), or the run aborts. Each pair decodes the same compressed bytes, and the DCMTK
// wrapper must suit the frame's stored bits.
BENCHMARK_CAPTURE(ours, jpeg8_grey, "jpeg8_grey");
BENCHMARK_CAPTURE(dcmtk8, jpeg8_grey, "jpeg8_grey");
BENCHMARK_CAPTURE(ours, jpeg8_rgb, "jpeg8_rgb");
BENCHMARK_CAPTURE(dcmtk8, jpeg8_rgb, "jpeg8_rgb");
BENCHMARK_CAPTURE(ours, jpeg12_grey, "jpeg12_grey");
BENCHMARK_CAPTURE(dcmtk12, jpeg12_grey, "jpeg12_grey");
BENCHMARK_CAPTURE(ours, lossless8_grey, "lossless8_grey");
BENCHMARK_CAPTURE(dcmtk8, lossless8_grey, "lossless8_grey");
BENCHMARK_CAPTURE(ours, lossless16_grey, "lossless16_grey");
BENCHMARK_CAPTURE(dcmtk16, lossless16_grey, "lossless16_grey");
BENCHMARK_CAPTURE(ours, rle16_grey, "rle16_grey");
BENCHMARK_CAPTURE(dcmtkRle, rle16_grey, "rle16_grey");

BENCHMARK_MAIN();
