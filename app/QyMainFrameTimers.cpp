// The main frame's timers and the messages other threads, windows and
// instances send it: cine playback, the reader's activity (status icon and
// the loading window's animated icon), the reading pause while minimised,
// the study slideshow, the viewer's registered messages and DDE commands.
#include <cstring>

#include "Sl/SLconnectionDCD.h"
#include "Sl/SLentry.h"
#include "Sl/SLnode.h"
#include "app/QyChildWnd.h"
#include "app/QyDdeCommand.h"
#include "app/QyMainFrame.h"
#include "app/QyMainFrameParts.h"
#include "app/QyWinApp.h"
#include "base/BAtraceTimes.h"
#include "app/QyWinView.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/MMpalette.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMview.h"
#include "ui/QyUIWaitDialog.h"

namespace {

constexpr UINT kActivityPeriodMs = 350;
constexpr UINT kRestorePeriodMs = 2000;
constexpr UINT kMillisecondsPerSecond = 1000;
// The activity animation: four 16-pixel images on light grey.
constexpr UINT kAnimationBitmap = 6297, kAlternateAnimationBitmap = 6401;
constexpr int kAnimationImages = 4;
constexpr COLORREF kAnimationMask = RGB(192, 192, 192);
// What the views are told of the activity display.
constexpr int32_t kProgressStarts = 1, kProgressEnds = 2;
// WM_SYSCOMMAND's low four bits are the system's own.
constexpr UINT kSysCommandMask = 0xFFF0;

static_assert(CQyMainFrame::kTimerCine == CMMcinePlayer::kTimerId, "the player owns timer 1");

QyActivityHooks g_activityHooks;

// A series window whose active view's series has an image file still open.
bool seriesWindowReading(CWnd *window) {
  auto *frame = dynamic_cast<CQyChildWnd *>(window);
  auto *view = dynamic_cast<CQyChildView *>(frame ? frame->GetActiveView() : nullptr);
  auto *series = dynamic_cast<CMMseriesNode *>(view ? view->GetViewSeriesNode() : nullptr);
  return series && series->HasOpenFiles();
}

// Tells every viewer view of the frame's document of its activity display.
void setSeriesProgress(CWnd *window, int32_t state) {
  auto *frame = dynamic_cast<CFrameWnd *>(window);
  CDocument *document = frame ? frame->GetActiveDocument() : nullptr;
  if (!document) return;
  for (POSITION v = document->GetFirstViewPosition(); v;)
    if (auto *view = dynamic_cast<CQyWinView *>(document->GetNextView(v)))
      view->SetProgressActive(state);
}

void setProgress(CWnd *frame, int32_t state) {
  if (g_activityHooks.setProgressActive)
    g_activityHooks.setProgressActive(frame, state);
  else
    setSeriesProgress(frame, state);
}

// A series frame that goes ends the animation it shows.
void stopAnimationOfGoneFrame(CWnd *frame) {
  if (auto *main = dynamic_cast<CQyMainFrame *>(MMgetShell())) main->StopAnimation(frame);
}

}  // namespace

void QySetActivityHooks(const QyActivityHooks &hooks) { g_activityHooks = hooks; }

// --- timers ------------------------------------------------------------------------------

void CQyMainFrame::OnTimer(UINT_PTR nIDEvent) {
  CQyMainFrameParts &p = *m_parts;
  if (nIDEvent == kTimerCine && p.cine.IsTimerRunning()) {
    p.cine.OnTick();
    return;
  }
  if (nIDEvent == kTimerActivity && p.activityTimer) {
    if (p.activityFlags & kActivityReader) {
      p.statusBar.BlinkIndicator();
      if (CWnd *animated = GetAnimatedFrame()) p.animIcon.Step(animated, TRUE, FALSE);
    }
    return;
  }
  if (nIDEvent == kTimerRestore && m_nRestoreTimer) {
    if (IsIconic()) return;
    MMgetPixelReader().SetPaused(false);
    KillTimer(m_nRestoreTimer);
    m_nRestoreTimer = 0;
    return;
  }
  if (nIDEvent == kTimerSlideshow && m_nSlideshowTimer) {
    if (m_bSlideshow) DisplayNext();
    return;
  }
  CMDIFrameWnd::OnTimer(nIDEvent);
}

void CQyMainFrame::EndTimers() {
  CQyMainFrameParts &p = *m_parts;
  if (m_nRestoreTimer) KillTimer(m_nRestoreTimer);
  m_nRestoreTimer = 0;
  MMgetPixelReader().SetPaused(false);
  if (m_nSlideshowTimer) KillTimer(m_nSlideshowTimer);
  m_nSlideshowTimer = 0;
  m_bSlideshow = 0;
  StopAnimation(GetAnimatedFrame());
  if (p.activityTimer) KillTimer(p.activityTimer);
  p.activityTimer = 0;
}

// --- cine ---------------------------------------------------------------------------------

UINT_PTR CQyMainFrame::StartCine(HWND view, int32_t divisor) {
  if (!m_hWnd) return 0;
  m_parts->cine.SetOwner(m_hWnd);
  return m_parts->cine.Start(view, divisor);
}

bool CQyMainFrame::StopCine(HWND view) { return m_parts->cine.Stop(view); }

bool CQyMainFrame::ChangeCineSpeed(HWND view, int32_t delta) {
  return m_parts->cine.ChangeRate(view, delta);
}

bool CQyMainFrame::ChangeCineRate(HWND view, int32_t delta) { return ChangeCineSpeed(view, delta); }

// --- reading pause while minimised ------------------------------------------------------

void CQyMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
  switch (nID & kSysCommandMask) {
    case SC_MINIMIZE:
      // The reader waits before its next request; its lock is never held
      // here, so modal loops while minimised cannot block it for good.
      if (!m_nRestoreTimer) {
        m_nRestoreTimer = SetTimer(kTimerRestore, kRestorePeriodMs, nullptr);
        if (m_nRestoreTimer) MMgetPixelReader().SetPaused(true);
      }
      break;
    case SC_MAXIMIZE:
    case SC_RESTORE:
      MMrestoreScreenMaximized(GetMDIClientWnd());
      break;
    default:
      break;
  }
  CMDIFrameWnd::OnSysCommand(nID, lParam);
}

// --- activity -----------------------------------------------------------------------------

void CQyMainFrame::StartActivity(uint8_t flags) {
  CQyMainFrameParts &p = *m_parts;
  if (!p.activityTimer) p.activityTimer = SetTimer(kTimerActivity, kActivityPeriodMs, nullptr);
  p.activityFlags |= flags;
}

LRESULT CQyMainFrame::OnPixelReadState(WPARAM wParam, LPARAM) {
  CQyMainFrameParts &p = *m_parts;
  if (wParam == 1) {
    m_bReaderBusy = 1;
    StartActivity(kActivityReader);
    return 0;
  }
  m_bReaderBusy = 0;
  if (CWnd *animated = GetAnimatedFrame(); animated && !IsFrameLoading(animated))
    StopAnimation(animated);
  if (p.activityFlags & kActivityReader) p.statusBar.ClearIndicator();
  p.activityFlags &= static_cast<uint8_t>(~kActivityReader);
  if (p.activityTimer && !p.activityFlags) {
    KillTimer(p.activityTimer);
    p.activityTimer = 0;
  }
  return 0;
}

bool CQyMainFrame::IsFrameLoading(CWnd *window) {
  if (!window || !window->GetSafeHwnd()) return false;
  return g_activityHooks.isFrameLoading ? g_activityHooks.isFrameLoading(window)
                                        : seriesWindowReading(window);
}

CWnd *CQyMainFrame::GetAnimatedFrame() {
  if (!m_pAnimatedFrame) return nullptr;
  // A window that went without ending its animation: its icons went with it.
  CQyMainFrameParts &p = *m_parts;
  if (!::IsWindow(p.animatedWindow) ||
      CWnd::FromHandlePermanent(p.animatedWindow) != m_pAnimatedFrame) {
    p.animIcon.Restore(nullptr, nullptr);
    p.animIcon.Reset();
    m_pAnimatedFrame = nullptr;
    p.animatedWindow = nullptr;
  }
  return m_pAnimatedFrame;
}

void CQyMainFrame::SetAnimatedFrame(CWnd *frame, bool alternate) {
  CQyMainFrameParts &p = *m_parts;
  if (!frame || frame == GetAnimatedFrame() || !IsFrameLoading(frame)) return;
  if (m_pAnimatedFrame) {
    p.animIcon.Restore(m_pAnimatedFrame, nullptr);
    setProgress(m_pAnimatedFrame, kProgressEnds);
  }
  p.animIcon.Reset();
  m_pAnimatedFrame = frame;
  p.animatedWindow = frame->GetSafeHwnd();
  setProgress(frame, kProgressStarts);
  QySetFrameDestroyedHandler(stopAnimationOfGoneFrame);
  if (p.animIcon.Create(alternate ? kAlternateAnimationBitmap : kAnimationBitmap, kAnimationImages,
                        kAnimationMask))
    p.animIcon.Step(frame, TRUE, FALSE);
}

void CQyMainFrame::StopAnimation(CWnd *frame) {
  if (!frame || frame != GetAnimatedFrame()) return;
  CQyMainFrameParts &p = *m_parts;
  p.animIcon.Restore(frame, nullptr);
  p.animIcon.Reset();
  m_pAnimatedFrame = nullptr;
  p.animatedWindow = nullptr;
}

// --- study navigation and slideshow -------------------------------------------------------

void CQyMainFrame::ArmSlideshowTimer() {
  if (!m_bSlideshow || !m_hWnd) return;
  m_nSlideshowTimer =
      SetTimer(kTimerSlideshow, MMgetSlideshowDelay() * kMillisecondsPerSecond, nullptr);
}

LRESULT CQyMainFrame::DisplayNext() {
  if (m_bSlideshow) {
    if (m_nSlideshowTimer) KillTimer(m_nSlideshowTimer);
    m_nSlideshowTimer = 0;
  } else if (MMgetSlideshowEnabled()) {
    m_bSlideshow = 1;
  }
  const int step = m_pStudyList ? SLmanagerRunOptionalMode(m_pStudyList) : 0;
  // The next loaded series arms the timer again.
  if (step) return step;
  if (m_bSlideshow) {
    m_bSlideshow = 0;
    if (m_nSlideshowTimer) KillTimer(m_nSlideshowTimer);
    m_nSlideshowTimer = 0;
  }
  return 0;
}

void CQyMainFrame::DisplayPrevious() {
  if (m_bSlideshow) {
    m_bSlideshow = 0;
    if (m_nSlideshowTimer) KillTimer(m_nSlideshowTimer);
    m_nSlideshowTimer = 0;
    return;
  }
  if (m_pStudyList) SLmanagerRunOptionalMode(m_pStudyList);
}

void CQyMainFrame::OnDisplayNext() { DisplayNext(); }

void CQyMainFrame::OnDisplayPrevious() { DisplayPrevious(); }

void CQyMainFrame::OnUpdateDisplayNext(CCmdUI *pCmdUI) {
  pCmdUI->Enable(m_pStudyList && SLmanagerIsOptionalModeEnabled(m_pStudyList));
  pCmdUI->SetCheck(m_bSlideshow ? 1 : 0);
}

void CQyMainFrame::OnUpdateDisplayPrevious(CCmdUI *pCmdUI) {
  pCmdUI->Enable(m_pStudyList && SLmanagerIsOptionalModeEnabled(m_pStudyList));
}

// --- background reader results: OnPixelRead is the series documents' ------------------------

// --- viewer messages ----------------------------------------------------------------------

LRESULT CQyMainFrame::OnShowActiveSeries(WPARAM, LPARAM lParam) {
  // The series node's serial number, as the views send it.
  if (m_pStudyList) SLmanagerShowNode(m_pStudyList, static_cast<int32_t>(lParam));
  return 0;
}

LRESULT CQyMainFrame::OnPseudoColorChanged(WPARAM, LPARAM) {
  if (!MMisPaletteDevice()) return 0;
  CWinApp *app = AfxGetApp();
  if (!app) return 0;
  const UINT message = MMgetMessage(kMMmsgPseudoColorChanged);
  // Every view of every series document (the only templates registered).
  for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
    CDocTemplate *docTemplate = app->GetNextDocTemplate(t);
    for (POSITION d = docTemplate->GetFirstDocPosition(); d;) {
      CDocument *document = docTemplate->GetNextDoc(d);
      for (POSITION v = document->GetFirstViewPosition(); v;)
        if (CView *view = document->GetNextView(v)) view->SendMessage(message, 0, 0);
    }
  }
  return 0;
}

LRESULT CQyMainFrame::OnTileModeCustomSet(WPARAM wParam, LPARAM lParam) {
  const int32_t columns = LOWORD(wParam), rows = HIWORD(wParam);
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  const int32_t screen = MultiMonScreenFromPoint(x, y);
  if (screen < 0 || screen >= MultiMonGetScreenCount()) return 0;
  SetTileLayout(screen, columns, rows);
  TileChildWindows(screen, -1);
  return 0;
}

void CQyMainFrame::RequestCloseOtherPatients(SLnode *patient, bool remove) {
  if (!patient) return;
  patient->AddReference();
  SendMessage(MMgetMessage(kMMmsgCloseOtherPatients), remove ? 1 : 0,
              reinterpret_cast<LPARAM>(patient));
}

LRESULT CQyMainFrame::OnCloseOtherPatients(WPARAM wParam, LPARAM lParam) {
  auto *patient = reinterpret_cast<SLnode *>(lParam);
  StoreViewStates();
  if (MMpatientLink *link = MMgetPatientLink(patient)) link->CloseOtherPatients(wParam != 0);
  if (patient) patient->Release();
  return 0;
}

LRESULT CQyMainFrame::OnNewWindowMessage(WPARAM wParam, LPARAM) {
  if (!wParam) {
    NewWindow(nullptr);
    return 0;
  }
  // The view named may have closed while the message waited: it is only
  // compared with the views of the child frames there are now.
  HWND client = m_hWndMDIClient;
  for (HWND child = client ? ::GetWindow(client, GW_CHILD) : nullptr; child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    for (HWND inner = ::GetWindow(child, GW_CHILD); inner;
         inner = ::GetWindow(inner, GW_HWNDNEXT)) {
      auto *view = dynamic_cast<CView *>(CWnd::FromHandlePermanent(inner));
      if (view && reinterpret_cast<WPARAM>(view) == wParam) {
        NewWindow(view);
        return 0;
      }
    }
  }
  return 0;
}

BOOL CQyMainFrame::OnQueryNewPalette() {
  if (!MMisPaletteDevice()) return FALSE;
  CMDIChildWnd *active = MDIGetActive();
  if (!active) return FALSE;
  active->Invalidate(FALSE);
  return TRUE;
}

// --- DDE ------------------------------------------------------------------------------------

void CQyMainFrame::HoldHandedCommands(bool hold) {
  m_bHoldDde = hold;
  if (hold) return;
  for (const auto &[client, command] : m_heldDde)
    ::PostMessageA(GetSafeHwnd(), WM_DDE_EXECUTE, client, command);
  m_heldDde.clear();
}

LRESULT CQyMainFrame::OnDdeExecute(WPARAM wParam, LPARAM lParam) {
  // While a long task shows its wait dialog (a large medium or series read
  // in steps) or a DICOMDIR is read (the start's own read has no dialog),
  // the records it reads must stay: the command is dropped, and the sender
  // told at once, the start's read included.
  const bool reading = CQyUIWaitDialog::IsAnyOpen() != FALSE || SLanyDicomDirBeingRead();
  if (m_bHoldDde && !reading) {
    m_heldDde.emplace_back(wParam, lParam);
    return 0;
  }
  UINT_PTR unused = 0, block = 0;
  if (!UnpackDDElParam(WM_DDE_EXECUTE, lParam, &unused, &block)) return 0;
  auto command = reinterpret_cast<HGLOBAL>(block);
  const char *text = static_cast<const char *>(::GlobalLock(command));
  if (!text) return 0;
  const size_t length = strnlen(text, ::GlobalSize(command));
  char copy[kQyDdeCommandMax + 1];
  const bool tooLong = length > kQyDdeCommandMax;
  if (!tooLong) {
    std::memcpy(copy, text, length);
    copy[length] = 0;
  }
  ::GlobalUnlock(command);
  // While a modal dialog runs the frame is disabled; during a read (above)
  // the command is dropped too, and the sender told which. A path this
  // instance would refuse is refused to the sender, who says so.
  const uint32_t refusal = tooLong ? 0 : QyOpenCommandRefusal(copy);
  const bool enabled = IsWindowEnabled() != FALSE;
  const bool run = !tooLong && !refusal && enabled && !reading;
  const UINT_PTR status = tooLong   ? kQyDdeAckTooLong
                          : refusal ? refusal
                          : run     ? kQyDdeAckRan
                          : enabled ? kQyDdeAckDropped | kQyDdeAckReading
                                    : kQyDdeAckDropped;
  ::PostMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_ACK,
                 reinterpret_cast<WPARAM>(GetSafeHwnd()),
                 ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, status, block));
  if (run) {
    BAtraceTime("dde command");
    if (CWinApp *app = AfxGetApp()) app->OnDDECommand(copy);
    BAtraceTime("dde command run");
  }
  return 0;
}
