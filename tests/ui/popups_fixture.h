// What the hover-button and popup suites share: the UI resource library and
// the popups fixture library in the resource chain, and a window's centre.
#pragma once

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"
#include "resources.h"
#include "support/window_centre.h"

namespace uitest {

class PopupsTest : public UiTest {
 protected:
  static void SetUpTestSuite() { resources = new UiResources; }
  static void TearDownTestSuite() {
    delete resources;
    resources = nullptr;
  }
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(resources->loaded());
    InitCommonControls();
    fixture_ = LoadLibraryA(QY_UI_POPUPS_DLL);
    ASSERT_NE(fixture_, nullptr);
    library_ = new CDynLinkLibrary(fixture_, fixture_);
  }
  void TearDown() override {
    delete library_;
    if (fixture_) FreeLibrary(fixture_);
    UiTest::TearDown();
  }
  static UiResources *resources;

 private:
  HMODULE fixture_ = nullptr;
  CDynLinkLibrary *library_ = nullptr;
};

inline UiResources *PopupsTest::resources = nullptr;

}  // namespace uitest
