// The render caches change no pixel: random sequences of frames, windows,
// corrections, LUT indices, zooms, pans, orientations, interpolation, fast
// mode, shutters and overlays are rendered by two equal tiles, one with the
// caches on (turned regions in one band or many, into one destination
// through a render context, frames keeping their images) and one with them
// off, and every result must be the same. Plus
// what the caches promise: a stack of frames with different minima shares
// one window/level LUT, and a steady render rebuilds nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "irc_fixture.h"
#include "ui/fixture.h"
#include "gp/GPresize.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMrenderContext.h"

using namespace irctest;

namespace {


constexpr uint32_t kCanary = 0xA5A5A5A5;

// Switches the caches for one scope.
struct Caches {
  explicit Caches(bool on) { MMsetRenderCaches(on); }
  ~Caches() { MMsetRenderCaches(true); }
};

// Forces the turned placement's block path for one scope.
struct PlacePath {
  explicit PlacePath(MMplacePath path) { MMsetPlacePath(path); }
  ~PlacePath() { MMsetPlacePath(MMplacePath::Widest); }
};

struct PresentationState {
  DCODpresentationState *ps = new DCODpresentationState;
  ~PresentationState() { RefObjectRelease(ps); }
};

// A stack of frames of one pixel type whose ranges differ: some inside the
// first's range, some beyond it on either side.
std::vector<std::unique_ptr<IrcFrame>> stack(char type, bool rescale, uint32_t seed) {
  std::mt19937 rng(seed);
  const bool wide = type == 'S' || type == 's';
  const bool sign = type == 'c' || type == 's';
  const int32_t lo = sign ? (wide ? -2000 : -128) : 0,
                hi = wide ? (sign ? 2500 : 5000) : (sign ? 127 : 255);
  std::vector<std::unique_ptr<IrcFrame>> frames;
  for (int k = 0; k < 5; ++k) {
    const int32_t w = 17 + int32_t(rng() % 20), h = 13 + int32_t(rng() % 24);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    int32_t a = d(rng), b = d(rng);
    if (a > b) std::swap(a, b);
    if (k == 1) a = lo, b = hi;  // the widest
    std::vector<int32_t> v(size_t(w) * h);
    std::uniform_int_distribution<int32_t> e(a, b);
    for (int32_t &x : v) x = e(rng);
    auto f = std::make_unique<IrcFrame>(w, h, v, type);
    if (rescale) f->SetIntercept(k == 3 ? -1000.0f : -1024.0f);
    f->overlayColumns = w;
    f->overlayRows = h;
    f->overlay.assign(size_t(w) * h, 0);
    for (size_t i = 0; i < f->overlay.size(); i += 7) f->overlay[i] = 1;
    f->overlayType = k % 2 ? 'S' : 'C';
    frames.push_back(std::move(f));
  }
  return frames;
}

// One random change, made on both tiles alike.
void change(std::mt19937 &rng, const std::vector<std::unique_ptr<IrcFrame>> &frames,
            PresentationState &shutters, CIrc *a, CIrc *b) {
  const int op = int(rng() % 11);
  const int32_t r = int32_t(rng() % 1000);
  for (CIrc *t : {a, b}) {
    switch (op) {
      case 0:
        t->SetFrame(frames[size_t(r) % frames.size()].get());
        break;
      case 1: {  // a window, degenerate now and then
        CMMwindowLevel *w = new CMMwindowLevel;
        CMMframe *f = t->GetFrame();
        w->SetDataRange(float(f->GetMinValue()), float(f->GetMaxValue()));
        if (r % 5 == 0)
          w->SetWindowRaw(float(r), float(r));
        else
          w->SetCenterWidth(float(1 + r * 3), float(r - 400));
        w->SetType(CMMwindowLevel::TypeCustom);
        t->SetWindowLevel(w, nullptr, 1);
        w->Release();
        break;
      }
      case 2:
        t->SetInverseVideo(r % 2);
        break;
      case 3: {  // a gamma curve, or none
        CMMlutCorrection *c = t->GetLutCorrection();
        c->SetStoredMode(r % 3 ? CMMlutCorrection::ModeCurve : CMMlutCorrection::ModeNone);
        c->SetCoefficient(r % 200 - 100);
        break;
      }
      case 4:
        t->SetLutIndex(r % 3 == 0 ? 1 : 0);
        break;
      case 5:
        t->SetZoom(0.4f + float(r % 37) / 10.0f);
        break;
      case 6:
        t->SetPanCenter(r % 40 - 5, (r / 40) % 40 - 5);
        break;
      case 7:
        t->SetOrientation(r % 8);
        break;
      case 8:
        t->SetInterpolation(r % kMMinterpolationModes, r % 2 ? kMMinterpolationVariant : 0);
        break;
      case 9: {  // shutters on or off
        CMMpresentationStateRef *ref = new CMMpresentationStateRef(r % 2 ? shutters.ps : nullptr);
        t->SetPresentationStateRef(ref);
        ref->Release();
        break;
      }
      default: {  // the display LUT rewritten behind the set's back
        GPobject *disp = t->GetDisplayLut();
        if (disp && GPgetElementType(disp) == 'L')
          static_cast<uint32_t *>(GPgetData(disp))[r % kMMdisplayLevels] = uint32_t(r) * 0x10203;
        break;
      }
    }
  }
}

Tile tileFor(CMMframe *frame) {
  Tile t(tileOn(frame, 48, 40));
  return t;
}

// Renders tile into a canvas of canaries with the caches switched as given:
// a fresh one, or dest (kept from call to call) refilled, under context
// when one is given.
std::vector<uint32_t> renderAll(CIrc *tile, char type, bool caches, int32_t fast, int32_t flags,
                                RECT region, int32_t *result, GPobject *dest = nullptr,
                                CMMrenderContext *context = nullptr) {
  Caches scope(caches);
  CMMrenderContextScope use(context);
  Object fresh;
  if (!dest) {
    fresh.reset(canvas(56, 44, type, type == 'C' ? 0xA5 : kCanary));
    dest = fresh.get();
  } else {
    const int64_t n = int64_t(GPgetWidth(dest)) * GPgetHeight(dest);
    for (int64_t i = 0; i < n; ++i) {
      if (type == 'C')
        static_cast<uint8_t *>(GPgetData(dest))[i] = 0xA5;
      else
        static_cast<uint32_t *>(GPgetData(dest))[i] = kCanary;
    }
  }
  *result = tile->Render(dest, region, region.left - 3, region.top - 2, fast, flags);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < 44; ++y)
    for (int32_t x = 0; x < 56; ++x) out.push_back(pixelAt(dest, x, y));
  out.push_back(uint32_t(region.left));
  out.push_back(uint32_t(region.top));
  out.push_back(uint32_t(region.right));
  out.push_back(uint32_t(region.bottom));
  return out;
}

class RenderCache : public uitest::UiTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered";
    uitest::UiTest::TearDown();
  }
};

}  // namespace

TEST_F(RenderCache, CachedRendersEqualUncachedOnes) {
  struct Case {
    char type;
    bool rescale;
    int depth;  // display
    char destination;
  } cases[] = {{'C', false, 32, 'L'}, {'c', false, 32, 'L'}, {'S', false, 32, 'L'},
               {'s', true, 32, 'L'},  {'S', true, 32, 'C'},  {'s', false, 32, 'C'},
               {'s', true, 8, 'C'},   {'C', false, 8, 'C'}};
  int32_t drawn = 0;
  for (const Case &c : cases) {
    setDepth(c.depth);
    const uint32_t seed = uint32_t(c.type) * 31 + uint32_t(c.rescale) + uint32_t(c.depth);
    auto frames = stack(c.type, c.rescale, seed);
    PresentationState shutters;
    shutters.ps->shutterCount = 1;
    shutters.ps->shutters = static_cast<DCODshutter *>(calloc(1, sizeof(DCODshutter)));
    shutters.ps->shutters[0] = DCODshutter{};
    shutters.ps->shutters[0].shutterShape = 2;
    shutters.ps->shutters[0].centerX = shutters.ps->shutters[0].centerY = 12;
    shutters.ps->shutters[0].radius = 10;
    shutters.ps->shutters[0].presentationValue = 0x5000;
    Tile on = tileFor(frames[0].get()), off = tileFor(frames[0].get());
    // The cached side draws as a layout does: one destination, its views
    // and objects kept in a context, the frames keeping their images.
    for (auto &f : frames) f->keepImages = true;
    Object kept(canvas(56, 44, c.destination, 0));
    CMMrenderContext context;
    std::mt19937 rng(seed);
    for (int step = 0; step < 300; ++step) {
      change(rng, frames, shutters, on.get(), off.get());
      const int32_t fast = int32_t(rng() % 4 == 0);
      const int32_t flags = rng() % 5 == 0 ? MM_RENDER_NO_SHUTTER_OVERLAY : 0;
      const int32_t x0 = int32_t(rng() % 8), y0 = int32_t(rng() % 8);
      const RECT region{x0, y0, x0 + 20 + int32_t(rng() % 36), y0 + 20 + int32_t(rng() % 24)};
      int32_t a = 0, b = 0;
      // Turned regions go through bands of a few rows or one band.
      MMsetRenderBandBytes(rng() % 2 ? 1 : 0);
      const auto cached =
          renderAll(on.get(), c.destination, true, fast, flags, region, &a, kept.get(), &context);
      MMsetRenderBandBytes(0);
      const auto plain = renderAll(off.get(), c.destination, false, fast, flags, region, &b);
      ASSERT_EQ(a, b) << "type " << c.type << " step " << step;
      size_t first = 0;
      while (first < cached.size() && cached[first] == plain[first]) ++first;
      ASSERT_EQ(first, cached.size())
          << "type " << c.type << " depth " << c.depth << " step " << step << ": pixel " << first
          << " " << cached[first] << " (cached) against " << plain[first] << " mode "
          << int(on->GetInterpolation()) << " fast " << fast << " zoom " << on->GetZoom()
          << " orientation " << on->GetOrientationState().Get() << " table from "
          << on->GetLutSet()->GetCache()->GetMinStored() << "/"
          << off->GetLutSet()->GetCache()->GetMinStored() << " length "
          << on->GetLutSet()->GetCache()->GetLength() << " frame " << on->GetFrame()->GetStoredMin()
          << ".." << on->GetFrame()->GetStoredMax() << " window "
          << on->GetWindowLevel()->GetWindowMin() << ".." << on->GetWindowLevel()->GetWindowMax();
      drawn += a == MM_RENDER_DRAWN;
    }
  }
  EXPECT_GT(drawn, 1000);  // the sequences do draw
}

TEST_F(RenderCache, AStackSharesOneTableAndASteadyRenderRebuildsNothing) {
  // Frames of one series with different minima inside the first's range.
  IrcFrame wide(32, 32, ramp(32, 32, -1000, 3)), inner(32, 32, ramp(32, 32, 0, 1)),
      beyond(32, 32, ramp(32, 32, 5000, 1));
  Tile t(tileOn(&wide, 32, 32));
  setWindow(t.get(), 500, 2000);
  Object dest(canvas(32, 32, 'L', kCanary));
  CMMwlLutCache *cache = t->GetLutSet()->GetCache();
  RECT region{0, 0, 32, 32};
  ASSERT_EQ(t->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  const uint64_t serial = cache->GetSerial();
  GPobject *composed = t->GetLutSet()->Compose(cache->GetLut(), serial);
  ASSERT_NE(composed, nullptr);
  // Paging to a frame inside the range and back keeps both tables.
  for (CMMframe *f : {static_cast<CMMframe *>(&inner), static_cast<CMMframe *>(&wide)}) {
    t->SetFrame(f);
    region = RECT{0, 0, 32, 32};
    ASSERT_EQ(t->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
    EXPECT_EQ(cache->GetSerial(), serial);
    EXPECT_EQ(cache->GetMinStored(), -1000);
    EXPECT_EQ(t->GetLutSet()->Compose(cache->GetLut(), serial), composed);
  }
  // A frame beyond it, a window change: rebuilt.
  t->SetFrame(&beyond);
  region = RECT{0, 0, 32, 32};
  ASSERT_EQ(t->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_NE(cache->GetSerial(), serial);
  EXPECT_EQ(cache->GetMinStored(), 5000);
  const uint64_t second = cache->GetSerial();
  setWindow(t.get(), 5100, 100);
  region = RECT{0, 0, 32, 32};
  ASSERT_EQ(t->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_NE(cache->GetSerial(), second);
  // A degenerate window follows each frame's own value range.
  IrcFrame low(8, 8, ramp(8, 8, 10, 1)), high(8, 8, ramp(8, 8, 20, 1));
  Tile d(tileOn(&low, 8, 8));
  setWindow(d.get(), 0, 0);
  d->GetWindowLevel()->SetWindowRaw(40, 40);
  Object small(canvas(8, 8, 'L', kCanary));
  region = RECT{0, 0, 8, 8};
  ASSERT_EQ(d->Render(small.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_EQ(pixelAt(small.get(), 0, 0), 0u);
  d->SetFrame(&high);
  region = RECT{0, 0, 8, 8};
  ASSERT_EQ(d->Render(small.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_EQ(pixelAt(small.get(), 0, 0), 0u);
  EXPECT_EQ(pixelAt(small.get(), 7, 7), 0xFFFFFFu);
}

TEST_F(RenderCache, TurnedColourFramesEqualUncachedOnes) {
  std::mt19937 rng(45);
  std::vector<int32_t> rgb(23 * 17);
  for (int32_t &v : rgb) v = int32_t(rng() & 0xFFFFFF);
  IrcFrame f(23, 17, rgb, 'L');
  f.photometric = 4;  // RGB
  Tile on = tileFor(&f), off = tileFor(&f);
  Object kept(canvas(56, 44, 'L', 0));
  CMMrenderContext context;
  int32_t drawn = 0;
  for (int step = 0; step < 200; ++step) {
    const int32_t r = int32_t(rng() % 1000);
    for (CIrc *t : {on.get(), off.get()}) {
      t->SetZoom(0.4f + float(r % 37) / 10.0f);
      t->SetPanCenter(r % 40 - 5, (r / 40) % 40 - 5);
      t->SetOrientation(r % 8);
    }
    const int32_t x0 = int32_t(rng() % 8), y0 = int32_t(rng() % 8);
    const RECT region{x0, y0, x0 + 20 + int32_t(rng() % 36), y0 + 20 + int32_t(rng() % 24)};
    int32_t a = 0, b = 0;
    MMsetRenderBandBytes(rng() % 2 ? 1 : 0);
    // Every other step into the kept destination through the context.
    const bool layout = step % 2;
    const auto cached = renderAll(on.get(), 'L', true, 0, 0, region, &a,
                                  layout ? kept.get() : nullptr, layout ? &context : nullptr);
    MMsetRenderBandBytes(0);
    const auto plain = renderAll(off.get(), 'L', false, 0, 0, region, &b);
    ASSERT_EQ(a, b) << "step " << step;
    ASSERT_EQ(cached, plain) << "step " << step << " orientation " << r % 8 << " zoom "
                             << on->GetZoom();
    drawn += a == MM_RENDER_DRAWN;
  }
  EXPECT_GT(drawn, 100);
}

// A turned render is the unturned render turned, pixel for pixel: every
// orientation, bilinear and integer bilinear (whose fast kernel hands its
// rows straight to the turn), odd frame sizes at zoom 2, the zoomed image filling the
// tile so both renders show all of it; turned regions in one band and in
// bands of a few rows, into 32- and 8-bit destinations, 32-bit blocks
// through the widest block path and through SSE2.
TEST_F(RenderCache, TurnedRendersAreTheUnturnedRenderTurned) {
  struct Size {
    int32_t w, h, zoom;
  } sizes[] = {{37, 23, 2}, {19, 71, 2}, {33, 33, 2}};  // 142 rows: a full block and a rest
  // Zoom 3 is left out: there even a half turn differs from the unturned
  // render turned (the resampler's positions are not mirror-symmetric and
  // the turned tile picks its own).
  const int32_t modes[] = {GP_MODE_BILINEAR, GP_MODE_BILINEAR_INT};
  for (const Size &s : sizes) {
    std::mt19937 rng(uint32_t(s.w * 100 + s.h));
    std::uniform_int_distribution<int32_t> d(-2000, 2500);
    std::vector<int32_t> v(size_t(s.w) * s.h);
    for (int32_t &x : v) x = d(rng);
    IrcFrame frame(s.w, s.h, v, 's');
    const int32_t W = s.w * s.zoom, H = s.h * s.zoom;
    for (char type : {'L', 'C'}) {
      for (int32_t mode : modes) {
        Tile plain(tileOn(&frame, W, H));
        plain->SetZoom(float(s.zoom));
        plain->SetInterpolation(mode, 0);
        setWindow(plain.get(), 200.0f, 3000.0f);
        Object unturned(canvas(W, H, type, 0));
        RECT all{0, 0, W, H};
        ASSERT_EQ(plain->Render(unturned.get(), all, 0, 0, 0, 0), MM_RENDER_DRAWN);
        for (int32_t o = 1; o < 8; ++o) {
          for (const auto &[bandBytes, path] :
               {std::pair{0u, MMplacePath::Widest}, std::pair{1u, MMplacePath::Widest},
                std::pair{0u, MMplacePath::Sse2}, std::pair{1u, MMplacePath::Sse2}}) {
            if (type != 'L' && path != MMplacePath::Widest) continue;  // no 32-bit blocks
            const PlacePath forced(path);
            CImageOrientation turn;
            turn.Set(o);
            const bool swap = turn.IsTransposed();
            const int32_t tw = swap ? H : W, th = swap ? W : H;
            Tile turned(tileOn(&frame, tw, th));
            turned->SetZoom(float(s.zoom));
            turned->SetInterpolation(mode, 0);
            turned->SetOrientation(o);
            setWindow(turned.get(), 200.0f, 3000.0f);
            Object out(canvas(tw, th, type, 0));
            RECT region{0, 0, tw, th};
            MMsetRenderBandBytes(bandBytes);
            const int32_t st = turned->Render(out.get(), region, 0, 0, 0, 0);
            MMsetRenderBandBytes(0);
            ASSERT_EQ(st, MM_RENDER_DRAWN);
            CImageOrientation inverse = turned->GetOrientationState();
            inverse.Invert();
            int32_t wrong = 0;
            for (int32_t y = 0; y < th; ++y)
              for (int32_t x = 0; x < tw; ++x) {
                int32_t sx = x, sy = y;
                inverse.MapCoordinates(sx, sy, tw, th, true);
                wrong += pixelAt(out.get(), x, y) != pixelAt(unturned.get(), sx, sy);
              }
            EXPECT_EQ(wrong, 0) << s.w << "x" << s.h << " zoom " << s.zoom << " mode " << mode
                                << " orientation " << o << " type " << type << " bands "
                                << bandBytes << " SSE2 " << (path == MMplacePath::Sse2);
          }
        }
      }
    }
  }
}
