// Random use of synchronisation and cine: commands, ticks, broadcasts of
// every kind under random switches and scopes, windows closed while they
// play or record. Clean under the sanitizers, and after every step no
// broadcast is left running and the timer's list holds exactly the views
// that play or pause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "sync_fixture.h"
#include "viewer/render/MMirc.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/sync/MMsynchroHooks.h"
#include "viewer/views/MMaviRecording.h"
#include "viewer/views/MMviewIds.h"

using namespace synctest;

namespace {

class Random : public SyncTest {
 protected:
  // The caller passes exactly the views whose windows still exist: each one is read here, and a
  // playing view left out of the list would make the player's count differ. A paused view counts
  // as running, so it must keep a divisor other than 0. ASSERT returns only from this function, so
  // a failure is recorded and the caller's steps go on.
  void checkInvariants(const std::vector<TestView *> &live) {
    ASSERT_FALSE(CSynchroBase::IsBroadcastRunning());
    int32_t playing = 0;
    for (TestView *v : live) {
      const bool running = v->GetCineState() != CMMview::CineStopped;
      playing += running;
      ASSERT_EQ(shell.player.GetDivisor(v->m_hWnd) != 0, running);
    }
    ASSERT_EQ(shell.player.GetCount(), playing);
    ASSERT_EQ(shell.player.IsTimerRunning(), playing > 0);
  }
};

}  // namespace

TEST_F(Random, CommandsTicksBroadcastsAndClosedWindows) {
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  const std::string movie = ::testing::TempDir() + "qy_random_" + std::to_string(getpid()) + ".avi";
  // The commands' and the modes' hooks as at viewer start-up.
  ASSERT_TRUE(MMinstallSynchronisers());
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Gives 0 to n-1, and n must be above 0 because it is the modulus. The sequence of mt19937 is
    // fixed by the standard, so a seed that fails can be run again.
    auto pick = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    SLnode *patient = node(), *study = node();
    std::vector<TestView *> live;
    // A view joins the shared study half the time and the shared patient two times in three, so
    // scopes meet both related and unrelated series of 1 to 6 frames.
    auto openOne = [&] {
      StoreImage *image = series(1 + pick(6), pick(2) ? study : node(), pick(3) ? patient : node());
      TestView *v = open(image, 1 + pick(2), 1 + pick(2), SIZE{200, 160}).view;
      image->Release();
      v->echo = pick(2) != 0;
      v->realHandlers = pick(2) != 0;
      live.push_back(v);
    };
    for (int i = 0; i < 4; ++i) openOne();
    for (int step = 0; step < 250; ++step) {
      // Closing can empty the list, and pick(0) below would then divide by zero.
      if (live.empty()) openOne();
      TestView *v = live[size_t(pick(int32_t(live.size())))];
      // Of the values 0 to 13 only 12 has no case of its own and reaches default.
      switch (pick(14)) {
        case 13: {
          const UINT steps[] = {ID_MM_IMAGE_NEXT, ID_MM_IMAGE_PREV, ID_MM_PAGE_NEXT,
                                ID_MM_PAGE_PREV};
          v->SendMessage(WM_COMMAND, steps[pick(4)], 0);
          break;
        }
        case 0:
          v->OnCinePlay();
          break;
        case 1:
          v->OnCineSlower();
          break;
        case 2:
          v->OnCinePause();
          break;
        case 3:
          v->OnCineStop();
          break;
        case 4:
          // Counts down to 0 inclusive, so a pick of 4 gives five ticks and a pick of 0 still
          // gives one.
          for (int t = pick(5); t >= 0; --t) {
            harness::advance(CMMcinePlayer::kPeriodMs);
            harness::pump();
          }
          break;
        case 5:
          v->SynchroMosaic(pick(6));
          break;
        case 6: {
          CIrc *tile = v->GetCurrentTile();
          v->SynchroWindowLevel(1 + pick(6), tile ? tile->GetWindowLevel() : nullptr,
                                tile ? tile->GetLutCorrection() : nullptr, pick(3));
          break;
        }
        case 7:
          v->SynchroStack(v->GetCurrentTile(), 1, pick(2), 0);
          break;
        case 8:
          // These settings belong to no single view and are not reset between seeds, so a later
          // seed starts with whatever the one before left.
          CSynchroBase::SetEnabled(pick(2));
          CSynchroBase::SetStackStrict(pick(3) == 0);
          CSynchroBase::SetStackFree(pick(3) == 0);
          CSynchroBase::SetScope(pick(3), pick(5));
          break;
        case 9: {
          // Closed, perhaps while it plays or records.
          auto at = std::find(live.begin(), live.end(), v);
          // Removed from the list before the window goes, since the view is destroyed with its
          // frame and checkInvariants() would otherwise read it after this step.
          live.erase(at);
          v->GetParentFrame()->DestroyWindow();
          harness::pump();
          break;
        }
        case 10:
          if (CIrc *tile = v->GetCurrentTile()) v->SynchroRoamZoom(tile->GetVisibleRect());
          break;
        case 11:
          if (!v->GetAviRecording()) {
            auto *r = new MMaviRecording;
            r->recording = 1;
            r->currentImageOnly = pick(2);
            r->writer.reset(new AviMovieWriter(movie.c_str(), 10));
            v->SetAviRecording(r);
          } else {
            v->SetAviRecording(nullptr);
          }
          break;
        default:
          // The row may lie past the end, for example row 5 in a series of 2 frames.
          v->ShowImagesAt(0, pick(6), pick(2));
          v->SendMessage(WM_COMMAND, ID_MM_CINE_BOUNCE, 0);
          break;
      }
      checkInvariants(live);
    }
    // Some of these views may still be playing or paused; closing them without a stop command must
    // by itself empty the player's list.
    for (TestView *v : live) v->GetParentFrame()->DestroyWindow();
    harness::pump();
    EXPECT_EQ(shell.player.GetCount(), 0);
  }
  unlink(movie.c_str());
}
