/*
 * Reads stored pixels under annotation shapes and shows them in modality units, as a 3 x 3 window
 * around a point or as statistics of a closed region. A point's move, geometry or calibration
 * event leads to refresh, which computes the cells and passes them to the dialog and the centre
 * value to the label. The point measurements share one dialog through shared(): attaching counts
 * up, and the destructor that brings the count to zero takes the dialog away. An area measurement
 * keeps its last text, so that a drag only moves the label and the pixels are read again when the
 * drag ends.
 */
#include "viewer/interact/MMpixelInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dicom/BAorientation.h"
#include "gp/GPobject.h"
#include "graphics/GRmanager.h"
#include "graphics/GRtext.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMirc.h"

namespace {

// The header's nine cells and centre cell 4, and the offset of -1 in ComputePixelValues, all rest
// on a side of 3, so this cannot change alone.
constexpr int kWindowSide = 3;
// MessageBeep's plain beep.
constexpr UINT kSimpleBeep = 0xFFFFFFFFu;

// Dialog layout in pixels: cell widths, heights and gaps.
constexpr int kGreyCellWidth = 48;
constexpr int kColourCellWidth = 84;
constexpr int kCellHeight = 20;
constexpr int kCellGap = 3;
// Rows start at 3, 26 and 49. The last one ends at 69, the mean row runs from 75 to 95, and the
// grey height of 98 leaves one gap below it. The colour height of 74 ends above the mean row,
// which keeps the mean out of view.
constexpr int kRowStep = kCellHeight + kCellGap;
constexpr int kGreyDialogHeight = 98;
constexpr int kColourDialogHeight = 74;
constexpr int kMeanRowY = 75;

// One dialog for every point measurement, and where its frame stood last.
struct PointShared {
  // Measurements that went through Attach and are not yet destroyed.
  int attached = 0;
  // Owned here. The dialog's destructor also clears this pointer, so it does not outlive the
  // object.
  CMMpixelInfoDlg *dialog = nullptr;
  MMdialogPlace place;
};

PointShared &shared() {
  static PointShared s;
  return s;
}

// The dialog with its window, made at the remembered place or at the
// top-left corner of the main window's client area; again after its
// window was closed.
CMMpixelInfoDlg *ensureDialog() {
  PointShared &s = shared();
  if (MMdialogAlive(s.dialog)) return s.dialog;
  // The object can outlive its window, so the old one is deleted before a new one is made; on the
  // first call this deletes null, which does nothing.
  delete s.dialog;
  s.dialog = nullptr;
  HWND main = MMmeasureMainWindow();
  const POINT at = s.place.OpenAt();
  auto *dialog = new CMMpixelInfoDlg;
  if (!dialog->CreateFloating(IDD_MM_PIXEL_INFO, main ? CWnd::FromHandle(main) : nullptr,
                              CPoint(at.x, at.y), WS_SYSMENU, 0)) {
    // The shared pointer is still null here, so the next call tries again. Callers must accept a
    // null dialog.
    delete dialog;
    return nullptr;
  }
  dialog->Clear();
  dialog->ShowWindow(SW_SHOWNOACTIVATE);
  s.dialog = dialog;
  return dialog;
}

void showDialogIfHidden() {
  CMMpixelInfoDlg *dialog = ensureDialog();
  if (dialog && !::IsWindowVisible(MMdialogOuterWindow(dialog)))
    dialog->ShowWindow(SW_SHOWNOACTIVATE);
}

// The last point went: its place is remembered, the dialog goes.
void destroyDialog() {
  PointShared &s = shared();
  CMMpixelInfoDlg *dialog = s.dialog;
  // Cleared first, so that code running while the window goes down does not find the dying dialog
  // through shared().
  s.dialog = nullptr;
  if (!dialog) return;
  // Must come before DestroyWindow, because the place is read from a frame that still stands.
  s.place.Remember(dialog);
  if (MMdialogAlive(dialog)) dialog->DestroyWindow();
  delete dialog;
}

bool knownType(char type) {
  // strchr also finds the terminating zero of its string, so without the test a type of 0 would
  // pass as known.
  return type == kMMpackedColourType || (type != 0 && std::strchr("CcSsIilfd", type) != nullptr);
}

// The stored value at index of a pixel object of that element type;
// false for a type without single values.
bool storedValue(const void *data, char type, int64_t index, double &v) {
  // The index counts elements, not bytes, and is not checked against the data; the caller keeps it
  // in range. Both 'i' and 'l' are read as 32 bits, whatever the size of long. For other types v
  // is left untouched.
  switch (type) {
    case 'C':
      v = static_cast<const uint8_t *>(data)[index];
      return true;
    case 'c':
      v = static_cast<const int8_t *>(data)[index];
      return true;
    case 'S':
      v = static_cast<const uint16_t *>(data)[index];
      return true;
    case 's':
      v = static_cast<const int16_t *>(data)[index];
      return true;
    case 'I':
      v = static_cast<const uint32_t *>(data)[index];
      return true;
    case 'i':
    case 'l':
      v = static_cast<const int32_t *>(data)[index];
      return true;
    case 'f':
      v = static_cast<const float *>(data)[index];
      return true;
    case 'd':
      v = static_cast<const double *>(data)[index];
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MMstoredPixelValue(const void *data, char type, int64_t index, double &v) {
  return storedValue(data, type, index, v);
}

// --- point measurement ----------------------------------------------------------------

CMMmeasurePoint::~CMMmeasurePoint() {
  // A measurement that was never attached was not counted, so it must not lower the count or take
  // the dialog from the others.
  if (!m_counted) return;
  m_counted = false;
  if (--shared().attached == 0) destroyDialog();
}

int CMMmeasurePoint::GetAttachedCount() { return shared().attached; }
CMMpixelInfoDlg *CMMmeasurePoint::GetDialog() { return shared().dialog; }

// An open dialog is not moved, and its place is remembered anew when the last point goes.
void CMMmeasurePoint::ForgetDialogPlace() { shared().place = MMdialogPlace(); }

bool CMMmeasurePoint::GetRememberedPosition(POINT &at) {
  at = shared().place.position;
  return shared().place.remembered;
}

void CMMmeasurePoint::Attach(CGRcore *shape) {
  CMMmeasureObserver::Attach(shape);
  if (makeLabelAtAnchor()) m_label->SetTextSize(kMMfollowerTextPoints);
  // A second Attach of the same measurement must not count again, since the destructor subtracts
  // only once.
  if (!m_counted) {
    m_counted = true;
    ++shared().attached;
  }
  ensureDialog();
}

void CMMmeasurePoint::ShapeEvent(CGRcore *shape, int code) {
  CMMmeasureObserver::ShapeEvent(shape, code);
  // The label carries this same observer, so its events arrive here too; only those of the
  // measured shape matter.
  if (shape != m_shape) return;
  switch (code) {
    case GReventMoved:
    case GReventGeometry:
    case GReventCalibration:
      refresh();
      break;
    case GReventSelected:
    case GReventReselected:
      showDialogIfHidden();
      break;
  }
}

void CMMmeasurePoint::refresh() {
  GRpoint anchor{0, 0};
  // Without an anchor both the dialog and the label stay as they are.
  if (!m_shape || !m_shape->GetLabelAnchor(anchor)) return;
  MMpixelValues v;
  const bool read = ComputePixelValues(v);
  CMMpixelInfoDlg *dialog = ensureDialog();
  if (!read) {
    // Only the dialog is cleared; the label keeps its last text and position.
    if (dialog) dialog->Clear();
    return;
  }
  if (dialog)
    dialog->Update(v.cells, v.mean, int32_t(anchor.x), int32_t(anchor.y), v.lutOption, v.colour);
  std::string unit;
  bool noUnit = true;
  MMgetLutOptionUnit(v.lutOption, unit, noUnit);
  const std::string &centre = v.cells[kMMpixelCentreCell];
  // A centre of "37" with the unit "HU" gives "37 (HU)", and without a unit just "37". The label
  // is set even when no dialog could be made.
  SetLabel((noUnit ? centre : centre + " (" + unit + ")").c_str(), anchor);
}

bool CMMmeasurePoint::ComputePixelValues(MMpixelValues &v) {
  // The results are reset before the first test, so each early return leaves "---" in the cells
  // and no values of an earlier call.
  for (std::string &cell : v.cells) cell = kMMnoValue;
  v.mean = 0;
  v.colour = 0;
  v.lutOption = m_display ? m_display->GetLutOption() : 0;
  if (!m_shape || m_shape->GetPointCount() != 1 || !m_display || !m_display->GetFrame() ||
      !m_frame || !m_manager)
    return false;
  GRviewKey key;
  key.Set(m_display);
  if (!m_manager->GetFrame(key)) return false;
  CImageOrientation orientation;
  orientation.Set(m_manager->GetActiveOrientation());
  double a = 1, b = 0;
  if (!MMreadRescale(m_frame, v.lutOption, a, b)) return false;
  // Once the pixel image is obtained, both ways out below must give it back with FreePixelImage.
  // The tests that need no pixels therefore come first.
  GPobject *pixels = m_frame->GetPixelImage();
  if (!pixels) return false;
  const char type = GPgetElementType(pixels);
  const void *data = GPgetData(pixels);
  // The window stays inside the pixel object itself.
  const int64_t w = GPgetWidth(pixels), h = GPgetHeight(pixels);
  GRpoint p{0, 0};
  int imageWidth = 0, imageHeight = 0;
  m_shape->GetPoint(0, p, imageWidth, imageHeight);
  // Cells outside the pixels stay "---", whatever the shape's image size.
  constexpr double kFarthest = 1e9;
  // Converting a NaN or a huge double to an integer is undefined, so the range is tested before
  // the casts below. The limit only has to lie far beyond real image sizes.
  const bool usable = std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < kFarthest &&
                      std::fabs(p.y) < kFarthest;
  if (!data || !usable || !knownType(type)) {
    m_frame->FreePixelImage();
    return false;
  }
  // The casts cut the fraction off, so a point at 12.7 belongs to pixel 12.
  const int64_t x = int64_t(p.x), y = int64_t(p.y);
  double sum = 0;
  int count = 0, colours = 0;
  for (int c = 0; c < kWindowSide; ++c) {
    // c runs over 0, 1, 2 and gives x - 1, x, x + 1. For a point on pixel (0, 0) column -1 and row
    // -1 are skipped, so at most four cells are filled and the mean is taken over those alone.
    const int64_t column = x + c - 1;
    if (column < 0 || column >= w) continue;
    for (int r = 0; r < kWindowSide; ++r) {
      const int64_t row = y + r - 1;
      if (row < 0 || row >= h) continue;
      CImagePoint cell{c, r};
      // The pixel is read in image order, but its cell is placed as the view shows it, by mapping
      // the position inside the 3 x 3 window. The centre (1, 1) keeps its place under turns and
      // mirrorings and lands in cell 1 + 3 * 1 = 4, the one the label uses. The mean does not
      // depend on the mapping.
      orientation.MapPoint(cell, kWindowSide, kWindowSide, true);
      std::string &text = v.cells[cell.x + kWindowSide * cell.y];
      // Rows lie one after another without padding. The 64-bit operands keep the product from
      // overflowing on large images.
      const int64_t index = row * w + column;
      if (type == kMMpackedColourType) {
        const uint32_t rgb = static_cast<const uint32_t *>(data)[index];
        const int red = int(rgb >> 16 & 0xFF), green = int(rgb >> 8 & 0xFF), blue = int(rgb & 0xFF);
        // Equal components are a grey pixel: 0x808080 becomes "128" and counts towards the mean.
        // Packed values are shown as stored, without slope and intercept.
        if (red == green && green == blue) {
          text = std::to_string(red);
          sum += red;
          ++count;
        } else {
          char triple[48];
          std::snprintf(triple, sizeof triple, "(%d,%d,%d)", red, green, blue);
          text = triple;
          ++colours;
        }
        continue;
      }
      double stored = 0;
      storedValue(data, type, index, stored);
      // With slope 1 and intercept -1024 a stored 1064 becomes 40. The mean adds up these
      // unrounded values, not the cell texts.
      const double value = stored * a + b;
      text = MMformatModalityValue(value);
      sum += value;
      ++count;
    }
  }
  // A single colour triple drops the mean for the whole window, as the colour layout has no row
  // for it.
  if (colours) {
    v.colour = 1;
    v.mean = 0;
  } else {
    // A point whose whole window lies outside the pixels has a count of 0; it gets the mean 0 and
    // still returns true, with "---" in the cells.
    v.mean = count ? sum / count : 0;
  }
  m_frame->FreePixelImage();
  return true;
}

// --- the dialog ---------------------------------------------------------------------

CMMpixelInfoDlg::~CMMpixelInfoDlg() {
  if (shared().dialog == this) shared().dialog = nullptr;
}

BOOL CMMpixelInfoDlg::OnInitDialog() {
  CQyUIFloatingDialogBox::OnInitDialog();
  // This sets only the members; the controls get the texts at the next UpdateData(FALSE), which
  // ensureDialog brings about through Clear.
  for (CString &cell : m_cells) cell = kMMnoValue;
  m_colour = 0;
  Relayout(false);
  return TRUE;
}

void CMMpixelInfoDlg::DoDataExchange(CDataExchange *pDX) {
  CQyUIFloatingDialogBox::DoDataExchange(pDX);
  for (int i = 0; i < kMMpixelCells; ++i) DDX_Text(pDX, IDC_MM_PIXEL_CELL0 + 2 * i, m_cells[i]);
  // The mean rounded as the cells are: as a plain double the field would
  // get fifteen digits and clip them. The field is only ever written.
  if (!pDX->m_bSaveAndValidate) {
    CString mean = MMformatModalityValue(m_mean).c_str();
    DDX_Text(pDX, IDC_MM_PIXEL_MEAN, mean);
  }
}

void CMMpixelInfoDlg::Relayout(bool colour) {
  m_colour = colour ? 1 : 0;
  if (!GetSafeHwnd()) return;
  const int a = colour ? kColourCellWidth : kGreyCellWidth;
  // Three cells and four gaps: 3 * 48 + 12 = 156 pixels wide for grey, 3 * 84 + 12 = 264 for
  // colour.
  SetWindowPos(nullptr, 0, 0, kWindowSide * a + 4 * kCellGap,
               colour ? kColourDialogHeight : kGreyDialogHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Cell 5 is column 2 of row 1, so in the grey layout it stands at x = 3 + 2 * 51 = 105 and y = 3
  // + 23 = 26.
  for (int i = 0; i < kMMpixelCells; ++i) {
    const int column = i % kWindowSide, row = i / kWindowSide;
    if (HWND cell = ::GetDlgItem(m_hWnd, IDC_MM_PIXEL_CELL0 + 2 * i))
      ::MoveWindow(cell, kCellGap + column * (a + kCellGap), kCellGap + row * kRowStep, a,
                   kCellHeight, TRUE);
  }
  // The caption lines up with the middle column and the mean with the right one: 54 and 105 in the
  // grey layout.
  if (HWND caption = ::GetDlgItem(m_hWnd, IDC_MM_PIXEL_MEAN_CAPTION))
    ::MoveWindow(caption, a + 2 * kCellGap, kMeanRowY, a, kCellHeight, TRUE);
  if (HWND mean = ::GetDlgItem(m_hWnd, IDC_MM_PIXEL_MEAN))
    ::MoveWindow(mean, 2 * a + 3 * kCellGap, kMeanRowY, a, kCellHeight, TRUE);
  FitFrame();
}

void CMMpixelInfoDlg::Update(const std::string cells[kMMpixelCells], double mean, int32_t x,
                             int32_t y, int32_t lutOption, int32_t colour) {
  if ((colour == 0 || colour == 1) && colour != m_colour) Relayout(colour == 1);
  for (int i = 0; i < kMMpixelCells; ++i) m_cells[i] = cells[i].c_str();
  m_mean = mean;
  // Without a window the values only wait in the members.
  if (GetSafeHwnd()) UpdateData(FALSE);
  CString name;
  name.LoadString(IDS_MM_PIXEL_INFO_TITLE);
  std::string unit;
  bool noUnit = true;
  MMgetLutOptionUnit(lutOption, unit, noUnit);
  std::string title = static_cast<const char *>(name);
  if (!noUnit) title += " (" + unit + ")";
  // For the unit "HU" and the point (12, 34) the name is followed by " (HU) (12,34)".
  title += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  SetTitle(title.c_str());
  traceFields(title);
}

// With QY_MEASURE_TRACE set, the fields as they stand go to standard error:
// "qyvu-pixels: mean TEXT width TEXT_PIXELS field FIELD_PIXELS cells C0 ..
// C8 title TITLE" (a driver from outside reads what the dialog shows, and
// whether the mean fits its field).
void CMMpixelInfoDlg::traceFields(const std::string &title) {
  // Read once per process, so setting the variable later has no effect.
  static const bool trace = std::getenv("QY_MEASURE_TRACE") != nullptr;
  if (!trace || !GetSafeHwnd()) return;
  CString mean;
  // The texts come back from the controls, not from the members, so the trace tells what is really
  // on display.
  GetDlgItemText(IDC_MM_PIXEL_MEAN, mean);
  SIZE extent{0, 0};
  RECT field{0, 0, 0, 0};
  if (HWND control = ::GetDlgItem(m_hWnd, IDC_MM_PIXEL_MEAN)) {
    ::GetClientRect(control, &field);
    if (HDC dc = ::GetDC(control)) {
      // The width must be measured in the control's own font, as a fresh device context has
      // another one selected. The old font goes back in before the context is released.
      HGDIOBJ old =
          ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(control, WM_GETFONT, 0, 0)));
      ::GetTextExtentPoint32A(dc, mean, mean.GetLength(), &extent);
      ::SelectObject(dc, old);
      ::ReleaseDC(control, dc);
    }
  }
  // An empty text is written as "-", so that a reader splitting the line at blanks still finds
  // each field in its place.
  std::fprintf(stderr, "qyvu-pixels: mean %s width %d field %d cells",
               mean.IsEmpty() ? "-" : static_cast<const char *>(mean), int(extent.cx),
               int(field.right - field.left));
  for (int i = 0; i < kMMpixelCells; ++i) {
    CString cell;
    GetDlgItemText(IDC_MM_PIXEL_CELL0 + 2 * i, cell);
    std::fprintf(stderr, " %s", cell.IsEmpty() ? "-" : static_cast<const char *>(cell));
  }
  std::fprintf(stderr, " title %s\n", title.c_str());
  std::fflush(stderr);
}

void CMMpixelInfoDlg::Clear() {
  std::string cells[kMMpixelCells];
  for (std::string &cell : cells) cell = kMMnoValue;
  // The title then names the point (0,0) and the unit of LUT option 0.
  Update(cells, 0, 0, 0, 0, -1);
}

// --- area measurement -----------------------------------------------------------------

void CMMmeasureArea::Attach(CGRcore *shape) {
  CMMmeasureObserver::Attach(shape);
  makeLabelAtAnchor();
}

void CMMmeasureArea::ShapeEvent(CGRcore *shape, int code) {
  CMMmeasureObserver::ShapeEvent(shape, code);
  if (shape != m_shape) return;
  // Moved and geometry events can come in quick succession during a drag, so they reuse the stored
  // text. The region's pixels are read only at the end of a move or resize, or on calibration.
  switch (code) {
    case GReventMoved:
    case GReventGeometry:
      moveLabel();
      break;
    case GReventCalibration:
      // Must come before the statistics, which take the pixel area from the reloaded pixel size.
      reloadFrameValues();
      ComputeStatisticsText();
      break;
    case GReventMoveEnded:
    case GReventResizeEnded:
      ComputeStatisticsText();
      break;
  }
}

void CMMmeasureArea::moveLabel() {
  GRpoint anchor{0, 0};
  if (m_shape && m_shape->GetLabelAnchor(anchor)) SetLabel(m_text.c_str(), anchor);
}

void CMMmeasureArea::ComputeStatisticsText() {
  if (!m_frame || !m_shape) return;
  MMstatisticsValues values;
  values.lutOption = m_display ? m_display->GetLutOption() : 0;
  values.calibrated = m_size.calibrated != 0;
  // A pixel size of 0.5 by 0.5 gives 0.25 per pixel. Uncalibrated sizes are 1 and 1, so the area
  // is then a count of pixels.
  values.pixelArea = double(m_size.x) * double(m_size.y);
  double a = 1, b = 0;
  // When the rescale values or the pixels cannot be had, the text is still formatted, from values
  // whose valid flag was not set here.
  if (MMreadRescale(m_frame, values.lutOption, a, b)) {
    values.slope = a;
    values.intercept = b;
    if (GPobject *pixels = m_frame->GetPixelImage()) {
      values.valid = MMcomputeRegionStatistics(m_shape, pixels, a, b, &values.stats) != 0;
      m_frame->FreePixelImage();
    }
  }
  m_text = MMformatStatisticsText(values);
  moveLabel();
}

namespace {

// The one selected shape without observer whose region is not empty; null.
CGRcore *areaShape(CGRmanager *manager) {
  CObList selected;
  if (manager) manager->GetSelectedShapes(selected);
  CGRcore *shape = selected.GetCount() == 1 ? static_cast<CGRcore *>(selected.GetHead()) : nullptr;
  CRgn region;
  BOOL hasArea = FALSE;
  // A shape with an observer is refused, which also keeps out the labels, since they carry the
  // observer of their measurement.
  if (!shape || shape->GetObserver() || !shape->GetRegion(region, hasArea) || !hasArea)
    return nullptr;
  return shape;
}

}  // namespace

bool MMcanStartAreaMeasurement(CGRmanager *manager) { return areaShape(manager) != nullptr; }

bool MMstartAreaMeasurement(CGRmanager *manager, CIrc *display, CWnd *view) {
  CGRcore *shape = areaShape(manager);
  // A null manager yields no shape, so it ends here and may be used freely below.
  if (!shape || !display) {
    MessageBeep(kSimpleBeep);
    return false;
  }
  manager->SetSelectionSingleImage(TRUE);
  // Not deleted here: the observer belongs to the shape from SetObserver on and deletes itself
  // when the shape goes.
  auto *area = new CMMmeasureArea(display);
  area->Attach(shape);
  shape->SetObserver(area);
  // Attach computes nothing, so these two events do the first work: the first places the label,
  // the second reads the pixels and fills in the text. They reach the measurement only after
  // SetObserver.
  shape->Notify(GReventMoved);
  shape->Notify(GReventMoveEnded);
  shape->RedrawOtherTwins(nullptr);
  if (view && view->GetSafeHwnd()) view->Invalidate(FALSE);
  return true;
}
