// What the suites of the viewer's windows share: the window manager's clean
// headless screen per test and the viewer's resource library loaded.
#pragma once

#include "platform-user/harness.h"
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

class WindowTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    resources_ = new ViewerResources;
    ASSERT_TRUE(resources_->loaded());
  }
  void TearDown() override {
    delete resources_;
    resources_ = nullptr;
    harness::UserTest::TearDown();
  }
  ViewerResources *resources_ = nullptr;
};

}  // namespace viewertest
