// A second window on an open series: the new view gets the whole image, the
// frames already read are handed to it alone (the image keeps one frame
// each), the frames still queued arrive at both views, and closing every
// window while reads run leaves nothing behind.
#include <set>

#include "app-series/series_fixture.h"
#include "app/QyChildWnd.h"
#include "app/QyWinView.h"
#include "platform-user/harness.h"
#include "platform/win/user/msgbox.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/views/MMmosaicGrid.h"

namespace seriestest {
namespace {

std::set<CMMframe *> framesOf(CQyOriginalImage *image) {
  std::set<CMMframe *> out;
  for (int32_t k = 0; k < image->GetCount(); ++k) out.insert(image->GetFrameAt(k));
  return out;
}

// The series' image nodes: every frame read, with pixels.
void expectPixelsRead(const std::vector<CMMimageNode *> &nodes) {
  for (CMMimageNode *n : nodes)
    for (int32_t i = 0; i < n->GetFrameCount(); ++i) {
      EXPECT_TRUE(n->IsFrameValid(i)) << i;
      EXPECT_NE(n->GetFramePixels(i), nullptr) << i;
    }
}

class NewWindow : public SeriesShell {
 protected:
  // Image 0 is read at once (it makes the document), the others go
  // through the reader.
  bool readAtOnce(size_t image) const override { return image == 0; }

  // The series opened with the reader paused: the document and its view
  // with image 0's frame, four frames queued.
  TestSeriesView *openWithReadsQueued() {
    reader.SetPaused(true);
    if (!Open()) return nullptr;
    Drain();
    return document() ? viewOf(document()) : nullptr;
  }
  TestSeriesView *lastView(CQyWinDoc *doc) {
    TestSeriesView *last = nullptr;
    for (POSITION p = doc->GetFirstViewPosition(); p;)
      last = dynamic_cast<TestSeriesView *>(doc->GetNextView(p));
    return last;
  }
};

TEST_F(NewWindow, FramesReadGoToTheNewViewOnlyAndQueuedOnesToBoth) {
  TestSeriesView *first = openWithReadsQueued();
  ASSERT_NE(first, nullptr);
  CQyWinDoc *doc = document();
  CQyOriginalImage *image = doc->GetImageList();
  ASSERT_EQ(image->GetCount(), 5);
  ASSERT_EQ(first->arrived.size(), 1u);
  ASSERT_EQ(reader.GetPendingCount(), 4);

  frame->NewWindow(first);
  TestSeriesView *second = lastView(doc);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(frame->MDIGetActive(), second->GetParentFrame());
  // The whole image from its start, with the new window's option.
  ASSERT_EQ(second->attached.size(), 1u);
  EXPECT_EQ(second->attached[0].images, image);
  EXPECT_EQ(second->attached[0].from, nullptr);
  EXPECT_EQ(second->attached[0].options, 1);
  // The frame already read went to the new view alone, once.
  ASSERT_EQ(second->arrived.size(), 1u);
  EXPECT_EQ(second->arrived[0], first->arrived[0]);
  EXPECT_EQ(first->arrived.size(), 1u);
  EXPECT_EQ(image->GetCount(), 5);
  EXPECT_EQ(reader.GetPendingCount(), 4);

  // The queued frames are read and reach both views.
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  expectPixelsRead(nodes);
  EXPECT_EQ(image->GetCount(), 5);
  const std::set<CMMframe *> all = framesOf(image);
  for (TestSeriesView *v : {first, second}) {
    EXPECT_EQ(v->arrived.size(), 5u);
    EXPECT_EQ(std::set<CMMframe *>(v->arrived.begin(), v->arrived.end()), all);
  }
}

TEST_F(NewWindow, OnAFullyReadSeriesEveryFrameGoesToTheNewViewOnce) {
  TestSeriesView *first = openWithReadsQueued();
  ASSERT_NE(first, nullptr);
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  CQyWinDoc *doc = document();
  CQyOriginalImage *image = doc->GetImageList();
  const std::set<CMMframe *> all = framesOf(image);
  ASSERT_EQ(first->arrived.size(), 5u);

  // Twice: each new window has its own copy of the arrivals.
  for (int round = 0; round < 2; ++round) {
    frame->NewWindow(first);
    TestSeriesView *added = lastView(doc);
    ASSERT_NE(added, first);
    EXPECT_EQ(added->arrived.size(), 5u) << round;
    EXPECT_EQ(std::set<CMMframe *>(added->arrived.begin(), added->arrived.end()), all);
  }
  EXPECT_EQ(first->arrived.size(), 5u);
  EXPECT_EQ(image->GetCount(), 5);
  EXPECT_EQ(reader.GetPendingCount(), 0);
  expectPixelsRead(nodes);

  // The windows close one by one; the last takes the document and, with
  // "DoFreeMemory" on, the pixels.
  std::vector<CWnd *> windows;
  for (POSITION p = doc->GetFirstViewPosition(); p;)
    windows.push_back(doc->GetNextView(p)->GetParentFrame());
  ASSERT_EQ(windows.size(), 3u);
  for (CWnd *w : windows) {
    w->SendMessage(WM_CLOSE);
    harness::pump();
  }
  EXPECT_EQ(document(), nullptr);
  for (CMMimageNode *n : nodes) EXPECT_EQ(n->GetPixelBuffers(), nullptr);
}

// The user closes every window while the new window's reads are queued:
// the reads are cancelled, nothing arrives later.
TEST_F(NewWindow, ClosingEveryWindowWhileReadsRun) {
  TestSeriesView *first = openWithReadsQueued();
  ASSERT_NE(first, nullptr);
  frame->NewWindow(first);
  ASSERT_TRUE(frame->CloseAllAndRefresh(0, false, false));
  harness::pump();
  ExpectClosedWithoutReads();
}

// Files that vanished or were cut after the open: the new window gets the
// frames that were read, quietly, and nothing is read again.
TEST_F(NewWindow, FailedFramesStayOutOfTheNewWindowQuietly) {
  TestSeriesView *first = openWithReadsQueued();
  ASSERT_NE(first, nullptr);
  unlink(paths[2].c_str());
  ASSERT_EQ(truncate(paths[1].c_str(), 300), 0);
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  ASSERT_EQ(first->arrived.size(), 1u);
  UserResetPrompts();
  frame->NewWindow(first);
  harness::pump();
  EXPECT_TRUE(UserTakePrompts().empty());
  TestSeriesView *second = lastView(document());
  ASSERT_NE(second, first);
  EXPECT_EQ(second->arrived, first->arrived);
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_FALSE(series->HasOpenFiles());
}

// With the program's own frame and view, through the command: the new
// window's view shows every frame, each with its pixels.
class NewProgramWindow : public NewWindow {
  bool programWindows() const override { return true; }
};

TEST_F(NewProgramWindow, TheCommandOpensAWindowShowingEveryFrame) {
  reader.SetPaused(false);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  POSITION p = doc->GetFirstViewPosition();
  auto *first = dynamic_cast<CQyWinView *>(doc->GetNextView(p));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dynamic_cast<CQyChildWnd *>(frame->MDIGetActive()), nullptr);

  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdNewWindow);
  harness::pump();
  CQyWinView *second = nullptr;
  for (p = doc->GetFirstViewPosition(); p;)
    second = dynamic_cast<CQyWinView *>(doc->GetNextView(p));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(frame->MDIGetActive(), second->GetParentFrame());
  CMMircList *tiles = second->GetGrid()->Flatten();
  ASSERT_NE(tiles, nullptr);
  std::set<CMMframe *> shown;
  for (POSITION t = tiles->GetHeadPosition(); t;)
    if (CIrc *tile = tiles->GetNextIrc(t)) shown.insert(tile->GetFrame());
  tiles->Release();
  EXPECT_EQ(shown, framesOf(doc->GetImageList()));
  EXPECT_EQ(doc->GetImageList()->GetCount(), 5);
  expectPixelsRead(nodes);
}

// The program's own window while its series is read: it counts as loading
// (its view's series has files open) and shows the animation until the
// reader's idle state finds it done.
class LoadingProgramWindow : public NewWindow {
  bool programWindows() const override { return true; }
};

TEST_F(LoadingProgramWindow, AnimatedWhileItsSeriesHasFilesOpen) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  Drain();
  ASSERT_NE(document(), nullptr);
  auto *child = dynamic_cast<CQyChildWnd *>(frame->MDIGetActive());
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(series->HasOpenFiles());
  EXPECT_TRUE(frame->IsFrameLoading(child));
  EXPECT_FALSE(frame->IsFrameLoading(frame));
  EXPECT_FALSE(frame->IsFrameLoading(nullptr));
  frame->SendMessage(MMgetPixelReadStateMessage(), 1, 0);
  frame->SetAnimatedFrame(child, false);
  EXPECT_EQ(frame->GetAnimatedFrame(), child);
  // Idle while files are still open: the animation stays.
  frame->SendMessage(MMgetPixelReadStateMessage(), 0, 0);
  EXPECT_EQ(frame->GetAnimatedFrame(), child);

  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  EXPECT_FALSE(frame->IsFrameLoading(child));
  frame->SendMessage(MMgetPixelReadStateMessage(), 0, 0);
  EXPECT_EQ(frame->GetAnimatedFrame(), nullptr);
}

}  // namespace
}  // namespace seriestest
