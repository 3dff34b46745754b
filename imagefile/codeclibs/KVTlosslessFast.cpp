#include "imagefile/codeclibs/KVTlosslessFast.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvtls {
namespace {

// Markers.
const int kSOI = 0xD8, kEOI = 0xD9, kSOF3 = 0xC3, kDHT = 0xC4, kSOS = 0xDA, kDRI = 0xDD,
          kRST0 = 0xD0, kRST7 = 0xD7, kTEM = 0x01;
const int kMaxComponents = 4;
const int kTables = 4;
const int kLookupBits = 9;
const size_t kChunk = 65536;
// Larger images (and streams that claim them) are left to IJG, which holds
// rows, not images; work memory kept past an image of more than kKeep bytes
// is given back.
const int64_t kMaxSamples = int64_t(1) << 26;
const size_t kKeep = size_t(16) << 20;

struct Source {
  BAstream *s;
  std::vector<uint8_t> &buf;
  size_t pos = 0, end = 0;
  bool eof = false;
  bool more() {
    if (eof) return false;
    if (buf.size() < end + kChunk) buf.resize(end + kChunk);
    const size_t n = s->read(buf.data() + end, 1, kChunk, s);
    if (n == 0) eof = true;
    end += n;
    return n > 0;
  }
  int byte() {
    if (pos == end && !more()) return -1;
    return buf[pos++];
  }
  int peek() {
    if (pos == end && !more()) return -1;
    return buf[pos];
  }
  bool word(int *v) {
    const int a = byte(), b = byte();
    *v = a << 8 | b;
    return a >= 0 && b >= 0;
  }
  bool skip(size_t n) {
    while (end - pos < n)
      if (!more()) return false;
    pos += n;
    return true;
  }
};

// Codes whose difference bits follow within kDirectBits are read in one
// look-up. An entry holds the difference << 8, a run << 4 and the bits one
// code uses (0: not such a code). A run of 2 or more: the bits begin with
// that many codes of difference 0 (flat image areas), each of the bits used.
const int kDirectBits = 12;
const uint32_t kUsedMask = 0x0F, kRunShift = 4, kRunMask = 0xF0;
static_assert(kDirectBits <= int(kUsedMask), "bits used must fit their field");

inline int32_t extend(int32_t v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

struct Table {
  bool defined = false;
  int32_t direct[1 << kDirectBits];   // difference << 8 | run << 4 | bits used
  uint16_t lookup[1 << kLookupBits];  // length << 8 | value; 0: a longer code
  int32_t maxcode[18];                // largest code of each length, -1: none
  int32_t valptr[17];
  int32_t mincode[17];
  uint8_t values[256];
};

// Marks the entries whose bits begin with two or more codes of difference 0.
void markZeroRuns(Table &t, const uint8_t *counts) {
  int32_t code = 0, zero = -1;
  int k = 0, length = 0;
  for (int l = 1; l <= 16 && zero < 0; ++l, code <<= 1)
    for (int i = 0; i < counts[l]; ++i, ++k, ++code)
      if (t.values[k] == 0) {
        zero = code;
        length = l;
        break;
      }
  if (zero < 0 || 2 * length > kDirectBits) return;
  const int most = std::min(kDirectBits / length, int(kRunMask >> kRunShift));
  const uint32_t field = (1u << length) - 1;
  for (int32_t p = 0; p < (1 << kDirectBits); ++p) {
    int run = 0;
    while (run < most &&
           ((uint32_t(p) >> (kDirectBits - (run + 1) * length)) & field) == uint32_t(zero))
      ++run;
    if (run >= 2) t.direct[p] = int32_t(uint32_t(run) << kRunShift) | length;
  }
}

bool buildTable(Source &src, int length, Table *tables) {
  while (length > 0) {
    const int id = src.byte();
    if (id < 0 || (id >> 4) != 0 || (id & 15) >= kTables)
      return false;  // lossless tables are of class 0
    Table &t = tables[id & 15];
    uint8_t counts[17] = {};
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
      const int c = src.byte();
      if (c < 0) return false;
      counts[l] = uint8_t(c);
      total += c;
    }
    if (total > 256 || 17 + total > length) return false;
    for (int i = 0; i < total; ++i) {
      const int v = src.byte();
      if (v < 0) return false;
      t.values[i] = uint8_t(v);
    }
    std::memset(t.lookup, 0, sizeof t.lookup);
    std::memset(t.direct, 0, sizeof t.direct);
    int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
      t.valptr[l] = k;
      t.mincode[l] = code;
      for (int i = 0; i < counts[l]; ++i, ++k, ++code) {
        if (code >= (1 << l)) return false;  // an overfull table
        if (l <= kLookupBits) {
          const int shift = kLookupBits - l;
          for (int r = 0; r < (1 << shift); ++r)
            t.lookup[(code << shift) | r] = uint16_t(l << 8 | t.values[k]);
        }
        const int ssss = t.values[k];
        const int used = ssss == 16 ? l : l + ssss;
        if (ssss <= 16 && used <= kDirectBits) {
          const int extra = ssss == 16 ? 0 : ssss;
          for (int32_t v = 0; v < (1 << extra); ++v) {
            const int32_t diff = ssss == 0 ? 0 : ssss == 16 ? 32768 : extend(v, ssss);
            const int32_t prefix = ((code << extra) | v) << (kDirectBits - used);
            for (int32_t r = 0; r < (1 << (kDirectBits - used)); ++r)
              t.direct[prefix | r] = int32_t(uint32_t(diff) << 8) | used;
          }
        }
      }
      t.maxcode[l] = counts[l] ? code - 1 : -1;
      code <<= 1;
    }
    t.maxcode[17] = 0x7FFFFFFF;
    markZeroRuns(t, counts);
    t.defined = true;
    length -= 17 + total;
  }
  return length == 0;
}

// Entropy-coded bits, most significant first; bytes stuffed after 0xFF are
// dropped; a marker ends the data (zeros follow, counted as padding).
struct Bits {
  Source &src;
  uint64_t acc = 0;
  int count = 0;
  int padding = 0;  // bits of zeros put in for a marker or the end
  bool stopped = false;
  // Eight bytes at a time while no 0xFF (stuffing or a marker) is among
  // them; byte by byte otherwise and near the end of what has been read.
  void fill() {
    if (!stopped && src.end - src.pos < 8) src.more();
    if (!stopped && src.end - src.pos >= 8) {
      uint64_t x;
      std::memcpy(&x, src.buf.data() + src.pos, 8);
      x = __builtin_bswap64(x);
      const uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
      if ((((~x) - kOnes) & x & kTops) == 0) {
        const int n = (64 - count) >> 3, keep = 8 * n;
        acc |= (keep == 64 ? x : (x >> (64 - keep)) << (64 - keep)) >> count;
        count += keep;
        src.pos += size_t(n);
        return;
      }
    }
    while (count <= 56) {
      int b = 0;
      if (!stopped) {
        b = src.byte();
        if (b < 0) {
          stopped = true;
          b = 0;
        } else if (b == 0xFF) {
          const int next = src.peek();
          if (next == 0) {
            src.pos++;
          } else {
            stopped = true;
            src.pos--;  // the marker stays for the caller
            b = 0;
          }
        }
      }
      if (stopped) padding += 8;
      acc |= uint64_t(b) << (56 - count);
      count += 8;
    }
  }
  uint32_t peek(int n) const { return uint32_t(acc >> (64 - n)); }
  void drop(int n) {
    acc <<= n;
    count -= n;
  }
  // Only real bits were used.
  bool sound() const { return count >= padding; }
  void restart() {
    acc = 0;
    count = 0;
    padding = 0;
    stopped = false;
  }
};

inline int decodeSymbol(Bits &b, const Table &t) {
  const uint16_t e = t.lookup[b.peek(kLookupBits)];
  if (e) {
    b.drop(e >> 8);
    return e & 0xFF;
  }
  int l = kLookupBits + 1;
  int32_t code = int32_t(b.peek(l));
  while (l <= 16 && code > t.maxcode[l]) code = int32_t(b.peek(++l));
  if (l > 16) return -1;
  b.drop(l);
  return t.values[t.valptr[l] + code - t.mincode[l]];
}

inline int32_t decodeDifference(Bits &b, const Table &t, bool *bad) {
  if (b.count < 32) b.fill();
  const int32_t e = t.direct[b.peek(kDirectBits)];
  if (e & kUsedMask) {
    b.drop(e & kUsedMask);  // a run gives its first difference here
    return e >> 8;
  }
  const int s = decodeSymbol(b, t);
  if (s <= 0) {
    *bad |= s < 0;
    return 0;
  }
  if (s == 16) return 32768;
  if (s > 16) {
    *bad = true;
    return 0;
  }
  const int32_t v = int32_t(b.peek(s));
  b.drop(s);
  return extend(v, s);
}

bool decodeScan(Source &src, const Image &img, const Table *tables, const int *tableOf,
                int restartRows) {
  const int32_t w = img.width, nc = img.components;
  const size_t rowSamples = size_t(w) * nc;
  try {
    img.samples->resize(rowSamples * size_t(img.height));
  } catch (const std::bad_alloc &) {
    return false;
  }
  uint16_t *out = img.samples->data();
  Bits bits{src};
  const int32_t initial = 1 << (img.precision - 1);
  bool bad = false;
  int rowsLeft = restartRows;
  bool firstRow = true;
  int expectRst = 0;
  for (int32_t y = 0; y < img.height; ++y) {
    if (restartRows && rowsLeft == 0) {
      // Restart: whole bytes dropped, the marker read, prediction starts over.
      if (!bits.sound()) return false;
      const int a = src.byte(), m = src.byte();
      if (a != 0xFF || m != kRST0 + expectRst) return false;
      expectRst = (expectRst + 1) & 7;
      bits.restart();
      rowsLeft = restartRows;
      firstRow = true;
    }
    uint16_t *row = out + size_t(y) * rowSamples;
    const uint16_t *above = y > 0 ? row - rowSamples : row;
    if (nc == 1) {
      const Table &t = tables[tableOf[0]];
      int32_t ra = firstRow ? initial : above[0];
      ra = (ra + decodeDifference(bits, t, &bad)) & 0xFFFF;
      row[0] = uint16_t(ra);
      for (int32_t x = 1; x < w;) {
        if (bits.count < 32) bits.fill();
        const int32_t e = t.direct[bits.peek(kDirectBits)];
        const uint32_t kind = uint32_t(e) & (kRunMask | kUsedMask);
        if (kind - 1 < kUsedMask) {  // one code
          bits.drop(int(kind));
          ra = (ra + (e >> 8)) & 0xFFFF;
          row[x++] = uint16_t(ra);
        } else if (kind > kUsedMask) {  // differences of 0, within the row
          const int32_t run = std::min(int32_t(kind >> kRunShift), w - x);
          bits.drop(run * int(kind & kUsedMask));
          for (const int32_t stop = x + run; x < stop; ++x) row[x] = uint16_t(ra);
        } else {
          ra = (ra + decodeDifference(bits, t, &bad)) & 0xFFFF;
          row[x++] = uint16_t(ra);
        }
      }
    } else {
      for (int c = 0; c < nc; ++c) {
        const int32_t p = firstRow ? initial : above[c];
        row[c] = uint16_t((p + decodeDifference(bits, tables[tableOf[c]], &bad)) & 0xFFFF);
      }
      for (size_t i = size_t(nc); i < rowSamples; ++i)
        row[i] = uint16_t(
            (row[i - size_t(nc)] + decodeDifference(bits, tables[tableOf[i % size_t(nc)]], &bad)) &
            0xFFFF);
    }
    // A row read from zeros past the end: the stream is cut.
    if (bad || bits.padding > 64) return false;
    firstRow = false;
    if (restartRows) --rowsLeft;
  }
  return bits.sound();
}

bool decodeFrom(BAstream *stream, int32_t maxPrecision, Image *out);

}  // namespace

bool decode(BAstream *stream, int32_t maxPrecision, Image *out) {
  if (!stream || !out || !out->samples) return false;
  const int64_t start = stream->tell(stream);
  if (start < 0) return false;
  bool ok = false;
  try {
    ok = decodeFrom(stream, maxPrecision, out);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (out->samples->capacity() * sizeof(uint16_t) > kKeep && !ok)
    std::vector<uint16_t>().swap(*out->samples);
  if (!ok) stream->seek(stream, start, 0);
  return ok;
}

void release(std::vector<uint16_t> *samples) {
  if (samples && samples->capacity() * sizeof(uint16_t) > kKeep)
    std::vector<uint16_t>().swap(*samples);
}

namespace {

bool decodeFrom(BAstream *stream, int32_t maxPrecision, Image *out) {
  thread_local std::vector<uint8_t> bytes;
  Source src{stream, bytes};
  thread_local Table tables[kTables];  // large for a stack
  for (Table &t : tables) t.defined = false;
  int ids[kMaxComponents] = {}, tableOf[kMaxComponents] = {};
  int restart = 0;
  bool frame = false, ok = false;
  Image img = *out;
  auto marker = [&]() {
    // Fill bytes before a marker are allowed.
    int b = src.byte();
    if (b != 0xFF) return -1;
    while ((b = src.byte()) == 0xFF) {
    }
    return b;
  };
  if (marker() == kSOI) {
    for (;;) {
      const int m = marker();
      if (m < 0 || m == kEOI) break;
      if (m == kTEM || (m >= kRST0 && m <= kRST7)) continue;
      int length = 0;
      if (!src.word(&length) || length < 2) break;
      length -= 2;
      if (m == kSOF3) {
        int p = src.byte(), h = 0, w = 0, n = 0;
        if (!src.word(&h) || !src.word(&w) || (n = src.byte()) < 1 || n > kMaxComponents ||
            length != 6 + 3 * n)
          break;
        bool simple =
            p >= 2 && p <= maxPrecision && h > 0 && w > 0 && int64_t(w) * h * n <= kMaxSamples;
        for (int c = 0; c < n; ++c) {
          ids[c] = src.byte();
          simple &= src.byte() == 0x11;  // no subsampling
          src.byte();
        }
        if (!simple || frame) break;
        img.width = w;
        img.height = h;
        img.components = n;
        img.precision = p;
        frame = true;
      } else if (m == kDHT) {
        if (!buildTable(src, length, tables)) break;
      } else if (m == kDRI) {
        if (length != 2 || !src.word(&restart)) break;
      } else if (m == kSOS) {
        const int n = src.byte();
        if (!frame || n != img.components || length != 4 + 2 * n) break;
        bool simple = true;
        for (int c = 0; c < n; ++c) {
          simple &= src.byte() == ids[c];  // in frame order
          const int t = src.byte() >> 4;
          simple &= t >= 0 && t < kTables && tables[t].defined;
          tableOf[c] = t & (kTables - 1);
        }
        const int predictor = src.byte(), end = src.byte(), approx = src.byte();
        // First-order prediction, no point transform; restarts at row ends.
        simple &= predictor == 1 && end == 0 && approx == 0;
        simple &= restart == 0 || restart % img.width == 0;
        if (!simple) break;
        // The image ends the stream: a cut stream is IJG's to refuse.
        ok = decodeScan(src, img, tables, tableOf, restart / img.width) && marker() == kEOI;
        break;
      } else if ((m >= 0xC0 && m <= 0xCF) || !src.skip(size_t(length))) {
        break;  // another process, or a cut stream
      }
    }
  }
  if (bytes.capacity() > kKeep) std::vector<uint8_t>().swap(bytes);
  if (ok) *out = img;
  return ok;
}

}  // namespace
}  // namespace kvtls
