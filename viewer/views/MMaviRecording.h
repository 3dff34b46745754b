// A view's AVI recording: while its flag is set, every cine step adds the
// view's picture as one frame; a wrap of the sequence clears the flag, so a
// recording covers one pass. The view owns the record; the record owns the
// writer, which completes the movie when it is deleted.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefile/AviMovieWriter.h"

struct MMaviRecording {
  int32_t recording = 0;         // non-zero while frames are being recorded
  int32_t framesWritten = 1;     // cleared when the writer refused a frame
  int32_t currentImageOnly = 0;  // the picture: the current image, or the whole view
  std::unique_ptr<AviMovieWriter> writer;
};
