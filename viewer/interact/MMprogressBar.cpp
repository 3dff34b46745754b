#include "viewer/interact/MMprogressBar.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kBoxHeight = 8;
constexpr int kBorder = 2;      // between the box and the band
constexpr int kFrontWidth = 2;  // the white mark at the band's front
const COLORREF kActive = RGB(0, 255, 0);
const COLORREF kInactive = RGB(255, 255, 0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Where the bar starts: three quarters across the client rectangle.
int barLeft(const CRect &client) { return client.left + (client.right - client.left) * 3 / 4; }

}  // namespace

CMMprogressBar::CMMprogressBar(CWnd *view) : m_view(view) {}

int CMMprogressBar::Start(int32_t total) {
  if (!m_view) return 0;
  m_total = std::max<int32_t>(total, 0);
  m_count = 1;
  m_state = total < 1 ? Hidden : LoadingActive;
  return 1;
}

void CMMprogressBar::Step() {
  if (!m_view) return;
  if (m_count < m_total)
    m_count++;
  else
    m_state = Hidden;
  invalidate();
}

void CMMprogressBar::ReduceTotal(int32_t n) {
  const int64_t left = int64_t(m_total) - n;
  m_total = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
  if (m_count >= m_total) m_state = Hidden;
}

void CMMprogressBar::SetState(int state) {
  m_state = state;
  invalidate();
}

CRect CMMprogressBar::GetRect() const {
  if (!m_view || !m_view->GetSafeHwnd()) return CRect(0, 0, 0, 0);
  CRect k;
  m_view->GetClientRect(&k);
  return CRect(barLeft(k), k.bottom - kBoxHeight, k.right, k.bottom);
}

void CMMprogressBar::invalidate() {
  if (!m_view || !m_view->GetSafeHwnd()) return;
  CRect r = GetRect();
  m_view->InvalidateRect(&r, TRUE);
}

void CMMprogressBar::Draw(CDC *dc) {
  if (m_state == Hidden || !dc || !m_view || !m_view->GetSafeHwnd()) return;
  CRect k;
  m_view->GetClientRect(&k);
  CRect band(barLeft(k) + kBorder, k.bottom - kBoxHeight + kBorder, k.right - kBorder,
             k.bottom - kBorder);
  // A zero total would divide by zero: the share received stays in 0..1.
  double done = m_total > 0 ? double(m_count) / double(m_total) : 1.0;
  done = std::clamp(done, 0.0, 1.0);
  CRect filled = band;
  filled.right = band.right - static_cast<int>((1.0 - done) * band.Width());

  CBrush state, white, black;
  state.CreateSolidBrush(m_state == LoadingInactive ? kInactive : kActive);
  white.CreateSolidBrush(kWhite);
  black.CreateSolidBrush(kBlack);

  CRect box = band;
  box.InflateRect(kBorder, kBorder);
  dc->SelectClipRgn(nullptr);
  dc->IntersectClipRect(&box);
  dc->FillRect(&box, &black);
  box.DeflateRect(1, 1);
  dc->FrameRect(&box, &white);
  dc->FillRect(&filled, &state);
  CRect front(filled.right - kFrontWidth, filled.top, filled.right, filled.bottom);
  dc->FrameRect(&front, &white);
}
