// Loading a 500-slice CT series (one native 512 x 512 signed 16-bit file per
// slice) through the image nodes and the background reader, against the
// decoder's own rate on the same files in one run, so that the ratio holds
// on a busy machine.
//  - decoder: each file opened (IFInitIMAGEINFO), its frame read into a
//    buffer (IFreadMultiFrames), the record freed; one thread.
//  - nodes: every node's LoadPixels, the worker decoding, and this thread
//    applying each result as the UI thread does, until all frames are
//    loaded. The nodes' pixel memory is freed between runs, untimed.
//  - nodes reloading: the same nodes reading their files again into the
//    frame memory they hold: the pipeline's own cost beside the decoder's.
//  - decoder keeping frames: the same, each frame into fresh memory of its
//    own, kept until the series is read, as every loader of a series must.
// Wall time. Counters: us_per_frame, and on the node runs of_decoder and
// of_keeping (the decoder's time over the nodes': 1 is the decoder's rate).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODtags.h"
#include "ifreader/ifreader_util.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMpixelReader.h"

namespace {

const int kSlices = 500;
const int kSize = 512;

double g_decoderSeconds = 0;
double g_keepingSeconds = 0;
double g_heldSeconds = 0;

// A CT-like slice: air, a body ellipse with noise; 12 bits stored.
std::vector<uint8_t> ctSlice(int slice) {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(kSize) * kSize * 2);
  uint32_t seed = 7u + uint32_t(slice);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double dx = (x - 256) / 200.0, dy = (y - 256) / 150.0;
      int v = -1024;
      if (dx * dx + dy * dy < 1) v = 40 + int(seed >> 28);
      const uint16_t w = uint16_t(int16_t(v));
      bytes.push_back(uint8_t(w & 0xFF));
      bytes.push_back(uint8_t(w >> 8));
    }
  return bytes;
}

imageOB *importFile(const std::string &path, int16_t database) {
  DBobject *record = iftest::importRecord(path);
  if (!record || record->objectType != DB_Image) std::abort();
  auto *image = static_cast<imageOB *>(record);
  image->sourceId = database;
  SLsetImageFilePath(image, path.c_str());
  return image;
}

struct Series {
  std::vector<std::string> files;
  std::vector<imageOB *> images;
  Series() {
    int16_t database = 0;
    DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &database);
    iftest::Layout l;
    l.rows = l.columns = kSize;
    l.bitsStored = 12;
    l.highBit = 11;
    l.pixelRepresentation = 1;
    for (int s = 0; s < kSlices; ++s) {
      const std::string path = iftest::writeFile(l, {}, {}, iftest::nativePixels(ctSlice(s)));
      if (path.empty()) std::abort();
      files.push_back(path);
      images.push_back(importFile(path, database));
    }
  }
  ~Series() {
    for (imageOB *image : images) iftest::releaseImageChain(image);
    for (const std::string &f : files) unlink(f.c_str());
  }
};

Series &series() {
  static Series *s = new Series;
  return *s;
}

// The reader's notices, as the main window's queue holds them.
class NoticeQueue : public CMMpixelReadSink {
 public:
  void PostResult(int32_t result, uint64_t ticket) override {
    std::lock_guard<std::mutex> l(m_lock);
    m_notices.push_back({result, ticket});
    m_changed.notify_one();
  }
  void PostState(int32_t) override {}
  void Pop(std::pair<int32_t, uint64_t> &n) {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [this] { return !m_notices.empty(); });
    n = m_notices.front();
    m_notices.pop_front();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::pair<int32_t, uint64_t>> m_notices;
};

class StudyList : public CMMstudyListLink {
 public:
  SLnode *FindNodeBySerial(int32_t serial) override {
    auto it = nodes.find(serial);
    return it == nodes.end() ? nullptr : it->second;
  }
  void RefreshNode(SLnode *) override {}
  std::map<int32_t, SLnode *> nodes;
};

// The decoder over the series: into one reused buffer (its pure rate), or
// into a buffer of each frame's own kept until the series is read (what any
// loader that holds a series pays: fresh memory is touched once).
void Decode(benchmark::State &st, bool keep) {
  Series &s = series();
  const size_t frameBytes = size_t(kSize) * kSize * 2;
  std::vector<uint8_t> buffer(frameBytes);
  double total = 0;
  for (auto _ : st) {
    std::vector<void *> kept;
    const auto begin = std::chrono::steady_clock::now();
    for (imageOB *image : s.images) {
      IMAGEINFO *info = IFInitIMAGEINFO(image, SLgetObjectKeyText(image));
      void *pixels = keep ? std::calloc(1, frameBytes) : buffer.data();
      if (!info || !pixels || IFreadMultiFrames(info, 1, pixels) != 0) std::abort();
      IFfreeIMAGEINFO(info);
      if (keep) kept.push_back(pixels);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    st.SetIterationTime(seconds);
    total += seconds;
    for (void *p : kept) std::free(p);
  }
  const double perRun = total / double(st.iterations());
  (keep ? g_keepingSeconds : g_decoderSeconds) = perRun;
  st.counters["us_per_frame"] = perRun / kSlices * 1e6;
}

void Decoder(benchmark::State &st) { Decode(st, false); }

// The decoder into held memory of the series' size (each frame its own
// buffer, touched before): what the reload below does, memory-wise.
void DecoderIntoHeldFrames(benchmark::State &st) {
  Series &s = series();
  const size_t frameBytes = size_t(kSize) * kSize * 2;
  std::vector<std::vector<uint8_t>> held(s.images.size(), std::vector<uint8_t>(frameBytes, 1));
  double total = 0;
  for (auto _ : st) {
    const auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < s.images.size(); ++i) {
      IMAGEINFO *info = IFInitIMAGEINFO(s.images[i], SLgetObjectKeyText(s.images[i]));
      if (!info || IFreadMultiFrames(info, 1, held[i].data()) != 0) std::abort();
      IFfreeIMAGEINFO(info);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    st.SetIterationTime(seconds);
    total += seconds;
  }
  g_heldSeconds = total / double(st.iterations());
  st.counters["us_per_frame"] = g_heldSeconds / kSlices * 1e6;
}
void DecoderKeepingFrames(benchmark::State &st) { Decode(st, true); }

// Image nodes loading the series through a started reader; this thread
// applies the results as the UI thread does.
class NodeRun {
 public:
  NodeRun() {
    CMMimageNode::SetReader(&m_reader);
    MMsetStudyListLink(&m_studyList);
    if (m_reader.Start(&m_notices) != 1) std::abort();
  }
  ~NodeRun() {
    FreeNodes();
    m_reader.Stop(10000);
    CMMimageNode::SetReader(nullptr);
    MMsetStudyListLink(nullptr);
  }
  void MakeNodes() {
    for (imageOB *image : series().images) {
      auto *node = new CMMimageNode;
      node->SetRecord(image);
      node->SetHasChildren(true);
      m_studyList.nodes[node->GetSerial()] = node;
      m_nodes.push_back(node);
    }
  }
  void FreeNodes() {
    for (CMMimageNode *node : m_nodes) node->Release();
    m_nodes.clear();
    m_studyList.nodes.clear();
  }
  // Starts every node's load (load) or reload of its file, then applies
  // every result; the seconds it took.
  double Load(bool reload) {
    const auto begin = std::chrono::steady_clock::now();
    for (CMMimageNode *node : m_nodes) {
      const int32_t started = reload ? node->LoadImageInfo() : node->LoadPixels(nullptr, 0);
      if (started != 1) std::abort();
    }
    for (size_t applied = 0; applied < m_nodes.size(); ++applied) {
      std::pair<int32_t, uint64_t> n;
      m_notices.Pop(n);
      if (n.first != MM_READ_DECODED) std::abort();
      MMonPixelReadDone(m_reader, &m_studyList, n.first, n.second);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (CMMimageNode *node : m_nodes)
      if (!node->IsFullyLoaded() || !node->AllFramesLoaded()) std::abort();
    return seconds;
  }

 private:
  CBgndPixelReader m_reader;
  NoticeQueue m_notices;
  StudyList m_studyList;
  std::vector<CMMimageNode *> m_nodes;
};

void Report(benchmark::State &st, double total) {
  const double perRun = total / double(st.iterations());
  st.counters["us_per_frame"] = perRun / kSlices * 1e6;
  if (g_decoderSeconds > 0) st.counters["of_decoder"] = g_decoderSeconds / perRun;
  if (g_keepingSeconds > 0) st.counters["of_keeping"] = g_keepingSeconds / perRun;
  if (g_heldSeconds > 0) st.counters["of_held"] = g_heldSeconds / perRun;
}

// A series opened: new nodes, fresh frame memory.
void Nodes(benchmark::State &st) {
  NodeRun run;
  double total = 0;
  for (auto _ : st) {
    run.MakeNodes();
    const double seconds = run.Load(false);
    st.SetIterationTime(seconds);
    total += seconds;
    run.FreeNodes();
  }
  Report(st, total);
}

// The same nodes reading their files again into the frame memory they hold
// (the image information reloaded): the reader's own cost beside the
// decoder's.
void NodesReloading(benchmark::State &st) {
  NodeRun run;
  run.MakeNodes();
  run.Load(false);
  double total = 0;
  for (auto _ : st) {
    const double seconds = run.Load(true);
    st.SetIterationTime(seconds);
    total += seconds;
  }
  Report(st, total);
}

BENCHMARK(Decoder)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecoderIntoHeldFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecoderKeepingFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Nodes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NodesReloading)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
