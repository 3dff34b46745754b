/*
 * Holds the pixel buffers of an image's frames, each in plain memory or in an unlinked temporary
 * file mapped on demand. Init sets the sizes and must succeed before AllocateFrame or
 * GetFramePixels gives out anything. AllocateFrame weighs the memory settings against the system's
 * memory status to choose the storage. UnmapAll drops file views but keeps the files, and
 * GetFramePixels maps them again. The frame table is guarded by one mutex per set, while
 * references and the process-wide memory counters are atomic. The last reference released deletes
 * the set.
 */
#include "viewer/model/MMpixelBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/BAsettingsManager.h"
#include "base/BAthread.h"

namespace {

const char kMemoryPath[] = "Software\\KORVENT\\Qyvu\\Memory";
const char kMappingFolder[] = "MappingFolder";
const char kLowImageSize[] = "LowImageSize";
const char kHighImagePercent[] = "HighImagePercent";
const char kMappingMode[] = "MappingMode";
const char kMappingValue[] = "MappingValue";
const char kTempPrefix[] = "qyw";

enum { kModeNever = 0, kModeByPercent = 1, kModeByBytes = 2 };

const int32_t kDefaultLowImageSize = 0x40000;
const int32_t kDefaultHighImagePercent = 10;
const int32_t kDefaultMappingValue = 50;

bool systemStatus(MMmemoryStatus *status) {
  int32_t percent = 0;
  return BAgetMemoryStatus(&percent, &status->total, &status->available) != 0;
}

std::atomic<MMmemoryStatusFn> g_statusSource{systemStatus};

// Returns 0 for an unknown type, which Init turns into kBadType.
int elementBytes(char type) {
  switch (type) {
    case 'C':
    case 'c':
      return 1;
    case 'S':
    case 's':
      return 2;
    case 'L':
    case 'l':
      return 4;
    default:
      return 0;
  }
}

// The result ends in '/', so a file name can be appended directly.
std::string tempFolder() {
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : P_tmpdir;
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Memory frames of at least this size are private mappings filled in one
// call: touching fresh memory page by page (a fault each) costs far more
// than decoding a frame, on virtual machines above all.
const int64_t kPopulatedFrameSize = 64 * 1024;

// A zero-filled memory buffer of size bytes; null when memory runs out.
void *allocateMemory(int64_t size) {
  if (size < kPopulatedFrameSize) return std::calloc(1, static_cast<size_t>(size));
  void *p = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Size must be the one given to allocateMemory: it alone decides between free and munmap, and the
// wrong one would corrupt the heap or leave the mapping behind.
void freeMemory(void *p, int64_t size) {
  if (size < kPopulatedFrameSize)
    std::free(p);
  else if (p)
    munmap(p, static_cast<size_t>(size));
}

}  // namespace

CMMmemorySettings::CMMmemorySettings()
    : defaultFolder(tempFolder()),
      mappingFolder(defaultFolder),
      lowImageSize(kDefaultLowImageSize),
      highImagePercent(kDefaultHighImagePercent),
      mappingMode(kModeNever),
      mappingValue(kDefaultMappingValue) {}

void CMMmemorySettings::Load() {
  CSettingsKeyPtr machine;
  GetSettingsManager()->OpenMachineRoot(machine);
  if (!machine) return;
  std::string folder;
  // An empty folder value counts as not set, and the temporary folder stays.
  if (machine->GetString(kMemoryPath, kMappingFolder, folder) && !folder.empty())
    mappingFolder = folder;
  const struct {
    const char *name;
    int32_t *value;
  } dwords[] = {{kLowImageSize, &lowImageSize},
                {kHighImagePercent, &highImagePercent},
                {kMappingMode, &mappingMode},
                {kMappingValue, &mappingValue}};
  for (const auto &d : dwords) {
    DWORD v = 0;
    // A value that cannot be read leaves the default in place.
    if (machine->GetDWORD(kMemoryPath, d.name, v)) *d.value = static_cast<int32_t>(v);
  }
}

void CMMmemorySettings::CopyFrom(const CMMmemorySettings &other) { *this = other; }

// defaultFolder is left out of the comparison, being no stored setting.
bool CMMmemorySettings::Equals(const CMMmemorySettings &other) const {
  return mappingFolder == other.mappingFolder && lowImageSize == other.lowImageSize &&
         highImagePercent == other.highImagePercent && mappingMode == other.mappingMode &&
         mappingValue == other.mappingValue;
}

CMMmemorySettings &MMgetMemorySettings() {
  // Allocated once and never deleted, so the reference stays valid even while other static objects
  // are destroyed.
  static CMMmemorySettings *settings = [] {
    auto *s = new CMMmemorySettings;
    s->Load();
    return s;
  }();
  return *settings;
}

void MMsetMemoryStatusSource(MMmemoryStatusFn source) {
  g_statusSource.store(source ? source : systemStatus);
}

bool MMgetMemoryStatus(MMmemoryStatus *status) {
  *status = MMmemoryStatus{0, 0};
  return g_statusSource.load()(status);
}

// True when the memory tests speak against plain memory and the frame also reaches lowImageSize.
// Example in percent mode with mappingValue 50: 3 GiB available of 8 GiB gives 37, below 50, so a
// 512 x 512 16-bit frame (524288 bytes) is mapped at the default lowImageSize of 262144, while a
// 256 x 256 one (131072 bytes) stays in memory.
bool MMshouldMapFrame(const CMMmemorySettings &s, const MMmemoryStatus &status, int64_t frameSize) {
  // A total of 0 stands for an unreadable status and would also divide by zero below.
  if (s.mappingMode == kModeNever || status.total == 0) return false;
  const uint64_t size = static_cast<uint64_t>(frameSize);
  bool memory = true;
  if (s.highImagePercent > 0 && size > status.total / static_cast<uint64_t>(s.highImagePercent))
    memory = false;
  const uint64_t percent = status.available * 100 / status.total;
  if (s.mappingMode == kModeByPercent && s.mappingValue > 0 &&
      percent < static_cast<uint64_t>(s.mappingValue))
    memory = false;
  if (s.mappingMode == kModeByBytes && s.mappingValue > 0 &&
      status.available < static_cast<uint64_t>(s.mappingValue))
    memory = false;
  return !memory && frameSize >= s.lowImageSize;
}

int64_t MMgetAllocationGranularity() {
  static const int64_t granularity = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? int64_t(page) : int64_t(4096);
  }();
  return granularity;
}

void CMMmemoryCounters::Add(int kind, int64_t count, int64_t bytes) {
  if (kind != kKindMemory && kind != kKindMapped) return;
  const int64_t grown = count * bytes;
  const int current = kind == kKindMemory ? kMemory : kMapped;
  const int64_t now = m_values[current].fetch_add(grown) + grown;
  const int64_t total = m_values[kTotal].fetch_add(grown) + grown;
  auto raise = [](std::atomic<int64_t> &peak, int64_t value) {
    int64_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a peak
    // at least as high.
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
  };
  raise(m_values[kind == kKindMemory ? kPeakMemory : kPeakMapped], now);
  raise(m_values[kPeakTotal], total);
  m_values[kind == kKindMemory ? kCumulativeMemory : kCumulativeMapped].fetch_add(bytes);
  m_values[kind == kKindMemory ? kBuffersMemory : kBuffersMapped].fetch_add(count);
}

void CMMmemoryCounters::Remove(int kind, int64_t bytes) {
  if (kind != kKindMemory && kind != kKindMapped) return;
  // Stops at 0 instead of going negative, which matters when a buffer counted before Reset is
  // removed after it.
  auto lower = [bytes](std::atomic<int64_t> &value) {
    int64_t seen = value.load();
    while (!value.compare_exchange_weak(seen, seen > bytes ? seen - bytes : 0)) {
    }
  };
  lower(m_values[kind == kKindMemory ? kMemory : kMapped]);
  lower(m_values[kTotal]);
}

int64_t CMMmemoryCounters::GetCounter(int index) const {
  // Summed from the two current counters; the stored total only feeds the peak in Add.
  if (index == kTotal) return m_values[kMemory].load() + m_values[kMapped].load();
  if (index < 0 || index >= kCount) return 0;
  return m_values[index].load();
}

void CMMmemoryCounters::Reset() {
  for (auto &v : m_values) v.store(0);
}

CMMmemoryCounters &MMgetMemoryCounters() {
  static CMMmemoryCounters counters;
  return counters;
}

// One frame's buffer: memory (pixels, no file) or a file (fd) with its view
// (pixels while mapped).
struct CMMpixelBuffers::Frame {
  // With fd set, null pixels mean an unmapped view whose contents are still in the file; with fd
  // -1 they mean nothing is allocated.
  void *pixels = nullptr;
  int fd = -1;
  // While above 0, UnmapAll and FreeFrameLocked leave the frame alone.
  int pins = 0;
};

struct CMMpixelBuffers::Locked {
  std::mutex lock;
  std::vector<Frame> frames;
  bool ready = false;  // Init succeeded and the tables were not freed
};

CMMpixelBuffers::CMMpixelBuffers() : m_locked(new Locked) {}

CMMpixelBuffers::~CMMpixelBuffers() { FreeAll(false); }

int32_t CMMpixelBuffers::Init(int32_t frameCount, int32_t columns, int32_t rows, char elementType,
                              int64_t minFrameSize, int32_t paletteEntries, char paletteType) {
  const int bytes = elementBytes(elementType);
  if (bytes == 0 || frameCount < 0 || columns < 0 || rows < 0 || paletteEntries < 0)
    return kBadType;
  std::lock_guard<std::mutex> g(m_locked->lock);
  // A set that is ready refuses a second Init until FreeAll has dropped its tables.
  if (m_locked->ready) return kFailed;
  try {
    m_locked->frames.assign(static_cast<size_t>(frameCount), Frame{});
  } catch (const std::bad_alloc &) {
    return kFailed;
  }
  m_frameCount = frameCount;
  m_columns = columns;
  m_rows = rows;
  m_elementType = elementType;
  // Widened to 64 bits before multiplying, since the product of large dimensions can exceed 32
  // bits.
  m_frameSize = int64_t(columns) * bytes * rows;
  if (m_frameSize < minFrameSize) m_frameSize = minFrameSize;
  const int64_t g2 = MMgetAllocationGranularity();
  // Rounded up to whole pages: 500 x 500 8-bit pixels are 250000 bytes, which 4096-byte pages turn
  // into 62 pages or 253952 bytes. Memory frames and the counters use the unrounded m_frameSize.
  m_mappedSize = (m_frameSize + g2 - 1) / g2 * g2;
  if (paletteEntries > 0) {
    const size_t entryBytes = elementBytes(paletteType) == 1 ? 1 : 2;
    for (void *&table : m_palette) {
      table = std::calloc(static_cast<size_t>(paletteEntries), entryBytes);
      if (!table) return kFailed;  // freed with the set
    }
    m_paletteEntries = paletteEntries;
  }
  // Set last, so a set whose palette allocation failed hands out no frames.
  m_locked->ready = true;
  return kOk;
}

void CMMpixelBuffers::AddNodeRef() {
  // The total rises before the kind here and falls after it in ReleaseRef, so it never drops below
  // the sum of both kinds and cannot reach 0 while a counted reference remains.
  m_totalRefs.fetch_add(1);
  m_nodeRefs.fetch_add(1);
}

void CMMpixelBuffers::AddReaderRef() {
  m_totalRefs.fetch_add(1);
  m_readerRefs.fetch_add(1);
}

// Returns what is left of this kind, not of the set. With one node and one reader reference,
// releasing the node's gives 0 while the total goes from 2 to 1 and the set lives on; the reader's
// release then deletes it. After a 0 the caller therefore cannot assume that the object still
// exists.
int32_t CMMpixelBuffers::ReleaseRef(std::atomic<int32_t> &kind) {
  int32_t seen = kind.load();
  do {
    // A release without a matching reference changes nothing, so it cannot use up the other kind's
    // share of the total.
    if (seen <= 0) return 0;
  } while (!kind.compare_exchange_weak(seen, seen - 1));
  const int32_t left = seen - 1;
  if (m_totalRefs.fetch_sub(1) == 1) {
    delete this;
    return 0;
  }
  return left;
}

int32_t CMMpixelBuffers::ReleaseNodeRef() { return ReleaseRef(m_nodeRefs); }

int32_t CMMpixelBuffers::ReleaseReaderRef() { return ReleaseRef(m_readerRefs); }

bool CMMpixelBuffers::MapViewLocked(Frame &frame) {
  // MAP_SHARED carries writes into the file; with a private mapping they would be lost when
  // UnmapAll drops the view.
  void *view = mmap(nullptr, static_cast<size_t>(m_mappedSize), PROT_READ | PROT_WRITE, MAP_SHARED,
                    frame.fd, 0);
  if (view == MAP_FAILED) return false;
  frame.pixels = view;
  return true;
}

// A file of its own for the frame, unlinked at once so that it disappears
// with its last descriptor. False (nothing kept) when it cannot be made.
bool CMMpixelBuffers::MapFrameLocked(Frame &frame) {
  std::string folder = MMgetMemorySettings().mappingFolder;
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  std::string name = folder + kTempPrefix + "XXXXXX";
  // mkstemp writes the chosen name over the X characters in place, and unlink below needs that
  // final name.
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  unlink(name.c_str());
  frame.fd = fd;
  // The new file is empty, and touching a mapped page beyond its end would raise SIGBUS, so it is
  // extended before mapping. The added range reads as zeros.
  if (ftruncate(fd, m_mappedSize) != 0 || !MapViewLocked(frame)) {
    close(fd);
    frame.fd = -1;
    return false;
  }
  MMgetMemoryCounters().Add(CMMmemoryCounters::kKindMapped, 1, m_frameSize);
  return true;
}

// Safe to repeat: a file frame only gets its view back and a memory frame is kept, so contents and
// counters do not change. Only a frame with neither goes through the choice of storage.
int32_t CMMpixelBuffers::AllocateFrame(int32_t index) {
  std::lock_guard<std::mutex> g(m_locked->lock);
  if (!m_locked->ready || index < 0 || index >= m_frameCount) return kFailed;
  Frame &frame = m_locked->frames[size_t(index)];
  if (frame.fd >= 0) {
    if (!frame.pixels && !MapViewLocked(frame)) return kFailed;
    return kOk;
  }
  if (frame.pixels) return kOk;
  const CMMmemorySettings &settings = MMgetMemorySettings();
  // The status is read only when it can matter (reading it costs system calls).
  MMmemoryStatus status{0, 0};
  // A failed read may leave partial values; zeroing them makes MMshouldMapFrame choose memory.
  if (settings.mappingMode != kModeNever && !MMgetMemoryStatus(&status))
    status = MMmemoryStatus{0, 0};
  if (MMshouldMapFrame(settings, status, m_frameSize)) {
    if (MapFrameLocked(frame)) return kOk;
    // Only this frame falls back to memory; frames mapped before keep
    // their files. Memory is no answer for a frame of two thirds of it.
    if (uint64_t(m_frameSize) >= status.total / 3 * 2) return kTooLarge;
  }
  frame.pixels = allocateMemory(m_frameSize);
  if (!frame.pixels) return kFailed;
  MMgetMemoryCounters().Add(CMMmemoryCounters::kKindMemory, 1, m_frameSize);
  return kOk;
}

// The pointer outlives the lock. For a file frame it holds only until UnmapAll or a free, and the
// next mapping may lie at another address, so a caller that keeps it pins the frame first.
void *CMMpixelBuffers::GetFramePixels(int32_t index) {
  std::lock_guard<std::mutex> g(m_locked->lock);
  if (!m_locked->ready || index < 0 || index >= m_frameCount) return nullptr;
  Frame &frame = m_locked->frames[size_t(index)];
  if (frame.pixels) return frame.pixels;
  if (frame.fd >= 0) return MapViewLocked(frame) ? frame.pixels : nullptr;
  // A frame never allocated reads as zeros, in memory.
  frame.pixels = allocateMemory(m_frameSize);
  if (frame.pixels) MMgetMemoryCounters().Add(CMMmemoryCounters::kKindMemory, 1, m_frameSize);
  return frame.pixels;
}

bool CMMpixelBuffers::PinFrame(int32_t index) {
  std::lock_guard<std::mutex> g(m_locked->lock);
  // FreeAll empties the vector but leaves m_frameCount, hence the second bound.
  if (index < 0 || index >= m_frameCount || size_t(index) >= m_locked->frames.size()) return false;
  ++m_locked->frames[size_t(index)].pins;
  return true;
}

void CMMpixelBuffers::UnpinFrame(int32_t index) {
  std::lock_guard<std::mutex> g(m_locked->lock);
  if (index < 0 || size_t(index) >= m_locked->frames.size()) return;
  Frame &frame = m_locked->frames[size_t(index)];
  if (frame.pins > 0) --frame.pins;
}

void CMMpixelBuffers::UnmapAll() {
  std::lock_guard<std::mutex> g(m_locked->lock);
  for (Frame &frame : m_locked->frames) {
    // Memory frames are skipped because their pixels exist nowhere else.
    if (frame.fd < 0 || !frame.pixels || frame.pins > 0) continue;
    munmap(frame.pixels, static_cast<size_t>(m_mappedSize));
    frame.pixels = nullptr;
  }
}

// The caller holds the lock. keepMemory spares memory frames only; a file frame goes either way,
// and closing the descriptor of its unlinked file discards the pixels.
void CMMpixelBuffers::FreeFrameLocked(Frame &frame, bool keepMemory) {
  if (frame.pins > 0) return;
  if (frame.fd >= 0) {
    if (frame.pixels) munmap(frame.pixels, static_cast<size_t>(m_mappedSize));
    close(frame.fd);
    frame = Frame{};
    MMgetMemoryCounters().Remove(CMMmemoryCounters::kKindMapped, m_frameSize);
  } else if (frame.pixels && !keepMemory) {
    freeMemory(frame.pixels, m_frameSize);
    frame.pixels = nullptr;
    MMgetMemoryCounters().Remove(CMMmemoryCounters::kKindMemory, m_frameSize);
  }
}

void CMMpixelBuffers::FreeAll(bool keepMemoryBuffers) {
  std::lock_guard<std::mutex> g(m_locked->lock);
  bool pinned = false;
  for (Frame &frame : m_locked->frames) {
    FreeFrameLocked(frame, keepMemoryBuffers);
    pinned = pinned || frame.pins > 0;
  }
  // With memory kept or a frame pinned, the table and palettes stay and the set remains ready, so
  // freed frames can be allocated again. Pinned frames need a further call after UnpinFrame; a
  // complete free requires a new Init.
  if (keepMemoryBuffers || pinned) return;
  m_locked->frames.clear();
  m_locked->frames.shrink_to_fit();
  m_locked->ready = false;
  for (void *&table : m_palette) {
    std::free(table);
    table = nullptr;
  }
  m_paletteEntries = 0;
}

void *CMMpixelBuffers::GetPaletteTable(int index) const {
  // An index outside 0..2 gets the first table; the result is null when the set has no palette.
  return m_palette[index >= 0 && index < 3 ? index : 0];
}

int CMMpixelBuffers::GetFrameStorage(int32_t index) const {
  std::lock_guard<std::mutex> g(m_locked->lock);
  if (index < 0 || size_t(index) >= m_locked->frames.size()) return 0;
  const Frame &frame = m_locked->frames[size_t(index)];
  // 2 is a file frame, even while its view is unmapped, 1 a memory frame and 0 nothing allocated.
  return frame.fd >= 0 ? 2 : frame.pixels ? 1 : 0;
}

bool CMMpixelBuffers::IsFrameViewMapped(int32_t index) const {
  std::lock_guard<std::mutex> g(m_locked->lock);
  if (index < 0 || size_t(index) >= m_locked->frames.size()) return false;
  const Frame &frame = m_locked->frames[size_t(index)];
  return frame.fd >= 0 && frame.pixels;
}
