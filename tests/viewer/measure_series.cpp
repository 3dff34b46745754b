/*
 * Ties each image record to one node and one frame, so that a spacing written to the record can be
 * measured through the frame.
 */
#include "measure_series.h"
#include "viewer/model/MMimageNode.h"

namespace measuretest {

Series::Series(int images) {
  for (int i = 0; i < images; ++i) {
    imageOB *r = DBallocImage();
    r->series = series;
    auto *node = new CMMimageNode;
    node->SetRecord(r);
    records.push_back(r);
    nodes.push_back(node);
    image->AddTail(new CQyOriginalFrame(image, node, 0));
  }
}

Series::~Series() {
  // Teardown runs from user to used: the frames' image, then the nodes, then the records they were
  // given, and the shared series record last.
  image->Release();
  for (CMMimageNode *n : nodes) n->Release();
  for (imageOB *r : records) {
    r->series = nullptr;
    OBimageFree(r);
  }
  OBseriesFree(series);
}

void Series::setSpacing(int i, float row, float column) {
  OBimageVaSet(records[size_t(i)], IoNpixelSpacingRow, double(row), IoNpixelSpacingColumn,
               double(column), 0);
  // Comes after the record is written: the frame has existed since the constructor, before this
  // spacing was set.
  frame(i)->ResetSpacing();
}

void Series::spacing(int i, float &row, float &column) {
  OBimageVaGet(records[size_t(i)], IoNpixelSpacingRow, &row, IoNpixelSpacingColumn, &column, 0);
}

void Series::seriesSize(float &x, float &y) {
  OBseriesVaGet(series, IoNpixelSizeX, &x, IoNpixelSizeY, &y, 0);
}

}  // namespace measuretest
