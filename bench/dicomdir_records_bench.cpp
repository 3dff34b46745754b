// What a loaded directory record costs: a DICOMDIR of one series of N
// image records (tests/support/make_big_dicomdir.py) read whole, with the
// heap bytes and the allocations each record leaves held once the tree is
// made, and the allocations made while reading. Arguments: image records,
// and 1 when the records keep their items (a medium small enough to edit)
// or 0 when they do not (one opened read only for its size).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"

// Every allocation of the process counted on its way to the C library's.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

namespace {
std::atomic<int64_t> allocations{0}, frees{0};
}  // namespace

void *malloc(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
  if (!p) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void *p) {
  if (p) frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}
}

namespace {

struct Media {
  std::map<int64_t, std::string> made;
  ~Media() {
    for (const auto &m : made)
      if (!m.second.empty()) system(("rm -rf '" + m.second + "'").c_str());
  }
};

// The folder of a generated series of n images, made once per size.
std::string series(int64_t images) {
  static Media media;
  std::string &folder = media.made[images];
  if (!folder.empty()) return folder;
  char name[] = "/tmp/qy_bench_recordsXXXXXX";
  if (!mkdtemp(name)) return folder;
  const std::string command =
      "/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" +
      std::string(name) + "/DICOMDIR' tree 1 1 1 " + std::to_string(images) + " >/dev/null";
  if (system(command.c_str()) == 0) folder = name;
  return folder;
}

int64_t heldBytes() { return int64_t(mallinfo2().uordblks); }
int64_t heldBlocks() { return allocations.load() - frees.load(); }

void BM_LoadSeries(benchmark::State &state) {
  const std::string folder = series(state.range(0));
  if (folder.empty()) {
    state.SkipWithError("the DICOMDIR could not be written");
    return;
  }
  const double records = double(state.range(0) + 3);
  double bytes = 0, blocks = 0, made = 0;
  for (auto _ : state) {
    const int64_t bytesBefore = heldBytes(), blocksBefore = heldBlocks();
    const int64_t madeBefore = allocations.load();
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(folder.c_str());
    if (!state.range(1)) dd->SetMaxEditableSize(0);
    if (dd->Load() != DCOD_OK) state.SkipWithError("the DICOMDIR was not read");
    state.PauseTiming();
    bytes = double(heldBytes() - bytesBefore);
    blocks = double(heldBlocks() - blocksBefore);
    made = double(allocations.load() - madeBefore);
    state.ResumeTiming();
    dd->Destroy();
  }
  state.counters["heap_bytes_per_record"] = bytes / records;
  state.counters["blocks_per_record"] = blocks / records;
  state.counters["allocations_per_record"] = made / records;
  state.counters["image_record_size"] = double(sizeof(DCDimageRecord));
  state.SetLabel(state.range(1) ? "items kept" : "read only");
}
BENCHMARK(BM_LoadSeries)
    ->Args({20000, 1})
    ->Args({200000, 1})
    ->Args({200000, 0})
    ->Unit(benchmark::kMillisecond);

// IMAGE records made in memory, their values set one by one (0) or in one
// SetValues call (1), as a reader that makes records from an item's bytes
// would: the heap bytes and allocations each record holds.
void BM_MakeImageRecords(benchmark::State &state) {
  constexpr int kRecords = 100000;
  std::vector<DCDrecord *> records(kRecords);
  double bytes = 0, blocks = 0;
  for (auto _ : state) {
    const int64_t bytesBefore = heldBytes(), blocksBefore = heldBlocks();
    for (int i = 0; i < kRecords; ++i) {
      DCDrecord *r = DCDnewRecord("IMAGE");
      const std::string uid =
          "1.2.826.0.1.3680043.10.511.94.5.10000000.1000.1000." + std::to_string(100000 + i);
      const DCDpair pairs[] = {
          {DCM_RecordInUseFlag, DCDvalue::Int(0xFFFF)},
          {DCM_ReferencedFileID, DCDvalue::Text("P0000000\\S000\\R000\\I00000")},
          {DCM_ReferencedSOPClassUIDInFile, DCDvalue::Text("1.2.840.10008.5.1.4.1.1.7")},
          {DCM_ReferencedSOPInstanceUIDInFile, DCDvalue::Text(uid.c_str())},
          {DCM_ReferencedTransferSyntaxUIDInFile, DCDvalue::Text("1.2.840.10008.1.2.1")},
          {DCM_InstanceNumber, DCDvalue::Int(i + 1)}};
      if (state.range(0)) {
        r->SetValues(pairs, 6);
      } else {
        for (const DCDpair &p : pairs) r->SetValue(p.code, p.value);
      }
      records[size_t(i)] = r;
    }
    state.PauseTiming();
    bytes = double(heldBytes() - bytesBefore) / kRecords;
    blocks = double(heldBlocks() - blocksBefore) / kRecords;
    for (DCDrecord *r : records) r->Release();
    state.ResumeTiming();
  }
  state.counters["heap_bytes_per_record"] = bytes;
  state.counters["blocks_per_record"] = blocks;
  state.SetLabel(state.range(0) ? "set together" : "set one by one");
}
BENCHMARK(BM_MakeImageRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
