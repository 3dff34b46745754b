// A study with one series of image nodes over generated files, read through
// the background reader: what the suites that open a series window share.
#pragma once

#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "ifreader/ifreader_util.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"

namespace readertest {

// 4 x 4 16-bit frames: frame f holds f * 100 + i.
inline std::string writeSeriesImage(int frames) {
  iftest::Layout l;
  l.frames = frames;
  std::vector<uint8_t> bytes;
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < 16; ++i) {
      const uint16_t v = uint16_t(f * 100 + i);
      bytes.push_back(uint8_t(v & 0xFF));
      bytes.push_back(uint8_t(v >> 8));
    }
  return iftest::writeFile(l, {}, {}, iftest::nativePixels(bytes));
}

// An image node of the file at path, last child of series and listed with
// the study list; the file is kept in paths. Null when the file cannot be
// imported. throughReader: the frames are queued.
inline CMMimageNode *addSeriesImageFile(CMMseriesNode *series, const std::string &path,
                                        int16_t database, bool throughReader,
                                        FakeStudyList &studyList, std::vector<std::string> &paths,
                                        std::vector<imageOB *> &images) {
  paths.push_back(path);
  DBobject *record = iftest::importRecord(paths.back());
  if (!record || record->objectType != DB_Image) return nullptr;
  auto *image = static_cast<imageOB *>(record);
  images.push_back(image);
  image->sourceId = database;
  SLsetImageFilePath(image, paths.back().c_str());
  auto *node = new CMMimageNode;
  node->SetRecord(image);
  node->SetFrameItems(true);
  node->SetDirectLoad(throughReader);
  series->AddLast(node, true);
  studyList.nodes[node->GetSerial()] = node;
  return node;
}

// The same over a generated image of frames.
inline CMMimageNode *addSeriesImage(CMMseriesNode *series, int frames, int16_t database,
                                    bool throughReader, FakeStudyList &studyList,
                                    std::vector<std::string> &paths,
                                    std::vector<imageOB *> &images) {
  return addSeriesImageFile(series, writeSeriesImage(frames), database, throughReader, studyList,
                            paths, images);
}

struct SeriesImages {
  // One image node per count of frames, each read through the reader and
  // findable in studyList; false when a file or record could not be made.
  bool Build(std::initializer_list<int> frameCounts, FakeStudyList &studyList) {
    if (!Database()) return false;
    const int16_t database = Database();
    study = new CMMstudyNode;
    series = new CMMseriesNode;
    series->SetFrameItems(true);
    study->AddLast(series, true);
    for (int frames : frameCounts) {
      CMMimageNode *node =
          addSeriesImage(series, frames, database, true, studyList, paths, images);
      if (!node) return false;
      nodes.push_back(node);
    }
    series->SetRecord(images.front()->series);
    return true;
  }
  // The medium's pseudo database the records are listed in (0 when none
  // could be made).
  static int16_t Database() {
    static int16_t database = 0;
    if (!database && DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &database) != 0) return 0;
    return database;
  }
  // The desktop's open of the series up to its activation: images marked
  // unread, the series asked (its window opens), each image read and its
  // children shown, the series told.
  bool PrepareOpen() {
    for (CMMimageNode *n : nodes) n->SetReadPending(true);
    if (!series->PrepareOpen()) return false;
    for (CMMimageNode *n : nodes) {
      bool handled = true;
      if (!n->PrepareChildren(handled)) return false;
      n->SetHasChildren(true);
    }
    series->OnImagesRead();
    return true;
  }
  // The study out of the tree (its nodes go with their last reference).
  void RemoveStudy() {
    if (study) study->Remove();
    study = nullptr;
  }
  // The records and files gone; after the nodes and their readers.
  void ReleaseFiles() {
    for (imageOB *image : images) iftest::releaseImageChain(image);
    for (const std::string &path : paths) unlink(path.c_str());
    images.clear();
    paths.clear();
  }

  CMMstudyNode *study = nullptr;
  CMMseriesNode *series = nullptr;
  std::vector<CMMimageNode *> nodes;
  std::vector<imageOB *> images;
  std::vector<std::string> paths;
};

}  // namespace readertest
