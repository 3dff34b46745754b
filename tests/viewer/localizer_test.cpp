// Localizer lines: plane intersections against a double-precision
// reference (edges cut by the other plane's signed distance), angles around
// the 20-degree limit, corners, pens and dashes as pixels, labels, the
// tile's localizer state and the coordinator's redraw set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "irc_fixture.h"
#include "platform-gdi/canvas.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

namespace {

using irctest::IrcFrame;

constexpr double kPi = 3.14159265358979323846;
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGrey = RGB(128, 128, 128);

struct V {
  double x, y, z;
};
V add(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V scale(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed product: for an axial plane, row (1, 0, 0) times column (0, 1, 0) gives the normal
// (0, 0, 1). Swapping the arguments flips the sign.
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A frame with geometry: origin, row and column directions; 100 x 100 mm.
struct Geo {
  // Row and column must be unit vectors, because the reference multiplies them by millimetres to
  // reach a point on the plane.
  V origin, row, column;
};

// The plane is given the address of the frame member, so the two must live together. The frame is
// declared first and is therefore destroyed last.
struct PlaneFrame {
  IrcFrame frame{100, 100, {}};
  CMMimagePlane plane;
  explicit PlaneFrame(const Geo &g) {
    // The column direction goes in before the row, the reverse of the order in Geo. Mixing them up
    // would turn the plane's normal round.
    auto *o =
        new CMMimageOrientation(MMvec3{float(g.column.x), float(g.column.y), float(g.column.z)},
                                MMvec3{float(g.row.x), float(g.row.y), float(g.row.z)});
    frame.SetOrientation(o);
    // Gives up the test's own reference; the frame keeps using the orientation after this.
    o->Release();
    frame.SetPosition(new MMvec3{float(g.origin.x), float(g.origin.y), float(g.origin.z)});
    plane.SetFrame(&frame);
    // 100 mm over 100 pixels makes one pixel one millimetre, so results in millimetres can be read
    // as pixel positions.
    plane.SetExtent(100, 100);
  }
};

// Where the other plane crosses the target rectangle's edges, in target
// plane millimetres (the reference).
std::vector<std::pair<double, double>> reference(const Geo &t, const Geo &o) {
  // The other plane counts as unbounded here: only its normal and one point on it are used, not
  // its 100 x 100 mm extent.
  const V n = cross(o.row, o.column);
  const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  auto at = [&](const double *c) {
    return add(t.origin, add(scale(t.row, c[0]), scale(t.column, c[1])));
  };
  // Signed distance of a target point from the other plane, negative on one side of it. The
  // normal's length need not be 1, since it cancels out in the ratio below.
  auto dist = [&](const double *c) { return dot(n, add(at(c), scale(o.origin, -1))); };
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < 4; ++i) {
    const double *a = corners[i], *b = corners[(i + 1) % 4];
    const double da = dist(a), db = dist(b);
    // An edge with both ends on one side has no crossing. Zero counts as the positive side, so a
    // line through a corner and into the image is found on just one of the two edges that meet
    // there. Equal distances would divide by zero below.
    if ((da < 0) == (db < 0) || da == db) continue;
    // Example, "axial on sagittal": the edge from (100, 0) to (100, 100) has distances -70 and 30,
    // so s = -70 / -100 = 0.7 and the crossing is (100, 70). The opposite edge gives 30 / 100 =
    // 0.3 and (0, 70).
    const double s = da / (da - db);
    out.push_back({a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Row along x and column along y, so the normal is +z and stored millimetres equal x and y.
Geo axialAt(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}}; }
// Turned about the image's vertical axis (y) by degrees, through (50, 0, 0).
Geo turned(double degrees) {
  // The normal becomes (-sin a, 0, cos a), which makes the given degrees the angle to an axial
  // plane. Against axialAt(0) the crossing is the line x = 50 whatever the angle.
  const double a = degrees * kPi / 180;
  return {{50, 0, 0}, {std::cos(a), 0, std::sin(a)}, {0, 1, 0}};
}

TEST(Localizer, IntersectionsMatchTheReference) {
  // The limit is on the angle between the planes: 20.1 degrees must give a line and 19.9 none,
  // although both would cross the image at x = 50. "oblique 25" is turned by 90 - 25 = 65 degrees
  // from the axial plane.
  struct Case {
    const char *what;
    Geo target, other;
    bool line;
  } cases[] = {
      {"axial on sagittal", {{30, 0, -50}, {0, 1, 0}, {0, 0, 1}}, axialAt(20), true},
      {"sagittal on axial", axialAt(0), {{30, -10, -10}, {0, 1, 0}, {0, 0, -1}}, true},
      {"coronal on axial", axialAt(0), {{-5, 40, 9}, {1, 0, 0}, {0, 0, -1}}, true},
      {"axial on coronal", {{0, 40, -50}, {1, 0, 0}, {0, 0, 1}}, axialAt(-12.5), true},
      {"oblique 25", axialAt(0), turned(90 - 25), true},
      {"oblique 45",
       {{10, 20, 30}, {0.6, 0.8, 0}, {0, 0, 1}},
       {{30, 40, 45}, {0.8, -0.6, 0}, {0, 0.6, 0.8}},
       true},
      {"25 degrees", axialAt(0), turned(25), true},
      {"20.1 degrees", axialAt(0), turned(20.1), true},
      {"19.9 degrees", axialAt(0), turned(19.9), false},
      {"15 degrees", axialAt(0), turned(15), false},
      {"parallel", axialAt(0), axialAt(10), false},
      {"missing the image", axialAt(0), {{300, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false},
  };
  for (const Case &c : cases) {
    PlaneFrame t(c.target), o(c.other);
    double x1, y1, x2, y2;
    const int32_t r = MMintersectPlanes(&t.plane, &o.plane, &x1, &y1, &x2, &y2);
    // The result is compared exactly, 1 for a line and 0 for none. The coordinates are looked at
    // only after a 1.
    ASSERT_EQ(r, c.line ? 1 : 0) << c.what;
    if (!r) continue;
    std::vector<std::pair<double, double>> got = {{x1, y1}, {x2, y2}};
    // Both lists are sorted, so it does not matter which end of the line is reported first.
    std::sort(got.begin(), got.end());
    auto want = reference(c.target, c.other);
    ASSERT_EQ(want.size(), 2u) << c.what;
    for (int i = 0; i < 2; ++i) {
      // Single-precision geometry: within a thousandth of a millimetre.
      EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << c.what;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << c.what;
    }
  }
}

TEST(Localizer, CornersAndDegeneratePlanes) {
  double x1, y1, x2, y2;
  PlaneFrame t(axialAt(0));
  // Through two opposite corners: drawn once each.
  PlaneFrame diagonal({{0, 0, 0}, {0.70710678, 0.70710678, 0}, {0, 0, 1}});
  ASSERT_EQ(MMintersectPlanes(&t.plane, &diagonal.plane, &x1, &y1, &x2, &y2), 1);
  // The distance to the diagonal plane is 0.707 (x - y), zero at (0, 0) and (100, 100). The ends
  // may come in either order, hence the minimum and maximum.
  EXPECT_NEAR(std::min(x1, x2), 0, 1e-3);
  EXPECT_NEAR(std::max(y1, y2), 100, 1e-3);
  // Touching one corner only: nothing.
  PlaneFrame corner({{0, 0, 0}, {0.70710678, -0.70710678, 0}, {0, 0, 1}});
  // This plane is x + y = 0 and meets the square at (0, 0) alone. The reference would list that
  // corner twice, once for each edge, so the expected result is written out as 0.
  EXPECT_EQ(MMintersectPlanes(&t.plane, &corner.plane, &x1, &y1, &x2, &y2), 0);
  // A zero normal, a plane without frame, orientation or position: nothing.
  PlaneFrame flat({{0, 0, 0}, {0, 1, 0}, {0, 1, 0}});
  // Row and column are the same vector, so their cross product is (0, 0, 0) and the plane has no
  // direction to measure from.
  EXPECT_EQ(MMintersectPlanes(&t.plane, &flat.plane, &x1, &y1, &x2, &y2), 0);
  CMMimagePlane empty;
  EXPECT_EQ(MMintersectPlanes(&t.plane, &empty, &x1, &y1, &x2, &y2), 0);
  IrcFrame bare(10, 10, {});
  CMMimagePlane noGeometry;
  noGeometry.SetFrame(&bare);
  // The incomplete plane is the first argument here and was the second above, so both positions
  // are covered.
  EXPECT_EQ(MMintersectPlanes(&noGeometry, &t.plane, &x1, &y1, &x2, &y2), 0);
}

// Stands in for the application: it answers the colour setting from a flag and logs redraw
// requests in order. A null entry in calls means that no view was left out of the redraw.
struct Host : CMMdisplayHost {
  bool workspace = false;
  std::vector<HWND> calls;
  bool GetWorkspaceColor() override { return workspace; }
  void InvalidateSeriesViews(HWND except) override { calls.push_back(except); }
};

// An axial target at z = 0 and a sagittal plane at x = 30. They cross in a vertical line, which on
// this tile is pixel column 30 from top to bottom.
struct LineOnTile {
  PlaneFrame target{axialAt(0)};
  PlaneFrame other{{{30, 0, -50}, {0, 1, 0}, {0, 0, 1}}};
  CIrc *tile;
  LineOnTile() { tile = irctest::tileOn(&target.frame, 100, 100); }
  // The tile shows target.frame, so it is released here, before the members are destroyed.
  ~LineOnTile() { tile->Release(); }
  // One pixel per millimetre and a clip as large as the tile. Tests change single fields of the
  // returned copy before drawing.
  MMlocalizerLine line(HDC dc, int32_t kind, int32_t size) {
    MMlocalizerLine l;
    l.dc = dc;
    l.tile = tile;
    l.clip = RECT{0, 0, 100, 100};
    l.kind = kind;
    l.width = l.height = 100;
    l.columnSpacing = l.rowSpacing = 1.0f;
    l.target = &target.plane;
    l.other = &other.plane;
    l.sizeA = l.sizeB = size;
    return l;
  }
};

TEST(Localizer, PensAndDashes) {
  DWORD d[2];
  // The second number scales the pattern: kind 1 goes from 6 on, 6 off at n = 1 to 18 on, 18 off
  // at n = 3. A gap of 0 leaves no break in the line.
  struct Case {
    int32_t kind, n;
    DWORD dash, gap;
  } cases[] = {{1, 1, 6, 6}, {1, 3, 18, 18}, {2, 2, 6, 6}, {3, 1, 1, 1}, {7, 2, 2, 0}};
  for (const Case &c : cases) {
    MMlocalizerDashes(c.kind, c.n, d);
    EXPECT_EQ(d[0], c.dash);
    EXPECT_EQ(d[1], c.gap);
  }
  Host host;
  MMsetDisplayHost(&host);
  LineOnTile s;
  {
    // A current line is solid red; 4096-pixel screens give 3-pixel pens.
    Canvas canvas(100, 100, kGrey);
    MMdrawLocalizerLine(s.line(canvas.dc(), MM_LOCALIZER_CURRENT, 4096));
    for (int x : {30, 31, 32}) EXPECT_EQ(canvas.at(x, 50), kRed) << x;
    EXPECT_EQ(canvas.at(27, 50), kGrey);
    EXPECT_EQ(canvas.at(35, 50), kGrey);
  }
  {
    // With "WorkspaceColor": white dashes and black gaps of 6 pixels.
    host.workspace = true;
    Canvas canvas(100, 100, kGrey);
    MMdrawLocalizerLine(s.line(canvas.dc(), MM_LOCALIZER_CURRENT, 1280));
    // Reads 24 pixels down the line, two full periods of 12. A pixel of another colour shows as
    // '?', and the string also pins the start of the pattern to a full dash at the top.
    std::string column;
    for (int y = 0; y < 24; ++y)
      column += canvas.at(30, y) == kWhite ? 'w' : canvas.at(30, y) == kBlack ? 'k' : '?';
    EXPECT_EQ(column, "wwwwwwkkkkkkwwwwwwkkkkkk");
    host.workspace = false;
  }
  {
    // The clip rectangle bounds the drawing; the DC's clip is restored.
    Canvas canvas(100, 100, kGrey);
    MMlocalizerLine l = s.line(canvas.dc(), MM_LOCALIZER_BOUND, 1280);
    // The line still runs over the whole height, but drawing may touch only rows 0 to 39: row 20
    // must change and row 60 must not.
    l.clip = RECT{0, 0, 100, 40};
    MMdrawLocalizerLine(l);
    EXPECT_EQ(canvas.at(30, 60), kGrey);
    EXPECT_NE(canvas.at(30, 20), kGrey);
    RECT box;
    // A clip left behind would give a bottom of 40 instead of the canvas height.
    GetClipBox(canvas.dc(), &box);
    EXPECT_EQ(box.bottom, 100);
  }
  {
    // A steep line's label: 2 pixels right of where it meets the clip's
    // bottom, just above it.
    Canvas canvas(100, 100, kGrey);
    MMlocalizerLine l = s.line(canvas.dc(), MM_LOCALIZER_CURRENT, 1280);
    l.label = 1;
    s.other.plane.SetFrameNumber(7);
    // Starts outside the canvas, so an anchor that is never written fails the checks: x must
    // become 30 + 2 = 32.
    POINT anchor{-1, -1};
    MMdrawLocalizerLine(l, &anchor);
    EXPECT_EQ(anchor.x, 32);
    EXPECT_LT(anchor.y, 100);
    EXPECT_GT(anchor.y, 80);
  }
  // The host is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  MMsetDisplayHost(nullptr);
}

TEST(Localizer, TileStateAndInsetRatio) {
  LineOnTile s;
  IrcFrame scoutFrame(200, 100, {});
  CIrc *scout = irctest::tileOn(&scoutFrame, 200, 100);
  float x = 0, y = 0;
  // Without a source and settings the inset keeps the full size, a ratio of 1 both ways.
  s.tile->GetLocalizerInsetRatio(x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
  s.tile->SetLocalizerSource(scout);
  CMMlocalizerSettings settings;
  settings.m_visible = 1;
  settings.m_showBounds = 1;
  s.tile->SetLocalizerSettings(&settings);
  ASSERT_NE(s.tile->GetLocalizerState(), nullptr);
  EXPECT_NE(s.tile->GetLocalizerState()->GetSettings(), &settings);  // a clone
  s.tile->GetLocalizerInsetRatio(x, y);
  EXPECT_EQ(x, 1.0f);
  // The scout is 200 x 100, so the longer side keeps 1 and the height becomes 100 / 200 = 0.5.
  EXPECT_FLOAT_EQ(y, 0.5f);
  s.tile->UpdateLocalizer(s.tile, s.tile);
  ASSERT_NE(s.tile->GetLocalizerState()->m_first, nullptr);
  EXPECT_EQ(s.tile->GetLocalizerState()->m_first->GetFrame(), &s.target.frame);
  // A copy of the tile clones the state.
  CIrcCopyOptions options;
  CIrc *copy = s.tile->Clone(nullptr, 0, options);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetLocalizerState(), nullptr);
  EXPECT_NE(copy->GetLocalizerState(), s.tile->GetLocalizerState());
  copy->Release();
  // Another text configuration releases the state.
  auto *pair = new CMMtextInfoConfigPair;
  pair->SetName("Mine");
  MMgetTextInfoConfigs()->Add(pair);
  s.tile->SelectTextInfoConfig("Mine");
  EXPECT_EQ(s.tile->GetLocalizerState(), nullptr);
  // The configurations are global; freeing them keeps "Mine" out of later tests.
  MMfreeTextInfoConfigs();
  // The tile in s outlives scoutFrame, as locals are destroyed in reverse order. It is therefore
  // detached from the scout, and the scout released, while that frame still exists.
  s.tile->SetLocalizerSource(nullptr);
  scout->Release();
}

TEST(Localizer, CoordinatorRedrawSet) {
  Host host;
  MMsetDisplayHost(&host);
  LineOnTile s;
  // Made-up handles: the test only compares them and never opens a window.
  HWND a = reinterpret_cast<HWND>(0x10), b = reinterpret_cast<HWND>(0x20);
  {
    // In a block of its own, so the manager is gone before the host is taken away.
    CMMlocalizerManager m;
    EXPECT_EQ(m.GetCurrentPlane(), nullptr);
    m.SetCurrentPlane(s.tile, a, true);
    m.SetCurrentPlane(s.tile, a, true);  // same view: every other view
    m.SetCurrentPlane(s.tile, b, false);
    m.SetCurrentPlane(nullptr, a, true);
    // The three calls with true log one entry each; the call for b with false logs nothing. A null
    // tile clears the current plane but still asks for a redraw.
    EXPECT_EQ(host.calls, (std::vector<HWND>{nullptr, a, nullptr}));
    EXPECT_EQ(m.GetCurrentPlane(), nullptr);
    host.calls.clear();
    m.SetFirstPlane(s.tile, a);  // no redraw
    EXPECT_TRUE(host.calls.empty());
    EXPECT_NE(m.GetFirstPlane(), nullptr);
    m.AddPlane(s.tile, a, true);
    m.AddPlane(s.tile, a, true);
    m.AddPlane(nullptr, b, false);
    EXPECT_EQ(m.GetPlaneCount(), 3);
    // GetNextPlane moves pos on and makes it negative after the last slot. A null result does not
    // end the walk: the slot added without a tile counts among the three planes but yields no
    // plane.
    int pos = 0, frames = 0;
    do frames += m.GetNextPlane(pos) != nullptr;
    while (pos >= 0);
    EXPECT_EQ(frames, 2);
    m.ClearPlanes(true);
    EXPECT_EQ(m.GetPlaneCount(), 0);
    // The two additions with true leave out their own view a, while clearing redraws every view.
    EXPECT_EQ(host.calls, (std::vector<HWND>{a, a, nullptr}));
  }
  MMsetDisplayHost(nullptr);
}

}  // namespace
