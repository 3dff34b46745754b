// Ids of the dialog suites' templates, shared by the resources (read by the
// resource compiler) and the tests.
#pragma once

#define IDD_ORDER 100
#define IDD_DDX 101
#define IDD_PAGE1 102
#define IDD_PAGE2 103
#define IDD_INNER 104

#define IDC_NAME 1001
#define IDC_RED 1002
#define IDC_GREEN 1003
#define IDC_BLUE 1004
#define IDC_DRAWN 1005
#define IDC_COUNT 1006
#define IDC_CHECK 1007
#define IDC_SCALE 1008
#define IDC_LABEL 1009
#define IDC_WHEN 1010
