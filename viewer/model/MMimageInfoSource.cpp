#include "viewer/model/MMimageInfoSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "imagefile/IFimageInfo.h"
#include "imagefile/IFmediumFile.h"

CMMimageInfoSource::CMMimageInfoSource(IMAGEINFO *info) : m_info(info) {}

CMMimageInfoSource::~CMMimageInfoSource() { IFfreeIMAGEINFO(m_info); }

void CMMimageInfoSource::Release() {
  if (--m_refCount == 0) delete this;
}

int32_t CMMimageInfoSource::GetFrameCount() {
  if (!m_info) return 0;
  std::lock_guard<std::mutex> g(m_info->lock);
  return m_info->numberOfFrames;
}

namespace {

// Whether every byte of a native frame is in the file. The image reader
// pads a frame that is mostly there with zeros; such a frame would show
// pixels that were never decoded. True when the file cannot be asked.
bool nativeFrameInFile(const IMAGEINFO *info, int32_t index) {
  if (info->compression != IF_COMPRESSION_NONE) return true;
  // The size of the file the frames are read from: a medium's beneath the
  // folder it was listed in, not whatever its path names now.
  const int fd = IFopenRecordFile(info->image, info->path);
  struct stat st;
  const bool stated = fd >= 0 && fstat(fd, &st) == 0;
  if (fd >= 0) close(fd);
  if (!stated) return true;
  const int64_t start = int64_t(info->pixelDataOffset) + int64_t(index) * info->frameStride;
  const int64_t own = std::min<int64_t>(info->frameSize, info->frameStride);
  const int64_t end =
      std::min<int64_t>(int64_t(info->pixelDataOffset) + info->pixelDataLength, st.st_size);
  return start + own <= end;
}

}  // namespace

int32_t CMMimageInfoSource::ReadFrame(int32_t index, void *pixels, int32_t *minimum,
                                      int32_t *maximum) {
  if (!m_info) return IF_ERR_FRAME_INDEX;
  int32_t status = IFreadMultiFrames(m_info, index + 1, pixels);
  if (status == 0 && !nativeFrameInFile(m_info, index)) status = IF_ERR_READ;
  std::lock_guard<std::mutex> g(m_info->lock);
  if (minimum) *minimum = m_info->minimum;
  if (maximum) *maximum = m_info->maximum;
  return status;
}

void CMMimageInfoSource::Close() { IFcloseIMAGEINFO(m_info); }
