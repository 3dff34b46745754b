#include "viewer/model/MMimageInfoSource.h"

#include <mutex>

#include "imagefile/IFimageInfo.h"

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

int32_t CMMimageInfoSource::ReadFrame(int32_t index, void *pixels, int32_t *minimum,
                                      int32_t *maximum) {
  if (!m_info) return IF_ERR_FRAME_INDEX;
  const int32_t status = IFreadMultiFrames(m_info, index + 1, pixels);
  std::lock_guard<std::mutex> g(m_info->lock);
  if (minimum) *minimum = m_info->minimum;
  if (maximum) *maximum = m_info->maximum;
  return status;
}

void CMMimageInfoSource::Close() { IFcloseIMAGEINFO(m_info); }
