// Reading a 256 MB file in 1-byte and 64-byte records through the buffered
// stream, against stdio's fread on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/BAstream.h"

namespace {

// 256 MiB is a whole multiple of the 1 MiB block that makeFile writes and of the 64-byte record,
// so 256 full blocks fill the file and 4,194,304 records read it with no partial one at the end.
const size_t kFileSize = 256u << 20;
std::string filePath;

bool makeFile() {
  filePath = "/tmp/qy_stream_bench_" + std::to_string(getpid());
  FILE *f = fopen(filePath.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> block(1 << 20);
  // The factor 131 is odd, so any 256 consecutive bytes hold each value once: 0, 131, 6 (262 -
  // 256) and so on.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131u);
  bool ok = true;
  for (size_t done = 0; done < kFileSize && ok; done += block.size())
    ok = fwrite(block.data(), 1, block.size(), f) == block.size();
  // fclose comes first so that the file is closed even after a short write, and its own failure to
  // flush counts too.
  return fclose(f) == 0 && ok;
}

template <size_t Record>
void StdioRead(benchmark::State &state) {
  unsigned char rec[Record];
  for (auto _ : state) {
    FILE *f = fopen(filePath.c_str(), "rb");
    unsigned sum = 0;
    while (fread(rec, Record, 1, f) == 1) sum += rec[0];
    fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

template <size_t Record>
void BufferedRead(benchmark::State &state) {
  unsigned char rec[Record];
  for (auto _ : state) {
    BAstream *file = BAstreamOpen(filePath.c_str(), "rb");
    BAstream *s = BAstreamNewBufferedDefault(file);
    // The first handle is given up before any read, so the loop relies on the buffered stream
    // keeping the file usable until s is closed.
    file->close(file);
    unsigned sum = 0;
    while (s->read(rec, Record, 1, s) == 1) sum += rec[0];
    s->close(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

BENCHMARK_TEMPLATE(StdioRead, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BufferedRead, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(StdioRead, 64)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BufferedRead, 64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (!makeFile()) {
    fprintf(stderr, "stream_bench: cannot create %s\n", filePath.c_str());
    // A write that failed halfway, as on a full disk, leaves a partial file to remove.
    unlink(filePath.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(filePath.c_str());
  return 0;
}
