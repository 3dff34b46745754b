// The series of the measurement suites: images without files (OB records,
// image nodes, one concrete frame each) of one series record. Apart from the
// view fixture: the image node's header and the tile's cannot meet in one
// file.
#pragma once

#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBhub.h"
#include "series_fakes.h"
#include "viewer/model/MMfields.h"
#include "viewer/model/QyOriginalFrame.h"

class CMMimageNode;

namespace measuretest {

// Images of one series record, one frame each; no spacing anywhere.
struct Series {
  explicit Series(int images);
  ~Series();
  Series(const Series &) = delete;
  Series &operator=(const Series &) = delete;

  CMMframe *frame(int i) { return image->GetFrameAt(i); }
  // The image's own Pixel Spacing (row \ column).
  void setSpacing(int i, float row, float column);
  void spacing(int i, float &row, float &column);
  void seriesSize(float &x, float &y);

  seriesOB *series = DBallocSeries();
  std::vector<imageOB *> records;
  std::vector<CMMimageNode *> nodes;
  viewertest::FakeSeriesImage *image = new viewertest::FakeSeriesImage;
};

}  // namespace measuretest
