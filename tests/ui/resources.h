// The UI framework's resource library ("QyUIres.DLL", built beside the
// program) in the resource chain for a whole suite.
#pragma once

#include "platform/mfc/afxdll.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUIresIds.h"

namespace uitest {

class UiResources {
 public:
  UiResources() {
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    module_ = LoadLibraryA(QYUI_RES_LIBRARY);
    if (module_) library_ = new CDynLinkLibrary(module_, module_);
  }
  ~UiResources() {
    delete library_;
    if (module_) FreeLibrary(module_);
    KernelSetModuleFileName(nullptr);
  }
  UiResources(const UiResources &) = delete;
  UiResources &operator=(const UiResources &) = delete;
  bool loaded() const { return library_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
  CDynLinkLibrary *library_ = nullptr;
};

}  // namespace uitest
