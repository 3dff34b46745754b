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

// Pixel values of a point: nine cells (cell i is 6517 + 2i), the mean and
// its caption; the dialog's title.
#define IDD_MM_PIXEL_INFO 6611
#define IDC_MM_PIXEL_CELL0 6517
#define IDC_MM_PIXEL_MEAN 6535
#define IDC_MM_PIXEL_MEAN_CAPTION 6537
#define IDS_MM_PIXEL_INFO_TITLE 6640

// Region statistics: line captions and the units of the LUT options.
#define IDS_MM_STAT_MIN 6566
#define IDS_MM_STAT_MAX 6568
#define IDS_MM_STAT_MEAN 6543
#define IDS_MM_STAT_DEVIATION 6547
#define IDS_MM_STAT_AREA 6545
#define IDS_MM_UNIT_OPTION_1 6626
#define IDS_MM_UNIT_OPTION_2 6628
#define IDS_MM_UNIT_OPTION_3 6630
#define IDS_MM_UNIT_OPTION_4 6631
#define IDS_MM_UNIT_OPTION_5 6632
#define IDS_MM_UNIT_OPTION_6 6642
#define IDS_MM_UNIT_NONE 6634
