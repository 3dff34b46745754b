// Ids of the resource test fixture, shared by its sources (read by the
// resource compiler) and by the tests.
#pragma once

// Strings: the first and last of the id range, two of one block, UTF-8.
#define IDS_FIRST 0
#define IDS_PLAIN 100
#define IDS_UTF8 101
#define IDS_LAST 65535
// Strings that more than one module of the chain holds.
#define IDS_CHAIN_PROGRAM 200   // the program and Fixture.DLL
#define IDS_CHAIN_FIXTURE 201   // Fixture.DLL and Fixture2.DLL
#define IDS_CHAIN_FIXTURE2 202  // Fixture2.DLL only

#define IDB_ONE 300
#define IDB_EIGHT 301
#define IDB_TWENTYFOUR 302
#define IDB_THIRTYTWO 303
#define IDR_TOOLBAR 310
#define IDI_PICTURE 320
#define IDCUR_CROSS 330
#define IDR_MENU 340
#define IDR_ACCELERATORS 350
#define IDD_SETTINGS 360

#define ID_FILE_OPEN_FIXTURE 40001
#define ID_FILE_CLOSE_FIXTURE 40002
#define ID_VIEW_ZOOM_IN 40010
#define ID_VIEW_ZOOM_OUT 40011
#define ID_VIEW_RESET 40012
#define ID_HELP_FIXTURE 40020

#define IDC_NAME 1001
#define IDC_ENABLED 1002
#define IDC_LOGO 1003

// Window styles the dialog uses.
#define FIXTURE_WS_POPUP 0x80000000
#define FIXTURE_WS_CAPTION 0x00C00000
#define FIXTURE_WS_SYSMENU 0x00080000
#define FIXTURE_WS_TABSTOP 0x00010000
#define FIXTURE_WS_EX_CLIENTEDGE 0x00000200
#define FIXTURE_BS_DEFPUSHBUTTON 0x00000001
#define FIXTURE_BS_AUTOCHECKBOX 0x00000003
#define FIXTURE_SS_ICON 0x00000003
