// Ids of the frame suite's resources.
#pragma once

#define IDR_MAINFRAME 100
#define IDR_SERIES 101
#define IDR_REPORT 102
#define IDR_BROKEN 103

#define ID_TEST_PROBE 0x8001
#define ID_TEST_ACCEL 0x8002
#define ID_TEST_SERIES 0x8003
#define ID_TEST_REPORT 0x8004
#define ID_TEST_UNHANDLED 0x8005

// The whole workstation frame: its toolbar and dialog bar.
#define IDR_WS_TOOLS 110
#define IDD_WS_BAR 111
#define IDC_WS_APPLY 0x8101
#define IDC_WS_LEVEL 0x8102
