// Pixel values around a point and area statistics through a played view:
// the window's edge cases, rescale, colour, orientation, SUV, the CT sample
// against pydicom's values, the dialog under a dragged point, and the area
// command with its label.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/GRrect.h"
#include "platform/win/display/display.h"
#include "support/golden.h"
#include "import/import_util.h"
#include "irc_fixture.h"
#include "measure_fixture.h"
#include "node_file.h"
#include "series_fakes.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/interact/MMpixelInfo.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMlutTable.h"
#include "platform/win/user/msgbox.h"

namespace {

using irctest::IrcFrame;
using measuretest::View;

constexpr char kNo[] = "---";
using Cells = std::vector<std::string>;

// A frame whose pixel size is given, calibrated.
class SpacedFrame : public IrcFrame {
 public:
  using IrcFrame::IrcFrame;
  float GetSpacingX() override { return sizeX; }
  float GetSpacingY() override { return sizeY; }
  int32_t HasCalibratedSpacing() override { return 1; }
  float sizeX = 0.5f, sizeY = 0.5f;
};

// A PET series of a 70 kg patient: the SUV factor is 70 000 / dose.
class PetImage : public viewertest::FakeSeriesImage {
 public:
  PetImage() {
    auto *extra = new CMMextraImageInfosPET;
    extra->SetFloat(MM_EXTRA_TOTAL_DOSE, kDose);
    extra->SetInt(MM_EXTRA_HALF_LIFE, 0);
    extra->SetInt(MM_EXTRA_ELAPSED_SECONDS, 0);
    SetExtraInfos(extra);
    extra->Release();
  }
  double GetPatientWeight() override { return weight; }
  static constexpr float kDose = 350000000.0f;
  double weight = 70;
};

// pydicom's CT_small.dcm: the rescaled values of the 3 x 3 pixels around
// five points, row by row ("---" outside), from
//   d = pydicom.dcmread(pydicom.data.get_testdata_file("CT_small.dcm"))
//   "%.4g" % (d.pixel_array[y, x] * d.RescaleSlope + d.RescaleIntercept)
struct CtPoint {
  int x, y;
  const char *cells[9];
};
const CtPoint kCtPoints[] = {
    {0, 0, {kNo, kNo, kNo, kNo, "-849", "-844", kNo, "-838", "-841"}},
    {64, 64, {"819", "658", "604", "999", "904", "840", "964", "926", "896"}},
    {127, 127, {"-99", "-119", kNo, "-120", "-115", kNo, kNo, kNo, kNo}},
    {5, 120, {"-116", "-104", "-100", "-98", "-84", "-70", "-83", "-89", "-100"}},
    {100, 3, {"175", "170", "170", "170", "160", "168", "169", "157", "149"}},
};
const char kCtSample[] = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";

// The CT sample read through its image node.
struct CtFile {
  CMMimageNode *node = new CMMimageNode;
  DBobject *record;
  viewertest::FakeSeriesImage *image = new viewertest::FakeSeriesImage;
  CQyOriginalFrame *frame = nullptr;
  CtFile() : record(nodetest::importIntoNode(kCtSample, node)) {
    if (!record || record->objectType != DB_Image) return;
    bool started = false;
    if (node->LoadPixels(&started, MM_LOAD_NORMAL) != 1) return;
    frame = new CQyOriginalFrame(image, node, 0);
    image->AddTail(frame);
    frame->BuildModalityLut();
  }
  ~CtFile() {
    image->Release();
    node->Release();
    if (record && record->objectType == DB_Image)
      importtest::releaseImageChain(static_cast<imageOB *>(record));
  }
};

class PixelInfo : public measuretest::MeasureTest {
 protected:
  void TearDown() override {
    MeasureTest::TearDown();
    EXPECT_EQ(CMMmeasurePoint::GetAttachedCount(), 0);
    EXPECT_EQ(CMMmeasurePoint::GetDialog(), nullptr);
    frames.clear();
    for (CMMimage *image : images) image->Release();
    ct.reset();
  }

  // A view whose shapes live in a w x h image, shown 1:1.
  View &view(int w, int h) {
    View &v = newView();
    v.mgr->SetOwner(&v.wnd, w, h);
    return v;
  }
  static void lutOption(CIrc *tile, int32_t option) {
    tile->EnsureDisplaySettings();
    tile->InitLuts();
    tile->SetLutOption(option);
  }
  IrcFrame *frame(int w, int h, std::vector<int32_t> values, char type = 'S',
                  CMMlistFrame *owner = nullptr) {
    if (owner) {
      auto *f = new IrcFrame(w, h, std::move(values), type, owner);
      owner->AddTail(f);
      return f;
    }
    frames.emplace_back(new IrcFrame(w, h, std::move(values), type));
    return frames.back().get();
  }
  static void rescale(CMMframe *f, float slope, float intercept) {
    auto *lut = new CMMmodalityLut;
    lut->SetRescale(slope, intercept);
    f->SetModalityLut(lut);
    lut->Release();
  }
  // A point measurement on the tile at p.
  CMMmeasurePoint *point(View &v, CIrc *tile, GRpoint p, CGRcore **shape = nullptr) {
    auto *m = new CMMmeasurePoint(tile);
    CGRcore *s = makeMeasured(v, tile, GRshapePoint, {p}, m);
    if (shape) *shape = s;
    return m;
  }
  static Cells shown() {
    Cells cells;
    CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
    for (int i = 0; d && i < kMMpixelCells; ++i) {
      char text[64] = "";
      ::GetDlgItemTextA(d->GetSafeHwnd(), IDC_MM_PIXEL_CELL0 + 2 * i, text, sizeof text);
      cells.push_back(text);
    }
    return cells;
  }
  static std::string title() {
    CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
    char text[128] = "";
    if (d && d->m_pFrame) ::GetWindowTextA(d->m_pFrame->GetSafeHwnd(), text, sizeof text);
    return text;
  }
  static std::string meanShown() {
    CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
    char text[64] = "";
    if (d) ::GetDlgItemTextA(d->GetSafeHwnd(), IDC_MM_PIXEL_MEAN, text, sizeof text);
    return text;
  }

  std::vector<std::unique_ptr<IrcFrame>> frames;
  std::vector<CMMimage *> images;
  std::unique_ptr<CtFile> ct;
};

// Stored values 100 + x + 10 y on a 5 x 4 frame.
std::vector<int32_t> grid5x4() {
  std::vector<int32_t> v;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) v.push_back(100 + x + 10 * y);
  return v;
}

TEST_F(PixelInfo, WindowEdgeCases) {
  struct Case {
    const char *name;
    GRpoint at;
    int orientation;
    Cells cells;  // as displayed, row by row
    std::string mean;
  };
  const Case cases[] = {
      {"first row and column",
       {0.3, 0.7},
       0,
       {kNo, kNo, kNo, kNo, "100", "101", kNo, "110", "111"},
       "105.5"},
      {"inside",
       {2.5, 1.5},
       0,
       {"101", "102", "103", "111", "112", "113", "121", "122", "123"},
       "112"},
      {"last row and column",
       {4.9, 3.2},
       0,
       {"123", "124", kNo, "133", "134", kNo, kNo, kNo, kNo},
       "128.5"},
      // The image turned 90 degrees clockwise: its first column is the top row.
      {"rotated",
       {2.5, 1.5},
       3,
       {"121", "111", "101", "122", "112", "102", "123", "113", "103"},
       "112"},
      // The shape's image is larger than the pixels: cells beyond are empty.
      {"beyond the pixels",
       {5.5, 2.5},
       0,
       {"114", kNo, kNo, "124", kNo, kNo, "134", kNo, kNo},
       "124"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    View &v = view(8, 6);
    CIrc *tile = show(v, frame(5, 4, grid5x4()), RECT{0, 0, 8, 6});
    CGRframe *f = v.mgr->GetFrame(keyOf(tile));
    ASSERT_NE(f, nullptr);
    f->m_orientation = c.orientation;
    v.mgr->m_active = f;
    CGRcore *shape = nullptr;
    CMMmeasurePoint *m = point(v, tile, c.at, &shape);
    EXPECT_EQ(shown(), c.cells);
    EXPECT_EQ(meanShown(), c.mean);
    MMpixelValues values;
    ASSERT_TRUE(m->ComputePixelValues(values));
    EXPECT_EQ(values.colour, 0);
    EXPECT_EQ(textOf(m->GetLabel()), c.cells[kMMpixelCentreCell]);
    v.mgr->RemoveAllShapes(nullptr);
  }
}

TEST_F(PixelInfo, RescaleAndTypes) {
  // A slope of 2 and an intercept of -1000 show 1000 for a stored 1000.
  View &v = view(3, 3);
  IrcFrame *ct = frame(3, 3, {0, 0, 0, 0, 1000, 0, 0, 0, 0}, 's');
  rescale(ct, 2, -1000);
  CIrc *tile = show(v, ct, RECT{0, 0, 3, 3});
  lutOption(tile, 1);
  CMMmeasurePoint *m = point(v, tile, {1.5, 1.5});
  EXPECT_EQ(shown(), (Cells{"-1000", "-1000", "-1000", "-1000", "1000", "-1000", "-1000", "-1000",
                            "-1000"}));
  EXPECT_EQ(textOf(m->GetLabel()), "1000 (HU)");
  EXPECT_EQ(title(), "Pixel values (HU) (1,1)");
  // A mean that does not end (-7000 / 9) is rounded as the cells are, not
  // given in fifteen digits that the field clips.
  EXPECT_EQ(meanShown(), "-777.8");

  // A negative slope of signed 8-bit values; slope 0 is the identity.
  IrcFrame *bytes = frame(3, 3, {-128, 127, 0, 1, 2, 3, 4, 5, 6}, 'c');
  rescale(bytes, -0.5, 10);
  CIrc *tile2 = show(v, bytes, RECT{0, 0, 3, 3});
  CMMmeasurePoint *m2 = point(v, tile2, {1, 1});
  EXPECT_EQ(shown(), (Cells{"74", "-53.5", "10", "9.5", "9", "8.5", "8", "7.5", "7"}));
  rescale(bytes, 0, 10);
  MMpixelValues values;
  ASSERT_TRUE(m2->ComputePixelValues(values));
  EXPECT_EQ(values.cells[0], "-128");
  EXPECT_DOUBLE_EQ(values.mean, (-128 + 127 + 0 + 1 + 2 + 3 + 4 + 5 + 6) / 9.0);

  // A table rescale has no values: the dialog is cleared, the label kept.
  auto *table = new CMMmodalityLut;
  const uint16_t entries[] = {1, 2, 3};
  ASSERT_TRUE(table->SetTable(3, 0, entries, 0, 2, 's'));
  bytes->SetModalityLut(table);
  table->Release();
  const std::string before = textOf(m2->GetLabel());
  m2->GetShape()->Notify(GReventGeometry);
  EXPECT_EQ(shown(), Cells(9, kNo));
  EXPECT_EQ(textOf(m2->GetLabel()), before);
  EXPECT_FALSE(m2->ComputePixelValues(values));
}

TEST_F(PixelInfo, ColourCells) {
  View &v = view(3, 3);
  std::vector<int32_t> rgb(9, 0x404040);
  rgb[5] = 0x102030;
  CIrc *tile = show(v, frame(3, 3, rgb, 'L'), RECT{0, 0, 3, 3});
  CMMmeasurePoint *m = point(v, tile, {1, 1});
  EXPECT_EQ(shown(), (Cells{"64", "64", "64", "64", "64", "(16,32,48)", "64", "64", "64"}));
  CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsColourLayout());
  EXPECT_EQ(d->m_mean, 0);
  RECT r{};
  ::GetClientRect(d->GetSafeHwnd(), &r);
  EXPECT_EQ(r.right, 3 * 84 + 12);
  EXPECT_EQ(r.bottom, 74);
  // A grey point lays the dialog out for grey values again.
  CIrc *grey = show(v, frame(3, 3, {}), RECT{0, 0, 3, 3});
  point(v, grey, {1, 1});
  EXPECT_FALSE(d->IsColourLayout());
  ::GetClientRect(d->GetSafeHwnd(), &r);
  EXPECT_EQ(r.right, 3 * 48 + 12);
  EXPECT_EQ(r.bottom, 98);
  (void)m;
}

TEST_F(PixelInfo, SuvOfAPetSeries) {
  auto *pet = new PetImage;
  images.push_back(pet);
  IrcFrame *f = frame(4, 4, std::vector<int32_t>(16, 500), 's', pet);
  rescale(f, 2, -100);
  View &v = view(4, 4);
  CIrc *tile = show(v, f, RECT{0, 0, 4, 4});
  const double scale = 70 * 1000.0 / PetImage::kDose;
  lutOption(tile, MM_UNIT_SUV_BW);
  CMMmeasurePoint *m = point(v, tile, {1.5, 1.5});
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.4g", (2 * 500 - 100) * scale);
  EXPECT_EQ(shown()[4], expected);
  EXPECT_EQ(textOf(m->GetLabel()), std::string(expected) + " (SUVbw)");
  EXPECT_EQ(title(), "Pixel values (SUVbw) (1,1)");

  // Statistics in SUV: the intercept is scaled with the slope.
  CMMmeasureArea *area = new CMMmeasureArea(tile);
  makeMeasured(v, tile, GRshapeRect, {{0, 0}, {4, 4}}, area);
  area->ComputeStatisticsText();
  // An SUV scale is off every decimal step: its values take the most decimals.
  char most[32];
  std::snprintf(most, sizeof most, "%.*f", int(kMMstatisticsMostDecimals), (2 * 500 - 100) * scale);
  EXPECT_EQ(area->GetText(),
            std::string("Max: ") + most + " (SUVbw)\nMean: " + most + " (SUVbw)\nArea: 16 px");

  // No weight, no SUV: nothing shown.
  pet->weight = 0;
  m->GetShape()->Notify(GReventGeometry);
  EXPECT_EQ(shown(), Cells(9, kNo));
  area->ComputeStatisticsText();
  EXPECT_EQ(area->GetText(), "Max: --- (SUVbw)\nMean: --- (SUVbw)\nArea: ---");

  // Option 7 has no unit.
  lutOption(tile, 7);
  m->GetShape()->Notify(GReventGeometry);
  EXPECT_EQ(shown()[4], "900");
  EXPECT_EQ(title(), "Pixel values (1,1)");
}

TEST_F(PixelInfo, CtSampleEqualsPydicom) {
  ct = std::make_unique<CtFile>();
  if (!ct->frame) GTEST_SKIP() << "pydicom's CT sample is not installed";
  View &v = view(128, 128);
  CIrc *tile = show(v, ct->frame, RECT{0, 0, 128, 128});
  for (const CtPoint &p : kCtPoints) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    CMMmeasurePoint *m = point(v, tile, {p.x + 0.5, p.y + 0.5});
    EXPECT_EQ(shown(), Cells(std::begin(p.cells), std::end(p.cells)));
    EXPECT_EQ(textOf(m->GetLabel()), p.cells[kMMpixelCentreCell]);
  }
  // The statistics of columns 10..59 and rows 20..69, from numpy over
  // pydicom's rescaled array (sample deviation, ddof 1).
  auto square = std::make_unique<CGRcoreRect>();
  square->m_points[0] = {10, 20};
  square->m_points[1] = {60, 70};
  double a = 0, b = 0;
  ASSERT_TRUE(MMreadRescale(ct->frame, 0, a, b));
  MMregionStatistics s;
  ASSERT_EQ(MMcomputeRegionStatistics(square.get(), ct->frame->GetPixelImage(), a, b, &s), 1);
  ct->frame->FreePixelImage();
  EXPECT_EQ(s.count, 2500u);
  EXPECT_EQ(s.minimum, -861);
  EXPECT_EQ(s.maximum, 1129);
  EXPECT_NEAR(s.mean, -50.010800000000003, 1e-9 * 50);
  EXPECT_NEAR(s.standardDeviation, 471.56181238573612, 1e-9 * 471);
}

// The point is dragged over the CT tile: each step shows the values under
// it; deleting the last point closes the dialog, whose place is kept.
TEST_F(PixelInfo, DraggedPointAndTheDialogsPlace) {
  ct = std::make_unique<CtFile>();
  if (!ct->frame) GTEST_SKIP() << "pydicom's CT sample is not installed";
  View &v = view(128, 128);
  CIrc *tile = show(v, ct->frame, RECT{0, 0, 128, 128});
  auto *m = new CMMmeasurePoint(tile);
  CGRcore *shape = draw(v, GRshapePoint, m, {20, 30}, {20, 30});
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(CMMmeasurePoint::GetDialog(), nullptr);
  GPobject *pixels = ct->frame->GetPixelImage();
  ASSERT_NE(pixels, nullptr);
  std::vector<int16_t> stored(static_cast<int16_t *>(GPgetData(pixels)),
                              static_cast<int16_t *>(GPgetData(pixels)) + 128 * 128);
  ct->frame->FreePixelImage();
  auto value = [&](int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", stored[size_t(y) * 128 + x] - 1024.0);
    return std::string(text);
  };
  // Grab it and drag it in steps.
  GRpoint start = pointOf(shape, 0);
  down(v, int(start.x), int(start.y));
  for (int step = 1; step <= 6; ++step) {
    const int x = int(start.x) + 7 * step, y = int(start.y) + 5 * step;
    move(v, x, y);
    const GRpoint at = pointOf(shape, 0);
    const int px = int(at.x), py = int(at.y);
    EXPECT_NE(px, int(start.x));
    EXPECT_EQ(title(), "Pixel values (" + std::to_string(px) + "," + std::to_string(py) + ")");
    EXPECT_EQ(shown()[4], value(px, py)) << "step " << step;
    EXPECT_EQ(shown()[0], value(px - 1, py - 1)) << "step " << step;
  }
  up(v, int(start.x) + 42, int(start.y) + 30);

  // The dialog is moved, then the point deleted.
  CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
  ::SetWindowPos(d->m_pFrame->GetSafeHwnd(), nullptr, 250, 180, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  v.mgr->RemoveShape(shape);
  EXPECT_EQ(CMMmeasurePoint::GetAttachedCount(), 0);
  EXPECT_EQ(CMMmeasurePoint::GetDialog(), nullptr);
  POINT kept{};
  ASSERT_TRUE(CMMmeasurePoint::GetRememberedPosition(kept));
  EXPECT_EQ(kept.x, 250);
  EXPECT_EQ(kept.y, 180);
  // The next point's dialog opens there.
  point(v, tile, {10, 10});
  RECT r{};
  ::GetWindowRect(CMMmeasurePoint::GetDialog()->m_pFrame->GetSafeHwnd(), &r);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 180);
}

// Frames without pixels or with packed colour: nothing to show, no crash.
TEST_F(PixelInfo, NoPixelsNoStatistics) {
  View &v = view(6, 6);
  IrcFrame *empty = frame(6, 6, {});
  empty->noPixels = true;
  CIrc *tile = show(v, empty, RECT{0, 0, 6, 6});
  CMMmeasurePoint *m = point(v, tile, {2, 2});
  EXPECT_EQ(shown(), Cells(9, kNo));
  MMpixelValues values;
  EXPECT_FALSE(m->ComputePixelValues(values));
  auto *area = new CMMmeasureArea(tile);
  makeMeasured(v, tile, GRshapeEllipse, {{1, 1}, {5, 5}}, area);
  area->ComputeStatisticsText();
  EXPECT_EQ(area->GetText(), "Max: ---\nMean: ---\nArea: ---");
  CIrc *colour = show(v, frame(6, 6, std::vector<int32_t>(36, 0x203040), 'L'), RECT{0, 0, 6, 6});
  auto *area2 = new CMMmeasureArea(colour);
  makeMeasured(v, colour, GRshapeRect, {{1, 1}, {5, 5}}, area2);
  area2->ComputeStatisticsText();
  EXPECT_EQ(area2->GetText(), "Max: ---\nMean: ---\nArea: ---");
}

// Random gestures over points and areas: the shared dialog lives exactly
// while points do, and nothing leaks or crashes.
TEST_F(PixelInfo, RandomGestures) {
  View &v = view(64, 48);
  std::vector<int32_t> values(64 * 48);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i * 7919 % 4096) - 1024;
  IrcFrame *f = frame(64, 48, values, 's');
  rescale(f, 1, -1024);
  CIrc *tile = show(v, f, RECT{0, 0, 64, 48});
  std::mt19937 random(11);
  auto any = [&](int n) { return int(random() % uint32_t(n)); };
  for (int i = 0; i < 100; ++i) {
    switch (any(5)) {
      case 0:
        point(v, tile, {double(any(64)), double(any(48))});
        break;
      case 1: {
        auto *area = new CMMmeasureArea(tile);
        const double x = any(50), y = any(36);
        makeMeasured(v, tile, any(2) ? GRshapeRect : GRshapeEllipse,
                     {{x, y}, {x + 1 + any(14), y + 1 + any(12)}}, area);
        break;
      }
      case 2: {
        const int x = any(64), y = any(48);
        down(v, x, y);
        move(v, x + any(9) - 4, y + any(9) - 4);
        up(v, x + any(9) - 4, y + any(9) - 4);
        break;
      }
      case 3: {
        std::vector<CGRcore *> all = shapes(v);
        if (!all.empty()) v.mgr->RemoveShape(all[size_t(any(int(all.size())))]);
        break;
      }
      default:
        v.mgr->NotifyAllShapes(GReventCalibration);
        break;
    }
    int points = 0;
    for (CGRcore *s : shapes(v))
      if (s->GetObserver() && s->GetObserver()->MeasureKind() == MM_MEASURE_POINT &&
          s->GetType() == GRshapePoint)
        ++points;
    ASSERT_EQ(CMMmeasurePoint::GetAttachedCount(), points) << "step " << i;
    ASSERT_EQ(CMMmeasurePoint::GetDialog() != nullptr, points > 0) << "step " << i;
  }
}

// Deselection clears nothing; selecting again shows a dialog the user closed.
TEST_F(PixelInfo, SelectionCodes) {
  View &v = view(5, 4);
  CIrc *tile = show(v, frame(5, 4, grid5x4()), RECT{0, 0, 5, 4});
  CGRcore *shape = nullptr;
  point(v, tile, {2.5, 1.5}, &shape);
  const Cells values = shown();
  ASSERT_EQ(values[4], "112");
  shape->Notify(GReventDeselected);
  EXPECT_EQ(shown(), values);
  CMMpixelInfoDlg *d = CMMmeasurePoint::GetDialog();
  HWND outer = d->m_pFrame->GetSafeHwnd();
  ::SendMessage(outer, WM_CLOSE, 0, 0);
  harness::pump();
  EXPECT_FALSE(::IsWindow(outer) && ::IsWindowVisible(outer));
  for (int code : {GReventSelected, GReventReselected}) {
    shape->Notify(code);
    d = CMMmeasurePoint::GetDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(::IsWindowVisible(d->m_pFrame->GetSafeHwnd())) << code;
    // A moved point fills it again.
    shape->Notify(GReventMoved);
    EXPECT_EQ(shown(), values) << code;
    ::ShowWindow(d->m_pFrame->GetSafeHwnd(), SW_HIDE);
  }
}

// The picture: a point with its value, an ellipse with its statistics and
// the dialog of the point's nine values.
TEST_F(PixelInfo, PictureOfTheDialogAndLabels) {
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  DISPLAY_CONFIG c = saved;
  c.width = 440;
  c.height = 340;
  c.workArea = RECT{0, 0, 440, 340};
  ASSERT_TRUE(DisplayConfigure(&c));
  View &v = view(400, 300);
  std::vector<int32_t> values(400 * 300);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i % 400 + i / 400);
  IrcFrame *f = frame(400, 300, values, 's');
  rescale(f, 1, -1024);
  CIrc *tile = show(v, f, RECT{0, 0, 400, 300});
  lutOption(tile, 1);
  point(v, tile, {60.5, 50.5});
  auto *area = new CMMmeasureArea(tile);
  makeMeasured(v, tile, GRshapeEllipse, {{150, 40}, {330, 150}}, area);
  area->GetShape()->Notify(GReventMoveEnded);
  ::SetWindowPos(CMMmeasurePoint::GetDialog()->m_pFrame->m_hWnd, nullptr, 30, 170, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND w : {shell.main, v.hwnd, CMMmeasurePoint::GetDialog()->m_pFrame->m_hWnd})
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  harness::pump();
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                            std::string(QY_TEST_DATA) + "/viewer/pixel_values.png",
                            "pixel_values.png");
  DisplayConfigure(&saved);
}

// --- area ----------------------------------------------------------------------------

TEST_F(PixelInfo, AreaCommandAndLabel) {
  View &v = view(100, 100);
  auto *f = new SpacedFrame(100, 100, irctest::ramp(100, 100, 0));
  frames.emplace_back(f);
  CIrc *tile = show(v, f, RECT{0, 0, 100, 100});
  // Nothing selected: a beep.
  UserScriptBeep();
  EXPECT_FALSE(MMstartAreaMeasurement(v.mgr, tile, &v.wnd));
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  // A 40 x 40 square drawn with the mouse, selected after drawing.
  v.mgr->SelectTool(GRshapeRect, FALSE);
  down(v, 10, 20);
  move(v, 30, 40);
  move(v, 50, 60);
  up(v, 50, 60);
  ASSERT_EQ(v.mgr->GetSelectionCount(), 1);
  ASSERT_TRUE(MMstartAreaMeasurement(v.mgr, tile, &v.wnd));
  CObList selected;
  v.mgr->GetSelectedShapes(selected);
  auto *shape = static_cast<CGRcore *>(selected.GetHead());
  auto *area = dynamic_cast<CMMmeasureArea *>(shape->GetObserver());
  ASSERT_NE(area, nullptr);
  // Values x + 100 y over x 10..49, y 20..59; 1600 pixels of 0.25 mm2.
  const std::string first = "Max: 5949\nMean: 3979.5\nArea: 400.0 mm\xC2\xB2";
  EXPECT_EQ(textOf(area->GetLabel()), first);
  // Once measured, the shape cannot be measured again.
  UserScriptBeep();
  EXPECT_FALSE(MMstartAreaMeasurement(v.mgr, tile, &v.wnd));
  EXPECT_EQ(UserTakePrompts().size(), 1u);

  // Dragged by one row: the label follows and, at the end, is recomputed.
  down(v, 10, 30);
  move(v, 10, 31);
  EXPECT_EQ(pointOf(shape, 0).y, 21);
  EXPECT_EQ(textOf(area->GetLabel()), first);
  up(v, 10, 31);
  EXPECT_EQ(textOf(area->GetLabel()), "Max: 6049\nMean: 4079.5\nArea: 400.0 mm\xC2\xB2");

  // A line has no region.
  v.mgr->SelectTool(GRshapeLine, FALSE);
  down(v, 5, 85);
  move(v, 30, 90);
  up(v, 60, 90);
  ASSERT_EQ(v.mgr->GetSelectionCount(), 1);
  UserScriptBeep();
  EXPECT_FALSE(MMstartAreaMeasurement(v.mgr, tile, &v.wnd));
  EXPECT_EQ(UserTakePrompts().size(), 1u);
}

}  // namespace
