// Calibration by a known length: a line measurement whose pixel sizes come
// from the length typed into one floating dialog shared by every calibration
// line, and which writes them into the image's and the series' records (in
// memory) on apply, after which every measurement of the series recomputes.
// UI thread only.
#pragma once

#include <string>

#include "ui/QyUIfloatingDialog.h"
#include "viewer/interact/MMmeasure.h"

struct imageOB;
class CMMcalibrationDlg;

// Longest length the dialog takes, and its text once capped.
constexpr double kMMmaxCalibrationLength = 999999999;
constexpr char kMMcappedLengthText[] = "999999999.000000";

// Keeps the digits and every '.' of text; true when anything was removed.
bool MMfilterLengthText(std::string &text);
// The number of a filtered text, read up to its second '.' whatever the
// locale: 0 when empty or unreadable, infinity beyond the double range.
double MMreadLengthText(const std::string &text);
// The OB image record of a frame read from an image node; null otherwise.
imageOB *MMframeRecord(CMMframe *frame);
// Calibration objects attached to the manager's shapes (each counted once).
int MMcountCalibrations(CGRmanager *manager);

class CMMmeasureCalibration : public CMMmeasureLine {
 public:
  // record: the image the command was started on; the frame of the drawn
  // line gives its own record when it has one. A reference is held.
  CMMmeasureCalibration(CIrc *display, imageOB *record);
  ~CMMmeasureCalibration() override;

  void Attach(CGRcore *shape) override;
  void ShapeEvent(CGRcore *shape, int code) override;
  int MeasureKind() override { return MM_MEASURE_CALIBRATION; }
  void SetImage(CIrc *display) override;

  // The sizes that give the line the length; x = y = 0 (sizes kept) for a
  // line of no extent. Nothing unless the shape has exactly 2 points.
  void ComputeCalibration(double length, double &x, double &y, BOOL relabel);
  // Writes a valid pair of sizes into the records and lets every
  // measurement of the series recompute; FALSE (nothing written) otherwise.
  BOOL ApplyCalibration();
  void UpdateLabel();
  imageOB *GetRecord() const { return m_record; }

  // Calibration objects attached now, program-wide.
  static int GetAttachedCount();
  // The shared dialog, or null.
  static CMMcalibrationDlg *GetDialog();
  // The next dialog opens at the main window's corner again, as in a new
  // session.
  static void ForgetDialogPlace();

 protected:
  void relabel() override { UpdateLabel(); }

 private:
  void holdRecord(imageOB *record);
  imageOB *m_record = nullptr;
  bool m_counted = false;
};

class CMMcalibrationDlg : public CQyUIFloatingDialogBox {
 public:
  CMMcalibrationDlg() = default;
  ~CMMcalibrationDlg() override;

  // The calibration the dialog works on (null: controls disabled).
  void Bind(CMMmeasureCalibration *object);
  // The sizes again from the length text.
  void Recompute(BOOL relabel);
  CMMmeasureCalibration *GetBound() const { return m_bound; }

  CString m_length;
  CMMmeasureCalibration *m_bound = nullptr;
  double m_sizeX = 0;
  double m_sizeY = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;
  afx_msg void OnApply();
  afx_msg void OnLengthUpdate();
  DECLARE_MESSAGE_MAP()

 private:
  void updateControls();
  void enableControls(BOOL on);
  bool m_updating = false;
};
