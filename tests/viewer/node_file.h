// A file imported into records and handed to an image node that reads it
// from disk (opened by path: the record names its file).
#pragma once

#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODpresentationState.h"
#include "import/import_util.h"
#include "viewer/model/MMimageNode.h"

namespace nodetest {

// The imported record (the caller releases its chain), or null when the
// file is not an image; the node holds it, keeps frame items and reads at
// once.
inline DBobject *importIntoNode(const std::string &path, CMMimageNode *node) {
  DBobject *record = nullptr;
  importtest::importPath(path, &record);
  if (!record || record->objectType != DB_Image) return record;
  int16_t source = 0;
  DBnewPseudoDatabase(DB_SOURCE_FILEOPEN, &source);
  record->sourceId = source;
  SLsetImageFilePath(static_cast<imageOB *>(record), path.c_str());
  node->SetRecord(record);
  node->SetFrameItems(true);
  node->SetHasChildren(true);
  node->SetDirectLoad(false);
  return record;
}

// A series node that answers the wanted key's presentation state, and
// records every key asked.
class KeySeries : public SLnode, public CMMseriesLink {
 public:
  int32_t BuildImageModel(CMMimageNode *, bool, int32_t) override { return 1; }
  int32_t DeliverFrame(CMMimageNode *, int32_t, bool, int32_t) override { return 1; }
  bool HasDocument() override { return false; }
  void ShowLoadError() override {}
  void CancelPendingReads() override {}
  void Close() override {}
  void RefreshAfterFrame(CMMimageNode *, int32_t) override {}
  DCODpresentationState *FindPresentationState(const char *key) override {
    keys.push_back(key);
    return key == wanted ? state : nullptr;
  }
  std::vector<std::string> keys;
  std::string wanted;
  DCODpresentationState *state = nullptr;
};

}  // namespace nodetest
