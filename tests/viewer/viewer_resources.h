// The viewer's resource library (strings, dialogs, menu icons) loaded beside
// the test program, for as long as the object lives.
#pragma once

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/kernel/module.h"
#include "viewer/model/MMresIds.h"

namespace viewertest {

class ViewerResources {
 public:
  ViewerResources() {
    module_ = LoadLibraryA(QY_PROGRAM_DIR "/" MM_RES_LIBRARY);
    if (module_) library_ = new CDynLinkLibrary(module_, module_);
  }
  ~ViewerResources() {
    delete library_;
    if (module_) FreeLibrary(module_);
  }
  ViewerResources(const ViewerResources &) = delete;
  ViewerResources &operator=(const ViewerResources &) = delete;
  bool loaded() const { return library_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
  CDynLinkLibrary *library_ = nullptr;
};

}  // namespace viewertest
