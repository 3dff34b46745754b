// An open image file (IMAGEINFO) as the pixel reader's frame source.
#pragma once

#include <atomic>

#include "viewer/model/MMpixelReader.h"

struct IMAGEINFO;

// Takes over one IMAGEINFO with one reference; the last Release frees it
// (IFfreeIMAGEINFO). Reads of one record are serialised by the record.
class CMMimageInfoSource : public CMMframeSource {
 public:
  explicit CMMimageInfoSource(IMAGEINFO *info);
  IMAGEINFO *GetInfo() const { return m_info; }

  void AddRef() override { ++m_refCount; }
  void Release() override;
  int32_t GetRefCount() override { return m_refCount; }
  int32_t GetFrameCount() override;
  // Frame index + 1 of the file; the range is the record's right after it.
  int32_t ReadFrame(int32_t index, void *pixels, int32_t *minimum, int32_t *maximum) override;
  void Close() override;

 private:
  ~CMMimageInfoSource() override;
  IMAGEINFO *m_info;
  std::atomic<int32_t> m_refCount{1};
};
