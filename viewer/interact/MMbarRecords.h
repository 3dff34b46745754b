// The records through which the navigation and contrast bars read the
// active mosaic view at idle time: each is a command-UI record of an
// update-only command, run through the view's update handler
// (record.DoUpdate(view, FALSE)); the view fills the fields and answers with
// Enable. The records point at the view's objects without holding them: a
// bar copies or references what it keeps beyond the update pass.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/afxwin.h"

class CMMframe;
class CMMlutCorrection;
class CMMwindowLevel;
class CPalette;

// Update-only command ids.
constexpr UINT kMMcmdNavigation = 6046;
constexpr UINT kMMcmdWindowLevelBar = 38100;
constexpr UINT kMMcmdLutCorrectionBar = 38114;

// What the records share: the enable answer, kept.
class CMMbarRecord : public CCmdUI {
 public:
  void Enable(BOOL bOn = TRUE) override {
    m_enabled = bOn;
    m_bEnableChanged = TRUE;
  }
  BOOL IsEnabled() const { return m_enabled; }

 private:
  BOOL m_enabled = FALSE;
};

// The navigation record (6046): two (position, count) pairs, 1-based, and
// the grid's keys. The navigation bar sends it back by address with
// "WM_QyW_Navigate" to move the view.
class CMMnavigationRecord : public CMMbarRecord {
 public:
  CMMnavigationRecord() { m_nID = kMMcmdNavigation; }

  CWnd *m_view = nullptr;
  int32_t m_firstPosition = 0;
  int32_t m_firstCount = 0;
  int32_t m_secondPosition = 0;
  int32_t m_secondCount = 0;
  int32_t m_columnKey = -1;
  int32_t m_rowKey = 0;
};

// The window/level bar's record (38100). In: what the bar shows; the view
// replaces state, frame, view and flag when they differ or the view asked
// for a refresh (m_refresh out).
class CMMwlBarRecord : public CMMbarRecord {
 public:
  CMMwlBarRecord() { m_nID = kMMcmdWindowLevelBar; }

  CMMwindowLevel *m_state = nullptr;
  CMMframe *m_frame = nullptr;
  CWnd *m_view = nullptr;
  BOOL m_refresh = FALSE;
  BOOL m_separateStates = FALSE;
};

// The LUT-correction bar's record (38114). The bar sets its three request
// flags; the view fills the rest when anything changed (m_changed) and,
// when a histogram was asked for, hands over its counts.
class CMMlutBarRecord : public CMMbarRecord {
 public:
  CMMlutBarRecord() { m_nID = kMMcmdLutCorrectionBar; }

  CMMwindowLevel *m_state = nullptr;
  CMMlutCorrection *m_correction = nullptr;
  CMMframe *m_frame = nullptr;
  CWnd *m_view = nullptr;
  BOOL m_request = TRUE;         // the bar's own request (always set)
  BOOL m_wantHistogram = FALSE;  // histogram shown and none held
  BOOL m_showHistogram = FALSE;
  BOOL m_changed = FALSE;
  CPalette *m_palette = nullptr;
  int32_t m_displayDepth = 0;
  // Counts of the current frame's modality values over the state's data
  // range, lowest bin first; empty when none was handed over.
  std::vector<float> m_histogram;
};
