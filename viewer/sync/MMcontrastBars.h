// The contrast bars of the main frame: the window/level bar (presets,
// centre, width, minimum, maximum) and the LUT-correction bar (correction
// configuration, coefficient and centre sliders, steps, clip/wrap, a curve
// window with two draggable window markers and an optional histogram, and
// a preview strip). Neither owns a view's state: at idle time each runs its
// update-only record through the active view and answers with
// "WM_MMVIEWSETINFO" or view commands.
//
// Ownership: a bar holds one reference on the state, correction and frame
// it shows until it detaches or takes others; combo item data points only
// at objects the bar holds. UI thread only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxwin.h"
#include "ui/QyUIDialogBar.h"
#include "ui/QyUIHoverButton.h"
#include "ui/QyUIdibSection.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMwlPresets.h"

class CMMframe;
class CMMwindowLevel;

// The number typed into a window/level field: a plain number, or a
// percentage of span above base when its only "%" is its last character.
// Text that is no number reads 0, and so does a result that is not finite.
double MMparseWLField(const char *text, double base, double span);

// With QY_BAR_TRACE set, the contrast bars write what they show to standard
// error whenever it changed (a driver from outside reads them; see the
// menus' QY_MENU_TRACE): MMbarTraceOn says whether, MMbarTrace writes line
// unless it equals last.
bool MMbarTraceOn();
void MMbarTrace(std::string &last, const std::string &line);

class CMMwindowLevelBar : public CQyUIDialogBar {
  DECLARE_DYNAMIC(CMMwindowLevelBar)
 public:
  CMMwindowLevelBar();
  ~CMMwindowLevelBar() override;

  void DoDataExchange(CDataExchange *pDX) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
  void OnInitDialogBar() override;
  BOOL PreTranslateMessage(MSG *pMsg) override;

  // The user drags the window in a view: the bar's state takes both.
  void SetFromImage(float width, float center);

  virtual void SetButtonIcons();
  virtual void ShowValues();
  virtual void Apply();
  virtual void FillPresets();
  virtual void SelectMatchingPreset();

  // The view's window goes (null: whatever the bar shows): the bar lets go
  // of its view, state and frame now rather than at the next idle pass.
  void LetGoOfView(HWND view);

  CMMwindowLevel *GetState() const { return m_state; }
  CMMwindowLevel *GetPending() const { return m_pending; }
  HWND GetViewWindow() const { return m_viewWnd; }

 protected:
  afx_msg void OnApply();
  afx_msg void OnSeparate();
  afx_msg void OnCenterChanged();
  afx_msg void OnWidthChanged();
  afx_msg void OnMinChanged();
  afx_msg void OnMaxChanged();
  afx_msg void OnPresetChosen();
  DECLARE_MESSAGE_MAP()

 private:
  enum Field { kCenter, kWidth, kMin, kMax };
  void fieldChanged(Field field);
  void detach();
  // Drops the combo's items and the copies they point at.
  void clearPresets();
  void addPreset(CMMwindowLevel *preset, const std::string &text);
  // Writes the four fields from source (the state or the pending copy).
  void showFields(const CMMwindowLevel *source, bool minMax, bool centerWidth);
  // Tells the view the state changed: full range as command 38003.
  void tellView();
  // A closed view's window handle may have been given to another window.
  bool viewAlive() const {
    return m_viewWnd && ::IsWindow(m_viewWnd) && CWnd::FromHandlePermanent(m_viewWnd) == m_view;
  }

  CComboBoxEx m_presetsCombo;
  CImageList m_presetImages;
  CQyUIHoverButton m_apply;
  CQyUIHoverButton m_fullRange;
  CQyUIHoverButton m_separateButton;
  CQyUIHoverButton m_spare[3];

  // The view answering, and its window to tell it from a closed one.
  CWnd *m_view = nullptr;
  HWND m_viewWnd = nullptr;
  BOOL m_separate = FALSE;
  bool m_programmatic = false;
  bool m_inEdit = false;
  CMMwindowLevel *m_state = nullptr;
  CMMwindowLevel *m_pending = nullptr;
  CMMwlPresetList m_presets;
  CMMframe *m_frame = nullptr;
  // The combo's presets, one reference each.
  std::vector<CMMwindowLevel *> m_items;
  std::string m_traced;
  void traceFields();
};

// Resamples n histogram counts to w columns (w + 2 accumulators; columns
// w and w + 1 exist for the interpolation's reach). Fewer columns than
// counts: every count is split between its two nearest columns; else each
// column interpolates linearly between the two counts around it, the last
// count standing alone. Empty when w or n is below 1.
std::vector<float> MMresampleHistogram(const float *counts, int32_t n, int32_t w);

class CMMlutCorrectionBar;

// The curve window: histogram columns in grey, the correction curve in
// white and the two window markers in red on black; the markers are
// dragged with the left button.
class CMMlutCurveWnd : public CWnd {
 public:
  enum { kNoMarker = 0, kStartMarker = 1, kEndMarker = 2 };
  // A press closer than this (in pixels) to a marker grabs it.
  static constexpr int kGrabDistance = 3;

  std::vector<POINT> m_points;
  int m_start = 0;
  int m_end = 0;
  int m_grabbed = kNoMarker;
  std::vector<uint8_t> m_heights;
  CMMlutCorrectionBar *m_bar = nullptr;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnCancelMode();
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()
};

// The preview strip: the corrected grey ramp as an 8-bit section.
class CMMlutPreviewWnd : public CWnd {
 public:
  class Dib : public CQyUIdibSection {
   public:
    BYTE *Bits() const { return m_bits; }
    int Stride() const { return (GetSize().cx + 3) & ~3; }
  };
  Dib m_dib;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  DECLARE_MESSAGE_MAP()
};

class CMMlutCorrectionBar : public CQyUIDialogBar {
  DECLARE_DYNAMIC(CMMlutCorrectionBar)
 public:
  // Reads the bar's settings; the destructor writes them back.
  CMMlutCorrectionBar();
  ~CMMlutCorrectionBar() override;

  void DoDataExchange(CDataExchange *pDX) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
  void OnInitDialogBar() override;

  virtual void SetButtonIcons();
  virtual void Update();
  virtual void ShowValues();
  virtual void InitCombos();
  virtual void FillConfigs();
  virtual void SelectMatchingConfig();
  virtual void UpdateCurve(BOOL rebuildPreview, BOOL updateMarkers);
  virtual void TellCorrectionChanged();

  // The curve window's marker drag.
  void MarkerPressed(int x);
  void MarkerMoved(int x);
  void MarkerReleased();
  // Items of the context menu (6141's first sub-menu) brought up to date.
  void PrepareMenu(CMenu *menu) const;

  // The process-wide "GammaRealTimeUpdate".
  static BOOL RealTimeUpdate();
  static void SetRealTimeUpdate(BOOL on);

  // As the window/level bar's.
  void LetGoOfView(HWND view);

  CMMwindowLevel *GetState() const { return m_state; }
  CMMlutCorrection *GetCorrection() const { return m_correction; }
  HWND GetViewWindow() const { return m_viewWnd; }
  const std::vector<float> &GetHistogram() const { return m_histogram; }
  const std::vector<float> &GetResampled() const { return m_resampled; }
  BOOL IsHistogramShown() const { return m_showHistogram; }
  BOOL IsHistogramScaled() const { return m_scaleHistogram; }
  int GetCoefficient() const { return m_coefficient; }
  int GetCenter() const { return m_center; }
  const CMMlutCurveWnd &GetCurve() const { return m_curve; }
  const CMMlutPreviewWnd &GetPreview() const { return m_preview; }

 protected:
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  afx_msg void OnConfigChosen();
  afx_msg void OnStepsChosen();
  afx_msg void OnClipWrapChosen();
  afx_msg void OnInverse();
  afx_msg void OnPseudoColor();
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint point);
  afx_msg void OnShowHistogram();
  afx_msg void OnScaleHistogram();
  DECLARE_MESSAGE_MAP()

 private:
  void detach();
  void clearConfigs();
  void rebuildPreviewDib(CPalette *palette);
  // Sets the window from the marker columns; the view hears of it when
  // real-time or forced.
  void setWindowFromMarkers(bool force);
  void sendToView(WPARAM code);
  // A closed view's window handle may have been given to another window.
  bool viewAlive() const {
    return m_viewWnd && ::IsWindow(m_viewWnd) && CWnd::FromHandlePermanent(m_viewWnd) == m_view;
  }
  bool attached() const { return m_viewWnd && m_state && m_correction; }
  void selectByData(CComboBox &combo, int value);

  CComboBox m_configsCombo;
  CComboBox m_stepsCombo;
  CComboBox m_clipWrapCombo;
  CScrollBar m_coefficientBar;
  CScrollBar m_centerBar;
  CMMlutCurveWnd m_curve;
  CMMlutPreviewWnd m_preview;
  CQyUIHoverButton m_inverse;
  CQyUIHoverButton m_pseudoColor;
  CQyUIHoverButton m_spare[2];

  int m_coefficient = 0;
  int m_center = 0;
  int m_steps = 0;
  int m_clipWrap = 0;
  CMMlutCorrectionList m_configs;
  CMMwindowLevel *m_state = nullptr;
  CMMlutCorrection *m_correction = nullptr;
  CMMframe *m_frame = nullptr;
  CWnd *m_view = nullptr;
  HWND m_viewWnd = nullptr;
  BOOL m_combosReady = FALSE;
  std::vector<float> m_histogram;
  std::vector<float> m_resampled;
  BOOL m_showHistogram = FALSE;
  BOOL m_scaleHistogram = FALSE;
  // A slider moved without telling the view yet.
  bool m_scrollUntold = false;
  std::string m_traced;
  void traceCurve();
};
