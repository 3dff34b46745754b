#include "gp/GPfastRender.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GP_PAUSE() _mm_pause()
#else
#define GP_PAUSE() std::this_thread::yield()
#endif

namespace {

std::atomic<bool> scalarOnly{false};
std::atomic<int> threadSetting{0};
std::atomic<int> isaCap{-1};

using BandFn = int (*)(void*, int64_t, int64_t);

constexpr int kMaxThreads = 16;
// Several bands per thread: a thread slowed by other work on the machine
// holds the call up only for a small band.
constexpr int kBandsPerThread = 4;
constexpr int kMaxBands = kBandsPerThread * kMaxThreads;

// Spins on cond for about the given time before the caller sleeps: waking a
// sleeping thread costs tens of microseconds, as much as a small tile's work.
template <class C> bool spinFor(std::chrono::microseconds limit, C cond) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (int i = 1;; ++i) {
    if (cond()) return true;
    GP_PAUSE();
    if ((i & 255) == 0) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::yield();
    }
  }
}

// Workers started once and kept: starting threads per call costs more than
// a tile's work. The caller takes bands too, so a call finishes whatever
// workers exist. Bands are claimed from one word holding the call's number,
// its band count and the next band, so a late worker of an earlier call
// never takes a band of a later one.
class Pool {
 public:
  // Null when it cannot be made: the caller then runs every band itself.
  static Pool* get() {
    static Pool* pool = new (std::nothrow) Pool;  // kept to exit: workers wait on it
    return pool;
  }

  int run(int64_t rows, int threads, int bands, BandFn fn, void* ctx) {
    std::lock_guard<std::mutex> call(callM_);
    grow(threads - 1);
    fn_ = fn;
    ctx_ = ctx;
    rows_ = rows;
    for (int& s : status_) s = 0;
    done_.store(0, std::memory_order_relaxed);
    const uint32_t g = gen_.load(std::memory_order_relaxed) + 1;
    claim_.store(uint64_t(g) << 32 | uint64_t(bands) << 16, std::memory_order_release);
    gen_.store(g, std::memory_order_release);
    gen_.notify_all();
    drain(g);
    const uint32_t n = uint32_t(bands);
    if (!spinFor(std::chrono::microseconds(200),
                 [&] { return done_.load(std::memory_order_acquire) == n; })) {
      for (uint32_t d; (d = done_.load(std::memory_order_acquire)) != n;) done_.wait(d);
    }
    for (int b = 0; b < bands; ++b)
      if (status_[b]) return status_[b];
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
    uint32_t seen = gen_.load(std::memory_order_acquire);
    for (;;) {
      uint32_t g = seen;
      // A worker that just finished waits busily a little for the next call.
      if (!spinFor(std::chrono::microseconds(50), [&] {
            return (g = gen_.load(std::memory_order_acquire)) != seen;
          })) {
        gen_.wait(seen, std::memory_order_acquire);
        continue;
      }
      seen = g;
      drain(g);
    }
  }

  // Takes bands of call g until none is left. The call's fields are read
  // only after a band is claimed, and the caller waits for every band.
  void drain(uint32_t g) {
    uint64_t c = claim_.load(std::memory_order_acquire);
    for (;;) {
      if (uint32_t(c >> 32) != g) return;
      const int n = int((c >> 16) & 0xFFFF), b = int(c & 0xFFFF);
      if (b >= n) return;
      if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        continue;
      status_[b] = fn_(ctx_, rows_ * b / n, rows_ * (b + 1) / n);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == uint32_t(n)) done_.notify_all();
      c = claim_.load(std::memory_order_acquire);
    }
  }

  std::mutex callM_;
  int workers_ = 0;
  std::atomic<uint32_t> gen_{0};
  std::atomic<uint64_t> claim_{0};
  std::atomic<uint32_t> done_{0};
  BandFn fn_ = nullptr;
  void* ctx_ = nullptr;
  int64_t rows_ = 0;
  int status_[kMaxBands] = {};
};

int cpuIsa() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return GP_ISA_AVX512;
  if (__builtin_cpu_supports("avx2")) return GP_ISA_AVX2;
#endif
  return GP_ISA_PORTABLE;
}

thread_local GProwSink *rowSink = nullptr;

}  // namespace

void GPrenderSetRowSink(GProwSink *sink) { rowSink = sink; }
GProwSink *GPrenderRowSink() { return rowSink; }

void GPrenderSetScalar(bool on) { scalarOnly = on; }
bool GPrenderScalar() { return scalarOnly; }
void GPrenderSetThreads(int n) { threadSetting = n < 0 ? 0 : n; }

int GPrenderThreads() {
  int n = threadSetting;
  if (n == 0) {
    const unsigned hw = std::thread::hardware_concurrency();
    n = hw == 0 ? 1 : (hw > unsigned(kMaxThreads) ? kMaxThreads : int(hw));
  }
  return n > kMaxThreads ? kMaxThreads : n;
}

int GPrenderCpuIsa() {
  static const int isa = cpuIsa();
  return isa;
}

void GPrenderSetIsaCap(int level) { isaCap = level; }

int GPrenderIsa() {
  if (scalarOnly) return -1;
  const int cap = isaCap, cpu = GPrenderCpuIsa();
  return cap >= 0 && cap < cpu ? cap : cpu;
}

int GPrenderBands(int64_t rows, int64_t pixels, BandFn fn, void* ctx) {
  if (rows <= 0) return 0;
  int64_t n = scalarOnly || pixels < GP_RENDER_MIN_PIXELS ? 1 : GPrenderThreads();
  if (n > rows) n = rows;
  if (n <= 1) return fn(ctx, 0, rows);
  const int64_t bands = n * kBandsPerThread < rows ? n * kBandsPerThread : rows;
  Pool* pool = Pool::get();
  if (!pool) return fn(ctx, 0, rows);
  return pool->run(rows, int(n), int(bands), fn, ctx);
}
