// What the toolbar suites share: scratch files, the fixture resource library
// with the six small toolbars, a frame that docks, and a frame hook for the
// modal loops (the customise dialog's WM_ENTERIDLE).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "fixture.h"
#include "platform-registry/tempdir.h"
#include "resources.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxext.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"

namespace uitest {

// A scratch folder whose files are written with their folders made.
struct ScratchDir : TempDir {
  std::string write(const std::string &name, const std::string &bytes) const {
    std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    writeBytes(p, bytes);
    return p;
  }
};

// A frame whose WM_ENTERIDLE runs the test's steps and which enables the
// commands it is told to handle.
class CHookFrame : public CFrameWnd {
 public:
  std::function<void(HWND)> onIdle;
  std::set<UINT> handled;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override {
    if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI) && handled.count(nID) && pExtra) {
      static_cast<CCmdUI *>(pExtra)->Enable(TRUE);
      return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ENTERIDLE && onIdle) {
      onIdle(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
  }
};

// The fixture resource library in the chain for one test.
class ToolbarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InitCommonControls();
    module_ = LoadLibraryA(QY_UI_TOOLBARS_DLL);
    ASSERT_NE(module_, nullptr);
    library_ = new CDynLinkLibrary(module_, module_);
    app_ = std::make_unique<CWinApp>("toolbars");
  }
  void TearDown() override {
    if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    frame = nullptr;
    harness::pump();
    app_.reset();
    delete library_;
    if (module_) FreeLibrary(module_);
    UiTest::TearDown();
  }
  // A visible frame with its four dock bars (deletes itself with its window).
  CHookFrame *makeFrame(UINT menu = 0) {
    frame = new CHookFrame;
    EXPECT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(0, 0, 900, 600), nullptr,
                              menu ? MAKEINTRESOURCEA(menu) : nullptr));
    frame->EnableDocking(CBRS_ALIGN_ANY);
    app_->m_pMainWnd = frame;
    harness::pump();
    return frame;
  }
  CHookFrame *frame = nullptr;
  std::unique_ptr<CWinApp> app_;
  UiResources uiResources_;  // the framework's strings
  HMODULE module_ = nullptr;
  CDynLinkLibrary *library_ = nullptr;
};

}  // namespace uitest
