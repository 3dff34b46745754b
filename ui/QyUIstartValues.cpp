/*
 * Fills the process-wide values that toolbar code reads, then loads the theme library. The version
 * is asked of the common controls library itself, so DisplayInit has to come before the query that
 * loads it. A later call overwrites both values.
 */
#include "ui/QyUIstartValues.h"

#include "platform/win/display/display.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUIIconMenu.h"

int32_t ComCtlVersion = 0;
CString ToolbarSeparatorMarker;

namespace {

constexpr int32_t kVersionScale = 100;

int32_t readComCtlVersion() {
  HMODULE comctl = LoadLibraryA("comctl32.dll");
  if (!comctl) return 0;
  using DllGetVersionProc = HRESULT (*)(DLLVERSIONINFO *);
  FARPROC proc = GetProcAddress(comctl, "DllGetVersion");
  int32_t version = 0;
  if (proc) {
    DLLVERSIONINFO info{};
    // DllGetVersion tells from cbSize which structure it was given, so this must be set before the
    // call. A failing result leaves the version at 0.
    info.cbSize = sizeof info;
    auto getVersion = reinterpret_cast<DllGetVersionProc>(reinterpret_cast<void (*)()>(proc));
    if (getVersion(&info) >= 0)
      version = static_cast<int32_t>(info.dwMajorVersion) * kVersionScale +
                static_cast<int32_t>(info.dwMinorVersion);
  }
  FreeLibrary(comctl);
  return version;
}

}  // namespace

void QyUIinitStartValues(void) {
  DisplayInit();  // registers the built-in "comctl32.dll"
  ComCtlVersion = readComCtlVersion();
  ToolbarSeparatorMarker = "<<SEPARATOR>>";
  QyUIloadThemeLibrary();
}
