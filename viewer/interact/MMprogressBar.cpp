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

// The band inside the bar's box.
CRect bandOf(const CRect &client) {
  return CRect(barLeft(client) + kBorder, client.bottom - kBoxHeight + kBorder,
               client.right - kBorder, client.bottom - kBorder);
}

// Where the received part of the band ends.
int fillRight(const CRect &band, int32_t count, int32_t total) {
  // A zero total would divide by zero: the share received stays in 0..1.
  double done = total > 0 ? double(count) / double(total) : 1.0;
  done = std::clamp(done, 0.0, 1.0);
  return band.right - static_cast<int>((1.0 - done) * band.Width());
}

}  // namespace

CMMprogressBar::CMMprogressBar(CWnd *view) : m_view(view) {}

int CMMprogressBar::Start(int32_t total) {
  if (!m_view) return 0;
  m_total = std::max<int32_t>(total, 0);
  m_count = 1;
  m_state = total < 1 ? Hidden : LoadingActive;
  m_invalidated = Shown{};  // painted by the next step whatever it shows
  return 1;
}

void CMMprogressBar::Step() {
  if (!m_view) return;
  if (m_count < m_total)
    m_count++;
  else
    m_state = Hidden;
  // A step of a long series moves the front by less than a pixel: the bar
  // is painted again only when what it shows changed since it last was.
  if (!m_view->GetSafeHwnd()) return;
  CRect k;
  m_view->GetClientRect(&k);
  const Shown now{m_state, k, fillRight(bandOf(k), m_count, m_total)};
  if (now == m_invalidated) return;
  invalidate();
}

void CMMprogressBar::ReduceTotal(int32_t n) {
  const int64_t left = int64_t(m_total) - n;
  m_total = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
  if (m_count >= m_total) m_state = Hidden;
  m_invalidated = Shown{};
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
  CRect k;
  m_view->GetClientRect(&k);
  m_invalidated = Shown{m_state, k, fillRight(bandOf(k), m_count, m_total)};
  CRect r(barLeft(k), k.bottom - kBoxHeight, k.right, k.bottom);
  m_view->InvalidateRect(&r, TRUE);
}

void CMMprogressBar::Draw(CDC *dc) {
  if (m_state == Hidden || !dc || !m_view || !m_view->GetSafeHwnd()) return;
  CRect k;
  m_view->GetClientRect(&k);
  const CRect band = bandOf(k);
  CRect filled = band;
  filled.right = fillRight(band, m_count, m_total);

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
