// Resource ids of the report generator's resource library ("RPres.DLL"):
// strings, the settings page and the viewer dialog with their controls.
#pragma once

// Start-up and errors.
#define IDS_RP_NO_TMP_FOLDER 11000  // %s: the temporary folder
#define IDS_RP_LOW_DISK_SPACE 11001
#define IDS_RP_START_CAPTION 11002
#define IDS_RP_ERR_GENERAL 11003
#define IDS_RP_ERROR_CAPTION 11004
#define IDS_RP_ERR_NO_EXTENSION 11005  // %s: the format name
#define IDS_RP_ERR_NO_TEMP_NAME 11006  // %s: the temporary folder
#define IDS_RP_ERR_CODE_4 11007
#define IDS_RP_ERR_NO_VIEWER 11008  // %s: the viewer
// The settings sheet and page.
#define IDS_RP_SETTINGS_CAPTION 11009
#define IDS_RP_COLUMN_FORMAT 11010
#define IDS_RP_COLUMN_VIEWER 11011
#define IDS_RP_NO_VIEWER 11012
#define IDS_RP_BROWSE_FOLDER_TITLE 11013
#define IDS_RP_SPARE 11014
// Kinds and statuses as the user reads them.
#define IDS_RP_KIND_REPORT 11015
#define IDS_RP_KIND_AMENDMENT 11016
#define IDS_RP_STATUS_CREATED 11017
#define IDS_RP_STATUS_RECORDED 11018
#define IDS_RP_STATUS_TRANSCRIBED 11019
#define IDS_RP_STATUS_APPROVED 11020
#define IDS_RP_ERR_CODE_6 11021
#define IDS_RP_ERR_CODE_7 11022
#define IDS_RP_ERR_CODE_8 11023
#define IDS_RP_ERR_CODE_9 11024
#define IDS_RP_ERR_CODE_10 11025
#define IDS_RP_COLUMN_EXTENSIONS 11026
#define IDS_RP_ERR_NO_SERVER 11027

// Templates.
#define IDD_RP_SETTINGS_PAGE 11000
#define IDD_RP_VIEWER 11001

// Controls of the settings page.
#define IDC_RP_FORMAT_LIST 11005
#define IDC_RP_TMP_FOLDER 11006
#define IDC_RP_BROWSE 11007
#define IDC_RP_EDIT_VIEWER 11008
#define IDC_RP_CLEAR_VIEWER 11009
// Controls of the viewer dialog (its browse button is IDC_RP_BROWSE).
#define IDC_RP_VIEWER_PATH 11010
#define IDC_RP_EXTENSIONS 11020
