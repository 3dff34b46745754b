/*
 * Runs five drop-down icon palettes from static tables: one table pairs each button control with
 * its icon, another maps icons to values. The shared class binds the buttons, gives them their
 * icons and turns a hovered icon into the current choice, so the value is already stored when a
 * button is released. The tile palette keeps two numbers instead of one. Its custom button opens a
 * grid picker, whose answer comes back as a registered message that ends the dialog.
 */
#include "viewer/sync/MMiconPalettes.h"

#include <iterator>

#include "platform/mfc/afxdlg.h"
#include "viewer/model/MMmessages.h"
#include "viewer/sync/MMbarIds.h"

namespace {

// Row i of a button table belongs to m_buttons[i], and the row count goes to the base class as its
// button count. Each control listed must exist in the palette's dialog template.
const MMpaletteButton kZoomButtons[] = {{IDC_MM_PAL_ZOOM_FIT, IDI_MM_ZOOM_FIT},
                                        {IDC_MM_PAL_ZOOM_RESET, IDI_MM_ZOOM_RESET}};
// The explicit zoom has an icon but no button.
const MMpaletteChoice kZoomChoices[] = {
    {IDI_MM_ZOOM_RESET, 0}, {IDI_MM_ZOOM_EXPLICIT, 1}, {IDI_MM_ZOOM_FIT, 2}};

const MMpaletteButton kTextButtons[] = {{IDC_MM_PAL_TEXT_SMALL, IDI_MM_TEXT_SMALL},
                                        {IDC_MM_PAL_TEXT_MEDIUM, IDI_MM_TEXT_MEDIUM},
                                        {IDC_MM_PAL_TEXT_LARGE, IDI_MM_TEXT_LARGE}};
const MMpaletteChoice kTextChoices[] = {
    {IDI_MM_TEXT_SMALL, 0}, {IDI_MM_TEXT_MEDIUM, 1}, {IDI_MM_TEXT_LARGE, 2}};

const MMpaletteButton kArrowButtons[] = {{IDC_MM_PAL_ARROW_OPEN, IDI_MM_ARROW_OPEN},
                                         {IDC_MM_PAL_ARROW_FILLED, IDI_MM_ARROW_FILLED}};
const MMpaletteChoice kArrowChoices[] = {{IDI_MM_ARROW_OPEN, 0}, {IDI_MM_ARROW_FILLED, 1}};

const MMpaletteButton kLineButtons[] = {{IDC_MM_PAL_LINE_1, IDI_MM_LINE_1},
                                        {IDC_MM_PAL_LINE_2, IDI_MM_LINE_2},
                                        {IDC_MM_PAL_LINE_3, IDI_MM_LINE_3}};
const MMpaletteChoice kLineChoices[] = {{IDI_MM_LINE_1, 0}, {IDI_MM_LINE_2, 1}, {IDI_MM_LINE_3, 2}};

const MMpaletteButton kTileButtons[] = {
    {IDC_MM_PAL_TILE_1X1, IDI_MM_TILE_1X1},   {IDC_MM_PAL_TILE_2X1, IDI_MM_TILE_2X1},
    {IDC_MM_PAL_TILE_1X2, IDI_MM_TILE_1X2},   {IDC_MM_PAL_TILE_3X1, IDI_MM_TILE_3X1},
    {IDC_MM_PAL_TILE_1X3, IDI_MM_TILE_1X3},   {IDC_MM_PAL_TILE_CUSTOM, IDI_MM_TILE_CUSTOM},
    {IDC_MM_PAL_TILE_AUTO, IDI_MM_TILE_AUTO}, {IDC_MM_PAL_TILE_SCREENS, IDI_MM_TILE_SCREENS}};
// The tile icons' (columns, rows); the custom icon is not here.
struct TileChoice {
  int icon;
  int32_t columns, rows;
};
// The picker cannot produce the last two pairs: OnCustomSet refuses a zero and unpacks unsigned
// halves, so (0, 0) and (-1, -1) stay distinct from real grids.
const TileChoice kTileChoices[] = {{IDI_MM_TILE_1X1, 1, 1},      {IDI_MM_TILE_2X1, 2, 1},
                                   {IDI_MM_TILE_1X2, 1, 2},      {IDI_MM_TILE_3X1, 3, 1},
                                   {IDI_MM_TILE_1X3, 1, 3},      {IDI_MM_TILE_AUTO, 0, 0},
                                   {IDI_MM_TILE_SCREENS, -1, -1}};

}  // namespace

CMMiconPalette::CMMiconPalette(UINT templateId, const MMpaletteButton *buttons, int count,
                               const MMpaletteChoice *choices, int choiceCount, int32_t initial,
                               CPoint point, BOOL large, CWnd *parent)
    : CQyUIIconPalette(templateId, point, count, large, parent),
      m_choice(initial),
      m_table(buttons),
      m_choices(choices),
      m_choiceCount(choiceCount) {}

// Returns TRUE whether or not an icon was hovered, so the result of the modal run has to tell if
// the user confirmed. A null pointer is skipped.
BOOL CMMiconPalette::GetChoice(int32_t *value) const {
  if (value) *value = m_choice;
  return TRUE;
}

void CMMiconPalette::DoDataExchange(CDataExchange *pDX) {
  CQyUIIconPalette::DoDataExchange(pDX);
  for (int i = 0; i < m_count; ++i) DDX_Control(pDX, int(m_table[i].control), *m_buttons[i]);
}

BOOL CMMiconPalette::OnInitDialog() {
  CQyUIIconPalette::OnInitDialog();
  // Uses the same index as DoDataExchange, so a control and its icon come from one table row.
  for (int i = 0; i < m_count; ++i) {
    m_buttons[i]->SetIconId(m_table[i].icon);
    m_buttons[i]->ResetLook(TRUE);
  }
  return TRUE;
}

// An icon without a table row leaves the previous choice standing. In the zoom palette, passing
// over the fit icon and then the reset icon stores 2 and then 0.
void CMMiconPalette::OnButtonHover(int iconId) {
  for (int i = 0; i < m_choiceCount; ++i)
    if (m_choices[i].icon == iconId) m_choice = m_choices[i].value;
}

// Starts at 2, the fit value, which stays the answer until SetChoice or a hover replaces it.
CMMchoiceDlg::CMMchoiceDlg(CPoint point, BOOL large, CWnd *parent)
    : CMMiconPalette(IDD_MM_PAL_ZOOM, kZoomButtons, int(std::size(kZoomButtons)), kZoomChoices,
                     int(std::size(kZoomChoices)), 2, point, large, parent) {}

CMMtextSizePalette::CMMtextSizePalette(CPoint point, BOOL large, CWnd *parent)
    : CMMiconPalette(IDD_MM_PAL_TEXT, kTextButtons, int(std::size(kTextButtons)), kTextChoices,
                     int(std::size(kTextChoices)), 0, point, large, parent) {}

CMMarrowStylePalette::CMMarrowStylePalette(CPoint point, BOOL large, CWnd *parent)
    : CMMiconPalette(IDD_MM_PAL_ARROW, kArrowButtons, int(std::size(kArrowButtons)), kArrowChoices,
                     int(std::size(kArrowChoices)), 0, point, large, parent) {}

CMMlineWidthPalette::CMMlineWidthPalette(CPoint point, BOOL large, CWnd *parent)
    : CMMiconPalette(IDD_MM_PAL_LINE, kLineButtons, int(std::size(kLineButtons)), kLineChoices,
                     int(std::size(kLineChoices)), 0, point, large, parent) {}

BEGIN_MESSAGE_MAP(CMMtileModePalette, CMMiconPalette)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgTileModeDlgCustomSet], &CMMtileModePalette::OnCustomSet)
END_MESSAGE_MAP()

CMMtileModePalette::CMMtileModePalette(CPoint point, BOOL large, CWnd *parent)
    : CMMiconPalette(IDD_MM_PAL_TILE, kTileButtons, int(std::size(kTileButtons)), nullptr, 0, 0,
                     point, large, parent) {
  // The message map entry refers to the g_MMmessages slot and MFC reads the number from it at
  // dispatch, so the result is not needed here.
  MMgetMessage(kMMmsgTileModeDlgCustomSet);
}

CMMtileModePalette::~CMMtileModePalette() = default;

// The columns live in the base class's m_choice; only the rows need a field of their own.
void CMMtileModePalette::SetChoice(int32_t columns, int32_t rows) {
  m_choice = columns;
  m_rows = rows;
}

BOOL CMMtileModePalette::GetChoice(int32_t *columns, int32_t *rows) const {
  if (columns) *columns = m_choice;
  if (rows) *rows = m_rows;
  return TRUE;
}

// Hovering the custom icon only raises m_custom. It has no row in kTileChoices, so the previous
// columns and rows stay until the picker answers.
void CMMtileModePalette::OnButtonHover(int iconId) {
  m_custom = iconId == IDI_MM_TILE_CUSTOM;
  for (const TileChoice &c : kTileChoices)
    if (c.icon == iconId) SetChoice(c.columns, c.rows);
}

// Relies on the last hover having set m_custom. A plain tile ends the dialog at once, while the
// custom button keeps it open until OnCustomSet runs.
void CMMtileModePalette::OnButtonChosen() {
  if (!m_custom) {
    EndDialog(IDOK);
    return;
  }
  if (!m_picker)
    m_picker.reset(new CQyUIGridSizePicker(kPickerMax, kPickerMax, kPickerFirst, kPickerFirst,
                                           MMgetMessage(kMMmsgTileModeDlgCustomSet)));
  // The picker is kept between uses, so its limits and starting grid are set again on each
  // opening.
  m_picker->SetMaxGrid(kPickerMax, kPickerMax);
  m_picker->SetInitialGrid(kPickerInitial, kPickerInitial);
  CRect button;
  for (int i = 0; i < m_count; ++i)
    if (m_buttons[i]->GetIconId() == IDI_MM_TILE_CUSTOM) m_buttons[i]->GetWindowRect(&button);
  // The picker opens at the top right corner of the custom button. It takes the mouse capture only
  // if its window exists after Popup.
  if (m_picker->Popup(this, button.right, button.top) && m_picker->m_hWnd) m_picker->SetCapture();
}

// The low word carries the columns and the high word the rows: 0x00030004 means 4 columns by 3
// rows. A zero in either half changes nothing and leaves the palette open. m_custom stays set, so
// IsCustom still tells the caller where the numbers came from.
LRESULT CMMtileModePalette::OnCustomSet(WPARAM wParam, LPARAM) {
  const int columns = LOWORD(wParam), rows = HIWORD(wParam);
  if (columns != 0 && rows != 0) {
    m_choice = columns;
    m_rows = rows;
    EndDialog(IDOK);
  }
  return Default();
}
