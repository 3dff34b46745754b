// Ids of the main frame's viewer bars and toolbar palettes in "MMres.DLL"
// (plain #defines: the resource compiler reads them too).
#pragma once

// --- navigation bar -----------------------------------------------------------------------
#define IDD_MM_NAVIGATION_BAR 6601
// The order within a pair varies: second comes before first here and in the counts (6051, 6052),
// but after it in the positions (6336, 6337). No fixed offset leads from one to the other.
#define IDC_MM_NAV_SECOND 6047
#define IDC_MM_NAV_FIRST 6049
#define IDC_MM_NAV_SECOND_COUNT 6051
#define IDC_MM_NAV_FIRST_COUNT 6052
#define IDC_MM_NAV_FIRST_POS 6336
#define IDC_MM_NAV_SECOND_POS 6337
#define IDC_MM_NAV_ROWS_SPATIAL 6504
#define IDC_MM_NAV_ROWS_PHASE 6505
#define IDC_MM_NAV_ARRANGE_PHASE 6514
#define ID_MM_REVERSE_SORT 38056
#define IDI_MM_REVERSE_SORT 6687

// --- window/level bar -----------------------------------------------------------------------
#define IDD_MM_WINDOW_LEVEL_BAR 6602
#define IDC_MM_WL_PRESETS 38099
#define IDC_MM_WL_CENTER 38093
#define IDC_MM_WL_WIDTH 38095
#define IDC_MM_WL_MIN 38097
#define IDC_MM_WL_MAX 38098
#define ID_MM_WL_APPLY 38100
// Also the command by which the window/level bar tells its view of full range, so button and view
// must agree on the number.
#define ID_MM_FULL_RANGE 38003
#define ID_MM_WL_SEPARATE 38055
#define ID_MM_WL_SPARE_1 38101
#define ID_MM_WL_SPARE_2 38102
// Not next to the other two: counting on from 38101 would give 38103, which is IDC_MM_LC_CONFIGS.
#define ID_MM_WL_SPARE_3 38191
#define IDI_MM_WL_APPLY 6018
#define IDI_MM_FULL_RANGE 6022
#define IDI_MM_WL_SEPARATE 6693
// The spare icons are not consecutive either, so each needs its own name.
#define IDI_MM_SPARE_A 6023
#define IDI_MM_SPARE_B 6019
#define IDI_MM_SPARE_C 6694
#define IDB_MM_PRESET_TYPES 6295
#define IDS_MM_CURRENT_VALUES 6061

// --- LUT-correction bar ---------------------------------------------------------------------
#define IDD_MM_LUT_CORRECTION_BAR 6603
#define IDC_MM_LC_CONFIGS 38103
#define IDC_MM_LC_PREVIEW 38104
#define IDC_MM_LC_CURVE 38105
#define IDC_MM_LC_COEFF 38106
#define IDC_MM_LC_COEFF_VALUE 38107
#define IDC_MM_LC_STEPS 38108
#define IDC_MM_LC_CLIPWRAP 38109
#define IDC_MM_LC_CENTER 38110
#define IDC_MM_LC_CENTER_VALUE 38111
#define ID_MM_LC_SPARE_1 38112
#define ID_MM_LC_SPARE_2 38113
#define ID_MM_LC_PSEUDOCOLOR 38114
#define ID_MM_INVERSE 38050
// A different id from ID_MM_INVERSE (38050); a handler mapped to one does not receive the other.
#define ID_MM_LC_INVERSE_BUTTON 38002
#define IDI_MM_LC_INVERSE 6020
#define IDI_MM_LC_PSEUDOCOLOR 6021
#define IDS_MM_STEPS_NONE 6331
#define IDS_MM_CLIPWRAP_NONE 6332
#define IDS_MM_CLIPWRAP_CLIP 6059
#define IDS_MM_CLIPWRAP_WRAP 6060
// The bar updates the items of this menu's first sub-menu, so the sub-menu's position matters as
// well as the id.
#define IDR_MM_LC_MENU 6141
#define ID_MM_LC_SHOW_HISTOGRAM 38139
#define ID_MM_LC_SCALE_HISTOGRAM 38140
