/*
 * Turns shapes drawn on an image into measurements and keeps their text labels up to date. An
 * observer holds its shape, one or two labels and a counted reference to the image frame; Attach
 * links the shape and makes the labels, and later shape events lead to relabel, which computes the
 * value from image points and pixel sizes and places the text. The parts die together: when the
 * shape or a label goes, ShapeGone removes the others and deletes the observer. A shared list of
 * live observers lets a vanishing tile be forgotten.
 */
#include "viewer/interact/MMmeasure.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/BAappConfig.h"
#include "graphics/GRdoubleLine.h"
#include "graphics/GRframe.h"
#include "graphics/GRmanager.h"
#include "graphics/GRtext.h"
#include "platform/mfc/afxstr.h"
#include "ui/QyUIfloatingDialog.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMtexts.h"
#include "viewer/render/MMirc.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;
// AppConfig entry [DISPLAY] RatioDecimals and the digits it may ask for.
constexpr int kRatioDecimalsEntry = 30;
constexpr int kMaxRatioDecimals = 6;
constexpr int kLinePoints = 2;
constexpr int kAnglePoints = 3;
constexpr int kDoubleLinePoints = CGRcoreDoubleLine::Points;
constexpr int kParallelPoints = CGRcoreParallelLines::Points;
constexpr double kPercent = 100.0;
// A fixed-point label: at most this many decimals, and shorter than this
// many characters, or it shows as not finite.
constexpr int kMaxFixedDecimals = 16;
constexpr size_t kMostFixedChars = 64;
// A label moved clear of another keeps this gap (window pixels), and gives
// up after this many moves.
constexpr LONG kLabelGap = 2;
constexpr int kMaxLabelShifts = 8;

// Every live measurement, for the views of a series after a calibration.
std::vector<CMMmeasureObserver *> &liveObservers() {
  // Created on first use, so it is there whenever the first observer registers itself.
  static std::vector<CMMmeasureObserver *> live;
  return live;
}

GRpoint pointOf(CGRcore *shape, int index) {
  GRpoint p{0, 0};
  int w = 0, h = 0;
  shape->GetPoint(index, p, w, h);
  return p;
}

bool positiveFinite(float v) { return std::isfinite(v) && v > 0; }

// A string of the viewer's resources, loaded until it is found.
const std::string &unitText(std::string &cache, UINT id) {
  if (cache.empty()) {
    CString s;
    if (s.LoadString(id)) cache = static_cast<const char *>(s);
  }
  return cache;
}

// Converting a double outside the int range is undefined in C++, so the limits are tested first.
// NaN would pass both tests and must be ruled out by the caller, as MMformatTruncated does.
int32_t clampToInt(double v) {
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return static_cast<int32_t>(v);
}

// With QY_MEASURE_TRACE set, each label text goes to standard error on one
// line (its line breaks as " | "): a driver from outside reads what the
// screen shows.
void traceLabel(const char *text) {
  // Read once, at the first label; changing the variable later has no effect.
  static const bool trace = std::getenv("QY_MEASURE_TRACE") != nullptr;
  if (!trace || !text) return;
  std::string line(text);
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
    line.replace(at, 1, " | ");
  std::fprintf(stderr, "qyvu-measure: %s\n", line.c_str());
  std::fflush(stderr);
}

// Removes other while the active frame is not in its creation drag (the
// removal must not be taken for the end of a new shape).
void removeFromManager(CGRcore *other) {
  CGRmanager *manager = other->m_manager;
  // A shape that belongs to no manager has nobody else to remove it, so it is deleted directly.
  if (!manager) {
    delete other;
    return;
  }
  CGRframe *active = manager->GetActiveFrame();
  const bool creating = active && active->m_drag == GRdragCreate;
  if (creating) active->m_drag = GRdragIdle;
  manager->RemoveShape(other);
  // The active frame is asked for again because the removal may have changed it; the drag state is
  // put back only if the same frame is still active.
  if (creating && manager->GetActiveFrame() == active) active->m_drag = GRdragCreate;
}

}  // namespace

// --- helpers ------------------------------------------------------------------------

MMpixelSize MMreadPixelSize(CMMframe *frame) {
  MMpixelSize s;
  if (!frame) return s;
  // Sizes first: after a reset they read the records again, and the flag
  // with them.
  s.x = frame->GetSpacingX();
  s.y = frame->GetSpacingY();
  s.aspect = frame->GetAspectRatio();
  s.calibrated = frame->HasCalibratedSpacing() ? 1 : 0;
  // One unusable size spoils both: x 0.5 with y 0 becomes 1 by 1 and uncalibrated, so lengths are
  // then counted and labelled in pixels.
  if (!positiveFinite(s.x) || !positiveFinite(s.y)) {
    s.calibrated = 0;
    s.x = s.y = 1.0f;
  }
  // Judged apart from the sizes, since angles need only the aspect ratio and can still be right
  // without a calibration.
  if (!positiveFinite(s.aspect)) s.aspect = 1.0f;
  return s;
}

// Each axis is scaled before the root is taken, because pixels need not be square. A step of 30 by
// 40 pixels at 0.5 each way gives 15 and 20, so the length is 25.
double MMsegmentLength(const GRpoint &a, const GRpoint &b, double x, double y) {
  const double dx = (b.x - a.x) * x, dy = (b.y - a.y) * y;
  return std::sqrt(dx * dx + dy * dy);
}

// Signed angle from direction a to direction b in radians, with x scaled by aspect so both axes
// use the same unit. The difference of two atan2 results can reach a full turn, so one turn is
// added or taken off to bring it within -pi to pi: 170 minus -170 degrees is 340, which becomes
// -20. A direction of zero length counts as angle 0.
double MMdirectionAngle(const GRpoint &a0, const GRpoint &a1, const GRpoint &b0, const GRpoint &b1,
                        double aspect) {
  double a = std::atan2((b1.x - b0.x) * aspect, b1.y - b0.y) -
             std::atan2((a1.x - a0.x) * aspect, a1.y - a0.y);
  if (a > kPi)
    a -= 2 * kPi;
  else if (a < -kPi)
    a += 2 * kPi;
  return a;
}

std::string MMformatTruncated(double v) {
  if (!std::isfinite(v)) return "---";
  return std::to_string(clampToInt(v));
}

// Drops the sign and rounds by adding a half before the cut: -44.6 degrees becomes 45.1 and shows
// as 45. An angle that is not finite passes through and shows as dashes.
std::string MMformatDegrees(double radians) {
  const double degrees = std::fabs(radians * kDegreesPerRadian) + 0.5;
  return MMformatTruncated(degrees);
}

std::string MMformatFixed(double v, int decimals) {
  if (!std::isfinite(v)) return "---";
  char format[16];
  // Builds the format at run time: 2 decimals give "%1.2f". The clamp keeps a negative or huge
  // count out of the format.
  std::snprintf(format, sizeof format, "%%1.%df", std::clamp(decimals, 0, kMaxFixedDecimals));
  const std::string text = MMformatReal(format, v);
  // Beyond a line's room only for absurd values: show them as not finite.
  return text.size() < kMostFixedChars ? text : "---";
}

int MMgetRatioDecimals() {
  const int n = GetAppConfig()->GetInt(kRatioDecimalsEntry, 0);
  // Whatever the setting holds, the result stays within 0 to 6.
  return std::clamp(n, 0, kMaxRatioDecimals);
}

const std::string &MMpixelUnit() {
  static std::string text;
  return unitText(text, IDS_MM_UNIT_PIXEL);
}

const std::string &MMlengthUnit() {
  static std::string text;
  return unitText(text, IDS_MM_UNIT_LENGTH);
}

const std::string &MMangleUnit() {
  static std::string text;
  return unitText(text, IDS_MM_UNIT_ANGLE);
}

std::string MMlengthLabel(double length, bool calibrated) {
  if (calibrated) return MMformatFixed(length, 1) + " " + MMlengthUnit();
  // Rounded as the millimetres are: a cut would show 99.98 pixels as 99.
  return MMformatFixed(length, 0) + " " + MMpixelUnit();
}

// The second length, with its percentage of the first. For 50 and 40 with one decimal, a
// calibrated label shows 40.0 and, on a second line, 80.0%; an uncalibrated one shows 40 and 80%
// on one line, without decimals. A first length of zero allows no ratio, so the length stands
// alone.
std::string MMratioLabel(double first, double second, bool calibrated, int decimals) {
  std::string text = MMlengthLabel(second, calibrated);
  if (first == 0) return text;
  const double ratio = second / first * kPercent;
  if (calibrated) return text + "\n" + MMformatFixed(ratio, decimals) + "%";
  return text + " / " + MMformatTruncated(ratio + 0.5) + "%";
}

CGRcoreText *MMmakeLabel(CGRmanager *manager, CGRcore *shape, const GRpoint &anchor) {
  if (!manager || !shape) return nullptr;
  // The label takes over the shape's view keys, so it is created for the same views as the shape
  // it describes.
  GRviewKeyList keys;
  shape->GetKeys(keys);
  CGRcore *made = manager->CreateShape(GRshapeText, keys, FALSE, FALSE, anchor.x, anchor.y);
  auto *label = dynamic_cast<CGRcoreText *>(made);
  if (!label) {
    // A shape of another type already belongs to the manager, so it is removed through it and not
    // deleted here.
    if (made) manager->RemoveShape(made);
    return nullptr;
  }
  label->SetTextFlags(BYTE((label->GetTextFlags() & ~GRtextEditable) | GRtextKeepInside));
  return label;
}

// A null text leaves the present one and only moves the label. The text is set before the overlap
// check, because that check uses the rectangle the label takes up.
void MMplaceLabel(CGRcoreText *label, const char *text, const GRpoint &anchor) {
  if (!label) return;
  if (text) label->SetText(text);
  GRpoint p = anchor;
  label->SetPoint(0, p);
  label->SetTextFlags(BYTE(label->GetTextFlags() | GRtextFit));
  label->RedrawOtherTwins(nullptr);
  MMkeepLabelClear(label);
}

void MMkeepLabelClear(CGRcoreText *label) {
  CGRmanager *manager = label ? label->m_manager : nullptr;
  CObList shapes;
  if (!manager || !manager->GetShapes(shapes)) return;
  // The measurements' labels made before this one: they keep their place.
  std::vector<CGRcoreText *> earlier;
  for (POSITION p = shapes.GetHeadPosition(); p;) {
    auto *shape = static_cast<CGRcore *>(shapes.GetNext(p));
    // Only labels listed before this one are avoided; if both of a pair gave way, they could push
    // each other along in turn.
    if (shape == label) break;
    auto *text = dynamic_cast<CGRcoreText *>(shape);
    GRshapeObserver *o = text ? text->GetObserver() : nullptr;
    // Measurement labels are told apart by their observer's class id, so a text without such an
    // observer may be covered.
    if (o && text->IsProgrammatic() && o->ClassId() == kMMmeasureClassId) earlier.push_back(text);
  }
  if (earlier.empty()) return;
  // Each twin is the label as shown in one frame. Overlap is tested per view, since zoom and size
  // can differ between them.
  for (POSITION p = label->m_twins.GetStartPosition(); p;) {
    GRviewKey key;
    CGRui *twin = nullptr;
    label->m_twins.GetNextAssoc(p, key, twin);
    CGRframe *frame = twin ? twin->m_frame : nullptr;
    if (!frame) continue;
    // Down past each label it covers in this view, a few steps at most
    // (a label pushed back at the tile's edge gives up there).
    for (int step = 0; step < kMaxLabelShifts; ++step) {
      RECT mine;
      twin->GetRect(mine);
      LONG down = 0;
      for (CGRcoreText *other : earlier) {
        CGRui *theirs = other->FindTwinInFrame(frame);
        RECT r, both;
        if (theirs && IntersectRect(&both, &theirs->GetRect(r), &mine)) {
          // With this label's top at 100 and the other's bottom at 112, it moves down 12 + 2 = 14
          // pixels. The search then starts afresh, because the new place may cover another label.
          down = r.bottom - mine.top + kLabelGap;
          break;
        }
      }
      if (down <= 0) break;
      GRpoint at{0, 0};
      int w = 0, h = 0;
      label->GetPoint(0, at, w, h);
      double dx = 0, dy = 0;
      // The shift is known in window pixels but the label's point is kept in image coordinates, so
      // it is converted for this frame. That point is shared by the twins, so a move made for one
      // view shows in the others too.
      frame->ViewDeltaToImage(POINT{0, down}, w, h, dx, dy);
      GRpoint moved{at.x + dx, at.y + dy};
      label->SetPoint(0, moved);
      label->RedrawOtherTwins(nullptr);
      // Read back because SetPoint may have limited the position; a label that did not move would
      // only repeat the same step.
      GRpoint now{0, 0};
      label->GetPoint(0, now, w, h);
      if (now.x == at.x && now.y == at.y) break;  // held at the image's edge
    }
  }
}

void MMremoveLinkedShape(CGRcore *other) {
  if (!other) return;
  other->ClearObserver();
  removeFromManager(other);
}

// The shape's keys are the model: the label is brought to the same views and takes over the
// shape's all-images setting. A missing label is accepted, so callers need not check for one.
void MMsyncLabelViews(CGRcore *shape, CGRcoreText *label) {
  if (!shape || !label) return;
  GRviewKeyList keys;
  shape->GetKeys(keys);
  label->SyncTwins(keys, TRUE);
  label->DeleteTwins(FALSE);
  if (label->m_manager) label->m_manager->AddShapeToOtherFrames(label, nullptr);
  label->SetAllImages(shape->IsAllImages());
}

HWND MMmeasureMainWindow() {
  if (HWND main = MMgetMainWindow()) return main;
  CWnd *main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

bool MMdialogAlive(CQyUIFloatingDialogBox *dialog) {
  // A stored handle can outlast its window, so Windows is asked as well.
  return dialog && dialog->GetSafeHwnd() && ::IsWindow(dialog->GetSafeHwnd());
}

HWND MMdialogOuterWindow(CQyUIFloatingDialogBox *dialog) {
  if (!dialog) return nullptr;
  // A dialog held in a frame is placed by that frame, so the frame's window is the one whose
  // position counts.
  return dialog->m_pFrame ? dialog->m_pFrame->GetSafeHwnd() : dialog->GetSafeHwnd();
}

// Until a place has been remembered, this is the top left of the main window's client area in
// screen coordinates, or 0,0 when there is no main window.
POINT MMdialogPlace::OpenAt() const {
  if (remembered) return position;
  POINT origin{0, 0};
  if (HWND main = MMmeasureMainWindow()) ::ClientToScreen(main, &origin);
  return origin;
}

// Has to be called while the dialog's window still exists. Otherwise the place remembered earlier
// is kept.
void MMdialogPlace::Remember(CQyUIFloatingDialogBox *dialog) {
  RECT r{};
  HWND outer = MMdialogAlive(dialog) ? MMdialogOuterWindow(dialog) : nullptr;
  if (!outer || !::GetWindowRect(outer, &r)) return;
  position = POINT{r.left, r.top};
  remembered = true;
}

// --- the base -----------------------------------------------------------------------

CMMmeasureObserver::CMMmeasureObserver(CIrc *display) {
  // The same static function is set each time, so repeating this with each observer changes
  // nothing.
  MMsetTileGoneHook(&CMMmeasureObserver::forgetTile);
  liveObservers().push_back(this);
  SetImage(display);
}

CMMmeasureObserver::~CMMmeasureObserver() {
  auto &live = liveObservers();
  // A pointer left in the list would be followed by forgetTile after this object is gone.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (m_frame) m_frame->Release();
}

// m_display carries no reference, so it has to be cleared when its tile goes. m_frame is counted
// and stays, and the pixel sizes are already copied, so the measurement keeps its values.
void CMMmeasureObserver::forgetTile(CIrc *tile) {
  for (CMMmeasureObserver *o : liveObservers())
    if (o->m_display == tile) o->m_display = nullptr;
}

int CMMmeasureObserver::GetLiveCount() { return int(liveObservers().size()); }

// Gives null outside the list. Deleting an observer moves the later ones down by one, so an index
// must not be kept across a removal.
CMMmeasureObserver *CMMmeasureObserver::GetLive(int index) {
  auto &live = liveObservers();
  return index >= 0 && size_t(index) < live.size() ? live[size_t(index)] : nullptr;
}

void CMMmeasureObserver::SetImage(CIrc *display) {
  CMMframe *frame = display ? display->GetFrame() : nullptr;
  // The new frame is referenced before the old one is released: when both are the same, releasing
  // first could destroy it.
  if (frame) frame->AddRef();
  if (m_frame) m_frame->Release();
  m_display = display;
  m_frame = frame;
  if (display && display->GetGraphics()) m_manager = display->GetGraphics();
  reloadFrameValues();
}

void CMMmeasureObserver::reloadFrameValues() { m_size = MMreadPixelSize(m_frame); }

void CMMmeasureObserver::ShapeEvent(CGRcore *shape, int code) {
  // The labels report to this observer too, but only the shape's own style decides the colours.
  if (shape != m_shape || code != GReventStyle) return;
  const COLORREF color = shape->m_pen.lopnColor;
  if (m_label) m_label->SetColor(color);
  // secondLabel() gives the address of the second label's pointer, so that the base can also clear
  // it. The address and the pointer may each be null.
  if (CGRcoreText **second = secondLabel(); second && *second) (*second)->SetColor(color);
}

void CMMmeasureObserver::ShapeGone(CGRcore *shape) {
  CGRcoreText **second = secondLabel();
  if (!shape || (shape != m_shape && shape != m_label && !(second && shape == *second))) return;
  // Each other part is unlinked before it goes: its death must not reach us.
  CGRcore *others[3] = {m_shape, m_label, second ? *second : nullptr};
  // The links are copied out and cleared before anything is removed, so a call that comes back
  // during a removal matches no part and returns at the check above.
  m_shape = nullptr;
  m_label = nullptr;
  if (second) *second = nullptr;
  for (CGRcore *other : others)
    if (other && other != shape) MMremoveLinkedShape(other);
  // Has to come last, and means that observers must be created with new. Whoever reported the
  // event must not use the observer afterwards.
  delete this;
}

void CMMmeasureObserver::Attach(CGRcore *shape) {
  m_shape = shape;
  if (!shape) return;
  if (!m_manager) m_manager = shape->m_manager;
  GRviewKeyList keys;
  shape->GetKeys(keys);
  // A shape in a single view names its tile, whose frame then supplies the pixel sizes. With
  // several views none is singled out and the image given to the constructor stays.
  if (keys.GetCount() == 1) {
    auto *display = static_cast<CIrc *>(keys.GetHead().display);
    if (display) SetImage(display);
  }
  if (!m_manager) m_manager = shape->m_manager;
}

void CMMmeasureObserver::TextSize(int size) {
  for (CGRcoreText *label : {m_label, secondLabel() ? *secondLabel() : nullptr}) {
    if (!label) continue;
    label->SetTextSize(size);
    label->RedrawOtherTwins(nullptr);
  }
}

void CMMmeasureObserver::SyncLabelViews() { MMsyncLabelViews(m_shape, m_label); }

void CMMmeasureObserver::SetLabel(const char *text, const GRpoint &anchor) {
  MMplaceLabel(m_label, text, anchor);
  traceLabel(text);
}

// Failure is not an error for the callers: without an anchor, manager or label the measurement
// goes on, and MMplaceLabel ignores a null label. The label gets its text only with the first
// relabel.
bool CMMmeasureObserver::makeLabelAtAnchor() {
  GRpoint anchor{0, 0};
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return false;
  m_label = MMmakeLabel(m_manager, m_shape, anchor);
  if (!m_label) return false;
  m_label->SetObserver(this);
  return true;
}

// --- lengths ------------------------------------------------------------------------

void CMMmeasureLine::Attach(CGRcore *shape) {
  CMMmeasureObserver::Attach(shape);
  makeLabelAtAnchor();
}

void CMMmeasureLine::ShapeEvent(CGRcore *shape, int code) {
  CMMmeasureObserver::ShapeEvent(shape, code);
  if (shape != m_shape) return;
  // The new pixel sizes have to be read before relabel, or the text would be computed with the old
  // ones.
  if (code == GReventCalibration) reloadFrameValues();
  if (code == GReventMoved || code == GReventGeometry || code == GReventCalibration) relabel();
}

double CMMmeasureLine::GetLength() {
  // Any other number of points gives 0 instead of reading points that are not there.
  if (!m_shape || m_shape->GetPointCount() != kLinePoints) return 0;
  return MMsegmentLength(pointOf(m_shape, 0), pointOf(m_shape, 1), m_size.x, m_size.y);
}

void CMMmeasureLine::relabel() {
  GRpoint anchor{0, 0};
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return;
  SetLabel(MMlengthLabel(GetLength(), m_size.calibrated).c_str(), anchor);
}

double CMMmeasurePolyline::GetLength() {
  if (!m_shape) return 0;
  const int n = m_shape->GetPointCount();
  double sum = 0;
  // Three points make two segments. Writing the test as i + 1 < n means that no points or a single
  // point give 0.
  for (int i = 0; i + 1 < n; ++i)
    sum += MMsegmentLength(pointOf(m_shape, i), pointOf(m_shape, i + 1), m_size.x, m_size.y);
  return sum;
}

void CMMmeasurePolyline::relabel() {
  GRpoint anchor{0, 0};
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return;
  SetLabel(MMlengthLabel(GetLength(), m_size.calibrated).c_str(), anchor);
}

// --- angles -------------------------------------------------------------------------

void CMMmeasureAngle::Attach(CGRcore *shape) {
  CMMmeasureObserver::Attach(shape);
  makeLabelAtAnchor();
}

void CMMmeasureAngle::ShapeEvent(CGRcore *shape, int code) {
  CMMmeasureObserver::ShapeEvent(shape, code);
  if (shape == m_shape && (code == GReventMoved || code == GReventGeometry)) relabel();
}

double CMMmeasureAngle::GetAngle() {
  if (!m_shape || m_shape->GetPointCount() != kAnglePoints) return 0;
  // Point 1 is the vertex and both directions start from it, so three points in a straight line,
  // with the vertex between the others, measure 180 degrees and not 0.
  const GRpoint vertex = pointOf(m_shape, 1);
  return MMdirectionAngle(vertex, pointOf(m_shape, 0), vertex, pointOf(m_shape, 2), m_size.aspect);
}

void CMMmeasureAngle::relabel() {
  GRpoint anchor{0, 0};
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return;
  SetLabel((MMformatDegrees(GetAngle()) + " " + MMangleUnit()).c_str(), anchor);
}

double CMMmeasureLineAngle::GetAngle() {
  if (!m_shape || m_shape->GetPointCount() != kDoubleLinePoints) return 0;
  // The directions run from point 0 to 1 and from 2 to 3, so the drawing order matters: two
  // parallel lines drawn opposite ways give 180 degrees.
  return MMdirectionAngle(pointOf(m_shape, 0), pointOf(m_shape, 1), pointOf(m_shape, 2),
                          pointOf(m_shape, 3), m_size.aspect);
}

// --- parallel lines -----------------------------------------------------------------

CMMmeasureParallel::CMMmeasureParallel(CIrc *display)
    : CMMmeasureObserver(display), m_decimals(MMgetRatioDecimals()) {}

void CMMmeasureParallel::Attach(CGRcore *shape) {
  CMMmeasureObserver::Attach(shape);
  makeLabelAtAnchor();
  auto *lines = dynamic_cast<CGRcoreDoubleLine *>(shape);
  GRpoint anchor{0, 0};
  // Only a double line shape that offers a second anchor gets the second label; otherwise m_label2
  // is not set here.
  if (!lines || !lines->GetSecondLabelAnchor(anchor)) return;
  m_label2 = MMmakeLabel(m_manager, shape, anchor);
  if (m_label2) m_label2->SetObserver(this);
}

// Covers the style event itself and does not call the base, so a change to the base's handling has
// to be repeated here.
void CMMmeasureParallel::ShapeEvent(CGRcore *shape, int code) {
  if (shape != m_shape) return;
  switch (code) {
    case GReventStyle:
      for (CGRcoreText *label : {m_label, m_label2})
        if (label) label->SetColor(shape->m_pen.lopnColor);
      break;
    case GReventCalibration:
      reloadFrameValues();
      relabel();
      break;
    case GReventMoved:
    case GReventGeometry:
      relabel();
      break;
  }
}

void CMMmeasureParallel::SyncLabelViews() {
  MMsyncLabelViews(m_shape, m_label);
  MMsyncLabelViews(m_shape, m_label2);
}

double CMMmeasureParallel::GetLength(bool second) {
  if (!m_shape || m_shape->GetPointCount() != kParallelPoints) return 0;
  // Points 0 and 1 form the first line, 2 and 3 the second.
  const int first = second ? 2 : 0;
  return MMsegmentLength(pointOf(m_shape, first), pointOf(m_shape, first + 1), m_size.x, m_size.y);
}

void CMMmeasureParallel::relabel() {
  if (!m_shape) return;
  // Both labels are rewritten even if just one line moved, because the percentage depends on both
  // lengths. The first is placed before the second, which was created later and is the one to step
  // aside.
  const double first = GetLength(false), second = GetLength(true);
  GRpoint anchor{0, 0};
  if (m_shape->GetLabelAnchor(anchor))
    SetLabel(MMlengthLabel(first, m_size.calibrated).c_str(), anchor);
  auto *lines = dynamic_cast<CGRcoreDoubleLine *>(m_shape);
  if (lines && lines->GetSecondLabelAnchor(anchor)) {
    const std::string text = MMratioLabel(first, second, m_size.calibrated, m_decimals);
    MMplaceLabel(m_label2, text.c_str(), anchor);
    traceLabel(text.c_str());
  }
}

// --- label follower -----------------------------------------------------------------

CMMlabelFollower::CMMlabelFollower(CGRmanager *manager) : m_manager(manager) {}

// Links a shape to a label that holds free text instead of a measured value. Without an anchor or
// a label the shape is still followed, and the later calls do nothing for the missing label.
void CMMlabelFollower::Attach(CGRcore *shape) {
  m_shape = shape;
  if (!shape) return;
  if (!m_manager) m_manager = shape->m_manager;
  GRpoint anchor{0, 0};
  if (!shape->GetLabelAnchor(anchor)) return;
  m_label = MMmakeLabel(m_manager, shape, anchor);
  if (!m_label) return;
  m_label->SetTextSize(kMMfollowerTextPoints);
  m_label->SetObserver(this);
}

void CMMlabelFollower::ShapeEvent(CGRcore *shape, int code) {
  // Only a change of place matters here, as the text does not depend on the shape's points.
  if (shape != m_shape || (code != GReventMoved && code != GReventGeometry)) return;
  GRpoint anchor{0, 0};
  if (shape->GetLabelAnchor(anchor)) MoveLabel(anchor);
}

void CMMlabelFollower::ShapeGone(CGRcore *shape) {
  if (!shape || (shape != m_shape && shape != m_label)) return;
  CGRcore *other = shape == m_shape ? static_cast<CGRcore *>(m_label) : m_shape;
  // As in the measurements, the links are cleared before the other part is removed, and deleting
  // this object comes last. The other part may be null, which MMremoveLinkedShape accepts.
  m_shape = nullptr;
  m_label = nullptr;
  MMremoveLinkedShape(other);
  delete this;
}

void CMMlabelFollower::TextSize(int size) {
  if (m_label) m_label->SetTextSize(size);
}

void CMMlabelFollower::SyncLabelViews() { MMsyncLabelViews(m_shape, m_label); }

void CMMlabelFollower::SetText(const char *text) {
  if (!m_label) return;
  m_label->SetText(text);
  GRpoint anchor{0, 0};
  // Placed again after the text changes, since a longer text may now cover a measurement's label.
  if (m_shape && m_shape->GetLabelAnchor(anchor)) MoveLabel(anchor);
}

void CMMlabelFollower::SetColor(COLORREF color) {
  if (m_shape) m_shape->SetColor(color);
  if (m_label) m_label->SetColor(color);
}

// The null text keeps the words set by SetText while the label moves.
void CMMlabelFollower::MoveLabel(const GRpoint &anchor) { MMplaceLabel(m_label, nullptr, anchor); }
