// A file imported into records and handed to an image node that reads it
// from disk (opened by path: the record names its file).
#pragma once

#include <string>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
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

}  // namespace nodetest
