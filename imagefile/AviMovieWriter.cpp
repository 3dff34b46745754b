/*
 * Turns a run of DIB frames into an AVI file through the Video for Windows calls and supplies a
 * motion-JPEG compressor for them. The constructor only stores settings and registers the
 * compressor; the first AddFrame opens the file and both streams and asks for the compression
 * options. Later calls append to the compressed stream, with the frame count as the position, so
 * that count also decides whether a call opens or appends. Close ends the write and releases the
 * handles; the destructor calls it too.
 */
#include "imagefile/AviMovieWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/BAstream.h"
#include "imagefile/CodecImage.h"
#include "imagefile/CodecJpeg.h"

namespace {

// One 24- or 32-bit DIB frame to a JPEG image in memory.
BOOL compressMotionJpeg(const BITMAPINFOHEADER *format, const void *bits, DWORD quality, void **out, size_t *outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!format || !bits || (format->biBitCount != 24 && format->biBitCount != 32) || format->biCompression != BI_RGB)
    return FALSE;
  const int32_t width = format->biWidth;
  const int32_t height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
  if (width <= 0 || height <= 0) return FALSE;
  // DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which round up to 16
  // bytes.
  const size_t stride = (((size_t)width * format->biBitCount + 31) / 32) * 4;
  if (format->biSizeImage && (size_t)format->biSizeImage < stride * (size_t)height) return FALSE;
  uint8_t *rgb = static_cast<uint8_t *>(std::malloc((size_t)width * height * 3));
  if (!rgb) return FALSE;
  CodecDibRowsToRgb(static_cast<const uint8_t *>(bits), rgb, width, height, format->biBitCount == 32,
                    format->biHeight > 0);
  char *buffer = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&buffer, &size);
  BAstream *s = mem ? BAstreamFromFile(mem) : nullptr;
  int q = (int)(quality / 100);  // options count in hundredths of a percent
  // A quality of 7500 gives 75; values outside 1 to 100 are clamped, so 0 compresses at 1.
  if (q < 1) q = 1;
  if (q > 100) q = 100;
  int ok = s ? CodecJpegCompressExport(s, width, height, q, 0, rgb) : 0;
  if (s) s->close(s);  // closes the memory stream and publishes buffer and size
  else if (mem) std::fclose(mem);
  std::free(rgb);
  // A failed compression can still leave a stream buffer, which is freed here; on success the
  // buffer passes to the caller.
  if (!ok || !buffer) {
    std::free(buffer);
    return FALSE;
  }
  *out = buffer;
  *outSize = size;
  return TRUE;
}

// Bytes after the header that belong to the format: the colour table, or
// the three masks of bit-field pixels.
LONG formatExtraBytes(const BITMAPINFOHEADER *h) {
  if (h->biCompression == BI_BITFIELDS) return 3 * 4;
  DWORD entries = h->biClrUsed;
  // An 8-bit header with biClrUsed 0 has all 256 entries, so 1024 bytes; a 24-bit one with 0 adds
  // none.
  if (h->biBitCount <= 8) {
    const DWORD full = 1u << h->biBitCount;
    if (entries == 0 || entries > full) entries = full;
  } else if (entries > 256) {
    entries = 256;
  }
  return (LONG)(4 * entries);
}

}  // namespace

void AviRegisterMotionJpeg(void) {
  static std::once_flag once;
  std::call_once(once, [] { AVIRegisterCompressor(mmioFOURCC('M', 'J', 'P', 'G'), compressMotionJpeg); });
}

AviMovieWriter::AviMovieWriter(const char *fileName, int32_t frameRate) : m_frameRate(frameRate) {
  if (fileName) {
    size_t n = std::strlen(fileName) + 1;
    m_fileName = static_cast<char *>(std::malloc(n));
    if (m_fileName) std::memcpy(m_fileName, fileName, n);
  }
  std::memset(&m_info, 0, sizeof m_info);
  std::memset(&m_options, 0, sizeof m_options);
  // AVISaveOptions takes an array of option pointers; this member serves as that array, with one
  // element.
  m_optionsPtr = &m_options;
  AviRegisterMotionJpeg();
}

void AviMovieWriter::releaseAll() {
  // The handles are null after release, so a second call does nothing.
  if (m_stream) AVIStreamRelease(m_stream);
  if (m_compressed) AVIStreamRelease(m_compressed);
  if (m_file) AVIFileRelease(m_file);
  m_stream = m_compressed = nullptr;
  m_file = nullptr;
}

AviMovieWriter::~AviMovieWriter() {
  Close();
  std::free(m_fileName);
  if (HIWORD(VideoForWindowsVersion()) >= 0x010A) AVIFileExit();
}

int AviMovieWriter::Close() {
  // With no file open the earlier answer stands, which is 0 if nothing was ever recorded.
  if (!m_file) return m_complete;
  const HRESULT hr = AVIFileEndWrite(m_file);
  releaseAll();
  if (hr != AVIERR_OK) m_lastError = hr;
  m_complete = hr == AVIERR_OK && m_frameCount > 0;
  return m_complete;
}

int AviMovieWriter::AddFrame(const BITMAPINFOHEADER *header, const void *bits, HWND owner) {
  if (!header || !bits) return 0;
  if ((m_width >= 0 && m_width != header->biWidth) || (m_height >= 0 && m_height != header->biHeight)) return 0;
  m_width = header->biWidth;
  m_height = header->biHeight;

  if (m_frameCount == 0) {
    // A failed first frame is tried again from the start: what the failed
    // attempt opened goes first, so nothing is leaked or left half-written.
    releaseAll();
    m_complete = 0;
    HRESULT hr = AVIFileOpenA(&m_file, m_fileName, OF_WRITE | OF_CREATE, nullptr);
    if (hr != AVIERR_OK) {
      m_lastError = hr;
      return 0;
    }
    std::memset(&m_info, 0, sizeof m_info);
    m_info.fccType = streamtypeVIDEO;
    m_info.fccHandler = 0;
    m_info.dwScale = 1;
    m_info.dwRate = (DWORD)m_frameRate;
    m_info.dwSuggestedBufferSize = header->biSizeImage;
    m_info.rcFrame.left = 0;
    m_info.rcFrame.top = 0;
    m_info.rcFrame.right = header->biWidth;
    m_info.rcFrame.bottom = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    hr = AVIFileCreateStreamA(m_file, &m_stream, &m_info);
    if (hr != AVIERR_OK) {
      m_lastError = hr;
      return 0;
    }
    // A refused dialog leaves the frame count at 0 and the last error unchanged, so the next
    // AddFrame starts over and asks again.
    if (!AVISaveOptions(owner, 0, 1, &m_stream, &m_optionsPtr)) return 0;
    hr = AVIMakeCompressedStream(&m_compressed, m_stream, &m_options, nullptr);
    if (hr != AVIERR_OK) {
      m_lastError = hr;
      return 0;
    }
    // The format block is the header and what follows it: 40 + 1024 = 1064 bytes for a full 8-bit
    // DIB.
    hr = AVIStreamSetFormat(m_compressed, 0, const_cast<BITMAPINFOHEADER *>(header),
                            (LONG)header->biSize + formatExtraBytes(header));
    if (hr != AVIERR_OK) {
      m_lastError = hr;
      return 0;
    }
  }
  // After Close this handle is null while the frame count is not, so a finished movie takes no
  // more frames.
  if (!m_compressed) return 0;
  // One frame per period of the chosen rate.
  HRESULT hr = AVIStreamWrite(m_compressed, m_frameCount, 1, const_cast<void *>(bits),
                              (LONG)header->biSizeImage, AVIIF_KEYFRAME, nullptr, nullptr);
  // The count is not advanced, so the next frame is written at the same position.
  if (hr != AVIERR_OK) {
    m_lastError = hr;
    return 0;
  }
  m_frameCount++;
  return 1;
}
