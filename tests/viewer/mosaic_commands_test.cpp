// The mosaic view's commands on a real view in an MDI child of the headless
// screen: every command's enable and check state over the update rules
// (cine, minimised frame, glass, annotation manager and selection), each
// command's effect, the records the bars read, the registered messages that
// move the view, and the navigation pairs of every key pair.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "graphics/GRsettings.h"
#include "interact_fixture.h"
#include "mosaic_view_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/user/msgbox.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMinterpolationDlg.h"
#include "viewer/interact/MMmagnifierIds.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaicCmds.h"

using namespace mosaictest;

namespace {

// What the commands handed to the synchronisers and the main frame.
struct Recorder {
  // Copies of the requests in the order they arrived. Only the struct is copied: pointers inside
  // it still refer to the view's own objects, which is why the tests compare them as addresses
  // with what the view returns.
  std::vector<MMviewSync> syncs;
  std::vector<POINT> carried;  // each mosaic request's (column, row), read while it lives
  // The answer of the second hook. FALSE makes stepping commands send a mosaic request; the
  // stepping test sets it to true to get a stack request from the same command.
  bool stack = false;
  std::vector<UINT> statuses;
  std::vector<int32_t> sizeIcons;
  int drawingBars = 0;
  int pickers = 0;
};
// The hook lambdas capture nothing, so they and the host reach the running test's recorder through
// this pointer. It is set only between SetUp and TearDown; a callback outside that span would
// dereference null.
Recorder *g_rec = nullptr;

// Stands in for the main frame: each call is only counted or logged, so no picker, bar or status
// line has to exist for the commands to run.
class RecordingHost : public MMviewCommandHost {
 public:
  void ShowLayoutPickerForView(CMMviewMosaic *) override { ++g_rec->pickers; }
  void ShowDrawingBar() override { ++g_rec->drawingBars; }
  void SetSizeModeButtonIcon(int32_t mode) override { g_rec->sizeIcons.push_back(mode); }
  void ShowStatusMessage(UINT id) override { g_rec->statuses.push_back(id); }
};

// The request's mosaic record is read inside the call, as it need not outlive it. A request
// without one is logged as (-2, -2), which cannot be confused with the -1 that a mosaic record
// uses for a position to be left alone.
const MMviewSyncHooks kHooks{
    [](CMMviewMosaic *, const MMviewSync &r) {
      g_rec->syncs.push_back(r);
      g_rec->carried.push_back(r.mosaic ? POINT{r.mosaic->m_column, r.mosaic->m_row}
                                        : POINT{-2, -2});
    },
    [] { return g_rec->stack; }};

// Installs the process-wide state the commands depend on (hooks, host, annotation library, loop
// mode) before each test and takes it down afterwards. The windows are locals of the test bodies,
// so they are gone before TearDown runs.
class MosaicCommands : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    MMregisterViewerMessages();
    // The loop mode is static and outlives a view. The stepping test expects a step back from row
    // 0 to stay there and broadcast nothing, which would not hold if the view wrapped round to the
    // last image.
    CMMview::SetLoopMode(CMMview::LoopStop);
    // Set before the hooks and the host are installed, so that no callback can find the pointer
    // null.
    g_rec = &rec;
    MMsetViewSyncHooks(&kHooks);
    MMsetViewCommandHost(&host);
    GRinitLibrary();
    GRsetViewKeyCallback(&MMviewKeyCallback);
    GRsetMouseDisabled(FALSE);
    // This flag is global to the annotation library. The region and check mark tests toggle it, so
    // every test starts from a known FALSE, and TearDown resets it in case a test stopped halfway.
    GRsetCreateForAllImages(FALSE);
  }
  void TearDown() override {
    // The hooks and the host go first, while the recorder is still reachable; the later steps and
    // the final pump then have nobody left to report to.
    MMsetViewSyncHooks(nullptr);
    MMsetViewCommandHost(nullptr);
    // The shape clipboard is shared by all views. A shape left on it would enable paste in the
    // next test.
    GRclearClipboard();
    GRsetCreateForAllImages(FALSE);
    GRsetViewKeyCallback(nullptr);
    GRexitLibrary();
    // Palettes made here were made for this screen.
    MMfreePaletteCache();
    g_rec = nullptr;
    // Messages still queued are handled here, after the callbacks are detached and before the base
    // class takes its part of the environment down.
    harness::pump();
    viewertest::WindowTest::TearDown();
  }
  Recorder rec;
  RecordingHost host;
};

struct UiState {
  BOOL enabled;
  int checked;
};
// Runs the view's update handler for one command against a probe object instead of a menu item,
// then reads back what the handler set. The handler's side effects happen too: probing the size
// mode command reports an icon to the host.
UiState probe(CWnd *view, UINT id) {
  CMMcmdEnableProbe p(id);
  p.DoUpdate(view, FALSE);
  return {p.m_enabled, p.m_checked};
}

using mosaictest::command;

// The centre of tile i in client coordinates.
POINT tileCentre(CMMviewMosaic *view, int32_t i) {
  const RECT r = view->GetLayout()->GetTileRect(i);
  const SIZE dib = view->GetLayout()->GetSize();
  CRect client;
  view->GetClientRect(&client);
  // The view's bitmap is taken to be centred in the client area, so half the difference is its
  // offset. With a client 300 wide, a bitmap 280 wide and a tile from 0 to 140, the centre is 10 +
  // 70 = 80.
  const LONG ox = (client.Width() - dib.cx) / 2, oy = (client.Height() - dib.cy) / 2;
  return POINT{ox + (r.left + r.right) / 2, oy + (r.top + r.bottom) / 2};
}

// A rectangle drawn with the mouse around the centre of tile 1 (selected).
void drawRectangle(CMMviewMosaic *view) {
  // The manager is used without a check, so a command that creates it, such as annotation mode,
  // must have run first. The tool is selected anew on each call, so repeated calls each draw a
  // rectangle, 12 pixels on a side.
  CGRmanager *m = view->GetAnnotationTool();
  m->SelectTool(GRshapeRect, FALSE);
  const POINT c = tileCentre(view, 1);
  m->OnLButtonDown(view, MK_LBUTTON, c.x - 6, c.y - 6);
  m->OnMouseMove(view, MK_LBUTTON, c.x + 6, c.y + 6);
  m->OnLButtonUp(view, 0, c.x + 6, c.y + 6);
}

// A polygon by clicks around the centre of tile 1, ended by the right button.
void clickPolygon(CMMviewMosaic *view) {
  // Draws with whatever tool or measurement the caller has already chosen, which lets the polygon,
  // polyline and measured polyline tests share it. The three clicks form a right triangle with
  // legs of 16 pixels, and each press is preceded by a move to the same point.
  CGRmanager *m = view->GetAnnotationTool();
  const POINT c = tileCentre(view, 1);
  const POINT pts[] = {{c.x - 8, c.y - 8}, {c.x + 8, c.y - 8}, {c.x + 8, c.y + 8}};
  for (const POINT &p : pts) {
    m->OnMouseMove(view, 0, p.x, p.y);
    m->OnLButtonDown(view, MK_LBUTTON, p.x, p.y);
    m->OnLButtonUp(view, 0, p.x, p.y);
  }
  m->OnRButtonUp(view, 0, pts[2].x, pts[2].y);
}

using mosaictest::shapesOf;

int32_t cursorRow(CMMviewMosaic *view) {
  int32_t c = -1, r = -1;
  // The first two outputs are not wanted and are passed as null. The row starts at -1, so a cursor
  // that was not delivered fails the comparisons instead of looking like row 0.
  view->GetGrid()->GetCursor(nullptr, nullptr, &c, &r);
  return r;
}

// --- enable and check over the rules ----------------------------------------------------------

// States of the rules: bit 0 plain, 1 cine running, 2 frame minimised, 3 glass open.
enum : unsigned { kPlain = 1, kCine = 2, kMin = 4, kGlass = 8 };
// Masks of the states in which a command is enabled. R3 is 1 | 2 | 8 = 11, so testing it against
// the minimised state, 4, gives 0: the command must be disabled there. kAlways has all four bits
// set.
constexpr unsigned R1 = kPlain, R2 = kPlain | kCine, R3 = kPlain | kCine | kGlass, kAlways = 15,
                   kNever = 0;

// The state is arranged so that selection, clipboard and image type all allow the commands.
// Whatever the table then shows as disabled is due to the cine, frame or glass rule alone; the
// other conditions are withdrawn one by one after the loop.
TEST_F(MosaicCommands, EnableStatesOverTheRules) {
  MosaicWindow w(6, 16, RECT{0, 0, 360, 300}, 2, 2);
  // The reset, inverse, greyscale and side bar commands are refused for images that are not
  // greyscale, so without this their rows would fail in every enabled state.
  w.series->grey = 1;
  CMMviewMosaic *view = w.view;
  // A manager with one selected shape and a shape on the clipboard.
  command(view, ID_MM_ANNOTATION_MODE);
  drawRectangle(view);
  ASSERT_EQ(view->GetAnnotationTool()->GetSelectionCount(), 1);
  ASSERT_TRUE(view->GetAnnotationTool()->CopySelection());

  struct Row {
    UINT id;
    // The set of states in which the command must be enabled, tested one bit at a time. A command
    // whose rule changes needs only its mask changed here.
    unsigned enabled;
  } rows[] = {
      {ID_MM_LAYOUT_1X1, R1},
      {ID_MM_LAYOUT_1X2, R1},
      {ID_MM_LAYOUT_2X1, R1},
      {ID_MM_LAYOUT_2X2, R1},
      {ID_MM_LAYOUT_2X4, R1},
      {ID_MM_LAYOUT_3X4, R1},
      {ID_MM_LAYOUT_4X4, R1},
      {ID_MM_LAYOUT_1X4, R1},
      {ID_MM_LAYOUT_MORE, R1},
      {ID_MM_LAYOUT_FEWER, R1},
      {ID_MM_LAYOUT_PICKER, R2},
      {ID_MM_IMAGE_NEXT, R2},
      {ID_MM_IMAGE_PREV, R2},
      {ID_MM_PAGE_NEXT, R2},
      {ID_MM_PAGE_PREV, R2},
      {ID_MM_WINDOW_RESET, R3},
      {ID_MM_INVERSE, R3},
      {ID_MM_GREYSCALE, R3},
      {ID_MM_SIDE_BAR, kPlain | kMin},
      {ID_MM_INDEPENDENT_GEOMETRY, R1},
      {ID_MM_SEPARATE_WINDOWS, R1},
      {ID_MM_SORT_DIRECTION, R2},
      {ID_MM_SIZE_MODE, R2},
      {ID_MM_INTERPOLATION, R3},
      {ID_MM_ORIENT_MIRROR_1, R2},
      {ID_MM_ORIENT_MIRROR_2, R2},
      {ID_MM_ORIENT_ROTATE_270, R2},
      {ID_MM_ORIENT_ROTATE_90, R2},
      {ID_MM_ORIENT_IDENTITY, R2},
      {ID_MM_DRAW_POINT, kAlways},
      {ID_MM_DRAW_LINE, kAlways},
      {ID_MM_DRAW_ARROW, kAlways},
      {ID_MM_DRAW_RECTANGLE, kAlways},
      {ID_MM_DRAW_ELLIPSE, kAlways},
      {ID_MM_DRAW_TEXT, kAlways},
      {ID_MM_DRAW_POLYGON, kAlways},
      {ID_MM_DRAW_POLYLINE, kAlways},
      {ID_MM_DRAW_FREEHAND, kAlways},
      {ID_MM_DRAW_FREELINE, kAlways},
      {ID_MM_MEASURE_POINT, kAlways},
      {ID_MM_MEASURE_ANGLE, kAlways},
      {ID_MM_MEASURE_LINE, kAlways},
      {ID_MM_MEASURE_LINE_ANGLE, kAlways},
      {ID_MM_MEASURE_PARALLEL, kAlways},
      {ID_MM_MEASURE_POLYLINE, kAlways},
      {ID_MM_ANNOTATION_MODE, R3},
      {ID_MM_CREATE_FOR_ALL, kAlways},
      {ID_MM_DELETE_SHAPES, kAlways},
      {ID_MM_REMOVE_ALL_SHAPES, kAlways},
      {ID_MM_APPLY_COLOUR, kAlways},
      {ID_MM_APPLY_TEXT_SIZE, kAlways},
      {ID_MM_APPLY_ARROW_STYLE, kAlways},
      {ID_MM_APPLY_LINE_WIDTH, kAlways},
      {ID_MM_BRING_TO_FRONT, kAlways},
      {ID_MM_SEND_TO_BACK, kAlways},
      {ID_MM_GROUP, kAlways},
      {ID_MM_UNGROUP, kAlways},
      {ID_MM_MIRROR_SHAPES_1, kAlways},
      {ID_MM_MIRROR_SHAPES_2, kAlways},
      {ID_MM_ROTATE_SHAPES_1, kAlways},
      {ID_MM_ROTATE_SHAPES_2, kAlways},
      {ID_MM_REGION_STATISTICS, kNever},
      {ID_MM_EDIT_CUT, kAlways},
      {ID_MM_EDIT_PASTE, R3},
      {ID_EDIT_COPY, kPlain | kGlass},
      {ID_MM_MAGNIFIER_TOGGLE, kPlain | kMin | kGlass},
      {ID_MM_RESERVED_1, kNever},
      {ID_MM_RESERVED_2, kNever},
      {ID_MM_UNUSED_1, kNever},
      {ID_MM_UNUSED_2, kNever},
      {ID_MM_UNUSED_3, kNever},
      {ID_MM_UNUSED_4, kNever},
      {ID_MM_UNUSED_5, kNever},
  };
  // The records answer through their own classes.
  auto records = [&] {
    // Fresh records are built for each call, so an answer cannot be left over from the previous
    // state. Their order in the returned vector must match recordRules below.
    CMMmosaicNavState mosaic;
    mosaic.DoUpdate(view, FALSE);
    CMMnavigationRecord navigation;
    navigation.DoUpdate(view, FALSE);
    CMMwlBarRecord wl;
    wl.DoUpdate(view, FALSE);
    CMMlutBarRecord lut;
    lut.DoUpdate(view, FALSE);
    return std::vector<BOOL>{mosaic.IsEnabled(), navigation.IsEnabled(), wl.IsEnabled(),
                             lut.IsEnabled()};
  };
  // Indexed like the vector from records(): mosaic, navigation, window/level bar, LUT bar. The two
  // position records are refused while the glass is open, the two contrast records are not.
  const unsigned recordRules[] = {R1, R1, kPlain | kGlass, kPlain | kGlass};

  // Each state is entered, checked and left again inside one pass, so the states never add up. The
  // table makes no claim about combinations such as cine running in a minimised frame.
  for (unsigned state : {kPlain, kCine, kMin, kGlass}) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    if (state == kCine) view->SetCineState(CMMview::CinePlaying);
    if (state == kMin) w.child->ShowWindow(SW_MINIMIZE);
    if (state == kGlass) command(view, ID_MM_MAGNIFIER_TOGGLE);
    // The magnifier command is a toggle, so one that failed to open or close would shift every
    // later pass. The assertion checks it in all four states, also that the glass is closed in the
    // first three.
    ASSERT_EQ(view->HasMagnifier() != 0, state == kGlass);
    for (const Row &r : rows)
      EXPECT_EQ(probe(view, r.id).enabled != 0, (r.enabled & state) != 0) << r.id;
    const std::vector<BOOL> answers = records();
    for (size_t i = 0; i < answers.size(); ++i)
      EXPECT_EQ(answers[i] != 0, (recordRules[i] & state) != 0) << "record " << i;
    if (state == kCine) view->SetCineState(CMMview::CineStopped);
    if (state == kMin) w.child->ShowWindow(SW_RESTORE);
    // The same command closes the glass, which is possible because it stays enabled in the glass
    // state.
    if (state == kGlass) command(view, ID_MM_MAGNIFIER_TOGGLE);
  }

  // R6 and R7: without selection, then without manager; paste needs a
  // shape on the clipboard; the contrast commands a greyscale image.
  view->GetAnnotationTool()->RemoveAllShapes(view);
  EXPECT_FALSE(probe(view, ID_MM_GROUP).enabled);
  EXPECT_FALSE(probe(view, ID_MM_EDIT_CUT).enabled);
  // Deleting asks only for a manager, not for a selection, so it stays enabled here while grouping
  // and cutting do not.
  EXPECT_TRUE(probe(view, ID_MM_DELETE_SHAPES).enabled);
  view->ReleaseAnnotationTool();
  EXPECT_FALSE(probe(view, ID_MM_DELETE_SHAPES).enabled);
  EXPECT_FALSE(probe(view, ID_MM_REMOVE_ALL_SHAPES).enabled);
  // Paste depends on the clipboard, not on an existing manager: the shape copied at the start
  // still enables it after the manager is gone, and clearing the clipboard then disables it.
  EXPECT_TRUE(probe(view, ID_MM_EDIT_PASTE).enabled);
  GRclearClipboard();
  EXPECT_FALSE(probe(view, ID_MM_EDIT_PASTE).enabled);
  w.series->grey = 0;
  for (UINT id : std::initializer_list<UINT>{ID_MM_WINDOW_RESET, ID_MM_INVERSE, ID_MM_GREYSCALE,
                                             ID_MM_SIDE_BAR})
    EXPECT_FALSE(probe(view, id).enabled) << id;
  // A grid sorted by sequence index cannot be reversed.
  view->SetGridKeys(-1, 6);
  EXPECT_FALSE(probe(view, ID_MM_SORT_DIRECTION).enabled);
}

TEST_F(MosaicCommands, CheckMarksFollowToolsMeasurementsAndToggles) {
  MosaicWindow w(4, 16, RECT{0, 0, 360, 300}, 2, 2);
  w.series->grey = 1;
  CMMviewMosaic *view = w.view;
  const UINT tools[] = {ID_MM_DRAW_POINT,     ID_MM_DRAW_LINE,     ID_MM_DRAW_ARROW,
                        ID_MM_DRAW_RECTANGLE, ID_MM_DRAW_ELLIPSE,  ID_MM_DRAW_TEXT,
                        ID_MM_DRAW_POLYGON,   ID_MM_DRAW_POLYLINE, ID_MM_DRAW_FREEHAND,
                        ID_MM_DRAW_FREELINE};
  const UINT measures[] = {ID_MM_MEASURE_POINT,    ID_MM_MEASURE_ANGLE,
                           ID_MM_MEASURE_LINE,     ID_MM_MEASURE_LINE_ANGLE,
                           ID_MM_MEASURE_PARALLEL, ID_MM_MEASURE_POLYLINE};
  // Returns the checked ids rather than a count. Comparing the result with a one-element vector
  // then proves both that the expected command is checked and that no other in the group is.
  auto checked = [&](const UINT *ids, size_t n) {
    std::vector<UINT> out;
    for (size_t i = 0; i < n; ++i)
      if (probe(view, ids[i]).checked) out.push_back(ids[i]);
    return out;
  };
  EXPECT_TRUE(checked(tools, 10).empty());
  EXPECT_FALSE(probe(view, ID_MM_ANNOTATION_MODE).checked);
  // R4: one tool at a time while annotating and nothing measured.
  for (UINT t : tools) {
    // No annotation mode command comes before this loop. The first drawing command must therefore
    // switch the mode on and create the manager itself, which the mode's check mark confirms.
    command(view, t);
    EXPECT_EQ(checked(tools, 10), std::vector<UINT>{t});
    EXPECT_TRUE(probe(view, ID_MM_ANNOTATION_MODE).checked);
  }
  // Each of the ten drawing commands asked for the drawing bar once. The count is taken here,
  // before the measurement commands run, so it speaks for the drawing commands alone.
  EXPECT_EQ(rec.drawingBars, 10);
  // R5: a pending measurement checks its command and no tool.
  for (UINT m : measures) {
    command(view, m);
    EXPECT_EQ(checked(measures, 6), std::vector<UINT>{m});
    EXPECT_TRUE(checked(tools, 10).empty()) << m;
  }
  // The same measurement again: none pending, nothing checked.
  command(view, ID_MM_MEASURE_POLYLINE);
  // The loop ended with the polyline measurement still pending, so sending it once more cancels
  // it. A different measurement would have replaced it instead, as the loop shows.
  EXPECT_EQ(view->GetAnnotationTool()->GetPendingMeasureKind(), 0);
  EXPECT_TRUE(checked(measures, 6).empty());
  // Annotation mode off: no tool checked though the manager keeps it.
  command(view, ID_MM_DRAW_LINE);
  command(view, ID_MM_ANNOTATION_MODE);
  EXPECT_FALSE(probe(view, ID_MM_ANNOTATION_MODE).checked);
  EXPECT_TRUE(checked(tools, 10).empty());
  EXPECT_NE(view->GetAnnotationTool(), nullptr);
  // Leaving the mode keeps the manager with the view but takes it off the tile, so the tile no
  // longer has graphics of its own to show.
  EXPECT_FALSE(view->GetCurrentTile()->HasOwnGraphics());

  // Toggles.
  struct Toggle {
    UINT id;
  } toggles[] = {{ID_MM_CREATE_FOR_ALL},       {ID_MM_INVERSE},          {ID_MM_SIDE_BAR},
                 {ID_MM_INDEPENDENT_GEOMETRY}, {ID_MM_SEPARATE_WINDOWS}, {ID_MM_MAGNIFIER_TOGGLE}};
  for (const Toggle &t : toggles) {
    // The starting mark is read, not assumed, and each command is sent twice so that it ends where
    // it began. This matters for the order too: an open magnifier would disable the geometry and
    // separate window commands.
    const int before = probe(view, t.id).checked;
    command(view, t.id);
    EXPECT_NE(probe(view, t.id).checked, before) << t.id;
    command(view, t.id);
    EXPECT_EQ(probe(view, t.id).checked, before) << t.id;
  }
  EXPECT_TRUE(probe(view, ID_MM_GREYSCALE).checked);
}

// --- effects -----------------------------------------------------------------------------------

TEST_F(MosaicCommands, LayoutCommandsAndTheirLimits) {
  MosaicWindow w(300, 8, RECT{0, 0, 450, 410}, 2, 2);
  CMMviewMosaic *view = w.view;
  // Packs a pattern into one number, columns times 100 plus rows, so 3 columns by 5 rows read 305.
  // It stays unambiguous because no row count in this test reaches 100.
  auto pattern = [&] {
    const CMMlayoutPattern *p = view->GetLayout()->GetLayoutPattern();
    return p->GetColumns() * 100 + p->GetRows();
  };
  struct Row {
    UINT id;
    // Growing adds one to both counts, or to neither: 1605 stays although its 5 rows are below 16,
    // because the columns are at the limit. Shrinking stops each count at 1 by itself, so 103
    // becomes 102.
    int32_t before, after;
  } rows[] = {
      {ID_MM_LAYOUT_1X1, 202, 101},    {ID_MM_LAYOUT_1X2, 101, 102},
      {ID_MM_LAYOUT_2X1, 101, 201},    {ID_MM_LAYOUT_2X2, 101, 202},
      {ID_MM_LAYOUT_2X4, 101, 204},    {ID_MM_LAYOUT_3X4, 101, 304},
      {ID_MM_LAYOUT_4X4, 101, 404},    {ID_MM_LAYOUT_1X4, 101, 104},
      {ID_MM_LAYOUT_MORE, 304, 405},   {ID_MM_LAYOUT_MORE, 1515, 1616},
      {ID_MM_LAYOUT_MORE, 1616, 1616}, {ID_MM_LAYOUT_MORE, 1605, 1605},
      {ID_MM_LAYOUT_FEWER, 304, 203},  {ID_MM_LAYOUT_FEWER, 103, 102},
      {ID_MM_LAYOUT_FEWER, 101, 101},
  };
  for (const Row &r : rows) {
    // The packed number is taken apart again, 1605 giving 16 columns and 5 rows. If the starting
    // layout is not accepted, the expected result means nothing, hence the assertion.
    ASSERT_EQ(view->SetLayout(r.before / 100, r.before % 100), 1) << r.before;
    command(view, r.id);
    EXPECT_EQ(pattern(), r.after) << r.id << " from " << r.before;
  }
  // The grid-size picker's message: both counts, else nothing.
  view->SetLayout(2, 2);
  // The low word holds the columns and the high word the rows. Here only the columns are given, in
  // the next message only the rows, and neither may change the layout.
  view->SendMessage(g_MMmessages[kMMmsgViewMosaicCustomSet], 0x00000003, 0);
  EXPECT_EQ(pattern(), 202);
  view->SendMessage(g_MMmessages[kMMmsgViewMosaicCustomSet], 0x00030000, 0);
  EXPECT_EQ(pattern(), 202);
  // Both words are set: 3 columns in the low one and 5 rows in the high one, read back as 305. The
  // message after this puts 65535 into both, which is refused.
  view->SendMessage(g_MMmessages[kMMmsgViewMosaicCustomSet], 3 | (5 << 16), 0);
  EXPECT_EQ(pattern(), 305);
  // Counts the pattern refuses keep the layout.
  view->SendMessage(g_MMmessages[kMMmsgViewMosaicCustomSet], WPARAM(0xFFFFFFFFu), 0);
  EXPECT_EQ(pattern(), 305);
  command(view, ID_MM_LAYOUT_PICKER);
  EXPECT_EQ(rec.pickers, 1);
}

// With two columns and one row a page is two images, so a page step from row 2 reaches 4 and one
// from 4 reaches 2, while an image step moves by one.
TEST_F(MosaicCommands, SteppingBroadcastsItsMoveOrTheStackPosition) {
  MosaicWindow w(9, 16, RECT{0, 0, 360, 300}, 2, 1);
  CMMviewMosaic *view = w.view;
  struct Row {
    UINT id;
    // The cursor's row before and after, and the value expected in the mosaic request. A moveCode
    // of -1 marks the row in which no request may be sent.
    int32_t from, to, moveCode;
  } rows[] = {{ID_MM_IMAGE_NEXT, 0, 1, 1},
              {ID_MM_IMAGE_PREV, 3, 2, 2},
              {ID_MM_PAGE_NEXT, 2, 4, 3},
              {ID_MM_PAGE_PREV, 4, 2, 4},
              // Nothing moved: nothing broadcast.
              {ID_MM_IMAGE_PREV, 0, 0, -1}};
  for (const Row &r : rows) {
    view->ShowImagesAt(0, r.from, FALSE);
    // Positioning the view is only preparation. Whatever it may have broadcast is dropped so that
    // the count below belongs to the command.
    rec.syncs.clear();
    command(view, r.id);
    EXPECT_EQ(cursorRow(view), r.to) << r.id;
    if (r.moveCode < 0) {
      EXPECT_TRUE(rec.syncs.empty());
      // There is no request to inspect in this case, and indexing the empty vector below would be
      // out of bounds.
      continue;
    }
    ASSERT_EQ(rec.syncs.size(), 1u) << r.id;
    EXPECT_EQ(rec.syncs[0].kind, kMMsyncMosaic);
    EXPECT_EQ(rec.syncs[0].value, r.moveCode);
    ASSERT_NE(rec.syncs[0].mosaic, nullptr);
  }
  // With the hook now answering true, the same step must identify the tile and its index instead
  // of carrying a move code in a mosaic request.
  rec.stack = true;
  rec.syncs.clear();
  command(view, ID_MM_IMAGE_NEXT);
  ASSERT_EQ(rec.syncs.size(), 1u);
  EXPECT_EQ(rec.syncs[0].kind, kMMsyncStack);
  EXPECT_EQ(rec.syncs[0].tile, view->GetCurrentTile());
  EXPECT_EQ(rec.syncs[0].tileIndex, view->GetLayout()->GetActiveTile());
}

TEST_F(MosaicCommands, WindowResetInverseAndGreyscaleOnlyForGreyscaleImages) {
  MosaicWindow w(2, 16, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  CIrc *tile = view->GetCurrentTile();
  CMMwindowLevel *state = tile->GetWindowLevel();
  // Centre 400 and width 200 cover about 300 to 500, and the frame's pixels of 100 lie below that.
  // The full range set later takes them in, so the drawn pixel has to change and the test can see
  // the reset.
  state->SetCenterWidth(400, 200);
  state->SetType(CMMwindowLevel::TypeCustom);
  view->Refresh();
  const POINT c = tileCentre(view, 1);
  // Forces the pending redraw to happen before the pixels are read; otherwise the previous picture
  // might be compared. The capture is c.x + 1 by c.y + 1 pixels from the corner, so its last
  // element is the pixel at the tile's centre.
  auto centre = [&] {
    view->UpdateDisplay(0);
    view->UpdateWindow();
    return capture(view->m_hWnd, c.x + 1, c.y + 1).back();
  };
  const uint32_t plain = centre();
  // A colour image: nothing.
  for (UINT id : {ID_MM_WINDOW_RESET, ID_MM_INVERSE}) command(view, id);
  // The refused commands must leave no trace at all: the window type, the inverse flag, the
  // broadcasts and the drawn pixel are all as before.
  EXPECT_EQ(state->GetType(), CMMwindowLevel::TypeCustom);
  EXPECT_FALSE(tile->GetInverseVideo());
  EXPECT_TRUE(rec.syncs.empty());
  EXPECT_EQ(centre(), plain);

  w.series->grey = 1;
  command(view, ID_MM_INVERSE);
  EXPECT_TRUE(tile->GetInverseVideo());
  const uint32_t inverse = centre();
  EXPECT_NE(inverse, plain);
  command(view, ID_MM_INVERSE);
  EXPECT_EQ(centre(), plain);
  // Switching the inverse on and off again are two changes, and each was broadcast.
  ASSERT_EQ(rec.syncs.size(), 2u);
  EXPECT_EQ(rec.syncs[0].kind, kMMsyncWindowLevel);
  EXPECT_EQ(rec.syncs[0].family, kMMfamilyLevel);
  EXPECT_EQ(rec.syncs[0].what, kMMsyncWLInverse);
  // The low two refresh bits are still pending because no bar record has been updated in this
  // test; a record's update would have taken its request.
  EXPECT_EQ(view->GetContrastRefresh() & 3, 3);

  rec.syncs.clear();
  command(view, ID_MM_WINDOW_RESET);
  EXPECT_EQ(state->GetType(), CMMwindowLevel::TypeFullRange);
  ASSERT_EQ(rec.syncs.size(), 1u);
  EXPECT_EQ(rec.syncs[0].what, kMMsyncWLFullRange);
  EXPECT_NE(centre(), plain);

  // A custom LUT in the correction disables the inverse command.
  const uint16_t ramp[] = {0, 100, 255};
  // Three entries are enough for a custom table. The probe afterwards shows that its presence
  // alone disables the inverse command, as the image is still greyscale.
  ASSERT_TRUE(tile->GetLutCorrection()->SetCustomLut(3, ramp));
  EXPECT_FALSE(probe(view, ID_MM_INVERSE).enabled);
}

TEST_F(MosaicCommands, SortDirectionByRowKey) {
  MosaicWindow w(6, 16, RECT{0, 0, 300, 260}, 1, 2);
  CMMviewMosaic *view = w.view;
  struct Row {
    // Directions come in pairs that differ in the lowest bit: 0 and 1, 2 and 3, 4 and 5. Reversing
    // swaps within the pair, so 3 becomes 2 and 4 becomes 5. Keys 6, 7 and -1 have no opposite.
    int32_t column, row;          // before
    int32_t wantColumn, wantRow;  // after
  } rows[] = {
      {-1, 0, -1, 1},
      {-1, 1, -1, 0},
      {-1, 3, -1, 2},
      {-1, 4, -1, 5},
      // 6: nothing; 7 and -1 reverse the column key, when it has a direction.
      {0, 6, 0, 6},
      {2, 7, 3, 7},
      {4, -1, 5, -1},
      {-1, -1, -1, -1},
      {6, 7, 6, 7},
  };
  for (const Row &r : rows) {
    view->SetGridKeys(r.column, r.row);
    rec.syncs.clear();
    // Row keys above 5 disable the command: reached by direct calls only.
    if (r.row > 5)
      view->ReverseSortDirection();
    else
      command(view, ID_MM_SORT_DIRECTION);
    int32_t c = 0, k = 0;
    view->GetGrid()->GetLayout(&c, &k);
    EXPECT_EQ(c, r.wantColumn) << r.column << "/" << r.row;
    EXPECT_EQ(k, r.wantRow) << r.column << "/" << r.row;
    // A reversal is broadcast exactly once and a call that changes nothing not at all. The value
    // is the command's id even when the method was called directly.
    const bool changed = c != r.column || k != r.row;
    ASSERT_EQ(rec.syncs.size(), changed ? 1u : 0u) << r.column << "/" << r.row;
    if (changed) {
      EXPECT_EQ(rec.syncs[0].value, int32_t(ID_MM_SORT_DIRECTION));
    }
  }
  // Reversed in display: the first tile shows the last frame.
  view->SetGridKeys(-1, 0);
  view->ShowImagesAt(0, 0, FALSE);
  command(view, ID_MM_SORT_DIRECTION);
  // Position 0 is requested again after the reversal, so the check does not depend on where
  // reversing leaves the cursor. With six frames, the first place must now hold frame index 5.
  view->ShowImagesAt(0, 0, FALSE);
  EXPECT_EQ(view->GetLayout()->GetTileIrc(1)->GetFrame(), w.series->GetFrameAt(5));
}

TEST_F(MosaicCommands, OrientationUnitsSizeModeAndDisplayToggles) {
  MosaicWindow w(4, 16, RECT{0, 0, 300, 260}, 2, 1);
  w.series->grey = 1;
  CMMviewMosaic *view = w.view;
  CIrc *tile = view->GetCurrentTile();
  // Orientation: composed with the tile's, shared by every tile.
  command(view, ID_MM_ORIENT_ROTATE_90);
  // The flag value itself is not prescribed, only that it is not zero and that the second tile has
  // the same one.
  const int32_t rotated = tile->GetFlipFlags();
  EXPECT_NE(rotated, 0);
  EXPECT_EQ(view->GetLayout()->GetTileIrc(2)->GetFlipFlags(), rotated);
  command(view, ID_MM_ORIENT_ROTATE_270);
  // The turns add up: 90 and 270 degrees make a full circle, so the flags return to 0. The same
  // check is made below with a mirror applied twice, while the identity command resets whatever is
  // there.
  EXPECT_EQ(tile->GetFlipFlags(), 0);
  command(view, ID_MM_ORIENT_MIRROR_1);
  EXPECT_NE(tile->GetFlipFlags(), 0);
  command(view, ID_MM_ORIENT_MIRROR_1);
  EXPECT_EQ(tile->GetFlipFlags(), 0);
  command(view, ID_MM_ORIENT_MIRROR_2);
  command(view, ID_MM_ORIENT_IDENTITY);
  EXPECT_EQ(tile->GetFlipFlags(), 0);
  // One broadcast for each of the six orientation commands above, the last being the identity
  // command at index 5.
  ASSERT_EQ(rec.syncs.size(), 6u);
  EXPECT_EQ(rec.syncs[5].kind, kMMsyncCommand);
  EXPECT_EQ(rec.syncs[5].value, int32_t(ID_MM_ORIENT_IDENTITY));

  // Value units.
  const std::pair<UINT, int32_t> units[] = {
      {ID_MM_UNIT_3, 3}, {ID_MM_UNIT_5, 5}, {ID_MM_UNIT_6, 6}};
  for (const auto &[id, option] : units) {
    command(view, id);
    EXPECT_EQ(tile->GetLutOption(), option);
  }

  // Size modes: the update shows the tile's mode, the command re-applies it.
  rec.syncs.clear();
  view->SetZoomMode(MM_ZOOM_FIT);
  // Written straight into the tile, past the view's mode, so that the zoom disagrees with the fit
  // mode. Running the size mode command must recompute it.
  tile->SetZoom(3.0f);
  command(view, ID_MM_SIZE_MODE);
  EXPECT_NE(tile->GetZoom(), 3.0f);
  EXPECT_TRUE(probe(view, ID_MM_SIZE_MODE).enabled);
  ASSERT_FALSE(rec.sizeIcons.empty());
  // The icon is read before the mode changes again below. The last entry is taken because earlier
  // updates may have reported icons as well.
  EXPECT_EQ(rec.sizeIcons.back(), MM_ZOOM_FIT);
  view->SetZoomMode(MM_ZOOM_FREE);
  EXPECT_EQ(tile->GetZoom(), 1.0f);
  view->SetZoomMode(MM_ZOOM_FACTOR);
  std::vector<int32_t> commands;
  for (const MMviewSync &s : rec.syncs) commands.push_back(s.value);
  // Four entries for three mode changes: setting fit and re-applying it through the command both
  // send the fit id. The free mode sends the native id and the factor mode the true size id;
  // writing the tile's zoom directly sends nothing.
  EXPECT_EQ(commands, (std::vector<int32_t>{ID_MM_ZOOM_FIT, ID_MM_ZOOM_FIT, ID_MM_ZOOM_NATIVE,
                                            ID_MM_ZOOM_TRUE_SIZE}));

  // Separate window/level and geometry per tile.
  ASSERT_FALSE(view->GetGrid()->IsLinked());
  // Read IsLinked() with care: it is TRUE when the tiles have separate window/level objects and
  // FALSE when they share one. The pointer comparisons pin this down, since two tiles holding
  // equal values in different objects would still count as separate.
  command(view, ID_MM_SEPARATE_WINDOWS);
  EXPECT_TRUE(view->GetGrid()->IsLinked());
  EXPECT_NE(view->GetLayout()->GetTileIrc(2)->GetWindowLevel(), tile->GetWindowLevel());
  command(view, ID_MM_SEPARATE_WINDOWS);
  EXPECT_FALSE(view->GetGrid()->IsLinked());
  EXPECT_EQ(view->GetLayout()->GetTileIrc(2)->GetWindowLevel(), tile->GetWindowLevel());
  command(view, ID_MM_INDEPENDENT_GEOMETRY);
  EXPECT_TRUE(view->GetGrid()->IsIndependent());
  // Independent geometry works the same way: each tile gets its own object, and switching it off
  // makes both tiles point to one again.
  EXPECT_NE(view->GetLayout()->GetTileIrc(2)->GetGeometry(), tile->GetGeometry());
  command(view, ID_MM_INDEPENDENT_GEOMETRY);
  EXPECT_EQ(view->GetLayout()->GetTileIrc(2)->GetGeometry(), tile->GetGeometry());

  // The side bar.
  command(view, ID_MM_SIDE_BAR);
  EXPECT_TRUE(view->IsColorBarShown());
  // The side bar object exists only while the bar is shown. After hiding it the view returns null,
  // so a pointer to it must not be kept across the command.
  ASSERT_NE(view->GetSideBar(), nullptr);
  command(view, ID_MM_SIDE_BAR);
  EXPECT_FALSE(view->IsColorBarShown());
  EXPECT_EQ(view->GetSideBar(), nullptr);
}

// --- annotations -------------------------------------------------------------------------------

TEST_F(MosaicCommands, DrawingToolsDrawTheirShapeCodes) {
  MosaicWindow w(2, 64, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  // 38040: a closed polygon with a region; 38096: an open polyline.
  struct Row {
    UINT id;
    int shape;
    // Whether the finished shape encloses an area. The same three clicks are used for both tools,
    // so the difference comes from the shape type and not from the points.
    bool region;
  } rows[] = {{ID_MM_DRAW_POLYGON, GRshapePolygon, true},
              {ID_MM_DRAW_POLYLINE, GRshapePolyline, false}};
  for (const Row &r : rows) {
    command(view, r.id);
    CGRmanager *m = view->GetAnnotationTool();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTool(), r.shape);
    EXPECT_EQ(view->GetCurrentTile()->GetGraphics(), m);
    clickPolygon(view);
    // The manager keeps the shapes of earlier rows, so the one just drawn is looked for at the end
    // of the list.
    std::vector<CGRcore *> shapes = shapesOf(m);
    ASSERT_FALSE(shapes.empty());
    CGRcore *s = shapes.back();
    EXPECT_EQ(s->GetType(), r.shape);
    CRgn region;
    BOOL hasArea = FALSE;
    const BOOL made = s->GetRegion(region, hasArea);
    // A shape without an area may either fail to make a region or make one and report no area;
    // both count as having none.
    EXPECT_EQ(made && hasArea, r.region) << r.id;
  }
  // The tool codes of the other commands.
  struct Tool {
    UINT id;
    int shape;
  } tools[] = {{ID_MM_DRAW_POINT, GRshapePoint},       {ID_MM_DRAW_LINE, GRshapeLine},
               {ID_MM_DRAW_ARROW, GRshapeArrow},       {ID_MM_DRAW_RECTANGLE, GRshapeRect},
               {ID_MM_DRAW_ELLIPSE, GRshapeEllipse},   {ID_MM_DRAW_TEXT, GRshapeText},
               {ID_MM_DRAW_FREEHAND, GRshapeFreeHand}, {ID_MM_DRAW_FREELINE, GRshapeFreeHandLine}};
  for (const Tool &t : tools) {
    command(view, t.id);
    EXPECT_EQ(view->GetAnnotationTool()->GetTool(), t.shape) << t.id;
  }
}

// A measurement command only leaves its kind pending in the manager; the measurement comes into
// being when the next shape is finished. The polyline row must stay last in the table, since the
// clicks after the loop use the kind it leaves behind.
TEST_F(MosaicCommands, MeasurementsPendTheirKindAndLabelAPolylinesLength) {
  MosaicWindow w(2, 64, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  struct Row {
    UINT id;
    int32_t kind;
  } rows[] = {{ID_MM_MEASURE_POINT, MM_MEASURE_POINT},
              {ID_MM_MEASURE_ANGLE, MM_MEASURE_ANGLE},
              {ID_MM_MEASURE_LINE, MM_MEASURE_DISTANCE},
              {ID_MM_MEASURE_LINE_ANGLE, MM_MEASURE_LINE_ANGLE},
              {ID_MM_MEASURE_PARALLEL, MM_MEASURE_PARALLEL},
              {ID_MM_MEASURE_POLYLINE, MM_MEASURE_POLYLINE}};
  for (const Row &r : rows) {
    command(view, r.id);
    EXPECT_EQ(view->GetAnnotationTool()->GetPendingMeasureKind(), r.kind) << r.id;
  }
  // 38032 draws an open polyline whose label gives its length.
  CGRmanager *m = view->GetAnnotationTool();
  clickPolygon(view);
  CGRcore *line = nullptr;
  // Searched by type instead of taking the last shape, so the test does not depend on where a
  // label is placed in the list.
  for (CGRcore *s : shapesOf(m))
    if (s->GetType() == GRshapePolyline) line = s;
  ASSERT_NE(line, nullptr);
  // The measurement is attached to the line as its observer and owns the knowledge of label and
  // length. The cast also proves that it is the polyline kind.
  auto *observer = dynamic_cast<CMMmeasurePolyline *>(line->GetObserver());
  ASSERT_NE(observer, nullptr);
  ASSERT_NE(observer->GetLabel(), nullptr);
  EXPECT_GT(observer->GetLength(), 0);
  // A pending kind serves for one shape only. Finishing the polyline has used it up, so the next
  // shape would be drawn without a measurement.
  EXPECT_EQ(m->GetPendingMeasureKind(), 0);
}

TEST_F(MosaicCommands, SelectionCommandsRegionStatisticsAndRefusedRotation) {
  MosaicWindow w(2, 64, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  command(view, ID_MM_ANNOTATION_MODE);
  drawRectangle(view);
  CGRmanager *m = view->GetAnnotationTool();
  ASSERT_EQ(m->GetSelectionCount(), 1);
  CGRcore *rect = shapesOf(m).back();
  // Region statistics (a direct call: the command is disabled) attach an
  // observer to the one selected shape.
  command(view, ID_MM_REGION_STATISTICS);
  // The disabled command must not reach the handler, so the shape still has no observer. The
  // direct call that follows shows that the method itself works on the same shape.
  EXPECT_EQ(rect->GetObserver(), nullptr);
  view->StartRegionStatistics();
  EXPECT_NE(rect->GetObserver(), nullptr);
  // A second time: the shape has one already; a beep.
  UserScriptBeep();
  view->StartRegionStatistics();
  // Create for all images.
  command(view, ID_MM_CREATE_FOR_ALL);
  // The flag belongs to the library, not to the view, so it is read through the global getter and
  // switched back straight away.
  EXPECT_TRUE(GRgetCreateForAllImages());
  command(view, ID_MM_CREATE_FOR_ALL);
  EXPECT_FALSE(GRgetCreateForAllImages());
  // Delete and remove all.
  command(view, ID_MM_DELETE_SHAPES);
  drawRectangle(view);
  drawRectangle(view);
  EXPECT_FALSE(shapesOf(m).empty());
  command(view, ID_MM_REMOVE_ALL_SHAPES);
  EXPECT_TRUE(shapesOf(m).empty());
  // Rotation and mirroring of a selected rectangle turn it.
  drawRectangle(view);
  // The pointer is fetched after the remove-all command, as shapes fetched earlier no longer exist
  // by then.
  CGRcore *turned = shapesOf(m).back();
  GRpoint before{0, 0};
  int iw = 0, ih = 0;
  turned->GetPoint(0, before, iw, ih);
  command(view, ID_MM_ROTATE_SHAPES_1);
  command(view, ID_MM_MIRROR_SHAPES_2);
  GRpoint after{0, 0};
  turned->GetPoint(0, after, iw, ih);
  // Only the shape's first point is compared, and a change in either coordinate is enough. The
  // test shows that the shape was turned, not where exactly the point has to land.
  EXPECT_TRUE(before.x != after.x || before.y != after.y);
  // Holds for the whole test: neither the second statistics request nor the rotation showed a
  // status message.
  EXPECT_TRUE(rec.statuses.empty());
}

// --- copy ----------------------------------------------------------------------------------------

std::vector<uint8_t> bytesOf(HGLOBAL block) {
  // Copies the block's content and leaves the handle alone, so it serves both for a clipboard
  // handle, which the clipboard owns, and for a block the test must free itself.
  const size_t n = GlobalSize(block);
  const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
  std::vector<uint8_t> out(p, p + n);
  GlobalUnlock(block);
  return out;
}

// Copying has two targets: selected shapes go to the library's own clipboard, otherwise the view's
// picture goes to the system clipboard as a packed DIB. The three parts cover both and a system
// clipboard that cannot be opened.
TEST_F(MosaicCommands, CopyPutsTheViewsDibOrTheSelectedShapes) {
  MosaicWindow w(4, 32, RECT{0, 0, 300, 260}, 2, 2);
  CMMviewMosaic *view = w.view;
  command(view, ID_EDIT_COPY);
  HGLOBAL expected = view->CreatePackedDib(nullptr, nullptr);
  ASSERT_NE(expected, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(CF_DIB);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(bytesOf(got), bytesOf(expected));
  // Done only after the bytes were compared, since emptying the clipboard destroys the handle it
  // returned. It also makes the later check meaningful: a picture found there after copying a
  // shape could only come from that copy.
  EmptyClipboard();
  CloseClipboard();
  // The expected block was made for the test and is freed by it; the clipboard's block is not.
  GlobalFree(expected);

  // A selected shape goes to the shape clipboard, no picture to the system's.
  command(view, ID_MM_ANNOTATION_MODE);
  drawRectangle(view);
  command(view, ID_EDIT_COPY);
  EXPECT_EQ(GRgetClipboardCount(), 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

  // A clipboard held by another window: status 6034, a beep, nothing leaks.
  view->GetAnnotationTool()->RemoveAllShapes(view);
  // The shapes were removed first, because with a selection the copy would not touch the system
  // clipboard at all. While the main window holds it open, the view cannot open it.
  ASSERT_TRUE(OpenClipboard(w.main->m_hWnd));
  UserScriptBeep();
  command(view, ID_EDIT_COPY);
  CloseClipboard();
  // Exactly one entry, so the two successful copies before it showed no status message.
  EXPECT_EQ(rec.statuses, std::vector<UINT>{IDS_MM_CLIPBOARD_REFUSED});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
}

// --- records and messages ------------------------------------------------------------------------

TEST_F(MosaicCommands, RecordsOfTheBarsAndTheHistogram) {
  MosaicWindow w(4, 16, RECT{0, 0, 300, 260}, 2, 1);
  w.series->grey = 1;
  CMMviewMosaic *view = w.view;
  CIrc *tile = view->GetCurrentTile();
  CMMmosaicNavState mosaic;
  mosaic.DoUpdate(view, FALSE);
  EXPECT_EQ(mosaic.m_view, view);
  EXPECT_EQ(mosaic.m_columns * 100 + mosaic.m_rows, 201);
  EXPECT_EQ(mosaic.m_tile, 1);
  // The tile number counts from 1 while the row counts from 0, so the first image in the first
  // tile reads as tile 1, row 0.
  EXPECT_EQ(mosaic.m_row, 0);

  CMMwlBarRecord wl;
  wl.DoUpdate(view, FALSE);
  EXPECT_TRUE(wl.IsEnabled());
  // The record carries the tile's own object, not a copy, so a bar working through the record acts
  // directly on the displayed tile.
  EXPECT_EQ(wl.m_state, tile->GetWindowLevel());
  EXPECT_EQ(wl.m_frame, tile->GetFrame());
  EXPECT_EQ(wl.m_view, view);
  // A refresh request is handed over once.
  view->RequestContrastRefresh(CMMviewMosaic::RefreshWindowBar);
  wl.DoUpdate(view, FALSE);
  EXPECT_TRUE(wl.m_refresh);
  wl.DoUpdate(view, FALSE);
  // The first update consumed the request, so the second finds none and the bar does not redraw
  // without need.
  EXPECT_FALSE(wl.m_refresh);

  CMMlutBarRecord lut;
  lut.m_request = FALSE;
  lut.DoUpdate(view, FALSE);
  EXPECT_TRUE(lut.IsEnabled());
  EXPECT_TRUE(lut.m_changed);
  EXPECT_EQ(lut.m_correction, tile->GetLutCorrection());
  EXPECT_EQ(lut.m_state, tile->GetWindowLevel());
  EXPECT_TRUE(lut.m_histogram.empty());
  lut.DoUpdate(view, FALSE);
  // The first update filled an empty record and counted as a change. With the same view and
  // nothing requested, the second must not, although all pointers are still set.
  EXPECT_FALSE(lut.m_changed);
  // The frame check (bit 2) counts only with the bar's own request flag.
  view->RequestContrastRefresh(CMMviewMosaic::RefreshCorrectionFrame);
  lut.DoUpdate(view, FALSE);
  EXPECT_FALSE(lut.m_changed);
  lut.m_request = TRUE;
  view->RequestContrastRefresh(CMMviewMosaic::RefreshCorrectionFrame);
  lut.DoUpdate(view, FALSE);
  EXPECT_TRUE(lut.m_changed);
  EXPECT_EQ(view->GetContrastRefresh() & CMMviewMosaic::RefreshCorrectionFrame, 0);
  lut.DoUpdate(view, FALSE);
  // The bar's request flag is still TRUE here, but the view's bit was cleared by the update
  // before. Both are needed for a change to be reported.
  EXPECT_FALSE(lut.m_changed);
  // Another view's record is taken over.
  lut.m_request = FALSE;
  // Only the pointer matters: it makes the record look as if it were last filled by another
  // window. That alone must count as a change, since no refresh is pending.
  lut.m_view = w.main;
  lut.DoUpdate(view, FALSE);
  EXPECT_TRUE(lut.m_changed);
  EXPECT_EQ(lut.m_view, view);
  // The histogram request is answered at the next update: counts of the
  // frame's values over the data range: stored 0..1000, one bin per
  // integer; 16 x 16 pixels of 100 but the corners.
  view->SendMessage(g_MMmessages[kMMmsgViewSetInfo], kMMsetInfoLutCorrection, 0);
  lut.DoUpdate(view, FALSE);
  // The integers from 0 to kStoredMax inclusive need kStoredMax + 1 bins.
  ASSERT_EQ(lut.m_histogram.size(), size_t(kStoredMax + 1));
  // 16 x 16 gives 256 pixels, of which two corners hold the lowest and the highest value. That
  // leaves 254 in the bin of the frame's own value, and one each in the first and last bins.
  EXPECT_EQ(lut.m_histogram[size_t(frameValue(0))], 254.0f);
  float total = 0;
  for (float f : lut.m_histogram) total += f;
  EXPECT_EQ(total, 256.0f);
  EXPECT_EQ(lut.m_histogram.front(), 1.0f);
  EXPECT_EQ(lut.m_histogram.back(), 1.0f);

  // Code 5: separate window/level per tile; 1 and 3 broadcast.
  view->SendMessage(g_MMmessages[kMMmsgViewSetInfo], kMMsetInfoLinkedTiles, 0);
  // Sent with 0, the message leaves the grid in the state in which all tiles share one
  // window/level object.
  EXPECT_FALSE(view->GetGrid()->IsLinked());
  rec.syncs.clear();
  view->SendMessage(g_MMmessages[kMMmsgViewSetInfo], kMMsetInfoWindowLevel, 0);
  view->SendMessage(g_MMmessages[kMMmsgViewSetInfo], kMMsetInfoLutSet, 0);
  ASSERT_EQ(rec.syncs.size(), 2u);
  // The two requests arrive in sending order, and each carries the object it is about: the
  // window/level state first, then the LUT correction.
  EXPECT_EQ(rec.syncs[0].state, tile->GetWindowLevel());
  EXPECT_EQ(rec.syncs[1].correction, tile->GetLutCorrection());
}

// Two kinds of binning are covered: one bin per integer when the range contains integers,
// otherwise a fixed number of equal bins. An empty, reversed or infinite range yields no bins at
// all.
TEST(MosaicHistogram, BinsOverTheRange) {
  struct Row {
    std::vector<double> values;
    double low, high;
    std::vector<float> want;
  } rows[] = {
      {{0, 1, 1, 2, 3, 4}, 0, 3, {1, 2, 1, 1}},  // 4 integers: 4 bins; 4 is outside
      {{0.5, 0.6}, 0.2, 0.9, std::vector<float>(kMMhistogramBins, 0)},  // no integer
      {{}, 1, 1, {}},
      {{1}, 2, 1, {}},
      {{1}, 0, std::numeric_limits<double>::infinity(), {}},
  };
  // The range from 0.2 to 0.9 is 0.7 wide, so 0.5 falls at 3/7 and 0.6 at 4/7 of the bins. The
  // index is computed with the same arithmetic, so it follows if the bin count changes.
  rows[1].want[size_t((0.5 - 0.2) / 0.7 * kMMhistogramBins)] = 1;
  rows[1].want[size_t((0.6 - 0.2) / 0.7 * kMMhistogramBins)] = 1;
  for (const Row &r : rows) {
    // Starts with one stray element, so the rows that expect an empty result also prove that the
    // output is cleared and not just left untouched.
    std::vector<float> got{9};
    MMhistogram(r.values.data(), int64_t(r.values.size()), r.low, r.high, &got);
    EXPECT_EQ(got, r.want) << r.low << ".." << r.high;
  }
}

TEST_F(MosaicCommands, MosaicMessageMovesLayoutPositionAndTile) {
  MosaicWindow w(8, 16, RECT{0, 0, 360, 300}, 1, 1);
  CMMviewMosaic *view = w.view;
  // The arguments are column, row, tile, columns and rows. The view starts with a single tile, so
  // the layout has to be applied before tile 2 can become active. Row 3 with the second tile then
  // shows frame index 3 + 1 = 4.
  CMMmosaicNavState other(0, 3, 2, 2, 1);
  view->SendMessage(g_MMmessages[kMMmsgMosaic], 0, LPARAM(&other));
  const CMMlayoutPattern *p = view->GetLayout()->GetLayoutPattern();
  EXPECT_EQ(p->GetColumns() * 100 + p->GetRows(), 201);
  EXPECT_EQ(cursorRow(view), 3);
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 2);
  EXPECT_EQ(view->GetCurrentTile()->GetFrame(), w.series->GetFrameAt(4));
  // Only the tile: the rest stays.
  CMMmosaicNavState tileOnly(-1, -1, 1, 0, 0);
  view->SendMessage(g_MMmessages[kMMmsgMosaic], 0, LPARAM(&tileOnly));
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 1);
  EXPECT_EQ(cursorRow(view), 3);
  // A message without a record must simply return; nothing is expected to follow from it.
  view->SendMessage(g_MMmessages[kMMmsgMosaic], 0, 0);
}

// --- navigation
// ------------------------------------------------------------------------------------

// The pairs by key classes, as (first, second): k the cursor's column, j its
// row, 1 the single position.
TEST(MosaicNavigation, PairsForEveryKeyPair) {
  // All four numbers differ, also after adding 1 to the cursor, so a pair with column and row or
  // position and count exchanged cannot pass by chance.
  const int32_t k = 2, K = 5, j = 3, J = 7;
  // The keys behave alike within three groups, and -1 stands for no key. The loops run to 8, one
  // beyond the known keys, which gives '?' and has no entry in the table.
  auto cls = [](int32_t key) -> char {
    if (key == -1) return '-';
    if (key == 0 || key == 1 || key == 4 || key == 5) return 'S';
    if (key == 2 || key == 3) return 'N';
    if (key == 6 || key == 7) return 'T';
    return '?';
  };
  // Row class, column class -> pairs.
  const std::map<std::string, std::string> table = {
      {"NS", "kj"}, {"NT", "jk"}, {"N-", "j1"}, {"TS", "kj"}, {"TN", "kj"}, {"T-", "1j"},
      {"SN", "jk"}, {"ST", "jk"}, {"-N", "jk"}, {"-T", "jk"}, {"S-", "j1"}, {"--", "j1"},
  };
  for (int32_t row = -1; row <= 8; ++row)
    for (int32_t column = -1; column <= 8; ++column) {
      const std::string key{cls(row), cls(column)};
      // The pairs missing from the table are those with the same class on both sides, such as
      // "SS", and those with an unknown key. They are treated as one column with only a row
      // position.
      auto it = table.find(key);
      // Keys without a row: one column, the row alone.
      const std::string want = it == table.end() ? "j1" : it->second;
      const MMnavigationPairs p = MMnavigationPairsFor(column, row, k, K, j, J);
      auto pair = [&](char c, int32_t pos, int32_t count) {
        // Positions count from 1 and the cursor from 0: column 2 of 5 is shown as position 3 of 5,
        // and row 3 of 7 as position 4 of 7.
        if (c == 'k') return pos == k + 1 && count == K;
        if (c == 'j') return pos == j + 1 && count == J;
        return pos == 1 && count == 1;
      };
      EXPECT_TRUE(pair(want[0], p.first, p.firstCount) && pair(want[1], p.second, p.secondCount))
          << "row " << row << " column " << column;
    }
}

// The reverse of the pairs above: positions counted from 1 are turned back into a column and row
// counted from 0. For "TS" the first position gives the column, 3 - 1 = 2, and the second the row,
// 4 - 1 = 3; for "ST" they change places.
TEST(MosaicNavigation, MovesForEveryKeyPair) {
  auto cls = [](int32_t key) -> char {
    if (key == -1) return '-';
    if (key == 0 || key == 1 || key == 4 || key == 5) return 'S';
    if (key == 2 || key == 3) return 'N';
    if (key == 6 || key == 7) return 'T';
    return '?';
  };
  // (first, second) = (3, 4) from column 9: the column and row reached,
  // "none" when nothing moves; "row" keeps the column.
  const std::map<std::string, std::pair<int32_t, int32_t>> table = {
      {"TS", {2, 3}},   {"TN", {2, 3}},   {"T-", {0, 3}},   {"NT", {3, 2}},
      {"ST", {3, 2}},   {"N-", {0, 2}},   {"S-", {0, 2}},   {"SN", {-1, -1}},
      {"NS", {-1, -1}}, {"-N", {-1, -1}}, {"-T", {-1, -1}}, {"--", {-1, -1}},
  };
  for (int32_t row = -1; row <= 8; ++row)
    for (int32_t column = -1; column <= 8; ++column) {
      const std::string key{cls(row), cls(column)};
      // 9 stands for the present column. A pair missing from the table keeps it, so finding it
      // again there shows that only the row was written.
      int32_t c = 9, r = 9;
      const bool moved = MMnavigationTarget(column, row, 3, 4, &c, &r);
      auto it = table.find(key);
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      if (it == table.end()) {
        EXPECT_TRUE(moved);
        EXPECT_EQ(c, 9);
        EXPECT_EQ(r, 2);
      } else if (it->second.first < 0) {
        // For these pairs nothing is claimed about the column and row variables; callers have to
        // look at the return value first.
        EXPECT_FALSE(moved);
      } else {
        EXPECT_TRUE(moved);
        EXPECT_EQ(c, it->second.first);
        EXPECT_EQ(r, it->second.second);
      }
    }
  // Edges: a T column key with a second position below 1 goes to column 0;
  // a T row key with a first position below 1 too; a negative row is 0.
  int32_t c = 9, r = 9;
  ASSERT_TRUE(MMnavigationTarget(6, 0, 3, 0, &c, &r));
  // Packed as column times 10 plus row: column 0, since second position 0 is below 1, and row 3 -
  // 1 = 2.
  EXPECT_EQ(c * 10 + r, 2);
  ASSERT_TRUE(MMnavigationTarget(0, 6, 0, 0, &c, &r));
  EXPECT_EQ(c * 10 + r, 0);
}

TEST_F(MosaicCommands, NavigateMovesAndKeepsTheCurrentTilesPlace) {
  // 9 frames, sort numbers 1, 1, 1, 2, 2, 2, 3, 3, 3: under column key 0
  // three columns of three.
  MosaicWindow w(9, 16, RECT{0, 0, 360, 300}, 1, 2);
  // Whole-number division gives frames 0 to 2 the number 1, frames 3 to 5 the number 2 and frames
  // 6 to 8 the number 3.
  for (int32_t i = 0; i < 9; ++i)
    static_cast<irctest::IrcFrame *>(w.series->GetFrameAt(i))->sortNumber = uint32_t(1 + i / 3);
  CMMviewMosaic *view = w.view;
  CMMnavigationRecord record;
  record.DoUpdate(view, FALSE);
  // Packed as position times 10 plus count: position 1 of 9. The second pair is the single
  // position 1 of 1, as there is only one column yet.
  EXPECT_EQ(record.m_firstPosition * 10 + record.m_firstCount, 19);
  EXPECT_EQ(record.m_secondPosition * 10 + record.m_secondCount, 11);
  // A move of the first position.
  record.m_firstPosition = 5;
  view->SendMessage(g_MMmessages[kMMmsgNavigate], 0, LPARAM(&record));
  // Position 5 counts from 1, the cursor's row from 0.
  EXPECT_EQ(cursorRow(view), 4);

  struct Row {
    int32_t startRow, tile;  // before, one column in display order
    // Under the new keys frame f lies in column f / 3, row f % 3. The first shown row is that row
    // minus (tile - 1), kept within 0 to 1 because two of the three rows fit. The active tile
    // moves when the limit applies.
    int32_t wantColumn, wantRow, wantTile;
  } rows[] = {
      // Frame 5: column 1, row 2; tile 2 stays: shown from row 1.
      {4, 2, 1, 1, 2},
      // Frame 3: column 1, row 0; tile 2 would need row -1: tile 1 from row 0.
      {2, 2, 1, 0, 1},
      // Frame 2: column 0, row 2; tile 1 would need row 2 > e = 1: tile 2 from 1.
      {2, 1, 0, 1, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << r.startRow << " tile " << r.tile);
    // The previous pass left the grid in three columns, so the single column is restored before
    // the start row has its meaning again.
    view->SetGridKeys(-1, 0);
    view->ShowImagesAt(0, r.startRow, FALSE);
    view->SetCurrentTile(r.tile);
    // Remembered before the move. In one column it is the frame at the start row plus tile minus
    // 1: row 4 with tile 2 gives frame 5.
    CMMframe *kept = view->GetCurrentTile()->GetFrame();
    CMMnavigationRecord nav;
    nav.DoUpdate(view, FALSE);
    // Only the keys are changed in an otherwise current record, so the move is a regrouping and
    // not a step to another position.
    nav.m_columnKey = 0;
    nav.m_rowKey = 2;
    view->SendMessage(g_MMmessages[kMMmsgNavigate], 0, LPARAM(&nav));
    int32_t c = -1, k = -1;
    view->GetGrid()->GetCursor(nullptr, nullptr, &c, &k);
    EXPECT_EQ(c, r.wantColumn);
    EXPECT_EQ(k, r.wantRow);
    EXPECT_EQ(view->GetLayout()->GetActiveTile(), r.wantTile);
    // The rule behind all three rows: whichever tile ends up active, it shows the same frame as
    // before.
    EXPECT_EQ(view->GetCurrentTile()->GetFrame(), kept);
  }
  view->SendMessage(g_MMmessages[kMMmsgNavigate], 0, 0);
}

}  // namespace

namespace {

TEST_F(MosaicCommands, InterpolationCodesSetTheTileAndAreBroadcast) {
  MosaicWindow w(2, 16, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  CIrc *tile = view->GetCurrentTile();
  // The dialog's code: the method, plus 32 for the variant.
  for (int32_t code : {2, 2 | kMMinterpolationVariantFlag, 0, 6 | kMMinterpolationVariantFlag}) {
    rec.syncs.clear();
    view->ApplyInterpolation(code);
    // The tile stores the code unsplit, including the variant flag. Each code differs from the one
    // before it, so every pass is a real change with one broadcast.
    EXPECT_EQ(tile->GetInterpolation(), code);
    ASSERT_EQ(rec.syncs.size(), 1u);
    EXPECT_EQ(rec.syncs[0].kind, kMMsyncInterpolation);
    EXPECT_EQ(rec.syncs[0].value, code);
  }
}

// Shapes belong to the manager, while its frame list only says which tiles display them. Leaving
// the mode empties the list and returning fills it again, so nothing drawn is lost.
TEST_F(MosaicCommands, LeavingAnnotationModeDropsTheFramesAndKeepsTheShapes) {
  MosaicWindow w(2, 64, RECT{0, 0, 300, 260}, 2, 1);
  CMMviewMosaic *view = w.view;
  command(view, ID_MM_ANNOTATION_MODE);
  CGRmanager *m = view->GetAnnotationTool();
  ASSERT_NE(m, nullptr);
  // One entry for each of the two visible tiles, which share a single manager.
  EXPECT_EQ(m->m_frames.GetCount(), 2);
  EXPECT_EQ(view->GetLayout()->GetTileIrc(2)->GetGraphics(), m);
  drawRectangle(view);
  command(view, ID_MM_ANNOTATION_MODE);
  EXPECT_EQ(m->m_frames.GetCount(), 0);
  EXPECT_EQ(shapesOf(m).size(), 1u);
  EXPECT_FALSE(view->GetViewState() & CMMviewMosaic::StateAnnotating);
  // Back on: the shape is shown again.
  command(view, ID_MM_ANNOTATION_MODE);
  EXPECT_EQ(m->m_frames.GetCount(), 2);
  EXPECT_EQ(shapesOf(m).size(), 1u);
}

}  // namespace

namespace {

// Record positions come from outside the view, so any 32-bit value must end in a valid row. The
// test combines the values in both positions, although only one of them selects a row under these
// keys.
TEST_F(MosaicCommands, NavigationRecordsOutOfRangeStayInTheGrid) {
  MosaicWindow w(5, 16, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  // Valid positions are 1 to 5 here; 0 and 6 are just outside. INT32_MIN matters because
  // subtracting 1 to get a row would overflow, and INT32_MAX because adding to it would.
  const int32_t hostile[] = {INT32_MIN, -1, 0, 6, INT32_MAX};
  for (int32_t first : hostile)
    for (int32_t second : hostile) {
      CMMnavigationRecord nav;
      // Fills the record from the view first, so its keys match the grid and only the two
      // positions are out of range.
      nav.DoUpdate(view, FALSE);
      nav.m_firstPosition = first;
      nav.m_secondPosition = second;
      view->SendMessage(g_MMmessages[kMMmsgNavigate], 0, LPARAM(&nav));
      const int32_t row = cursorRow(view);
      // The rows of five frames are 0 to 4. Out of range positions may be clamped or ignored, the
      // test accepts either.
      EXPECT_TRUE(row >= 0 && row < 5) << first << "," << second;
      ASSERT_NE(view->GetCurrentTile(), nullptr);
    }
  // Keys outside the known ones: the grid takes them, the view still shows.
  CMMnavigationRecord nav;
  nav.DoUpdate(view, FALSE);
  nav.m_columnKey = 99;
  nav.m_rowKey = -7;
  view->SendMessage(g_MMmessages[kMMmsgNavigate], 0, LPARAM(&nav));
  EXPECT_NE(view->GetCurrentTile(), nullptr);
}

TEST_F(MosaicCommands, PseudoColourIndexIsSetSynchronisedAndResetByGreyscale) {
  MosaicWindow w(2, 16, RECT{0, 0, 300, 260}, 1, 1);
  w.series->grey = 1;
  CMMviewMosaic *view = w.view;
  CIrc *tile = view->GetCurrentTile();
  ASSERT_EQ(tile->GetLutIndex(), 0);
  view->SendMessage(g_MMmessages[kMMmsgViewSetInfo], kMMsetInfoPseudoColor, 1);
  EXPECT_EQ(tile->GetLutIndex(), 1);
  // The greyscale command is checked only while the index is 0, so choosing a pseudo colour
  // removes its mark.
  EXPECT_FALSE(probe(view, ID_MM_GREYSCALE).checked);
  ASSERT_EQ(rec.syncs.size(), 1u);
  EXPECT_EQ(rec.syncs[0].what, kMMsyncWLLutIndex);
  EXPECT_EQ(rec.syncs[0].value, 1);
  // The same index again: nothing to broadcast, the bar still refreshed.
  view->RequestContrastRefresh(0);
  view->SetLutIndex(1);
  // Setting an unchanged index must not broadcast again, since the other views already have it,
  // yet the correction bar still gets its refresh bit.
  EXPECT_EQ(rec.syncs.size(), 1u);
  EXPECT_TRUE(view->GetContrastRefresh() & CMMviewMosaic::RefreshCorrectionBar);
  command(view, ID_MM_GREYSCALE);
  EXPECT_EQ(tile->GetLutIndex(), 0);
  EXPECT_TRUE(probe(view, ID_MM_GREYSCALE).checked);
  ASSERT_EQ(rec.syncs.size(), 2u);
  // Greyscale is simply index 0, and it travels to the other views as an ordinary index change.
  EXPECT_EQ(rec.syncs[1].value, 0);
}

}  // namespace
