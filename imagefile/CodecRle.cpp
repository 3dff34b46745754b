// DICOM RLE: a 64-byte header of sixteen little-endian 32-bit values (segment
// count, then the offset of each segment) and PackBits-coded byte planes,
// most significant byte plane first.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefile/CodecRle.h"

namespace {

const int kHeaderValues = 16;
const int kHeaderBytes = 64;


// Byte source over a memory block or a descriptor, read in chunks.
struct ByteReader {
  const uint8_t *p = nullptr;
  size_t left = 0;
  CodecImageDescriptor *d = nullptr;  // refills from here when set
  uint8_t chunk[4096];

  bool refill() {
    if (!d) return false;
    size_t n = CodecImageRead(chunk, 1, sizeof chunk, d);
    if (n == 0) return false;
    p = chunk;
    left = n;
    return true;
  }
  bool next(uint8_t &b) {
    if (left == 0 && !refill()) return false;
    b = *p++;
    left--;
    return true;
  }
  // n bytes to dst (null: skipped).
  bool take(uint8_t *dst, size_t n) {
    while (n > 0) {
      if (left == 0 && !refill()) return false;
      size_t k = n < left ? n : left;
      if (dst) {
        std::memcpy(dst, p, k);
        dst += k;
      }
      p += k;
      left -= k;
      n -= k;
    }
    return true;
  }
};

// PackBits into out[0 .. size); 0, or CODEC_ERR_READ when bytes are missing.
int32_t unpackSegment(ByteReader &in, uint8_t *out, size_t size) {
  size_t done = 0;
  while (done < size) {
    uint8_t cb;
    if (!in.next(cb)) return CODEC_ERR_READ;
    int c = (int8_t)cb;
    if (c >= 0) {
      size_t count = (size_t)c + 1;
      size_t keep = count < size - done ? count : size - done;  // packets are cut to what is missing
      if (!in.take(out + done, keep) || !in.take(nullptr, count - keep)) return CODEC_ERR_READ;
      done += keep;
    } else if (c != -128) {
      uint8_t b;
      if (!in.next(b)) return CODEC_ERR_READ;
      size_t count = (size_t)(1 - c);
      if (count > size - done) count = size - done;
      std::memset(out + done, b, count);
      done += count;
    }
  }
  return CODEC_OK;
}

// Byte planes, most significant first, into little-endian samples of n bytes.
void interleave(const uint8_t *planes, int64_t plane, uint32_t n, uint8_t *out) {
  if (n == 2) {
    const uint8_t *hi = planes, *lo = planes + plane;
    for (int64_t j = 0; j < plane; j++) {
      out[2 * j] = lo[j];
      out[2 * j + 1] = hi[j];
    }
    return;
  }
  for (int64_t j = 0; j < plane; j++)
    for (uint32_t i = 0; i < n; i++) out[j * n + i] = planes[(n - 1 - i) * plane + j];
}

void packSegment(const uint8_t *p, size_t n, std::vector<uint8_t> &out) {
  size_t i = 0;
  while (i < n) {
    if (i + 1 < n && p[i] == p[i + 1]) {
      size_t len = 2;
      while (i + len < n && len < 128 && p[i + len] == p[i]) len++;
      out.push_back((uint8_t)(int8_t)(1 - (int)len));
      out.push_back(p[i]);
      i += len;
    } else {
      // A byte that repeats its predecessor ends the literal and starts the
      // next packet.
      size_t len = 1;
      while (i + len < n && len < 128 && p[i + len] != p[i + len - 1]) len++;
      out.push_back((uint8_t)(len - 1));
      out.insert(out.end(), p + i, p + i + len);
      i += len;
    }
  }
  if (out.size() % 2) out.push_back(0);
}

}  // namespace

int32_t CodecRleDecode(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  CodecImageDescriptor *src = &img->source;
  CodecImageDescriptor *res = &img->result;
  if ((src->ioKind != CODEC_IO_STREAM && src->ioKind != CODEC_IO_MEMORY) ||
      (src->ioKind == CODEC_IO_STREAM && !src->stream))
    return CODEC_ERR_ARGUMENT;
  const int64_t P = CodecImageTell(src);
  const int64_t R = CodecImageTell(res);
  if (P < 0) return CODEC_ERR_READ;

  uint8_t raw[kHeaderBytes];
  if (CodecImageRead(raw, 4, kHeaderValues, src) != (size_t)kHeaderValues) return CODEC_ERR_READ;
  const bool swapped = src->byteOrder == BA_BYTE_ORDER_BIG;
  uint32_t header[kHeaderValues];
  for (int i = 0; i < kHeaderValues; i++) header[i] = BAload32(raw + 4 * i, swapped);
  const uint32_t n = header[0];
  if (n < 1 || n > 15) return CODEC_ERR_READ;

  // The frame the dataset announces must be exactly what the segments make.
  const int32_t bits = src->bitsAllocated;
  const int32_t samples = src->samplesPerPixel < 1 ? 1 : src->samplesPerPixel;
  if (bits <= 0 || bits % 8 != 0 || src->width <= 0 || src->height <= 0) return CODEC_ERR_LAYOUT;
  if (bits > 8 && samples != 1) return CODEC_ERR_LAYOUT;
  if ((uint32_t)(samples * (bits / 8)) != n) return CODEC_ERR_LAYOUT;
  const int64_t plane = (int64_t)src->width * src->height;
  const int64_t frame = plane * n;
  if (frame > INT32_MAX) return CODEC_ERR_LAYOUT;
  if (res->ioKind == CODEC_IO_MEMORY && res->fixedSize && (R < 0 || frame > (int64_t)res->memorySize - R))
    return CODEC_ERR_LAYOUT;

  // Offsets lie after the header, inside the fragment when its size is known,
  // and each segment has bytes.
  const int64_t available = src->ioKind == CODEC_IO_STREAM ? src->memorySize
                                                           : (int64_t)src->memorySize - P;
  for (uint32_t s = 1; s <= n; s++) {
    if (header[s] < (uint32_t)kHeaderBytes) return CODEC_ERR_READ;
    if (available > 0 && header[s] >= available) return CODEC_ERR_READ;
    if (s < n && header[s + 1] <= header[s]) return CODEC_ERR_READ;
  }

  // The planes are decoded straight into a memory result that has room for
  // the frame, otherwise into a work block that is written out; wide samples
  // are put together from planes decoded aside, least significant byte first.
  const bool wide = bits > 8 && n > 1;
  uint8_t *out = nullptr;
  uint8_t *work = nullptr;
  uint8_t *planes = nullptr;
  if (res->ioKind == CODEC_IO_MEMORY && res->data && R >= 0 && frame <= (int64_t)res->memorySize - R) {
    out = res->data + R;
  } else {
    work = static_cast<uint8_t *>(std::malloc((size_t)frame));
    if (!work) return CODEC_ERR_MEMORY;
    out = work;
  }
  if (wide) {
    planes = CodecWorkBlock(CODEC_WORK_PLANES, (size_t)frame);
    if (!planes) {
      std::free(work);
      return CODEC_ERR_MEMORY;
    }
  }
  uint8_t *const into = wide ? planes : out;
  // A stream source of known size is read in one go.
  uint8_t *bytes = nullptr;
  int64_t held = 0;
  if (src->ioKind == CODEC_IO_STREAM && src->memorySize > 0) {
    held = src->memorySize;
    bytes = CodecWorkBlock(CODEC_WORK_SOURCE, (size_t)held);
    if (!bytes) {
      std::free(work);
      return CODEC_ERR_MEMORY;
    }
    if (CodecImageSeek(src, P, 0) != 0) held = 0;
    else held = (int64_t)CodecImageRead(bytes, 1, (size_t)held, src);
  }
  int32_t status = CODEC_OK;
  for (uint32_t s = 1; s <= n && status == CODEC_OK; s++) {
    ByteReader in;
    if (bytes) {
      // The segment's bytes, up to the next segment (the last: the fragment's end).
      const int64_t from = header[s];
      const int64_t to = s < n ? (int64_t)header[s + 1] : held;
      if (from >= held || to <= from) {
        status = CODEC_ERR_ARGUMENT;
        break;
      }
      in.p = bytes + from;
      in.left = (size_t)((to < held ? to : held) - from);
    } else if (CodecImageSeek(src, P + header[s], 0) != 0) {
      status = CODEC_ERR_READ;
      break;
    } else if (src->ioKind == CODEC_IO_MEMORY) {
      in.p = src->data + src->memoryPosition;
      in.left = (size_t)(src->memorySize - src->memoryPosition);
    } else {
      in.d = src;
    }
    status = unpackSegment(in, into + (s - 1) * plane, (size_t)plane);
  }
  if (status == CODEC_OK && wide) interleave(planes, plane, n, out);
  if (status == CODEC_OK) {
    if (work) {
      if (CodecImageWrite(work, 1, (size_t)frame, res) != (size_t)frame) status = CODEC_ERR_WRITE;
    } else {
      res->memoryPosition = (int32_t)(R + frame);
    }
    // Wide samples leave the result where the frame starts.
    if (status == CODEC_OK && wide && res->ioKind == CODEC_IO_MEMORY) res->memoryPosition = (int32_t)R;
  }
  std::free(work);
  if (status != CODEC_OK) return status;
  CodecImageCopyDescriptor(res, img);
  if (samples > 1) res->planarConfiguration = 1;
  res->encoding = CODEC_ENCODING_PIXELS;
  return CODEC_OK;
}

int32_t CodecRleEncode(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  CodecImageDescriptor *src = &img->source;
  CodecImageDescriptor *res = &img->result;
  if (src->samplesPerPixel == 0) src->samplesPerPixel = 1;
  const int32_t samples = src->samplesPerPixel < 1 ? 1 : src->samplesPerPixel;
  const int32_t bits = src->bitsAllocated;
  const int64_t frame = CodecImageFrameSize(img);
  if (frame <= 0 || frame > INT32_MAX) return CODEC_ERR_LAYOUT;
  const int64_t plane = (int64_t)src->width * src->height;

  std::vector<uint8_t> work;
  uint32_t n = (uint32_t)samples;
  if (bits > 8) {
    if (samples != 1) return CODEC_ERR_ARGUMENT;
    if (bits != 16 && bits != 32) return CODEC_ERR_LAYOUT;
    try {
      work.resize((size_t)frame);
    } catch (...) {
      return CODEC_ERR_LAYOUT;
    }
    if (CodecImageRead(work.data(), 1, (size_t)frame, src) != (size_t)frame) return CODEC_ERR_LAYOUT;
    const size_t bps = (size_t)bits / 8;
    if (src->byteOrder == BA_BYTE_ORDER_LITTLE)
      for (size_t i = 0; i < work.size(); i += bps) {
        if (bps == 2) CodecSwap16(&work[i]);
        else CodecSwap32(&work[i]);
      }
    n = (uint32_t)bps;
  } else if (bits == 8) {
    const int64_t bytes = plane * samples;
    try {
      work.resize((size_t)bytes);
    } catch (...) {
      return CODEC_ERR_MEMORY;
    }
    if (CodecImageRead(work.data(), 1, (size_t)bytes, src) != (size_t)bytes) return CODEC_ERR_READ;
  } else {
    return CODEC_ERR_ARGUMENT;  // segments are coded from 8-bit samples only
  }
  if (n > 15) return CODEC_ERR_LAYOUT;

  // Interleaved bytes (wide samples, or colour with planar configuration 0)
  // are gathered plane by plane.
  const bool interleaved = bits > 8 || (samples > 1 && src->planarConfiguration <= 0);
  std::vector<uint8_t> out(kHeaderBytes, 0);
  std::vector<uint8_t> planeBytes((size_t)plane);
  std::vector<uint8_t> seg;
  uint32_t header[kHeaderValues] = {0};
  header[0] = n;
  for (uint32_t k = 1; k <= n; k++) {
    if (interleaved) {
      for (int64_t j = 0; j < plane; j++) planeBytes[(size_t)j] = work[(size_t)(j * n + (k - 1))];
    } else {
      std::memcpy(planeBytes.data(), work.data() + (k - 1) * plane, (size_t)plane);
    }
    seg.clear();
    packSegment(planeBytes.data(), planeBytes.size(), seg);
    header[k] = (uint32_t)out.size();
    out.insert(out.end(), seg.begin(), seg.end());
  }
  const bool swapped = res->byteOrder == BA_BYTE_ORDER_BIG;
  for (int i = 0; i < kHeaderValues; i++) BAstore32(out.data() + 4 * i, header[i], swapped);
  if (CodecImageWrite(out.data(), 1, out.size(), res) != out.size()) return CODEC_ERR_WRITE;
  CodecImageCopyDescriptor(res, img);
  res->encoding = CODEC_ENCODING_COMPRESSED;
  return CODEC_OK;
}
