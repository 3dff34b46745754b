// Ids of the bar suites' resources, shared by the resources (read by the
// resource compiler) and the tests.
#pragma once

#define IDR_TOOLS 3000
#define IDD_BAR 3001

#define ID_T_OPEN 3101
#define ID_T_SAVE 3102
#define ID_T_PRINT 3103
#define ID_T_ZOOM 3104

#define IDC_BAR_APPLY 3201
#define IDC_BAR_RESET 3202
#define IDC_BAR_LEVEL 3203
