// Loading a large DICOMDIR read only, as a file set past the editable size
// is: its plain records made straight from their items' bytes (1) or
// through the dataset tree (0). Arguments: the layout (0: 100 patients of
// 1,000 images, 1: 100,000 patients of one image), the way.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "dicom/DCDdicomdir.h"

namespace {

const char *const kLayouts[] = {"tree 100 1 1 1000", "tree 100000 1 1 1"};
const char *const kNames[] = {"100x1000", "100000x1"};

// Generated file sets, removed at the end.
struct Layouts {
  std::map<int64_t, std::string> made;
  ~Layouts() {
    for (const auto &m : made)
      if (!m.second.empty()) system(("rm -rf '" + m.second + "'").c_str());
  }
};

// The folder of a generated layout, made once.
std::string layout(int64_t which) {
  static Layouts layouts;
  std::string &folder = layouts.made[which];
  if (!folder.empty()) return folder;
  char name[] = "/tmp/qy_bench_loadXXXXXX";
  if (!mkdtemp(name)) return folder;
  const std::string command = "/usr/bin/python3 '" QY_SOURCE_DIR
                              "/tests/support/make_big_dicomdir.py' '" +
                              std::string(name) + "/DICOMDIR' " + kLayouts[which] + " >/dev/null";
  if (system(command.c_str()) == 0) folder = name;
  return folder;
}

void BM_LoadReadOnly(benchmark::State &state) {
  const std::string folder = layout(state.range(0));
  if (folder.empty()) {
    state.SkipWithError("the DICOMDIR could not be written");
    return;
  }
  size_t direct = 0;
  for (auto _ : state) {
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(folder.c_str());
    dd->SetMaxEditableSize(0);
    dd->SetDirectItemRead(state.range(1) != 0);
    if (dd->Load() != DCOD_OK) state.SkipWithError("the DICOMDIR did not load");
    direct = dd->GetRecordsReadDirect();
    dd->Destroy();
  }
  state.counters["direct"] = double(direct);
  state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " direct" : " tree"));
}
BENCHMARK(BM_LoadReadOnly)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
