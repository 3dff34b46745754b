// The view's printing geometry and snapshot command end to end: the
// settings dialog and the export dialog scripted, captures to the clipboard
// and to files read back by Pillow, a cancelled rubber band.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "image_files_fixture.h"
#include "interact_fixture.h"
#include "mosaic_view_fixture.h"
#include "platform-shell/dialog_script.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/shell/commdlg.h"
#include "platform/win/user/msgbox.h"
#include "ui/QyUIdibSection.h"
#include "ui/resources.h"
#include "viewer/interact/MMexportFile.h"
#include "viewer/interact/MMimageFiles.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMprintCommand.h"
#include "viewer/model/MMresIds.h"
#include "viewer/interact/MMsnapshot.h"
#include "viewer/model/MMtexts.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMprintMapping.h"
#include "viewer/views/MMviewIds.h"
#include "viewer_env.h"
#include "support/plain_child_frame.h"

using namespace imagefiles;

TEST(MMprintMapping, FitsAndCentresInTheMargins) {
  struct Row {
    int32_t w, h, horz, vert, lx, ly;
    bool ok;
    MMprintMapping want;
  };
  const Row rows[] = {
      // A 400 x 300 view on A4 at 300 dpi: full width.
      {400, 300, 2400, 3300, 300, 300, true, {20, 765, 2360, 1770}},
      // Taller than the page's shape: full height.
      {100, 1000, 2400, 3300, 300, 300, true, {1037, 20, 326, 3260}},
      // Uneven dpi keeps the shape in inches.
      {400, 400, 2400, 3300, 300, 600, true, {385, 20, 1630, 3260}},
      // 600 dpi overflowed 32 bits before.
      {30000, 20000, 4800, 6600, 600, 600, true, {20, 1714, 4760, 3173}},
      {0, 300, 2400, 3300, 300, 300, false, {}},
      {400, 300, 40, 3300, 300, 300, false, {}},
      {400, 300, 2400, 3300, 0, 300, false, {}},
  };
  for (const Row &r : rows) {
    MMprintMapping m;
    const bool ok = MMmapPrintPicture(r.w, r.h, r.horz, r.vert, r.lx, r.ly, &m);
    EXPECT_EQ(ok, r.ok) << r.w << "x" << r.h;
    if (!ok) continue;
    EXPECT_EQ(m.x, r.want.x) << r.w << "x" << r.h;
    EXPECT_EQ(m.y, r.want.y) << r.w << "x" << r.h;
    EXPECT_EQ(m.width, r.want.width) << r.w << "x" << r.h;
    EXPECT_EQ(m.height, r.want.height) << r.w << "x" << r.h;
  }
}

namespace {

// Modal dialogs over the main frame run the next step at each idle turn.
std::vector<std::function<void(HWND)>> *g_steps = nullptr;
size_t g_next = 0;

LRESULT CALLBACK idleHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto *ret = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
  if (code == HC_ACTION && ret->message == WM_ENTERIDLE && ret->wParam == MSGF_DIALOGBOX &&
      g_steps) {
    HWND dialog = reinterpret_cast<HWND>(ret->lParam);
    if (g_next < g_steps->size())
      (*g_steps)[g_next++](dialog);
    else
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The save dialog's step: a filter row chosen (none below 0), the name
// typed, OK.
std::function<void(HWND)> saveAs(const std::string &name, int filterRow) {
  return [name, filterRow](HWND d) {
    HWND types = GetDlgItem(d, FILEDLG_TYPES);
    if (filterRow >= 0) {
      SendMessageA(types, CB_SETCURSEL, WPARAM(filterRow), 0);
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(FILEDLG_TYPES, CBN_SELCHANGE), LPARAM(types));
    }
    HWND edit = GetDlgItem(d, FILEDLG_NAME);
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SetWindowTextA(edit, name.c_str());
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  };
}

class ViewSnapshot : public DialogScriptTest {
 protected:
  void SetUp() override {
    DialogScriptTest::SetUp();
    MMregisterViewerMessages();
    uiResources_ = std::make_unique<uitest::UiResources>();
    resources_ = std::make_unique<viewertest::ViewerResources>();
    ASSERT_TRUE(resources_->loaded());
    viewerenv::freshSettings(user);
    MMresetExportFileDialog();
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, idleHook, nullptr, 0);
    g_steps = &script;
    g_next = 0;
    UserResetPrompts();
  }
  void TearDown() override {
    // The clipboard owns the last snapshot: give it back before the checks
    // for leaks at exit.
    clearClipboard();
    g_steps = nullptr;
    UnhookWindowsHookEx(hook_);
    viewerenv::leaveSettings();
    resources_.reset();
    uiResources_.reset();
    DialogScriptTest::TearDown();
  }
  void settings(DWORD area, DWORD destination, DWORD colour) {
    ASSERT_TRUE(user->SetDWORD(kMMscreenCapturePath, "SnapshotArea", area));
    ASSERT_TRUE(user->SetDWORD(kMMscreenCapturePath, "InsertSnapshot", destination));
    ASSERT_TRUE(user->SetDWORD(kMMscreenCapturePath, "SnapshotType", colour));
  }
  // The snapshot dialog's OK, then the given steps.
  void run(CMMview *view, std::vector<std::function<void(HWND)>> after = {}) {
    script = {[](HWND d) { SendMessageA(d, WM_COMMAND, IDOK, 0); }};
    for (auto &s : after) script.push_back(std::move(s));
    g_next = 0;
    view->SendMessage(WM_COMMAND, ID_MM_SNAPSHOT, 0);
    harness::pump();
    EXPECT_EQ(g_next, script.size());
  }
  // Width and height of the clipboard's DIB, or (0, 0).
  static SIZE clipboardSize() {
    SIZE s = {0, 0};
    if (!OpenClipboard(nullptr)) return s;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
      const auto *info = static_cast<const BITMAPINFOHEADER *>(GlobalLock(h));
      s = {info->biWidth, std::abs(info->biHeight)};
      GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
  }
  static void clearClipboard() {
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
  }
  std::vector<std::function<void(HWND)>> script;
  CSettingsKeyPtr user;
  HHOOK hook_ = nullptr;
  std::unique_ptr<uitest::UiResources> uiResources_;
  std::unique_ptr<viewertest::ViewerResources> resources_;
};

}  // namespace

TEST_F(ViewSnapshot, EveryAreaReachesTheClipboard) {
  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  harness::pump();
  // What the view renders for areas 3 and 4 (both texts on by default).
  auto renderedSize = [&](int32_t currentOnly) {
    MMexportOptions options;
    options.currentImageOnly = currentOnly;
    options.windowInfo = options.frameInfo = 1;
    int32_t header = 0;
    HGLOBAL dib = w.view->CreatePackedDib(&header, &options);
    EXPECT_NE(dib, nullptr);
    SIZE s = {0, 0};
    if (!dib) return s;
    const auto *info = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    s = {info->biWidth, std::abs(info->biHeight)};
    GlobalUnlock(dib);
    GlobalFree(dib);
    return s;
  };
  const SIZE viewSize = renderedSize(0);
  const SIZE imageSize = renderedSize(1);
  EXPECT_NE(viewSize.cx, imageSize.cx);

  for (DWORD area : {0u, 2u, 3u, 4u}) {
    for (DWORD colour : {0u, 1u}) {
      clearClipboard();
      settings(area, kMMsnapClipboard, colour);
      run(w.view);
      const SIZE got = clipboardSize();
      EXPECT_GT(got.cx, 0) << area;
      EXPECT_GT(got.cy, 0) << area;
      if (area == kMMsnapView || area == kMMsnapCurrentImage) {
        const SIZE want = area == kMMsnapView ? viewSize : imageSize;
        EXPECT_EQ(got.cx, want.cx) << area;
        EXPECT_EQ(got.cy, want.cy) << area;
      }
    }
  }
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

std::vector<UINT> g_statuses;

TEST_F(ViewSnapshot, AClipboardHeldElsewhereGivesStatusAndBeep) {
  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  harness::pump();
  g_statuses.clear();
  MMsetPrintStatusSink([](UINT id) { g_statuses.push_back(id); });
  settings(kMMsnapView, kMMsnapClipboard, 1);
  ASSERT_TRUE(OpenClipboard(owner));
  UserScriptBeep();
  run(w.view);
  CloseClipboard();
  MMsetPrintStatusSink(nullptr);
  EXPECT_EQ(g_statuses, std::vector<UINT>{IDS_MM_CLIPBOARD_REFUSED});
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

TEST_F(ViewSnapshot, ACancelledRubberBandWarns) {
  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  harness::pump();
  clearClipboard();
  settings(kMMsnapRectangle, kMMsnapClipboard, 1);
  UserScriptMessageBox(IDOK);
  // The key press comes after the dialog, inside the band's own loop.
  script = {[&](HWND d) {
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    PostMessageA(w.view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  }};
  g_next = 0;
  w.view->SendMessage(WM_COMMAND, ID_MM_SNAPSHOT, 0);
  harness::pump();
  const std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, MMloadText(IDS_MM_SNAPSHOT_NOTHING));
  EXPECT_EQ(prompts[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
  EXPECT_EQ(clipboardSize().cx, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

constexpr UINT_PTR kBandTimer = 77;

TEST_F(ViewSnapshot, ACompletedRubberBandCapturesItsRectangle) {
  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  harness::pump();
  clearClipboard();
  settings(kMMsnapRectangle, kMMsnapClipboard, 1);
  CPoint from(20, 30);
  w.view->ClientToScreen(&from);
  // Press, drag 121 x 90 (beyond the view: the band may cross windows; a
  // width that is no multiple of 4 gains no padding columns), release; injected from a timer once
  // the modal dialog has gone (input to a disabled owner is dropped).
  static CPoint s_from;
  s_from = from;
  script = {[&](HWND d) {
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    SetTimer(w.view->m_hWnd, kBandTimer, 1, [](HWND wnd, UINT, UINT_PTR id, DWORD) {
      KillTimer(wnd, id);
      harness::down(s_from.x, s_from.y);
      harness::move(s_from.x + 60, s_from.y + 40);
      harness::move(s_from.x + 121, s_from.y + 90);
      harness::up(s_from.x + 121, s_from.y + 90);
    });
  }};
  g_next = 0;
  w.view->SendMessage(WM_COMMAND, ID_MM_SNAPSHOT, 0);
  harness::pump();
  const SIZE got = clipboardSize();
  EXPECT_EQ(got.cx, 121);
  EXPECT_EQ(got.cy, 90);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

namespace {

// Top-down RGB of a picture.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// What the view renders for the snapshot areas 3 (view) and 4 (current
// image), with both texts.
Picture rendered(CMMview *view, int32_t currentOnly) {
  MMexportOptions options;
  options.currentImageOnly = currentOnly;
  options.windowInfo = options.frameInfo = 1;
  int32_t header = 0;
  Picture p;
  HGLOBAL dib = view->CreatePackedDib(&header, &options);
  MMdibPixels pixels;
  if (dib && MMdibFromGlobal(dib, &pixels)) {
    p.width = pixels.width;
    p.height = pixels.height;
    p.rgb.resize(size_t(p.width) * p.height * 3);
    MMdibToRgb(pixels, p.rgb.data());
    GlobalUnlock(dib);
  }
  if (dib) GlobalFree(dib);
  return p;
}

// Mean absolute difference between Pillow's "width height rgbhex" of a file
// and the picture; -1 when the sizes disagree (no padding columns).
double fileError(const std::string &line, const Picture &want) {
  std::istringstream in(line);
  int32_t w = 0, h = 0;
  std::string hexRgb;
  in >> w >> h >> hexRgb;
  if (h != want.height || w != want.width || hexRgb.size() != size_t(w) * h * 6) return -1;
  double sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w * 3; ++x) {
      const int got = std::stoi(hexRgb.substr((size_t(y) * w * 3 + x) * 2, 2), nullptr, 16);
      sum += std::abs(got - int(want.rgb[size_t(y) * want.width * 3 + x]));
    }
  }
  return sum / (double(want.width) * h * 3);
}

}  // namespace

TEST_F(ViewSnapshot, FilesInEveryFormatReadBackByPillow) {
  if (!havePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  harness::pump();
  const std::string folder = root.string();
  auto sliderOk = [](HWND s) { SendMessageA(s, WM_COMMAND, IDOK, 0); };
  // A bare name gets the chosen filter's extension.
  settings(kMMsnapView, kMMsnapFile, 1);
  run(w.view, {saveAs(folder + "/scan", 1)});
  settings(kMMsnapView, kMMsnapFile, 0);
  run(w.view, {saveAs(folder + "/grey", 0)});
  settings(kMMsnapCurrentImage, kMMsnapFile, 1);
  run(w.view, {saveAs(folder + "/image", 2), sliderOk});
  const std::vector<std::string> paths = {folder + "/scan.png", folder + "/grey.bmp",
                                          folder + "/image.jpg"};
  const auto read = pillowRead(paths);
  for (const std::string &p : paths) ASSERT_EQ(read.count(p), 1u) << p;
  // Each file holds what the view renders (the dialog's texts on): PNG
  // exactly, the grey BMP as the mean of red, green and blue, JPEG within
  // a tolerance. Files are as wide as the picture.
  const Picture view = rendered(w.view, 0), image = rendered(w.view, 1);
  Picture grey = view;
  for (size_t i = 0; i + 2 < grey.rgb.size(); i += 3)
    grey.rgb[i] = grey.rgb[i + 1] = grey.rgb[i + 2] =
        uint8_t((grey.rgb[i] + grey.rgb[i + 1] + grey.rgb[i + 2]) / 3);
  EXPECT_EQ(fileError(read.at(paths[0]), view), 0.0);
  EXPECT_EQ(fileError(read.at(paths[1]), grey), 0.0);
  const double jpeg = fileError(read.at(paths[2]), image);
  EXPECT_GE(jpeg, 0.0);
  EXPECT_LT(jpeg, 4.0);
  // Cancel in the file dialog writes nothing.
  settings(kMMsnapView, kMMsnapFile, 1);
  run(w.view, {[](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_FALSE(std::filesystem::exists(folder + "/scan.bmp"));
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

namespace {

// The print dialog to the file destination (the path is typed next).
void printToFile(HWND dlg) {
  SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_SETCURSEL, 0, 0);
  SendMessageA(dlg, WM_COMMAND, IDOK, 0);
}

}  // namespace

TEST_F(ViewSnapshot, APrintedPageHoldsTheViewWhereMapped) {
  // No print system: the file destination only.
  const std::filesystem::path bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "lpstat") << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(bin / "lpstat", std::filesystem::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  mosaictest::MosaicWindow w(4, 32, RECT{0, 0, 300, 240}, 2, 2);
  // Room for the child: the MDI client's scroll bars would cover it.
  w.main->MoveWindow(0, 0, 600, 500);
  w.view->GetParentFrame()->MoveWindow(0, 0, 400, 300);
  harness::pump();
  w.app->UpdatePrinterSelection(FALSE);
  ASSERT_TRUE(w.app->m_hDevMode);
  auto *mode = static_cast<DEVMODEA *>(GlobalLock(w.app->m_hDevMode));
  mode->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  mode->dmPrintQuality = mode->dmYResolution = 300;
  GlobalUnlock(w.app->m_hDevMode);

  const std::string png = (root / "page.png").string();
  script = {printToFile, saveAs(png, -1)};
  g_next = 0;
  w.view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  harness::pump();
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(g_next, script.size());

  std::vector<uint8_t> px;
  int pw = 0, ph = 0;
  ASSERT_TRUE(PngReadBgra(png.c_str(), px, pw, ph));
  CRect client;
  w.view->GetClientRect(&client);
  MMprintMapping map;
  ASSERT_TRUE(MMmapPrintPicture(client.Width(), client.Height(), pw, ph, 300, 300, &map));
  auto at = [&](int x, int y) {
    const uint8_t *p = &px[(size_t(y) * pw + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  // Paper outside, the view's black field just inside each corner.
  EXPECT_EQ(at(map.x - 2, map.y + map.height / 2), RGB(255, 255, 255));
  EXPECT_EQ(at(map.x + map.width + 1, map.y + map.height / 2), RGB(255, 255, 255));
  EXPECT_EQ(at(map.x + 2, map.y + 2), RGB(0, 0, 0));
  EXPECT_EQ(at(map.x + map.width - 3, map.y + map.height - 3), RGB(0, 0, 0));

  // Pixel by pixel: the page at the centre of each view pixel's square is
  // that pixel as painted on the screen.
  HGLOBAL shot = CQyUIdibSection::CaptureWindow(w.view->m_hWnd, &client);
  ASSERT_NE(shot, nullptr);
  const auto *info = static_cast<const BITMAPINFOHEADER *>(GlobalLock(shot));
  ASSERT_EQ(info->biBitCount, 32);
  ASSERT_EQ(info->biWidth, client.Width());
  const uint8_t *bits = reinterpret_cast<const uint8_t *>(info) + info->biSize + 12;
  const bool bottomUp = info->biHeight > 0;
  auto viewAt = [&](int x, int y) {
    const int row = bottomUp ? client.Height() - 1 - y : y;
    const uint8_t *p = bits + (size_t(row) * client.Width() + x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  // The screen alone shows the selection frame.
  const COLORREF kSelectionRed = RGB(255, 0, 0);
  int differing = 0, image = 0;
  for (int y = 0; y < client.Height(); ++y) {
    for (int x = 0; x < client.Width(); ++x) {
      const COLORREF want = viewAt(x, y);
      const int px = map.x + int((2 * x + 1) * int64_t(map.width) / (2 * client.Width()));
      const int py = map.y + int((2 * y + 1) * int64_t(map.height) / (2 * client.Height()));
      if (want != RGB(0, 0, 0)) ++image;
      if (want == kSelectionRed) continue;
      if (at(px, py) != want) ++differing;
    }
  }
  GlobalUnlock(shot);
  GlobalFree(shot);
  EXPECT_GT(image, client.Width() * client.Height() / 4);
  EXPECT_EQ(differing, 0) << "of " << image;
}

TEST_F(ViewSnapshot, PreviewEndsWithTheFrameAsItWas) {
  mosaictest::MosaicWindow w(4, 32, RECT{10, 20, 310, 260}, 2, 2);
  harness::pump();
  CFrameWnd *frame = w.view->GetParentFrame();
  WINDOWPLACEMENT before = {};
  before.length = sizeof before;
  frame->GetWindowPlacement(&before);
  w.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  harness::pump();
  EXPECT_TRUE(w.view->IsPrintPreview());
  SetFocus(::GetDlgItem(w.main->m_hWnd, AFX_IDW_PANE_FIRST));
  harness::key(VK_ESCAPE);
  harness::pump();
  EXPECT_FALSE(w.view->IsPrintPreview());
  WINDOWPLACEMENT after = {};
  after.length = sizeof after;
  frame->GetWindowPlacement(&after);
  EXPECT_EQ(after.showCmd, before.showCmd);
  EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

namespace {

// A series frame of the viewer's own class, without patients.
using support::PlainFrame;

}  // namespace

TEST_F(ViewSnapshot, PreviewScreenMaximisesASeriesFrameAndRestoresIt) {
  auto *frame = new PlainFrame;
  mosaictest::MosaicWindow w(4, 32, RECT{10, 20, 310, 260}, 2, 2, frame);
  harness::pump();
  CRect before;
  frame->GetWindowRect(&before);
  ASSERT_FALSE(frame->IsScreenMaximized());
  w.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  harness::pump();
  ASSERT_TRUE(w.view->IsPrintPreview());
  EXPECT_TRUE(frame->IsScreenMaximized());
  CRect during;
  frame->GetWindowRect(&during);
  EXPECT_GT(during.Width(), before.Width());
  SetFocus(::GetDlgItem(w.main->m_hWnd, AFX_IDW_PANE_FIRST));
  harness::key(VK_ESCAPE);
  harness::pump();
  EXPECT_FALSE(w.view->IsPrintPreview());
  EXPECT_FALSE(frame->IsScreenMaximized());
  CRect after;
  frame->GetWindowRect(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

TEST_F(ViewSnapshot, ExportDialogCases) {
  g_steps = nullptr;  // the owner window runs this script
  const std::string folder = root.string();
  auto filterShown = [](int want) {
    return [want](HWND d) {
      EXPECT_EQ(SendDlgItemMessageA(d, FILEDLG_TYPES, CB_GETCURSEL, 0, 0), want);
    };
  };
  struct Row {
    int32_t movie, withDicom;
    std::vector<std::function<void(HWND)>> steps;
    int32_t ok;
    std::string path;
    int32_t type;
  };
  CWnd *parent = CWnd::FromHandle(owner);
  const Row rowsTable[] = {
      // DICOM offered: a bare name gets ".dcm"; the index is remembered.
      {0, 1, {saveAs(folder + "/a", 3)}, 1, folder + "/a.dcm", kMMexportDicom},
      // Without DICOM an index above 3 starts again at 1.
      {0,
       0,
       {[&](HWND d) {
         filterShown(0)(d);
         saveAs(folder + "/b", -1)(d);
       }},
       1,
       folder + "/b.bmp",
       kMMexportBmp},
      // A typed extension that names an offered format wins over the
      // filter (any case); another gets the filter's added; dots in
      // folders do not count.
      {0, 0, {saveAs(folder + "/c.d/e.tif", 1)}, 1, folder + "/c.d/e.tif.png", kMMexportPng},
      {0, 0, {saveAs(folder + "/c.d/f", 1)}, 1, folder + "/c.d/f.png", kMMexportPng},
      {0, 0, {saveAs(folder + "/snap.png", 0)}, 1, folder + "/snap.png", kMMexportPng},
      {0, 0, {saveAs(folder + "/snap.BMP", 1)}, 1, folder + "/snap.BMP", kMMexportBmp},
      {0,
       0,
       {saveAs(folder + "/snap.jpeg", 0), [](HWND s) { SendMessageA(s, WM_COMMAND, IDOK, 0); }},
       1,
       folder + "/snap.jpeg",
       kMMexportJpeg},
      // DICOM only where it is offered.
      {0, 0, {saveAs(folder + "/g.dcm", 0)}, 1, folder + "/g.dcm.bmp", kMMexportBmp},
      {0, 1, {saveAs(folder + "/h.png", 3)}, 1, folder + "/h.png", kMMexportPng},
      // A movie: always AVI.
      {1, 0, {saveAs(folder + "/m", -1)}, 1, folder + "/m.avi", kMMexportAvi},
      // Cancel.
      {0, 0, {[](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }}, 0, "", 0},
  };
  std::filesystem::create_directories(root / "c.d");
  for (const Row &r : rowsTable) {
    steps = r.steps;
    next = 0;
    CString path;
    int32_t type = 0;
    int32_t quality = 0;
    EXPECT_EQ(MMexportFileDialog(parent, r.movie, r.withDicom, &path, &type, &quality), r.ok)
        << r.path;
    EXPECT_EQ(next, steps.size()) << r.path;
    if (!r.ok) continue;
    EXPECT_STREQ(path, r.path.c_str());
    EXPECT_EQ(type, r.type) << r.path;
  }
  // JPEG: the slider's value is returned and remembered, whichever button.
  steps = {saveAs(folder + "/j", 2), [](HWND s) {
             SendMessageA(s, WM_HSCROLL, SB_LEFT, 0);
             SendMessageA(s, WM_COMMAND, IDCANCEL, 0);
           }};
  next = 0;
  CString path;
  int32_t type = 0, quality = 0;
  ASSERT_EQ(MMexportFileDialog(parent, 0, 0, &path, &type, &quality), 1);
  EXPECT_EQ(type, kMMexportJpeg);
  EXPECT_NE(quality, 75);
  // Remembered for the next export.
  const int32_t held = quality;
  steps = {saveAs(folder + "/k", 2), [](HWND s) { SendMessageA(s, WM_COMMAND, IDOK, 0); }};
  next = 0;
  ASSERT_EQ(MMexportFileDialog(parent, 0, 0, &path, &type, &quality), 1);
  EXPECT_EQ(quality, held);
  EXPECT_STREQ(path, (folder + "/k.jpg").c_str());
}
