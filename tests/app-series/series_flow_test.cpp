// A series from its empty window to its closed document, through the main
// frame, the series templates and the document, with the reader's notices
// handed on by the test.
#include <algorithm>
#include <set>

#include "app-series/series_fixture.h"
#include "app/QyChildWnd.h"
#include "app/QyWinView.h"
#include "platform-user/harness.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/model/MMmessages.h"

namespace seriestest {
namespace {

bool frameValid(CMMimageNode *n, int32_t i) { return n->IsFrameValid(i); }

// With the program's own frame and view: the waiting window is black on
// the screen, and the first frame read gives it its document and view.
class ProgramWindows : public SeriesShell {
  bool programWindows() const override { return true; }
};

TEST_F(ProgramWindows, TheWaitingWindowIsBlackThenShowsTheSeries) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  auto *waiting = dynamic_cast<CQyChildWnd *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  waiting->UpdateWindow();
  harness::pump();
  RECT client{};
  waiting->GetClientRect(&client);
  ASSERT_GT(client.right, 8);
  ASSERT_GT(client.bottom, 8);
  const std::vector<uint32_t> pixels =
      mosaictest::capture(waiting->m_hWnd, client.right, client.bottom);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), std::ptrdiff_t(pixels.size()))
      << "every pixel of the waiting window black; the first is " << std::hex << pixels[0];

  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), templateOf(CSeriesDocTemplate::kGreyScale));
  POSITION v = doc->GetFirstViewPosition();
  ASSERT_NE(v, nullptr);
  EXPECT_NE(dynamic_cast<CQyWinView *>(doc->GetNextView(v)), nullptr);
}

// A view that takes the series for loaded while a file is still open, so
// that re-reading that file's image information fails.
class ReloadFailingView : public CQyWinView {
  DECLARE_DYNCREATE(ReloadFailingView)
 protected:
  BOOL IsSeriesLoading() override { return FALSE; }
};
IMPLEMENT_DYNCREATE(ReloadFailingView, CQyWinView)

class FailedReload : public SeriesShell {
  bool programWindows() const override { return true; }
  CRuntimeClass *programView() const override { return RUNTIME_CLASS(ReloadFailingView); }
  bool readAtOnce(size_t image) const override { return image == 0; }
};

// Command 38117 after a failed re-read closes the window by a posted
// close: the window outlives the command's handler.
TEST_F(FailedReload, ClosesTheWindowAfterTheHandler) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  POSITION v = doc->GetFirstViewPosition();
  auto *view = dynamic_cast<CQyWinView *>(doc->GetNextView(v));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(doc->GetImageList()->HasOpenFiles());
  const HWND window = view->GetParentFrame()->GetSafeHwnd();
  // The toolbar's route: the command's update always disables it.
  EXPECT_TRUE(view->OnCmdMsg(ID_QY_RELOAD_IMAGES, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_EQ(document(), doc);
  harness::pump();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(document(), nullptr);
  reader.SetPaused(false);
  Drain();
}

TEST_F(SeriesShell, EmptyWindowThenDocumentThenEveryFrameInOrder) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  // An empty window of template 131 waits: the node's frame, active, tiled
  // on its screen, titled with the series.
  auto *waiting = dynamic_cast<TestSeriesFrame *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->shown, series);
  EXPECT_EQ(frame->MDIGetActive(), waiting);
  EXPECT_EQ(waiting->GetTileScreen(), 0);
  EXPECT_EQ(waiting->GetActiveView(), nullptr);
  CString title;
  series->GetTitle(title);
  CString text;
  waiting->GetWindowText(text);
  EXPECT_EQ(std::string(text), std::string(title));
  EXPECT_EQ(document(), nullptr);

  // The first frame read makes the document of the best template (129) in
  // that frame, with its view, menu, title and icon.
  std::vector<CMMframe *> delivered;
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), templateOf(CSeriesDocTemplate::kGreyScale));
  EXPECT_EQ(series->GetChildFrame(), nullptr);
  TestSeriesView *view = viewOf(doc);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetParentFrame(), waiting);
  EXPECT_EQ(std::string(doc->GetTitle()), std::string(title));
  EXPECT_EQ(waiting->m_hMenuShared, templateOf(CSeriesDocTemplate::kGreyScale)->m_hMenuShared);
  // The main window's bar shows it while the window is active.
  EXPECT_EQ(frame->MDIGetActive(), waiting);
  EXPECT_EQ(::GetMenu(frame->GetSafeHwnd()), waiting->m_hMenuShared);
  EXPECT_NE(waiting->smallIcon, nullptr);
  EXPECT_EQ(waiting->SendMessage(WM_GETICON, ICON_SMALL),
            reinterpret_cast<LRESULT>(waiting->smallIcon));
  // The study list offers no worklist here: the command went.
  EXPECT_EQ(::GetMenuState(::GetSubMenu(waiting->m_hMenuShared, 0), 38156, MF_BYCOMMAND), UINT(-1));

  // Attached once with the whole image; every frame reached the view once,
  // in the order the series image holds them after the reads.
  ASSERT_EQ(view->attached.size(), 1u);
  EXPECT_EQ(view->attached[0].images, doc->GetImageList());
  EXPECT_EQ(view->attached[0].from, nullptr);
  CQyOriginalImage *image = doc->GetImageList();
  ASSERT_EQ(image->GetCount(), 5);
  EXPECT_EQ(view->arrived.size(), 5u);
  EXPECT_EQ(std::set<CMMframe *>(view->arrived.begin(), view->arrived.end()).size(), 5u);
  for (CMMframe *f : view->arrived) EXPECT_NE(image->Find(f), nullptr);
  EXPECT_EQ(image->GetMaxValue(), 215);

  // The series matches its own document's template with 5, the others not.
  for (UINT id : {129u, 130u, 131u}) {
    CDocument *match = nullptr;
    const auto confidence = templateOf(id)->MatchSeries(series, match);
    EXPECT_EQ(confidence,
              id == 129 ? CDocTemplate::yesAlreadyOpen : CDocTemplate::yesAttemptForeign)
        << id;
    EXPECT_EQ(match, id == 129 ? doc : nullptr);
  }

  // Closing the window closes the document: the series lets its images go.
  waiting->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(document(), nullptr);
  EXPECT_FALSE(series->IsOpen());
  EXPECT_FALSE(series->HasOpenFiles());
}

// Closing the window while frames are still queued: the reads are
// cancelled, nothing arrives later, and the pixels go with "DoFreeMemory"
// on and stay with it off.
class ClosingMidLoad : public SeriesShell, public testing::WithParamInterface<bool> {
 protected:
  bool readAtOnce(size_t image) const override { return image == 0; }
};

TEST_P(ClosingMidLoad, CancelsTheReadsAndFreesThePixelsAsSet) {
  const bool freeMemory = GetParam();
  CQyWinDoc::SetFreeMemoryOnClose(freeMemory);
  // Image 0 is read at once, the others wait in the reader.
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  CMMimageNode *loaded = nodes[0];
  ASSERT_TRUE(frameValid(loaded, 0));
  ASSERT_NE(loaded->GetPixelBuffers(), nullptr);
  EXPECT_EQ(reader.GetPendingCount(), 4);

  auto *window = dynamic_cast<CFrameWnd *>(viewOf(doc)->GetParentFrame());
  window->SendMessage(WM_CLOSE);
  harness::pump();
  ExpectClosedWithoutReads();
  EXPECT_EQ(loaded->GetPixelBuffers() != nullptr, !freeMemory);
}

INSTANTIATE_TEST_SUITE_P(DoFreeMemory, ClosingMidLoad, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &p) {
                           return p.param ? std::string("On") : std::string("Off");
                         });

// The study list removes the series while its reads are queued: the
// document closes with its window, nothing is read any more.
TEST_F(ClosingMidLoad, RemovedSeriesTakesItsOpenWindowAlong) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  Drain();
  CQyWinDoc *doc = document();
  ASSERT_NE(doc, nullptr);
  HWND window = viewOf(doc)->GetParentFrame()->GetSafeHwnd();
  EXPECT_GT(reader.GetPendingCount(), 0);
  series->OnRemoving();
  harness::pump();
  EXPECT_EQ(document(), nullptr);
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_FALSE(::IsWindow(window));
  reader.SetPaused(false);
  Drain();
  EXPECT_FALSE(series->IsOpen());
}

// The empty window closed before any frame was read: the series cancels
// its reads and unloads.
TEST_F(SeriesShell, ClosingTheEmptyWindowCancelsAndUnloads) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  auto *waiting = dynamic_cast<TestSeriesFrame *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  waiting->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_FALSE(series->HasOpenFiles());
  reader.SetPaused(false);
  Drain();
  EXPECT_EQ(document(), nullptr);
}

// Two series: the second's empty window opens beside the first's window;
// moving the first's frames to the other screen; closing all documents
// tells the windows it is a global close.
class TwoSeries : public SeriesShell {
 protected:
  bool readAtOnce(size_t) const override { return true; }
};

TEST_F(TwoSeries, SecondWindowStaysBehindMovesAndClosesAll) {
  MultiMonSetScreenCount(2);
  ASSERT_TRUE(Open());
  CQyWinDoc *first = document();
  ASSERT_NE(first, nullptr);
  CFrameWnd *firstFrame = viewOf(first)->GetParentFrame();
  EXPECT_EQ(frame->MDIGetActive(), firstFrame);

  auto *other = new CMMseriesNode;
  other->SetFrameItems(true);
  study->AddLast(other, true);
  ASSERT_TRUE(other->PrepareOpen());
  auto *waiting = dynamic_cast<TestSeriesFrame *>(other->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  EXPECT_NE(waiting, firstFrame);

  // Kind 8 of the context menu: the series' frames go to screen 1.
  auto *child = dynamic_cast<CMMchildWnd *>(firstFrame);
  ASSERT_NE(child, nullptr);
  first->MoveFramesToScreen(1);
  EXPECT_EQ(child->GetTileScreen(), 1);

  TestSeriesView::closingAll = false;
  templateOf(CSeriesDocTemplate::kGreyScale)->CloseAllDocuments(FALSE);
  EXPECT_TRUE(TestSeriesView::closingAll);
  EXPECT_FALSE(frame->IsClosingAllDocuments());
  EXPECT_EQ(document(), nullptr);
  waiting->SendMessage(WM_CLOSE);
  harness::pump();
  other->Remove();
}

}  // namespace
}  // namespace seriestest
