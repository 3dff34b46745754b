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
