// Resource ids of the selection window and its desktop (the study list's
// resource library).
#pragma once

// Dialogs and their controls.
#define IDD_SL_MANAGER 3007
#define IDD_SL_DESKTOP 3010
#define IDC_SL_TAB 3047
#define IDC_SL_TOP_LINE 3164
#define IDC_SL_LOWER_PANE 3327
#define IDC_SL_UPPER_PANE 3331
#define IDC_SL_UPPER_PANE_SORTED 3332

// The window's menu, toolbar icons, window icon and tab images.
#define IDR_SL_MANAGER_MENU 3007
#define IDR_SL_MENU_ICONS 3341
#define IDI_SL_MANAGER 3208
#define IDB_SL_TAB_IMAGES 3369

// Commands of the window's menu.
#define ID_SL_NOTHING 3048
#define ID_SL_UNUSED_A 35016
#define ID_SL_NEW_STUDY 35017
#define ID_SL_UNUSED_B 35018
#define ID_SL_UNUSED_C 35019
#define ID_SL_UNUSED_D 35020
#define ID_SL_COLLECT_IMAGES 35021
#define ID_SL_CLOSE 35022
#define ID_SL_OPEN_FILES 35025
#define ID_SL_IMPORT_FILES 35026
#define ID_SL_LEVEL_2 35028
#define ID_SL_COLLECT_TEXTS 35043
#define ID_SL_LEVEL_1 35064
#define ID_SL_LEVEL_4 35065
#define ID_SL_UNUSED_E 35113

// Strings.
#define IDS_SL_TAB_KIND0 3000
#define IDS_SL_TAB_DESKTOP 3001
#define IDS_SL_LISTING_PATIENTS 3006
#define IDS_SL_WINDOW_CAPTION 3117
#define IDS_SL_PICK_STUDY 3119
#define IDS_SL_TAB_KIND1 3204
#define IDS_SL_DESKTOP_CAPTION 3565
#define IDS_SL_NO_MEDIUM 3717
#define IDS_SL_BUSY_READING_SERIES 3716
