// A series window from open to close, headless: a fake shell (empty frame,
// document, tiling), a fake desktop calling the node hooks in the study
// list's order, and the background reader over three generated images, the
// second with three frames. The test thread plays the UI thread; the reader
// is paused where frames must stay in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "objects/OBhub.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "ifreader/ifreader_util.h"
#include "gp/GPobject.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMtileReads.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer-pixels/series_open.h"
#include "viewer/viewer_resources.h"
#include "platform/win/user/msgbox.h"
#include "platform/win/user/winuser.h"

namespace {

using namespace std::chrono_literals;
using readertest::NoticeQueue;

// The waiting child frame; activating it raises the series' reads, as the
// application's child frame does.
class Frame : public MMseriesFrame {
 public:
  void SetDisplayedObject(SLnode *node, const char *t) override {
    shown = dynamic_cast<CMMseriesNode *>(node);
    title = t ? t : "";
  }
  void Activate() override {
    ++activations;
    if (shown) shown->RaiseReadPriority();
  }
  void PostClose() override { ++closes; }
  CMMseriesNode *shown = nullptr;
  std::string title;
  int activations = 0, closes = 0;
};

// The series document: takes the series image, shows every added frame.
class Document : public MMseriesDocument {
 public:
  explicit Document(CMMseriesNode *node) : node(node), image(node->GetImageModel()) {
    image->AddRef();
    node->AttachDocument(this);
  }
  ~Document() override { release(); }
  CQyOriginalImage *GetSeriesImage() override { return image; }
  int32_t AddImage(CMMframe *frame, bool counting, int32_t) override {
    (counting ? recounted : added).push_back(frame);
    if (image) image->OnFrameAdded(frame);
    return 1;
  }
  void RefreshAfterLoad(bool fullyLoaded, bool allValid) override {
    refreshes.push_back({fullyLoaded, allValid});
    std::this_thread::sleep_for(refreshCost);  // a walk over a long series
  }
  void SetFramesState(int32_t) override {}
  void ApplyToWinViews(SLnode *) override {}
  void ActivateFirstFrame() override {}
  void ActivateView() override {}
  void CloseViewFrames() override {}
  void SetClosing() override { closing = true; }
  void CloseDocument() override {
    if (image) image->OnDocumentClosing();
    node->DetachDocument(this);
    release();
    node->UnloadImages();
    closed = true;
  }
  void release() {
    if (image) image->Release();
    image = nullptr;
  }
  CMMseriesNode *node;
  CQyOriginalImage *image;
  std::vector<CMMframe *> added, recounted;
  std::vector<std::pair<bool, bool>> refreshes;
  std::chrono::milliseconds refreshCost{0};
  bool closing = false, closed = false;
};

class Shell : public MMshell {
 public:
  HWND GetMainWindow() override { return nullptr; }
  bool IsClosingAllDocuments() override { return false; }
  MMseriesFrame *OpenEmptySeriesFrame(int32_t, int32_t) override {
    frames.push_back(std::make_unique<Frame>());
    return frames.back().get();
  }
  void TileChildWindows(int32_t, int32_t) override { ++tilings; }
  void ShowStudyList() override { ++studyListShown; }
  MMseriesDocument *OpenSeriesDocument(MMseriesFrame *, SLnode *seriesNode) override {
    auto *node = dynamic_cast<CMMseriesNode *>(seriesNode);
    if (!node || !node->GetImageModel()) return nullptr;
    documents.push_back(std::make_unique<Document>(node));
    return documents.back().get();
  }
  std::vector<std::unique_ptr<Frame>> frames;
  std::vector<std::unique_ptr<Document>> documents;
  int tilings = 0;
  int studyListShown = 0;
};

class SeriesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CMMimageNode::SetReader(&reader);
    MMsetStudyListLink(&studyList);
    MMsetShell(&shell);
    ASSERT_EQ(reader.Start(&notices), 1);
    ASSERT_TRUE(built.Build({1, 3, 1}, studyList));
    study = built.study;
    series = built.series;
    nodes = built.nodes;
    images = built.images;
    paths = built.paths;
  }
  void TearDown() override {
    series->Close();
    Drain();
    EXPECT_EQ(reader.GetPendingCount(), 0);
    EXPECT_EQ(series->GetImageModel(), nullptr);
    built.RemoveStudy();
    EXPECT_EQ(reader.Stop(10000), 1);
    CMMimageNode::SetReader(nullptr);
    MMsetStudyListLink(nullptr);
    MMsetShell(nullptr);
    shell.documents.clear();
    built.ReleaseFiles();
  }

  // The desktop's open of a series, then its activation.
  bool Open() { return built.PrepareOpen() && series->FinishOpen(); }
  template <class Done>
  bool Pump(Done done, std::chrono::milliseconds limit = 20s) {
    return readertest::pumpNotices(notices, reader, studyList, done, limit);
  }
  void Drain() { readertest::drainNotices(notices, reader, studyList); }
  Document *document() { return shell.documents.empty() ? nullptr : shell.documents.back().get(); }
  // The read's refreshes, each taking cost, paced (see its use).
  void expectRefreshesPaced(std::chrono::milliseconds cost);

  CBgndPixelReader reader;
  NoticeQueue notices;
  readertest::FakeStudyList studyList;
  Shell shell;
  CMMstudyNode *study = nullptr;
  CMMseriesNode *series = nullptr;
  std::vector<CMMimageNode *> nodes;
  std::vector<imageOB *> images;
  std::vector<std::string> paths;
  readertest::SeriesImages built;
};

TEST_F(SeriesWindow, OpenLoadCloseAndReopenByCounting) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  // An empty window waits, titled, over a series image of all five frames.
  ASSERT_EQ(shell.frames.size(), 1u);
  Frame *frame = shell.frames[0].get();
  EXPECT_EQ(frame->shown, series);
  EXPECT_EQ(series->GetChildFrame(), frame);
  EXPECT_GE(shell.tilings, 1);
  CQyOriginalImage *image = series->GetImageModel();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetCount(), 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nodes[size_t(i)]->GetDisplayNumber(), i + 1);
  EXPECT_EQ(series->GetFrameCount(), 5);
  EXPECT_EQ(series->GetDocTemplateId(), MM_TEMPLATE_GREY);

  // Activating it raised frame 0 of every image to the head, in order.
  EXPECT_EQ(frame->activations, 1);
  EXPECT_EQ(nodes[0]->GetReadQueuePosition(0), 0);
  EXPECT_EQ(nodes[1]->GetReadQueuePosition(0), 1);
  EXPECT_EQ(nodes[2]->GetReadQueuePosition(0), 2);
  EXPECT_EQ(nodes[1]->GetReadQueuePosition(1), 3);
  EXPECT_EQ(nodes[1]->GetReadQueuePosition(2), 4);

  // The first delivered frame opens the document; every frame is added once.
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  ASSERT_EQ(shell.documents.size(), 1u);
  Document *doc = document();
  EXPECT_EQ(series->GetDocument(), doc);
  EXPECT_EQ(series->GetChildFrame(), nullptr);
  EXPECT_EQ(series->GetImageModel(), nullptr);  // the document's now
  EXPECT_EQ(doc->added.size(), 5u);
  std::set<CMMframe *> distinct(doc->added.begin(), doc->added.end());
  EXPECT_EQ(distinct.size(), 5u);
  for (CMMimageNode *n : nodes)
    for (int32_t i = 0; i < n->GetFrameCount(); ++i) EXPECT_EQ(n->GetFrame(i), nullptr);
  EXPECT_EQ(image->GetMinValue(), 0);
  EXPECT_EQ(image->GetMaxValue(), 215);
  ASSERT_FALSE(doc->refreshes.empty());
  EXPECT_EQ(doc->refreshes.back(), std::make_pair(true, true));
  EXPECT_TRUE(series->AllImagesLoaded());

  // Closing the window stores the windows, closes and unloads.
  image->CloseSeriesWindow();
  EXPECT_TRUE(doc->closing);
  EXPECT_TRUE(doc->closed);
  EXPECT_FALSE(series->IsOpen());
  EXPECT_FALSE(series->HasOpenFiles());

  // Opened again: the pixels are there, every frame is delivered again by
  // counting, and the last one refreshes the new document.
  const int framesBefore = int(shell.frames.size());
  ASSERT_TRUE(Open());
  EXPECT_EQ(int(shell.frames.size()), framesBefore + 1);
  ASSERT_EQ(shell.documents.size(), 2u);
  Document *again = document();
  EXPECT_TRUE(again->added.empty());
  EXPECT_EQ(again->recounted.size(), 5u);
  EXPECT_EQ(series->GetPendingFrames(), 0);
  ASSERT_FALSE(again->refreshes.empty());
  EXPECT_EQ(again->refreshes.back(), std::make_pair(true, true));
  EXPECT_EQ(reader.GetPendingCount(), 0);  // nothing read twice
}

TEST_F(SeriesWindow, ClosingWithFramesInFlightCancelsThem) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  EXPECT_EQ(reader.GetPendingCount(), 5);
  Frame *frame = shell.frames[0].get();
  // The study list removes the series: the waiting window lets it go, and
  // every queued read is cancelled before the worker sees it.
  series->OnRemoving();
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_EQ(frame->shown, nullptr);
  EXPECT_FALSE(series->IsOpen());
  for (CMMimageNode *n : nodes) {
    EXPECT_FALSE(n->IsFileOpen());
    for (int32_t i = 0; i < n->GetFrameCount(); ++i) EXPECT_FALSE(n->IsFrameValid(i));
  }
  reader.SetPaused(false);
  std::this_thread::sleep_for(100ms);
  Drain();
  EXPECT_TRUE(shell.documents.empty());

  // With the document open and reads in flight, closing drops the rest.
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Pump([&] { return document() != nullptr; }));
  document()->CloseDocument();
  const size_t shown = document()->added.size();
  Drain();
  EXPECT_EQ(document()->added.size(), shown);
  EXPECT_EQ(reader.GetPendingCount(), 0);
  EXPECT_FALSE(series->HasOpenFiles());
}

// Tiles shown before their frames are read: each tile's read goes to the
// head of the queue (the last tile's first) and the tile is drawn again.
TEST_F(SeriesWindow, TilesRaiseTheReadsOfTheirFrames) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  CQyOriginalImage *image = series->GetImageModel();
  ASSERT_NE(image, nullptr);
  auto *tiles = new CMMircList;
  for (int32_t k : {2, 3}) {  // frames 1 and 2 of the second image
    CIrc *tile = new CIrc(image->GetFrameAt(k));
    tile->SetModified(0);
    tiles->AddTailRef(tile);
    tile->Release();
  }
  MMraiseTileReads(image, tiles);
  EXPECT_EQ(nodes[1]->GetReadQueuePosition(2), 0);
  EXPECT_EQ(nodes[1]->GetReadQueuePosition(1), 1);
  EXPECT_EQ(nodes[0]->GetReadQueuePosition(0), 2);
  for (POSITION pos = tiles->GetHeadPosition(); pos;)
    EXPECT_TRUE(tiles->GetNextIrc(pos)->IsModified());
  tiles->Release();
}

// A file that vanishes after the open and one cut short: their frames fail,
// the others show, and the series ends loaded with its window open.
TEST_F(SeriesWindow, VanishedAndCutFilesFailOnlyTheirFrames) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  unlink(paths[2].c_str());
  ASSERT_EQ(truncate(paths[1].c_str(), 300), 0);
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  ASSERT_NE(document(), nullptr);
  EXPECT_TRUE(nodes[0]->IsFrameValid(0));
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(nodes[1]->IsFrameValid(i)) << i;
  EXPECT_FALSE(nodes[2]->IsFrameValid(0));
  EXPECT_EQ(document()->added.size(), 1u);
  EXPECT_FALSE(series->AllImagesLoaded());
  EXPECT_EQ(document()->refreshes.back(), std::make_pair(true, false));
}

// What the series answers of its images (a file open, fully loaded, every
// image with frames all valid), counted as files open and close, is what a
// walk over its image nodes finds at every step: through frames that fail,
// an image moved to another series with its file open, a close during the
// read, and the read again.
TEST_F(SeriesWindow, CountedStatesAreWhatAWalkFinds) {
  auto *other = new CMMseriesNode;
  other->SetFrameItems(true);
  study->AddLast(other, true);  // the study's now
  auto agree = [](CMMseriesNode *s) {
    bool open = false, fully = true, all = true;
    MMforEachImageNode(s, [&](CMMimageNode *n) {
      open = open || n->IsFileOpen();
      fully = fully && n->IsFullyLoaded();
      all = all && (!n->HasChildren() || n->AllFramesLoaded());
    });
    EXPECT_EQ(s->HasOpenFiles(), open);
    if (CQyOriginalImage *model = s->GetImageModel()) EXPECT_EQ(model->HasOpenFiles() != 0, open);
    EXPECT_EQ(s->IsFullyLoaded(), fully);
    EXPECT_EQ(s->AllImagesLoaded(), all);
    return fully;
  };
  auto bothAgree = [&] { return agree(other) && agree(series); };
  bothAgree();
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(series->HasOpenFiles());
  bothAgree();
  // Moved with its file open, and back.
  nodes[0]->Detach();
  other->AddLast(nodes[0], true);
  EXPECT_TRUE(other->HasOpenFiles());
  bothAgree();
  nodes[0]->Detach();
  series->InsertBefore(nodes[1], nodes[0], true);
  EXPECT_FALSE(other->HasOpenFiles());
  bothAgree();
  // A file gone: its frame fails; every notice is checked.
  ASSERT_EQ(rename(paths[2].c_str(), (paths[2] + ".away").c_str()), 0);
  reader.SetPaused(false);
  ASSERT_TRUE(Pump(bothAgree));
  Drain();
  bothAgree();
  ASSERT_EQ(rename((paths[2] + ".away").c_str(), paths[2].c_str()), 0);
  // Closed during the read, then read again to the end.
  series->Close();
  bothAgree();
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  bothAgree();
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return document() != nullptr; }));
  bothAgree();
  document()->CloseDocument();
  bothAgree();
  Drain();
  bothAgree();
  series->Close();
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Pump(bothAgree));
  Drain();
  EXPECT_TRUE(bothAgree());
  EXPECT_FALSE(series->HasOpenFiles());
}

// While the study list's read goes on, the frames that follow close behind
// a refresh share one instead of each refreshing again (the cheap refresh of
// a long read is paced too: one per frame would cost more than the frames),
// and the refresh put off still comes after the last of them.
void SeriesWindow::expectRefreshesPaced(std::chrono::milliseconds cost) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  Document *doc = document();
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(series->HasOpenFiles());
  // The study list's read goes on: frames come between its steps.
  auto *reading = new SLselectionList();
  series->SetSelectionList(reading);
  doc->refreshCost = cost;
  series->RefreshAfterFrame(nodes[0], 0);  // measures the cost
  const size_t first = doc->refreshes.size();
  constexpr int kFramesCloseBehind = 20;
  for (int i = 0; i < kFramesCloseBehind; ++i) series->RefreshAfterFrame(nodes[2], 0);
  EXPECT_EQ(doc->refreshes.size(), first) << "each frame walked the series again";
  // The message loop runs until there are as many refreshes or a deadline.
  auto runUntil = [&](size_t refreshes, UINT milliseconds) {
    const UINT_PTR deadline = SetTimer(nullptr, 0, milliseconds, nullptr);
    bool late = false;
    MSG msg;
    while (doc->refreshes.size() < refreshes && !late) {
      WaitMessage();
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_TIMER && msg.wParam == deadline)
          late = true;
        else
          DispatchMessage(&msg);
    }
    KillTimer(nullptr, deadline);
  };
  runUntil(first + 1, 5000);
  EXPECT_EQ(doc->refreshes.size(), first + 1) << "the refresh put off never came";
  // Once the read is over and no frame waits, the last frame's refresh is
  // not put off: nothing is left to pace.
  series->RefreshAfterFrame(nodes[0], 0);  // due again later
  series->SetSelectionList(nullptr);
  reading->Release();
  series->RefreshAfterFrame(nodes[2], 0);
  EXPECT_EQ(doc->refreshes.size(), first + 2) << "the last frame's refresh waited";
  // The study list's end refreshes at once, in place of a refresh put off:
  // that one does not come as well (a long series' pass over every frame).
  auto *more = new SLselectionList();
  series->SetSelectionList(more);
  series->RefreshAfterFrame(nodes[0], 0);
  series->SetSelectionList(nullptr);
  more->Release();
  series->OnImagesRead();
  EXPECT_EQ(doc->refreshes.size(), first + 3);
  runUntil(first + 4, 1000);  // well past the one put off
  EXPECT_EQ(doc->refreshes.size(), first + 3) << "the refresh put off came as well";
  doc->refreshCost = 0ms;
}

TEST_F(SeriesWindow, SlowRefreshesArePacedAndTheLastStillComes) { expectRefreshesPaced(40ms); }
TEST_F(SeriesWindow, CheapRefreshesArePacedAndTheLastStillComes) { expectRefreshesPaced(0ms); }

// Every file gone after the open (or changed since its header was read): no
// frame comes, and the empty window does not just go: a box says why,
// naming a file that failed, and the user is back at the study list; the
// files back, the next open shows them.
TEST_F(SeriesWindow, ASeriesWhoseEveryReadFailsIsToldNotLeftEmpty) {
  viewertest::ViewerResources strings;
  ASSERT_TRUE(strings.loaded());
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  for (const std::string &path : paths)
    ASSERT_EQ(rename(path.c_str(), (path + ".away").c_str()), 0);
  UserTakePrompts();
  UserScriptMessageBox(IDOK);
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  EXPECT_EQ(document(), nullptr);
  ASSERT_EQ(shell.frames.size(), 1u);
  EXPECT_EQ(shell.frames[0]->closes, 1);
  EXPECT_EQ(shell.studyListShown, 1);
  const std::vector<USER_PROMPT> boxes = UserTakePrompts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const std::string &path) {
    return boxes[0].text.find(path) != std::string::npos;
  })) << boxes[0].text;
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  // The files back: the next open reads them again, every frame shown.
  for (const std::string &path : paths)
    ASSERT_EQ(rename((path + ".away").c_str(), path.c_str()), 0);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  ASSERT_NE(document(), nullptr);
  EXPECT_EQ(document()->added.size(), 5u);
  EXPECT_TRUE(UserTakePrompts().empty());
}

// A multi-frame file longer than 16 bits count: each frame past 65,535
// shows its own pixels and number, not those of the frame 65,536 before it.
// Frame f's first two pixels hold f's low and high 16 bits.
TEST_F(SeriesWindow, FramesPastSixteenBitsShowTheirOwnPixels) {
  constexpr int kFrames = 100000;
  constexpr int kPixels = 16;
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(kFrames) * kPixels * 2);
  auto word = [&](uint32_t v) {
    bytes.push_back(uint8_t(v & 0xFF));
    bytes.push_back(uint8_t((v >> 8) & 0xFF));
  };
  for (int f = 0; f < kFrames; ++f) {
    word(uint32_t(f) & 0xFFFF);
    word(uint32_t(f) >> 16);
    for (int i = 2; i < kPixels; ++i) word(uint32_t(i));
  }
  iftest::Layout layout;
  layout.frames = kFrames;
  CMMimageNode *node = readertest::addSeriesImageFile(
      series, iftest::writeFile(layout, {}, {}, iftest::nativePixels(bytes)),
      readertest::SeriesImages::Database(), true, studyList, built.paths, built.images);
  ASSERT_NE(node, nullptr);
  built.nodes.push_back(node);
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  CQyOriginalImage *image = series->GetImageModel();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(node->GetFrameCount(), kFrames);
  // The frames' numbers as the grid shows them, 1-based.
  const int32_t rows[] = {65535, 65536, 65537, kFrames};
  std::vector<CMMframe *> frames;
  for (int32_t number : rows) {
    CMMframe *frame = image->FindFrame(node, number - 1);
    ASSERT_NE(frame, nullptr) << number;
    frames.push_back(frame);
    node->RaiseReadPriority(number - 1);
  }
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] {
    return std::all_of(std::begin(rows), std::end(rows),
                       [&](int32_t number) { return node->IsFrameValid(number - 1); });
  }));
  for (size_t k = 0; k < std::size(rows); ++k) {
    const uint32_t index = uint32_t(rows[k] - 1);
    SCOPED_TRACE(rows[k]);
    auto *original = dynamic_cast<CQyOriginalFrame *>(frames[k]);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->GetFrameNumber(), rows[k]);
    EXPECT_EQ(original->GetFrameIndex(), int32_t(index));
    EXPECT_EQ(original->GetSortNumber() & 0xFFFFFFFFu, index);
    EXPECT_TRUE(original->IsFrameValid());
    GPobject *pixels = original->GetPixelImage();
    ASSERT_NE(pixels, nullptr);
    const auto *words = static_cast<const uint16_t *>(GPgetData(pixels));
    EXPECT_EQ(words[0] | uint32_t(words[1]) << 16, index);
    EXPECT_EQ(words[kPixels - 1], kPixels - 1);
    original->FreePixelImage();
  }
}

TEST(SeriesNodeFactory, SeriesAndImageNodesAreTheViewers) {
  CMMnodeFactory factory;
  seriesOB *s = DBallocSeries();
  imageOB *i = DBallocImage();
  factory.SetPendingRecord(s);
  auto *seriesNode = static_cast<SLnode *>(factory.CreateItem());
  factory.SetPendingRecord(i);
  auto *imageNode = static_cast<SLnode *>(factory.CreateItem());
  EXPECT_NE(dynamic_cast<CMMseriesNode *>(seriesNode), nullptr);
  EXPECT_NE(dynamic_cast<CMMimageNode *>(imageNode), nullptr);
  seriesNode->Release();
  imageNode->Release();
  OBimageFree(i);
  OBseriesFree(s);
}

}  // namespace
