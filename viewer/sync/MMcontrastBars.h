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
#include "viewer/render/MMlutCorrection.h"
#include "viewer/render/MMwlPresets.h"

class CMMframe;
class CMMwindowLevel;

// The number typed into a window/level field: a plain number, or a
// percentage of span above base when its only "%" is its last character.
// Text that is no number reads 0, and so does a result that is not finite.
double MMparseWLField(const char *text, double base, double span);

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
  bool viewAlive() const { return m_viewWnd && ::IsWindow(m_viewWnd); }

  CComboBoxEx m_presetsCombo;
  CImageList m_presetImages;
  CQyUIHoverButton m_apply;
  CQyUIHoverButton m_fullRange;
  CQyUIHoverButton m_separateButton;
  CQyUIHoverButton m_spare[3];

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
};
