// The viewer-wide switches read when the main frame is created: big
// toolbars, several running instances, workspace colouring and the
// display's pixel height. Process-wide, UI thread; each getter answers the
// initial value until LoadViewerSettings ran.
#pragma once

#include "platform/win/types.h"

class CSettingsKey;

// The settings' sub-key "General" and its value "MultInst".
constexpr char kQyGeneralSettingsPath[] = "Software\\KORVENT\\Qyvu\\General";
constexpr char kQyMultiInstanceValue[] = "MultInst";

// More than one running instance allowed; 0.
extern BOOL g_bMultiInstance;
// Big toolbar images and palettes; 0.
extern BOOL g_bBigToolbars;
// Workspace colouring of the viewer's drawing; 0.
extern BOOL g_bWorkspaceColor;
// Height of one display pixel in millimetres; 0 (unknown: no true size).
extern float g_fScreenPixelSizeY;

// Reads, from the settings store: the user root's "Toolbar settings"
// "Big Toolbars" (only 1 switches on), "General" "MultInst" (present and
// not 0), "General" "WorkspaceColor" (only 1 switches on), and the machine
// root's "General" "Screen Pixel Size Y" (its leading decimal number, kept
// only when finite and above 0); then writes "MultInst" back to the local
// user root (which a read-only store does not keep). Always TRUE.
BOOL LoadViewerSettings(void);
BOOL GetBigToolbars(void);
BOOL GetWorkspaceColor(void);
float GetScreenPixelSizeY(void);

// The DWORD "General" "MultInst" below the settings root of key: TRUE when
// it reads and is not 0 (a missing value allows one instance only).
BOOL QyReadMultiInstance(CSettingsKey *key);
// The leading decimal number of text (leading blanks and a sign allowed),
// 0 when there is none or it is not finite and above 0.
float QyParsePixelSize(const char *text);
