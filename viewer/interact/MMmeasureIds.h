// Ids of the measurements' and the calibration's resources in "MMres.DLL"
// (plain #defines: the resource compiler reads them too).
#pragma once

// Calibration dialog: the typed length, the pixel sizes it gives, apply.
#define IDD_MM_CALIBRATION 6613
#define IDC_MM_CAL_LENGTH 6539
#define IDC_MM_CAL_SIZE_X 6543
#define IDC_MM_CAL_SIZE_Y 6545
#define IDC_MM_CAL_APPLY 6547

#define IDS_MM_CAL_CAPTION 6520
#define IDS_MM_UNIT_PIXEL 6522
#define IDS_MM_UNIT_LENGTH 6524
#define IDS_MM_CAL_LABEL 6526
#define IDS_MM_UNIT_ANGLE 6528
// Status text when a window already holds a calibration line.
#define IDS_MM_CAL_ONLY_ONE 6080
