/*
 * Keeps the answers of update handlers in plain members in place of passing them to a menu or
 * control. A caller runs DoUpdate on a recorder, the handler calls the overrides here, and the
 * caller then reads the members.
 */
#include "viewer/interact/MMcmdUI.h"

void CMMmenuCmdUI::Enable(BOOL bOn) {
  m_enabled = bOn;
  // DoUpdate looks at this flag to see whether a handler has answered; left unset, it would
  // disable the command over the handler's answer.
  m_bEnableChanged = TRUE;
}

void CMMmenuCmdUI::SetCheck(int nCheck) { m_checked = nCheck; }

void CMMcmdEnableProbe::Enable(BOOL bOn) {
  m_enabled = bOn;
  m_bEnableChanged = TRUE;
}

void CMMcmdEnableProbe::SetCheck(int nCheck) { m_checked = nCheck; }

// A radio mark is a check state, not an enable state.
void CMMcmdEnableProbe::SetRadio(BOOL bOn) { m_checked = bOn ? 1 : 0; }

CMMmosaicNavState::CMMmosaicNavState() { m_nID = kMMcmdMosaicState; }

CMMmosaicNavState::CMMmosaicNavState(int32_t column, int32_t row, int32_t tile, int32_t columns,
                                     int32_t rows)
    : m_column(column), m_row(row), m_tile(tile), m_columns(columns), m_rows(rows) {
  m_nID = kMMcmdMosaicState;
}

void CMMmosaicNavState::Enable(BOOL bOn) {
  m_enabled = bOn;
  m_bEnableChanged = TRUE;
}

void CMMmosaicNavState::Set(CWnd *view, int32_t column, int32_t row, int32_t tile, int32_t columns,
                            int32_t rows) {
  m_view = view;
  m_column = column;
  m_row = row;
  m_tile = tile;
  m_columns = columns;
  m_rows = rows;
}

void CMMmosaicNavState::CopyFrom(const CMMmosaicNavState &other) {
  Set(other.m_view, other.m_column, other.m_row, other.m_tile, other.m_columns, other.m_rows);
}
