/*
 * Lets the user edit the lookup-table correction and the window limits of the current view, with a
 * curve, an optional histogram and a preview strip. OnUpdateCmdUI pulls state in: it sends a
 * record through the command target and adopts the view, window state, correction and frame that
 * come back. Edits go the other way: handlers write straight into those held objects, redraw
 * through UpdateCurve and then send the view a message. The curve window only forwards mouse
 * events, while the bar decides which marker is grabbed and where it goes. Display options are
 * read when a bar is built and written back when it is destroyed.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/BAsettingsManager.h"
#include "platform/mfc/afxdlg.h"
#include "ui/MMpalette.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMviewerDialogs.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/sync/MMbarHold.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"
#include "viewer/views/MMview.h"

namespace {

const char kSettingsPath[] = "Software\\KORVENT\\Qyvu\\LutCorrectionConfigs";
const char kRealTime[] = "GammaRealTimeUpdate";
const char kShowHistogram[] = "ShowHistogram";
const char kScaleHistogram[] = "ScaleHistogram";

// What the bar tells its view ("WM_MMVIEWSETINFO" codes).
constexpr WPARAM kTellWindow = kMMsetInfoWindowLevel;      // 1
constexpr WPARAM kTellCorrection = kMMsetInfoLutSet;       // 3
constexpr WPARAM kAskHistogram = kMMsetInfoLutCorrection;  // 4

// These limits serve both as scroll bar ranges and as the clamp in OnHScroll. They must fit in a
// signed 16-bit number, because thumb positions are read that way.
constexpr int kCoefficientMin = -100, kCoefficientMax = 100;
constexpr int kCenterMin = 0, kCenterMax = 255;
constexpr int kLineStep = 1, kPageStep = 10;

const COLORREF kHistogramGrey = RGB(128, 128, 128);
const COLORREF kCurveWhite = RGB(255, 255, 255);
const COLORREF kMarkerRed = RGB(255, 0, 0);

// Shared by all bars in the process; the flag below tells whether the stored setting has been read
// yet.
BOOL g_realTime = TRUE;
bool g_realTimeRead = false;

// The fallback is also the answer when the user's settings root cannot be opened.
DWORD readSetting(const char *name, DWORD fallback) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v = fallback;
  if (user) user->GetDWORD(kSettingsPath, name, v);
  return v;
}

void writeSetting(const char *name, DWORD v) {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (user) user->SetDWORD(kSettingsPath, name, v);
}

// Controls that are disabled when nothing is attached, and also when the correction carries a
// custom table, which these values do not shape.
const int kActingIds[] = {IDC_MM_LC_CONFIGS, IDC_MM_LC_COEFF,    IDC_MM_LC_CENTER,
                          IDC_MM_LC_STEPS,   IDC_MM_LC_CLIPWRAP, ID_MM_LC_INVERSE_BUTTON};

}  // namespace

// Fits n counts to w columns; the result has w + 2 entries, or none for null or empty input.
// Shrinking splits each count between two neighbouring columns and so keeps the total: with n = 4
// and w = 2, count 1 falls at 0.5 and gives half to column 0 and half to column 1. Widening
// interpolates instead: with n = 2 and w = 4, column 1 is the midpoint of both counts.
std::vector<float> MMresampleHistogram(const float *counts, int32_t n, int32_t w) {
  if (!counts || n < 1 || w < 1) return {};
  std::vector<float> out(size_t(w) + 2, 0.0f);
  const double r = double(n) / double(w);
  if (w < n) {
    // The position i / r stays below w, so k + 1 reaches w at most, and the two extra entries
    // leave room even for rounding.
    for (int32_t i = 0; i < n; ++i) {
      const double t = i / r;
      const auto k = static_cast<size_t>(t);
      const double f = t - double(k);
      out[k] += float(counts[i] * (1.0 - f));
      out[k + 1] += float(counts[i] * f);
    }
  } else {
    // Entry w is filled too, where t equals n and the last count is repeated.
    for (int32_t i = 0; i <= w; ++i) {
      const double t = r * i;
      const auto j = static_cast<int32_t>(t);
      // The interpolation reads no count past the last.
      out[size_t(i)] =
          j >= n - 1 ? counts[n - 1] : float(counts[j] + (counts[j + 1] - counts[j]) * (t - j));
    }
  }
  return out;
}

// --- curve window --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMMlutCurveWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

BOOL CMMlutCurveWnd::OnEraseBkgnd(CDC *) { return TRUE; }
UINT CMMlutCurveWnd::OnGetDlgCode() { return DLGC_STATIC; }

// Background erasing is turned off to avoid flicker, so this must cover the whole client area.
// Drawing order decides what stays visible: histogram, then curve, then markers on top.
void CMMlutCurveWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  dc.FillSolidRect(&client, RGB(0, 0, 0));
  if (!m_heights.empty()) {
    CPen grey(PS_SOLID, 1, kHistogramGrey);
    CPen *old = dc.SelectObject(&grey);
    // The heights date from the last UpdateCurve and may not match the present width, hence both
    // limits.
    for (int x = 0; x < w && x < int(m_heights.size()); ++x)
      if (m_heights[size_t(x)] > 0) {
        dc.MoveTo(x, h - 1);
        // LineTo leaves out its end pixel, so a height of 5 draws exactly 5 pixels.
        dc.LineTo(x, h - 1 - m_heights[size_t(x)]);
      }
    // The old pen goes back before the local one is destroyed, since GDI should not be asked to
    // delete a pen that is still selected.
    dc.SelectObject(old);
  }
  dc.IntersectClipRect(&client);
  if (m_points.size() > 1) {
    CPen white(PS_SOLID, 1, kCurveWhite);
    CPen *old = dc.SelectObject(&white);
    dc.Polyline(m_points.data(), int(m_points.size()));
    dc.SelectObject(old);
  }
  CPen red(PS_SOLID, 1, kMarkerRed);
  CPen *old = dc.SelectObject(&red);
  // A marker at column 0 or at w is not drawn. UpdateCurve clamps to those columns, so a window
  // limit at or beyond the edge of the data range shows no line.
  for (int x : {m_start, m_end})
    if (x > 0 && x < w) {
      dc.MoveTo(x, 0);
      dc.LineTo(x, h);
    }
  dc.SelectObject(old);
}

// Capture is taken even if no marker is near; it keeps a drag going when the pointer leaves the
// window, so later x values may be negative or beyond the width.
void CMMlutCurveWnd::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  if (m_bar) m_bar->MarkerPressed(point.x);
}

// m_grabbed is set by the bar in MarkerPressed, so moves without a grabbed marker are ignored.
void CMMlutCurveWnd::OnMouseMove(UINT, CPoint point) {
  if (m_grabbed != kNoMarker && m_bar) m_bar->MarkerMoved(point.x);
}

void CMMlutCurveWnd::OnLButtonUp(UINT, CPoint) {
  if (GetCapture() == this) ReleaseCapture();
  if (m_grabbed != kNoMarker && m_bar) m_bar->MarkerReleased();
}

// A cancelled drag counts as a release: the window limits reached so far are kept and sent to the
// view, not rolled back.
void CMMlutCurveWnd::OnCancelMode() {
  if (m_grabbed != kNoMarker && m_bar) m_bar->MarkerReleased();
  if (GetCapture() == this) ReleaseCapture();
}

// --- preview strip -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMMlutPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMMlutPreviewWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CMMlutPreviewWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // No bitmap has been created yet, so the strip is plain black.
  if (m_dib.GetBitsPerPixel() == 0) {
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    return;
  }
  // The bitmap can be up to three columns wider than the window, because rebuildPreviewDib rounds
  // its width up; the drawn width is cut to fit.
  const CSize size = m_dib.GetSize();
  // The colour table was taken from the tile's palette when it was made.
  m_dib.Draw(&dc, 0, 0, std::min<int>(size.cx, client.Width()), size.cy, 0, 0, nullptr);
}

// --- the bar ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMMlutCorrectionBar, CQyUIDialogBar)

BEGIN_MESSAGE_MAP(CMMlutCorrectionBar, CQyUIDialogBar)
ON_WM_HSCROLL()
ON_CBN_SELENDOK(IDC_MM_LC_CONFIGS, &CMMlutCorrectionBar::OnConfigChosen)
ON_CBN_SELENDOK(IDC_MM_LC_STEPS, &CMMlutCorrectionBar::OnStepsChosen)
ON_CBN_SELENDOK(IDC_MM_LC_CLIPWRAP, &CMMlutCorrectionBar::OnClipWrapChosen)
ON_COMMAND(ID_MM_LC_INVERSE_BUTTON, &CMMlutCorrectionBar::OnInverse)
ON_COMMAND(ID_MM_LC_PSEUDOCOLOR, &CMMlutCorrectionBar::OnPseudoColor)
ON_COMMAND(ID_MM_LC_SHOW_HISTOGRAM, &CMMlutCorrectionBar::OnShowHistogram)
ON_COMMAND(ID_MM_LC_SCALE_HISTOGRAM, &CMMlutCorrectionBar::OnScaleHistogram)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CMMlutCorrectionBar::RealTimeUpdate() {
  if (!g_realTimeRead) {
    g_realTime = readSetting(kRealTime, 1) != 0;
    g_realTimeRead = true;
  }
  return g_realTime;
}

// Marking the value as read keeps RealTimeUpdate from replacing it with the stored one. The
// setting itself is written only by the destructor.
void CMMlutCorrectionBar::SetRealTimeUpdate(BOOL on) {
  g_realTime = on != 0;
  g_realTimeRead = true;
}

CMMlutCorrectionBar::CMMlutCorrectionBar() {
  // Forces a fresh read, so a new bar starts from the stored setting and not from what the shared
  // variable held.
  g_realTimeRead = false;
  RealTimeUpdate();
  m_showHistogram = readSetting(kShowHistogram, 0) != 0;
  m_scaleHistogram = readSetting(kScaleHistogram, 0) != 0;
  m_curve.m_bar = this;
}

CMMlutCorrectionBar::~CMMlutCorrectionBar() {
  writeSetting(kRealTime, g_realTime ? 1 : 0);
  writeSetting(kShowHistogram, m_showHistogram ? 1 : 0);
  writeSetting(kScaleHistogram, m_scaleHistogram ? 1 : 0);
  // Empties the list of configurations first, because its rows hold bare pointers to objects that
  // m_configs keeps.
  detach();
  m_configs.RemoveAll();
}

void CMMlutCorrectionBar::DoDataExchange(CDataExchange *pDX) {
  CQyUIDialogBar::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_LC_CONFIGS, m_configsCombo);
  DDX_Control(pDX, IDC_MM_LC_STEPS, m_stepsCombo);
  DDX_Control(pDX, IDC_MM_LC_CLIPWRAP, m_clipWrapCombo);
  DDX_Control(pDX, IDC_MM_LC_COEFF, m_coefficientBar);
  DDX_Control(pDX, IDC_MM_LC_CENTER, m_centerBar);
  DDX_Control(pDX, IDC_MM_LC_CURVE, m_curve);
  DDX_Control(pDX, IDC_MM_LC_PREVIEW, m_preview);
  DDX_Control(pDX, ID_MM_LC_INVERSE_BUTTON, m_inverse);
  DDX_Control(pDX, ID_MM_LC_PSEUDOCOLOR, m_pseudoColor);
  DDX_Control(pDX, ID_MM_LC_SPARE_1, m_spare[0]);
  DDX_Control(pDX, ID_MM_LC_SPARE_2, m_spare[1]);
}

void CMMlutCorrectionBar::OnInitDialogBar() { SetButtonIcons(); }

void CMMlutCorrectionBar::SetButtonIcons() {
  m_inverse.SetIconIds(IDI_MM_LC_INVERSE, 0);
  m_pseudoColor.SetIconIds(IDI_MM_LC_PSEUDOCOLOR, 0);
  m_spare[0].SetIconIds(IDI_MM_SPARE_A, 0);
  m_spare[1].SetIconIds(IDI_MM_SPARE_B, 0);
}

// Forgets the view and passes null for the three held objects. The list is cleared as well, since
// its last row points at the correction.
void CMMlutCorrectionBar::detach() {
  m_view = nullptr;
  m_viewWnd = nullptr;
  MMholdRef<CMMwindowLevel>(m_state, nullptr);
  MMholdRef<CMMlutCorrection>(m_correction, nullptr);
  MMholdRef<CMMframe>(m_frame, nullptr);
  clearConfigs();
}

// A null handle means whichever view is attached; a handle of some other view is ignored.
void CMMlutCorrectionBar::LetGoOfView(HWND view) {
  if (view && view != m_viewWnd) return;
  if (m_viewWnd || m_state || m_frame) detach();
}

void CMMlutCorrectionBar::clearConfigs() {
  // The bar can be detached while the combo box has no window, and ResetContent needs one.
  if (m_configsCombo.m_hWnd) m_configsCombo.ResetContent();
}

// The record goes out with what the bar holds now. An incomplete or disabled answer detaches the
// bar, a changed one is taken over, and an unchanged one leaves the values alone. The enabled
// state of the controls is refreshed in all three cases.
void CMMlutCorrectionBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL) {
  // The controls are bound once the bar's initialisation ran.
  if (!m_curve.m_hWnd) return;
  CMMlutBarRecord record;
  record.m_pOther = this;
  record.m_state = m_state;
  record.m_correction = m_correction;
  record.m_frame = m_frame;
  record.m_view = m_view;
  record.m_request = TRUE;
  // Counts are requested only while the histogram is shown and none are held, so they are not
  // fetched on every update.
  record.m_wantHistogram = m_showHistogram && m_histogram.empty();
  record.m_showHistogram = m_showHistogram;
  CCmdTarget *target = pTarget ? static_cast<CCmdTarget *>(pTarget) : GetUpdateTarget();
  if (target) record.DoUpdate(target, FALSE);
  if (!record.IsEnabled() || !record.m_view || !record.m_view->m_hWnd || !record.m_state ||
      !record.m_correction) {
    if (m_viewWnd || m_state) detach();
  } else if (record.m_changed) {
    // The rows must exist before ShowValues looks them up by their data.
    if (!m_combosReady) InitCombos();
    m_view = record.m_view;
    m_viewWnd = record.m_view->m_hWnd;
    MMholdRef(m_state, record.m_state);
    MMholdRef(m_correction, record.m_correction);
    MMholdRef(m_frame, record.m_frame);
    m_coefficient = m_correction->GetCoefficient();
    // A correction with its centre switched off is shown as centre 0.
    m_center = m_correction->IsCenterOn() ? m_correction->GetCenter() : 0;
    m_clipWrap = m_correction->GetClipWrap();
    m_steps = m_correction->GetSteps();
    // Has to follow the adoption of m_correction, whose pointer goes into the last row.
    FillConfigs();
    // An empty answer keeps the counts already held.
    if (!record.m_histogram.empty()) {
      m_histogram.swap(record.m_histogram);
      CRect c;
      m_curve.GetClientRect(&c);
      m_resampled = MMresampleHistogram(m_histogram.data(), int32_t(m_histogram.size()), c.Width());
    }
    // Dropping both copies makes the next switch-on ask for counts again.
    if (!m_showHistogram) {
      m_histogram.clear();
      m_resampled.clear();
    }
    // The bitmap must be made before ShowValues, whose call to UpdateCurve fills its pixels.
    if (record.m_palette) rebuildPreviewDib(record.m_palette);
    ShowValues();
    SelectMatchingConfig();
  }
  const bool on = attached();
  for (int id : {ID_MM_LC_PSEUDOCOLOR, IDC_MM_LC_CURVE, IDC_MM_LC_PREVIEW})
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(on);
  // With a custom table the curve, preview and pseudo-colour button stay usable, but the controls
  // for the curve's parameters do not.
  const bool curveControls = on && !m_correction->GetCustomLut();
  for (int id : kActingIds)
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(curveControls);
  for (int id : {ID_MM_LC_SPARE_1, ID_MM_LC_SPARE_2})
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(FALSE);
  traceCurve();
}

// "qyvu-lutbar: curve X Y W H range LO HI markers START END attached A":
// the curve window's screen rectangle, the data range its width spans and
// the marker columns of the window (drawn when inside the curve window).
void CMMlutCorrectionBar::traceCurve() {
  if (!MMbarTraceOn() || !m_curve.m_hWnd) return;
  RECT r{0, 0, 0, 0};
  m_curve.GetWindowRect(&r);
  float lo = 0, hi = 0;
  if (m_state) m_state->GetDataRange(lo, hi);
  char line[192];
  // Nine significant digits are enough to recover a float exactly from its text.
  std::snprintf(line, sizeof line,
                "qyvu-lutbar: curve %d %d %d %d range %.9g %.9g markers %d %d attached %d\n",
                int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top), double(lo),
                double(hi), m_curve.m_start, m_curve.m_end, attached() ? 1 : 0);
  MMbarTrace(m_traced, line);
}

void CMMlutCorrectionBar::InitCombos() {
  struct Item {
    unsigned text;
    const char *literal;
    int value;
  };
  const Item steps[] = {
      {IDS_MM_STEPS_NONE, nullptr, 0}, {0, "5%", 5}, {0, "10%", 10}, {0, "20%", 20}};
  const Item clipWrap[] = {{IDS_MM_CLIPWRAP_NONE, nullptr, 0},
                           {IDS_MM_CLIPWRAP_CLIP, nullptr, 1},
                           {IDS_MM_CLIPWRAP_WRAP, nullptr, 2}};
  // A literal text wins over a resource id. The value is stored as item data at the index
  // AddString returned, so later lookups go by value and not by row.
  auto fill = [](CComboBox &combo, const Item *items, size_t n) {
    combo.ResetContent();
    for (size_t i = 0; i < n; ++i) {
      const std::string text = items[i].literal ? items[i].literal : MMloadText(items[i].text);
      const int at = combo.AddString(text.c_str());
      combo.SetItemData(at, DWORD_PTR(items[i].value));
    }
  };
  fill(m_stepsCombo, steps, std::size(steps));
  fill(m_clipWrapCombo, clipWrap, std::size(clipWrap));
  m_coefficientBar.SetScrollRange(kCoefficientMin, kCoefficientMax, FALSE);
  m_centerBar.SetScrollRange(kCenterMin, kCenterMax, FALSE);
  m_combosReady = TRUE;
}

// Builds the rows in a fixed order: the configurations, then the custom table's name with null
// data if there is one, and last the current values with m_correction itself. SelectMatchingConfig
// counts on that last row. The combo is cleared before the array because its rows point into it.
void CMMlutCorrectionBar::FillConfigs() {
  clearConfigs();
  m_configs.RemoveAll();
  MMgetLutCorrectionConfigs(m_configs);
  for (int i = 0; i < m_configs.GetCount(); ++i) {
    CMMlutCorrection *c = m_configs.GetAt(i);
    const int at = m_configsCombo.AddString(c->GetName().c_str());
    m_configsCombo.SetItemDataPtr(at, c);
  }
  if (m_correction && m_correction->GetCustomLut()) {
    const int at = m_configsCombo.AddString(m_correction->GetName().c_str());
    m_configsCombo.SetItemDataPtr(at, nullptr);
  }
  const int at = m_configsCombo.AddString(MMloadText(IDS_MM_CURRENT_VALUES).c_str());
  m_configsCombo.SetItemDataPtr(at, m_correction);
}

// Starts from the last row, the current values, and searches upwards for a better name. With five
// configurations and a custom row there are 7 rows: row 6 is the default, row 5 is tried first and
// row 0 last. The inverse flag takes no part in the comparison.
void CMMlutCorrectionBar::SelectMatchingConfig() {
  const int count = m_configsCombo.GetCount();
  if (count <= 0 || !m_correction) return;
  int chosen = count - 1;
  for (int i = count - 2; i >= 0; --i) {
    auto *c = static_cast<CMMlutCorrection *>(m_configsCombo.GetItemDataPtr(i));
    bool match;
    if (c) {
      match = c->GetGammaPower() == m_correction->GetGammaPower() &&
              c->GetCenter() == m_correction->GetCenter() &&
              c->GetClipWrap() == m_correction->GetClipWrap() &&
              c->GetSteps() == m_correction->GetSteps() &&
              (c->GetCustomLut() != nullptr) == (m_correction->GetCustomLut() != nullptr);
    } else {
      // A row with null data stands for a custom table and can only be recognised by its name.
      CString text;
      m_configsCombo.GetLBText(i, text);
      match = m_correction->GetCustomLut() &&
              m_correction->GetName() == static_cast<const char *>(text);
    }
    if (match) {
      chosen = i;
      break;
    }
  }
  m_configsCombo.SetCurSel(chosen);
}

// A value without a row selects the first one, so a steps value of 15 would show row 0.
void CMMlutCorrectionBar::selectByData(CComboBox &combo, int value) {
  int chosen = 0;
  for (int i = 0; i < combo.GetCount(); ++i)
    if (int(combo.GetItemData(i)) == value) {
      chosen = i;
      break;
    }
  combo.SetCurSel(chosen);
}

// Pushes the held values into the controls. Setting a combo selection from code sends no
// CBN_SELENDOK, so this does not call the change handlers back.
void CMMlutCorrectionBar::ShowValues() {
  SetDlgItemInt(IDC_MM_LC_COEFF_VALUE, UINT(m_coefficient), TRUE);
  m_coefficientBar.SetScrollPos(m_coefficient, TRUE);
  SetDlgItemInt(IDC_MM_LC_CENTER_VALUE, UINT(m_center), TRUE);
  m_centerBar.SetScrollPos(m_center, TRUE);
  selectByData(m_stepsCombo, m_steps);
  selectByData(m_clipWrapCombo, m_clipWrap);
  if (m_inverse.m_hWnd) m_inverse.SetHighlight(m_correction && m_correction->GetInverse(), TRUE);
  UpdateCurve(TRUE, TRUE);
}

// UpdateWindow paints at once instead of waiting for the message queue to run dry.
void CMMlutCorrectionBar::Update() {
  UpdateCurve(TRUE, TRUE);
  m_curve.UpdateWindow();
  m_preview.UpdateWindow();
}

void CMMlutCorrectionBar::rebuildPreviewDib(CPalette *palette) {
  CRect c;
  m_preview.GetClientRect(&c);
  // Rounds up to a multiple of four, the row alignment of an 8-bit bitmap: 101 becomes 104.
  const int width = (c.Width() + 3) & ~3;
  if (width < 1 || c.Height() < 1) return;
  m_preview.m_dib.Create(width, c.Height(), 8, palette, nullptr);
}

// Recomputes everything the two child windows paint from the held state. The first flag refills
// the preview pixels; the second moves the markers to the window limits.
void CMMlutCorrectionBar::UpdateCurve(BOOL rebuildPreview, BOOL updateMarkers) {
  if (!attached()) return;
  CRect client;
  m_curve.GetClientRect(&client);
  const int w = client.Width(), h = client.Height(), m = std::min(w, h);
  if (w < 1 || h < 1) return;
  float lo = 0, hi = 0;
  m_state->GetDataRange(lo, hi);
  const double wmin = m_state->GetWindowMin(), wmax = m_state->GetWindowMax();
  // Maps a data value to a column from 0 to w. With a width of 256 and a range of 0 to 4096, the
  // value 1024 lands on column 64. An empty or NaN range gives column 0.
  auto column = [&](double v) {
    if (!(hi > lo)) return 0;
    const double x = w * (v - lo) / (double(hi) - lo);
    return int(std::max(0.0, std::min(double(w), x)));
  };
  const int x1 = column(wmin), x2 = column(wmax);
  m_curve.m_heights.clear();
  if (m_showHistogram && !m_resampled.empty()) {
    // Scaling takes the peak only from the columns between the window limits, so a tall spike
    // outside them no longer flattens the rest. Columns outside may then exceed the full height
    // and are cut by the cap.
    const int from = m_scaleHistogram ? x1 : 0;
    const int to = m_scaleHistogram ? x2 : int(m_resampled.size()) - 1;
    float peak = 0;
    for (int x = from; x <= to && x < int(m_resampled.size()); ++x)
      peak = std::max(peak, m_resampled[size_t(x)]);
    m_curve.m_heights.assign(size_t(w) + 2, 0);
    // Counts come from the view: anything but a positive finite share is 0.
    const double cap = std::min(m, 255);
    for (int x = 0; x < w && x < int(m_resampled.size()); ++x) {
      // With m = 100 and a peak of 200, a count of 50 becomes a bar of height 25.
      const double v = peak > 0 ? m * double(m_resampled[size_t(x)]) / peak : 0.0;
      m_curve.m_heights[size_t(x)] = v > 0 ? uint8_t(std::min(cap, v)) : 0;
    }
  }
  std::vector<std::pair<int32_t, int32_t>> points;
  m_correction->BuildCurvePoints(w, m, lo, hi, wmin, wmax, &points);
  m_curve.m_points.clear();
  for (const auto &p : points) m_curve.m_points.push_back(POINT{p.first, p.second});
  if (updateMarkers) {
    m_curve.m_start = x1;
    m_curve.m_end = x2;
  }
  m_curve.Invalidate(FALSE);
  traceCurve();
  // Bits is null until a bitmap has been created.
  BYTE *bits = m_preview.m_dib.Bits();
  if (rebuildPreview && bits && !MMisPaletteDevice()) {
    const CSize size = m_preview.m_dib.GetSize();
    std::vector<uint16_t> table(size_t(size.cx), 0);
    // One row is computed, with 255 as its top value, and then copied to each line, since the
    // strip varies only from left to right.
    m_correction->BuildCurve(size.cx, 255, lo, hi, wmin, wmax, table.data());
    const int stride = m_preview.m_dib.Stride();
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) bits[size_t(y) * stride + x] = BYTE(table[size_t(x)]);
    m_preview.Invalidate(FALSE);
  }
}

// SendMessage returns only after the view has handled the code, so held objects must be up to date
// before this call.
void CMMlutCorrectionBar::sendToView(WPARAM code) {
  if (viewAlive()) ::SendMessageA(m_viewWnd, MMgetMessage(kMMmsgViewSetInfo), code, 0);
}

void CMMlutCorrectionBar::TellCorrectionChanged() {
  // Cleared before the send, because the view's handler runs inside it.
  m_scrollUntold = false;
  sendToView(kTellCorrection);
}

// Handles both scroll bars through one path and ignores them while a custom table is in use. With
// real-time updating on, each change is sent to the view; otherwise m_scrollUntold remembers that
// something is owed until the scroll ends.
void CMMlutCorrectionBar::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) {
  Default();
  if (!pScrollBar || !attached() || m_correction->GetCustomLut()) return;
  // Compared by window handle, as MFC may pass a different object for the same control.
  const bool coefficient = pScrollBar->m_hWnd == m_coefficientBar.m_hWnd;
  if (!coefficient && pScrollBar->m_hWnd != m_centerBar.m_hWnd) return;
  int &value = coefficient ? m_coefficient : m_center;
  const int lo = coefficient ? kCoefficientMin : kCenterMin;
  const int hi = coefficient ? kCoefficientMax : kCenterMax;
  int v = value;
  switch (nSBCode) {
    case SB_LINELEFT:
      v -= kLineStep;
      break;
    case SB_LINERIGHT:
      v += kLineStep;
      break;
    case SB_PAGELEFT:
      v -= kPageStep;
      break;
    case SB_PAGERIGHT:
      v += kPageStep;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The position arrives in 16 unsigned bits, so -40 comes as 65496 and the cast restores the
      // sign.
      v = static_cast<int>(static_cast<int16_t>(nPos));
      break;
    case SB_ENDSCROLL:
      // Sends nothing if the last change has been told already or the value never moved.
      if (m_scrollUntold) TellCorrectionChanged();
      return;
    default:
      return;
  }
  v = std::max(lo, std::min(hi, v));
  if (v == value) return;
  value = v;
  m_correction->SetCoefficient(m_coefficient);
  m_correction->SetCenter(m_center);
  UpdateCurve(TRUE, TRUE);
  m_curve.UpdateWindow();
  m_preview.UpdateWindow();
  m_scrollUntold = true;
  if (RealTimeUpdate()) TellCorrectionChanged();
  // A scroll bar control does not move its thumb by itself.
  pScrollBar->SetScrollPos(v, TRUE);
  SetDlgItemInt(coefficient ? IDC_MM_LC_COEFF_VALUE : IDC_MM_LC_CENTER_VALUE, UINT(v), TRUE);
  SelectMatchingConfig();
}

// Picking the custom row or the current values changes nothing. Otherwise the settings are copied
// into the held correction, so its pointer in the last row stays valid.
void CMMlutCorrectionBar::OnConfigChosen() {
  const int sel = m_configsCombo.GetCurSel();
  if (!attached() || sel < 0) return;
  auto *c = static_cast<CMMlutCorrection *>(m_configsCombo.GetItemDataPtr(sel));
  if (!c || c == m_correction) return;
  m_correction->CopyFrom(c);
  m_clipWrap = m_correction->GetClipWrap();
  m_steps = m_correction->GetSteps();
  m_coefficient = m_correction->GetCoefficient();
  m_center = m_correction->IsCenterOn() ? m_correction->GetCenter() : 0;
  ShowValues();
  TellCorrectionChanged();
}

void CMMlutCorrectionBar::OnStepsChosen() {
  const int sel = m_stepsCombo.GetCurSel();
  if (!attached() || sel < 0) return;
  m_steps = int(m_stepsCombo.GetItemData(sel));
  m_correction->SetSteps(m_steps);
  // A new value may no longer match the named configuration, or may now match another one.
  SelectMatchingConfig();
  UpdateCurve(TRUE, TRUE);
  TellCorrectionChanged();
}

void CMMlutCorrectionBar::OnClipWrapChosen() {
  const int sel = m_clipWrapCombo.GetCurSel();
  if (!attached() || sel < 0) return;
  m_clipWrap = int(m_clipWrapCombo.GetItemData(sel));
  m_correction->SetClipWrap(m_clipWrap);
  SelectMatchingConfig();
  UpdateCurve(TRUE, TRUE);
  TellCorrectionChanged();
}

// Leaves the change to the view's own command; the button's highlight follows when ShowValues runs
// next.
void CMMlutCorrectionBar::OnInverse() {
  if (viewAlive()) ::SendMessageA(m_viewWnd, WM_COMMAND, ID_MM_INVERSE, 0);
}

void CMMlutCorrectionBar::OnPseudoColor() {
  if (!viewAlive()) return;
  CWnd *view = CWnd::FromHandlePermanent(m_viewWnd);
  auto *image = dynamic_cast<CMMview *>(view);
  CIrc *tile = image ? image->GetCurrentTile() : nullptr;
  CMMlutListDlg dialog(tile ? tile->GetLutIndex() : 0, view);
  dialog.DoModal();
  // The dialog ran its own message loop, so the bar may have been detached meanwhile; UpdateCurve
  // checks for that itself.
  UpdateCurve(TRUE, TRUE);
}

// Takes the nearer marker if it lies within the grab distance. With markers at 40 and 44, a press
// at 42 is equally far from both, so only the end marker can be taken.
void CMMlutCorrectionBar::MarkerPressed(int x) {
  m_curve.m_grabbed = CMMlutCurveWnd::kNoMarker;
  if (!attached()) return;
  const int toStart = std::abs(x - m_curve.m_start), toEnd = std::abs(x - m_curve.m_end);
  // Markers on one column: the end is taken, which has room to the right.
  if (toStart < CMMlutCurveWnd::kGrabDistance && toStart < toEnd)
    m_curve.m_grabbed = CMMlutCurveWnd::kStartMarker;
  else if (toEnd < CMMlutCurveWnd::kGrabDistance && toEnd <= toStart)
    m_curve.m_grabbed = CMMlutCurveWnd::kEndMarker;
  // The grabbed marker jumps to the pressed column at once.
  if (m_curve.m_grabbed != CMMlutCurveWnd::kNoMarker) MarkerMoved(x);
}

// Keeps the start at least one column left of the end, so the window never becomes empty or
// reversed. The columns are not clamped to the curve window, so a drag beyond its edge can widen
// the window past the data range.
void CMMlutCorrectionBar::MarkerMoved(int x) {
  if (m_curve.m_grabbed == CMMlutCurveWnd::kStartMarker)
    m_curve.m_start = std::min(x, m_curve.m_end - 1);
  else if (m_curve.m_grabbed == CMMlutCurveWnd::kEndMarker)
    m_curve.m_end = std::max(x, m_curve.m_start + 1);
  else
    return;
  setWindowFromMarkers(false);
}

void CMMlutCorrectionBar::MarkerReleased() {
  if (m_curve.m_grabbed == CMMlutCurveWnd::kNoMarker) return;
  // Cleared first, so later mouse moves no longer change the window. The forced call then tells
  // the view even with real-time updating off.
  m_curve.m_grabbed = CMMlutCurveWnd::kNoMarker;
  setWindowFromMarkers(true);
}

// Turns marker columns into data values. With a width of 200 and a range of 0 to 1000, one column
// is worth 5, so a start at -10 sets the minimum to -50. An empty range changes nothing.
void CMMlutCorrectionBar::setWindowFromMarkers(bool force) {
  if (!attached()) return;
  CRect client;
  m_curve.GetClientRect(&client);
  const int w = client.Width();
  float lo = 0, hi = 0;
  m_state->GetDataRange(lo, hi);
  if (w < 1 || !(hi > lo)) return;
  const double step = (double(hi) - lo) / w;
  m_state->SetWindowMin(float(lo + step * m_curve.m_start));
  m_state->SetWindowMax(float(lo + step * m_curve.m_end));
  // The markers are left where the user dragged them: computing them back from the float limits
  // would clamp them to the edges and could shift them by a column through truncation.
  UpdateCurve(TRUE, FALSE);
  m_curve.UpdateWindow();
  m_preview.UpdateWindow();
  if (force || RealTimeUpdate()) sendToView(kTellWindow);
}

// The scale item keeps its check mark while greyed, so the choice is still visible when the
// histogram is hidden.
void CMMlutCorrectionBar::PrepareMenu(CMenu *menu) const {
  if (!menu) return;
  menu->CheckMenuItem(ID_MM_LC_SHOW_HISTOGRAM, m_showHistogram ? MF_CHECKED : MF_UNCHECKED);
  menu->EnableMenuItem(ID_MM_LC_SCALE_HISTOGRAM, m_showHistogram ? MF_ENABLED : MF_GRAYED);
  menu->CheckMenuItem(ID_MM_LC_SCALE_HISTOGRAM, m_scaleHistogram ? MF_CHECKED : MF_UNCHECKED);
}

void CMMlutCorrectionBar::OnContextMenu(CWnd *, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_MM_LC_MENU)) return;
  CMenu *popup = menu.GetSubMenu(0);
  if (!popup) return;
  PrepareMenu(popup);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

// Switching on only asks the view for counts; OnUpdateCmdUI is where they are taken over and
// drawn. Switching off drops them and redraws the curve without touching the preview or markers.
void CMMlutCorrectionBar::OnShowHistogram() {
  m_showHistogram = !m_showHistogram;
  if (m_showHistogram) {
    CMMwaitCursor wait;
    sendToView(kAskHistogram);
  } else {
    m_histogram.clear();
    m_resampled.clear();
    UpdateCurve(FALSE, FALSE);
  }
}

void CMMlutCorrectionBar::OnScaleHistogram() {
  if (!m_showHistogram) return;
  m_scaleHistogram = !m_scaleHistogram;
  // Only the bar heights depend on this flag, so preview and markers are left as they are.
  UpdateCurve(FALSE, FALSE);
}
