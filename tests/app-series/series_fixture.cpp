/*
 * Builds the world a series test runs in and the recording frame and view that stand in for the
 * program's windows. SetUp picks the window classes, creates the main frame, starts the reader and
 * fills one study with a series of generated images. A test then opens the series and drains the
 * reader's notices on its own thread; binding a frame makes the view, and destroying the frame
 * closes a document left without views. TearDown takes everything apart in the reverse direction,
 * the series before the reader and the reader before the images.
 */
#include "app-series/series_fixture.h"

namespace seriestest {

IMPLEMENT_DYNCREATE(TestSeriesFrame, CMMchildWnd)
BEGIN_MESSAGE_MAP(TestSeriesFrame, CMMchildWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL TestSeriesFrame::bindResult = TRUE;

// With bindResult off it refuses before any view exists. Without an icon or a view class it still
// succeeds, but leaves the frame without a view.
BOOL TestSeriesFrame::BindDocument(CDocument *doc, CDocTemplate *docTemplate) {
  if (!bindResult) return FALSE;
  LPCSTR name = MAKEINTRESOURCEA(docTemplate->GetResourceID());
  smallIcon = ::LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
  if (smallIcon && docTemplate->m_pViewClass) {
    CCreateContext context;
    context.m_pNewViewClass = docTemplate->m_pViewClass;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = docTemplate;
    if (!CreateView(&context)) return FALSE;
  }
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  return TRUE;
}

void TestSeriesFrame::OnDestroy() {
  // With two windows on one document, the first to go finds the other's view still listed and
  // leaves the document open; the last one closes it. A series still waiting for its document has
  // its reads cancelled before its images are unloaded.
  if (shown && !GetActiveView()) {
    auto *doc = dynamic_cast<CQyWinDoc *>(shown->GetDocument());
    if (doc && !doc->GetFirstViewPosition()) {
      doc->CloseDocument();
    } else if (!doc) {
      shown->CancelPendingReads();
      shown->UnloadImages();
    }
    shown = nullptr;
  }
  CMMchildWnd::OnDestroy();
}

IMPLEMENT_DYNCREATE(TestSeriesView, CView)
BEGIN_MESSAGE_MAP(TestSeriesView, CView)
ON_WM_DESTROY()
END_MESSAGE_MAP()

bool TestSeriesView::closingAll = false;

void TestSeriesView::OnDestroy() {
  MMshell *shell = MMgetShell();
  // Static, so a test can read it after the view is gone; each view destroyed overwrites it.
  closingAll = shell && shell->IsClosingAllDocuments();
  CView::OnDestroy();
}

std::vector<int> TestSeriesView::tileOrder;
int32_t TestSeriesView::tilesPerPage = 0;

// The caller releases the list. A tileOrder of {2, -1, 0} gives frame 2, an empty tile, then frame
// 0.
CMMircList *TestSeriesView::GetTileList() {
  auto *doc = dynamic_cast<CQyWinDoc *>(GetDocument());
  CQyOriginalImage *images = doc ? doc->GetImageList() : nullptr;
  if (!images) return nullptr;
  auto *tiles = new CMMircList;
  for (int k : tileOrder) {
    CIrc *tile = new CIrc(k < 0 ? nullptr : images->GetFrameAt(k));
    tiles->AddTailRef(tile);
    // The list holds its own reference, so this drops the one from new.
    tile->Release();
  }
  return tiles;
}

void SeriesShell::SetUp() {
  FrameTest::SetUp();
  MultiMonSetScreenCount(1);
  CQyWinDoc::SetFreeMemoryOnClose(true);
  // Statics outlive a test, so values set by the previous one are cleared here.
  TestSeriesView::tileOrder.clear();
  TestSeriesView::tilesPerPage = 0;
  TestSeriesFrame::bindResult = TRUE;
  app = std::make_unique<CWinApp>();
  if (programWindows())
    QySetSeriesWindowClasses(nullptr, programView());
  else
    QySetSeriesWindowClasses(RUNTIME_CLASS(TestSeriesFrame), RUNTIME_CLASS(TestSeriesView));
  if (withTemplates()) QyRegisterSeriesTemplates(app.get());
  ASSERT_TRUE(create());
  app->m_pMainWnd = frame;
  CMMimageNode::SetReader(&reader);
  MMsetStudyListLink(&studyList);
  ASSERT_EQ(reader.Start(&notices), 1);
  // Made once per process and reused by later tests.
  static int16_t database = 0;
  ASSERT_TRUE(database || DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &database) == 0);
  study = new CMMstudyNode;
  series = new CMMseriesNode;
  series->SetFrameItems(true);
  study->AddLast(series, true);
  const std::vector<int> counts = frameCounts();
  for (size_t k = 0; k < counts.size(); ++k) {
    CMMimageNode *node = readertest::addSeriesImage(series, counts[k], database, !readAtOnce(k),
                                                    studyList, paths, images);
    ASSERT_NE(node, nullptr);
    nodes.push_back(node);
  }
  // Needs at least one image, so frameCounts must not return an empty list.
  series->SetRecord(images.front()->series);
}

void SeriesShell::TearDown() {
  // Null when an assertion ended SetUp early; TearDown runs even then.
  if (series) {
    series->Close();
    Drain();
    EXPECT_EQ(reader.GetPendingCount(), 0);
    study->Remove();
  }
  EXPECT_EQ(reader.Stop(10000), 1);
  CMMimageNode::SetReader(nullptr);
  MMsetStudyListLink(nullptr);
  for (imageOB *image : images) iftest::releaseImageChain(image);
  for (const std::string &path : paths) unlink(path.c_str());
  destroy();
  app.reset();
  QySetSeriesWindowClasses(nullptr, nullptr);
  MultiMonSetScreenCount(1);
  FrameTest::TearDown();
}

bool SeriesShell::Open() { return readertest::openSeries(series, nodes); }

void SeriesShell::Drain() {
  readertest::drainNotices(notices, reader, studyList);
  harness::pump();
}

void SeriesShell::ExpectClosedWithoutReads() {
  EXPECT_EQ(document(), nullptr);
  EXPECT_EQ(reader.GetPendingCount(), 0);
  // Unpausing lets any read that escaped cancelling show itself before the last checks.
  reader.SetPaused(false);
  Drain();
  EXPECT_FALSE(series->IsOpen());
  EXPECT_FALSE(series->HasOpenFiles());
}

CSeriesDocTemplate *SeriesShell::templateOf(UINT id) {
  for (POSITION p = app->GetFirstDocTemplatePosition(); p;)
    if (auto *t = dynamic_cast<CSeriesDocTemplate *>(app->GetNextDocTemplate(p)))
      if (t->GetResourceID() == id) return t;
  return nullptr;
}

// Gives the first view, or null without a document, without views or when that view is of another
// class.
TestSeriesView *SeriesShell::viewOf(CQyWinDoc *doc) {
  POSITION p = doc ? doc->GetFirstViewPosition() : nullptr;
  return p ? dynamic_cast<TestSeriesView *>(doc->GetNextView(p)) : nullptr;
}

}  // namespace seriestest
