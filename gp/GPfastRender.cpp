#include "gp/GPfastRender.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> scalarOnly{false};
std::atomic<int> threadSetting{0};

using BandFn = int (*)(void*, int64_t, int64_t);

// Workers started once and kept: starting threads per call costs more than
// a tile's work (8 threads took milliseconds to start on the build machine).
// The caller takes bands too, so a call finishes whatever workers exist.
class Pool {
 public:
  static Pool& get() {
    static Pool* pool = new Pool;  // kept to exit: workers wait on it
    return *pool;
  }

  int run(int64_t rows, int64_t bands, BandFn fn, void* ctx) {
    std::lock_guard<std::mutex> call(callM_);
    grow(int(bands - 1));
    {
      std::unique_lock<std::mutex> l(m_);
      idle_.wait(l, [&] { return active_ == 0; });
      fn_ = fn;
      ctx_ = ctx;
      rows_ = rows;
      n_ = bands;
      next_ = 0;
      remaining_ = bands;
      status_.assign(size_t(bands), 0);
      ++gen_;
    }
    wake_.notify_all();
    drain();
    std::unique_lock<std::mutex> l(m_);
    idle_.wait(l, [&] { return remaining_ == 0 && active_ == 0; });
    for (int s : status_)
      if (s) return s;
    return 0;
  }

 private:
  void grow(int want) {
    while (workers_ < want) {
      try {
        std::thread(&Pool::work, this).detach();
        ++workers_;
      } catch (...) {
        return;  // fewer workers: the caller takes the rest
      }
    }
  }

  void work() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_);
        wake_.wait(l, [&] { return gen_ != seen; });
        seen = gen_;
        ++active_;
      }
      drain();
      {
        std::lock_guard<std::mutex> l(m_);
        --active_;
      }
      idle_.notify_all();
    }
  }

  // Takes bands until none is left. The job's fields do not change while a
  // worker is active.
  void drain() {
    for (;;) {
      const int64_t b = next_.fetch_add(1);
      if (b >= n_) return;
      const int s = fn_(ctx_, rows_ * b / n_, rows_ * (b + 1) / n_);
      bool last;
      {
        std::lock_guard<std::mutex> l(m_);
        status_[size_t(b)] = s;
        last = --remaining_ == 0;
      }
      if (last) idle_.notify_all();
    }
  }

  std::mutex callM_;
  std::mutex m_;
  std::condition_variable wake_, idle_;
  uint64_t gen_ = 0;
  int workers_ = 0;
  int active_ = 0;
  BandFn fn_ = nullptr;
  void* ctx_ = nullptr;
  int64_t rows_ = 0, n_ = 0, remaining_ = 0;
  std::atomic<int64_t> next_{0};
  std::vector<int> status_;
};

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
  return n > 16 ? 16 : n;
}

int GPrenderBands(int64_t rows, int64_t pixels, BandFn fn, void* ctx) {
  if (rows <= 0) return 0;
  int64_t n = scalarOnly || pixels < GP_RENDER_MIN_PIXELS ? 1 : GPrenderThreads();
  if (n > rows) n = rows;
  if (n <= 1) return fn(ctx, 0, rows);
  return Pool::get().run(rows, n, fn, ctx);
}
