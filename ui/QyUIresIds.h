// Ids of the UI framework's resources in "QyUIres.DLL" (plain #defines: the
// resource compiler reads them too).
#pragma once

#define QYUI_RES_LIBRARY "QyUIres.DLL"

// Value slider dialog.
#define IDD_QYUI_VALUE_SLIDER 10028
#define IDC_QYUI_SLIDER_BAR 10014
#define IDC_QYUI_SLIDER_LABEL 10016

// Ordered check-list dialog.
#define IDD_QYUI_CHECK_LIST 10038
#define IDC_QYUI_CHECK_LIST 10058
#define IDC_QYUI_CHECK_UP 10059
#define IDC_QYUI_CHECK_DOWN 10060
#define IDC_QYUI_CHECK_ON 10061
#define IDC_QYUI_CHECK_OFF 10062
#define IDC_QYUI_CHOICE_0 10063
#define IDC_QYUI_CHOICE_2 10064
#define IDC_QYUI_CHOICE_1 10065
#define IDS_QYUI_CHECK_NONE 10013

// Unit names of the patient weight and height.
#define IDS_QYUI_KILOGRAMS 10045
#define IDS_QYUI_GRAMS 10046
#define IDS_QYUI_POUNDS 10047
#define IDS_QYUI_METERS 10048
#define IDS_QYUI_CENTIMETERS 10049
#define IDS_QYUI_FEET 10050

// Wait dialog: its message text.
#define IDD_QYUI_WAIT 10003
#define IDC_QYUI_WAIT_TEXT 10017

// Colour grid popup.
#define IDD_QYUI_COLOR_GRID 10029

// Drop-down caption toolbar: the five buttons' icons and tooltips.
#define IDI_QYUI_CAPTION_1 10088
#define IDI_QYUI_CAPTION_2 10089
#define IDI_QYUI_CAPTION_3 10090
#define IDI_QYUI_CAPTION_4 10091
#define IDI_QYUI_CAPTION_5 10092
#define IDS_QYUI_CAPTION_2 10040
#define IDS_QYUI_CAPTION_1 10041
#define IDS_QYUI_CAPTION_3 10042
#define IDS_QYUI_CAPTION_4 10043
#define IDS_QYUI_CAPTION_5 10044

// Customisable toolbars: the floating frame's dock item and the context menu.
#define IDS_QYUI_TOOLBAR_DOCK 10004
#define IDS_QYUI_TOOLBAR_LABELS 10005
#define IDS_QYUI_TOOLBAR_CUSTOMIZE 10006
#define IDS_QYUI_TOOLBAR_FLOAT 10007
