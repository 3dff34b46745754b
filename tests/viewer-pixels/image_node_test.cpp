// The image node over real files: loads through the background reader and
// directly, to the image reader's own pixels, with the frame states of
// decode failures and truncated frames, per-frame and image ranges, files
// closed after their last frame, records sized unlike their files, and
// unloads, reloads and closes in the middle of a load. The test thread
// plays the UI thread and drains the reader's notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "ifreader/ifreader_util.h"
#include "viewer/model/MMimageInfoSource.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer-pixels/reader_notices.h"
#include "viewer-pixels/series_open.h"

namespace {

using namespace std::chrono_literals;
using readertest::FakeStudyList;
using readertest::NoticeQueue;

// The series node: records what the image node asks of it.
class FakeSeries : public SLnode, public CMMseriesLink {
 public:
  int32_t BuildImageModel(CMMimageNode *, bool counting, int32_t) override {
    ++(counting ? counted : built);
    return buildResult;
  }
  int32_t DeliverFrame(CMMimageNode *, int32_t index, bool counting, int32_t) override {
    (counting ? redelivered : delivered).push_back(index);
    return 1;
  }
  bool HasDocument() override { return true; }
  void ShowLoadError() override { ++loadErrors; }
  void CancelPendingReads() override {}
  void Close() override {}
  void RefreshAfterFrame(CMMimageNode *, int32_t index) override { refreshed.push_back(index); }

  int32_t buildResult = 1;
  int built = 0, counted = 0, loadErrors = 0;
  std::vector<int32_t> delivered, redelivered, refreshed;
};

// 16-bit frames of 4 x 4 pixels: frame f holds f * 1000 + 3i + 1.
std::vector<uint8_t> framePixels(int frames) {
  std::vector<uint8_t> bytes;
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < 16; ++i) {
      const uint16_t v = uint16_t(f * 1000 + i * 3 + 1);
      bytes.push_back(uint8_t(v & 0xFF));
      bytes.push_back(uint8_t(v >> 8));
    }
  return bytes;
}

std::string writeFrames(int frames, size_t cut, int bitsAllocated = 16) {
  iftest::Layout l;
  l.frames = frames;
  l.bitsAllocated = l.bitsStored = bitsAllocated;
  l.highBit = bitsAllocated - 1;
  std::vector<uint8_t> bytes = framePixels(frames);
  if (bitsAllocated == 32) bytes.insert(bytes.end(), bytes.begin(), bytes.end());
  bytes.resize(bytes.size() - cut);
  return iftest::writeFile(l, {}, {}, iftest::nativePixels(bytes));
}

// What the image reader itself decodes for frame (0-based) and its range.
struct Expected {
  bool decoded = false;
  std::vector<uint8_t> pixels;
  int32_t minimum = 0, maximum = 0;
};

std::vector<Expected> readDirectly(const std::string &path) {
  iftest::Opened f(path, false);
  std::vector<Expected> out;
  if (!f.info) return out;
  for (int n = 1; n <= f.info->numberOfFrames; ++n) {
    Expected e;
    std::vector<uint8_t> buf = f.buffer();
    e.decoded = IFreadMultiFrames(f.info, n, buf.data()) == 0;
    buf.resize(size_t(f.info->frameSize));
    e.pixels = buf;
    e.minimum = f.info->minimum;
    e.maximum = f.info->maximum;
    out.push_back(e);
  }
  return out;
}

class ImageNode : public ::testing::Test {
 protected:
  void SetUp() override {
    CMMimageNode::SetReader(&reader);
    MMsetStudyListLink(&studyList);
    ASSERT_EQ(reader.Start(&notices), 1);
    series = new FakeSeries;
  }
  void TearDown() override {
    // Closing the series mid-load must leave nothing behind.
    series->Remove();
    DrainNotices();
    EXPECT_EQ(reader.Stop(10000), 1);
    CMMimageNode::SetReader(nullptr);
    MMsetStudyListLink(nullptr);
    for (imageOB *image : images) iftest::releaseImageChain(image);
    for (const std::string &path : paths) unlink(path.c_str());
  }

  // An image node over the file, under the series, with frames to load.
  CMMimageNode *AddNode(const std::string &path, bool background) {
    paths.push_back(path);
    DBobject *record = iftest::importRecord(path);
    if (!record || record->objectType != DB_Image) return nullptr;
    auto *image = static_cast<imageOB *>(record);
    images.push_back(image);
    // Listed on a DICOMDIR medium: the record names its file.
    static int16_t database = 0;
    if (!database && DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &database) != 0) return nullptr;
    image->sourceId = database;
    SLsetImageFilePath(image, path.c_str());
    auto *node = new CMMimageNode;
    node->SetRecord(image);
    node->SetDirectLoad(background);
    node->SetHasChildren(true);
    series->AddLast(node, true);  // the tree's reference goes with the series
    studyList.nodes[node->GetSerial()] = node;
    return node;
  }

  template <class Done>
  bool Pump(Done done, std::chrono::milliseconds limit = 20s) {
    return readertest::pumpNotices(notices, reader, studyList, done, limit);
  }
  void DrainNotices() {
    std::pair<int32_t, uint64_t> n;
    while (notices.Pop(n, 0ms)) MMonPixelReadDone(reader, &studyList, n.first, n.second);
  }
  static bool Settled(CMMimageNode *node) {
    for (int32_t i = 0; i < node->GetFrameCount(); ++i)
      if (!node->IsFrameLoaded(i)) return false;
    return true;
  }

  CBgndPixelReader reader;
  NoticeQueue notices;
  FakeStudyList studyList;
  FakeSeries *series = nullptr;
  std::vector<imageOB *> images;
  std::vector<std::string> paths;
};

TEST_F(ImageNode, RealFilesLoadInBothModesWithTheirFrameStates) {
  const std::string rle = iftest::fixture("imagefile", "rle16_grey_2frames.dcm");
  const std::string jpeg = iftest::fixture("imagefile", "jpeg8_grey_2frames.dcm");
  struct Case {
    const char *what;
    std::function<std::string()> make;
    std::vector<MMframeState> states;
  } cases[] = {
      {"three native frames",
       [] { return writeFrames(3, 0); },
       {MM_FRAME_LOADED, MM_FRAME_LOADED, MM_FRAME_LOADED}},
      {"one frame", [] { return writeFrames(1, 0); }, {MM_FRAME_LOADED}},
      // A frame without any data is not counted: the image has two.
      {"last frame missing", [] { return writeFrames(3, 32); }, {MM_FRAME_LOADED, MM_FRAME_LOADED}},
      // The reader pads a mostly present frame with zeros; it is never shown.
      {"last frame partly present",
       [] { return writeFrames(3, 8); },
       {MM_FRAME_LOADED, MM_FRAME_LOADED, MM_FRAME_READ_FAILED}},
      // 32-bit grey samples are not decoded.
      {"decode failure",
       [] { return writeFrames(2, 0, 32); },
       {MM_FRAME_READ_FAILED, MM_FRAME_READ_FAILED}},
      {"RLE, two frames", [&] { return rle; }, {MM_FRAME_LOADED, MM_FRAME_LOADED}},
      {"JPEG, two frames", [&] { return jpeg; }, {MM_FRAME_LOADED, MM_FRAME_LOADED}},
  };
  for (bool background : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (background ? ", background" : ", direct"));
      const std::string path = c.make();
      ASSERT_FALSE(path.empty());
      const std::vector<Expected> expected = readDirectly(path);
      ASSERT_EQ(expected.size(), c.states.size());
      // Fixtures are not ours to delete.
      const bool generated = path != rle && path != jpeg;
      CMMimageNode *node = AddNode(path, background);
      if (!generated) paths.pop_back();
      ASSERT_NE(node, nullptr);
      const size_t deliveredBefore = series->delivered.size();
      const int refreshesBefore = studyList.refreshes;
      bool started = false;
      ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
      EXPECT_TRUE(started);
      ASSERT_TRUE(Pump([&] { return Settled(node); }));
      int32_t lo = INT32_MAX, hi = INT32_MIN;
      int loaded = 0;
      for (int32_t f = 0; f < int32_t(c.states.size()); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(node->GetFrameState(f), c.states[size_t(f)]);
        if (c.states[size_t(f)] != MM_FRAME_LOADED) continue;
        ++loaded;
        const Expected &e = expected[size_t(f)];
        ASSERT_TRUE(e.decoded);
        int32_t minimum = 0, maximum = 0;
        node->GetFrameRange(&minimum, &maximum, f);
        EXPECT_EQ(minimum, e.minimum);
        EXPECT_EQ(maximum, e.maximum);
        lo = std::min(lo, minimum);
        hi = std::max(hi, maximum);
        const auto *p = static_cast<const uint8_t *>(node->GetFramePixels(f));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::equal(e.pixels.begin(), e.pixels.end(), p));
      }
      // The image's range is the union of its frames' ranges.
      if (loaded) {
        int32_t minimum = 0, maximum = 0;
        node->GetPixelRange(&minimum, &maximum);
        EXPECT_EQ(minimum, lo);
        EXPECT_EQ(maximum, hi);
      }
      // Every frame applied: the file is closed, decoded frames delivered,
      // failed ones refreshed in the study list.
      EXPECT_FALSE(node->IsFileOpen());
      EXPECT_TRUE(node->IsFullyLoaded());
      EXPECT_EQ(node->AllFramesLoaded(), loaded == int(c.states.size()));
      EXPECT_EQ(series->delivered.size() - deliveredBefore, size_t(loaded));
      EXPECT_EQ(studyList.refreshes - refreshesBefore, int(c.states.size()) - loaded);
      EXPECT_EQ(reader.GetPendingCount() + reader.GetDoneCount(), 0);
    }
  }
}

TEST_F(ImageNode, ARecordSizedUnlikeItsFileShowsTheFilesFrame) {
  // The record says 2 x 2, then 8 x 8 (a listing that disagrees with its
  // file of 4 x 4): the file's own header decides, the buffers take its
  // sizes and the frame is the file's (the sanitizer checks every read).
  const std::vector<uint8_t> want = framePixels(1);
  for (int32_t said : {2, 8}) {
    SCOPED_TRACE(said);
    CMMimageNode *node = AddNode(writeFrames(1, 0), true);
    ASSERT_NE(node, nullptr);
    imageOB *image = node->GetImage();
    image->columns = image->lines = said;
    ASSERT_EQ(node->LoadPixels(nullptr, MM_LOAD_NORMAL), 1);
    ASSERT_TRUE(Pump([&] { return Settled(node); }));
    EXPECT_EQ(image->columns, 4);
    EXPECT_EQ(image->lines, 4);
    ASSERT_EQ(node->GetColumns(), 4);
    ASSERT_EQ(node->GetRows(), 4);
    EXPECT_EQ(node->GetFrameState(0), MM_FRAME_LOADED);
    const auto *p = static_cast<const uint8_t *>(node->GetFramePixels(0));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), p));
  }
}

TEST_F(ImageNode, UnloadReloadAndStaleResults) {
  const int kFrames = 40;
  CMMimageNode *node = AddNode(writeFrames(kFrames, 0), true);
  ASSERT_NE(node, nullptr);
  // Results pile up unhandled: the worker stops after 26 of them.
  ASSERT_EQ(node->LoadPixels(nullptr, MM_LOAD_NORMAL), 1);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (reader.GetDoneCount() <= CBgndPixelReader::kMaxWaitingResults &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(node->IsFrameReadQueued(0));
  EXPECT_FALSE(node->IsFrameLoaded(0));
  // Unloaded with results in flight: nothing waits, the file is closed.
  node->Unload();
  EXPECT_FALSE(node->IsFileOpen());
  EXPECT_EQ(reader.GetPendingCount() + reader.GetDoneCount(), 0);
  for (int32_t f = 0; f < kFrames; ++f) ASSERT_EQ(node->GetFrameState(f), MM_FRAME_NOT_LOADED);
  // Loaded again (re-attached): the stale notices find nothing, the new
  // requests bring every frame.
  node->SetHasChildren(true);
  bool started = false;
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  EXPECT_TRUE(started);
  EXPECT_TRUE(node->IsFileOpen());
  ASSERT_TRUE(Pump([&] { return Settled(node); }));
  EXPECT_TRUE(node->AllFramesLoaded());
  EXPECT_FALSE(node->IsFileOpen());
  EXPECT_EQ(series->delivered.size(), size_t(kFrames));
  // Re-attached to another window: the loaded frames are delivered again
  // (the reload above counted the model once, with nothing loaded yet).
  EXPECT_TRUE(series->redelivered.empty());
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_REATTACH), 1);
  EXPECT_EQ(series->counted, 2);
  EXPECT_EQ(series->redelivered.size(), size_t(kFrames));

  // A second node is closed with its series while its frames are queued
  // and decoding (TearDown removes the series).
  CMMimageNode *other = AddNode(writeFrames(kFrames, 0), true);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->LoadPixels(nullptr, MM_LOAD_NORMAL), 1);
}

TEST_F(ImageNode, NodeStatesWithoutPixels) {
  CMMimageNode *node = AddNode(writeFrames(2, 0), true);
  ASSERT_NE(node, nullptr);
  // Photometric codes and the document template they choose.
  const struct {
    const char *text;
    int32_t code;
  } codes[] = {{"MONOCHROME1", 1},
               {"MONOCHROME2", 2},
               {"PALETTE COLOR", 3},
               {"RGB", 4},
               {"YBR_PARTIAL_422", 10},
               {"monochrome2", 0},
               {"", 0},
               {nullptr, 0}};
  for (const auto &c : codes) EXPECT_EQ(MMphotometricCode(c.text), c.code) << c.text;
  EXPECT_EQ(node->GetDocTemplateId(), MM_TEMPLATE_GREY);
  // A node neither with frames nor unavailable is not loaded.
  node->SetHasChildren(false);
  bool started = true;
  EXPECT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 0);
  EXPECT_EQ(node->GetPixelBuffers(), nullptr);
  EXPECT_FALSE(node->AllFramesLoaded());
  // Unavailable (read pending): loaded, and its window flags follow the tag.
  node->SetReadPending(true);
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  EXPECT_EQ(node->GetPhotometric(), MM_PHOTOMETRIC_MONOCHROME2);
  EXPECT_EQ(node->GetElementType(), 'S');
  EXPECT_EQ(node->GetBitsStored(), 16);
  EXPECT_EQ(node->GetFrameWindowFlag(0), 0);
  node->SetFrameWindowFlag(1, 2);
  EXPECT_EQ(node->GetFrameWindowFlag(1), 0);
  EXPECT_EQ(node->GetFrameWindowFlag(2), 1);
  EXPECT_EQ(node->GetFrameWindowFlag(0), 1);  // outside: any frame flagged
  EXPECT_EQ(node->GetFrameWindowFlag(3), 1);
  ASSERT_TRUE(Pump([&] { return Settled(node); }));
  // A saturated range is a range, not a state.
  node->SetFrameRange(-32768, 65535, 1);
  int32_t minimum = 0, maximum = 0;
  node->GetFrameRange(&minimum, &maximum, 1);
  EXPECT_EQ(minimum, -32768);
  EXPECT_EQ(maximum, 65535);
  EXPECT_TRUE(node->IsFrameValid(1));
  node->GetPixelRange(&minimum, &maximum);
  EXPECT_EQ(minimum, -32768);
  EXPECT_EQ(maximum, 65535);
  // Without windows in the record the node has no window values.
  std::vector<MMwindowValue> windows;
  EXPECT_EQ(node->GetWindowValues(windows), 0);
  EXPECT_TRUE(windows.empty());
  EXPECT_FALSE(node->IsLossy());
  EXPECT_EQ(node->GetOverlayBits(1), nullptr);
}

// A file with three overlay planes: the loaded frame's overlay bits keep
// each plane in its own bit, as the overlay image of the frame holds them.
TEST_F(ImageNode, OverlayPlanesLoadIntoTheirOwnBits) {
  constexpr int kColumns = 16, kRows = 8, kPlanes = 3;
  auto planeSet = [](int k, int i) { return (i * (k + 3) + k) % 7 < 2; };
  CMMimageNode *node = AddNode(iftest::fixture("edges", "overlay_planes.dcm"), false);
  paths.pop_back();  // a fixture: not ours to delete
  ASSERT_NE(node, nullptr);
  bool started = false;
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  ASSERT_TRUE(Pump([&] { return Settled(node); }));
  int32_t planes = 0, columns = 0, rows = 0;
  ASSERT_TRUE(node->GetOverlayInfo(1, &planes, &columns, &rows));
  EXPECT_EQ(planes, kPlanes);
  EXPECT_EQ(columns, kColumns);
  EXPECT_EQ(rows, kRows);
  const auto *bits = static_cast<const uint8_t *>(node->GetOverlayBits(1));
  ASSERT_NE(bits, nullptr);
  int wrong = 0;
  for (int i = 0; i < kColumns * kRows; ++i) {
    int want = 0;
    for (int k = 0; k < kPlanes; ++k) want |= planeSet(k, i) ? 1 << k : 0;
    wrong += bits[i] != want;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

bool tinyMemory(MMmemoryStatus *status) {
  *status = MMmemoryStatus{48, 0};
  return true;
}

TEST_F(ImageNode, AFrameWithoutMemoryStopsTheSeries) {
  // Every frame must be mapped, no mapping can be made, and the frame is
  // too large for memory.
  CMMmemorySettings &settings = MMgetMemorySettings();
  const CMMmemorySettings saved = settings;
  settings.mappingMode = 1;
  settings.lowImageSize = 0;
  settings.mappingFolder = "/nonexistent/qy/";
  MMsetMemoryStatusSource(tinyMemory);
  for (bool background : {true, false}) {
    SCOPED_TRACE(background ? "background" : "direct");
    CMMimageNode *node = AddNode(writeFrames(1, 0), background);
    ASSERT_NE(node, nullptr);
    const int errorsBefore = series->loadErrors;
    ASSERT_EQ(node->LoadPixels(nullptr, MM_LOAD_NORMAL), 1);
    if (background) {
      // The series shows its error once and lets go of the image's pixels.
      ASSERT_TRUE(Pump([&] { return series->loadErrors > errorsBefore; }));
      EXPECT_EQ(node->GetPixelBuffers(), nullptr);
      EXPECT_FALSE(node->IsFileOpen());
    } else {
      // Read at once, any failure is a failed read.
      EXPECT_EQ(node->GetFrameState(0), MM_FRAME_READ_FAILED);
      EXPECT_EQ(series->loadErrors, errorsBefore);
    }
  }
  MMsetMemoryStatusSource(nullptr);
  settings.CopyFrom(saved);
}

}  // namespace
