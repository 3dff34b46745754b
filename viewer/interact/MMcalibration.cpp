/*
 * Links drawn two-point lines to one shared dialog, so that the typed length and the line's extent
 * give the pixel sizes. A moved line binds itself to the dialog and has it recompute; typing
 * recomputes for whichever line is bound. Both ways end in ComputeCalibration, which keeps the
 * sizes in the line's m_size and hands them back for display. Nothing outside the line and the
 * dialog changes until ApplyCalibration writes the records, resets the frames and then notifies
 * the shapes. A shared count of attached calibrations decides when the dialog is destroyed.
 */
#include "viewer/interact/MMcalibration.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "Ob_db/Db/DBalloc.h"
#include "graphics/GRmanager.h"
#include "objects/OBhub.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/model/MMfields.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/QyOriginalFrame.h"

namespace {

constexpr int kLinePoints = 2;
// MessageBeep's plain beep.
constexpr UINT kSimpleBeep = 0xFFFFFFFFu;
constexpr int kLengthLabelDecimals = 1;

// One dialog for every calibration line, and where it stood last.
struct CalibrationShared {
  // Goes up once per calibration object at its first attached shape and down in that object's
  // destructor; at 0 the dialog is destroyed.
  int attached = 0;
  CMMcalibrationDlg *dialog = nullptr;
  MMdialogPlace place;
};

CalibrationShared &shared() {
  static CalibrationShared s;
  return s;
}

const std::string &labelCaption() {
  static std::string text;
  // An empty text means the string has not been loaded yet, so a failed load is tried again at the
  // next call.
  if (text.empty()) {
    CString s;
    if (s.LoadString(IDS_MM_CAL_LABEL)) text = static_cast<const char *>(s);
  }
  return text;
}

// The dialog with its window: made at the remembered place, else at the
// top-left corner of the main window's client area; again when its window
// was closed.
CMMcalibrationDlg *ensureDialog() {
  CalibrationShared &s = shared();
  if (MMdialogAlive(s.dialog)) return s.dialog;
  // Closed by its caption, Return or Escape: the typed length stays.
  CString length;
  CMMmeasureCalibration *bound = nullptr;
  if (s.dialog) {
    length = s.dialog->m_length;
    bound = s.dialog->GetBound();
  }
  // Length and binding were copied out above because they go with the old object, whose destructor
  // also clears the shared pointer.
  delete s.dialog;
  s.dialog = nullptr;
  HWND main = MMmeasureMainWindow();
  const POINT at = s.place.OpenAt();
  auto *dialog = new CMMcalibrationDlg;
  dialog->m_length = length;
  if (!dialog->CreateFloating(IDD_MM_CALIBRATION, main ? CWnd::FromHandle(main) : nullptr,
                              CPoint(at.x, at.y), WS_SYSMENU, 0)) {
    delete dialog;
    return nullptr;
  }
  CString caption;
  caption.LoadString(IDS_MM_CAL_CAPTION);
  dialog->SetTitle(caption);
  dialog->ShowWindow(SW_SHOWNOACTIVATE);
  s.dialog = dialog;
  // A new dialog starts with sizes of 0, so the carried-over binding needs a recompute from the
  // carried-over length before the fields show anything useful.
  if (bound) {
    dialog->Bind(bound);
    dialog->Recompute(FALSE);
  }
  return dialog;
}

void showDialogIfHidden() {
  CMMcalibrationDlg *dialog = ensureDialog();
  if (!dialog) return;
  if (!::IsWindowVisible(MMdialogOuterWindow(dialog))) dialog->ShowWindow(SW_SHOWNOACTIVATE);
}

// The last calibration went: the dialog goes, its place is remembered.
void destroyDialog() {
  CalibrationShared &s = shared();
  CMMcalibrationDlg *dialog = s.dialog;
  // Cleared before the window goes, so that code running during the teardown finds no shared
  // dialog.
  s.dialog = nullptr;
  if (!dialog) return;
  s.place.Remember(dialog);
  // Set directly and not through Bind, which would also switch the controls of a window about to
  // be destroyed.
  dialog->m_bound = nullptr;
  if (MMdialogAlive(dialog)) dialog->DestroyWindow();
  delete dialog;
}

}  // namespace

// --- length text --------------------------------------------------------------------

bool MMfilterLengthText(std::string &text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  const bool changed = kept.size() != text.size();
  text = std::move(kept);
  return changed;
}

// Cuts the text before its second '.', so "1.2.3" is read as 1.2. A lone "." has no digits and
// gives 0. An out-of-range result can also come from a tiny fraction: with a nonzero digit before
// the '.' it becomes infinity, otherwise 0.
double MMreadLengthText(const std::string &text) {
  size_t end = text.find('.');
  if (end != std::string::npos) end = text.find('.', end + 1);
  const std::string number = text.substr(0, end);
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                      std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Only a number too large: its digits before any '.' are all there is.
    return number.find_first_of("123456789") < number.find('.')
               ? std::numeric_limits<double>::infinity()
               : 0;
  }
  return result.ec == std::errc() ? value : 0;
}

// A null frame passes through the cast as null, so callers need no check of their own.
imageOB *MMframeRecord(CMMframe *frame) {
  auto *original = dynamic_cast<CQyOriginalFrame *>(frame);
  CMMimageNode *node = original ? original->GetNode() : nullptr;
  return node ? node->GetImage() : nullptr;
}

// Collects observers and not shapes, since several shapes may share one observer.
int MMcountCalibrations(CGRmanager *manager) {
  if (!manager) return 0;
  std::set<GRshapeObserver *> seen;
  CObList shapes;
  if (!manager->GetShapes(shapes)) return 0;
  for (POSITION p = shapes.GetHeadPosition(); p;) {
    auto *shape = static_cast<CGRcore *>(shapes.GetNext(p));
    GRshapeObserver *o = shape->GetObserver();
    if (o && o->MeasureKind() == MM_MEASURE_CALIBRATION) seen.insert(o);
  }
  return int(seen.size());
}

// --- the calibration line -----------------------------------------------------------

CMMmeasureCalibration::CMMmeasureCalibration(CIrc *display, imageOB *record)
    : CMMmeasureLine(display) {
  imageOB *own = MMframeRecord(m_frame);
  holdRecord(own ? own : record);
}

// Unbinds first, so the dialog never keeps a pointer to a dead line; it stays open, disabled,
// while other calibrations remain. An object that never had a shape was not counted and must not
// lower the count.
CMMmeasureCalibration::~CMMmeasureCalibration() {
  CalibrationShared &s = shared();
  if (s.dialog && s.dialog->GetBound() == this) s.dialog->Bind(nullptr);
  if (m_counted && --s.attached == 0) destroyDialog();
  holdRecord(nullptr);
}

int CMMmeasureCalibration::GetAttachedCount() { return shared().attached; }

CMMcalibrationDlg *CMMmeasureCalibration::GetDialog() { return shared().dialog; }

void CMMmeasureCalibration::ForgetDialogPlace() { shared().place = MMdialogPlace(); }

// The new reference is taken before the old one is released. Passing null only releases, which is
// how the destructor lets go.
void CMMmeasureCalibration::holdRecord(imageOB *record) {
  if (record == m_record) return;
  if (record) DBaddReference(record);
  if (m_record) OBimageFree(m_record);
  m_record = record;
}

// When the new frame has no record of its own, the one held so far stays.
void CMMmeasureCalibration::SetImage(CIrc *display) {
  CMMmeasureLine::SetImage(display);
  if (imageOB *own = MMframeRecord(m_frame)) holdRecord(own);
}

void CMMmeasureCalibration::Attach(CGRcore *shape) {
  CMMmeasureLine::Attach(shape);
  if (!shape) return;
  // Attach may run more than once for the same object; the flag keeps the count at one per object,
  // matching the single decrement in the destructor.
  if (!m_counted) {
    m_counted = true;
    ++shared().attached;
  }
  GRpoint anchor{0, 0};
  if (shape->GetLabelAnchor(anchor)) ensureDialog();
}

void CMMmeasureCalibration::ShapeEvent(CGRcore *shape, int code) {
  CMMmeasureObserver::ShapeEvent(shape, code);
  // Events of other shapes reach the base handler but must not rebind the dialog.
  if (shape != m_shape) return;
  switch (code) {
    case GReventMoved:
    case GReventGeometry:
      showDialogIfHidden();
      // A line still lacking its second point has no extent to calibrate from. Recompute is told
      // not to relabel because UpdateLabel follows here even when there is no dialog.
      if (m_shape->GetPointCount() == kLinePoints) {
        if (CMMcalibrationDlg *dialog = shared().dialog) {
          dialog->Bind(this);
          dialog->Recompute(FALSE);
        }
        UpdateLabel();
      }
      break;
    case GReventSelected:
    case GReventReselected:
      // Selecting a line only brings the dialog up; the binding moves to this line when it is next
      // moved or reshaped.
      showDialogIfHidden();
      break;
  }
}

// Solves for the row size y that gives the line its length, with the column size x held at y *
// aspect. For dx = 6, dy = 4, aspect 0.5 and length 10, the root is sqrt(3 * 3 + 4 * 4) = 5, so y
// = 2 and x = 1. Without exactly two points x and y are left as the caller passed them.
void CMMmeasureCalibration::ComputeCalibration(double length, double &x, double &y, BOOL relabel) {
  if (!m_shape || m_shape->GetPointCount() != kLinePoints) return;
  GRpoint p0{0, 0}, p1{0, 0};
  int w = 0, h = 0;
  m_shape->GetPoint(0, p0, w, h);
  m_shape->GetPoint(1, p1, w, h);
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, r = m_size.aspect;
  // Both points coincide: the division below would be by zero.
  if (std::fabs(dx) + std::fabs(dy) == 0) {
    x = y = 0;
  } else {
    y = length / std::sqrt(dx * r * dx * r + dy * dy);
    x = y * r;
    m_size.y = float(y);
    m_size.x = float(x);
  }
  m_size.calibrated = 1;
  if (relabel) UpdateLabel();
}

void CMMmeasureCalibration::UpdateLabel() {
  GRpoint anchor{0, 0};
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return;
  const std::string text = labelCaption() + " " + MMformatFixed(GetLength(), kLengthLabelDecimals) +
                           " " + MMlengthUnit();
  SetLabel(text.c_str(), anchor);
}

BOOL CMMmeasureCalibration::ApplyCalibration() {
  // Sizes that are no valid pair would calibrate every image to nonsense.
  if (!m_record || !MMisValidSpacing(m_size.x, m_size.y)) return FALSE;
  const double x = m_size.x, y = m_size.y;
  OBimageVaSet(m_record, IoNpixelSpacingColumn, x, IoNpixelSpacingRow, y, 0);
  seriesOB *series = m_record->series;
  // The series record is optional; the same pair goes there under the series' own field names.
  if (series) OBseriesVaSet(series, IoNpixelSizeX, x, IoNpixelSizeY, y, 0);
  // Every frame of the series forgets its sizes, and every view showing one
  // of them hears code 6: the frames of this image list, and those of every
  // measurement drawn on an image of the series.
  std::set<CMMframe *> frames;
  if (m_frame && m_frame->GetOwner())
    for (POSITION p = m_frame->GetOwner()->GetHeadPosition(); p;)
      frames.insert(static_cast<CMMframe *>(m_frame->GetOwner()->GetNext(p)));
  // Sets, so that a frame or manager reached through several measurements is handled once.
  std::set<CGRmanager *> managers;
  if (m_manager) managers.insert(m_manager);
  for (int i = 0; CMMmeasureObserver *o = GetLive(i); ++i) {
    CMMframe *frame = o->GetFrame();
    if (!frame) continue;
    imageOB *record = MMframeRecord(frame);
    // A measurement belongs if its frame is already collected, it shows the same image record, or
    // its record lies in the same series.
    const bool same =
        frames.count(frame) || record == m_record || (series && record && record->series == series);
    if (!same) continue;
    frames.insert(frame);
    if (o->GetManager()) managers.insert(o->GetManager());
  }
  for (CMMframe *frame : frames)
    if (frame) frame->ResetSpacing();
  // Runs after the records are written and all collected frames are reset, so that shapes
  // recomputing now do not pick up the old sizes.
  for (CGRmanager *manager : managers) manager->NotifyAllShapes(GReventCalibration);
  return TRUE;
}

// --- the dialog ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMMcalibrationDlg, CQyUIFloatingDialogBox)
ON_COMMAND(IDC_MM_CAL_APPLY, &CMMcalibrationDlg::OnApply)
ON_CONTROL(EN_UPDATE, IDC_MM_CAL_LENGTH, &CMMcalibrationDlg::OnLengthUpdate)
END_MESSAGE_MAP()

CMMcalibrationDlg::~CMMcalibrationDlg() {
  if (shared().dialog == this) shared().dialog = nullptr;
}

BOOL CMMcalibrationDlg::OnInitDialog() {
  // The base call fills the edit field, which raises EN_UPDATE; the flag keeps OnLengthUpdate from
  // taking that for typing.
  m_updating = true;
  CQyUIFloatingDialogBox::OnInitDialog();
  m_updating = false;
  enableControls(m_bound != nullptr);
  return TRUE;
}

void CMMcalibrationDlg::DoDataExchange(CDataExchange *pDX) {
  CQyUIFloatingDialogBox::DoDataExchange(pDX);
  // Rewriting an unchanged text would put the caret back to its start.
  CString shown;
  GetDlgItemText(IDC_MM_CAL_LENGTH, shown);
  if (pDX->m_bSaveAndValidate || shown != m_length) DDX_Text(pDX, IDC_MM_CAL_LENGTH, m_length);
  // The sizes go only from the members to the screen and are never read back.
  if (!pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, IDC_MM_CAL_SIZE_X, m_sizeX);
    DDX_Text(pDX, IDC_MM_CAL_SIZE_Y, m_sizeY);
  }
}

// Apply needs more than a bound line: the sizes shown must also form a valid pair, so callers
// update m_sizeX and m_sizeY first.
void CMMcalibrationDlg::enableControls(BOOL on) {
  if (!GetSafeHwnd()) return;
  for (int id : {IDC_MM_CAL_LENGTH, IDC_MM_CAL_SIZE_X, IDC_MM_CAL_SIZE_Y})
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, on);
  if (HWND apply = ::GetDlgItem(m_hWnd, IDC_MM_CAL_APPLY))
    ::EnableWindow(apply, on && MMisValidSpacing(m_sizeX, m_sizeY));
  EnableWindow(on);
}

void CMMcalibrationDlg::updateControls() {
  if (!GetSafeHwnd()) return;
  // OnLengthUpdate calls this with the flag already set, so the former value is restored and not
  // simply cleared.
  const bool was = m_updating;
  m_updating = true;
  UpdateData(FALSE);
  m_updating = was;
  enableControls(m_bound != nullptr);
}

// Does not recompute: the sizes shown are still those of the former line until Recompute runs.
void CMMcalibrationDlg::Bind(CMMmeasureCalibration *object) {
  m_bound = object;
  enableControls(object != nullptr);
}

void CMMcalibrationDlg::Recompute(BOOL relabel) {
  const double length = MMreadLengthText(static_cast<const char *>(m_length));
  if (m_bound) m_bound->ComputeCalibration(length, m_sizeX, m_sizeY, relabel);
  updateControls();
}

void CMMcalibrationDlg::OnApply() {
  // What gets written is the bound line's own m_size, not the dialog's size members.
  if (m_bound) m_bound->ApplyCalibration();
}

// Cleans the text before using it: "12a.5" becomes "12.5" and "1234567890" becomes the capped
// text, each with a beep. The flag stays set throughout because rewriting the field raises
// EN_UPDATE again.
void CMMcalibrationDlg::OnLengthUpdate() {
  if (m_updating) return;
  m_updating = true;
  CString typed;
  GetDlgItemText(IDC_MM_CAL_LENGTH, typed);
  std::string text = static_cast<const char *>(typed);
  bool changed = MMfilterLengthText(text);
  if (!text.empty() && MMreadLengthText(text) > kMMmaxCalibrationLength) {
    text = kMMcappedLengthText;
    changed = true;
  }
  // Stored even when nothing was removed, so that DoDataExchange finds the field equal to m_length
  // and leaves the caret alone.
  m_length = text.c_str();
  if (changed) {
    MessageBeep(kSimpleBeep);
    UpdateData(FALSE);
    // The caret after the text, where typing goes on.
    if (HWND edit = ::GetDlgItem(m_hWnd, IDC_MM_CAL_LENGTH))
      ::SendMessageA(edit, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
  }
  const double length = MMreadLengthText(text);
  if (m_bound) m_bound->ComputeCalibration(length, m_sizeX, m_sizeY, TRUE);
  updateControls();
  m_updating = false;
}
