// The series of the measurement suites: images without files (OB records,
// image nodes, one concrete frame each) of one series record. Apart from the
// view fixture: the image node's header and the tile's cannot meet in one
// file.
#pragma once

#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBhub.h"
#include "viewer/model/MMfields.h"
#include "viewer/model/QyOriginalFrame.h"

class CMMimageNode;

namespace measuretest {

// A series image that answers what its frames ask.
class SeriesImage : public CQySeriesImage {
 public:
  int32_t IsLossy() override { return 0; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return int32_t(GetCount()); }
  int32_t GetAvailableFrameCount() override { return int32_t(GetCount()); }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  void SetLossy() override {}
};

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
  SeriesImage *image = new SeriesImage;
};

}  // namespace measuretest
