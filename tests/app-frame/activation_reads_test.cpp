// The empty window of a series being read, with the background reader
// paused: activating it raises the series' reads to the head of the queue,
// closing it cancels them and unloads the series.
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "child_frame_fixture.h"
#include "ifreader/ifreader_util.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"

namespace childframetest {
namespace {

using namespace std::chrono_literals;

// 4 x 4 16-bit frames.
std::string writeImage(int frames) {
  iftest::Layout l;
  l.frames = frames;
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 32, 7);
  return iftest::writeFile(l, {}, {}, iftest::nativePixels(bytes));
}

class ActivationReadsTest : public ChildFrameTest {
 protected:
  void SetUp() override {
    ChildFrameTest::SetUp();
    CMMimageNode::SetReader(&reader);
    MMsetStudyListLink(&studyList);
    ASSERT_EQ(reader.Start(&notices), 1);
    reader.SetPaused(true);
    static int16_t database = 0;
    ASSERT_TRUE(database || DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &database) == 0);
    study = new CMMstudyNode;
    series = new CMMseriesNode;
    series->SetFrameItems(true);
    study->AddLast(series, true);
    // The second image has three frames: its later ones queue behind the
    // others' first when raised.
    for (int frames : {1, 3, 1}) {
      paths.push_back(writeImage(frames));
      DBobject *record = iftest::importRecord(paths.back());
      ASSERT_TRUE(record && record->objectType == DB_Image);
      auto *image = static_cast<imageOB *>(record);
      images.push_back(image);
      image->sourceId = database;
      SLsetImageFilePath(image, paths.back().c_str());
      auto *node = new CMMimageNode;
      node->SetRecord(image);
      node->SetFrameItems(true);
      node->SetDirectLoad(true);
      series->AddLast(node, true);
      studyList.nodes[node->GetSerial()] = node;
      nodes.push_back(node);
    }
    series->SetRecord(images.front()->series);
    makeMain(1);
    shell.openEmpty = [this]() -> MMseriesFrame * {
      frame = addFrame(RECT{10, 10, 300, 300}, false);
      return frame;
    };
  }
  void TearDown() override {
    series->Close();
    reader.SetPaused(false);
    Drain();
    EXPECT_EQ(reader.GetPendingCount(), 0);
    study->Remove();
    EXPECT_EQ(reader.Stop(10000), 1);
    CMMimageNode::SetReader(nullptr);
    MMsetStudyListLink(nullptr);
    for (imageOB *image : images) iftest::releaseImageChain(image);
    for (const std::string &path : paths) unlink(path.c_str());
    ChildFrameTest::TearDown();
  }
  // The desktop's open up to the activation: the window opens and shows
  // the series, each image queues its reads.
  bool Prepare() {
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
  void Drain() {
    std::pair<int32_t, uint64_t> n;
    while (notices.Pop(n, 50ms)) MMonPixelReadDone(reader, &studyList, n.first, n.second);
  }
  std::vector<int32_t> queue() {
    return {nodes[0]->GetReadQueuePosition(0), nodes[1]->GetReadQueuePosition(0),
            nodes[1]->GetReadQueuePosition(1), nodes[1]->GetReadQueuePosition(2),
            nodes[2]->GetReadQueuePosition(0)};
  }

  CBgndPixelReader reader;
  readertest::NoticeQueue notices;
  readertest::FakeStudyList studyList;
  CMMstudyNode *study = nullptr;
  CMMseriesNode *series = nullptr;
  CQyChildWnd *frame = nullptr;
  std::vector<CMMimageNode *> nodes;
  std::vector<imageOB *> images;
  std::vector<std::string> paths;
};

TEST_F(ActivationReadsTest, ActivatingTheEmptyWindowRaisesTheSeriesReads) {
  ASSERT_TRUE(Prepare());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetDisplayedObject(), series);
  EXPECT_EQ(series->GetChildFrame(), frame);
  // Another window active: the series' reads wait in file order.
  CQyChildWnd *other = addFrame(RECT{320, 10, 600, 300});
  ASSERT_NE(other, nullptr);
  other->MDIActivate();
  harness::pump();
  const std::vector<int32_t> before = queue();
  // The study list's finish: the node activates its window.
  ASSERT_TRUE(series->FinishOpen());
  harness::pump();
  EXPECT_EQ(main->MDIGetActive(), frame);
  // The first frame of every image leads, then the rest, in order.
  EXPECT_EQ(queue(), (std::vector<int32_t>{0, 1, 3, 4, 2})) << "before: " << before[2];
  EXPECT_NE(queue(), before);
}

TEST_F(ActivationReadsTest, ClosingTheEmptyWindowCancelsTheReadsAndUnloads) {
  ASSERT_TRUE(Prepare());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(reader.GetPendingCount(), 5);
  frame->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_EQ(series->GetChildFrame(), nullptr);
  EXPECT_EQ(series->GetImageModel(), nullptr);
  for (CMMimageNode *n : nodes) EXPECT_FALSE(n->IsFrameReadQueued(0));
}

}  // namespace
}  // namespace childframetest
