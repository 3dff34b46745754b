// The drop-down palettes of five toolbar buttons: a column of icon buttons
// under the button; the icon the pointer passes over is the choice, a
// release over it confirms. Each palette maps its icons to values; the
// main frame reads the value after a modal run ended with IDOK.
//
// Ownership: a palette owns its buttons (base) and, for the tile mode, its
// grid-size picker. UI thread only.
#pragma once

#include <stdint.h>

#include <memory>

#include "ui/QyUIGridSizePicker.h"
#include "ui/QyUIIconPalette.h"

// One button of a palette's template and the icon it shows.
struct MMpaletteButton {
  UINT control;
  int icon;
};
// What an icon stands for.
struct MMpaletteChoice {
  int icon;
  int32_t value;
};

class CMMiconPalette : public CQyUIIconPalette {
 public:
  CMMiconPalette(UINT templateId, const MMpaletteButton *buttons, int count,
                 const MMpaletteChoice *choices, int choiceCount, int32_t initial, CPoint point,
                 BOOL large, CWnd *parent);

  void SetChoice(int32_t value) { m_choice = value; }
  BOOL GetChoice(int32_t *value) const;

  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnButtonHover(int iconId) override;

 protected:
  int32_t m_choice;

 private:
  const MMpaletteButton *m_table;
  const MMpaletteChoice *m_choices;
  int m_choiceCount;
};

// Zoom mode (toolbar 38159): 0 reset, 1 explicit, 2 fit.
class CMMchoiceDlg : public CMMiconPalette {
 public:
  CMMchoiceDlg(CPoint point, BOOL large, CWnd *parent);
};

// Text size (38138): 0, 1, 2.
class CMMtextSizePalette : public CMMiconPalette {
 public:
  CMMtextSizePalette(CPoint point, BOOL large, CWnd *parent);
};

// Arrow style (38146): 0, 1.
class CMMarrowStylePalette : public CMMiconPalette {
 public:
  CMMarrowStylePalette(CPoint point, BOOL large, CWnd *parent);
};

// Line width (38149): 0, 1, 2.
class CMMlineWidthPalette : public CMMiconPalette {
 public:
  CMMlineWidthPalette(CPoint point, BOOL large, CWnd *parent);
};

// Tile mode (38183): columns and rows; (0, 0) and (-1, -1) are modes of the
// window placement; the custom button asks a grid-size picker for both.
class CMMtileModePalette : public CMMiconPalette {
 public:
  // The picker's grids: made with the first, reset to the second each time.
  static constexpr int kPickerMax = 16, kPickerFirst = 8, kPickerInitial = 4;

  CMMtileModePalette(CPoint point, BOOL large, CWnd *parent);
  ~CMMtileModePalette() override;

  void SetChoice(int32_t columns, int32_t rows);
  BOOL GetChoice(int32_t *columns, int32_t *rows) const;
  BOOL IsCustom() const { return m_custom; }
  CQyUIGridSizePicker *GetPicker() const { return m_picker.get(); }

  void OnButtonHover(int iconId) override;
  void OnButtonChosen() override;

 protected:
  afx_msg LRESULT OnCustomSet(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int32_t m_rows = 0;
  BOOL m_custom = FALSE;
  std::unique_ptr<CQyUIGridSizePicker> m_picker;
};
