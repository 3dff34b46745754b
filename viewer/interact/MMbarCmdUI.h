// The update-only records through which the main frame's bars read the
// active view: the bar builds one, runs CCmdUI::DoUpdate on the view and the
// view's update handler fills it. No menu or control is attached, so the
// handlers only report.
//
// Ownership: the records hold plain pointers to what the view answered; a
// bar that keeps any of them across idle passes takes its own reference.
// The histogram vector of the correction record is the record's.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/mfc/afxwin.h"

class CMMframe;
class CMMlutCorrection;
class CMMwindowLevel;
class CPalette;

// Update-only command ids answered by a mosaic view.
constexpr UINT kMMcmdNavigation = 6046;
constexpr UINT kMMcmdWindowLevelBar = 38100;
constexpr UINT kMMcmdLutCorrectionBar = 38114;

// The navigation bar's record. Which axis is first depends on the grid's
// keys; positions are 1-based. Fresh: no view, positions 1, counts 0, keys
// -1.
class CMMnavigationCmdUI : public CCmdUI {
 public:
  CMMnavigationCmdUI() { m_nID = kMMcmdNavigation; }
  void Enable(BOOL bOn = TRUE) override {
    m_enabled = bOn;
    m_bEnableChanged = TRUE;
  }
  // The seven values, not the enable state.
  bool SameValues(const CMMnavigationCmdUI &o) const {
    return m_view == o.m_view && m_firstPos == o.m_firstPos && m_firstCount == o.m_firstCount &&
           m_secondPos == o.m_secondPos && m_secondCount == o.m_secondCount &&
           m_columnKey == o.m_columnKey && m_rowKey == o.m_rowKey;
  }
  void CopyValues(const CMMnavigationCmdUI &o) {
    m_view = o.m_view;
    m_firstPos = o.m_firstPos;
    m_firstCount = o.m_firstCount;
    m_secondPos = o.m_secondPos;
    m_secondCount = o.m_secondCount;
    m_columnKey = o.m_columnKey;
    m_rowKey = o.m_rowKey;
  }
  void Reset() { CopyValues(CMMnavigationCmdUI()); }

  CWnd *m_view = nullptr;
  int32_t m_firstPos = 1;
  int32_t m_firstCount = 0;
  int32_t m_secondPos = 1;
  int32_t m_secondCount = 0;
  int32_t m_columnKey = -1;
  int32_t m_rowKey = -1;
  BOOL m_enabled = FALSE;
};

// The window/level bar's record: the bar fills it with what it shows; the
// view replaces those when its current tile shows something else (or a
// refresh was asked) and says so in m_refresh.
class CMMwlBarCmdUI : public CCmdUI {
 public:
  CMMwlBarCmdUI() { m_nID = kMMcmdWindowLevelBar; }
  void Enable(BOOL bOn = TRUE) override {
    m_enabled = bOn;
    m_bEnableChanged = TRUE;
  }

  CMMwindowLevel *m_state = nullptr;
  CMMframe *m_frame = nullptr;
  HWND m_viewWnd = nullptr;
  BOOL m_refresh = FALSE;   // the view asks the bar to take its values again
  BOOL m_separate = FALSE;  // the tiles keep separate window/level states
  BOOL m_enabled = FALSE;
};

// The LUT-correction bar's record. The bar sets the three request flags;
// the view answers enable, m_changed, the objects, the palette and depth,
// and a histogram (counts of the current frame's modality values over the
// state's data range) when one was wanted.
class CMMlutBarCmdUI : public CCmdUI {
 public:
  CMMlutBarCmdUI() { m_nID = kMMcmdLutCorrectionBar; }
  void Enable(BOOL bOn = TRUE) override {
    m_enabled = bOn;
    m_bEnableChanged = TRUE;
  }

  CMMwindowLevel *m_state = nullptr;
  CMMlutCorrection *m_correction = nullptr;
  CMMframe *m_frame = nullptr;
  HWND m_viewWnd = nullptr;
  BOOL m_request = TRUE;         // the bar's own request; always set
  BOOL m_wantHistogram = FALSE;  // shown and none held
  BOOL m_showHistogram = FALSE;
  BOOL m_changed = FALSE;
  CPalette *m_palette = nullptr;
  int32_t m_depth = 0;
  std::vector<float> m_histogram;
  BOOL m_enabled = FALSE;
};
