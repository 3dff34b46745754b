// What the shell's series suites add to the series images: an image node
// read at once or through the reader, the study list's whole open of a
// series, and the reader's notices handed on until a condition holds.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Sl/SLrecords.h"
#include "ifreader/ifreader_util.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer-pixels/series_images.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMseriesNode.h"

namespace readertest {

// The desktop's open of a series: images marked unread, the series asked,
// each image read and its children shown, the series told, then opened.
inline bool openSeries(CMMseriesNode *series, const std::vector<CMMimageNode *> &nodes) {
  for (CMMimageNode *n : nodes) n->SetReadPending(true);
  if (!series->PrepareOpen()) return false;
  for (CMMimageNode *n : nodes) {
    bool handled = true;
    if (!n->PrepareChildren(handled)) return false;
    n->SetHasChildren(true);
  }
  series->OnImagesRead();
  return series->FinishOpen();
}

// Hands the reader's notices on until done (false when limit passed first).
template <class Done>
bool pumpNotices(NoticeQueue &notices, CBgndPixelReader &reader, FakeStudyList &studyList,
                 Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::pair<int32_t, uint64_t> n;
    if (notices.Pop(n, std::chrono::milliseconds(20)))
      MMonPixelReadDone(reader, &studyList, n.first, n.second);
  }
  return true;
}

// Hands on what comes within 50 ms of the last notice.
inline void drainNotices(NoticeQueue &notices, CBgndPixelReader &reader, FakeStudyList &studyList) {
  std::pair<int32_t, uint64_t> n;
  while (notices.Pop(n, std::chrono::milliseconds(50)))
    MMonPixelReadDone(reader, &studyList, n.first, n.second);
}

}  // namespace readertest
