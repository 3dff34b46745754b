#include "imagefile/IFdicomCodecs.h"

#include <cstdlib>
#include <cstring>

#include "dicom/DCODaccess.h"
#include "dicom/DCODframes.h"
#include "imagefile/CodecImage.h"
#include "imagefile/CodecJpeg.h"
#include "imagefile/CodecRle.h"

namespace {

const int32_t kOk = 1;
const int32_t kBadArgument = 10;
const int32_t kCodecError = 31;

void describe(DCdata *root, CodecImageDescriptor *d) {
  if (!root->pixelValid) {
    DCODreadPixelDescription(root, &root->pixel);
    root->pixelValid = 1;
  }
  const DCODpixelDescription &p = root->pixel;
  d->width = p.columns;
  d->height = p.rows;
  d->byteOrder = p.byteOrder;
  d->samplesPerPixel = p.samplesPerPixel;
  d->bitsAllocated = p.bitsAllocated;
  d->bitsStored = p.bitsStored;
  d->highBit = p.highBit;
  d->pixelRepresentation = p.pixelRepresentation;
  d->photometric = p.photometric;
  d->planarConfiguration = p.planarConfiguration;
  d->plane = 0;
}

enum Kind { kJpeg, kLossless, kRle };

// RLE segments are planes. A dataset that says its samples are interleaved
// (Planar Configuration 0) gets its frame interleaved, so that the frame
// handed on is what the header describes; false when no work space.
bool interleavePlanes(uint8_t *frame, int64_t size, const CodecImageDescriptor &d) {
  const int64_t samples = d.samplesPerPixel;
  const int64_t bytes = d.bitsAllocated > 8 ? d.bitsAllocated / 8 : 1;
  const int64_t pixels = (int64_t)d.width * d.height;
  if (samples < 2 || pixels <= 0 || pixels * samples * bytes > size) return true;
  uint8_t *planes = static_cast<uint8_t *>(std::malloc((size_t)(pixels * samples * bytes)));
  if (!planes) return false;
  std::memcpy(planes, frame, (size_t)(pixels * samples * bytes));
  for (int64_t p = 0; p < pixels; ++p)
    for (int64_t s = 0; s < samples; ++s)
      std::memcpy(frame + (p * samples + s) * bytes, planes + (s * pixels + p) * bytes, (size_t)bytes);
  std::free(planes);
  return true;
}

// Decodes into a block of size bytes (one more, as the raw frames have),
// size being the frame the dataset describes. The codecs check the stream
// against the description and write every byte of the frame it gives; a
// dataset whose frame size is not that frame's (samples per pixel outside
// 1 to 4, bits below a byte) is refused, so that nobody reads past the block.
void *decodeFrame(Kind kind, DCdata *root, BAstream *source, uint32_t size, int64_t dataOffset) {
  if (!root || !source || dataOffset < 0) return nullptr;
  CodecImage img;
  CodecImageInit(&img);
  describe(root, &img.source);
  img.source.encoding = CODEC_ENCODING_COMPRESSED;
  int64_t frame = CodecImageFrameSize(&img);
  if (frame <= 0 || frame >= INT32_MAX || frame != (int64_t)size) return nullptr;
  if (source->seek(source, dataOffset, 0) != 0) return nullptr;
  if (kind == kRle) {
    // Segments stay inside the fragment: its item header lies just before the
    // frame's bytes; without one, inside the stream.
    if (source->seek(source, 0, 2) != 0) return nullptr;
    int64_t end = source->tell(source);
    if (end < dataOffset) return nullptr;
    int64_t available = end - dataOffset;
    uint8_t item[8];
    if (dataOffset >= 8 && source->seek(source, dataOffset - 8, 0) == 0 &&
        source->read(item, 1, 8, source) == 8 && item[0] == 0xFE && item[1] == 0xFF && item[2] == 0x00 &&
        item[3] == 0xE0) {
      uint32_t length = item[4] | (item[5] << 8) | (item[6] << 16) | ((uint32_t)item[7] << 24);
      if (length > 0 && length < available) available = length;
    }
    if (source->seek(source, dataOffset, 0) != 0) return nullptr;
    CodecImageSetStream(&img.source, source);
    img.source.memorySize = available > INT32_MAX ? INT32_MAX : (int32_t)available;
  } else {
    CodecImageSetStream(&img.source, source);
  }
  uint8_t *block = static_cast<uint8_t *>(std::malloc((size_t)frame + 1));
  if (!block) return nullptr;
  block[frame] = 0;
  CodecImageSetMemory(&img.result, block, (int32_t)frame, 0);
  int32_t status = kind == kJpeg ? CodecJpegDecompress(&img)
                   : kind == kLossless ? CodecLosslessDecompress(&img)
                                       : CodecRleDecode(&img);
  if (status == CODEC_OK && kind == kRle && img.result.planarConfiguration == 1 &&
      img.source.planarConfiguration == 0 && !interleavePlanes(block, frame, img.result))
    status = CODEC_ERR_MEMORY;
  // Both descriptors are lent: detach them before the record goes.
  CodecImageResetIo(&img.source);
  CodecImageResetIo(&img.result);
  CodecImageFree(&img);
  if (status != CODEC_OK) {
    std::free(block);
    return nullptr;
  }
  return block;
}

int32_t compressFrame(Kind kind, DCdata *root, void *buffer, BAstream *out) {
  if (!root || !buffer || !out) return kBadArgument;
  CodecImage img;
  CodecImageInit(&img);
  describe(root, &img.source);
  if (kind == kRle && img.source.width <= 0) return kCodecError;
  int64_t frame = CodecImageFrameSize(&img);
  if (frame <= 0 || frame >= INT32_MAX) return kCodecError;
  img.source.encoding = CODEC_ENCODING_PIXELS;
  if (kind == kRle) img.source.byteOrder = root->byteOrder;
  CodecImageSetMemory(&img.source, buffer, (int32_t)frame, 0);
  CodecImageSetStream(&img.result, out);
  img.result.quality = root->lossyQuality;
  int32_t status = kind == kJpeg ? CodecJpegCompress(&img)
                   : kind == kLossless ? CodecLosslessCompress(&img)
                                       : CodecRleEncode(&img);
  CodecImageResetIo(&img.source);
  CodecImageResetIo(&img.result);
  CodecImageFree(&img);
  return status == CODEC_OK ? kOk : kCodecError;
}

}  // namespace

void *DCODdecodeJpegFrame(DCdata *root, BAstream *source, int32_t, uint32_t size, int64_t dataOffset) {
  return decodeFrame(kJpeg, root, source, size, dataOffset);
}
void *DCODdecodeLosslessFrame(DCdata *root, BAstream *source, int32_t, uint32_t size, int64_t dataOffset) {
  return decodeFrame(kLossless, root, source, size, dataOffset);
}
void *DCODdecodeRleFrame(DCdata *root, BAstream *source, int32_t, uint32_t size, int64_t dataOffset) {
  return decodeFrame(kRle, root, source, size, dataOffset);
}
int32_t DCODcompressJpegFrame(DCdata *root, void *buffer, BAstream *out) {
  return compressFrame(kJpeg, root, buffer, out);
}
int32_t DCODcompressLosslessFrame(DCdata *root, void *buffer, BAstream *out) {
  return compressFrame(kLossless, root, buffer, out);
}
int32_t DCODcompressRleFrame(DCdata *root, void *buffer, BAstream *out) {
  return compressFrame(kRle, root, buffer, out);
}

void IFregisterDicomCodecs(void) {
  DCODcodecHooks hooks;
  hooks.decodeJpeg = DCODdecodeJpegFrame;
  hooks.decodeLossless = DCODdecodeLosslessFrame;
  hooks.decodeRle = DCODdecodeRleFrame;
  hooks.compressJpeg = DCODcompressJpegFrame;
  hooks.compressLossless = DCODcompressLosslessFrame;
  hooks.compressRle = DCODcompressRleFrame;
  DCODsetCodecHooks(&hooks);
}

namespace {
// Registered when the program starts, so that no caller of the DICOM layer
// has to remember it; the library's link options keep this file in every
// program that links it.
struct CodecRegistration {
  CodecRegistration() { IFregisterDicomCodecs(); }
} g_codecRegistration;
}  // namespace
