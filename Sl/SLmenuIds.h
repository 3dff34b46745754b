// Resource ids of the study list's context menus (menu 166 of the study
// list's resource library): the popups by position, their commands and the
// question strings of status changes.
#pragma once

#define IDR_SL_POPUP_MENUS 166

// Popups of menu 166 by position.
#define SL_POPUP_PATIENT 0
#define SL_POPUP_STUDY 1
#define SL_POPUP_SERIES 2
#define SL_POPUP_IMAGE 3
#define SL_POPUP_TEXT 4
#define SL_POPUP_CONNECTION 6
#define SL_POPUP_HEADER 7
#define SL_POPUP_KEY_IMAGE_NOTE 8
// The status popups inside the study and text popups.
#define SL_POPUP_STUDY_STATUS 14
#define SL_POPUP_TEXT_STATUS 5

// Patient.
#define ID_SL_PATIENT_INFO 35008
#define ID_SL_PATIENT_NOP_A 35009
#define ID_SL_PATIENT_NOP_B 35010
#define ID_SL_PATIENT_RELOAD 35048
#define ID_SL_PATIENT_X1 35030
#define ID_SL_PATIENT_X2 35067
#define ID_SL_PATIENT_X3 35131
// Study.
#define ID_SL_STUDY_X1 35011
#define ID_SL_STUDY_INFO 35012
#define ID_SL_STUDY_SHOW 35013
#define ID_SL_STUDY_X2 35031
#define ID_SL_STUDY_RELOAD 35049
#define ID_SL_STUDY_NOP 35052
#define ID_SL_STUDY_OPEN 35070
#define ID_SL_STUDY_COMPLETE 35071
#define ID_SL_STUDY_COMMAND1 35080
#define ID_SL_STUDY_COMMAND2 35082
#define ID_SL_STUDY_OPEN_TAGGED 35100
#define ID_SL_STUDY_X3 35125
// Study status: 35084 "CREATED" .. 35094 "CLOSED".
#define ID_SL_STUDY_STATUS_FIRST 35084
#define ID_SL_STUDY_STATUS_LAST 35094
// Series.
#define ID_SL_SERIES_SHOW_IMAGES 35014
#define ID_SL_SERIES_OPEN 35015
#define ID_SL_SERIES_INFO 35027
#define ID_SL_SERIES_X1 35032
#define ID_SL_SERIES_RELOAD 35050
#define ID_SL_SERIES_OPEN_TAGGED 35066
#define ID_SL_SERIES_COMPLETE 35072
#define ID_SL_SERIES_X2 35126
// Image.
#define ID_SL_IMAGE_OPEN 35039
#define ID_SL_IMAGE_INFO 35040
#define ID_SL_IMAGE_X1 35044
#define ID_SL_IMAGE_COMPLETE 35073
#define ID_SL_IMAGE_X2 35127
// Text.
#define ID_SL_TEXT_OPEN 35041
#define ID_SL_TEXT_INFO 35042
#define ID_SL_TEXT_X1 35054
#define ID_SL_TEXT_X2 35128
// Report status: 35095 "CREATED" .. 35098 "APPROVED".
#define ID_SL_TEXT_STATUS_FIRST 35095
#define ID_SL_TEXT_STATUS_LAST 35098
// Connection.
#define ID_SL_CONNECTION_COMMAND 35059
#define ID_SL_CONNECTION_X1 35060
// Column header.
#define ID_SL_HEADER_COLUMNS 35061
#define ID_SL_HEADER_ASCENDING 35075
#define ID_SL_HEADER_DESCENDING 35076
// Key image note.
#define ID_SL_KIN_OPEN 35115
#define ID_SL_KIN_NOP 35116

// Questions of status changes: current and new status.
#define IDS_SL_STUDY_STATUS_QUESTION 3597
#define IDS_SL_REPORT_STATUS_QUESTION 3599
