// Cine playback on the main frame's 20 ms timer (virtual clock): the image
// shown after each tick per divisor, bounce and sequence length, within a
// column and across phase columns; the commands' states and speeds, their
// synchronisation, and one recorded pass as an AVI file read by ffprobe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sync_fixture.h"
#include "viewer/model/MMresIds.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMaviRecording.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"

using namespace synctest;

namespace {

constexpr int32_t kTicksPerRun = 15;

// The reference: one step of a sequence of length n from (position,
// forward), as the user sees it: forward runs 0, 1, ..., n-1 and then turns
// (bounce) or starts again at 0.
void referenceStep(int32_t n, bool bounce, int32_t *position, bool *forward) {
  if (n < 2) return;
  const int32_t next = *position + (*forward ? 1 : -1);
  if (next >= 0 && next < n) {
    *position = next;
  } else if (bounce) {
    *forward = !*forward;
    *position += *forward ? 1 : -1;
  } else {
    *position = *forward ? 0 : n - 1;
  }
}

class Cine : public SyncTest {
 protected:
  void tick() {
    harness::advance(CMMcinePlayer::kPeriodMs);
    harness::pump();
  }
  static int32_t row(CMMviewMosaic *v) {
    int32_t c = -1, r = -1;
    v->GetGrid()->GetCursor(nullptr, nullptr, &c, &r);
    return r;
  }
  static int32_t column(CMMviewMosaic *v) {
    int32_t c = -1, r = -1;
    v->GetGrid()->GetCursor(nullptr, nullptr, &c, &r);
    return c;
  }
  void command(CWnd *v, UINT id) { v->SendMessage(WM_COMMAND, id, 0); }
  // Plays view for kTicksPerRun ticks at divisor from position 0 and checks
  // each tick's position (read by at) against the reference; the direction
  // carries over between runs as in the view.
  void playAndCheck(TestView *view, int32_t length, int32_t divisor, bool bounce, bool *forward,
                    int32_t (*at)(CMMviewMosaic *)) {
    SCOPED_TRACE(testing::Message()
                 << "length " << length << " divisor " << divisor << " bounce " << bounce);
    if (CMMview::GetCineBounce() != bounce) command(view, ID_MM_CINE_BOUNCE);
    view->ShowImagesAt(0, 0, FALSE);
    view->OnCinePlay();
    ASSERT_EQ(view->GetCineState(), CMMview::CinePlaying);
    ASSERT_TRUE(
        shell.player.ChangeRate(view->m_hWnd, divisor - shell.player.GetDivisor(view->m_hWnd)));
    int32_t position = 0;
    for (int32_t t = 0; t < kTicksPerRun; ++t) {
      const uint32_t before = shell.player.GetTicks();
      tick();
      ASSERT_EQ(shell.player.GetTicks(), before + 1);
      if (shell.player.GetTicks() % uint32_t(divisor) == 0)
        referenceStep(length, bounce, &position, forward);
      ASSERT_EQ(at(view), position) << "tick " << t;
    }
    view->OnCineStop();
    EXPECT_EQ(view->GetCineState(), CMMview::CineStopped);
  }
};

}  // namespace

TEST_F(Cine, RowsPerTickWithinAColumn) {
  for (int32_t length : {1, 2, 5}) {
    StoreImage *image = series(length, node(), node());
    TestView *view = open(image).view;
    image->Release();
    bool forward = true;
    for (bool bounce : {false, true})
      for (int32_t divisor = CMMcinePlayer::kMinDivisor; divisor <= CMMcinePlayer::kMaxDivisor;
           ++divisor)
        playAndCheck(view, length, divisor, bounce, &forward, &Cine::row);
  }
  EXPECT_FALSE(shell.player.IsTimerRunning());
}

TEST_F(Cine, PhasesStepAcrossColumns) {
  // 3 slices of 4 phases: one column per phase, every tile moves.
  auto *axial = new CMMimageOrientation(MMvec3{0, 1, 0}, MMvec3{1, 0, 0});
  StoreImage *image = series(0, node(), node());
  for (int32_t s = 0; s < 3; ++s)
    for (int32_t p = 0; p < 4; ++p) {
      irctest::IrcFrame *f = image->AddFrame(16, 16, mosaictest::frameValue(s * 4 + p));
      f->SetOrientation(axial);
      f->SetPosition(new MMvec3{0, 0, 5.0f * s});
    }
  axial->Release();
  TestView *view = open(image, 3, 1).view;
  image->Release();
  ASSERT_EQ(view->GetGrid()->ArrangeByPhase(), 1);
  ASSERT_EQ(view->GetGrid()->GetCount(), 4);
  bool forward = true;
  for (bool bounce : {false, true})
    for (int32_t divisor : {1, 3}) playAndCheck(view, 4, divisor, bounce, &forward, &Cine::column);
  // Every tile shows the phase: the three slices of the last column shown.
  view->ShowImagesAt(3, 0, FALSE);
  EXPECT_EQ(view->GetLayout()->GetTileCount(), 3);
}

TEST_F(Cine, CommandsStatesAndSpeeds) {
  StoreImage *image = series(5, node(), node());
  TestView *view = open(image).view;
  image->Release();
  // Stopped: slower and stop do nothing.
  command(view, ID_MM_CINE_SLOWER);
  command(view, ID_MM_CINE_STOP);
  EXPECT_EQ(view->GetCineState(), CMMview::CineStopped);
  view->OnCinePlay();
  EXPECT_EQ(shell.player.GetDivisor(view->m_hWnd), 2);
  for (int i = 0; i < 7; ++i) view->OnCinePlay();
  EXPECT_EQ(shell.player.GetDivisor(view->m_hWnd), 1);
  for (int i = 0; i < 9; ++i) view->OnCineSlower();
  EXPECT_EQ(shell.player.GetDivisor(view->m_hWnd), 7);
  // Paused: no tick moves it; play and slower step by one either way.
  view->OnCinePause();
  EXPECT_EQ(view->GetCineState(), CMMview::CinePaused);
  const int32_t at = row(view);
  for (int i = 0; i < 14; ++i) tick();
  EXPECT_EQ(row(view), at);
  view->OnCinePlay();
  EXPECT_EQ(row(view), (at + 1) % 5);
  view->OnCineSlower();
  view->OnCineSlower();
  EXPECT_EQ(row(view), (at + 4) % 5);
  view->OnCinePause();
  EXPECT_EQ(view->GetCineState(), CMMview::CinePlaying);
  // Stop shows the mosaic from the cursor again and leaves the timer's list.
  view->OnCineStop();
  EXPECT_EQ(view->GetCineState(), CMMview::CineStopped);
  EXPECT_EQ(shell.player.GetCount(), 0);
  EXPECT_FALSE(shell.player.IsTimerRunning());
  // The update handlers.
  CMMcmdEnableProbe play(ID_MM_CINE_PLAY), stop(ID_MM_CINE_STOP), pause(ID_MM_CINE_PAUSE);
  play.DoUpdate(view, TRUE);
  stop.DoUpdate(view, TRUE);
  EXPECT_TRUE(play.m_enabled);
  EXPECT_FALSE(stop.m_enabled);
  view->OnCinePlay();
  view->OnCinePause();
  pause.DoUpdate(view, TRUE);
  EXPECT_TRUE(pause.m_enabled);
  EXPECT_EQ(pause.m_checked, 1);
  // Closing a playing view takes it off the timer's list.
  windows.back().frame->DestroyWindow();
  harness::pump();
  EXPECT_EQ(shell.player.GetCount(), 0);
  tick();
}

TEST_F(Cine, PlayingShowsTheFirstTileAloneAndStopShowsTheMosaicAgain) {
  StoreImage *image = series(8, node(), node());
  TestView *view = open(image, 2, 2).view;
  image->Release();
  auto shown = [&] {
    int32_t n = 0;
    for (int32_t i = 1; i <= view->GetLayout()->GetTileCount(); ++i)
      n += view->GetLayout()->GetTileIrc(i) != nullptr;
    return n;
  };
  EXPECT_EQ(shown(), 4);
  view->OnCinePlay();
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_EQ(row(view), 3);
  EXPECT_EQ(shown(), 1);
  EXPECT_EQ(view->GetLayout()->GetTileIrc(1),
            view->GetGrid()->GetTileAt(view->GetGrid()->GetHeadPosition(),
                                       view->GetGrid()->GetFirstColumn()->FindIndex(3)));
  view->OnCineStop();
  EXPECT_EQ(shown(), 4);
  EXPECT_EQ(row(view), 3);
}

TEST_F(Cine, StartWaitsForLoadingAndCommandsFollowInSynchronisedViews) {
  StoreImage *image = series(5, node(), node());
  TestView *source = open(image).view;
  TestView *other = open(image).view;
  image->Release();
  image->openFiles = 1;
  source->OnCinePlay();
  EXPECT_EQ(source->GetCineState(), CMMview::CineStopped);
  EXPECT_EQ(shell.statusMessages, std::vector<UINT>{IDS_MM_CINE_LOADING});
  EXPECT_TRUE(other->commands.empty());
  image->openFiles = 0;
  // The timer refused: a warning, and stopped again.
  shell.refuseTimer = true;
  UserScriptMessageBox(IDOK);
  source->OnCinePlay();
  const std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].type & MB_ICONWARNING);
  EXPECT_EQ(source->GetCineState(), CMMview::CineStopped);
  EXPECT_EQ(shell.player.GetCount(), 0);
  shell.refuseTimer = false;
  // The "Cine" family is off by default: only the source plays.
  source->OnCinePlay();
  EXPECT_EQ(other->GetCineState(), CMMview::CineStopped);
  source->OnCineStop();
  CSynchroBase::SetEnabled(TRUE);
  CSynchroBase::SetScope(kSynchroFamilyCine, kSynchroScopeSeries);
  source->OnCinePlay();
  EXPECT_EQ(other->GetCineState(), CMMview::CinePlaying);
  source->OnCinePause();
  EXPECT_EQ(other->GetCineState(), CMMview::CinePaused);
  source->OnCineStop();
  EXPECT_EQ(other->GetCineState(), CMMview::CineStopped);
  EXPECT_EQ(shell.player.GetCount(), 0);
}

namespace {

std::string probe(const std::string &path) {
  const std::string cmd =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,width,height -of csv=p=0 '" +
      path + "' 2>/dev/null";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out.substr(0, out.find_first_of("\r\n"));
}

}  // namespace

TEST_F(Cine, OneRecordedPassIsAMovieOfTheView) {
  ASSERT_EQ(system("command -v ffprobe >/dev/null 2>&1"), 0) << "ffprobe (scripts/packages.d)";
  AVISetSaveOptionsAnswer(TRUE, 0, 7500);
  StoreImage *image = series(5, node(), node());
  TestView *view = open(image).view;
  image->Release();
  const std::string path = ::testing::TempDir() + "qy_cine_" + std::to_string(getpid()) + ".avi";
  auto *recording = new MMaviRecording;
  recording->recording = 1;
  recording->writer.reset(new AviMovieWriter(path.c_str(), 10));
  view->SetAviRecording(recording);
  if (CMMview::GetCineBounce()) command(view, ID_MM_CINE_BOUNCE);
  view->OnCinePlay();
  shell.player.ChangeRate(view->m_hWnd, -1);
  // Positions 1, 2, 3, 4 are recorded; the wrap to 0 ends the pass.
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(recording->recording, 0);
  EXPECT_EQ(recording->framesWritten, 1);
  EXPECT_EQ(recording->writer->GetFrameCount(), 4);
  view->OnCineStop();
  CRect client;
  view->GetClientRect(&client);
  view->SetAviRecording(nullptr);  // completes the movie
  // A movie that cannot be written: playback goes on, the record says so.
  auto *failing = new MMaviRecording;
  failing->recording = 1;
  failing->writer.reset(new AviMovieWriter("/nonexistent-dir/qy_cine.avi", 10));
  view->SetAviRecording(failing);
  view->OnCinePlay();
  tick();
  tick();
  EXPECT_EQ(failing->framesWritten, 0);
  EXPECT_EQ(view->GetCineState(), CMMview::CinePlaying);
  view->OnCineStop();
  view->SetAviRecording(nullptr);
  const std::string expected =
      std::to_string(client.Width()) + "," + std::to_string(client.Height()) + ",4";
  EXPECT_EQ(probe(path), expected);
  unlink(path.c_str());
}

TEST_F(Cine, WhileCineRunsTheRightClickShowsTheCineMenu) {
  StoreImage *image = series(5, node(), node());
  TestView *view = open(image).view;
  image->Release();
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), viewMenu = CreatePopupMenu(),
        cine = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(cine, MF_STRING, ID_MM_CINE_PLAY, "Play");
  AppendMenuA(cine, MF_STRING, ID_MM_CINE_PAUSE, "Pause");
  AppendMenuA(viewMenu, MF_STRING, 101, "Layout");
  // Not at the index the menu once had: found by the command it holds.
  AppendMenuA(viewMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(cine), "Cine");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(viewMenu), "View");
  ::SetMenu(main->m_hWnd, bar);
  view->OnCinePlay();
  // Escape waiting in the queue closes it again.
  harness::key(VK_ESCAPE);
  view->SendMessage(WM_CONTEXTMENU, WPARAM(view->m_hWnd), MAKELPARAM(60, 60));
  EXPECT_EQ(main->popups, std::vector<HMENU>{cine});
  EXPECT_TRUE(::IsMenu(cine));
  view->OnCineStop();
  ::SetMenu(main->m_hWnd, nullptr);
  DestroyMenu(bar);
}
