/*
 * Writes AVI movies holding one video stream behind the AVIFile and AVIStream calls. A caller
 * opens a file, creates a stream, may wrap it in a compressed stream, sets the format and then
 * writes frames one at a time. The first frame causes the header to be written with its sizes left
 * at zero; frames are appended as chunks and remembered for the index. Finishing appends the
 * index, fills in the sizes and commits the file under its name. Files and streams are reference
 * counted, and a stream keeps its file alive.
 */
#include "platform/win/vfw/vfw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/kernel/filewrite.h"

struct AviFileObject {
  ULONG refs = 1;
  kernel::FileWrite out;             // the movie, put under its name when complete
  FILE *file = nullptr;              // on out's content until finished
  bool broken = false;               // a write failed: finish nothing more
  HRESULT result = AVIERR_OK;        // of finishing, once finished
  // Not a counted reference: the stream already holds one on the file, and counting both ways
  // would keep the two alive forever.
  AviStreamObject *video = nullptr;  // the one stream
  bool headerWritten = false;
  // File positions of the fields that are written as zero and patched by finish. The header starts
  // the file, so offsets in its buffer are file offsets too.
  long riffSizeAt = 0, totalFramesAt = 0, lengthAt = 0, moviSizeAt = 0, moviStart = 0;
  // Grows with appended bytes only; patching a field leaves it alone, so chunk offsets and sizes
  // can be derived from it.
  uint64_t end = 0;  // bytes written so far
  struct IndexEntry {
    DWORD id, flags, offset, size;
  };
  std::vector<IndexEntry> index;
};

struct AviStreamObject {
  ULONG refs = 1;
  AviFileObject *file = nullptr;  // one reference held
  // A compressed stream: the stream it writes to (one reference held).
  AviStreamObject *base = nullptr;
  AVISTREAMINFOA info{};
  bool hasFormat = false;
  BITMAPINFOHEADER format{};       // as written in the file
  std::vector<BYTE> colors;        // colour table after it
  // Keeps the sign of the height, which tells the compressor whether the rows are top-down.
  BITMAPINFOHEADER inputFormat{};  // as given, for a compressor
  bool flip = false;               // top-down frames are written bottom-up
  DWORD handler = 0;               // compressor of a compressed stream
  DWORD quality = 0;
  // Counts empty frames too, so it is also the lowest position that can still be written.
  LONG frames = 0;
};

namespace {

// Guards the globals below except the atomic limit. File and stream objects are not covered by it,
// so calls on one file must come one at a time.
std::mutex g_lock;
int g_users = 0;
struct Compressor {
  DWORD fcc;
  AVICOMPRESSFRAME fn;
};
std::vector<Compressor> g_compressors;
BOOL g_accept = TRUE;
DWORD g_handler = 0;
DWORD g_quality = 7500;
std::atomic<uint64_t> g_limit{0xFFFFFFFFull};

// Returns the function rather than calling it, so a compressor runs without the lock held.
AVICOMPRESSFRAME findCompressor(DWORD fcc) {
  std::lock_guard<std::mutex> g(g_lock);
  for (const Compressor &c : g_compressors)
    if (c.fcc == fcc) return c.fn;
  return nullptr;
}

// Zero and 'DIB ' both mean uncompressed frames, which need no registered compressor.
bool fullFrames(DWORD fcc) { return fcc == 0 || fcc == mmioFOURCC('D', 'I', 'B', ' '); }

// Shifting out the bytes gives little-endian order whatever the host uses.
void put16(std::vector<BYTE> &v, uint32_t x) {
  v.push_back((BYTE)x);
  v.push_back((BYTE)(x >> 8));
}
void put32(std::vector<BYTE> &v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
void putFcc(std::vector<BYTE> &v, const char *f) { v.insert(v.end(), f, f + 4); }
void patch32(std::vector<BYTE> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = (BYTE)(x >> (8 * i));
}

// Appends at the current file position. After one failure every later call fails at once, so
// nothing follows a partly written chunk. With n zero, p may be null.
bool writeBytes(AviFileObject *f, const void *p, size_t n) {
  if (f->broken) return false;
  if (n && std::fwrite(p, 1, n, f->file) != n) {
    f->broken = true;
    return false;
  }
  f->end += n;
  return true;
}

// Leaves the file position just after the patched field, so anything appended afterwards would
// overwrite the header. finish therefore patches only once the index is out.
bool patchAt(AviFileObject *f, long at, uint32_t value) {
  BYTE b[4] = {(BYTE)value, (BYTE)(value >> 8), (BYTE)(value >> 16), (BYTE)(value >> 24)};
  if (f->broken || std::fseek(f->file, at, SEEK_SET) != 0 || std::fwrite(b, 1, 4, f->file) != 4) {
    f->broken = true;
    return false;
  }
  return true;
}

// Writes exactly 40 bytes, field by field, which is the size that the strf chunk and biSize state.
void putBitmapInfo(std::vector<BYTE> &v, const BITMAPINFOHEADER &b) {
  put32(v, b.biSize);
  put32(v, (uint32_t)b.biWidth);
  put32(v, (uint32_t)b.biHeight);
  put16(v, b.biPlanes);
  put16(v, b.biBitCount);
  put32(v, b.biCompression);
  put32(v, b.biSizeImage);
  put32(v, (uint32_t)b.biXPelsPerMeter);
  put32(v, (uint32_t)b.biYPelsPerMeter);
  put32(v, b.biClrUsed);
  put32(v, b.biClrImportant);
}

// Header lists, written once the format is known.
bool writeHeader(AviFileObject *f) {
  AviStreamObject *s = f->video;
  // Fails here without setting broken, which lets writeChunk tell a missing format from a failed
  // write.
  if (!s || !s->hasFormat) return false;
  const AVISTREAMINFOA &in = s->info;
  // Zero is replaced by one because both values are used as divisors below.
  const DWORD scale = in.dwScale ? in.dwScale : 1;
  const DWORD rate = in.dwRate ? in.dwRate : 1;
  const LONG width = s->format.biWidth;
  const LONG height = s->format.biHeight;
  std::vector<BYTE> h;
  putFcc(h, "RIFF");
  put32(h, 0);
  putFcc(h, "AVI ");
  putFcc(h, "LIST");
  // A size field does not count its own four bytes, hence the extra 4 taken off when it is
  // patched.
  size_t hdrlSize = h.size();
  put32(h, 0);
  putFcc(h, "hdrl");
  putFcc(h, "avih");
  put32(h, 56);
  // Microseconds per frame: scale 1 and rate 25 give 40000.
  put32(h, (uint32_t)(1000000ull * scale / rate));
  put32(h, (uint32_t)((uint64_t)in.dwSuggestedBufferSize * rate / scale));
  put32(h, 0);
  put32(h, 0x10);  // has an index
  size_t totalFrames = h.size();
  put32(h, 0);
  put32(h, 0);
  put32(h, 1);
  put32(h, in.dwSuggestedBufferSize);
  put32(h, (uint32_t)width);
  put32(h, (uint32_t)height);
  for (int i = 0; i < 4; i++) put32(h, 0);
  putFcc(h, "LIST");
  size_t strlSize = h.size();
  put32(h, 0);
  putFcc(h, "strl");
  putFcc(h, "strh");
  put32(h, 56);
  putFcc(h, "vids");
  put32(h, fullFrames(s->handler) ? 0 : s->handler);
  put32(h, in.dwFlags);
  put16(h, in.wPriority);
  put16(h, in.wLanguage);
  put32(h, 0);
  put32(h, scale);
  put32(h, rate);
  put32(h, in.dwStart);
  size_t length = h.size();
  put32(h, 0);
  put32(h, in.dwSuggestedBufferSize);
  put32(h, 0xFFFFFFFFu);
  put32(h, 0);
  put16(h, (uint32_t)in.rcFrame.left);
  put16(h, (uint32_t)in.rcFrame.top);
  put16(h, (uint32_t)in.rcFrame.right);
  put16(h, (uint32_t)in.rcFrame.bottom);
  putFcc(h, "strf");
  put32(h, (uint32_t)(40 + s->colors.size()));
  putBitmapInfo(h, s->format);
  h.insert(h.end(), s->colors.begin(), s->colors.end());
  // Chunks start on even offsets. The pad byte is left out of the strf size but counts in the
  // enclosing lists, so it has to be added before they are patched.
  if (h.size() % 2) h.push_back(0);
  patch32(h, strlSize, (uint32_t)(h.size() - strlSize - 4));
  patch32(h, hdrlSize, (uint32_t)(h.size() - hdrlSize - 4));
  putFcc(h, "LIST");
  size_t moviSize = h.size();
  put32(h, 0);
  putFcc(h, "movi");
  f->riffSizeAt = 4;
  f->totalFramesAt = (long)totalFrames;
  f->lengthAt = (long)length;
  f->moviSizeAt = (long)moviSize;
  f->moviStart = (long)moviSize + 4;  // index offsets count from the "movi" code
  f->headerWritten = true;
  return writeBytes(f, h.data(), h.size());
}

// Completes the file: index, frame counts, sizes, every byte on the disk,
// then the move to its name. A file without frames holds no movie and is
// not kept; a file whose writing failed anywhere is removed.
HRESULT finish(AviFileObject *f) {
  // A null file means finishing has already happened. The end-write call and both releases can all
  // arrive here, and later ones just get the stored result.
  if (!f->file) return f->result;
  const bool keep = !f->broken && f->headerWritten && !f->index.empty();
  if (keep) {
    std::vector<BYTE> idx;
    putFcc(idx, "idx1");
    put32(idx, (uint32_t)(16 * f->index.size()));
    for (const auto &e : f->index) {
      put32(idx, e.id);
      put32(idx, e.flags);
      put32(idx, e.offset);
      put32(idx, e.size);
    }
    // Taken before the index is appended, because idx1 lies outside the movi list.
    uint64_t moviEnd = f->end;
    LONG frames = f->video ? f->video->frames : 0;
    // The order matters: the index is appended while the position is still at the end, and only
    // then does f->end - 8 give the RIFF size without its first eight bytes. If moviSizeAt is 300
    // and moviEnd is 1304, the movi size is 1000. The flush comes before fsync, which cannot see
    // bytes still in the stdio buffer.
    const bool written =
        writeBytes(f, idx.data(), idx.size()) &&
        patchAt(f, f->riffSizeAt, (uint32_t)(f->end - 8)) &&
        patchAt(f, f->totalFramesAt, (uint32_t)frames) &&
        patchAt(f, f->lengthAt, (uint32_t)frames) &&
        patchAt(f, f->moviSizeAt, (uint32_t)(moviEnd - (uint64_t)f->moviSizeAt - 4)) &&
        std::fflush(f->file) == 0 && ::fsync(::fileno(f->file)) == 0;
    if (!written) f->broken = true;
  }
  // The buffered write-out happens here too: its failure counts.
  if (std::fclose(f->file) != 0) f->broken = true;
  f->file = nullptr;
  if (keep && !f->broken && f->out.Commit()) {
    f->result = AVIERR_OK;
  } else {
    f->out.Abort();
    // A file without frames that had no write failure still reports success, though nothing is
    // kept. A failed commit counts as a write error.
    f->result = keep || f->broken ? AVIERR_FILEWRITE : AVIERR_OK;
  }
  return f->result;
}

// Appends one chunk with its pad byte and index entry, writing the header first if this is the
// first chunk.
HRESULT writeChunk(AviStreamObject *s, DWORD id, const void *data, size_t size, DWORD flags) {
  AviFileObject *f = s->file;
  if (!f->file || f->broken) return AVIERR_FILEWRITE;
  if (!f->headerWritten && !writeHeader(f)) return f->broken ? AVIERR_FILEWRITE : AVIERR_BADFORMAT;
  // Stop before the RIFF sizes would pass their 32-bit limit, index included.
  uint64_t after = f->end + 8 + size + (size & 1) + 8 + 16 * (f->index.size() + 1);
  // With 1000 bytes written, 9 entries and a 101-byte frame, after is 1000 + 8 + 101 + 1 + 8 + 160
  // = 1278. Refusing does not set broken, so the frames already written can still be finished into
  // a movie.
  if (after > g_limit || size > 0xFFFFFFF0u) return AVIERR_FILEWRITE;
  std::vector<BYTE> head;
  put32(head, id);
  put32(head, (uint32_t)size);
  // Must be computed before the chunk is written, as that moves end. The first chunk gets 4, just
  // past the "movi" code.
  DWORD offset = (DWORD)(f->end - (uint64_t)f->moviStart);
  static const BYTE pad = 0;
  if (!writeBytes(f, head.data(), head.size()) || !writeBytes(f, data, size) ||
      ((size & 1) && !writeBytes(f, &pad, 1)))
    return AVIERR_FILEWRITE;
  // Added only once the whole chunk is out, with the size excluding the pad byte.
  f->index.push_back({id, flags, offset, (DWORD)size});
  return AVIERR_OK;
}

// Each stream holds a reference, so none is left using the file when the count reaches zero.
void release(AviFileObject *f) {
  if (--f->refs > 0) return;
  finish(f);
  delete f;
}

}  // namespace

void AVIFileInit(void) {
  std::lock_guard<std::mutex> g(g_lock);
  g_users++;
}

void AVIFileExit(void) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_users > 0) g_users--;
}

DWORD VideoForWindowsVersion(void) { return 0x010A0000u; }

HRESULT AVIFileOpenA(PAVIFILE *file, LPCSTR path, UINT mode, LPVOID) {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  if (!path || !*path || !(mode & OF_WRITE) || !(mode & OF_CREATE))
    return AVIERR_UNSUPPORTED;  // writing only
  AviFileObject *f = new (std::nothrow) AviFileObject;
  if (!f) return AVIERR_MEMORY;
  // What the name holds now is checked here, not after the whole recording.
  const int fd = f->out.Open(path) ? ::dup(f->out.fd()) : -1;
  // The stream gets a duplicate descriptor, so the fclose in finish leaves the one owned by out
  // open for the commit.
  f->file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f->file) {
    // A failed fdopen does not take over the descriptor; after success fclose closes it.
    if (fd >= 0) ::close(fd);
    delete f;
    return AVIERR_FILEOPEN;
  }
  *file = f;
  return AVIERR_OK;
}

// Finishes without dropping a reference. The handles stay valid, but further frames are refused
// with AVIERR_FILEWRITE.
HRESULT AVIFileEndWrite(PAVIFILE file) { return file ? finish(file) : AVIERR_BADPARAM; }

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, AVISTREAMINFOA *info) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file || !info || info->fccType != streamtypeVIDEO) return AVIERR_BADPARAM;
  if (file->video) return AVIERR_UNSUPPORTED;  // one video stream per file
  AviStreamObject *s = new (std::nothrow) AviStreamObject;
  if (!s) return AVIERR_MEMORY;
  s->file = file;
  file->refs++;
  s->info = *info;
  file->video = s;
  *stream = s;
  return AVIERR_OK;
}

// Shows no dialog: it answers with the values last set by AVISetSaveOptionsAnswer and fills only
// the first stream's options. A refusal leaves them untouched.
INT_PTR AVISaveOptions(HWND, UINT, int streamCount, PAVISTREAM *streams,
                       LPAVICOMPRESSOPTIONS *options) {
  if (streamCount < 1 || !streams || !options || !options[0]) return FALSE;
  BOOL accept;
  DWORD handler, quality;
  {
    std::lock_guard<std::mutex> g(g_lock);
    accept = g_accept;
    handler = g_handler;
    quality = g_quality;
  }
  if (!accept) return FALSE;
  AVICOMPRESSOPTIONS *o = options[0];
  std::memset(o, 0, sizeof *o);
  o->fccType = streamtypeVIDEO;
  o->fccHandler = handler;
  o->dwQuality = quality;
  o->dwKeyFrameEvery = 1;
  return TRUE;
}

// The new stream never becomes the file's video stream. It holds references on both the file and
// the source, and its frames end up in the source.
HRESULT AVIMakeCompressedStream(PAVISTREAM *compressed, PAVISTREAM source,
                                AVICOMPRESSOPTIONS *options, LPVOID) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!source || !options) return AVIERR_BADPARAM;
  if (!fullFrames(options->fccHandler) && !findCompressor(options->fccHandler))
    return AVIERR_NOCOMPRESSOR;
  AviStreamObject *c = new (std::nothrow) AviStreamObject;
  if (!c) return AVIERR_MEMORY;
  c->file = source->file;
  c->file->refs++;
  c->base = source;
  source->refs++;
  c->info = source->info;
  // Both uncompressed codes become zero, so a nonzero handler always means that frames go through
  // a compressor.
  c->handler = fullFrames(options->fccHandler) ? 0 : options->fccHandler;
  c->quality = options->dwQuality;
  *compressed = c;
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize) {
  if (!stream || !format || formatSize < (LONG)sizeof(BITMAPINFOHEADER) || position != 0)
    return AVIERR_BADPARAM;
  // The header is built from the underlying stream, so the format has to be stored there even when
  // it is set on a compressed stream.
  AviStreamObject *target = stream->base ? stream->base : stream;
  if (target->file->headerWritten)
    return AVIERR_UNSUPPORTED;  // the format is fixed by the first frame
  const BITMAPINFOHEADER *given = static_cast<const BITMAPINFOHEADER *>(format);
  if (given->biSize < sizeof(BITMAPINFOHEADER) || given->biWidth <= 0 || given->biHeight == 0)
    return AVIERR_BADFORMAT;
  stream->inputFormat = *given;
  BITMAPINFOHEADER fmt = *given;
  // Larger header variants are cut down to the 40 bytes that putBitmapInfo writes.
  fmt.biSize = 40;
  std::vector<BYTE> colors;
  // The colour table follows the header at its given size, not at 40, and runs to the end of the
  // caller's data.
  const BYTE *table = static_cast<const BYTE *>(format) + given->biSize;
  if ((LONG)given->biSize < formatSize)
    colors.assign(table, static_cast<const BYTE *>(format) + formatSize);
  bool flip = false;
  if (fmt.biHeight < 0) {  // top-down frames: the file holds them bottom-up
    fmt.biHeight = -fmt.biHeight;
    flip = true;
  }
  if (stream->handler) {
    // The compressed stream's format: the handler's code, 24-bit frames.
    fmt.biBitCount = 24;
    fmt.biCompression = stream->handler;
    // Three bytes per pixel without row padding: 320 by 240 gives 230400.
    fmt.biSizeImage = (DWORD)(3ull * (uint32_t)fmt.biWidth * (uint32_t)fmt.biHeight);
    fmt.biClrUsed = 0;
    colors.clear();
  }
  stream->flip = flip;
  target->flip = flip;
  target->format = fmt;
  target->colors = colors;
  target->hasFormat = true;
  stream->hasFormat = true;
  // writeHeader reads the handler from the file's video stream, so it is copied there from the
  // compressed one.
  target->handler = stream->handler;
  return AVIERR_OK;
}

// Takes one frame per call. A start equal to the frame count appends, a higher one leaves empty
// frames between, and a lower one is refused.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize,
                       DWORD flags, LONG *samplesWritten, LONG *bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!stream || !buffer || bufferSize < 0 || samples != 1 || start < 0) return AVIERR_BADPARAM;
  AviStreamObject *target = stream->base ? stream->base : stream;
  if (!target->hasFormat) return AVIERR_BADFORMAT;
  if (start < target->frames) return AVIERR_UNSUPPORTED;  // frames are appended
  const BYTE *data = static_cast<const BYTE *>(buffer);
  size_t size = (size_t)bufferSize;
  std::vector<BYTE> flipped;
  void *packed = nullptr;
  HRESULT hr = AVIERR_OK;
  if (stream->handler) {
    AVICOMPRESSFRAME fn = findCompressor(stream->handler);
    // A copy, so that the real buffer size can be filled in while the stored format stays as
    // given.
    BITMAPINFOHEADER bih = stream->inputFormat;
    bih.biSizeImage = (DWORD)bufferSize;
    size_t packedSize = 0;
    // The packed buffer is released below with std::free, so the compressor has to allocate it
    // with malloc. It also receives the original height sign, which is why no flipping is done on
    // this path.
    if (!fn || !fn(&bih, buffer, stream->quality, &packed, &packedSize)) return AVIERR_ERROR;
    data = static_cast<const BYTE *>(packed);
    size = packedSize;
  } else if (target->flip) {
    LONG width = target->format.biWidth;
    LONG height = target->format.biHeight;
    WORD bpp = target->format.biBitCount;
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 9 bytes and take 12.
    size_t stride = (((size_t)width * bpp + 31) / 32) * 4;
    if (stride * (size_t)height > size) return AVIERR_BADPARAM;
    flipped.resize(stride * (size_t)height);
    // With a height of 3, row 0 goes to slot 2, row 1 stays and row 2 goes to slot 0.
    for (LONG y = 0; y < height; y++)
      std::memcpy(&flipped[(size_t)(height - 1 - y) * stride], data + (size_t)y * stride, stride);
    data = flipped.data();
  }
  const DWORD id =
      stream->handler ? mmioFOURCC('0', '0', 'd', 'c') : mmioFOURCC('0', '0', 'd', 'b');
  // Positions skipped over stay empty frames.
  while (hr == AVIERR_OK && target->frames < start) {
    // With 3 frames present and a start of 5, zero-size chunks are written for 3 and 4. Counting
    // after each one keeps the frame count equal to the index length if a write fails midway.
    hr = writeChunk(target, id, nullptr, 0, 0);
    if (hr == AVIERR_OK) target->frames++;
  }
  // Of the caller's flags only the key frame bit reaches the index.
  if (hr == AVIERR_OK) hr = writeChunk(target, id, data, size, flags & AVIIF_KEYFRAME);
  // Runs on success and failure alike; packed is null when no compressor was used.
  std::free(packed);
  if (hr != AVIERR_OK) return hr;
  target->frames++;
  if (stream != target) stream->frames = target->frames;
  if (samplesWritten) *samplesWritten = 1;
  // Reports the size as stored, so the compressed size for a compressed stream.
  if (bytesWritten) *bytesWritten = (LONG)size;
  return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  ULONG left = --stream->refs;
  if (left > 0) return left;
  // Both pointers are read before the stream is deleted, since its references on them are dropped
  // afterwards.
  AviFileObject *f = stream->file;
  AviStreamObject *base = stream->base;
  if (f->video == stream) {
    // Must come before video is cleared, because finish takes the frame count from it. A
    // compressed stream does not match here; the file is finished when its base goes.
    finish(f);  // the stream's frames are complete: finish the file now
    f->video = nullptr;
  }
  delete stream;
  if (base) AVIStreamRelease(base);
  release(f);
  return 0;
}

ULONG AVIFileRelease(PAVIFILE file) {
  if (!file) return 0;
  // Worked out beforehand, since release may delete the file.
  ULONG left = file->refs - 1;
  release(file);
  return left;
}

BOOL AVIRegisterCompressor(DWORD fccHandler, AVICOMPRESSFRAME compress) {
  if (fullFrames(fccHandler) || !compress) return FALSE;
  std::lock_guard<std::mutex> g(g_lock);
  // Registering a code again replaces its function. Streams look it up for each frame, so those
  // already open use the new one from their next frame.
  for (Compressor &c : g_compressors)
    if (c.fcc == fccHandler) {
      c.fn = compress;
      return TRUE;
    }
  g_compressors.push_back({fccHandler, compress});
  return TRUE;
}

void AVISetSaveOptionsAnswer(BOOL accept, DWORD fccHandler, DWORD quality) {
  std::lock_guard<std::mutex> g(g_lock);
  g_accept = accept;
  g_handler = fccHandler;
  g_quality = quality;
}

// Zero restores the full 32-bit limit and larger values are clipped to it. The limit is read for
// each chunk, so it also applies to files already open.
void AVISetFileSizeLimit(ULONGLONG bytes) {
  g_limit = bytes ? (bytes < 0xFFFFFFFFull ? bytes : 0xFFFFFFFFull) : 0xFFFFFFFFull;
}
