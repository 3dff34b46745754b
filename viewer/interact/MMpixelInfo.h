// Measurements that read pixel values: the values of the 3 x 3 pixels
// around a point (kind 1), shown in one floating dialog for the whole
// program and, for the centre, on the point's label; and the statistics of
// the pixels inside a closed shape (kind 10) on its label. Values are the
// stored pixels in modality units, read from the frame of the shape's view
// key at every computation. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/QyUIfloatingDialog.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/interact/MMregionStats.h"

constexpr int kMMpixelCells = 9;
// The centre cell of the 3 x 3 window.
constexpr int kMMpixelCentreCell = 4;

// Values of the 3 x 3 window: cells column + 3 row as displayed, "---"
// outside the pixels.
struct MMpixelValues {
  std::string cells[kMMpixelCells];
  double mean = 0;
  int32_t colour = 0;  // 1 when a cell holds a colour triple
  int32_t lutOption = 0;
};

// The stored value at index of pixel data of that element type; false
// for a type without single values (packed colour, unknown).
bool MMstoredPixelValue(const void *data, char type, int64_t index, double &v);

class CMMpixelInfoDlg;

class CMMmeasurePoint : public CMMmeasureObserver {
 public:
  using CMMmeasureObserver::CMMmeasureObserver;
  ~CMMmeasurePoint() override;

  // As the base, then a 9-point label and the shared dialog.
  void Attach(CGRcore *shape) override;
  void ShapeEvent(CGRcore *shape, int code) override;
  int MeasureKind() override { return MM_MEASURE_POINT; }

  // The window's values; false (values all "---") when they cannot be read.
  bool ComputePixelValues(MMpixelValues &values);

  // Point measurements attached now, and the shared dialog (null without).
  static int GetAttachedCount();
  static CMMpixelInfoDlg *GetDialog();
  // Where the dialog's frame stood when the last one went; false before.
  static bool GetRememberedPosition(POINT &at);
  // The next dialog opens at the main window's corner again, as in a new
  // session.
  static void ForgetDialogPlace();

 private:
  void refresh();
  bool m_counted = false;
};

class CMMpixelInfoDlg : public CQyUIFloatingDialogBox {
 public:
  CMMpixelInfoDlg() = default;
  ~CMMpixelInfoDlg() override;

  // Shows values for the point (x, y); colour -1 keeps the layout.
  void Update(const std::string cells[kMMpixelCells], double mean, int32_t x, int32_t y,
              int32_t lutOption, int32_t colour);
  // Every cell "---", the mean 0, the layout kept.
  void Clear();
  // Cells wide enough for colour triples (no mean row) or grey values.
  void Relayout(bool colour);
  bool IsColourLayout() const { return m_colour != 0; }

  CString m_cells[kMMpixelCells];
  double m_mean = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

 private:
  void traceFields(const std::string &title);
  int32_t m_colour = 0;
};

// Statistics of the pixels inside a closed shape (kind 10).
class CMMmeasureArea : public CMMmeasureObserver {
 public:
  using CMMmeasureObserver::CMMmeasureObserver;

  void Attach(CGRcore *shape) override;
  void ShapeEvent(CGRcore *shape, int code) override;
  int MeasureKind() override { return MM_MEASURE_AREA; }

  // The label text from the frame's pixels now; unchanged without a frame.
  void ComputeStatisticsText();
  const std::string &GetText() const { return m_text; }

 private:
  void moveLabel();
  std::string m_text;
};

// The view's area command over its manager: the single selected shape
// without observer and with a non-empty region gets an area measurement
// for display; otherwise a beep and false.
bool MMstartAreaMeasurement(CGRmanager *manager, CIrc *display, CWnd *view);
// Whether the manager's selection is one shape the area command takes.
bool MMcanStartAreaMeasurement(CGRmanager *manager);
