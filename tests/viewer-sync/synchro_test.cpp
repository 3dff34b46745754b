// Synchronisation between series windows: which views follow per kind and
// scope, the switches, the running flag (no ping-pong), the mosaic moves
// within each target's own frames, stack synchronisation by frame of
// reference, the scope settings and the key list of the cine timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/BAsettingsManager.h"
#include "sync_fixture.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/sync/MMsynchroHooks.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMviewMosaicCmds.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"

using namespace synctest;

namespace {

// Path below the user root where the settings test writes and reads one DWORD per family, under
// the value names Mosaic, Cine and Level.
const char kSynchroPath[] = "Software\\KORVENT\\Qyvu\\Synchro";

// Five windows: the source A, B on A's series, C another series of A's
// study, D another study of A's patient, E another patient.
class Store : public SyncTest {
 protected:
  // Builds the nesting that the scope tests rely on. Nodes are told apart by address alone, so a
  // second call of node() is enough to make another study or patient.
  void SetUp() override {
    SyncTest::SetUp();
    SLnode *patient = node(), *study = node();
    StoreImage *s1 = series(6, study, patient), *s2 = series(6, study, patient),
               *s3 = series(6, node(), patient), *s4 = series(6, node(), node());
    // A and B are opened over the same image object, which is what makes them windows on one
    // series; C has a different image that carries the same study and patient nodes.
    a = open(s1).view;
    b = open(s1).view;
    c = open(s2).view;
    d = open(s3).view;
    e = open(s4).view;
    // Gives back the references from series(); the fixture keeps its own for each window. The
    // records are cleared afterwards, so that nothing received while the windows opened counts as
    // following.
    for (StoreImage *s : {s1, s2, s3, s4}) s->Release();
    forgetAll();
  }
  // Which of B..E received anything, as letters.
  std::string followers() {
    // Sums up commands, mosaic records and set-info messages through received(), so one helper
    // serves every family. The letters come out in the fixed order B to E, and a view that
    // received several things still gives one letter.
    std::string out;
    const char *names = "BCDE";
    TestView *views[] = {b, c, d, e};
    for (int i = 0; i < 4; ++i)
      if (views[i]->received()) out += names[i];
    return out;
  }
  TestView *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
};

}  // namespace

// Runs the five scopes against the three families, each triggered by a broadcast of its own kind.
// As the scopes widen, each adds one window to the followers of the one before.
TEST_F(Store, FollowersByKindAndScope) {
  struct Case {
    int32_t scope;
    const char *expected;
  } cases[] = {{kSynchroScopeOff, ""},
               {kSynchroScopeSeries, "B"},
               {kSynchroScopeStudy, "BC"},
               {kSynchroScopePatient, "BCD"},
               {kSynchroScopeAll, "BCDE"}};
  CSynchroBase::SetEnabled(TRUE);
  for (const Case &k : cases) {
    for (int32_t family : {kSynchroFamilyMosaic, kSynchroFamilyCine, kSynchroFamilyLevel}) {
      // Only the family under test gets the new scope. In the study case the mosaic step therefore
      // runs while cine and level still stand at series, and a broadcast that read the wrong
      // family would give "B" instead of "BC".
      CSynchroBase::SetScope(family, k.scope);
      SCOPED_TRACE(testing::Message() << "scope " << k.scope << " family " << family);
      switch (family) {
        case kSynchroFamilyMosaic:
          a->SynchroMosaic(kSynchroMoveNextImage);
          break;
        case kSynchroFamilyCine:
          a->SynchroCommand(kSynchroCmdFullRange, kSynchroFamilyCine);
          break;
        default:
          a->SynchroWindowLevel(kSynchroWLFullRange, nullptr, nullptr, 0);
          break;
      }
      EXPECT_EQ(followers(), k.expected);
      EXPECT_EQ(a->received(), 0);
      // Without this the letters of a narrower or earlier step would stay in the records and be
      // counted again in the next one.
      forgetAll();
    }
  }
  // Switched off, nothing follows whatever the scope.
  CSynchroBase::SetEnabled(FALSE);
  // The last case left all three families at scope "all", so only the switch can keep these two
  // broadcasts from going out.
  a->SynchroWindowLevel(kSynchroWLFullRange, nullptr, nullptr, 0);
  a->SynchroMosaic(kSynchroMoveNextImage);
  EXPECT_EQ(followers(), "");
}

// With echo on, each target broadcasts again as soon as it receives something. If those nested
// broadcasts went out, targets would hold more than one record and the source would get some of
// its own; exact counts of one and zero rule that out.
TEST_F(Store, EachTargetAppliesOnceAndNothingPingPongs) {
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyLevel, kSynchroScopeAll);
  CSynchroBase::SetScope(kSynchroFamilyMosaic, kSynchroScopeAll);
  for (Window &w : windows) w.view->echo = true;
  a->SynchroWindowLevel(kSynchroWLFullRange, nullptr, nullptr, 0);
  a->SynchroMosaic(kSynchroMoveNextImage);
  for (TestView *v : {b, c, d, e}) {
    EXPECT_EQ(v->commands, std::vector<UINT>{kSynchroCmdFullRange});
    EXPECT_EQ(v->mosaics.size(), 1u);
  }
  EXPECT_EQ(a->received(), 0);
  // The flag has to be down again once the outer broadcast is over, since the broadcasts further
  // down in this test need to go out.
  EXPECT_FALSE(CSynchroBase::IsBroadcastRunning());
  // A target that disables the command is skipped; the inverse kind sends
  // its own command; the LUT kind sets the index in the view.
  forgetAll();
  c->commandsEnabled = false;
  a->SynchroWindowLevel(kSynchroWLInverse, nullptr, nullptr, 0);
  EXPECT_EQ(b->commands, std::vector<UINT>{kSynchroCmdInverse});
  EXPECT_TRUE(c->commands.empty());
  // The LUT index is read from the tile, because this kind changes the view directly instead of
  // sending a command that would be recorded. C still has its commands disabled, so its index must
  // stay at the value taken here.
  const int32_t lutBefore = c->GetCurrentTile()->GetLutIndex();
  a->SynchroWindowLevel(kSynchroWLLutIndex, nullptr, nullptr, 4);
  EXPECT_EQ(b->GetCurrentTile()->GetLutIndex(), 4);
  EXPECT_EQ(c->GetCurrentTile()->GetLutIndex(), lutBefore);
}

// The patient scope covers B, C and D, which leaves E as the window that must keep its own values.
TEST_F(Store, WindowLevelIsCopiedIntoEveryTarget) {
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyLevel, kSynchroScopePatient);
  CIrc *source = a->GetCurrentTile();
  ASSERT_TRUE(source && source->GetWindowLevel());
  // Centre 321 and width 123 serve as a marker: the exact float comparison below holds only if
  // both numbers arrive unchanged.
  irctest::setWindow(source, 321.0f, 123.0f);
  a->SynchroWindowLevel(kSynchroWLState, source->GetWindowLevel(), nullptr, 0);
  for (TestView *v : {b, c, d, e}) {
    CMMwindowLevel *wl = v->GetCurrentTile()->GetWindowLevel();
    const bool follows = v != e;
    // Compares a condition with the expected outcome, so one line covers both directions: for B to
    // D both values must match, while for E at least one has to differ.
    EXPECT_EQ(wl->GetCenter() == 321.0f && wl->GetWidth() == 123.0f, follows);
  }
}

// Text information has no family of its own here; the scope set for the mosaic family decides who
// gets it. At study scope that means B and C, while D and E keep what they had.
TEST_F(Store, TextInformationFollowsInTheMosaicScope) {
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyMosaic, kSynchroScopeStudy);
  auto *pair = new CMMtextInfoConfigPair;
  ASSERT_EQ(a->GetCurrentTile()->GetTextInfoConfig() == pair, false);
  a->SetTextInfoConfig(pair);
  // Followers are recognised by pointer, so they must show the very pair handed to A and not an
  // equal one. A is in the list because the call is made on it and has to take effect there too.
  for (TestView *v : {a, b, c, d, e}) {
    const bool follows = v == a || v == b || v == c;
    EXPECT_EQ(v->GetCurrentTile()->GetTextInfoConfig() == pair, follows);
  }
  // The creator's reference is dropped only after the comparisons, so the pair is still alive
  // while its address is being compared.
  pair->Release();
}

// Calls the installed hook object directly, without any mouse input, to test the link between the
// display modes and the synchronisers on its own.
TEST_F(Store, FinishedDragsReachTheSynchronisers) {
  ASSERT_TRUE(MMinstallSynchronisers());
  CMMdispModeSync *sync = MMgetDispModeSync();
  ASSERT_NE(sync, nullptr);
  EXPECT_FALSE(sync->IsStackSynchronized());
  // The hook object was fetched before this change and must report it at once, which shows that it
  // reads the current stack mode rather than a value taken at installation.
  CSynchroBase::SetStackFree(TRUE);
  EXPECT_TRUE(sync->IsStackSynchronized());
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyLevel, kSynchroScopeSeries);
  CIrc *source = a->GetCurrentTile();
  irctest::setWindow(source, 222.0f, 111.0f);
  // At series scope the level reaches B, which shows A's image, but not C, which only shares the
  // study.
  sync->WindowLevel(a, source->GetWindowLevel());
  EXPECT_EQ(b->GetCurrentTile()->GetWindowLevel()->GetCenter(), 222.0f);
  EXPECT_NE(c->GetCurrentTile()->GetWindowLevel()->GetCenter(), 222.0f);
  // The hook is reached through a global function, so it would outlast this test if it were left
  // installed. Removal must make the getter return null again.
  MMremoveSynchronisers();
  EXPECT_EQ(MMgetDispModeSync(), nullptr);
}

// Covers the whole path from simulated mouse input through the display mode and the installed hook
// to the other windows. Modes, mouse bindings and hook all have to be in place before the button
// goes down.
TEST_F(Store, AWindowLevelDragFollowsInTheSameSeries) {
  // The modes and bindings as at viewer start-up, undone on every way out.
  struct Modes {
    ~Modes() {
      MMresetDispModeSettings();
      MMdispModeExit();
    }
  } modes;
  ASSERT_TRUE(MMdispModeStartup());
  ASSERT_TRUE(MMregisterDispModes());
  MMresetDispModeSettings();
  MMgetMouseSettings()->SetDefaults();
  ASSERT_TRUE(MMinstallSynchronisers());
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyLevel, kSynchroScopeSeries);
  a->SetFocus();
  harness::pump();
  CMMwindowLevel *source = a->GetCurrentTile()->GetWindowLevel();
  const float before = source->GetCenter();
  // Takes the middle of the first tile (tiles count from 1), adds the layout offset to get client
  // coordinates and then converts to screen coordinates, which is what the harness is given.
  const RECT r = a->GetLayout()->GetTileRect(1);
  const POINT offset = a->GetLayoutOffset();
  POINT at{(r.left + r.right) / 2 + offset.x, (r.top + r.bottom) / 2 + offset.y};
  a->ClientToScreen(&at);
  harness::down(at.x, at.y);
  harness::pump();
  // Moves the clock on by the double-click time while the button is held, so that the drag starts
  // after that interval and not inside it.
  harness::advance(GetDoubleClickTime());
  harness::pump();
  harness::move(at.x + 16, at.y);
  harness::pump();
  harness::up(at.x + 16, at.y);
  harness::pump();
  // Stops here if the drag changed nothing; otherwise the comparison of B with the source would
  // succeed although no level had been sent.
  ASSERT_NE(source->GetCenter(), before);
  EXPECT_EQ(b->GetCurrentTile()->GetWindowLevel()->GetCenter(), source->GetCenter());
  // C is compared with A's old centre, which works because both series start out with the same
  // one.
  EXPECT_EQ(c->GetCurrentTile()->GetWindowLevel()->GetCenter(), before);
}

// Checks the scopes in three stages: defaults with nothing stored, values written straight to the
// settings, and a scope set through the class and read back from the settings.
TEST_F(Store, ScopesComeFromTheSettingsAndAreWrittenBack) {
  // Missing values: "Mosaic" the patient, "Cine" and "Level" off; a stored
  // value outside 0..4 takes the default; an unknown family reads 1.
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyMosaic), kSynchroScopePatient);
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyCine), kSynchroScopeOff);
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyLevel), kSynchroScopeOff);
  EXPECT_EQ(CSynchroBase::GetScope(3), kSynchroScopeSeries);
  EXPECT_EQ(CSynchroBase::GetScope(-1), kSynchroScopeSeries);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  ASSERT_TRUE(user);
  user->SetDWORD(kSynchroPath, "Mosaic", 2);
  // Of the three stored values only this one lies outside 0 to 4, so cine falls back to its
  // default, off, while mosaic reads 2 as study and level reads 4 as all.
  user->SetDWORD(kSynchroPath, "Cine", 9);
  user->SetDWORD(kSynchroPath, "Level", 4);
  // The scopes were already asked for above, so the state is reset before the newly stored values
  // are expected to show.
  CSynchroBase::ResetState();
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyMosaic), kSynchroScopeStudy);
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyCine), kSynchroScopeOff);
  EXPECT_EQ(CSynchroBase::GetScope(kSynchroFamilyLevel), kSynchroScopeAll);
  CSynchroBase::SetScope(kSynchroFamilyCine, kSynchroScopeSeries);
  CSynchroBase::SetScope(7, kSynchroScopeAll);  // ignored
  DWORD stored = 0;
  // Reads the settings directly, with no reset or save step in between: SetScope must have
  // replaced the stored 9 by 1 itself.
  ASSERT_TRUE(user->GetDWORD(kSynchroPath, "Cine", stored));
  EXPECT_EQ(stored, DWORD(kSynchroScopeSeries));
  // Synchronisation starts switched off at every run.
  EXPECT_FALSE(CSynchroBase::IsEnabled());
}

// Ids are handed out from 1 upwards as kinds are registered, and 0 means "no such kind". The reset
// at the start matters, because a kind registered earlier would shift the numbers.
TEST_F(Store, KindIdsFollowTheOrderOfFirstUse) {
  CSynchroBase::ResetState();
  EXPECT_EQ(CSynchroBase::FindKind(kSynchroKindStack), 0);
  EXPECT_EQ(CSynchroBase::RegisterKind(kSynchroKindStack), 1);
  EXPECT_EQ(CSynchroBase::RegisterKind(kSynchroKindWL), 2);
  // Registering a known kind again gives back its first id and uses up no new number.
  EXPECT_EQ(CSynchroBase::RegisterKind(kSynchroKindStack), 1);
  EXPECT_EQ(CSynchroBase::FindKind("stack_synchro"), 0);
  EXPECT_EQ(CSynchroBase::RegisterKind(nullptr), 0);
  // The factory compares ids, whatever their numbers.
  std::unique_ptr<CSynchroBase> s(a->CreateSynchro(2, kSynchroFamilyLevel));
  EXPECT_TRUE(s && s->IsKindOf(RUNTIME_CLASS(CSynchroWL)));
  EXPECT_EQ(a->CreateSynchro(99, 0), nullptr);
  // 0 is what FindKind returns for an unknown kind, so passing that result straight on must create
  // nothing.
  EXPECT_EQ(a->CreateSynchro(0, 0), nullptr);
}

namespace {

// Twelve frames in a 2 x 2 layout beside a source, scope "all".
class Mosaic : public SyncTest {
 protected:
  // Opens no windows; each test does that itself. With scope "all" the tests can give every series
  // its own study and patient and still have it follow.
  void SetUp() override {
    SyncTest::SetUp();
    CSynchroBase::SetEnabled(TRUE);
    CSynchroBase::SetScope(kSynchroFamilyMosaic, kSynchroScopeAll);
  }
};

}  // namespace

// Page and image moves start from the target's own row, while a layout move takes over the row the
// source carries. The target only records here, so the record shows the row after it was fitted to
// the target's frames.
TEST_F(Mosaic, MovesStayWithinEachTargetsFrames) {
  StoreImage *twelve = series(12, node(), node());
  TestView *source = open(twelve, 2, 2).view;
  TestView *target = open(twelve, 2, 2).view;
  twelve->Release();
  struct Case {
    int32_t move;
    int32_t startRow;
    int32_t carriedRow;  // the source's cursor row
    int32_t expectedRow;
  } cases[] = {
      {kSynchroMoveNextPage, 10, 0, 11},  // 4 cells at row 10 of 12: the last frame
      {kSynchroMoveNextPage, 4, 0, 8},   {kSynchroMovePrevPage, 2, 0, 0},
      {kSynchroMovePrevPage, 9, 0, 5},   {kSynchroMoveNextImage, 11, 0, 11},
      {kSynchroMoveNextImage, 3, 0, 4},  {kSynchroMovePrevImage, 0, 0, 0},
      {kSynchroMoveLayout, 3, 7, 7},     {kSynchroMoveLayout, 3, 11, 11},
  };
  // A page is 2 x 2 = 4 cells and rows run from 0 to 11. Forward from 10 gives 14 and is held at
  // 11, back from 2 gives -2 and is held at 0, and back from 9 gives 5.
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "move " << k.move << " from " << k.startRow);
    source->ShowImagesAt(0, k.carriedRow, FALSE);
    target->ShowImagesAt(0, k.startRow, FALSE);
    // Clears the target after positioning, so that the single record expected below can only come
    // from the broadcast.
    target->forget();
    source->SynchroMosaic(k.move);
    ASSERT_EQ(target->mosaics.size(), 1u);
    EXPECT_EQ(target->mosaics[0]->m_row, k.expectedRow);
    EXPECT_EQ(target->mosaics[0]->m_column, 0);
    // The row is adapted for the target, but the record still names the view that sent it.
    EXPECT_EQ(target->mosaics[0]->m_view, source);
  }
  // Tile selection carries the source's record as it is; a target that is
  // not ready takes nothing.
  source->ShowImagesAt(0, 6, FALSE);
  target->forget();
  source->SynchroMosaic(kSynchroMoveTileSelection);
  ASSERT_EQ(target->mosaics.size(), 1u);
  // The target was last put at row 3 and did not move, since its own handlers are off; 6 can only
  // be the source's row.
  EXPECT_EQ(target->mosaics[0]->m_row, 6);
  EXPECT_EQ(target->mosaics[0]->m_columns, 2);
  EXPECT_EQ(target->mosaics[0]->m_rows, 2);
  target->forget();
  target->stateReady = false;
  source->SynchroMosaic(kSynchroMoveNextImage);
  EXPECT_TRUE(target->mosaics.empty());
}

// With the real handlers on, the move is applied as well as recorded, so the test reads the
// cursor: 10 + 4 = 14 must end at row 11.
TEST_F(Mosaic, TheViewsOwnHandlersMoveToTheLastFrame) {
  StoreImage *twelve = series(12, node(), node());
  TestView *source = open(twelve, 2, 2).view;
  TestView *target = open(twelve, 2, 2).view;
  twelve->Release();
  source->realHandlers = target->realHandlers = true;
  target->ShowImagesAt(0, 10, FALSE);
  source->SynchroMosaic(kSynchroMoveNextPage);
  // Starting at -1 makes the check fail if GetCursor leaves the values alone.
  int32_t column = -1, row = -1;
  target->GetGrid()->GetCursor(nullptr, nullptr, &column, &row);
  EXPECT_EQ(row, 11);
}

TEST_F(Mosaic, EachTargetStartsFromTheCarriedRecord) {
  // A short series first in the walk must not pull the later ones back.
  StoreImage *twelve = series(12, node(), node());
  TestView *source = open(twelve).view;
  TestView *longer = open(twelve).view;
  StoreImage *three = series(3, node(), node());
  // Opened last, this window is on top and is visited first. Row 9 is cut to 2 for its three
  // frames; if that cut record were passed on, the longer series would get 2 as well instead of 9.
  TestView *shorter = open(three).view;
  twelve->Release();
  three->Release();
  source->ShowImagesAt(0, 9, FALSE);
  longer->forget();
  shorter->forget();
  source->SynchroMosaic(kSynchroMoveLayout);
  ASSERT_EQ(longer->mosaics.size(), 1u);
  ASSERT_EQ(shorter->mosaics.size(), 1u);
  EXPECT_EQ(longer->mosaics[0]->m_row, 9);
  EXPECT_EQ(shorter->mosaics[0]->m_row, 2);
}

// From the top, the walk meets closer, replaced, victim, kept and source. The first target changes
// the windows behind it while the walk is still under way, so targets gathered beforehand may no
// longer exist or no longer be active.
TEST_F(Mosaic, WindowsClosedDuringTheBroadcastAreSkipped) {
  StoreImage *six = series(6, node(), node());
  TestView *source = open(six).view;
  TestView *kept = open(six).view;
  Window victim = open(six);
  Window replaced = open(six);
  TestView *closer = open(six).view;
  six->Release();
  // The walk goes from the top of the z-order: the closer comes first and
  // closes the victim's frame; the next frame's view is made inactive.
  ASSERT_EQ(MMnextChildFrame(CWnd::FromHandle(main->m_hWndMDIClient), nullptr),
            closer->GetParentFrame());
  forgetAll();
  // The handle is saved beforehand, so the check after the broadcast need not touch a frame object
  // that has been destroyed.
  HWND victimFrame = victim.frame->m_hWnd;
  closer->onMosaic = [&] {
    victim.frame->DestroyWindow();
    // The frame stays open but has no active view, so its view must be passed over although the
    // window still exists.
    replaced.frame->SetActiveView(nullptr, FALSE);
  };
  source->SynchroMosaic(kSynchroMoveNextImage);
  EXPECT_FALSE(::IsWindow(victimFrame));
  EXPECT_EQ(closer->mosaics.size(), 1u);
  EXPECT_TRUE(replaced.view->mosaics.empty());
  // This window lies behind both the closed and the changed one, so its record proves that the
  // walk carried on past them.
  EXPECT_EQ(kept->mosaics.size(), 1u);
}

TEST_F(Mosaic, ZoomAndPanFollowOnImagesOfTheSameSize) {
  StoreImage *small = series(3, node(), node());
  auto *large = new StoreImage;
  // A frame of 20 x 20 against 16 x 16 in the small series: the different size alone must keep
  // this window from following.
  large->AddFrame(20, 20, mosaictest::frameValue(0));
  TestView *source = open(small).view;
  TestView *same = open(small).view;
  TestView *other = open(large).view;
  small->Release();
  large->Release();
  CIrc *tile = source->GetCurrentTile();
  const RECT part{4, 4, 12, 12};
  tile->SetVisibleRect(&part);
  const float zoomBefore = same->GetCurrentTile()->GetZoom();
  const RECT otherBefore = other->GetCurrentTile()->GetVisibleRect();
  source->SynchroRoamZoom(tile->GetVisibleRect());
  const RECT got = same->GetCurrentTile()->GetVisibleRect();
  // The carried part fills the target's tile (which keeps its own aspect).
  RECT joined;
  // The union equals the first rectangle only if the second lies inside it. A result of
  // {3,4,13,12} passes, while {5,4,13,12} fails because the union starts at 4.
  UnionRect(&joined, &got, &part);
  EXPECT_TRUE(EqualRect(&joined, &got));
  EXPECT_LT(got.right - got.left, 16);
  EXPECT_GT(same->GetCurrentTile()->GetZoom(), zoomBefore);
  const RECT otherAfter = other->GetCurrentTile()->GetVisibleRect();
  EXPECT_TRUE(EqualRect(&otherAfter, &otherBefore));
}

TEST_F(Mosaic, InterpolationFollowsWhereTheCommandIsEnabled) {
  StoreImage *image = series(3, node(), node());
  TestView *source = open(image).view;
  TestView *enabled = open(image).view;
  TestView *disabled = open(image).view;
  image->Release();
  disabled->commandsEnabled = false;
  const uint8_t before = disabled->GetCurrentTile()->GetInterpolation();
  source->SynchroInterpolation(32 + 2);  // mode 2 with the variant
  EXPECT_EQ(enabled->GetCurrentTile()->GetInterpolation(), 34);
  EXPECT_EQ(disabled->GetCurrentTile()->GetInterpolation(), before);
  // The new value replaces the old one whole: after 34 the result is 1, with nothing left of the
  // 32.
  source->SynchroInterpolation(1);
  EXPECT_EQ(enabled->GetCurrentTile()->GetInterpolation(), 1);
}

TEST_F(Mosaic, TheViewsCommandsReachTheSynchronisers) {
  ASSERT_TRUE(MMinstallSynchronisers());
  StoreImage *image = series(12, node(), node());
  TestView *source = open(image, 2, 2).view;
  TestView *target = open(image, 2, 2).view;
  image->Release();
  target->ShowImagesAt(0, 5, FALSE);
  target->forget();
  // Goes in through the view's command, not a direct Synchro call, so it passes the installed
  // hook. The target moves from its own row: 5 + 4 = 9.
  source->SendMessage(WM_COMMAND, ID_MM_PAGE_NEXT, 0);
  ASSERT_EQ(target->mosaics.size(), 1u);
  EXPECT_EQ(target->mosaics[0]->m_row, 9);
  // A command synchroniser in the family the request names.
  CSynchroBase::SetScope(kSynchroFamilyLevel, kSynchroScopeAll);
  target->forget();
  MMviewSync request;
  request.kind = kMMsyncWindowLevel;
  request.family = kMMfamilyLevel;
  request.what = kMMsyncWLInverse;
  // The request uses the view's own constants, and the record below shows that they were
  // translated into the inverse command. The level scope had to be opened first, since SetUp only
  // sets the mosaic one.
  MMviewSynchronise(source, request);
  EXPECT_EQ(target->commands, std::vector<UINT>{kSynchroCmdInverse});
  MMremoveSynchronisers();
  target->forget();
  // The same command as above now reaches nobody, which shows that the hook is the only link
  // between the view's commands and the other windows.
  source->SendMessage(WM_COMMAND, ID_MM_PAGE_NEXT, 0);
  EXPECT_TRUE(target->mosaics.empty());
}

namespace {

// Axial series (z = 0, 5, ..., 45) in 1 x 1 views; stack moves reach them
// whatever the switch and scopes.
class Stack : public SyncTest {
 protected:
  // Starts from an image without frames and adds ten, frame k lying at z = 5 x k. Every series
  // gets its own study and patient, so only the frame of reference can relate two of them. The
  // shared orientation must exist before this is called.
  StoreImage *axialSeries(const char *forUid) {
    StoreImage *image = series(0, node(), node(), forUid);
    for (int32_t k = 0; k < 10; ++k) {
      irctest::IrcFrame *f = image->AddFrame(16, 16, mosaictest::frameValue(k));
      f->SetOrientation(axial);
      f->SetPosition(new MMvec3{0, 0, 5.0f * k});
    }
    return image;
  }
  void SetUp() override {
    SyncTest::SetUp();
    axial = new CMMimageOrientation(MMvec3{0, 1, 0}, MMvec3{1, 0, 0});
    StoreImage *s = axialSeries("1.2.3"), *same = axialSeries("1.2.3"), *other = axialSeries("9.9");
    source = open(s).view;
    sameFor = open(same).view;
    otherFor = open(other).view;
    s->Release();
    same->Release();
    other->Release();
  }
  void TearDown() override {
    SyncTest::TearDown();
    // The frames were given this orientation, so the test's reference is released only after the
    // base class has torn down windows and images.
    axial->Release();
  }
  int32_t row(TestView *v) {
    int32_t c = -1, r = -1;
    v->GetGrid()->GetCursor(nullptr, nullptr, &c, &r);
    return r;
  }
  CMMimageOrientation *axial = nullptr;
  TestView *source = nullptr, *sameFor = nullptr, *otherFor = nullptr;
};

}  // namespace

TEST_F(Stack, ModesDecideWhichFramesOfReferenceFollow) {
  struct Case {
    bool strict, free;
    int32_t sameRow, otherRow;
  } cases[] = {{false, false, 0, 0}, {true, false, 6, 0}, {false, true, 6, 6}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "strict " << k.strict << " free " << k.free);
    CSynchroBase::SetStackStrict(k.strict);
    CSynchroBase::SetStackFree(k.free);
    // Puts every view back to row 0, so that a row reached in the previous case cannot pass for a
    // move in this one.
    for (TestView *v : {source, sameFor, otherFor}) v->ShowImagesAt(0, 0, FALSE);
    // Synchronisation switched off and every scope 0: stack moves go out.
    source->ShowImagesAt(0, 6, FALSE);
    // The stacks have identical positions, so row 6 (z = 30) has its counterpart at row 6 in the
    // others. With 1 as the third argument the target's cursor moves; the next test passes 0 and
    // the cursor stays.
    source->SynchroStack(source->GetCurrentTile(), 1, 1, 0);
    EXPECT_EQ(row(sameFor), k.sameRow);
    EXPECT_EQ(row(otherFor), k.otherRow);
    EXPECT_EQ(row(source), 6);
  }
}

TEST_F(Stack, OneTileIsRenderedInPlaceWithoutRelayout) {
  CSynchroBase::SetStackFree(TRUE);
  source->ShowImagesAt(0, 4, FALSE);
  source->SynchroStack(source->GetCurrentTile(), 1, 0, 0);
  // The cursor stays; tile 1's rectangle shows frame 4.
  EXPECT_EQ(row(sameFor), 0);
  // The layout bitmap holds frame 4 in tile 1 (the whole view repainted
  // from it).
  sameFor->Invalidate(FALSE);
  sameFor->UpdateWindow();
  const SIZE client = [&] {
    CRect c;
    sameFor->GetClientRect(&c);
    return SIZE{c.Width(), c.Height()};
  }();
  auto pic = mosaictest::capture(sameFor->m_hWnd, client.cx, client.cy);
  // Index of the middle pixel in a row-by-row picture: for a 240 x 200 client this is 100 x 240 +
  // 120 = 24120.
  const uint32_t shown = pic[size_t(client.cy / 2) * client.cx + client.cx / 2];

  // Shows frame 4 the ordinary way in another window to get the expected pixel. This works because
  // frame k is filled with the same value in every axial series.
  otherFor->ShowImagesAt(0, 4, FALSE);
  otherFor->UpdateDisplay(0);
  otherFor->Invalidate(TRUE);
  otherFor->UpdateWindow();
  const uint32_t reference = mosaictest::capture(
      otherFor->m_hWnd, client.cx, client.cy)[size_t(client.cy / 2) * client.cx + client.cx / 2];
  EXPECT_EQ(shown, reference);
}

TEST(SimpleKeyList, AddFindRemoveAndTheCursor) {
  CSimpleKeyList list;
  EXPECT_TRUE(list.IsEmpty());
  for (intptr_t k = 1; k <= 4; ++k) ASSERT_TRUE(list.Add(k, k * 10));
  ASSERT_TRUE(list.Add(2, 99));  // a second node of key 2, at the head
  // New nodes go to the head, so a lookup finds the latest of two equal keys.
  EXPECT_EQ(list.Find(2)->value, 99);
  // Newest first.
  std::vector<intptr_t> keys;
  list.Rewind();
  while (CSimpleKeyList::Node *n = list.GetNext()) keys.push_back(n->key);
  EXPECT_EQ(keys, (std::vector<intptr_t>{2, 4, 3, 2, 1}));
  // Removing the node at the cursor moves the cursor on first.
  list.Rewind();
  // After this call the cursor already stands on the node that comes next, key 4. Removing that
  // node must push the cursor on to 3, or the walk would continue from a node that is gone.
  list.GetNext();               // 2 (99)
  EXPECT_TRUE(list.Remove(4));  // the cursor's node
  EXPECT_EQ(list.GetNext()->key, 3);
  EXPECT_TRUE(list.Remove(2));  // the first node of key 2
  EXPECT_EQ(list.Find(2)->value, 20);
  EXPECT_FALSE(list.Remove(7));
  // Five nodes were added and two removed; keys 3, 2 and 1 are left.
  EXPECT_EQ(list.GetCount(), 3);
  // Pointer-sized keys and values.
  int anchor = 0;
  // An address as key and the largest intptr_t as value would not survive storage in a narrower
  // integer.
  ASSERT_TRUE(list.Add(reinterpret_cast<intptr_t>(&anchor), INTPTR_MAX));
  EXPECT_EQ(list.Find(reinterpret_cast<intptr_t>(&anchor))->value, INTPTR_MAX);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  list.Rewind();
  EXPECT_EQ(list.GetNext(), nullptr);
}
