// The main frame on the headless window manager: the program's resource
// libraries in the resource chain (as start-up loads them), the viewer
// started, the frame's window class registered, and a frame made and
// destroyed per test. A test may point the root folder elsewhere (its own
// "toolbars.xml") before it makes the frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/QyMainFrame.h"
#include "base/BAappConfig.h"
#include "base/BAsettingsManager.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxext.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/module.h"
#include "viewer/startup/MMviewerStartup.h"

namespace apptest {

// The pixels of one image of an image list, drawn on white, rows top-down.
inline std::vector<uint32_t> listPixels(HIMAGELIST list, int image) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, cx, cy};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(list, image, dc, 0, 0, ILD_NORMAL);
  std::vector<uint32_t> out;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// Forgets what AppConfig.ini said (and where it was).
inline void resetAppConfig() {
  CAppConfig *config = GetAppConfig();
  config->intCache.RemoveAll();
  config->textCache.RemoveAll();
  config->path.Empty();
}

// A frame that runs the test's steps whenever a modal loop it owns runs dry
// (the dialog is cancelled when they run out) and records the commands it
// receives.
class StepFrame : public CQyMainFrame {
 public:
  std::vector<std::function<void(HWND dialog)>> steps;
  size_t next = 0;
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX) {
      const HWND dialog = reinterpret_cast<HWND>(lParam);
      if (next < steps.size()) {
        steps[next++](dialog);
        PostMessage(WM_NULL);
      } else {
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    }
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CQyMainFrame::WindowProc(message, wParam, lParam);
  }
};

// The resource libraries, in the order start-up loads them.
inline const char *const kLibraries[] = {"QyMMres.DLL", "QyUIres.DLL", "SLres.DLL", "GRextRes.DLL",
                                         "MMres.DLL",   "RPres.DLL",   "MMres2.DLL"};

class FrameTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    for (const char *name : kLibraries) {
      if (!loadLibrary(name)) continue;
      HMODULE module = LoadLibraryA(name);
      ASSERT_NE(module, nullptr) << name;
      modules_.push_back(module);
      libraries_.push_back(new CDynLinkLibrary(module, module));
    }
    ASSERT_TRUE(MMviewerStartup());
    // As in a run of the program: every write through the store is dropped.
    GetSettingsManager()->SetReadOnly(TRUE);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = "KVT_MM_MAINFRM";
    RegisterClassA(&wc);
  }
  void TearDown() override {
    destroy();
    QySetMainFrameHooks(QyMainFrameHooks{});
    QySetReportManagerGetter(nullptr);
    QySetDockingBarMaker(nullptr);
    UnregisterClassA("KVT_MM_MAINFRM", nullptr);
    MMviewerExit();
    GetSettingsManager()->SetReadOnly(FALSE);
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) delete *it;
    for (HMODULE m : modules_) FreeLibrary(m);
    libraries_.clear();
    modules_.clear();
    if (!root_.empty()) {
      unsetenv("KORVENT_MM_ROOT_FOLDER");
      std::system(("rm -rf '" + root_ + "'").c_str());
    }
    KernelSetModuleFileName(nullptr);
    harness::UserTest::TearDown();
  }

  // Whether start-up's library of that name is in the chain.
  virtual bool loadLibrary(const char *) const { return true; }

  // A root folder whose config folder holds this "toolbars.xml" (empty
  // text: none at all).
  void useToolbarLayout(const std::string &xml) {
    if (root_.empty()) {
      char tmpl[] = "/tmp/qyframeXXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      root_ = tmpl;
    }
    std::remove((root_ + "/config/toolbars.xml").c_str());
    ASSERT_EQ(0, std::system(("mkdir -p '" + root_ + "/config'").c_str()));
    if (!xml.empty()) std::ofstream(root_ + "/config/toolbars.xml") << xml;
    // No etc folder there: the shipped layout is not found either.
    setenv("KORVENT_MM_ROOT_FOLDER", (root_ + "/").c_str(), 1);
  }
  // The shipped layout without one toolbar's definition and order entry.
  static std::string shippedLayoutWithout(const std::string &name) {
    std::ifstream in(QY_SOURCE_DIR "/res/toolbars.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string open = "<toolbar name=\"" + name + "\" visible";
    size_t at = text.find(open);
    if (at != std::string::npos) text.erase(at, text.find("</toolbar>", at) + 10 - at);
    const std::string order = "<toolbar name=\"" + name + "\"/>";
    at = text.find(order);
    if (at != std::string::npos) text.erase(at, order.size());
    return text;
  }

  // Makes the frame's window; false when the frame refused.
  bool create(CQyMainFrame::CreateCallback callback = nullptr, HICON big = nullptr,
              HICON small = nullptr) {
    frame = new CQyMainFrame;
    if (!frame->BuildTitleAndMenus(WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr, callback,
                                   big, small)) {
      frame = nullptr;  // the platform deleted it with its window
      return false;
    }
    return true;
  }
  // A StepFrame as frame, shown at (x, y) with the size given.
  StepFrame *createStepFrame(int x, int y, int cx, int cy) {
    auto *made = new StepFrame;
    frame = made;
    if (!frame->BuildTitleAndMenus(WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr, nullptr,
                                   nullptr, nullptr)) {
      frame = nullptr;
      return nullptr;
    }
    frame->MoveWindow(x, y, cx, cy);
    frame->ShowWindow(SW_SHOW);
    harness::pump();
    return made;
  }
  void destroy() {
    if (frame && ::IsWindow(frame->GetSafeHwnd())) frame->DestroyWindow();
    frame = nullptr;
    harness::pump();
  }

  CQyMainFrame *frame = nullptr;

 private:
  std::vector<HMODULE> modules_;
  std::vector<CDynLinkLibrary *> libraries_;
  std::string root_;
};

}  // namespace apptest
