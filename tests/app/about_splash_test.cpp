// The About box (version line, company choice, links through a fake
// launcher, one box at a time) and the start-up splash (its picture centred
// over the frame, pixel for pixel, until clicked; none after "-RegServer").
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/QyAboutDlg.h"
#include "app/QySplashWnd.h"
#include "app/QyWinApp.h"
#include "app_fixture.h"
#include "base/BAappConfig.h"
#include "frame_fixture.h"
#include "platform/win/display/display.h"
#include "ui/MMpalette.h"
#include "support/window_centre.h"

namespace fs = std::filesystem;

namespace apptest {
namespace {

// The buffer starts zeroed, so a control that is missing or has no text gives an empty string.
// Text beyond 511 characters is cut off.
std::string itemText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

using support::centreOf;

// The RGB pixels of a 24-bit bottom-up BMP file, rows top-down.
std::vector<uint32_t> bmpPixels(const std::string &path, int *width, int *height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  // The header fields read here sit at offsets 10, 18 and 22, which are not multiples of four, so
  // the bytes are copied out instead of read through a cast pointer.
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  const uint32_t offset = u32(10);
  *width = static_cast<int>(u32(18));
  *height = static_cast<int>(u32(22));
  // Each stored row is padded to a multiple of four bytes: a width of 5 needs 15 bytes of pixels
  // and takes 16.
  const size_t stride = (static_cast<size_t>(*width) * 3 + 3) & ~size_t{3};
  std::vector<uint32_t> out;
  for (int y = 0; y < *height; ++y) {
    // The file stores the bottom row first, so y = 0 reads the last stored row. With a height of
    // 2, y = 0 reads stored row 1 and y = 1 reads row 0.
    const size_t row = offset + static_cast<size_t>(*height - 1 - y) * stride;
    for (int x = 0; x < *width; ++x) {
      const unsigned char *p = &b[row + static_cast<size_t>(x) * 3];
      // The file holds blue, green, red. RGB() puts red in the low byte, the same form the splash
      // test builds from the screen's pixels.
      out.push_back(RGB(p[2], p[1], p[0]));
    }
  }
  return out;
}

class AboutAndSplash : public FrameTest {
 protected:
  // The company id and the configuration outlive a single test, so both are reset here and again
  // in TearDown. PATH is saved because the link test puts its own folder in front of it.
  void SetUp() override {
    FrameTest::SetUp();
    hives = std::make_unique<Hives>(scratch);
    QySetCompanyId(0);
    resetAppConfig();
    oldPath = getenv("PATH") ? getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    // The variable goes before the reset, so that a configuration read afterwards cannot come from
    // this test's scratch folder.
    unsetenv("KORVENT_MM_ROOT_FOLDER");
    resetAppConfig();
    QySetCompanyId(0);
    SetSplashEnabled(TRUE);
    FrameTest::TearDown();
    app.reset();
    hives.reset();
  }
  // The frame as the application's main window, shown.
  bool createMain() {
    // Failure is returned rather than asserted, because a fatal gtest assertion only works in a
    // function returning void. Callers wrap the call in ASSERT_TRUE.
    stepFrame = createStepFrame(100, 60, 900, 700);
    if (!stepFrame) return false;
    app = std::make_unique<CWinApp>();
    app->m_pMainWnd = frame;
    return true;
  }
  // An AppConfig.ini with this DISPLAY section in the scratch root.
  void useAppConfig(const std::string &display) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reset below lets it be read.
    std::ofstream(scratch.path("AppConfig.ini")) << "[DISPLAY]\n" << display;
    setenv("KORVENT_MM_ROOT_FOLDER", (scratch.root + "/").c_str(), 1);
    resetAppConfig();
  }
  // Runs the About box with the steps; the texts each step saw.
  void runAbout(std::vector<std::function<void(HWND)>> steps) {
    // The frame runs the steps while the box is open and counts them in next, so QyShowAboutBox
    // returns only once the box has closed. Comparing next with the number of steps catches a box
    // that never opened or closed early, where the steps' own checks would have been skipped
    // silently.
    stepFrame->steps = std::move(steps);
    stepFrame->next = 0;
    QyShowAboutBox("CD-ROM");
    EXPECT_EQ(stepFrame->next, stepFrame->steps.size());
    EXPECT_FALSE(QyIsAboutBoxOpen());
  }

  // Declared before hives, which is built on it, so that the folder is also destroyed after them.
  Scratch scratch;
  std::unique_ptr<Hives> hives;
  std::unique_ptr<CWinApp> app;
  StepFrame *stepFrame = nullptr;
  std::string oldPath;
};

TEST_F(AboutAndSplash, VersionLines) {
  ASSERT_TRUE(createMain());
  int32_t major = 0, minor = 0, build = 0, prerelease = 0;
  ASSERT_TRUE(GetOwnFileVersion(&major, &minor, &build, &prerelease));
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build),
            "6.1.5");
  EXPECT_EQ(prerelease, -1);
  struct Row {
    bool known;
    int32_t major, minor, build, prerelease;
    const char *line;
  };
  // A build of 0 is left out of the line. A prerelease of -1 means none, while 0 still prints the
  // word with its trailing space and no number.
  const Row rows[] = {
      {true, 6, 1, 5, -1, "CD-ROM Viewer version  6.1  build 5"},
      {true, 6, 1, 0, -1, "CD-ROM Viewer version  6.1"},
      {true, 6, 1, 5, 0, "CD-ROM Viewer version  6.1  build 5  pre-release "},
      {true, 2, 10, 0, 3, "CD-ROM Viewer version  2.10  pre-release 3"},
      {false, 0, 0, 0, -1, "CD-ROM Viewer version"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(std::string(QyFormatVersionLine(r.known, r.major, r.minor, r.build, r.prerelease)),
              r.line);
}

TEST_F(AboutAndSplash, CompanyByConfigurationMachineValueOrStartUpsValue) {
  const char *key = "Software\\KORVENT\\Qyvu";
  struct Row {
    const char *config;   // DISPLAY section, or null
    DWORD machine, user;  // Hives::kMissing: absent
    int32_t id;
  };
  // The configuration wins over the machine value, and that over the user value. A configured 0
  // with both registry values absent ends at 1. Each row expects a different id, so one left over
  // from the row before cannot pass.
  const Row rows[] = {
      {"CompanyInfo=104\n", 106, 105, 104},
      {nullptr, 106, 105, 106},
      {nullptr, Hives::kMissing, 105, 105},
      {"CompanyInfo=0\n", Hives::kMissing, Hives::kMissing, 1},
  };
  for (const Row &r : rows) {
    // Registry values, variable and file are all cleared for each row. Otherwise the machine value
    // 106 of the second row would still decide the third.
    hives->clear();
    unsetenv("KORVENT_MM_ROOT_FOLDER");
    std::filesystem::remove(scratch.path("AppConfig.ini"));
    if (r.config) useAppConfig(r.config);
    // Rows without a configuration do not go through useAppConfig, so the settings of the row
    // before have to be dropped here.
    resetAppConfig();
    if (r.machine != Hives::kMissing)
      Hives::setDword(HKEY_LOCAL_MACHINE, key, "CompanyInfo", r.machine);
    if (r.user != Hives::kMissing) Hives::setDword(HKEY_CURRENT_USER, key, "CompanyInfo", r.user);
    SelectCompanyInfo();
    EXPECT_EQ(QyGetCompanyId(), r.id) << (r.config ? r.config : "no config");
  }
}

TEST_F(AboutAndSplash, AboutBoxShowsItsCompanyAndOnlyOnce) {
  ASSERT_TRUE(createMain());
  useAppConfig("CompanyInfo=104\n");
  HWND seen = nullptr;
  std::string version, title, textA, web, mail;
  bool noticeShown = true;
  // The texts are copied into locals while the box is open, since its window no longer exists once
  // runAbout returns.
  runAbout({[&](HWND dialog) {
    seen = dialog;
    version = itemText(dialog, 10074);
    title = itemText(dialog, 10077);
    textA = itemText(dialog, 10090);
    web = itemText(dialog, 10075);
    mail = itemText(dialog, 10076);
    noticeShown = IsWindowVisible(GetDlgItem(dialog, 10092)) != FALSE;
    // A second About while this one is open does nothing.
    EXPECT_TRUE(QyIsAboutBoxOpen());
    QyShowAboutBox("CD-ROM");
    // The count already includes the running step, so 1 means that the nested call ran no further
    // one.
    EXPECT_EQ(stepFrame->next, 1u);
    EXPECT_EQ(GetActiveWindow(), dialog);
  }});
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
  // The test sets no id itself: SetUp left 0, and showing the box turned that into the configured
  // 104.
  EXPECT_EQ(QyGetCompanyId(), 104);
  EXPECT_EQ(version, "CD-ROM Viewer version  6.1  build 5");
  EXPECT_EQ(title, "Medical image viewer - CD-ROM");
  EXPECT_EQ(textA, "Supplier B");
  EXPECT_EQ(web, "https://b.example.org");
  EXPECT_EQ(mail, "Email : support@b.example.org");
  EXPECT_FALSE(noticeShown);

  // An id without a row: the neutral texts and the notice.
  QySetCompanyId(1);
  std::string notice;
  // The configuration still says 104, yet the neutral texts are expected: an id that is already
  // set is kept, not chosen again.
  runAbout({[&](HWND dialog) {
    textA = itemText(dialog, 10090);
    notice = itemText(dialog, 10078);
    noticeShown = IsWindowVisible(GetDlgItem(dialog, 10092)) != FALSE;
  }});
  EXPECT_EQ(textA, "Medical image viewer");
  EXPECT_EQ(notice, "This copy carries no supplier information.");
  EXPECT_TRUE(noticeShown);
}

TEST_F(AboutAndSplash, LinksOpenWithTheDesktopsLauncher) {
  ASSERT_TRUE(createMain());
  QySetCompanyId(105);
  // A launcher on PATH that writes its argument vector.
  RecordedArguments recorded(scratch.path("argv.log"));
  const std::string launcher = scratch.path("path/xdg-open");
  RecordedArguments::fake(launcher);
  // The scratch folder comes first, so the fake is found before a real xdg-open. The old PATH
  // stays behind it for other commands.
  setenv("PATH", (scratch.path("path") + ":" + oldPath).c_str(), 1);
  auto launched = [&] { return recorded.launched(); };
  std::vector<std::string> web, mail;
  // Clicking and reading are separate steps, so that the box can handle the click before the
  // launch is looked up. The second read must give the mail launch alone, without the web one.
  runAbout({[&](HWND dialog) {
              const POINT at = centreOf(GetDlgItem(dialog, 10075));
              harness::click(at.x, at.y);
            },
            [&](HWND) { web = launched(); },
            [&](HWND dialog) {
              const POINT at = centreOf(GetDlgItem(dialog, 10076));
              harness::click(at.x, at.y);
            },
            [&](HWND) { mail = launched(); }});
  // The first element is the path of the program that ran, which proves it was the fake one.
  EXPECT_EQ(web, (std::vector<std::string>{launcher, "https://c.example.org"}));
  // The box shows the address after "Email : ", but the launcher must receive it as a mailto:
  // link.
  EXPECT_EQ(mail, (std::vector<std::string>{launcher, "mailto:support@c.example.org"}));
}

TEST_F(AboutAndSplash, SplashSitsCentredOverTheFramePixelForPixelUntilClicked) {
  // Both depths must give the same pixels, so at 8 bits the picture's own colours have to reach
  // the screen through a palette.
  for (int bits : {32, 8}) {
    DISPLAY_CONFIG saved{};
    DisplayGetConfig(&saved);
    DISPLAY_CONFIG c = saved;
    c.bitsPerPixel = bits;
    ASSERT_TRUE(DisplayConfigure(&c));
    MMresetPaletteDeviceAnswer();  // the answer is kept per run
    ASSERT_TRUE(createMain());
    SetSplashEnabled(TRUE);
    ShowSplash(frame);
    CSplashWindow *splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr) << bits;
    harness::pump();
    // A second request while it shows makes no other.
    ShowSplash(frame);
    EXPECT_EQ(CSplashWindow::Current(), splash);

    int w = 0, h = 0;
    const std::vector<uint32_t> want =
        bmpPixels(std::string(QY_TEST_DATA) + "/app/splash/1003.bmp", &w, &h);
    RECT s{}, f{};
    splash->GetWindowRect(&s);
    frame->GetWindowRect(&f);
    EXPECT_EQ(s.right - s.left, w);
    EXPECT_EQ(s.bottom - s.top, h);
    // The sums are doubled centres, so a difference of 1 is half a pixel, which an odd size
    // difference makes unavoidable. In a frame from 100 to 900 (sum 1000), a picture 401 wide lies
    // at 299 to 700 (999) or 300 to 701 (1001).
    EXPECT_LE(std::abs((s.left + s.right) - (f.left + f.right)), 1) << bits;
    EXPECT_LE(std::abs((s.top + s.bottom) - (f.top + f.bottom)), 1) << bits;
    EXPECT_TRUE(splash->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(::GetWindow(splash->m_hWnd, GW_OWNER), frame->m_hWnd);

    // The first paint, and a repaint after it (the picture is not kept
    // between paints).
    for (int paint : {1, 2}) {
      if (paint == 2) {
        splash->InvalidateRect(nullptr, TRUE);
        splash->UpdateWindow();
        harness::pump();
      }
      auto screen = display::current().compose();
      int differ = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The splash's position is in screen coordinates, so the row is stepped by the width of
          // the whole screen, not of the picture.
          const uint32_t p = screen->pixels[static_cast<size_t>(s.top + y) * screen->width +
                                            static_cast<size_t>(s.left + x)];
          // Screen pixels hold red in the high colour byte, COLORREF in the low one: 0x102030
          // becomes 0x302010. The masks drop the top byte.
          const COLORREF got = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
          // Differences are counted, so a bad paint reports one number instead of a failure per
          // pixel.
          differ += got != want[static_cast<size_t>(y) * w + x];
        }
      EXPECT_EQ(differ, 0) << bits << " paint " << paint;
    }

    // It stays until clicked.
    harness::advance(5000);
    harness::pump();
    EXPECT_EQ(CSplashWindow::Current(), splash);
    harness::click(s.left + 3, s.top + 3);
    harness::pump();
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    // The frame and application go before the display is restored, and the next depth creates its
    // own.
    destroy();
    app.reset();
    DisplayConfigure(&saved);
    // Without this, the answer kept for the depth just tested would outlive the return to the
    // saved one.
    MMresetPaletteDeviceAnswer();
  }
}

TEST_F(AboutAndSplash, SplashGoesWithTheMainWindow) {
  ASSERT_TRUE(createMain());
  SetSplashEnabled(TRUE);
  ShowSplash(frame);
  ASSERT_NE(CSplashWindow::Current(), nullptr);
  // No click here: the splash is owned by the frame, and destroying the frame alone must also
  // clear Current().
  destroy();
  EXPECT_EQ(CSplashWindow::Current(), nullptr);
}

TEST_F(AboutAndSplash, RegServerShowsNoSplash) {
  ASSERT_TRUE(createMain());
  for (const char *param : {"RegServer", "UnRegServer"}) {
    // A new object for each switch, so that the flag set by one cannot carry over to the other.
    CQyCommandLineInfo info;
    info.ParseParam(param, TRUE, TRUE);
    SetSplashEnabled(info.m_bShowSplash);
    ShowSplash(frame);
    EXPECT_EQ(CSplashWindow::Current(), nullptr) << param;
  }
}

TEST_F(AboutAndSplash, PaletteFromAPackedDib) {
  struct Row {
    WORD bits;
    DWORD used;
    int tableEntries;  // entries the block holds
    int32_t count;     // of the palette, 0: none
  };
  // A used count of 0 means the full table for the depth, 256, 16 or 2 entries, and none at 24
  // bits. The result is then limited by what the block holds (10 entries give 10) and by 256 (1000
  // claimed with 300 present gives 256).
  const Row rows[] = {
      {8, 0, 256, 256}, {8, 16, 16, 16},     {4, 0, 16, 16}, {1, 0, 2, 2},
      {8, 0, 10, 10},   {8, 1000, 300, 256}, {24, 0, 0, 0},  {24, 3, 3, 3},
  };
  for (const Row &r : rows) {
    // The block is a header and its colour table, without pixels. Its size alone tells how many
    // entries are present: ten make 40 + 40 = 80 bytes.
    std::vector<unsigned char> block(sizeof(BITMAPINFOHEADER) + r.tableEntries * sizeof(RGBQUAD));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = r.bits;
    h.biClrUsed = r.used;
    std::memcpy(block.data(), &h, sizeof h);
    for (int i = 0; i < r.tableEntries; ++i) {
      // Each channel gets its own multiple of the index, so swapped channels show: entry 1 is blue
      // 1, green 2, red 3. The casts wrap larger values, such as 300 to 44.
      const RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(i * 2), static_cast<BYTE>(i * 3), 0};
      std::memcpy(&block[sizeof h + i * sizeof q], &q, sizeof q);
    }
    // Starting at -1 shows whether the call writes the count even when it makes no palette.
    int32_t count = -1;
    HPALETTE palette = CreatePaletteFromDib(
        reinterpret_cast<const BITMAPINFOHEADER *>(block.data()), block.size(), &count);
    EXPECT_EQ(count, r.count) << r.bits << " " << r.used << " " << r.tableEntries;
    EXPECT_EQ(palette != nullptr, r.count > 0);
    if (palette && r.count > 1) {
      PALETTEENTRY e{};
      ASSERT_EQ(GetPaletteEntries(palette, 1, 1, &e), 1u);
      EXPECT_EQ(e.peRed, 3);  // red from the table's third byte
      EXPECT_EQ(e.peGreen, 2);
      EXPECT_EQ(e.peBlue, 1);
    }
    // The palette belongs to the caller, so each row deletes its own.
    if (palette) DeleteObject(palette);
  }
  // A header longer than the block: none.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  // At 8 bits a full header would ask for 256 entries, so the refusal can only come from the block
  // being one byte short.
  h.biBitCount = 8;
  int32_t count = -1;
  EXPECT_EQ(CreatePaletteFromDib(&h, sizeof h - 1, &count), nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace apptest
