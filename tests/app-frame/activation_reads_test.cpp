// The empty window of a series being read, with the background reader
// paused: activating it raises the series' reads to the head of the queue,
// closing it cancels them and unloads the series.
#include <chrono>
#include <vector>

#include "child_frame_fixture.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer-pixels/series_images.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesNode.h"

namespace childframetest {
namespace {

using namespace std::chrono_literals;

class ActivationReadsTest : public ChildFrameTest {
 protected:
  void SetUp() override {
    ChildFrameTest::SetUp();
    CMMimageNode::SetReader(&reader);
    MMsetStudyListLink(&studyList);
    ASSERT_EQ(reader.Start(&notices), 1);
    reader.SetPaused(true);
    // The second image has three frames: its later ones queue behind the
    // others' first when raised.
    ASSERT_TRUE(built.Build({1, 3, 1}, studyList));
    series = built.series;
    nodes = built.nodes;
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
    built.RemoveStudy();
    EXPECT_EQ(reader.Stop(10000), 1);
    CMMimageNode::SetReader(nullptr);
    MMsetStudyListLink(nullptr);
    built.ReleaseFiles();
    ChildFrameTest::TearDown();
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
  readertest::SeriesImages built;
  CMMseriesNode *series = nullptr;
  CQyChildWnd *frame = nullptr;
  std::vector<CMMimageNode *> nodes;
};

TEST_F(ActivationReadsTest, ActivatingTheEmptyWindowRaisesTheSeriesReads) {
  ASSERT_TRUE(built.PrepareOpen());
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
  ASSERT_TRUE(built.PrepareOpen());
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
