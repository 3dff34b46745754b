// What the suites of the viewer's windows share: the window manager's clean
// headless screen per test and the viewer's resource library loaded.
#pragma once

#include "platform-user/harness.h"
#include "platform/mfc/afxwin.h"
#include "viewer/model/MMresIds.h"
#include "viewer/viewer_resources.h"

namespace viewertest {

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
