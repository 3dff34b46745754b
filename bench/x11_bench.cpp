// What showing a repainted frame costs: a full 1920 x 1080 surface put on
// the X server through shared memory and through XPutImage, until the
// server has it. Without a display the program starts itself again under
// xvfb-run on a screen of that size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/display/x11/x11.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void present(benchmark::State &st, bool shm) {
  std::string why;
  auto p = display::makeX11(nullptr, &why);
  if (!p) {
    st.SkipWithError(why.c_str());
    return;
  }
  p->setSharedMemory(shm);
  if (shm && !p->sharedMemory()) {
    st.SkipWithError("the server offers no MIT-SHM");
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  display::WindowDesc desc;
  desc.rect = RECT{0, 0, kWidth, kHeight};
  desc.visible = true;
  desc.popup = true;
  display::WindowId id = p->createWindow(desc);
  display::SurfaceView view{pixels.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 4};
  p->setSurface(id, view);
  const RECT all{0, 0, kWidth, kHeight};
  p->present(id, all);
  p->sync();
  for (auto _ : st) {
    p->present(id, all);
    p->sync();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kWidth * kHeight * 4);
  p->destroyWindow(id);
}

void BM_Present1920x1080Shm(benchmark::State &st) { present(st, true); }
void BM_Present1920x1080PutImage(benchmark::State &st) { present(st, false); }

BENCHMARK(BM_Present1920x1080Shm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Present1920x1080PutImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  const char *d = getenv("DISPLAY");
  if (!d || !*d) {
    // Once only: xvfb-run sets DISPLAY for the second start.
    std::vector<char *> args;
    std::string server =
        "-screen 0 " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    const char *head[] = {"xvfb-run", "-a", "-s", server.c_str()};
    for (const char *h : head) args.push_back(const_cast<char *>(h));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::fprintf(stderr, "bench_x11: no display and no xvfb-run\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
