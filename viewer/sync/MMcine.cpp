/*
 * Paces all playing views from one window timer. Start lists a view with its divisor and sets the
 * timer if none runs; OnTick counts and steps the views that are due; Stop removes a view and ends
 * the timer with the last one. List, count and timer id change together, so an empty list goes
 * with a stopped timer.
 */
#include "viewer/sync/MMcine.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "ui/QyUIWaitDialog.h"
#include "viewer/views/MMview.h"

CMMcinePlayer::~CMMcinePlayer() {
  // The owner window may already be destroyed, and its timer with it.
  if (m_timer && m_owner && ::IsWindow(m_owner)) ::KillTimer(m_owner, kTimerId);
}

UINT_PTR CMMcinePlayer::Start(HWND view, int32_t divisor) {
  const int32_t clamped = std::clamp(divisor, kMinDivisor, kMaxDivisor);
  if (CSimpleKeyList::Node *n = m_list.Find(intptr_t(view))) {
    n->value = clamped;
    return m_timer;
  }
  if (!m_timer) {
    if (!m_owner) return 0;
    m_timer = ::SetTimer(m_owner, kTimerId, kPeriodMs, nullptr);
    if (!m_timer) return 0;
  }
  if (!m_list.Add(intptr_t(view), clamped)) {
    // An empty list means the timer was set for this view alone; with other views listed it must
    // go on.
    if (m_list.IsEmpty()) {
      ::KillTimer(m_owner, kTimerId);
      m_timer = 0;
    }
    return 0;
  }
  return m_timer;
}

bool CMMcinePlayer::Stop(HWND view) {
  if (!m_list.Remove(intptr_t(view))) return false;
  if (m_list.IsEmpty()) {
    if (m_timer && m_owner && ::IsWindow(m_owner)) ::KillTimer(m_owner, kTimerId);
    m_timer = 0;
    m_ticks = kFirstTick;
  }
  return true;
}

bool CMMcinePlayer::ChangeRate(HWND view, int32_t delta) {
  CSimpleKeyList::Node *n = m_list.Find(intptr_t(view));
  if (!n) return false;
  // A step past the limit stops at it: 6 plus 3 gives 7.
  n->value = std::clamp(int32_t(n->value) + delta, kMinDivisor, kMaxDivisor);
  return true;
}

int32_t CMMcinePlayer::GetDivisor(HWND view) const {
  const CSimpleKeyList::Node *n = m_list.Find(intptr_t(view));
  return n ? int32_t(n->value) : 0;
}

void CMMcinePlayer::dropQueuedTicks() {
  if (!m_owner) return;
  MSG msg;
  // Looks before removing, so a timer message with another id stays queued and ends the loop.
  while (::PeekMessage(&msg, m_owner, WM_TIMER, WM_TIMER, PM_NOREMOVE) && msg.wParam == kTimerId)
    ::PeekMessage(&msg, m_owner, WM_TIMER, WM_TIMER, PM_REMOVE);
}

void CMMcinePlayer::OnTick() {
  // Runs before the list is copied, so a view stopped by idle work is not in the walk.
  if (CWinApp *app = AfxGetApp()) app->OnIdle(0);
  // Counts even while a wait dialog holds the views still.
  ++m_ticks;
  if (CQyUIWaitDialog::IsAnyOpen()) return;
  // A step (or the idle pass) may stop this or another view's cine, or
  // close a window: walk the views listed now, each looked up again.
  std::vector<HWND> views;
  views.reserve(size_t(m_list.GetCount()));
  m_list.Rewind();
  while (const CSimpleKeyList::Node *n = m_list.GetNext()) views.push_back(HWND(n->key));
  for (HWND wnd : views) {
    const CSimpleKeyList::Node *n = m_list.Find(intptr_t(wnd));
    if (!n) continue;
    if (!::IsWindow(wnd)) {
      Stop(wnd);
      continue;
    }
    const int32_t divisor = std::max(int32_t(n->value), kMinDivisor);
    // At 20 ms a tick, divisor 1 steps about every 20 ms and divisor 7 about every 140 ms.
    if (m_ticks % uint32_t(divisor) == 0) {
      auto *view = dynamic_cast<CMMview *>(CWnd::FromHandlePermanent(wnd));
      // A view in another state keeps its entry but does not step.
      if (view && view->GetCineState() == CMMview::CinePlaying) view->CineStep(0);
    }
    dropQueuedTicks();
  }
}
