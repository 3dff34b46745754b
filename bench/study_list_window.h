// The study-list window, headless, over a large DICOMDIR written into a
// fresh folder of /tmp, which goes with the window.
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>

#include "Sl/SLentry.h"
#include "Sl/SLmanager.h"
#include "Sl/SLresources.h"
#include "bench/dicomdir_media.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"

namespace benchmedia {

struct StudyListWindow {
  std::string folder;
  CWnd owner;
  CDynLinkLibrary *resources = nullptr;
  CSLmanager *window = nullptr;

  StudyListWindow() = default;
  StudyListWindow(const StudyListWindow &) = delete;
  StudyListWindow &operator=(const StudyListWindow &) = delete;
  // Writes the DICOMDIR of layout, lets prepare change the folder, then
  // opens the window over it: false when a step fails.
  bool Open(const LargeDicomdirLayout &layout, const std::function<bool()> &prepare = nullptr) {
    char name[] = "/tmp/qy_bench_slwindowXXXXXX";
    if (!mkdtemp(name)) return false;
    folder = name;
    if (!makeLargeDicomdir(folder, layout) || (prepare && !prepare())) return false;
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    resources = new CDynLinkLibrary(SLgetResourceModule(), SLgetResourceModule());
    owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700,
                   nullptr, nullptr);
    return SLmanagerCreate(&window, &owner, 1) && SLmanagerOpenDicomDir(window, name);
  }
  ~StudyListWindow() {
    if (window) SLmanagerDestroy(window);
    if (owner.GetSafeHwnd()) owner.DestroyWindow();
    delete resources;
    if (!folder.empty()) system(("rm -rf '" + folder + "'").c_str());
  }
};

}  // namespace benchmedia
