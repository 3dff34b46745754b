// Command-UI recorders: ask a window whether a command is enabled or checked
// without any menu or control. None is attached to a menu, so the update
// handlers they are given only report.
//
//   CMMcmdEnableProbe probe(id);
//   probe.DoUpdate(target, TRUE);  // no handler at all: disabled
//   if (probe.m_enabled) ...
#pragma once

#include <stdint.h>

#include "platform/mfc/afxwin.h"

// The recorder of a command item while a popup is built.
class CMMmenuCmdUI : public CCmdUI {
 public:
  CMMmenuCmdUI() = default;
  explicit CMMmenuCmdUI(UINT id) { m_nID = id; }
  void Enable(BOOL bOn = TRUE) override;
  void SetCheck(int nCheck = 1) override;

  BOOL m_enabled = FALSE;
  int m_checked = 0;
};

// The synchronisers' probe of one command.
class CMMcmdEnableProbe : public CCmdUI {
 public:
  explicit CMMcmdEnableProbe(UINT id) { m_nID = id; }
  void Enable(BOOL bOn = TRUE) override;
  void SetCheck(int nCheck = 1) override;
  void SetRadio(BOOL bOn = TRUE) override;
  void SetText(LPCTSTR) override {}

  BOOL m_enabled = FALSE;
  int m_checked = 0;
};

// The update-only command through which a mosaic view reports where it is.
constexpr UINT kMMcmdMosaicState = 6515;

// The mosaic state record: the view's update handler for 6515 fills it; the
// mosaic synchroniser carries it by address in the "WM_QyW_Mosaic" message.
// Fresh: no view, every position -1.
class CMMmosaicNavState : public CCmdUI {
 public:
  CMMmosaicNavState();
  CMMmosaicNavState(int32_t column, int32_t row, int32_t tile, int32_t columns, int32_t rows);
  void Enable(BOOL bOn = TRUE) override;

  // What the view's handler fills in.
  void Set(CWnd *view, int32_t column, int32_t row, int32_t tile, int32_t columns, int32_t rows);
  // All six fields, not the enable state.
  void CopyFrom(const CMMmosaicNavState &other);
  BOOL IsEnabled() const { return m_enabled; }

  CWnd *m_view = nullptr;
  int32_t m_column = -1;   // grid cursor column index
  int32_t m_row = -1;      // grid cursor row index (index of the first image shown)
  int32_t m_tile = -1;     // the layout's current tile
  int32_t m_columns = -1;  // the pattern's columns
  int32_t m_rows = -1;     // and rows

 private:
  BOOL m_enabled = FALSE;
};
