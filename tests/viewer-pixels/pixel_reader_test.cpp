// The background pixel reader driven by a fake decoder (delay, failure,
// gate): queue order, results applied only to the request a node waits for,
// cancel and unload storms, reloads with stale results in flight, a long
// queue, throttling, pausing, holds between the UI thread's turns, and
// stopping with a stuck decode or with results in flight. The test thread
// plays the UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ifreader/ifreader_util.h"
#include "platform/win/user/winuser.h"
#include "viewer/model/MMimageInfoSource.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMpixelReader.h"

namespace {

using namespace std::chrono_literals;

// Counts live sources so that every test can check that all were freed.
std::atomic<int> g_liveSources{0};

// A decoder: fills frame f with the value f + 1 (8-bit pixels), reports the
// range (f, f + 100); a frame can fail, every read can be delayed, and a
// gate can hold reads until it opens.
class FakeSource : public CMMframeSource {
 public:
  explicit FakeSource(int32_t frames) : m_frames(frames) { ++g_liveSources; }
  void AddRef() override { ++m_refs; }
  void Release() override {
    if (--m_refs == 0) delete this;
  }
  int32_t GetRefCount() override { return m_refs; }
  int32_t GetFrameCount() override { return m_frames; }
  int32_t ReadFrame(int32_t index, void *pixels, int32_t *minimum, int32_t *maximum) override {
    {
      std::unique_lock<std::mutex> l(m_lock);
      ++m_entered;
      m_changed.notify_all();
      m_changed.wait(l, [this] { return m_open; });
    }
    if (m_delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
    ++m_reads;
    if (m_failFrame == index) return -1;
    std::memset(pixels, index + 1, 16);
    *minimum = index;
    *maximum = index + 100;
    return 0;
  }
  void Close() override { ++m_closes; }

  void SetGate(bool open) {
    std::lock_guard<std::mutex> l(m_lock);
    m_open = open;
    m_changed.notify_all();
  }
  // Waits until n reads have entered the decoder.
  bool WaitEntered(int n) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, 10s, [&] { return m_entered >= n; });
  }

  std::atomic<int> m_delayMs{0};
  std::atomic<int> m_failFrame{-1};
  std::atomic<int> m_reads{0};
  std::atomic<int> m_closes{0};

 private:
  ~FakeSource() override { --g_liveSources; }
  std::atomic<int32_t> m_refs{1};
  int32_t m_frames;
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_entered = 0;
  bool m_open = true;
};

// The notices as the main window's queue would hold them.
class QueueSink : public CMMpixelReadSink {
 public:
  struct Notice {
    bool state;
    int32_t value;
    uint64_t ticket;
  };
  void PostResult(int32_t result, uint64_t ticket) override { Push({false, result, ticket}); }
  void PostState(int32_t busy) override { Push({true, busy, 0}); }
  bool Pop(Notice &n, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> l(m_lock);
    if (!m_changed.wait_for(l, wait, [this] { return !m_notices.empty(); })) return false;
    n = m_notices.front();
    m_notices.pop_front();
    return true;
  }
  std::vector<int32_t> states;

 private:
  void Push(Notice n) {
    std::lock_guard<std::mutex> l(m_lock);
    m_notices.push_back(n);
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Notice> m_notices;
};

// An image node as the reader sees it: one buffer set, one source, the
// ticket each frame waits for.
struct FakeNode : CMMpixelReadClient {
  FakeNode(uint32_t key, int32_t frames) : key(key), frames(frames) {}
  ~FakeNode() { Unload(nullptr); }

  bool Load(CBgndPixelReader &reader) {
    buffers = new CMMpixelBuffers;
    if (buffers->Init(frames, 4, 4, 'C', 0, 0, 0) != 0) return false;
    source = new FakeSource(frames);
    waiting.assign(size_t(frames), 0);
    for (int32_t f = 0; f < frames; ++f)
      if (!Queue(reader, f)) return false;
    return true;
  }
  bool Queue(CBgndPixelReader &reader, int32_t f) {
    waiting[size_t(f)] = reader.Submit(buffers, f, source, key);
    return waiting[size_t(f)] != 0;
  }
  // Cancels, unmaps and lets go of source and buffers.
  void Unload(CBgndPixelReader *reader) {
    if (reader) reader->CancelGeneration(key);
    if (buffers) {
      buffers->UnmapAll();
      buffers->ReleaseNodeRef();
    }
    if (source) source->Release();
    buffers = nullptr;
    source = nullptr;
    std::fill(waiting.begin(), waiting.end(), 0);
  }
  int32_t OnPixelRead(const CBgndPixelRequest &r, int32_t result) override {
    const int32_t f = r.GetFrame();
    if (f < 0 || f >= frames || waiting[size_t(f)] != r.GetTicket()) {
      ++stale;
      return 0;
    }
    waiting[size_t(f)] = 0;
    if (result == MM_READ_DECODED) {
      const uint8_t *p = static_cast<const uint8_t *>(buffers->GetFramePixels(f));
      EXPECT_EQ(p[0], uint8_t(f + 1));
      EXPECT_EQ(r.GetMinimum(), f);
      EXPECT_EQ(r.GetMaximum(), f + 100);
    }
    results[f] = result;
    order.push_back(f);
    return 1;
  }

  uint32_t key;
  int32_t frames;
  CMMpixelBuffers *buffers = nullptr;
  FakeSource *source = nullptr;
  std::vector<uint64_t> waiting;
  std::map<int32_t, int32_t> results;
  std::vector<int32_t> order;
  int stale = 0;
};

struct Nodes : CMMpixelReadClients {
  std::map<uint32_t, CMMpixelReadClient *> byKey;
  CMMpixelReadClient *FindReadClient(uint32_t key) override {
    auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
  }
};

class PixelReader : public ::testing::Test {
 protected:
  void TearDown() override {
    reader.reset();
    nodes.clear();
    // Every request and every source was let go of.
    EXPECT_EQ(g_liveSources.load(), 0);
  }
  FakeNode &AddNode(uint32_t key, int32_t frames) {
    nodes.push_back(std::make_unique<FakeNode>(key, frames));
    clients.byKey[key] = nodes.back().get();
    return *nodes.back();
  }
  // The UI thread's message loop: handles notices until done() holds.
  template <class Done>
  bool Pump(Done done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      QueueSink::Notice n;
      if (std::chrono::steady_clock::now() > end) return false;
      if (!sink.Pop(n, 50ms)) continue;
      if (n.state)
        sink.states.push_back(n.value);
      else
        handled += MMonPixelReadDone(*reader, &clients, n.value, n.ticket);
    }
    return true;
  }
  void DrainNotices() {
    QueueSink::Notice n;
    while (sink.Pop(n, 0ms))
      if (!n.state) handled += MMonPixelReadDone(*reader, &clients, n.value, n.ticket);
  }
  std::string PendingOrder(const std::vector<std::pair<uint32_t, int32_t>> &all) {
    std::vector<std::string> slots(all.size());
    for (const auto &[k, f] : all) {
      const int32_t i = reader->GetRequestIndex(k, f);
      if (i >= 0 && size_t(i) < slots.size())
        slots[size_t(i)] = std::to_string(k) + ":" + std::to_string(f);
    }
    std::string out;
    for (const auto &s : slots)
      if (!s.empty()) out += (out.empty() ? "" : " ") + s;
    return out;
  }

  QueueSink sink;
  Nodes clients;
  std::unique_ptr<CBgndPixelReader> reader = std::make_unique<CBgndPixelReader>();
  std::vector<std::unique_ptr<FakeNode>> nodes;
  int handled = 0;
};

TEST_F(PixelReader, QueueOrderOperations) {
  // Not started: the queue only collects.
  FakeNode &a = AddNode(1, 4);
  FakeNode &b = AddNode(2, 3);
  ASSERT_TRUE(a.Load(*reader));
  ASSERT_TRUE(b.Load(*reader));
  const std::vector<std::pair<uint32_t, int32_t>> all = {{1, 0}, {1, 1}, {1, 2}, {1, 3},
                                                         {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(PendingOrder(all), "1:0 1:1 1:2 1:3 2:0 2:1 2:2");
  struct Step {
    const char *what;
    std::function<void()> op;
    const char *order;
  } steps[] = {
      {"raise 2:1", [&] { reader->RaiseRequest(2, 1); }, "2:1 1:0 1:1 1:2 1:3 2:0 2:2"},
      {"raise absent", [&] { reader->RaiseRequest(3, 0); }, "2:1 1:0 1:1 1:2 1:3 2:0 2:2"},
      {"raise the head", [&] { reader->RaiseRequest(2, 1); }, "2:1 1:0 1:1 1:2 1:3 2:0 2:2"},
      {"move 1:3 before 1:1",
       [&] { EXPECT_NE(reader->MoveRequestBefore(reader->FindRequest(1, 1), 1, 3), nullptr); },
       "2:1 1:0 1:3 1:1 1:2 2:0 2:2"},
      {"move before itself", [&] { reader->MoveRequestBefore(reader->FindRequest(1, 3), 1, 3); },
       "2:1 1:0 1:3 1:1 1:2 2:0 2:2"},
      {"move to the head (null position)", [&] { reader->MoveRequestBefore(nullptr, 2, 2); },
       "2:2 2:1 1:0 1:3 1:1 1:2 2:0"},
      {"any frame of key 1 (frame -1) is the first in order", [&] { reader->RaiseRequest(1, -1); },
       "1:0 2:2 2:1 1:3 1:1 1:2 2:0"},
      // Tile order 2:0, 1:2, 1:1 walked from the last tile: they end up
      // consecutive where the last tile's request stood.
      {"tile order",
       [&] {
         const std::pair<uint32_t, int32_t> tiles[] = {{2, 0}, {1, 2}, {1, 1}};
         reader->Lock();
         const CBgndPixelRequest *cursor = reader->FindRequest(tiles[2].first, tiles[2].second);
         for (int t = 2; t >= 0; --t) {
           const CBgndPixelRequest *moved =
               reader->MoveRequestBefore(cursor, tiles[t].first, tiles[t].second);
           if (moved) cursor = moved;
         }
         reader->Unlock();
       },
       "1:0 2:2 2:1 1:3 2:0 1:2 1:1"},
      {"cancel key 2", [&] { reader->CancelGeneration(2); }, "1:0 1:3 1:2 1:1"},
  };
  for (const Step &s : steps) {
    s.op();
    EXPECT_EQ(PendingOrder(all), s.order) << s.what;
  }
  EXPECT_EQ(reader->GetRequestIndex(2, -1), -1);
  EXPECT_EQ(reader->GetPendingCount(), 4);
  EXPECT_FALSE(reader->IsDone(1, 0));
  // Started, it reads in that order.
  ASSERT_EQ(reader->Start(&sink), 1);
  ASSERT_TRUE(Pump([&] { return a.order.size() == 4; }));
  EXPECT_EQ(a.order, (std::vector<int32_t>{0, 3, 2, 1}));
  EXPECT_TRUE(b.order.empty());
}

// A window on one file of 100,000 frames puts their reads in its tile order
// at its open, as the series window does (last frame first here): each
// request is found and moved by its key and frame, not by a walk of the
// queue per frame, or the window stays black for minutes.
TEST_F(PixelReader, AHundredThousandFramesOfOneFilePutInTileOrder) {
  const int32_t kFrames = 100000;
  FakeNode &n = AddNode(1, kFrames);
  ASSERT_TRUE(n.Load(*reader));
  reader->Lock();
  for (int32_t t = 1; t < kFrames; ++t) {
    const int32_t frame = kFrames - 1 - t, previous = frame + 1;
    const CBgndPixelRequest *request = reader->FindRequest(1, frame);
    const CBgndPixelRequest *before = reader->FindRequest(1, previous);
    ASSERT_TRUE(request && before) << t;
    if (reader->MoveRequestBefore(before, 1, frame))
      reader->MoveRequestBefore(request, 1, previous);
  }
  reader->Unlock();
  for (int32_t frame : {kFrames - 1, 65536, 65535, 1, 0})
    EXPECT_EQ(reader->GetRequestIndex(1, frame), kFrames - 1 - frame) << frame;
  EXPECT_EQ(reader->GetPendingCount(), kFrames);
  reader->CancelGeneration(1);
  EXPECT_EQ(reader->GetPendingCount(), 0);
  EXPECT_EQ(reader->FindRequest(1, 0), nullptr);
}

TEST_F(PixelReader, ResultsStatesAndSingleFrameFilesClosed) {
  FakeNode &multi = AddNode(7, 3);
  FakeNode &single = AddNode(8, 1);
  ASSERT_TRUE(multi.Load(*reader));
  ASSERT_TRUE(single.Load(*reader));
  multi.source->m_failFrame = 1;
  // A frame the set cannot allocate: the set holds only 3 frames.
  const uint64_t outside = reader->Submit(multi.buffers, 5, multi.source, 7);
  ASSERT_NE(outside, 0u);
  ASSERT_EQ(reader->Start(&sink), 1);
  ASSERT_TRUE(Pump([&] { return multi.results.size() == 3 && single.results.size() == 1; }));
  EXPECT_EQ(multi.results[0], MM_READ_DECODED);
  EXPECT_EQ(multi.results[1], MM_READ_FAILED);
  EXPECT_EQ(multi.results[2], MM_READ_DECODED);
  EXPECT_EQ(single.results[0], MM_READ_DECODED);
  EXPECT_EQ(single.source->m_closes.load(), 1);
  EXPECT_EQ(multi.source->m_closes.load(), 0);
  // The frame outside the set came back with "no buffer"; its node did not
  // wait for it.
  ASSERT_TRUE(Pump([&] { return multi.stale == 1; }));
  // Busy first; idle after a second without work.
  ASSERT_TRUE(Pump([&] { return sink.states.size() >= 2; }, 5s));
  EXPECT_EQ(sink.states[0], 1);
  EXPECT_EQ(sink.states[1], 0);
  // Nothing left with the reader: the sources hold only the node's reference.
  EXPECT_EQ(multi.source->GetRefCount(), 1);
  EXPECT_EQ(multi.buffers->GetReaderRefs(), 0);
}

TEST_F(PixelReader, AReloadWithAStaleResultInFlight) {
  FakeNode &n = AddNode(3, 2);
  ASSERT_TRUE(n.Load(*reader));
  n.source->SetGate(false);
  ASSERT_EQ(reader->Start(&sink), 1);
  ASSERT_TRUE(n.source->WaitEntered(1));
  EXPECT_TRUE(reader->IsCurrent(3, 0));
  uint32_t key = 0;
  int32_t frame = -1;
  reader->GetCurrent(&key, &frame);
  EXPECT_EQ(key, 3u);
  EXPECT_EQ(frame, 0);
  // Unloaded and reloaded while frame 0 of the old load is decoding. The
  // cancel returns at once.
  FakeSource *old = n.source;
  old->AddRef();
  const auto before = std::chrono::steady_clock::now();
  n.Unload(reader.get());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  ASSERT_TRUE(n.Load(*reader));
  old->SetGate(true);
  ASSERT_TRUE(Pump([&] { return n.results.size() == 2; }));
  // The old result came back marked and was dropped; the new frames apply.
  EXPECT_EQ(n.stale, 0);
  EXPECT_EQ(old->m_reads.load(), 1);
  EXPECT_EQ(n.source->m_reads.load(), 2);
  old->Release();

  // Without a cancel, a node that queued the frame again takes only the
  // newer request: identity, not key and frame.
  n.source->SetGate(false);
  const uint64_t first = reader->Submit(n.buffers, 1, n.source, 3);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(n.source->WaitEntered(3));
  ASSERT_TRUE(n.Queue(*reader, 1));
  n.source->SetGate(true);
  ASSERT_TRUE(Pump([&] { return n.stale == 1 && n.waiting[1] == 0; }));
}

TEST_F(PixelReader, CancelAndUnloadStormsMidDecode) {
  const int kNodes = 12;
  std::mt19937 rng(42);
  for (int i = 0; i < kNodes; ++i) {
    FakeNode &n = AddNode(uint32_t(100 + i), 1 + int(rng() % 6));
    ASSERT_TRUE(n.Load(*reader));
    n.source->m_delayMs = int(rng() % 3);
  }
  ASSERT_EQ(reader->Start(&sink), 1);
  for (int round = 0; round < 300; ++round) {
    FakeNode &n = *nodes[rng() % kNodes];
    switch (rng() % 4) {
      case 0:  // cancel only: the frames wait no more
        reader->CancelGeneration(n.key);
        std::fill(n.waiting.begin(), n.waiting.end(), 0);
        break;
      case 1:  // unload
        n.Unload(reader.get());
        break;
      case 2:  // reload
        if (!n.buffers) {
          ASSERT_TRUE(n.Load(*reader));
        }
        break;
      default:  // the UI thread handles a few notices
        Pump([&, k = 0]() mutable { return ++k > 3; }, 5ms);
    }
  }
  // Load everything again and let it finish.
  for (auto &n : nodes) {
    n->Unload(reader.get());
    ASSERT_TRUE(n->Load(*reader));
  }
  ASSERT_TRUE(Pump([&] {
    for (auto &n : nodes)
      for (uint64_t t : n->waiting)
        if (t) return false;
    return reader->GetPendingCount() == 0 && reader->GetDoneCount() == 0;
  }));
  int stale = 0;
  for (auto &n : nodes) {
    stale += n->stale;
    EXPECT_EQ(int(n->results.size()), n->frames);
  }
  // A cancelled request never reaches its node.
  EXPECT_EQ(stale, 0);
  DrainNotices();
}

TEST_F(PixelReader, TenThousandQueuedFrames) {
  const int kNodes = 100, kFrames = 100;
  for (int i = 0; i < kNodes; ++i) ASSERT_TRUE(AddNode(uint32_t(i + 1), kFrames).Load(*reader));
  EXPECT_EQ(reader->GetPendingCount(), kNodes * kFrames);
  // The queue has no fixed limit: frame 5121 and on are accepted.
  ASSERT_EQ(reader->Start(&sink), 1);
  int total = 0;
  ASSERT_TRUE(Pump(
      [&] {
        total = 0;
        for (auto &n : nodes) total += int(n->results.size());
        return total == kNodes * kFrames;
      },
      120s));
  for (auto &n : nodes) {
    // In queue order.
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(n->order[size_t(f)], f);
  }
}

TEST_F(PixelReader, TheWorkerWaitsForTheUiThreadWhilePausedAndWhileHeld) {
  FakeNode &n = AddNode(5, 40);
  ASSERT_TRUE(n.Load(*reader));
  reader->SetPaused(true);
  reader->HoldFor(600000);
  ASSERT_EQ(reader->Start(&sink), 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(n.source->m_reads.load(), 0);
  // A hold and the pause hold the worker each on its own.
  reader->SetPaused(false);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(n.source->m_reads.load(), 0);
  reader->SetPaused(true);
  reader->HoldFor(0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(n.source->m_reads.load(), 0);
  // A hold ends by itself, with nobody to wake the worker then (below, the
  // results come with no further call).
  reader->HoldFor(200);
  reader->SetPaused(false);
  // Without the UI thread handling results, the worker stops after 26.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (reader->GetDoneCount() <= CBgndPixelReader::kMaxWaitingResults &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(reader->GetDoneCount(), CBgndPixelReader::kMaxWaitingResults + 1);
  EXPECT_EQ(reader->GetPendingCount(), 40 - CBgndPixelReader::kMaxWaitingResults - 1);
  EXPECT_TRUE(reader->IsDone(5, 0));
  ASSERT_TRUE(Pump([&] { return n.results.size() == 40; }));
}

TEST_F(PixelReader, ShutdownWithResultsInFlight) {
  FakeNode &n = AddNode(9, 30);
  ASSERT_TRUE(n.Load(*reader));
  ASSERT_EQ(reader->Start(&sink), 1);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (reader->GetDoneCount() < 10 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  // Closing: everything queued and done is dropped, then the worker stops.
  reader->ClearAll();
  EXPECT_EQ(reader->GetPendingCount(), 0);
  EXPECT_EQ(reader->Stop(10000), 1);
  EXPECT_EQ(reader->Submit(n.buffers, 0, n.source, 9), 0u);
  // The notices still on their way find nothing.
  DrainNotices();
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(n.results.empty());
  EXPECT_EQ(n.source->GetRefCount(), 1);
  EXPECT_EQ(n.buffers->GetReaderRefs(), 0);
  // Stopped in time, it starts again (a new main window), with new tickets.
  ASSERT_EQ(reader->Start(&sink), 1);
  ASSERT_TRUE(n.Queue(*reader, 0));
  EXPECT_GT(n.waiting[0], 10u);
  ASSERT_TRUE(Pump([&] { return n.results.size() == 1; }));
  EXPECT_EQ(reader->Stop(10000), 1);
}

TEST_F(PixelReader, StopWithAStuckDecode) {
  FakeNode &n = AddNode(4, 3);
  ASSERT_TRUE(n.Load(*reader));
  FakeSource *source = n.source;
  source->SetGate(false);
  ASSERT_EQ(reader->Start(&sink), 1);
  ASSERT_TRUE(source->WaitEntered(1));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(reader->Stop(200), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(reader->Start(&sink), 0);  // its worker still runs alone
  EXPECT_EQ(reader->GetPendingCount(), 0);
  // The node goes; the stuck worker still holds the source and the set.
  source->AddRef();
  n.Unload(nullptr);
  EXPECT_EQ(source->GetRefCount(), 2);
  source->SetGate(true);
  // The worker finishes alone and lets go of its request.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (source->GetRefCount() > 1 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(source->GetRefCount(), 1);
  source->Release();
  // It posted no result after the stop.
  DrainNotices();
  EXPECT_EQ(handled, 0);
}

// Frames of real files through the image reader: per-frame ranges copied
// right after each decode, a frame missing from the data failing, a single-frame file
// closed after its decode.
struct RealNode : CMMpixelReadClient {
  std::map<int32_t, int32_t> results;
  std::map<int32_t, std::pair<int32_t, int32_t>> ranges;
  int32_t OnPixelRead(const CBgndPixelRequest &r, int32_t result) override {
    results[r.GetFrame()] = result;
    ranges[r.GetFrame()] = {r.GetMinimum(), r.GetMaximum()};
    return 1;
  }
};

TEST_F(PixelReader, RealFilesThroughTheImageReader) {
  struct Case {
    int frames;
    size_t cut;  // bytes missing at the end: half the last frame (a frame with none is not counted)
    std::vector<int32_t> results;
  } cases[] = {{3, 16, {MM_READ_DECODED, MM_READ_DECODED, MM_READ_FAILED}},
               {1, 0, {MM_READ_DECODED}}};
  RealNode node;
  clients.byKey[77] = &node;
  ASSERT_EQ(reader->Start(&sink), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frames);
    iftest::Layout l;
    l.frames = c.frames;
    std::vector<uint8_t> bytes;
    for (int f = 0; f < c.frames; ++f)
      for (int i = 0; i < 16; ++i) {
        const uint16_t v = uint16_t(f * 1000 + i * 3 + 1);
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t(v >> 8));
      }
    bytes.resize(bytes.size() - c.cut);
    iftest::Opened g(iftest::writeFile(l, {}, {}, iftest::nativePixels(bytes)), true);
    ASSERT_NE(g.info, nullptr);
    auto *source = new CMMimageInfoSource(g.info);
    g.info = nullptr;
    IMAGEINFO *info = source->GetInfo();
    auto *buffers = new CMMpixelBuffers;
    ASSERT_EQ(buffers->Init(info->numberOfFrames, info->columns, info->rows, info->resElementType,
                            info->frameSize, 0, 0),
              0);
    node.results.clear();
    for (int f = 0; f < c.frames; ++f) ASSERT_NE(reader->Submit(buffers, f, source, 77), 0u);
    ASSERT_TRUE(Pump([&] { return int(node.results.size()) == c.frames; }));
    for (int f = 0; f < c.frames; ++f) {
      EXPECT_EQ(node.results[f], c.results[size_t(f)]) << f;
      if (c.results[size_t(f)] != MM_READ_DECODED) continue;
      EXPECT_EQ(node.ranges[f], std::make_pair(f * 1000 + 1, f * 1000 + 46)) << f;
      const uint16_t *p = static_cast<const uint16_t *>(buffers->GetFramePixels(f));
      EXPECT_EQ(p[5], uint16_t(f * 1000 + 16)) << f;
    }
    // Only a single-frame file is closed by the worker.
    EXPECT_EQ(info->closed, c.frames == 1 ? 1 : 0);
    EXPECT_EQ(source->GetRefCount(), 1);
    source->Release();
    buffers->ReleaseNodeRef();
  }
}

}  // namespace

namespace {

TEST(PixelReaderMessages, RegisteredByTheirNames) {
  EXPECT_EQ(MMgetPixelReadMessage(), RegisterWindowMessageA("WM_BGNDpixelRead_MSG"));
  EXPECT_EQ(MMgetPixelReadStateMessage(), RegisterWindowMessageA("WM_BGNDpixelRead_MSG_STATE"));
  EXPECT_NE(MMgetPixelReadMessage(), MMgetPixelReadStateMessage());
}

}  // namespace

namespace {

// The UI thread's turns of results on a made-up clock: results handled
// handlingMs each, idleMs apart, with waiting results listed or not; a hold
// delays the next result by its length. Back-to-back results with more
// waiting are held at least once per turn whatever each one costs (input
// never waits much longer than a turn), results the UI thread waited for
// are never held.
TEST(PixelReadTurns, HeldOncePerTurnOfBackToBackResults) {
  using Clock = CMMreadTurn::Clock;
  using Ms = std::chrono::duration<double, std::milli>;
  const double turnMs = Ms(CMMreadTurn::kTurn).count();
  struct Case {
    double handlingMs, idleMs;
    int32_t waiting;
    bool held;
  } cases[] = {
      {0.01, 0, 25, true}, {5, 0, 3, true},    {45, 0, 25, true},   {70, 0, 25, true},
      {150, 0, 1, true},   {5, 30, 25, false}, {70, 40, 25, false}, {0.01, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.handlingMs << " ms each, " << c.idleMs << " ms apart, "
                                    << c.waiting << " waiting");
    CMMreadTurn turns;
    Clock::time_point t = Clock::now();
    const Clock::time_point end = t + std::chrono::seconds(3);
    Clock::time_point lastHold = t;
    int holds = 0;
    double longestWithoutHoldMs = 0;
    while (t < end) {
      const Clock::time_point begin = t + std::chrono::duration_cast<Clock::duration>(Ms(c.idleMs));
      t = begin + std::chrono::duration_cast<Clock::duration>(Ms(c.handlingMs));
      longestWithoutHoldMs = std::max(longestWithoutHoldMs, Ms(t - lastHold).count());
      if (const uint32_t hold = turns.Handled(begin, t, c.waiting)) {
        EXPECT_GE(hold, uint32_t(CMMreadTurn::kPause.count()));
        ++holds;
        t += std::chrono::milliseconds(hold);
        lastHold = t;
      }
    }
    if (c.held)
      EXPECT_LE(longestWithoutHoldMs, turnMs + c.handlingMs + 1);
    else
      EXPECT_EQ(holds, 0);
  }
}

// Results come before input: a worker that decodes faster than the UI thread
// takes results keeps the UI thread's queue full unless held. Input comes
// once the queue is empty, so a hold must outlast the results waiting at its
// start: whatever each costs, a key is taken within a turn and the results
// waiting behind it.
TEST(PixelReadTurns, AKeyWaitsForOneTurnAtMost) {
  using Clock = CMMreadTurn::Clock;
  using Ms = std::chrono::duration<double, std::milli>;
  const int32_t full = CBgndPixelReader::kMaxWaitingResults;
  for (const double handlingMs : {0.05, 1.0, 5.0, 12.0}) {
    SCOPED_TRACE(testing::Message() << handlingMs << " ms each");
    CMMreadTurn turns;
    const Clock::time_point start = Clock::now();
    Clock::time_point t = start, heldUntil = start;
    int32_t waiting = full;
    const Clock::time_point keyAt = start + std::chrono::milliseconds(50);
    const Clock::time_point giveUp = start + std::chrono::seconds(10);
    while (waiting > 0 && t < giveUp) {
      const Clock::time_point begin = t;
      t += std::chrono::duration_cast<Clock::duration>(Ms(handlingMs));
      --waiting;
      if (t >= heldUntil) waiting = full;  // the worker refills the queue
      if (const uint32_t hold = turns.Handled(begin, t, waiting))
        heldUntil = t + std::chrono::milliseconds(hold);
    }
    const double keyWaitMs = Ms(t - keyAt).count();
    EXPECT_LE(keyWaitMs, Ms(CMMreadTurn::kTurn).count() + (full + 1) * handlingMs);
  }
}

// The hold follows the results taken, not the first: the open of a series
// (a second for the first result) holds the worker only until the results
// waiting behind it are taken and the pause has passed.
TEST(PixelReadTurns, ASlowResultHoldsOnlyWhileTheWaitingAreTaken) {
  using Clock = CMMreadTurn::Clock;
  CMMreadTurn turns;
  Clock::time_point t = Clock::now();
  const int32_t full = CBgndPixelReader::kMaxWaitingResults;
  Clock::time_point heldUntil = t;
  for (int32_t waiting = full; waiting >= 0; --waiting) {
    const Clock::time_point begin = t;
    t += waiting == full ? std::chrono::seconds(1) : std::chrono::milliseconds(1);
    if (const uint32_t hold = turns.Handled(begin, t, waiting))
      heldUntil = t + std::chrono::milliseconds(hold);
  }
  EXPECT_LE(heldUntil - t, CMMreadTurn::kPause + std::chrono::milliseconds(1));
}

}  // namespace
