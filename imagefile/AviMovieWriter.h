// Records the frames a viewer window shows into an AVI file: the first frame
// opens the file and lets the user choose the compressor; every frame after
// it must have the first frame's size.
#pragma once

#include <stdint.h>

#include "platform/win/types.h"
#include "platform/win/vfw/vfw.h"

class AviMovieWriter {
 public:
  AviMovieWriter(const char *fileName, int32_t frameRate);
  ~AviMovieWriter();
  AviMovieWriter(const AviMovieWriter &) = delete;
  AviMovieWriter &operator=(const AviMovieWriter &) = delete;

  // 1 when the frame was written, 0 otherwise. bits hold biSizeImage bytes.
  int AddFrame(const BITMAPINFOHEADER *header, const void *bits, HWND owner);

  HRESULT GetLastError() const { return m_lastError; }
  int32_t GetFrameCount() const { return m_frameCount; }

 private:
  void releaseAll();

  char *m_fileName = nullptr;
  int32_t m_frameRate = 0;
  int32_t m_width = -1;
  int32_t m_height = -1;
  HRESULT m_lastError = 0;
  AVISTREAMINFOA m_info;
  PAVIFILE m_file = nullptr;
  PAVISTREAM m_stream = nullptr;
  PAVISTREAM m_compressed = nullptr;
  AVICOMPRESSOPTIONS m_options;
  LPAVICOMPRESSOPTIONS m_optionsPtr = nullptr;
  int32_t m_frameCount = 0;
};

// The motion-JPEG compressor ("MJPG") over the 8-bit JPEG codec; registered
// with the AVI layer by the first writer.
void AviRegisterMotionJpeg(void);
