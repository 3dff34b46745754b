/*
 * Computes a message digest piece by piece: init sets the starting state, update passes bytes
 * through a 64-byte buffer into transform, and finalize pads the message and stores the 16-byte
 * result. The file and stream overloads of update only cut their input into pieces for the
 * pointer-and-length one. Once finalized, an object ignores further updates until init runs again,
 * and the digest readers give a result only in that state.
 */
#include "base/BAmd5.h"

#include <cstring>
#include <istream>

#include "base/BAstream.h"

namespace {

const size_t kPiece = 1024;

// n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word low byte first, so neither the machine's byte order nor the alignment of p
// matters: 01 02 03 04 gives 0x04030201.
inline uint32_t load32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void store32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// Per-step shift amounts and sine-derived constants of the four rounds.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

}  // namespace

BAmd5::BAmd5() { init(); }

BAmd5::BAmd5(FILE *file) {
  init();
  update(file);
  finalize();
}

BAmd5::~BAmd5() {}

void BAmd5::init() {
  finalized = 0;
  count[0] = count[1] = 0;
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  memset(digest, 0, sizeof digest);
  memset(buffer, 0, sizeof buffer);
}

void BAmd5::transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // Picks the message word for this step; & 15 is modulo 16, so step 16 takes word 1 and step
      // 17 takes word 6.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void BAmd5::update(const void *data, size_t length) {
  // Nothing to hash: an empty piece may come without a buffer at all.
  if (finalized || !data || length == 0) return;
  const uint8_t *in = static_cast<const uint8_t *>(data);
  size_t index = (count[0] >> 3) & 63;
  uint64_t bits = ((uint64_t)count[1] << 32 | count[0]) + ((uint64_t)length << 3);
  count[0] = (uint32_t)bits;
  count[1] = (uint32_t)(bits >> 32);

  size_t room = 64 - index;
  size_t i = 0;
  // With 10 bytes buffered and 100 coming, room is 54: those complete a block, and the last 46
  // wait in buffer. Input shorter than room is only appended.
  if (length >= room) {
    memcpy(buffer + index, in, room);
    transform(buffer);
    for (i = room; i + 63 < length; i += 64) transform(in + i);
    index = 0;
  }
  memcpy(buffer + index, in + i, length - i);
}

void BAmd5::update(FILE *file) {
  if (!file) return;
  uint8_t piece[kPiece];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, file)) > 0) update(piece, n);
}

void BAmd5::update(BAstream *stream) {
  if (!stream) return;
  uint8_t piece[kPiece];
  size_t n;
  while ((n = stream->read(piece, 1, sizeof piece, stream)) > 0) update(piece, n);
}

void BAmd5::update(std::istream &in) {
  char piece[kPiece];
  for (;;) {
    // A short last read puts the stream in its fail state, but gcount still reports the bytes; the
    // next read yields 0 and ends the loop.
    in.read(piece, sizeof piece);
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    update(piece, (size_t)n);
  }
}

void BAmd5::finalize() {
  if (finalized) return;
  uint8_t length[8];
  // The length is saved before padding, because update counts the padding bits too.
  store32(length, count[0]);
  store32(length + 4, count[1]);
  size_t index = (count[0] >> 3) & 63;
  // Pads to 56 modulo 64, leaving 8 bytes for the length. After 3 bytes that takes 53; at index 56
  // the length no longer fits, so 64 are added and a further block is hashed.
  size_t padLength = index < 56 ? 56 - index : 120 - index;
  static const uint8_t kPadding[64] = {0x80};
  update(kPadding, padLength);
  update(length, 8);
  for (int i = 0; i < 4; ++i) store32(digest + 4 * i, state[i]);
  memset(buffer, 0, sizeof buffer);
  // Set last, since update ignores its input once this is nonzero.
  finalized = 1;
}

const uint8_t *BAmd5::raw_digest(size_t *length) const {
  if (!finalized) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = 16;
  return digest;
}

std::string BAmd5::hex_digest() const {
  if (!finalized) {
    fputs("BAmd5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
    return std::string();
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}
