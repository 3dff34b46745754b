#include "gp/GPfastRender.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> scalarOnly{false};
// One thread until set: starting threads per call costs more than a tile's
// work on machines where thread creation is slow (measured: 8 threads take
// milliseconds to start on the build machine).
std::atomic<int> threadSetting{1};

}  // namespace

void GPrenderSetScalar(bool on) { scalarOnly = on; }
bool GPrenderScalar() { return scalarOnly; }
void GPrenderSetThreads(int n) { threadSetting = n < 0 ? 0 : n; }

int GPrenderThreads() {
  int n = threadSetting;
  if (n == 0) {
    const unsigned hw = std::thread::hardware_concurrency();
    n = hw == 0 ? 1 : (hw > 16 ? 16 : int(hw));
  }
  return n;
}

int GPrenderBands(int64_t rows, int64_t pixels, int (*fn)(void*, int64_t, int64_t), void* ctx) {
  if (rows <= 0) return 0;
  int64_t n = scalarOnly || pixels < GP_RENDER_MIN_PIXELS ? 1 : GPrenderThreads();
  if (n > rows) n = rows;
  if (n <= 1) return fn(ctx, 0, rows);
  std::vector<int> status(size_t(n), 0);
  std::vector<std::thread> pool;
  pool.reserve(size_t(n - 1));
  auto bandStart = [&](int64_t b) { return rows * b / n; };
  // Bands 1 .. n-1 on their own threads; a thread that cannot start runs
  // its band here, so every row is written whatever the system allows.
  std::vector<int64_t> inline_;
  for (int64_t b = 1; b < n; ++b) {
    try {
      pool.emplace_back([&, b] { status[size_t(b)] = fn(ctx, bandStart(b), bandStart(b + 1)); });
    } catch (...) {
      inline_.push_back(b);
    }
  }
  status[0] = fn(ctx, 0, bandStart(1));
  for (int64_t b : inline_) status[size_t(b)] = fn(ctx, bandStart(b), bandStart(b + 1));
  for (std::thread& t : pool) t.join();
  for (int s : status)
    if (s) return s;
  return 0;
}
