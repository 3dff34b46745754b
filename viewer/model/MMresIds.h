// Ids of the viewer's resources in "MMres.DLL" (plain #defines: the resource
// compiler reads them too).
#pragma once

#define MM_RES_LIBRARY "MMres.DLL"

// Icons of the viewer's context menus: 16 x 15 pictures on magenta.
#define IDB_MM_MENU_ICONS 6414

// Pseudo-colour list dialog.
#define IDD_MM_LUT_LIST 6013
#define IDC_MM_LUT_APPLY 6030
#define IDC_MM_LUT_LIST 6031

// Close-other-patients question.
#define IDD_MM_CLOSE_OTHER_PATIENTS 6349
#define IDC_MM_REMOVE_PATIENTS 6367
#define IDC_MM_CLOSE_OTHER_TEXT 6368

// Save-on-close question: tag the modified images, keep their windows, the
// study's new status.
#define IDD_MM_SAVE_ON_CLOSE 6305
#define IDC_MM_SAVE_SHOW_DIALOG 6309
#define IDC_MM_SAVE_TAG 6311
#define IDC_MM_SAVE_NO_TAG 6312
#define IDC_MM_SAVE_WINDOWS_GROUP 6313
#define IDC_MM_SAVE_STATUS 6315
#define IDC_MM_SAVE_IMAGES_GROUP 6316
#define IDC_MM_SAVE_KEEP 6317
#define IDC_MM_SAVE_NO_KEEP 6318
#define IDS_MM_SAVE_CAPTION 6203
#define IDS_MM_SAVE_WAIT 6442

// The predefined text information dialog.
#define IDD_MM_TEXTINFO_PREDEF 6495
#define IDC_MM_PREDEF_ELEMENTS 6500
#define IDC_MM_PREDEF_ONLY_SELECTED 6506
#define IDC_MM_PREDEF_ORIENTATIONS 6507
#define IDC_MM_PREDEF_CALLIPER 6509
#define IDC_MM_PREDEF_UNCHECK_ALL 6512
#define IDC_MM_PREDEF_CHECK_ALL 6513
#define IDC_MM_PREDEF_LOCALIZER 6697

// Strings.
#define IDS_MM_ERROR_CAPTION 6005
#define IDS_MM_LOAD_FAILED 6011
#define IDS_MM_SERIES_UNREAD 6690  // "No image of the series could be read ... %s ..."
#define IDS_MM_NO_PSEUDOCOLOR 6052
#define IDS_MM_CT_TEXT_INFO 6053
#define IDS_MM_MR_TEXT_INFO 6054
#define IDS_MM_NO_PRESENTATION_STATE 6058
#define IDS_MM_NEUTRAL_CORRECTION 6063
#define IDS_MM_DEFAULT_PRESET 6181
#define IDS_MM_IMAGE_LUT 6183
#define IDS_MM_WINDOW_PRESET 6333
#define IDS_MM_VOI_LUT_PRESET 6533

// Commands the dialogs send.
#define ID_MM_GREYSCALE 38027

// The view base's warning when the image keeps no stored windows.
#define IDS_MM_WARNING_CAPTION 6006
#define IDS_MM_NO_STORED_WINDOWS 6190
// The status bar's reader indicator, shown in turn.
#define IDI_MM_READER_A 6124
#define IDI_MM_READER_B 6122

// Print targets, the image-file target's JPEG quality and page progress,
// the target dialog, the snapshot settings and the page set-up dialogs.
#define IDS_MM_JPEG_QUALITY_TITLE 6081
#define IDS_MM_JPEG_QUALITY_LABEL 6082
#define IDS_MM_PRINTER_TARGET 6104
#define IDS_MM_FILE_TARGET 6111
#define IDS_MM_TARGET_COLUMN 6113
#define IDS_MM_WRITING_PAGE 6115
#define IDS_MM_PRINT_PAGE_DESC 61508
// Snapshot outcomes.
#define IDS_MM_CLIPBOARD_REFUSED 6034
#define IDS_MM_SNAPSHOT_NOTHING 6678
#define IDS_MM_SNAPSHOT_WRITE_FAILED 6679  // "The snapshot file %s could not be written: %s."
#define IDS_MM_SNAPSHOT_NOT_ENCODED 6677
#define IDS_MM_SNAPSHOT_ON_CLIPBOARD 6676
#define IDS_MM_SNAPSHOT_SAVED 6675

// Snapshot settings dialog: area radio group 6040..6044, destination group
// 6081..6085 (only clipboard and file offered), colour group from 6045, the
// current image's two information boxes.
#define IDD_MM_SNAPSHOT 6017
#define IDC_MM_SNAP_AREA_SCREEN 6040
#define IDC_MM_SNAP_AREA_RECT 6041
#define IDC_MM_SNAP_AREA_MDI 6042
#define IDC_MM_SNAP_AREA_VIEW 6043
#define IDC_MM_SNAP_AREA_IMAGE 6044
#define IDC_MM_SNAP_GREY 6045
#define IDC_MM_SNAP_COLOUR 6046
#define IDC_MM_SNAP_DEST_0 6081
#define IDC_MM_SNAP_DEST_1 6082
#define IDC_MM_SNAP_CLIPBOARD 6083
#define IDC_MM_SNAP_FILE 6084
#define IDC_MM_SNAP_DEST_4 6085
#define IDC_MM_SNAP_WINDOW_INFO 6453
#define IDC_MM_SNAP_FRAME_INFO 6454

// Page set-up dialog: margins with their spins, fit or zoom, the two
// centring boxes, the comment.
#define IDD_MM_PRINTER_CONFIG 6025
#define IDC_MM_PC_FIT 6049
#define IDC_MM_PC_ZOOM 6052
#define IDC_MM_PC_ZOOM_SPIN 6054
#define IDC_MM_PC_CENTER_FIRST 6056
#define IDC_MM_PC_CENTER_SECOND 6059
#define IDC_MM_PC_LEFT 6060
#define IDC_MM_PC_RIGHT 6061
#define IDC_MM_PC_TOP 6062
#define IDC_MM_PC_BOTTOM 6063
#define IDC_MM_PC_LEFT_SPIN 6064
#define IDC_MM_PC_ZOOM_LABEL 6065
#define IDC_MM_PC_RIGHT_SPIN 6066
#define IDC_MM_PC_TOP_SPIN 6067
#define IDC_MM_PC_BOTTOM_SPIN 6068
#define IDC_MM_PC_COMMENT_ON 6069
#define IDC_MM_PC_COMMENT 6070
#define IDC_MM_PC_COMMENT_LABEL 6071

// Print target choice: one list of the targets, icons by printer kind.
#define IDD_MM_PRINT_TARGETS 6026
#define IDC_MM_PT_LIST 6027
#define IDB_MM_PRINT_TARGETS 6131

// Cine: images still loading (status bar), the timer refused.
#define IDS_MM_CINE_LOADING 6182
#define IDS_MM_CINE_NO_TIMER 6041
// commands: the mosaic view's refused rotation of shapes.
#define IDS_MM_SHAPES_NOT_ROTATED 6185
