// Ids of the magnifying glass's and the interpolation dialog's resources in
// "MMres.DLL" (plain #defines: the resource compiler reads them too).
#pragma once

// The glass's class cursor (the main frame registers the class with it).
#define IDC_MM_MAGNIFIER_CURSOR 6001
// The popup item that closes the glass.
#define IDS_MM_MAGNIFIER_CLOSE 6191

// Interpolation dialog: the method list and the variant check box.
#define IDD_MM_INTERPOLATION 6113
#define IDC_MM_INTERPOLATION_VARIANT 6114
#define IDC_MM_INTERPOLATION_METHOD 6117
// Names of the offered methods.
#define IDS_MM_INTERPOLATION_NEAREST 6172
#define IDS_MM_INTERPOLATION_BILINEAR 6173
#define IDS_MM_INTERPOLATION_BILINEAR_INT 6174
#define IDS_MM_INTERPOLATION_CUBIC 6175
#define IDS_MM_INTERPOLATION_SPLINE 6177
