/*
 * Reads the viewer's start-up switches and the screen's pixel size from the settings store into
 * globals that the getters return. LoadViewerSettings must run before the getters give anything
 * but their defaults. It also writes the resulting multi-instance switch back under the local user
 * root.
 */
#include "app/QyViewerSettings.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/BAsettingsManager.h"

BOOL g_bMultiInstance = FALSE;
BOOL g_bBigToolbars = FALSE;
BOOL g_bWorkspaceColor = FALSE;
float g_fScreenPixelSizeY = 0.0f;

namespace {

constexpr char kToolbarSettingsPath[] = "Software\\KORVENT\\Qyvu\\Toolbar settings";
constexpr const char *kGeneralPath = kQyGeneralSettingsPath;
constexpr char kBigToolbars[] = "Big Toolbars";
constexpr const char *kMultInst = kQyMultiInstanceValue;
constexpr char kWorkspaceColor[] = "WorkspaceColor";
constexpr char kScreenPixelSizeY[] = "Screen Pixel Size Y";

// Switches that only the value 1 turns on (2 is as off as 0).
BOOL switchIsOne(CSettingsKey *key, const char *path, const char *name) {
  DWORD value = 0;
  return key && key->GetDWORD(path, name, value) && value == 1;
}

}  // namespace

BOOL QyReadMultiInstance(CSettingsKey *key) {
  DWORD value = 0;
  // Unlike switchIsOne, any value but 0 turns this on.
  return key && key->GetDWORD(kGeneralPath, kMultInst, value) && value != 0;
}

float QyParsePixelSize(const char *text) {
  if (!text) return 0.0f;
  while (*text == ' ' || *text == '\t') ++text;
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
  if (*text == '+') ++text;
  double value = 0.0;
  // Plain decimal notation only: no hexadecimal, infinity or NaN spelling.
  const auto [end, error] =
      std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
  (void)end;
  // Text after the number is ignored, so "0.25 mm" gives 0.25, while text without a leading number
  // gives 0.
  if (error != std::errc()) return 0.0f;
  const float size = static_cast<float>(value);
  // Checked after the narrowing, because a tiny double such as 1e-60 becomes 0 as a float.
  // Negative sizes also end as 0.
  return std::isfinite(size) && size > 0.0f ? size : 0.0f;
}

BOOL LoadViewerSettings(void) {
  CSettingsManager *settings = GetSettingsManager();
  CSettingsKeyPtr user, machine, localUser;
  settings->OpenUserRoot(user);
  settings->OpenMachineRoot(machine);
  g_bBigToolbars = switchIsOne(user.Get(), kToolbarSettingsPath, kBigToolbars);
  // Only ever raises the flag: a TRUE set before this call survives a missing or zero setting, and
  // is what gets written back below.
  if (QyReadMultiInstance(user.Get())) g_bMultiInstance = TRUE;
  g_bWorkspaceColor = switchIsOne(user.Get(), kGeneralPath, kWorkspaceColor);
  std::string size;
  // A missing value leaves the former size, while one that does not parse sets it to 0.
  if (machine && machine->GetString(kGeneralPath, kScreenPixelSizeY, size))
    g_fScreenPixelSizeY = QyParsePixelSize(size.c_str());
  settings->OpenLocalUserRoot(localUser);
  if (localUser) localUser->SetDWORD(kGeneralPath, kMultInst, g_bMultiInstance ? 1 : 0);
  return TRUE;
}

BOOL GetBigToolbars(void) { return g_bBigToolbars; }
BOOL GetWorkspaceColor(void) { return g_bWorkspaceColor; }
float GetScreenPixelSizeY(void) { return g_fScreenPixelSizeY; }
