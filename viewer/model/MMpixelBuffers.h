// The decoded frames of one image: each frame's buffer in ordinary memory or
// in a memory-mapped temporary file, chosen per frame from the "Memory"
// settings and the memory load when the buffer is first needed.
//
// Threads: the set is shared by the UI thread (its image node) and the pixel
// reader's worker, which allocates and fills frames while the UI thread reads
// others. Every frame field is changed under the set's lock, reference counts
// and memory counters are atomic. A frame pinned by the worker keeps its
// buffer until it is unpinned (UnmapAll and FreeAll leave it alone).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Where frame buffers go; one process-wide object (MMgetMemorySettings).
struct CMMmemorySettings {
  std::string defaultFolder;  // the system's temporary folder, else "./"
  std::string mappingFolder;  // "MappingFolder", else the default folder
  int32_t lowImageSize;       // "LowImageSize": smaller frames always stay in memory
  int32_t highImagePercent;   // "HighImagePercent": frames above total/this are mapped
  int32_t mappingMode;        // "MappingMode": 0 never map, 1 by free percent, 2 by free bytes
  int32_t mappingValue;       // "MappingValue": the percent or byte limit of the mode

  CMMmemorySettings();  // the defaults
  // Reads the machine root's "Software\KORVENT\Qyvu\Memory"; a value that
  // cannot be read keeps what is there.
  void Load();
  void CopyFrom(const CMMmemorySettings &other);
  bool Equals(const CMMmemorySettings &other) const;
};

// The process-wide settings, loaded on first use. Writable for tests.
CMMmemorySettings &MMgetMemorySettings();

// Physical memory figures in bytes.
struct MMmemoryStatus {
  uint64_t total;
  uint64_t available;
};
// A source of the figures: true with figures.
typedef bool (*MMmemoryStatusFn)(MMmemoryStatus *status);
// Replaces the system's figures (null restores them); for tests.
void MMsetMemoryStatusSource(MMmemoryStatusFn source);
bool MMgetMemoryStatus(MMmemoryStatus *status);

// The mapping rule: true when a frame of frameSize bytes goes to a temporary
// file under these settings and this memory status.
bool MMshouldMapFrame(const CMMmemorySettings &settings, const MMmemoryStatus &status,
                      int64_t frameSize);

// Mapped sizes are multiples of this (the page size).
int64_t MMgetAllocationGranularity();

// How much frame memory is in use, by kind (0 memory, 1 mapped).
class CMMmemoryCounters {
 public:
  enum Index {
    kMemory,
    kMapped,
    kTotal,
    kPeakMemory,
    kPeakMapped,
    kPeakTotal,
    kCumulativeMemory,
    kCumulativeMapped,
    kBuffersMemory,
    kBuffersMapped,
    kCount
  };
  enum Kind { kKindMemory = 0, kKindMapped = 1 };

  // count buffers of bytes each of the kind.
  void Add(int kind, int64_t count, int64_t bytes);
  // One buffer of the kind freed; never below 0.
  void Remove(int kind, int64_t bytes);
  // Index 2: memory + mapped; others the field; 0 outside.
  int64_t GetCounter(int index) const;
  void Reset();

 private:
  std::atomic<int64_t> m_values[kCount] = {};
};

CMMmemoryCounters &MMgetMemoryCounters();

class CMMpixelBuffers {
 public:
  // Statuses of Init and AllocateFrame.
  enum { kOk = 0, kFailed = -1, kTooLarge = -2, kBadType = -8 };

  // A new empty set with one node reference.
  CMMpixelBuffers();

  // Sizes the set: the frame size is columns x element bytes x rows, at least
  // minFrameSize. Palette tables of paletteEntries entries (1 byte each for
  // 'C'/'c', else 2). 0, kBadType for an element type other than C c S s L l
  // or negative sizes, kFailed when memory runs out.
  int32_t Init(int32_t frameCount, int32_t columns, int32_t rows, char elementType,
               int64_t minFrameSize, int32_t paletteEntries, char paletteType);

  void AddNodeRef();
  void AddReaderRef();
  // Drop one reference of the kind (nothing when the kind has none left).
  // The last reference of both kinds together frees and deletes the set.
  // The remaining count of the kind.
  int32_t ReleaseNodeRef();
  int32_t ReleaseReaderRef();
  int32_t GetNodeRefs() const { return m_nodeRefs.load(); }
  int32_t GetReaderRefs() const { return m_readerRefs.load(); }

  // Gives frame index its buffer (once): 0 (also when it has one), kFailed
  // for a bad index, a set without frames or no memory, kTooLarge when the
  // frame cannot be mapped and is too large for memory.
  int32_t AllocateFrame(int32_t index);
  // The frame's pixels: a mapped frame's view is made again when it was
  // unmapped; a frame without buffer gets zero-filled memory. Null for a bad
  // index or when memory runs out.
  void *GetFramePixels(int32_t index);
  // Keeps the frame's buffer in place while another thread writes it.
  bool PinFrame(int32_t index);
  void UnpinFrame(int32_t index);

  // Unmaps every mapped view; the files stay, so the contents come back on
  // the next GetFramePixels.
  void UnmapAll();
  // Frees the mapped frames and, unless kept, the memory frames and the
  // tables. Pinned frames stay.
  void FreeAll(bool keepMemoryBuffers);

  // Red, green, blue table for 0, 1, 2; red for any other index.
  void *GetPaletteTable(int index) const;

  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetColumns() const { return m_columns; }
  int32_t GetRows() const { return m_rows; }
  int64_t GetFrameSize() const { return m_frameSize; }
  char GetElementType() const { return m_elementType; }
  // Where a frame's buffer is: 0 none, 1 memory, 2 a file (mapped now or not).
  int GetFrameStorage(int32_t index) const;
  bool IsFrameViewMapped(int32_t index) const;

 private:
  struct Frame;
  ~CMMpixelBuffers();
  CMMpixelBuffers(const CMMpixelBuffers &) = delete;
  CMMpixelBuffers &operator=(const CMMpixelBuffers &) = delete;
  int32_t ReleaseRef(std::atomic<int32_t> &kind);
  bool MapFrameLocked(Frame &frame);
  bool MapViewLocked(Frame &frame);
  void FreeFrameLocked(Frame &frame, bool keepMemory);

  struct Locked;
  std::unique_ptr<Locked> m_locked;
  std::atomic<int32_t> m_nodeRefs{1};
  std::atomic<int32_t> m_readerRefs{0};
  std::atomic<int32_t> m_totalRefs{1};
  int32_t m_frameCount = 0;
  int32_t m_columns = 0;
  int32_t m_rows = 0;
  int64_t m_frameSize = 0;
  int64_t m_mappedSize = 0;
  char m_elementType = 0;
  int32_t m_paletteEntries = 0;
  void *m_palette[3] = {};
};
