// A steady render, the layout's tiles drawn again with nothing changed,
// allocates nothing and registers no engine object. This binary replaces
// the global allocation operators, which count while a scope is open (on
// every thread: the kernels' row bands run on others).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "../viewer/irc_fixture.h"
#include "gp/GPfastRender.h"
#include "gp/GPobject.h"
#include "ui/fixture.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};

void *allocate(size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return std::malloc(n ? n : 1);
}

void *allocateAligned(size_t n, std::align_val_t a) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  const size_t alignment = static_cast<size_t>(a);
  return std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
}

}  // namespace

void *operator new(size_t n) {
  if (void *p = allocate(n)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new(size_t n, std::align_val_t a) {
  if (void *p = allocateAligned(n, a)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void *operator new(size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return allocateAligned(n, a);
}
void *operator new[](size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return allocateAligned(n, a);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { std::free(p); }

using namespace irctest;

namespace {

using Pattern = std::unique_ptr<CMMlayoutPattern, Releaser>;
using Tile = std::unique_ptr<CIrc, Releaser>;
using List = std::unique_ptr<CMMircList, Releaser>;

// The tiles' interpolation modes (the engine's).
constexpr uint8_t kNearest = 0, kBilinear = 1, kBilinearInt = 3, kCubic = 4, kSpline = 6;

// What a scope's code allocated and registered.
struct Count {
  uint64_t allocations = 0, registrations = 0;
};

template <class F>
Count counted(F &&f) {
  const uint64_t registered = GPregistrations;
  allocations = 0;
  counting = true;
  f();
  counting = false;
  return Count{allocations.load(), GPregistrations - registered};
}

class RenderSteady : public uitest::UiTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered";
    uitest::UiTest::TearDown();
  }
};

}  // namespace

TEST_F(RenderSteady, RedrawingTheLayoutAllocatesAndRegistersNothing) {
  // Six tiles of CT-like frames: bilinear, nearest, turned (integer
  // bilinear), one shrunk with a shutter and an overlay, cubic and spline.
  std::vector<std::unique_ptr<IrcFrame>> frames;
  for (int k = 0; k < 6; ++k) {
    // The last is larger than its tile: shrunk.
    const int32_t w = k == 3 ? 300 : 48, h = k == 3 ? 260 : 40;
    std::vector<int32_t> values(size_t(w) * h);
    for (size_t i = 0; i < values.size(); ++i) values[i] = -500 + 100 * k + int32_t(i * 7 % 4000);
    frames.push_back(std::make_unique<IrcFrame>(w, h, values, 's'));
    IrcFrame &f = *frames.back();
    f.keepImages = true;
    f.SetIntercept(-1024.0f);
    f.overlayColumns = w;
    f.overlayRows = h;
    f.overlay.assign(size_t(w) * h, 0);
    for (size_t i = 0; i < f.overlay.size(); i += 11) f.overlay[i] = 1;
  }
  CDIBlayout dib;
  Pattern p(new CMMlayoutPattern);
  ASSERT_EQ(p->SetGrid(3, 2), 1);
  dib.SetLayoutPattern(p.get(), 0);
  List list(new CMMircList);
  for (auto &f : frames) {
    Tile t(tileOn(f.get(), 48, 40));
    list->AddTailRef(t.get());
  }
  ASSERT_EQ(dib.Resize(390, 220, 3, 0, list.get(), 1, nullptr), 1);
  dib.IndexTiles();
  dib.GetTileIrc(1)->SetInterpolation(kBilinear, 0);
  for (int32_t i : {3, 4}) dib.GetTileIrc(i)->SetInterpolation(kBilinearInt, 0);
  dib.GetTileIrc(2)->SetInterpolation(kNearest, 0);
  dib.GetTileIrc(5)->SetInterpolation(kCubic, 0);
  dib.GetTileIrc(6)->SetInterpolation(kSpline, 0);
  dib.GetTileIrc(3)->SetOrientation(1);  // turned by 90 degrees
  DCODpresentationState *ps = new DCODpresentationState;
  ps->shutterCount = 1;
  ps->shutters = static_cast<DCODshutter *>(calloc(1, sizeof(DCODshutter)));
  ps->shutters[0] = DCODshutter{};
  ps->shutters[0].shutterShape = 2;
  ps->shutters[0].centerX = 24;
  ps->shutters[0].centerY = 20;
  ps->shutters[0].radius = 15;
  CMMpresentationStateRef *ref = new CMMpresentationStateRef(ps);
  dib.GetTileIrc(4)->SetPresentationStateRef(ref);
  ref->Release();
  RefObjectRelease(ps);

  // The first drawing makes what is kept, on the fast kernels and on the
  // scalar reference ones; a cleared strip is part of a redraw.
  auto redraw = [&dib](bool scalar) {
    GPrenderSetScalar(scalar);
    EXPECT_EQ(dib.RenderAllTiles(nullptr, 0, 1, 0, 0), 0);
    EXPECT_EQ(dib.ClearRect(0, 0, 7, 220), 1);
    GPrenderSetScalar(false);
  };
  EXPECT_EQ(dib.RenderAllTiles(nullptr, 0, 1, 1, 0), 0);
  for (bool scalar : {false, true}) {
    redraw(scalar);
    const Count steady = counted([&] { redraw(scalar); });
    EXPECT_EQ(steady.registrations, 0u) << (scalar ? "scalar" : "fast");
    EXPECT_EQ(steady.allocations, 0u) << (scalar ? "scalar" : "fast");
  }
  // The same render with the caches off makes its objects per call: the
  // counters do see them.
  MMsetRenderCaches(false);
  const Count plain = counted([&] { EXPECT_EQ(dib.RenderAllTiles(nullptr, 0, 1, 0, 0), 0); });
  MMsetRenderCaches(true);
  EXPECT_GT(plain.registrations, 0u);
  EXPECT_GT(plain.allocations, 0u);
}
