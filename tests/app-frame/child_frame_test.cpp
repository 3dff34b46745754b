// The series child frame by injected input and its messages: sizing keeps
// the client matched to the layout, cine and the glass, maximising over a
// screen, activation, menus, fitting and the clean-up when it goes.
#include <string>
#include <vector>

#include "child_frame_fixture.h"
#include "Sl/SLnode.h"
#include "ui/QyUIcustomToolBar.h"
#include "viewer/model/MMseriesNode.h"
#include "support/plain_child_frame.h"

namespace childframetest {
namespace {

using harness::pump;

// A point on the frame's border or corner for side (screen coordinates).
POINT grip(const RECT &r, UINT side) {
  const LONG midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
  const LONG left = r.left + 1, right = r.right - 2, top = r.top + 1, bottom = r.bottom - 2;
  switch (side) {
    case WMSZ_LEFT:
      return {left, midY};
    case WMSZ_RIGHT:
      return {right, midY};
    case WMSZ_TOP:
      return {midX, top};
    case WMSZ_BOTTOM:
      return {midX, bottom};
    case WMSZ_TOPLEFT:
      return {left, top};
    case WMSZ_TOPRIGHT:
      return {right, top};
    case WMSZ_BOTTOMLEFT:
      return {left, bottom};
    default:
      return {right, bottom};
  }
}

void drag(POINT from, POINT to) {
  harness::advance(1000);
  harness::down(from.x, from.y);
  harness::move((from.x + to.x) / 2, (from.y + to.y) / 2);
  harness::move(to.x, to.y);
  harness::up(to.x, to.y);
  pump();
}

enum Edge : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

struct SideRow {
  UINT side;
  const char *name;
  unsigned fixed;  // the edges that stay
  POINT delta;     // of the drag
};
// Every edge and corner: the edges its drag must not move.
const SideRow kSides[] = {
    {WMSZ_LEFT, "left", kRight | kTop, {-40, 0}},
    {WMSZ_RIGHT, "right", kLeft | kTop, {50, 0}},
    {WMSZ_TOP, "top", kLeft | kBottom, {0, -30}},
    {WMSZ_BOTTOM, "bottom", kLeft | kTop, {0, 35}},
    {WMSZ_TOPLEFT, "top-left", kRight | kBottom, {-20, -25}},
    {WMSZ_TOPRIGHT, "top-right", kLeft | kBottom, {30, -15}},
    {WMSZ_BOTTOMLEFT, "bottom-left", kRight | kTop, {-35, 20}},
    {WMSZ_BOTTOMRIGHT, "bottom-right", kLeft | kTop, {25, 45}},
};

void expectFixed(const RECT &before, const RECT &after, unsigned fixed, const char *name) {
  const LONG want[4] = {before.left, before.top, before.right, before.bottom};
  const LONG got[4] = {after.left, after.top, after.right, after.bottom};
  const unsigned bits[4] = {kLeft, kTop, kRight, kBottom};
  for (int i = 0; i < 4; ++i)
    if (fixed & bits[i]) {
      EXPECT_EQ(got[i], want[i]) << name << " edge " << i;
    }
}

// Dragging each edge and corner: the opposite edges stay, the dragged ones
// follow the pointer, and the view's client is the size its layout took.
TEST_F(ChildFrameTest, DraggingEachEdgeKeepsTheTableEdgesAndAClientFittingTheLayout) {
  makeMain(1);
  for (const SideRow &row : kSides) {
    CQyChildWnd *f = addFrame(RECT{150, 150, 450, 400});
    ASSERT_NE(f, nullptr);
    FakeWinView *v = viewOf(f);
    ASSERT_NE(v, nullptr);
    const RECT before = rectOf(f);
    const POINT from = grip(before, row.side);
    drag(from, POINT{from.x + row.delta.x, from.y + row.delta.y});
    const RECT after = rectOf(f);
    expectFixed(before, after, row.fixed, row.name);
    RECT moved = before;
    if (!(row.fixed & kLeft)) moved.left += row.delta.x;
    if (!(row.fixed & kRight)) moved.right += row.delta.x;
    if (!(row.fixed & kTop)) moved.top += row.delta.y;
    if (!(row.fixed & kBottom)) moved.bottom += row.delta.y;
    EXPECT_EQ(rectText(after), rectText(moved)) << row.name;
    ASSERT_FALSE(v->resizes.empty()) << row.name;
    const RECT client = clientOf(v);
    EXPECT_EQ(client.right, v->resizes.back().size.cx) << row.name;
    EXPECT_EQ(client.bottom, v->resizes.back().size.cy) << row.name;
    // The largest client is the screen's less the borders.
    const SIZE extra = v->GetNonClientExtra();
    EXPECT_EQ(v->resizes.back().available.cx, 800 - extra.cx) << row.name;
    EXPECT_EQ(v->resizes.back().available.cy, 600 - extra.cy) << row.name;
    f->DestroyWindow();
  }
}

// A proposal smaller than the borders: the client keeps 8 pixels each way
// and the rectangle hangs on the edges the table keeps.
TEST_F(ChildFrameTest, SizingRewritesTheRectangleOnTheFixedEdges) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{100, 100, 400, 350});
  ASSERT_NE(f, nullptr);
  FakeWinView *v = viewOf(f);
  const SIZE extra = v->GetNonClientExtra();
  for (const SideRow &row : kSides) {
    // Drawn backwards (right of left) as a drag past the other edge gives.
    RECT r{300, 260, 298, 258};
    f->SendMessage(WM_SIZING, row.side, reinterpret_cast<LPARAM>(&r));
    const RECT normal{298, 258, 300, 260};
    EXPECT_EQ(r.right - r.left, extra.cx + 8) << row.name;
    EXPECT_EQ(r.bottom - r.top, extra.cy + 8) << row.name;
    expectFixed(normal, r, row.fixed, row.name);
    EXPECT_EQ(v->resizes.back().size.cx, 8) << row.name;
    EXPECT_EQ(v->resizes.back().size.cy, 8) << row.name;
  }
}

// Cine and a refusing layout freeze the size; an open glass frees it.
TEST_F(ChildFrameTest, CineFreezesTheSizeAndAnOpenMagnifierFreesIt) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{100, 100, 400, 350});
  ASSERT_NE(f, nullptr);
  FakeWinView *v = viewOf(f);
  const RECT start = rectOf(f);
  struct Row {
    const char *name;
    bool cine, magnifier, refuse;
    bool sizes, asksLayout;
  } rows[] = {
      {"cine", true, false, false, false, false},
      {"layout refuses", false, false, true, false, true},
      {"glass open", false, true, false, true, false},
      {"glass open while cine", true, true, false, true, false},
  };
  for (const Row &row : rows) {
    f->MoveWindow(&start);
    v->cine = row.cine;
    v->magnifier = row.magnifier;
    v->refuse = row.refuse;
    v->resizes.clear();
    const POINT from = grip(start, WMSZ_BOTTOMRIGHT);
    drag(from, POINT{from.x + 60, from.y + 40});
    const RECT now = rectOf(f);
    EXPECT_EQ(now.right - now.left, start.right - start.left + (row.sizes ? 60 : 0)) << row.name;
    EXPECT_EQ(now.bottom - now.top, start.bottom - start.top + (row.sizes ? 40 : 0)) << row.name;
    EXPECT_EQ(!v->resizes.empty(), row.asksLayout) << row.name;
  }
  // Cine keeps the frame where it is when fitted too.
  v->cine = true;
  v->magnifier = false;
  const std::string before = rectText(rectOf(f));
  f->MoveFrame(RECT{0, 0, 200, 200}, TRUE);
  EXPECT_EQ(rectText(rectOf(f)), before);
  v->cine = false;
  f->MoveFrame(RECT{0, 0, 200, 200}, TRUE);
  EXPECT_EQ(rectText(rectOf(f)), "(0,0,200,200)");
}

// Maximise on a minimised frame restores it first, then covers its own
// screen; a caption double click does the same; the open glass refuses.
TEST_F(ChildFrameTest, MaximiseRestoresAnIconicFrameThenCoversItsScreen) {
  makeMain(2);
  CQyChildWnd *f = addFrame(RECT{450, 100, 700, 400});
  ASSERT_NE(f, nullptr);
  const std::string screen1 = "(400,0,800,600)", start = rectText(rectOf(f));
  f->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  ASSERT_TRUE(f->IsIconic());
  f->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  pump();
  EXPECT_FALSE(f->IsIconic());
  EXPECT_FALSE(f->IsZoomed()) << "over its screen, not the whole client";
  EXPECT_TRUE(f->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(f)), screen1);
  f->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(f->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(f)), start);

  // The caption double click carries HTCAPTION in the command's low bits.
  RECT r = rectOf(f);
  harness::advance(1000);
  harness::click(r.left + 60, r.top + 10);
  harness::click(r.left + 60, r.top + 10);
  pump();
  EXPECT_FALSE(f->IsZoomed());
  EXPECT_TRUE(f->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(f)), screen1);
  f->SendMessage(WM_SYSCOMMAND, SC_RESTORE | 3);
  EXPECT_EQ(rectText(rectOf(f)), start);

  viewOf(f)->magnifier = true;
  EXPECT_EQ(f->ScreenMaximize(1), 0);
  f->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE | HTCAPTION);
  EXPECT_FALSE(f->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(f)), start);

  // Sizing leaves the screen-maximised state.
  viewOf(f)->magnifier = false;
  f->ScreenMaximize(1);
  ASSERT_TRUE(f->IsScreenMaximized());
  RECT proposed = rectOf(f);
  f->SendMessage(WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_FALSE(f->IsScreenMaximized());
}

// Activation asks the view to raise its page reads once per activation and
// switches the menu bar and the toolbar menus' source, for one and two
// screens; the last frame going gives the bar back to the main frame.
TEST_F(ChildFrameTest, ActivationRaisesReadsAndSwitchesMenus) {
  struct Row {
    int screens;
    int childPos, childCount, mainPos, mainCount;
  } rows[] = {{1, 2, 6, 1, 3}, {2, 1, 5, 0, 2}};
  for (const Row &row : rows) {
    makeMain(row.screens);
    HMENU shared = ::CreateMenu();
    ::AppendMenuA(shared, MF_STRING, 200, "Series");
    viewTemplate->m_hMenuShared = shared;  // the template's
    CQyChildWnd *a = addFrame(RECT{10, 10, 300, 300});
    CQyChildWnd *b = addFrame(RECT{320, 10, 600, 300});
    ASSERT_TRUE(a && b);
    a->m_hMenuShared = b->m_hMenuShared = shared;
    viewOf(a)->prioritised.clear();
    viewOf(b)->prioritised.clear();
    a->MDIActivate();
    pump();
    EXPECT_EQ(viewOf(a)->prioritised, std::vector<int32_t>{-1}) << row.screens;
    EXPECT_TRUE(viewOf(b)->prioritised.empty());
    // Active already: nothing is raised again.
    a->SendMessage(WM_NCACTIVATE, TRUE);
    EXPECT_EQ(viewOf(a)->prioritised.size(), 1u);
    EXPECT_EQ(::GetMenu(main->m_hWnd), shared);
    CFrameWnd *source = nullptr;
    int pos = -1, drop = -1, last = -1, count = -1;
    GetToolbarMenuSource(&source, &pos, &drop, &last, &count);
    EXPECT_EQ(source, main);
    EXPECT_EQ(pos, row.childPos);
    EXPECT_EQ(drop, 19);
    EXPECT_EQ(last, 999);
    EXPECT_EQ(count, row.childCount);

    b->MDIActivate();
    pump();
    EXPECT_EQ(viewOf(b)->prioritised, std::vector<int32_t>{-1});
    b->DestroyWindow();
    a->DestroyWindow();
    pump();
    EXPECT_EQ(::GetMenu(main->m_hWnd), mainMenu) << row.screens;
    GetToolbarMenuSource(&source, &pos, &drop, &last, &count);
    EXPECT_EQ(pos, row.mainPos);
    EXPECT_EQ(drop, 4);
    EXPECT_EQ(last, 999);
    EXPECT_EQ(count, row.mainCount);
    main->DestroyWindow();
    main = nullptr;
    pump();
    viewTemplate->m_hMenuShared = nullptr;
    ::DestroyMenu(shared);
  }
}

// Fitting to the layout: the frame grows to show the whole bitmap, moves
// back from the screen's edge, and, capped by the screen, lays the tiles
// out once more for the client it got.
TEST_F(ChildFrameTest, FittingAtTheScreenEdgeWithItsRetry) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{600, 400, 750, 550});
  ASSERT_NE(f, nullptr);
  FakeWinView *v = viewOf(f);
  const SIZE extra = v->GetNonClientExtra();
  v->layout = SIZE{300, 200};
  EXPECT_EQ(f->SendMessage(QYWM_FITFRAMETOLAYOUT), 1);
  RECT r = rectOf(f);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  EXPECT_EQ(clientOf(v).right, 300);
  EXPECT_EQ(clientOf(v).bottom, 200);
  EXPECT_TRUE(v->resizes.empty()) << "it fitted: no retry";
  EXPECT_EQ(v->centred, 1);

  // Wider than the screen: capped, and the tiles laid out for that client.
  v->layout = SIZE{1000, 150};
  f->SendMessage(QYWM_FITFRAMETOLAYOUT);
  r = rectOf(f);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 800);
  ASSERT_EQ(v->resizes.size(), 1u);
  EXPECT_EQ(v->resizes[0].size.cx, 800 - extra.cx);
  EXPECT_EQ(v->resizes[0].size.cy, 150);
  EXPECT_EQ(v->resizes[0].available.cx, -1);
  EXPECT_EQ(clientOf(v).right, v->layout.cx);
  EXPECT_EQ(clientOf(v).bottom, 150);
  EXPECT_EQ(v->centred, 3) << "after the retry and after the fit";

  // Screen-maximised: the layout is refreshed and centred, the frame stays.
  f->ScreenMaximize(1);
  const std::string maximised = rectText(rectOf(f));
  v->layout = SIZE{100, 100};
  f->SendMessage(QYWM_FITFRAMETOLAYOUT);
  EXPECT_EQ(rectText(rectOf(f)), maximised);
  EXPECT_EQ(v->refreshes, 1);
  // Without a layout nothing moves.
  f->ScreenMaximize(2);
  const std::string restored = rectText(rectOf(f));
  v->hasLayout = false;
  f->SendMessage(QYWM_FITFRAMETOLAYOUT);
  EXPECT_EQ(rectText(rectOf(f)), restored);
}

// "DragFullWindows", re-read when a size loop starts: shown as an outline,
// the tiles are laid out once at the end; a missing value means contents.
TEST_F(ChildFrameTest, OutlineDraggingRefreshesTheLayoutAtTheEnd) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{100, 100, 400, 350});
  ASSERT_NE(f, nullptr);
  FakeWinView *v = viewOf(f);
  struct Row {
    const char *value;  // null: no value
    bool full;
  } rows[] = {{"0", false}, {"1", true}, {nullptr, true}, {"", false}, {"10", true}};
  for (const Row &row : rows) {
    setDragFullWindows(row.value);
    v->refreshes = 0;
    const RECT r = rectOf(f);
    const POINT from = grip(r, WMSZ_RIGHT);
    drag(from, POINT{from.x + 10, from.y});
    EXPECT_EQ(g_bDragFullWindows, row.full) << (row.value ? row.value : "missing");
    EXPECT_EQ(v->refreshes, row.full ? 0 : 1) << (row.value ? row.value : "missing");
  }
}

// The displayed series is held until cleared; the frame answers it, else
// its view's series; patients and studies come from the view's series.
TEST_F(ChildFrameTest, DisplayedObjectIsHeldAndAnswered) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{10, 10, 300, 300});
  ASSERT_NE(f, nullptr);
  auto *patient = new SLnode;
  patient->AddReference();
  auto *study = new SLnode;
  patient->AddLast(study, true);
  auto *series = new SLnode;
  study->AddLast(series, true);
  auto *other = new SLnode;
  study->AddLast(other, true);

  const int32_t held = series->GetRefCount();
  f->SetDisplayedObject(series, "Series 1");
  EXPECT_EQ(series->GetRefCount(), held + 1);
  CString title;
  f->GetWindowText(title);
  EXPECT_STREQ(title, "Series 1");
  // The empty window's title updates (no document shows) keep it.
  CQyChildWnd *empty = addFrame(RECT{320, 10, 600, 300}, false);
  ASSERT_NE(empty, nullptr);
  empty->ModifyStyle(0, FWS_ADDTOTITLE);
  empty->SetDisplayedObject(other, "Series 2");
  empty->OnUpdateFrameTitle(TRUE);
  empty->GetWindowText(title);
  EXPECT_STREQ(title, "Series 2");
  empty->SetDisplayedObject(nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<SLnode *>(f->SendMessage(QYWM_GETDISPLAYEDOBJECT)), series);
  f->SetDisplayedObject(series, "Series 1");
  EXPECT_EQ(series->GetRefCount(), held + 1) << "once";
  f->SetDisplayedObject(nullptr, "");
  EXPECT_EQ(series->GetRefCount(), held);
  EXPECT_EQ(f->GetDisplayedObject(), nullptr);

  viewOf(f)->series = other;
  EXPECT_EQ(reinterpret_cast<SLnode *>(f->SendMessage(QYWM_GETDISPLAYEDOBJECT)), other);
  CPtrList list;
  list.AddTail(static_cast<void *>(series));  // emptied first
  f->GetStudyNodes(list);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetHead(), study);
  f->GetPatientNodes(list);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetHead(), patient);
  viewOf(f)->series = nullptr;
  f->GetPatientNodes(list);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(f->SendMessage(QYWM_GETDISPLAYEDOBJECT), 0);

  // Held past the frame's end, a series no document took is released.
  f->SetDisplayedObject(series, "Series 1");
  f->DestroyWindow();
  pump();
  EXPECT_EQ(series->GetRefCount(), held);
  patient->Remove();
  patient->Release();
}

// Going away: the main frame hears it once; an empty window's document
// (no view) closes with it, a viewed one with its view; without a view the
// frame erases black.
TEST_F(ChildFrameTest, DestroyRunsOnceAndClosesTheViewlessDocument) {
  makeMain(1);
  static std::vector<CWnd *> gone;
  gone.clear();
  QySetFrameDestroyedHandler([](CWnd *frame) { gone.push_back(frame); });
  CQyChildWnd *empty = addFrame(RECT{10, 10, 300, 300}, false);
  CQyChildWnd *viewed = addFrame(RECT{320, 10, 600, 300});
  ASSERT_TRUE(empty && viewed);
  EXPECT_EQ(empty->GetActiveWinView(), nullptr);
  EXPECT_EQ(empty->SendMessage(WM_QUERYOPEN), 1);
  empty->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(pixel(150, 150), 0x000000u);
  EXPECT_NE(pixel(460, 150), 0x000000u) << "the view paints its own";

  auto *series = new CMMseriesNode;  // the test's reference
  ASSERT_EQ(series->GetRefCount(), 1);
  empty->SetDisplayedObject(series, "Empty");
  EXPECT_EQ(series->GetRefCount(), 2);
  empty->DestroyWindow();
  pump();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0], empty);
  EXPECT_EQ(docCloses, 1) << "the template-131 document closes with its frame";
  EXPECT_EQ(series->GetRefCount(), 1) << "released after its reads were cancelled";
  viewed->DestroyWindow();
  pump();
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(docCloses, 2);
  EXPECT_FALSE(emptyTemplate->GetFirstDocPosition());
  EXPECT_FALSE(viewTemplate->GetFirstDocPosition());
  series->Release();
  // A frame whose window never came tells it when deleted.
  { CQyChildWnd never; }
  EXPECT_EQ(gone.size(), 3u);
}

// ActivateFrame with -1: shown normal when hidden, minimised or maximised
// as its style says, left as it is otherwise.
TEST_F(ChildFrameTest, ActivateFrameShowsAsTheStyleSays) {
  makeMain(1);
  CQyChildWnd *f = addFrame(RECT{10, 10, 300, 300});
  ASSERT_NE(f, nullptr);
  f->ShowWindow(SW_HIDE);
  f->ActivateFrame(-1);
  EXPECT_TRUE(f->IsWindowVisible());
  EXPECT_FALSE(f->IsIconic());
  EXPECT_EQ(main->MDIGetActive(), f);
  f->ShowWindow(SW_MINIMIZE);
  f->ActivateFrame(-1);
  EXPECT_TRUE(f->IsIconic());
  f->ShowWindow(SW_RESTORE);
  const std::string before = rectText(rectOf(f));
  f->ActivateFrame(-1);
  EXPECT_EQ(rectText(rectOf(f)), before);
  EXPECT_FALSE(f->IsZoomed());
}

}  // namespace
}  // namespace childframetest

namespace childframetest {
namespace {

// A viewer frame of another class in the same cell.
using support::PlainFrame;

// Cycling a cell: of this class only when asked; the view gets the focus
// on a click; the view is made even without the template's icon.
TEST_F(ChildFrameTest, CyclingTheCellFocusAndTheViewWithoutIcon) {
  makeMain(1);
  CQyChildWnd *a = addFrame(RECT{10, 10, 300, 300});
  CQyChildWnd *b = addFrame(RECT{20, 20, 310, 310});
  auto *other = new PlainFrame;
  ASSERT_TRUE(other->Create(nullptr, "Other", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            RECT{30, 30, 320, 320}, main));
  ASSERT_TRUE(a && b);
  for (CMMchildWnd *f : {static_cast<CMMchildWnd *>(a), static_cast<CMMchildWnd *>(b),
                         static_cast<CMMchildWnd *>(other)})
    f->SetTileCell(0, 0);
  EXPECT_EQ(a->NextFrameInCell(1), 2);
  EXPECT_EQ(a->PrevFrameInCell(1), 2);
  EXPECT_EQ(a->NextFrameInCell(0), 3);

  EXPECT_EQ(a->SendMessage(WM_GETICON, ICON_SMALL), 0) << "no resource library here";
  ASSERT_NE(viewOf(a), nullptr);
  a->MDIActivate();
  pump();
  // The focus in a window of another frame.
  HWND elsewhere = harness::make("Elsewhere", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, other->m_hWnd);
  ::SetFocus(elsewhere);
  ASSERT_EQ(::GetFocus(), elsewhere);
  a->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(main->m_hWnd),
                 MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN));
  EXPECT_EQ(::GetFocus(), viewOf(a)->m_hWnd);
}

}  // namespace
}  // namespace childframetest
