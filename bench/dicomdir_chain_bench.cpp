// Reading a chain of records each below the one before (a hostile medium):
// the load cuts it at the deepest level and must stay near linear in the
// records. Arguments: records, record type (0 private, 1 image, 2 study).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "dicom/DCDdicomdir.h"

namespace {

const char *const kTypes[] = {"PRIVATE", "IMAGE", "STUDY"};

// Generated chains, removed at the end.
struct Chains {
  std::map<std::pair<int64_t, int64_t>, std::string> made;
  ~Chains() {
    for (const auto &m : made)
      if (!m.second.empty()) system(("rm -rf '" + m.second + "'").c_str());
  }
};

// The folder of a generated chain, made once per size and type.
std::string chain(int64_t records, int64_t type) {
  static Chains chains;
  std::string &folder = chains.made[{records, type}];
  if (!folder.empty()) return folder;
  char name[] = "/tmp/qy_bench_chainXXXXXX";
  if (!mkdtemp(name)) return folder;
  const std::string command = "/usr/bin/python3 '" QY_SOURCE_DIR
                              "/tests/support/make_big_dicomdir.py' '" +
                              std::string(name) + "/DICOMDIR' chain " + std::to_string(records) +
                              " " + kTypes[type] + " >/dev/null";
  if (system(command.c_str()) == 0) folder = name;
  return folder;
}

void BM_LoadChain(benchmark::State &state) {
  const std::string folder = chain(state.range(0), state.range(1));
  if (folder.empty()) {
    state.SkipWithError("the chain could not be written");
    return;
  }
  for (auto _ : state) {
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(folder.c_str());
    if (dd->Load() != DCOD_OK || !dd->WasTooDeep()) state.SkipWithError("the chain was not cut");
    dd->Destroy();
  }
  state.SetLabel(kTypes[state.range(1)]);
}
BENCHMARK(BM_LoadChain)
    ->Args({50000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
