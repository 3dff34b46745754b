// BMP decoder and DIB loading into a codec image record. The decoder family
// raises its errors as CTextException; the C entry points catch them and
// return statuses.
#pragma once

#include <stdint.h>

#include "imagefile/CodecImage.h"
#include "platform/win/kernel/filemap.h"
#include "platform/win/types.h"

class CTextException {
 public:
  CTextException(int code, const char *message);
  CTextException(const CTextException &other);
  CTextException &operator=(const CTextException &other);
  ~CTextException();
  int GetCode() const { return m_code; }
  const char *GetText() const { return m_text; }

 private:
  int m_code;
  char *m_text;
};

class DecoderDataSource {
 public:
  virtual ~DecoderDataSource();
  // Start and read position at data; size bytes are there.
  virtual void Attach(const char *name, const BYTE *data, int64_t size);
  virtual void Detach();

  const char *Name() const { return m_name; }
  bool HasFileHeader() const { return m_fileHeader; }
  // Bounded reads: past the end raise code 11.
  BYTE ReadByte();
  WORD ReadWord();
  DWORD ReadDword();
  const BYTE *ReadBytes(int64_t count);
  void SkipTo(int64_t offset);  // forward only, from the start
  int64_t Position() const { return m_pos - m_start; }
  int64_t Size() const { return m_size; }

 protected:
  char *m_name = nullptr;
  const BYTE *m_start = nullptr;
  const BYTE *m_pos = nullptr;
  int64_t m_size = 0;
  bool m_fileHeader = false;  // a BMP file starts with its file header
};

class FileMapDataSource : public DecoderDataSource {
 public:
  ~FileMapDataSource() override;
  // 0; 3 path not found; 4 file not found or another open error; 5 access
  // denied, locked by another process, or the mapping failed.
  virtual int OpenFile(const char *path);
  void Detach() override;

 private:
  KERNEL_FILE_VIEW m_view = {};
};

class GlobalMemDataSource : public DecoderDataSource {
 public:
  ~GlobalMemDataSource() override;
  // 0, or 10 when the handle is null or cannot be locked. The block's size
  // bounds every read.
  virtual int OpenGlobal(HGLOBAL mem);
  void Detach() override;

 private:
  HGLOBAL m_mem = nullptr;
};

class DecoderBitmap {
 public:
  DecoderBitmap() = default;
  DecoderBitmap(const DecoderBitmap &) = delete;
  DecoderBitmap &operator=(const DecoderBitmap &) = delete;
  ~DecoderBitmap();
  // false when the block cannot be allocated.
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t alpha);
  void SetPalette(const BYTE *palette);  // 1024 bytes
  void Free();

  int32_t width = 0, height = 0, bitsPerPixel = 0;
  BYTE *palette = nullptr;  // 8 bits per pixel only
  BYTE *pixels = nullptr;
  int32_t alpha = 0;
  BYTE **lines = nullptr;
  int64_t stride = 0;
};

class ImageDecoder {
 public:
  ImageDecoder();
  virtual ~ImageDecoder();
  virtual int DecodeFileToBitmap(const char *path, DecoderBitmap *bitmap, int wantedBpp);
  virtual int DecodeToBitmap(DecoderDataSource *source, DecoderBitmap *bitmap, int wantedBpp);
  virtual int Decode();

  static void SetTrace(int level, const char *path);

 protected:
  void raiseError(int code, const char *text);
  void trace(int level, const char *text);

  DecoderDataSource *m_source = nullptr;
  DecoderBitmap *m_bitmap = nullptr;
  BYTE *m_palette = nullptr;  // 256 entries of blue, green, red, 255
  int m_wantedBpp = 0;
  bool m_decoding = false;
};

class BmpDecoder : public ImageDecoder {
 public:
  int Decode() override;
  virtual int DecodeStrict();

 private:
  struct Header;
  // One colour's bit field in a 32-bit pixel.
  struct Field {
    DWORD mask = 0;
    int shift = 0, width = 0;
  };
  // false for an empty mask or one with a gap.
  static bool maskField(DWORD mask, Field &f);
  static BYTE fieldByte(DWORD pixel, const Field &f);
  void readHeaders(Header &h);
  void decode1(const Header &h);
  void decode4(const Header &h);
  void decode8(const Header &h);
  void decodeRle(const Header &h, bool four);
  int decode16(const Header &h);
  void decode24(const Header &h);
  void decode32(const Header &h, const Field fields[3]);
  BYTE *line(int64_t fileRow);
};

extern "C" {
// 0 when the DIB was decoded into the record's result descriptor; 1 on any
// failure; 7 when the decoder cannot be created.
int32_t CodecImageLoadBmp(HGLOBAL dib, CodecImage *img);
}
// 0; 7 no memory; 10 null or unlockable handle; 13 decoding error; 2
// unsupported layout.
int32_t CodecImageDecodeDib(ImageDecoder *decoder, HGLOBAL dib, CodecImage *img);
