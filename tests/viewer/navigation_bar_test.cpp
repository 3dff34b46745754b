// The navigation bar docked in a headless main frame over two mosaic views,
// driven by idle passes and injected input.
#include <gtest/gtest.h>

#include "bars_fixture.h"
#include "mosaic_view_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/display/metrics.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMmosaicBar.h"
#include "viewer/views/MMmosaicGrid.h"

using namespace harness;

namespace {

using barstest::BarView;

// Drives the navigation bar the way a user would and checks both ends of the exchange. A test puts
// numbers into a view's record with report(), and an idle pass makes the bar copy the active
// view's record into its own and refresh its texts, thumbs and greyed controls. A click then
// changes the bar's record and sends it to the view, where BarView logs it in navigations. The
// order is therefore report(), idle(), click, pump(): without the idle pass the click would work
// on the previous record.
class NavigationBar : public barstest::BarsTest {
 protected:
  // The base fixture goes first because it supplies main, the bar's parent. RecalcLayout docks the
  // bar, so that the rectangles the tests click on are final.
  void SetUp() override {
    BarsTest::SetUp();
    ASSERT_TRUE(bar.Create(main, IDD_MM_NAVIGATION_BAR, WS_VISIBLE | CBRS_TOP, 0xE810));
    main->RecalcLayout();
    pump();
  }
  // The bar goes before its parent frame, which the base fixture takes down.
  void TearDown() override {
    bar.DestroyWindow();
    BarsTest::TearDown();
  }
  // A view reporting first (position, count), second (position, count)
  // and the keys.
  static void report(BarView *v, int32_t p1, int32_t n1, int32_t p2, int32_t n2, int32_t columnKey,
                     int32_t rowKey) {
    v->nav.m_firstPosition = p1;
    v->nav.m_firstCount = n1;
    v->nav.m_secondPosition = p2;
    v->nav.m_secondCount = n2;
    // The keys used here are 4 for place and 6 for phase; -1 with 0 stands for a view with one
    // column.
    v->nav.m_columnKey = columnKey;
    v->nav.m_rowKey = rowKey;
  }
  // Screen coordinates, passed straight on to click(), down(), move() and up().
  RECT barRect(int id) const {
    RECT r;
    ::GetWindowRect(::GetDlgItem(bar.m_hWnd, id), &r);
    return r;
  }
  // SB_CTL because the scroll bar is a control of its own, not part of a window's frame.
  int position(int id) const { return ::GetScrollPos(::GetDlgItem(bar.m_hWnd, id), SB_CTL); }
  CMMmosaicBar bar;
};

TEST_F(NavigationBar, FollowsTheActiveViewAndGreysOutWithoutOne) {
  idle();
  // No view: everything that acts is grey.
  for (int id : {IDC_MM_NAV_FIRST, IDC_MM_NAV_SECOND, ID_MM_REVERSE_SORT, IDC_MM_NAV_ROWS_SPATIAL,
                 IDC_MM_NAV_ROWS_PHASE, IDC_MM_NAV_ARRANGE_PHASE})
    EXPECT_FALSE(enabled(&bar, id)) << id;

  BarView *a = openChild("A");
  report(a, 3, 25, 1, 2, 4, 6);
  BarView *b = openChild("B");
  report(b, 7, 9, 2, 3, -1, 0);
  // B was opened last, so A is activated explicitly: the bar has to follow activation, not the
  // order of opening.
  activate(a);
  idle();
  EXPECT_EQ(bar.GetRecord().m_view, a);
  EXPECT_EQ(itemText(&bar, IDC_MM_NAV_FIRST_POS), "3");
  EXPECT_EQ(itemText(&bar, IDC_MM_NAV_FIRST_COUNT), "25");
  EXPECT_EQ(itemText(&bar, IDC_MM_NAV_SECOND_COUNT), "2");
  EXPECT_EQ(position(IDC_MM_NAV_FIRST), 3);
  int lo = 0, hi = 0;
  ::GetScrollRange(::GetDlgItem(bar.m_hWnd, IDC_MM_NAV_FIRST), SB_CTL, &lo, &hi);
  // Both ends of the range in one number: 1 * 100 + 25 is 125, so positions count from 1 up to the
  // reported count.
  EXPECT_EQ(lo * 100 + hi, 125);
  for (int id : {IDC_MM_NAV_FIRST, IDC_MM_NAV_SECOND, ID_MM_REVERSE_SORT, IDC_MM_NAV_ROWS_SPATIAL,
                 IDC_MM_NAV_ROWS_PHASE, IDC_MM_NAV_ARRANGE_PHASE})
    EXPECT_TRUE(enabled(&bar, id)) << id;
  // Column key 4 (by place): the rows run by phase.
  EXPECT_EQ(::IsDlgButtonChecked(bar.m_hWnd, IDC_MM_NAV_ROWS_PHASE), BST_CHECKED);

  activate(b);
  idle();
  EXPECT_EQ(bar.GetRecord().m_view, b);
  EXPECT_EQ(itemText(&bar, IDC_MM_NAV_FIRST_POS), "7");
  EXPECT_EQ(position(IDC_MM_NAV_SECOND), 2);

  // A view that declines (magnifier, cine, minimised) greys the bar and
  // the record is fresh again.
  b->navEnabled = FALSE;
  idle();
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_FIRST));
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_ARRANGE_PHASE));
  EXPECT_EQ(bar.GetRecord().m_view, nullptr);
  // A fresh record has position 1 and count 0, which gives 1 * 10 + 0 = 10.
  EXPECT_EQ(bar.GetRecord().m_firstPosition * 10 + bar.GetRecord().m_firstCount, 10);
  EXPECT_EQ(bar.GetRecord().m_columnKey, -1);
  // B stayed active throughout, so the next idle pass alone has to pick it up again.
  b->navEnabled = TRUE;
  idle();
  EXPECT_TRUE(enabled(&bar, IDC_MM_NAV_FIRST));
  EXPECT_EQ(bar.GetRecord().m_view, b);
}

// The page step is the count divided by ten, rounded down and raised to at least 1. From position
// 1, a count of 25 steps by 2 to 3; a count of 9 would step by 0, so it steps by 1 to 2.
TEST_F(NavigationBar, PagesByATenthOfTheCountAtLeastOne) {
  BarView *v = openChild("A");
  struct Row {
    int32_t count, after;
  } rows[] = {{25, 3}, {9, 2}};
  for (const Row &row : rows) {
    report(v, 1, row.count, 1, 1, 4, 6);
    // The view is shared by both rows, so the log is emptied for the check on exactly one
    // navigation.
    v->navigations.clear();
    idle();
    // Pressed on the track right of the thumb (at the left end).
    const RECT r = barRect(IDC_MM_NAV_FIRST);
    const int arrow = GetSystemMetrics(SM_CXHSCROLL);
    // Three pixels short of the right arrow is still track, and position 1 keeps the thumb well
    // away at the other end.
    click(r.right - arrow - 3, (r.top + r.bottom) / 2);
    pump();
    ASSERT_EQ(v->navigations.size(), 1u) << row.count;
    EXPECT_EQ(v->navigations[0].m_firstPosition, row.after);
    EXPECT_EQ(v->navigations[0].m_secondPosition, 1);
    // idle() has not been called since the click: the bar moves its thumb and text itself when it
    // sends.
    EXPECT_EQ(position(IDC_MM_NAV_FIRST), row.after);
    EXPECT_EQ(itemText(&bar, IDC_MM_NAV_FIRST_POS), std::to_string(row.after));
  }
}

// The second scroll bar starts at 2 of 2, so its right arrow has nowhere to go and its left arrow
// leads to 1. The record sent carries both positions, and the untouched first one must still be 1.
TEST_F(NavigationBar, ArrowsMoveByOneAndStopAtTheEnds) {
  BarView *v = openChild("A");
  report(v, 1, 3, 2, 2, 4, 6);
  idle();
  const RECT second = barRect(IDC_MM_NAV_SECOND);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  const int y = (second.top + second.bottom) / 2;
  // Already at the end: nothing to send.
  click(second.right - arrow / 2, y);
  pump();
  EXPECT_TRUE(v->navigations.empty());
  click(second.left + arrow / 2, y);
  pump();
  ASSERT_EQ(v->navigations.size(), 1u);
  EXPECT_EQ(v->navigations[0].m_secondPosition, 1);
  EXPECT_EQ(v->navigations[0].m_firstPosition, 1);
}

TEST_F(NavigationBar, TheThumbDroppedInPlaceSendsNothing) {
  BarView *v = openChild("A");
  // More images than the message's 16 bits hold.
  report(v, 1, 40000, 1, 1, 4, 6);
  idle();
  const RECT r = barRect(IDC_MM_NAV_FIRST);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  // Two pixels past the left arrow lies on the thumb, which sits at the left end at position 1.
  const int x = r.left + arrow + 2, y = (r.top + r.bottom) / 2;
  // One pixel of this track is hundreds of images: the pointer stays put.
  down(x, y);
  move(x, y);
  up(x, y);
  pump();
  EXPECT_TRUE(v->navigations.empty());
  EXPECT_EQ(position(IDC_MM_NAV_FIRST), 1);
  // Dragged to the far end it goes to the last position.
  down(x, y);
  move(r.right + 50, y);
  up(r.right + 50, y);
  pump();
  // A drag may send several positions on its way, so only the last one is compared.
  ASSERT_FALSE(v->navigations.empty());
  // 40000 read as a signed 16-bit number would be -25536, so this also shows that the full
  // position gets through.
  EXPECT_EQ(v->navigations.back().m_firstPosition, 40000);
}

TEST_F(NavigationBar, RowKeyRadiosAndTheSortButton) {
  BarView *v = openChild("A");
  // One column: the radios stay grey.
  report(v, 1, 5, 1, 0, -1, 0);
  idle();
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_ROWS_SPATIAL));
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_ROWS_PHASE));
  // A count of 0 disables its scroll bar.
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_SECOND));
  EXPECT_TRUE(enabled(&bar, IDC_MM_NAV_FIRST));

  // Columns by place, rows by phase: choosing slices down the rows swaps.
  report(v, 2, 4, 1, 3, 4, 6);
  idle();
  EXPECT_TRUE(enabled(&bar, IDC_MM_NAV_ROWS_SPATIAL));
  struct Row {
    int button;
    int32_t columnKey, rowKey;
    size_t sent;
  } rows[] = {
      {IDC_MM_NAV_ROWS_PHASE, 4, 6, 0},    // already so
      {IDC_MM_NAV_ROWS_SPATIAL, 6, 4, 1},  // swapped
      {IDC_MM_NAV_ROWS_SPATIAL, 6, 4, 1},  // already so
      {IDC_MM_NAV_ROWS_PHASE, 4, 6, 2},    // back
  };
  // The log is not cleared between rows, so sent is a running total: 0, 1, 1, 2. A click on the
  // radio already chosen must not raise it.
  for (const Row &row : rows) {
    const RECT r = barRect(row.button);
    click(r.left + 5, (r.top + r.bottom) / 2);
    pump();
    // The bar reads the swapped keys back from the view here, before the radios are checked.
    idle();
    EXPECT_EQ(v->navigations.size(), row.sent) << row.button;
    // Place over phase packs to 46, phase over place to 64. The keys are read from the view, so
    // they show what it was told.
    EXPECT_EQ(v->nav.m_columnKey * 10 + v->nav.m_rowKey, row.columnKey * 10 + row.rowKey);
    EXPECT_EQ(::IsDlgButtonChecked(
                  bar.m_hWnd, row.columnKey < 6 ? IDC_MM_NAV_ROWS_PHASE : IDC_MM_NAV_ROWS_SPATIAL),
              BST_CHECKED);
  }
  const RECT r = barRect(ID_MM_REVERSE_SORT);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  // Sorting reaches the view as a command and not as a navigation record; comparing the whole list
  // also shows that nothing else arrived.
  EXPECT_EQ(v->received, std::vector<std::string>{"cmd 38056"});
}

TEST_F(NavigationBar, AViewClosedBetweenIdlePassesHearsNothing) {
  BarView *a = openChild("A");
  report(a, 1, 25, 1, 1, 4, 6);
  idle();
  // Destroying the frame takes the view with it while the bar's record, filled by the last idle
  // pass, was built from that view. The clicks below come before the next idle pass and must not
  // reach it.
  a->GetParentFrame()->DestroyWindow();
  pump();
  const RECT r = barRect(IDC_MM_NAV_FIRST);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  click(r.right - arrow / 2, (r.top + r.bottom) / 2);
  pump();
  const RECT s = barRect(ID_MM_REVERSE_SORT);
  click((s.left + s.right) / 2, (s.top + s.bottom) / 2);
  pump();
  idle();
  EXPECT_EQ(bar.GetRecord().m_view, nullptr);
  EXPECT_FALSE(enabled(&bar, IDC_MM_NAV_FIRST));
}

TEST_F(NavigationBar, ArrangesAMultiPhaseSeries) {
  BarView *v = openChild("A");
  // Four images at one place: four phases of one image each.
  auto *series = new mosaictest::SeriesImage;
  for (int32_t k = 0; k < 4; ++k) series->AddFrame(8, 8, mosaictest::frameValue(k));
  CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
  v->AttachSeries(templ, series, 0, nullptr);
  // Drops the test's own reference once the view has been given the template.
  templ->Release();
  v->SetLayout(2, 1);
  v->ShowImagesAt(0, 2, FALSE);
  report(v, 1, 4, 1, 1, -1, 0);
  idle();
  const RECT r = barRect(IDC_MM_NAV_ARRANGE_PHASE);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  int32_t columnKey = 0, rowKey = 0;
  v->GetGrid()->GetLayout(&columnKey, &rowKey);
  // The view started with one column and keys -1 and 0; the button puts phases across the columns
  // and places down the rows.
  EXPECT_EQ(columnKey, 6);
  EXPECT_EQ(rowKey, 4);
  ASSERT_NE(v->GetCurrentGridEntry(), nullptr);
  EXPECT_EQ(v->GetCurrentGridEntry()->GetFrame(), series->GetHead());
  // The grid lets go of its images before the test gives up the series.
  v->ReleaseGrid();
  series->Release();
}

}  // namespace

namespace {

TEST_F(NavigationBar, PagesARealMosaicView) {
  // A plain mosaic view answers the record itself.
  CCreateContext context;
  // MFC's frame creates the view from this class while it is itself being created.
  context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
  auto *child = new CMDIChildWnd;
  child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                CRect(0, 0, 400, 300), main, &context);
  // FromHandlePermanent returns the existing C++ object and never a temporary wrapper, so the cast
  // can see its real class.
  auto *view = dynamic_cast<CMMviewMosaic *>(
      CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
  ASSERT_NE(view, nullptr);
  child->InitialUpdateFrame(nullptr, TRUE);
  main->MDIActivate(child);
  auto *series = new mosaictest::SeriesImage;
  for (int32_t k = 0; k < 12; ++k) series->AddFrame(8, 8, mosaictest::frameValue(k));
  CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
  view->AttachSeries(templ, series, 0, nullptr);
  templ->Release();
  view->SetLayout(2, 1);
  idle();
  ASSERT_EQ(bar.GetRecord().m_view, view);
  const int32_t count = bar.GetRecord().m_firstCount;
  // With a single position the right arrow below would have nothing to do.
  EXPECT_GT(count, 1);
  EXPECT_EQ(bar.GetRecord().m_firstPosition, 1);
  const RECT r = barRect(IDC_MM_NAV_FIRST);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  click(r.right - arrow / 2, (r.top + r.bottom) / 2);
  pump();
  // The position is read back from the view, so 2 proves that the view itself moved.
  idle();
  EXPECT_EQ(bar.GetRecord().m_firstPosition, 2);
  EXPECT_EQ(itemText(&bar, IDC_MM_NAV_FIRST_POS), "2");
  int32_t column = -1, row = -1;
  view->GetGrid()->GetCursor(nullptr, nullptr, &column, &row);
  // Column 0 and row 1 give 0 * 100 + 1: one step moves the cursor down one row.
  EXPECT_EQ(column * 100 + row, 1);
  view->ReleaseGrid();
  series->Release();
}

}  // namespace
