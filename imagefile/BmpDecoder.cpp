/*
 * Decodes BMP files and packed DIBs into a bitmap with padded, top-down rows, and can convert that
 * bitmap into a codec image record. A data source hands out bounds-checked pointers into a mapped
 * file or a locked memory block, and the decoder walks it strictly forward: headers, masks,
 * palette, then pixel rows. DecodeToBitmap sets the source, target and wanted depth that the
 * decoding methods share, so it has to run before them. Errors travel either as CTextException or
 * as a nonzero status, and CodecImageDecodeDib turns both into a status for its caller.
 */
#include "imagefile/BmpDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/globalmem.h"

namespace {

// A bitmap larger than this is refused before anything is allocated: a few
// header bytes must not be able to ask for gigabytes.
const int64_t kMaxPixels = (int64_t)1 << 28;
// Pixel block and line table together: a thin, tall bitmap costs a line
// pointer and a padded row per line.
const int64_t kMaxBitmapBytes = (int64_t)1 << 31;
// The densest run-length data, a run of 255 pixels in two bytes, stays below
// this many pixels per byte: a bitmap larger than its data can describe is
// refused before it is allocated.
const int64_t kRlePixelsPerByte = 128;

// Trace settings are shared by all decoders. Destroying a decoder clears the path, which turns
// tracing off until the next SetTrace.
int g_traceLevel = 0;
char *g_tracePath = nullptr;

// Returns a malloc copy that the caller frees, or null when the text is null or memory runs out.
char *copyText(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *p = static_cast<char *>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

[[noreturn]] void endOfFile() { throw CTextException(11, "End of file reached while decoding.\n"); }

}  // namespace

// ---- CTextException ----

CTextException::CTextException(int code, const char *message) : m_code(code), m_text(copyText(message)) {}
// Each exception object owns its text, so a copy duplicates it; a shared pointer would be freed
// twice.
CTextException::CTextException(const CTextException &o) : m_code(o.m_code), m_text(copyText(o.m_text)) {}
CTextException &CTextException::operator=(const CTextException &o) {
  // On self-assignment the text would be freed before it could be copied.
  if (this != &o) {
    std::free(m_text);
    m_code = o.m_code;
    m_text = copyText(o.m_text);
  }
  return *this;
}
CTextException::~CTextException() { std::free(m_text); }

// ---- data sources ----

DecoderDataSource::~DecoderDataSource() { DecoderDataSource::Detach(); }

// Copies the name but only borrows the data, which must stay valid until Detach.
void DecoderDataSource::Attach(const char *name, const BYTE *data, int64_t size) {
  std::free(m_name);
  m_name = copyText(name);
  m_start = m_pos = data;
  m_size = size;
}

// Can be called repeatedly. With the start pointer null, a later read raises the end-of-file error
// instead of touching old memory.
void DecoderDataSource::Detach() {
  std::free(m_name);
  m_name = nullptr;
  m_start = m_pos = nullptr;
  m_size = 0;
}

const BYTE *DecoderDataSource::ReadBytes(int64_t count) {
  // Compares against what is left rather than adding to the position, so a huge count cannot
  // overflow. With 54 bytes and the position at 50, a count of 4 passes and 5 raises. The position
  // has not moved when the error is raised.
  if (!m_start || count < 0 || count > m_size - (m_pos - m_start)) endOfFile();
  // The result points into the attached block itself, so it is valid only as long as that block
  // is.
  const BYTE *p = m_pos;
  m_pos += count;
  return p;
}

BYTE DecoderDataSource::ReadByte() { return *ReadBytes(1); }

WORD DecoderDataSource::ReadWord() {
  // Assembled byte by byte from little-endian data, so neither the alignment of the position nor
  // the host's byte order matters: 42 4D gives 0x4D42.
  const BYTE *p = ReadBytes(2);
  return (WORD)(p[0] | (p[1] << 8));
}

DWORD DecoderDataSource::ReadDword() {
  const BYTE *p = ReadBytes(4);
  return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

void DecoderDataSource::SkipTo(int64_t offset) {
  // An offset at or behind the position is ignored; one past the end raises through ReadBytes.
  if (offset <= Position()) return;
  ReadBytes(offset - Position());
}

// The call is qualified because virtual dispatch no longer reaches derived classes in a
// destructor. The base destructor then detaches once more, which does no harm.
FileMapDataSource::~FileMapDataSource() { FileMapDataSource::Detach(); }

int FileMapDataSource::OpenFile(const char *path) {
  // Releases any earlier mapping first, so one source can open several files in turn.
  Detach();
  DWORD e = KernelMapFileReadOnly(path, &m_view);
  switch (e) {
    case ERROR_SUCCESS: break;
    case ERROR_PATH_NOT_FOUND: return 3;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_INVALID: return 5;
    default: return 4;
  }
  Attach(path, m_view.data, (int64_t)m_view.size);
  m_fileHeader = true;
  return 0;
}

void FileMapDataSource::Detach() {
  // The base pointers refer to this view, so both are dropped together; rows read from it must not
  // be used afterwards.
  KernelUnmapFile(&m_view);
  DecoderDataSource::Detach();
}

GlobalMemDataSource::~GlobalMemDataSource() { GlobalMemDataSource::Detach(); }

int GlobalMemDataSource::OpenGlobal(HGLOBAL mem) {
  Detach();
  if (!mem) return 10;
  void *p = GlobalLock(mem);
  if (!p) return 10;
  // The handle is remembered only after a successful lock, so Detach unlocks exactly what was
  // locked here.
  m_mem = mem;
  // A packed DIB: no file header, and never read past the block.
  Attach("", static_cast<const BYTE *>(p), (int64_t)GlobalSize(mem));
  m_fileHeader = false;
  return 0;
}

void GlobalMemDataSource::Detach() {
  if (m_mem) GlobalUnlock(m_mem);
  m_mem = nullptr;
  DecoderDataSource::Detach();
}

// ---- bitmap ----

DecoderBitmap::~DecoderBitmap() { Free(); }

bool DecoderBitmap::Create(int32_t w, int32_t h, int32_t bpp, int32_t a) {
  // Dropping the old contents first lets a bitmap be reused; after a refusal it is empty.
  Free();
  if (w <= 0 || h <= 0 || (int64_t)w * h > kMaxPixels || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
    return false;
  // Rounds a row up to four bytes: 5 pixels at 24 bits take 15 bytes and get a stride of 16.
  stride = ((int64_t)bpp * w / 8 + 3) & ~(int64_t)3;
  // The pixel limit alone is not enough: one 8-bit column of 2^28 lines needs 4 padded bytes and,
  // with 8-byte pointers, 8 more per line, 3 GB in all.
  if ((stride + (int64_t)sizeof(BYTE *)) * h > kMaxBitmapBytes) {
    stride = 0;
    return false;
  }
  // Zeroed memory matters to the run-length decoder, which may leave pixels unwritten.
  pixels = static_cast<BYTE *>(std::calloc((size_t)h, (size_t)stride));
  lines = static_cast<BYTE **>(std::calloc((size_t)h, sizeof(BYTE *)));
  if (!pixels || !lines) {
    Free();
    return false;
  }
  // The table runs in memory order; BmpDecoder::line makes entry 0 the top row.
  for (int64_t i = 0; i < h; i++) lines[i] = pixels + i * stride;
  width = w;
  height = h;
  bitsPerPixel = bpp;
  alpha = a;
  // Indexed bitmaps start with a grey ramp, where at 8 bits entry i is simply the grey i, until
  // SetPalette replaces it.
  if (bpp < 16) {
    palette = static_cast<BYTE *>(std::calloc(256, 4));
    if (!palette) {
      Free();
      return false;
    }
    for (int i = 0; i < (1 << bpp) && i < 256; i++) {
      BYTE g = (BYTE)(i * 256 / (1 << bpp));
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = g;
      palette[4 * i + 3] = 255;
    }
  }
  return true;
}

void DecoderBitmap::SetPalette(const BYTE *p) {
  // Does nothing on bitmaps of 16 bits and more, since they have no palette block.
  if (palette && p) std::memcpy(palette, p, 1024);
}

void DecoderBitmap::Free() {
  // Clearing the pointers makes repeated calls harmless; Create and the destructor both rely on
  // that.
  std::free(pixels);
  std::free(lines);
  std::free(palette);
  pixels = nullptr;
  lines = nullptr;
  palette = nullptr;
  width = height = bitsPerPixel = 0;
  stride = 0;
}

// ---- decoder base ----

ImageDecoder::ImageDecoder() = default;

ImageDecoder::~ImageDecoder() {
  std::free(m_palette);
  std::free(g_tracePath);
  g_tracePath = nullptr;
}

// Keeps its own copy of the path; a null path turns tracing off.
void ImageDecoder::SetTrace(int level, const char *path) {
  g_traceLevel = level;
  std::free(g_tracePath);
  g_tracePath = copyText(path);
}

void ImageDecoder::trace(int level, const char *text) {
  // A message is written when its level does not exceed the set one: errors use 0, file names 1
  // and decoding steps 2.
  if (!g_tracePath || g_traceLevel < level) return;
  // Opening and closing the file for each message gets the text written out before an exception
  // can follow.
  FILE *f = std::fopen(g_tracePath, "a");
  if (!f) return;
  std::fputs(text, f);
  std::fclose(f);
}

// Does not return: callers rely on the throw to leave the decoding method. The exception copies
// the text, so the local buffer may go; longer messages are cut to fit.
void ImageDecoder::raiseError(int code, const char *text) {
  char message[512];
  std::snprintf(message, sizeof message, "Decoder error: %s\n", text);
  trace(0, message);
  throw CTextException(code, message);
}

// The base class decodes nothing and reports success; a format's decoder overrides this.
int ImageDecoder::Decode() { return 0; }

// Source and bitmap are borrowed from the caller. The palette belongs to one run, so it is freed
// on the normal path and on the exception path, and the next run starts without one.
int ImageDecoder::DecodeToBitmap(DecoderDataSource *source, DecoderBitmap *bitmap, int wantedBpp) {
  m_source = source;
  m_bitmap = bitmap;
  m_wantedBpp = wantedBpp;
  m_decoding = true;
  int status;
  try {
    status = Decode();
  } catch (...) {
    std::free(m_palette);
    m_palette = nullptr;
    m_decoding = false;
    throw;
  }
  std::free(m_palette);
  m_palette = nullptr;
  m_decoding = false;
  return status;
}

int ImageDecoder::DecodeFileToBitmap(const char *path, DecoderBitmap *bitmap, int wantedBpp) {
  FileMapDataSource source;
  // A failed open is raised as an exception that carries the 3, 4 or 5 from OpenFile as its code.
  int open = source.OpenFile(path);
  if (open != 0) {
    char text[400];
    std::snprintf(text, sizeof text, "Opening %s failed", path ? path : "");
    raiseError(open, text);
  }
  char line[400];
  std::snprintf(line, sizeof line, "--- Decoding file %s. ---\n", path);
  trace(1, line);
  return DecodeToBitmap(&source, bitmap, wantedBpp);  // the mapping goes with source
}

// ---- BMP ----

bool BmpDecoder::maskField(DWORD mask, Field &f) {
  // An empty mask has no lowest set bit for the search below to find.
  if (mask == 0) return false;
  int shift = 0;
  while (!(mask >> shift & 1)) shift++;
  const DWORD bits = mask >> shift;
  // Adding 1 to an unbroken run of ones clears it: 0xFF & 0x100 is 0. A gap leaves a bit standing,
  // as in 5 & 6 = 4, and the mask is refused.
  if (bits & (bits + 1)) return false;  // a gap in the mask
  f.mask = mask;
  f.shift = shift;
  f.width = 0;
  for (DWORD b = bits; b; b >>= 1) f.width++;
  return true;
}

// The field's value with its top bits at the top of the byte, as the 16-bit
// forms have it.
BYTE BmpDecoder::fieldByte(DWORD pixel, const Field &f) {
  // A 10-bit value of 1023 is shifted right by 2 to 255. A 5-bit value of 31 is shifted left by 3
  // to 248, so narrow fields do not reach 255.
  const DWORD v = (pixel & f.mask) >> f.shift;
  return (BYTE)(f.width >= 8 ? v >> (f.width - 8) : v << (8 - f.width));
}

// The masks stay 0 unless the file has BI_BITFIELDS. Three equal masks, zeros included, are what
// selects the single-value path for 16 bits.
struct BmpDecoder::Header {
  DWORD offBits = 0;
  int32_t width = 0, height = 0;
  WORD bitCount = 0;
  DWORD compression = 0, sizeImage = 0, clrUsed = 0;
  DWORD red = 0, green = 0, blue = 0;
};

BYTE *BmpDecoder::line(int64_t fileRow) { return m_bitmap->lines[m_bitmap->height - 1 - fileRow]; }

// Reads the fields in file order, so the calls cannot be rearranged; values that are not needed
// are still read to move the position. Afterwards the source stands at the first pixel row.
void BmpDecoder::readHeaders(Header &h) {
  DecoderDataSource *s = m_source;
  if (s->HasFileHeader()) {
    // The letters BM, read as a little-endian word.
    if (s->ReadWord() != 0x4D42) raiseError(1, "Bitmap decoder: This isn't a bitmap.");
    trace(2, "Bitmap file signature found\n");
    s->ReadDword();
    s->ReadWord();
    s->ReadWord();
    h.offBits = s->ReadDword();
  }
  // Only the 40-byte header is accepted; the fixed sequence of reads below depends on it.
  if (s->ReadDword() != 40) raiseError(2, "Bitmap decoder: BITMAPINFOHEADER has wrong size.");
  h.width = (int32_t)s->ReadDword();
  h.height = (int32_t)s->ReadDword();
  s->ReadWord();
  h.bitCount = s->ReadWord();
  h.compression = s->ReadDword();
  h.sizeImage = s->ReadDword();
  s->ReadDword();
  s->ReadDword();
  h.clrUsed = s->ReadDword();
  s->ReadDword();
  // The three masks lie between the header and the pixels, so they must be read before anything
  // else.
  if (h.compression == BI_BITFIELDS) {
    h.red = s->ReadDword();
    h.green = s->ReadDword();
    h.blue = s->ReadDword();
  }
  // Top-down (negative) and empty bitmaps are refused, as are sizes no
  // display could use.
  if (h.width <= 0 || h.height <= 0 || (int64_t)h.width * h.height > kMaxPixels)
    raiseError(2, "Decoding bmp: Illegal bitmap size.");
  trace(2, "Bitmap header is ok.\n");
  if (h.sizeImage == 0)
    h.sizeImage = (DWORD)((((int64_t)h.bitCount * h.width + 31) & ~(int64_t)31) * h.height / 8);
  if (h.bitCount <= 8) {
    // A count of 0 means the full table: 16 entries at 4 bits, 256 at 8. The limit keeps the loop
    // inside the 256-entry block.
    DWORD entries = h.clrUsed ? h.clrUsed : (1u << h.bitCount);
    if (entries > 256) raiseError(2, "Decoding bmp: Colour table too large.");
    trace(2, "Reading palette.\n");
    // Entries the file leaves out stay zero, so an index beyond a short table still lands inside
    // the block. If a read below raises, DecodeToBitmap frees it.
    m_palette = static_cast<BYTE *>(std::calloc(256, 4));
    if (!m_palette) raiseError(7, "Decoding bmp: Out of memory.");
    for (DWORD i = 0; i < entries; i++) {
      const BYTE *e = s->ReadBytes(4);
      m_palette[4 * i] = e[0];
      m_palette[4 * i + 1] = e[1];
      m_palette[4 * i + 2] = e[2];
      m_palette[4 * i + 3] = 255;
    }
  }
  // The offset counts from the start of the file and can skip a gap after the palette. A packed
  // DIB has no such offset; its pixels follow directly.
  if (s->HasFileHeader()) s->SkipTo(h.offBits);
}

int BmpDecoder::DecodeStrict() { return Decode(); }

namespace {

// Compressions this decoder reads, each at the bit depths it fits; anything
// else (JPEG, PNG, unknown values, a mismatch) must not be read as pixels.
bool decodable(WORD bitCount, DWORD compression) {
  switch (compression) {
    case BI_RGB:
      return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
             bitCount == 32;
    case BI_RLE8: return bitCount == 8;
    case BI_RLE4: return bitCount == 4;
    case BI_BITFIELDS: return bitCount == 16 || bitCount == 32;
    default: return false;
  }
}

}  // namespace

// Checks the layout and the amount of data before allocating, then hands over to the method for
// the bit depth. Unsupported layouts come back as a status, while damaged data raises.
int BmpDecoder::Decode() {
  Header h;
  readHeaders(h);
  if (!decodable(h.bitCount, h.compression)) return CODEC_ERR_LAYOUT;
  Field fields[3];
  if (h.bitCount == 32) {
    // Plain 32-bit pixels hold blue, green and red in their low three bytes.
    const bool masked = h.compression == BI_BITFIELDS;
    const DWORD masks[3] = {masked ? h.red : 0x00FF0000u, masked ? h.green : 0x0000FF00u,
                            masked ? h.blue : 0x000000FFu};
    for (int c = 0; c < 3; c++)
      if (!maskField(masks[c], fields[c])) return CODEC_ERR_LAYOUT;
  }
  // A wanted depth of 0 leaves the choice to the file: 8 for indexed pixels, 24 for the rest.
  if (m_wantedBpp == 0) m_wantedBpp = h.bitCount <= 8 ? 8 : 24;
  // Without distinct colour masks a 16-bit pixel is one value, so the output is 16 bits whatever
  // the caller asked for. decode16 makes the same test, and the two must agree.
  if (h.bitCount == 16 && h.red == h.green && h.green == h.blue) m_wantedBpp = 16;
  // Only right after readHeaders, when the position is at the pixels; headers and palette are not
  // counted.
  const int64_t dataBytes = m_source->Size() - m_source->Position();
  const bool runLength = h.compression == BI_RLE8 || h.compression == BI_RLE4;
  // Run-length rows have no fixed size, so only a ratio can be checked: 100 bytes of data allow at
  // most 12800 pixels.
  if (runLength) {
    if ((int64_t)h.width * h.height > kRlePixelsPerByte * dataBytes)
      raiseError(2, "Decoding bmp: Bitmap larger than its data.");
  } else {
    // Plain rows must all be there before the bitmap is allocated for them.
    int64_t rowBytes = (((int64_t)h.bitCount * h.width + 31) / 32) * 4;
    // One-bit rows of 33 pixels take 8 bytes each, so 10 of them need 80 bytes from here on.
    if (rowBytes * h.height > dataBytes) endOfFile();
  }
  if (!m_bitmap->Create(h.width, h.height, m_wantedBpp, 0)) raiseError(7, "Decoding bmp: Out of memory.");
  // Replaces the grey ramp from Create. The bitmap needs its own copy because m_palette is freed
  // when the run ends.
  if (m_wantedBpp == 8 && m_palette) m_bitmap->SetPalette(m_palette);
  int status = 0;
  switch (h.bitCount) {
    case 1: decode1(h); break;
    case 4:
      if (h.compression == BI_RLE4) decodeRle(h, true);
      else decode4(h);
      break;
    case 8:
      if (h.compression == BI_RLE8) decodeRle(h, false);
      else decode8(h);
      break;
    case 16: status = decode16(h); break;
    case 24: decode24(h); break;
    case 32: decode32(h, fields); break;
    default: status = 2; break;
  }
  trace(2, "Decoding finished.\n");
  return status;
}

namespace {

// One indexed pixel into an 8-bit or 32-bit line.
inline void putIndex(BYTE *out, int64_t x, int bpp, BYTE index, const BYTE *palette) {
  // At 8 bits the index is kept and the bitmap's palette gives it meaning. At 32 bits the whole
  // entry is copied, already in the order blue, green, red, 255.
  if (bpp == 8) {
    out[x] = index;
  } else {
    std::memcpy(out + 4 * x, palette + 4 * index, 4);
  }
}

}  // namespace

void BmpDecoder::decode1(const Header &h) {
  trace(2, "Decoding 1 bit per pixel bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 8 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  // Pixels are rounded up to bytes and bytes to a multiple of four: 33 pixels need 5 bytes and
  // occupy 8.
  const int64_t rowBytes = ((h.width + 7) / 8 + 3) & ~3;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    for (int64_t x = 0; x < h.width; x++) {
      // The leftmost pixel is the top bit: x = 0 shifts by 7 and x = 7 by 0.
      BYTE bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (bpp == 8) out[x] = bit;
      else BAstore32(out + 4 * x, bit ? 0xFFFFFFFFu : 0xFF000000u, false);
    }
  }
}

void BmpDecoder::decode4(const Header &h) {
  trace(2, "Decoding uncompressed 4 bit per pixel bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 8 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  // Two pixels share a byte, so 9 pixels need 5 bytes and occupy 8.
  const int64_t rowBytes = ((h.width + 1) / 2 + 3) & ~3;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    for (int64_t x = 0; x < h.width; x++) {
      // The left pixel of a pair is in the high half: 0x3A gives 3, then 10.
      BYTE v = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
      putIndex(out, x, bpp, v, m_palette);
    }
  }
}

void BmpDecoder::decode8(const Header &h) {
  trace(2, "Decoding uncompressed 8 bit per pixel bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 8 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  // Rows of 5 pixels occupy 8 bytes; the padding is read along with the row but never copied.
  const int64_t rowBytes = (h.width + 3) & ~3;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    for (int64_t x = 0; x < h.width; x++) putIndex(out, x, bpp, row[x], m_palette);
  }
}

// Works through two-byte codes until the end-of-bitmap code; data that stops earlier raises the
// end-of-file error. Pixels the codes leave out keep the zero from Create.
void BmpDecoder::decodeRle(const Header &h, bool four) {
  trace(2, four ? "Decoding RLE4-compressed bitmap.\n" : "Decoding RLE8-compressed bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 8 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  int64_t x = 0, y = 0;  // y counts file rows, bottom-up
  auto put = [&](BYTE index) {
    // Checked per pixel because line(y) would otherwise index outside the line table. An
    // end-of-line code after the last row is still accepted, as long as no pixel follows.
    if (y >= h.height) raiseError(2, "Decoding bmp: RLE data past the last row.");
    if (x < h.width) putIndex(line(y), x, bpp, index, m_palette);  // beyond the width: dropped
    x++;
  };
  for (;;) {
    BYTE n = m_source->ReadByte();
    BYTE v = m_source->ReadByte();
    if (n > 0) {
      // A run repeats one byte. In RLE4 its two halves alternate, so 5 and 0x3A give 3, 10, 3, 10,
      // 3.
      for (int i = 0; i < n; i++) put(four ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
    } else if (v == 0) {
      // Only this code starts a new row; a run that reaches the width does not wrap.
      x = 0;
      y++;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      // Position jumps are not supported and end the decoding with code 6.
      raiseError(6, "Encountered delta escape.");
    } else if (four) {
      // Literal pixels are padded to an even number of bytes: 5 pixels take 3 bytes, so 4 are
      // read. Without the pad byte the next code would be read out of step.
      int64_t bytes = (v + 1) / 2;
      const BYTE *p = m_source->ReadBytes(bytes + (bytes & 1));
      for (int i = 0; i < v; i++) put((i & 1) ? (p[i >> 1] & 15) : (p[i >> 1] >> 4));
    } else {
      // The same padding with one byte per pixel: 3 pixels read 4 bytes.
      const BYTE *p = m_source->ReadBytes(v + (v & 1));
      for (int i = 0; i < v; i++) put(p[i]);
    }
  }
}

int BmpDecoder::decode16(const Header &h) {
  trace(2, "Decoding uncompressed 16 bits per pixel bitmap.\n");
  // Handles two kinds of data: single 16-bit values, copied as they are, and 555 or 565 colour,
  // expanded to 24 bits. Other masks give status 2.
  if (h.red == h.green && h.green == h.blue) {
    if (m_wantedBpp != 16) return 2;
    // Equal masks of 0x0FFF keep the low 12 bits; masks below 256, including the zeros of a plain
    // bitmap, keep all 16.
    const DWORD mask = h.red >= 256 ? h.red : 0xFFFFu;
    // An odd width is rounded up to a whole pair of pixels: 3 pixels occupy 8 bytes.
    const int64_t rowBytes = 2 * ((h.width + 1) & ~1);
    for (int64_t r = 0; r < h.height; r++) {
      const BYTE *row = m_source->ReadBytes(rowBytes);
      BYTE *out = line(r);
      for (int64_t x = 0; x < h.width; x++) {
        WORD v = (WORD)((row[2 * x] | (row[2 * x + 1] << 8)) & mask);
        std::memcpy(out + 2 * x, &v, 2);
      }
    }
    return 0;
  }
  bool is555 = h.red == 0x7C00 && h.green == 0x03E0 && h.blue == 0x001F;
  bool is565 = h.red == 0xF800 && h.green == 0x07E0 && h.blue == 0x001F;
  if ((!is555 && !is565) || m_wantedBpp != 24) return 2;
  // Adding 2 is enough because the length is already even: 3 pixels give 8 bytes, and 4 also give
  // 8.
  const int64_t rowBytes = (2 * (int64_t)h.width + 2) & ~3;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    for (int64_t x = 0; x < h.width; x++) {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      BYTE red, green, blue = (BYTE)((v & 31) << 3);
      // The layouts differ in where red starts and in green having 5 or 6 bits. In 565, 0xFFFF
      // becomes red 248, green 252, blue 248.
      if (is555) {
        red = (BYTE)(((v >> 10) & 31) << 3);
        green = (BYTE)(((v >> 5) & 31) << 3);
      } else {
        red = (BYTE)(((v >> 11) & 31) << 3);
        green = (BYTE)(((v >> 5) & 63) << 2);
      }
      out[3 * x] = blue;
      out[3 * x + 1] = green;
      out[3 * x + 2] = red;
    }
  }
  return 0;
}

void BmpDecoder::decode24(const Header &h) {
  trace(2, "Decoding 24 bit per pixel bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 24 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  // Five pixels are 15 bytes, padded to 16.
  const int64_t rowBytes = (3 * (int64_t)h.width + 3) & ~3;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    if (bpp == 24) {
      // File and bitmap share the order blue, green, red, so the row is copied whole, without its
      // padding.
      std::memcpy(out, row, 3 * (size_t)h.width);
    } else {
      for (int64_t x = 0; x < h.width; x++) std::memcpy(out + 4 * x, row + 3 * x, 3);
    }
  }
}

void BmpDecoder::decode32(const Header &h, const Field fields[3]) {
  trace(2, "Decoding 32 bit per pixel bitmap.\n");
  const int bpp = m_wantedBpp;
  if (bpp != 24 && bpp != 32) raiseError(2, "Decoding bmp: Illegal bpp value.");
  // Four-byte pixels always fill a multiple of four, so there is no padding.
  const int64_t rowBytes = 4 * (int64_t)h.width;
  const int64_t step = bpp / 8;
  for (int64_t r = 0; r < h.height; r++) {
    const BYTE *row = m_source->ReadBytes(rowBytes);
    BYTE *out = line(r);
    for (int64_t x = 0; x < h.width; x++) {
      const BYTE *in = row + 4 * x;
      const DWORD v =
          (DWORD)in[0] | ((DWORD)in[1] << 8) | ((DWORD)in[2] << 16) | ((DWORD)in[3] << 24);
      BYTE *px = out + step * x;
      // The fields are stored red, green, blue, so the indices run backwards to write blue first.
      px[0] = fieldByte(v, fields[2]);  // blue, green, red
      px[1] = fieldByte(v, fields[1]);
      px[2] = fieldByte(v, fields[0]);
      if (bpp == 32) px[3] = 255;
    }
  }
}

// ---- into a codec image ----

namespace {

// Converts the bitmap to rows without padding and stores them in the record. The steps that can
// fail come first, so on an error the record keeps its previous image.
int32_t fillRecord(const DecoderBitmap &bmp, CodecImage *img) {
  CodecImageDescriptor *d = &img->result;
  const int64_t n = (int64_t)bmp.width * bmp.height;
  const int64_t bytes = n * (bmp.bitsPerPixel == 24 ? 3 : bmp.bitsPerPixel == 16 ? 2 : 1);
  if (bmp.bitsPerPixel != 8 && bmp.bitsPerPixel != 16 && bmp.bitsPerPixel != 24) return CODEC_ERR_LAYOUT;
  if (bytes > INT32_MAX) return CODEC_ERR_MEMORY;
  BYTE *data = static_cast<BYTE *>(std::malloc((size_t)bytes));
  if (!data) return CODEC_ERR_MEMORY;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  // Bytes per output row without the stride padding, which the row copy below leaves behind.
  const size_t rowOut = (size_t)(bytes / bmp.height);
  for (int64_t y = 0; y < bmp.height; y++) {
    const BYTE *in = bmp.lines[y];
    BYTE *out = data + y * (int64_t)rowOut;
    if (bmp.bitsPerPixel == 24) {
      for (int64_t x = 0; x < bmp.width; x++) {
        // Swaps the outer bytes: the bitmap has blue first, the record red first.
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    } else {
      std::memcpy(out, in, rowOut);
    }
  }
  int32_t photometric = 2;
  if (bmp.bitsPerPixel == 8) {
    BYTE pal[1024] = {0};
    if (bmp.palette) std::memcpy(pal, bmp.palette, sizeof pal);
    bool used[256] = {false};
    // Marks the indices that occur, so that a coloured entry no pixel uses cannot make a grey
    // image count as coloured.
    for (int64_t i = 0; i < n; i++) used[data[i]] = true;
    bool grey = true;
    for (int i = 0; i < 256; i++) {
      if (!used[i]) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = 0;
      if (pal[4 * i] != pal[4 * i + 1] || pal[4 * i + 1] != pal[4 * i + 2]) grey = false;
    }
    if (grey) {
      // Grey images drop the palette by storing its value in place of the index: where entry 1 is
      // 255, 255, 255, a pixel of 1 becomes 255.
      for (int64_t i = 0; i < n; i++) data[i] = pal[4 * data[i] + 2];
    } else {
      photometric = 3;
      // Coloured images keep their indices and get three tables; if one allocation fails,
      // everything made so far is released.
      red = static_cast<uint16_t *>(std::malloc(256 * sizeof(uint16_t)));
      green = static_cast<uint16_t *>(std::malloc(256 * sizeof(uint16_t)));
      blue = static_cast<uint16_t *>(std::malloc(256 * sizeof(uint16_t)));
      if (!red || !green || !blue) {
        std::free(red);
        std::free(green);
        std::free(blue);
        std::free(data);
        return CODEC_ERR_MEMORY;
      }
      for (int i = 0; i < 256; i++) {
        blue[i] = pal[4 * i];
        green[i] = pal[4 * i + 1];
        red[i] = pal[4 * i + 2];
      }
    }
  }
  // Nothing can fail from here on, so the old pixels may go. A buffer marked fixedSize is not
  // freed, and the new one belongs to the record.
  if (!d->fixedSize) std::free(d->data);
  d->data = data;
  d->memorySize = (int32_t)bytes;
  d->memoryPosition = 0;
  d->fixedSize = 0;
  d->ioKind = CODEC_IO_MEMORY;
  d->width = bmp.width;
  d->height = bmp.height;
  d->byteOrder = BA_BYTE_ORDER_LITTLE;
  d->pixelRepresentation = 0;
  d->encoding = CODEC_ENCODING_PIXELS;
  d->planarConfiguration = 0;
  d->plane = 0;
  if (bmp.bitsPerPixel == 24) {
    d->photometric = 4;
    d->samplesPerPixel = 3;
    d->bitsAllocated = 8, d->bitsStored = 8, d->highBit = 7;
  } else if (bmp.bitsPerPixel == 16) {
    d->photometric = 2;
    d->samplesPerPixel = 1;
    d->bitsAllocated = 16;
    int32_t lo = 0, hi = 0;
    CodecImageMinMax(d, &lo, &hi);
    // The stored depth follows the largest value: 1023 gives 10 bits, 3000 gives 12 with a high
    // bit of 11, and 4096 or more gives 16.
    d->bitsStored = hi < 1024 ? 10 : hi < 4096 ? 12 : 16;
    d->highBit = d->bitsStored - 1;
  } else {
    d->photometric = photometric;
    d->samplesPerPixel = 1;
    d->bitsAllocated = 8, d->bitsStored = 8, d->highBit = 7;
    if (photometric == 3) {
      // The record's old tables are freed before it takes over the new ones.
      std::free(img->red);
      std::free(img->green);
      std::free(img->blue);
      img->red = red;
      img->green = green;
      img->blue = blue;
      img->paletteEntries = 256;
    }
  }
  return CODEC_OK;
}

}  // namespace

// Decodes at the depth the file suggests, then fills the record only if that succeeded. The
// decoder stays the caller's, and the memory block is unlocked again before the return.
int32_t CodecImageDecodeDib(ImageDecoder *decoder, HGLOBAL dib, CodecImage *img) {
  if (!decoder || !img) return CODEC_ERR_MEMORY;
  if (!dib) return CODEC_ERR_HANDLE;
  GlobalMemDataSource *source = new (std::nothrow) GlobalMemDataSource;
  if (!source) return CODEC_ERR_MEMORY;
  if (source->OpenGlobal(dib) != 0) {
    delete source;
    return CODEC_ERR_HANDLE;
  }
  DecoderBitmap bitmap;
  int32_t status;
  try {
    status = decoder->DecodeToBitmap(source, &bitmap, 0);
  } catch (const CTextException &) {
    // Decoder errors end here and lose their own code and text; the caller sees one status for all
    // of them.
    status = CODEC_ERR_EXCEPTION;
  } catch (const std::bad_alloc &) {
    status = CODEC_ERR_MEMORY;
  }
  if (status == CODEC_OK) status = fillRecord(bitmap, img);
  bitmap.Free();
  // Unlocks the block; the bitmap holds its own pixels and does not depend on it.
  source->Detach();
  delete source;
  return status;
}

int32_t CodecImageLoadBmp(HGLOBAL dib, CodecImage *img) {
  BmpDecoder *decoder = new (std::nothrow) BmpDecoder;
  if (!decoder) return CODEC_ERR_MEMORY;
  int32_t status = CodecImageDecodeDib(decoder, dib, img);
  delete decoder;
  // Folds every decoding failure into 1; only a decoder that cannot be created is reported
  // differently.
  return status == CODEC_OK ? 0 : 1;
}
