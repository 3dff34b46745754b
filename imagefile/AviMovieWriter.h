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

  // 1 when the frame was written, 0 otherwise (a failed write also sets the
  // last error). The header is followed by its colour table as in a packed
  // DIB (8 bits per pixel and below: biClrUsed entries, or all 2^bits when
  // biClrUsed is 0; three masks for BI_BITFIELDS); bits hold biSizeImage
  // bytes.
  int AddFrame(const BITMAPINFOHEADER *header, const void *bits, HWND owner);
  // Completes the movie and puts it under its name: 1 when it is there with
  // every frame added; 0 when no frame was recorded or writing failed (the
  // last error says which write; nothing is left under the name). Further
  // calls give the same answer; destruction closes too.
  int Close();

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
  int m_complete = 0;  // the answer of the last Close
};

// The motion-JPEG compressor ("MJPG") over the 8-bit JPEG codec; registered
// with the AVI layer by the first writer.
void AviRegisterMotionJpeg(void);
