// The main frame's status bar: a message pane, an indicator that blinks
// while the background reader decodes images (the main frame's timer calls
// BlinkIndicator every 350 ms while it is busy, ClearIndicator when idle),
// and panes as wide as their text. UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxext.h"

class CMMstatusBar : public CStatusBar {
  DECLARE_DYNAMIC(CMMstatusBar)
 public:
  // The pane of the blinking indicator (16 pixels wide).
  static constexpr int kIndicatorPane = 1;

  CMMstatusBar() = default;
  // Releases both icons.
  ~CMMstatusBar() override;

  // Shows icon A (6124) and B (6122) in turn in the indicator pane; the
  // first step shows A. An icon that cannot be loaded clears the pane for
  // that step and is looked for again the next time.
  void BlinkIndicator();
  void ClearIndicator();
  // The text, and the pane exactly as wide as it (measured as written, no
  // prefix characters).
  void SetPaneText(int nIndex, LPCTSTR lpszNewText);

 private:
  HICON LoadIndicatorIcon(HICON &icon, int id);

  uint8_t m_phase = 0;
  HICON m_iconA = nullptr;
  HICON m_iconB = nullptr;
};
