// Print targets: the stored page set-up and current target, the job, the
// page layout over device capabilities, pages written as image files and
// printed through the platform's printer device contexts (a PNG file, and a
// queue whose `lp` is a script of the test's).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_files_fixture.h"
#include "interact_fixture.h"
#include "platform-shell/dialog_script.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/png.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/shell/commdlg.h"
#include "ui/resources.h"
#include "base/BAappConfig.h"
#include "viewer/interact/MMprintCommand.h"
#include "viewer/interact/MMprintTarget.h"
#include "viewer/interact/MMprintTargetDlg.h"
#include "viewer/model/MMresIds.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer_env.h"

namespace fs = std::filesystem;
using namespace imagefiles;

namespace {

// Tests run against a fresh settings store, with dialogs answered by steps, functions that are run
// in turn on the dialog's window while next counts them. A target holds medium and orientation; a
// job holds margins, page range and bitmap. BeginDoc or StartDocOn readies the job, PrintPage puts
// out page m_nCurPage, and EndDoc finishes a document on a device context. MMlayoutPage needs just
// device capabilities, the job and the bitmap's size, so the printing test can compute the same
// layout and check pixels against it.
class PrintTargets : public DialogScriptTest {
 protected:
  void SetUp() override {
    DialogScriptTest::SetUp();
    uiResources_ = std::make_unique<uitest::UiResources>();
    resources_ = std::make_unique<viewertest::ViewerResources>();
    ASSERT_TRUE(resources_->loaded());
    ASSERT_TRUE(uiResources_->loaded());
    viewerenv::freshSettings(user);
    // Format, quality and folder are static and outlast a target, so a value left by one test
    // would reach the next.
    CMMimageFilePrintTarget::s_format = kMMfileBmp;
    CMMimageFilePrintTarget::s_quality = CMMimageFilePrintTarget::kDefaultQuality;
    CMMimageFilePrintTarget::s_folder.Empty();
  }
  // Undoes SetUp in reverse order, with the base fixture last.
  void TearDown() override {
    viewerenv::leaveSettings();
    resources_.reset();
    uiResources_.reset();
    DialogScriptTest::TearDown();
  }
  // A plain literal 0 would match both overloads of put and not compile; pass a DWORD variable or
  // a cast instead.
  void put(const char *name, DWORD v) {
    ASSERT_TRUE(user->SetDWORD(kMMprinterConfigPath, name, v));
  }
  void put(const char *name, const char *v) {
    ASSERT_TRUE(user->SetString(kMMprinterConfigPath, name, v));
  }
  // The job's bitmap from a packed DIB.
  static void load(CMMprintJob &job, const TestDib &dib) {
    HGLOBAL h = toGlobal(dib.packed);
    ASSERT_TRUE(job.m_dib.CreateFromPackedDib(h, nullptr));
    // The block is freed as soon as the bitmap is made, so m_dib must not go on using it.
    GlobalFree(h);
  }
  CSettingsKeyPtr user;
  // Held by pointer so that SetUp can create the resources after the base fixture is up and
  // TearDown can release them before it goes down.
  std::unique_ptr<uitest::UiResources> uiResources_;
  std::unique_ptr<viewertest::ViewerResources> resources_;
};

}  // namespace

TEST(MMprintKinds, TypeTextsCompareExactly) {
  const struct {
    const char *text;
    int32_t kind;
  } kRows[] = {{"WINDOWS", 0}, {"DICOM", 1}, {"BMP", 2}, {"UNKNOWN", 3},
               {"dicom", 3},   {"BMP ", 3},  {"", 3},    {nullptr, 3}};
  // The match is on the whole text: lower case, a trailing space, an empty text and null all give
  // 3, the same as the text UNKNOWN.
  for (const auto &r : kRows) EXPECT_EQ(MMprinterKindFromName(r.text), r.kind) << r.text;
  EXPECT_STREQ(MMprinterTypeText(1), "DICOM");
  // Numbers past either end of the table give a text too, so a caller need not check the range
  // first.
  EXPECT_STREQ(MMprinterTypeText(7), "UNKNOWN");
  EXPECT_STREQ(MMprinterTypeText(-1), "UNKNOWN");
}

TEST(MMprintKinds, LeadingNumbers) {
  const struct {
    const char *text;
    bool ok;
    int32_t value;
  } kRows[] = {{"250abc", true, 250}, {"250%", true, 250},      {"7", true, 7},
               {"abc", false, 0},     {"", false, 0},           {" 12", false, 0},
               {"-5", false, 0},      {"99999999999", false, 0}};
  // Digits must start the text; what follows them is ignored. A leading space or sign fails, and
  // so does 99999999999, which does not fit 32 bits.
  for (const auto &r : kRows) {
    int32_t v = -1;
    EXPECT_EQ(MMparseLeadingNumber(r.text, &v), r.ok) << r.text;
    // On failure the output value is left open: the rows' 0 is not compared.
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

TEST_F(PrintTargets, StoredPageSetUpReadsWithDefaultsAndRanges) {
  MMprinterMargins m{};
  // Every output starts at a value that is not its default, so one that is left unwritten shows
  // up.
  int32_t first = -1, second = -1, fit = -1, comment = -1, zoom = -1;
  CString text("x");
  EXPECT_EQ(MMreadPrinterConfig(&m, &first, &second, &fit, &comment, &zoom, &text), 1);
  // With nothing stored, the four margins are 20 mm each, hence 80.
  EXPECT_EQ(m.left + m.top + m.right + m.bottom, 80);
  EXPECT_EQ(fit, 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(comment, 0);
  EXPECT_EQ(zoom, 100);
  EXPECT_TRUE(text.IsEmpty());

  // One DWORD holds two margins: left in the high word, right in the low word. The vertical value
  // below has top and bottom in the same way.
  put(kMMprinterHorizontalMargins, (15u << 16) | 25u);
  // The two halves are checked apart: 1001 falls back to the default 20 while 1000, in the same
  // DWORD, is kept.
  put(kMMprinterVerticalMargins, (1001u << 16) | 1000u);  // top out of range
  // second comes from bit 1, while first and fit read the clear bits 0 and 2. The set bits above
  // bit 3 must have no effect.
  put(kMMprinterCenteringAndZoom, 0xFFFFFFFAu);           // bits 1 and 3 set, 0 and 2 clear
  put(kMMprinterZoom, 250);
  put(kMMprinterComment, "A comment");
  EXPECT_EQ(MMreadPrinterConfig(&m, &first, &second, &fit, &comment, &zoom, &text), 1);
  EXPECT_EQ(m.left, 15);
  EXPECT_EQ(m.right, 25);
  EXPECT_EQ(m.top, 20);
  EXPECT_EQ(m.bottom, 1000);
  EXPECT_EQ(fit, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(comment, 1) << "the comment flag is bit 3 alone";
  EXPECT_EQ(zoom, 250);
  EXPECT_STREQ(text, "A comment");
  // One value below the accepted range and one above it; both read as the default 100, not as the
  // nearest limit.
  for (DWORD bad : {9u, 10001u}) {
    put(kMMprinterZoom, bad);
    // Any output may be null when the caller does not want it.
    EXPECT_EQ(MMreadPrinterConfig(nullptr, nullptr, nullptr, nullptr, nullptr, &zoom, nullptr), 1);
    EXPECT_EQ(zoom, 100) << bad;
  }
}

TEST_F(PrintTargets, CurrentTargetIsStoredAndFound) {
  CMMprintTargetList list;
  ASSERT_TRUE(list.Init());
  // Init makes the printer target first and the image file target second; the tests below rely on
  // these two indexes.
  ASSERT_EQ(list.m_targets.size(), 2u);
  EXPECT_EQ(list.CountOfKind(kMMprinterDicom), 0);
  EXPECT_EQ(list.CountOfKind(kMMprinterWindows), 1);
  // With no stored choice the printer target is current.
  EXPECT_EQ(list.m_current, list.m_targets[0]);
  CMMprintTarget *file = list.m_targets[1];
  EXPECT_EQ(file->GetKind(), kMMprinterImageFile);
  EXPECT_STREQ(file->GetName(), "Image File");
  EXPECT_EQ(list.Find(kMMprinterImageFile, "Image File"), file);
  // Kind and name must both match, and the name compares with its case.
  EXPECT_EQ(list.Find(kMMprinterImageFile, "image file"), nullptr);
  EXPECT_EQ(list.Find(kMMprinterWindows, "Image File"), nullptr);

  // Chosen, saved with both targets' media, and found again.
  file->SetMedia(kMMmediumLegal - 1, kMMlandscape);
  // Set on the target that is not current, to show that SaveCurrent stores the media of both.
  list.m_targets[0]->SetMedia(kMMmediumA3, kMMlandscape);
  list.m_current = file;
  EXPECT_TRUE(list.SaveCurrent());
  CString type;
  ASSERT_TRUE(user->GetString(kMMprinterConfigPath, kMMprinterCurrentType, type));
  EXPECT_STREQ(type, "BMP");
  CMMprintTargetList again;
  ASSERT_TRUE(again.Init());
  ASSERT_EQ(again.m_current, again.m_targets[1]);
  auto *f = static_cast<CMMimageFilePrintTarget *>(again.m_targets[1]);
  auto *w = static_cast<CMMwindowsPrintTarget *>(again.m_targets[0]);
  // The file target's media table is one entry shorter than the printer's, so Legal has an index
  // one lower there.
  EXPECT_EQ(f->m_medium, kMMmediumLegal - 1);
  EXPECT_EQ(f->m_orientation, kMMlandscape);
  EXPECT_EQ(w->m_medium, kMMmediumA3);

  // "DICOM" with any name, or an unknown type, selects the printer target;
  // media beyond a table are ignored.
  for (const char *t : {"DICOM", "LASER"}) {
    put(kMMprinterCurrentType, t);
    // 3 is just past the file target's table, though it is a valid index for the printer. The
    // medium then stays at the default A4.
    put("BMPPrinterMedia", 3u);
    put("WindowsPrinterOrientation", 2u);
    // The list has no DICOM target to select, so a stored DICOM type ends at the first target just
    // as an unknown type does.
    CMMprintTargetList dicom;
    ASSERT_TRUE(dicom.Init());
    EXPECT_EQ(dicom.m_current, dicom.m_targets[0]) << t;
    EXPECT_EQ(static_cast<CMMimageFilePrintTarget *>(dicom.m_targets[1])->m_medium, kMMmediumA4);
    EXPECT_EQ(static_cast<CMMwindowsPrintTarget *>(dicom.m_targets[0])->m_orientation, kMMportrait);
  }
  // Without Init the list has no targets, so there is nothing to save.
  CMMprintTargetList empty;
  EXPECT_FALSE(empty.SaveCurrent());
}

TEST_F(PrintTargets, JobDefaultsTitleAndPageClamps) {
  CMMwindowsPrintTarget target;
  CMMprintJob job(&target);
  EXPECT_EQ(job.GetCopies(), 1);
  EXPECT_EQ(job.m_printInfo.GetMinPage(), 1u);
  EXPECT_EQ(job.m_printInfo.GetMaxPage(), 1u);
  job.m_marginLeft = 3;
  job.m_fitToPage = 0;
  job.m_zoom = 300;
  job.m_printHeader = 1;
  job.m_headerText = "Header";
  // The title is taken from m_title first, then from the header text while the header is on, and
  // last from the fixed "No title".
  EXPECT_STREQ(job.GetTitle(), "Header");
  job.m_title = "First";
  EXPECT_STREQ(job.GetTitle(), "First");
  job.Reset();
  EXPECT_EQ(job.m_marginLeft, 20);
  EXPECT_EQ(job.m_fitToPage, 1);
  // A reset job has zoom 1, not the 100 that the stored set-up defaults to. With m_fitToPage set,
  // the zoom does not decide the size.
  EXPECT_EQ(job.m_zoom, 1);
  EXPECT_EQ(job.m_printHeader, 0);
  job.m_title.Empty();
  EXPECT_STREQ(job.GetTitle(), "No title");
  // The range has to be set first: a new job has pages 1 to 1, and the setters below clamp to
  // whatever range is there, here 0 to 2 and 9 to 5.
  job.m_printInfo.SetMinPage(2);
  job.m_printInfo.SetMaxPage(5);
  job.SetFirstPage(0);
  job.SetLastPage(9);
  EXPECT_EQ(job.GetFirstPage(), 2);
  EXPECT_EQ(job.GetLastPage(), 5);
  EXPECT_EQ(job.GetTarget(), &target);

  // Media ratios: width / height, inverted in landscape, 0 beyond the table.
  EXPECT_DOUBLE_EQ(target.GetMediaRatio(kMMmediumA4, kMMportrait), 420.0 / 594.0);
  // Only the proportion counts, so the sizes need no common unit: Legal is 8.5 by 14 inches times
  // 50, A4 is 210 by 297 mm doubled.
  EXPECT_DOUBLE_EQ(target.GetMediaRatio(kMMmediumLegal, kMMlandscape), 700.0 / 425.0);
  EXPECT_DOUBLE_EQ(target.GetMediaRatio(4, kMMportrait), 0.0);
  CMMimageFilePrintTarget file;
  EXPECT_DOUBLE_EQ(file.GetMediaRatio(1, kMMportrait), 425.0 / 550.0);  // Letter
  EXPECT_DOUBLE_EQ(file.GetMediaRatio(3, kMMportrait), 0.0);
  // Page limits that hold when the configuration gives none.
  EXPECT_EQ(file.GetMaxWidth(), 2048);
  EXPECT_EQ(target.GetMaxHeight(), 4096);
}

TEST(MMlayoutPage, TableOverDeviceCaps) {
  // A4 at 300 and 600 dots an inch, whole sheet printable or with offsets.
  const MMpageCaps a4at300{2480, 3508, 300, 300, 2480, 3508, 0, 0};
  const MMpageCaps a4at600{4960, 7016, 600, 600, 4960, 7016, 0, 0};
  // The printable area starts 50 and 60 pixels into the sheet, which leaves 2480 - 50 - 2400 = 30
  // unprintable at the right and 3508 - 60 - 3400 = 48 at the bottom. Margins count from the
  // sheet's edge, so 236 becomes 186, 176, 206 and 188.
  const MMpageCaps offsets{2400, 3400, 300, 300, 2480, 3508, 50, 60};
  // The same A4 sheet with half the vertical resolution. A square bitmap 2480 pixels wide must be
  // 1240 high to look square on paper.
  const MMpageCaps uneven{2480, 1754, 300, 150, 2480, 1754, 0, 0};
  struct Row {
    const char *name;
    MMpageCaps caps;
    int32_t margin;  // every side, millimetres
    int32_t fit, zoom, header, centre;
    int32_t dibW, dibH;
    bool ok;
    // Sizes are cut to whole pixels: with the header, 2918 / 4 = 729.5 gives 729. Centring halves
    // page and image separately, so the tall image starts at 236 + 1004 - 379 = 861; halving the
    // difference of 1249 would give 860.
    MMpageLayout want;  // left, top, right, bottom, header, width, height, x, y
  };
  // 20 mm at 300 dpi = 236 pixels, at 600 dpi 472; 10 mm header at 300 = 118.
  const Row kRows[] = {
      // Wide image: fits the width (W = 2008), height 2008 * 3 / 4 = 1506, centred.
      {"wide 300",
       a4at300,
       20,
       1,
       1,
       0,
       1,
       400,
       300,
       true,
       {236, 236, 236, 236, 0, 2008, 1506, 236, 236 + (3036 - 1506) / 2}},
      {"wide 600",
       a4at600,
       20,
       1,
       1,
       0,
       1,
       400,
       300,
       true,
       {472, 472, 472, 472, 0, 4016, 3012, 472, 472 + (6072 - 3012) / 2}},
      // Tall image: fits the height (H = 3036), width 3036 / 4 = 759.
      {"tall",
       a4at300,
       20,
       1,
       1,
       0,
       1,
       100,
       400,
       true,
       {236, 236, 236, 236, 0, 759, 3036, 861, 236}},
      // Exactly the page's proportions: the width side of the test.
      {"same aspect", a4at300, 0, 1, 1, 0, 0, 2480, 3508, true, {0, 0, 0, 0, 0, 2480, 3508, 0, 0}},
      // Offsets: left 236 - 50, right 236 + 50 + 2400 - 2480.
      {"offsets",
       offsets,
       20,
       1,
       1,
       0,
       0,
       400,
       300,
       true,
       {186, 176, 206, 188, 0, 2008, 1506, 186, 176}},
      // Header: 118 pixels off the height, the image below it.
      {"header",
       a4at300,
       20,
       1,
       1,
       1,
       0,
       100,
       400,
       true,
       {236, 236, 236, 236, 118, 729, 2918, 236, 354}},
      // Zoom 200 % of 300 x 200 fits as it is; centred.
      {"zoom",
       a4at300,
       20,
       0,
       200,
       0,
       1,
       300,
       200,
       true,
       {236, 236, 236, 236, 0, 600, 400, 236 + 1004 - 300, 236 + 1518 - 200}},
      // Zoom too large: fitted instead.
      {"zoom too large",
       a4at300,
       20,
       0,
       1000,
       0,
       1,
       400,
       300,
       true,
       {236, 236, 236, 236, 0, 2008, 1506, 236, 236 + 765}},
      // Resolutions differ: physical proportions kept (h' = W h 150 / (w 300)).
      {"uneven", uneven, 0, 1, 1, 0, 0, 200, 200, true, {0, 0, 0, 0, 0, 2480, 1240, 0, 0}},
      // A huge bitmap: the products pass 64 bits, the answer does not.
      {"huge",
       a4at600,
       20,
       1,
       1,
       0,
       1,
       1 << 30,
       1 << 29,
       true,
       {472, 472, 472, 472, 0, 4016, 2008, 472, 472 + 3036 - 1004}},
      {"margins eat the page", a4at300, 300, 1, 1, 0, 1, 10, 10, false, {}},
      {"empty bitmap", a4at300, 20, 1, 1, 0, 1, 0, 10, false, {}},
  };
  for (const Row &r : kRows) {
    // The layout works without a target: device and job fields are all it is given.
    CMMprintJob job(nullptr);
    job.m_marginLeft = job.m_marginTop = job.m_marginRight = job.m_marginBottom = r.margin;
    job.m_fitToPage = r.fit;
    job.m_zoom = r.zoom;
    job.m_printHeader = r.header;
    job.m_centerHorizontally = job.m_centerVertically = r.centre;
    MMpageLayout l{};
    ASSERT_EQ(MMlayoutPage(r.caps, job, r.dibW, r.dibH, &l), r.ok) << r.name;
    // A refused layout has no wanted values. 300 mm margins, for example, are 3543 pixels on each
    // side of a page 2480 wide.
    if (!r.ok) continue;
    const MMpageLayout &w = r.want;
    EXPECT_EQ(l.left, w.left) << r.name;
    EXPECT_EQ(l.top, w.top) << r.name;
    EXPECT_EQ(l.right, w.right) << r.name;
    EXPECT_EQ(l.bottom, w.bottom) << r.name;
    EXPECT_EQ(l.headerHeight, w.headerHeight) << r.name;
    EXPECT_EQ(l.width, w.width) << r.name;
    EXPECT_EQ(l.height, w.height) << r.name;
    EXPECT_EQ(l.x, w.x) << r.name;
    EXPECT_EQ(l.y, w.y) << r.name;
  }
}

TEST_F(PrintTargets, ImageFilePagesInEveryFormat) {
  if (!havePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  CMMimageFilePrintTarget target;
  CMMprintJob job(&target);
  // The negative height makes the rows run from the top down. Nine 24-bit pixels are 27 bytes, so
  // each row also has a padding byte that must not reach the files.
  const TestDib dib = makeDib(24, 9, -7, false, 0, 5);
  load(job, dib);
  job.m_printInfo.SetMinPage(1);
  job.m_printInfo.SetMaxPage(2);
  // Set by hand because BeginDoc, which sets it from the page range, is not called here.
  target.m_severalPages = TRUE;
  target.CopyPageRange(&job);
  std::vector<std::string> paths;
  for (int32_t format : {kMMfileBmp, kMMfilePng, kMMfileJpeg}) {
    CMMimageFilePrintTarget::s_format = format;
    const std::string base = (root / ("page" + std::to_string(format))).string();
    // The extension says nothing about the format: s_format alone decides what is written, and
    // .img stays at the end of the name.
    target.m_path = (base + ".img").c_str();
    for (UINT page : {1u, 2u}) {
      // PrintPage takes the page number from the job, not from a parameter.
      job.m_printInfo.m_nCurPage = page;
      ASSERT_TRUE(target.PrintPage(&job)) << format;
      paths.push_back(base + "_" + std::to_string(page) + ".img");
      EXPECT_TRUE(fs::exists(paths.back()));
    }
  }
  // Without an extension the page number ends the name; one page keeps it.
  target.m_path = (root / "noext").string().c_str();
  // PagePath puts the number before an extension, or at the end when there is none, and leaves the
  // path alone for a single page.
  EXPECT_STREQ(target.PagePath(2), (root / "noext_2").string().c_str());
  target.m_severalPages = FALSE;
  EXPECT_STREQ(target.PagePath(2), (root / "noext").string().c_str());

  const auto seen = pillowRead(paths);
  for (const std::string &p : paths) {
    ASSERT_TRUE(seen.count(p)) << p;
    // The file names carry the format's number, and page3 marks the JPEG files. JPEG is lossy, so
    // those are compared by size and mean error, the others exactly.
    if (p.find("page3") == std::string::npos) {
      EXPECT_EQ(seen.at(p), expectedLine(dib)) << p;
    } else {
      const std::string size = "9 7 ";
      ASSERT_EQ(seen.at(p).substr(0, size.size()), size);
      EXPECT_LE(meanHexError(seen.at(p).substr(size.size()), expectedLine(dib).substr(size.size())),
                40.0);
    }
  }

  // A page that cannot be written fails and leaves nothing; an empty bitmap too.
  CMMimageFilePrintTarget::s_format = kMMfileBmp;
  // The path runs through file.txt, which is no folder to write into, so the file cannot be
  // created.
  target.m_path = (root / "file.txt" / "page.bmp").string().c_str();
  EXPECT_FALSE(target.PrintPage(&job));
  // No bitmap is loaded into this job, so PrintPage has to refuse it before creating a file.
  CMMprintJob empty(&target);
  target.m_path = (root / "empty.bmp").string().c_str();
  EXPECT_FALSE(target.PrintPage(&empty));
  EXPECT_FALSE(fs::exists(root / "empty.bmp"));
}

TEST_F(PrintTargets, BeginDocChoosesTheFileAndTheQuality) {
  CMMimageFilePrintTarget target;
  CMMprintJob job(&target);
  const std::string folder = root.string();
  auto type = [](HWND d, const std::string &name) {
    HWND edit = GetDlgItem(d, FILEDLG_NAME);
    // Moves the focus to the name field through the dialog itself before the text is set, as a
    // user would.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SetWindowTextA(edit, name.c_str());
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  };
  SetActiveWindow(owner);
  // BMP (the first format): ".bmp" added, the folder remembered, A4 at 2048.
  steps = {[&](HWND d) { type(d, folder + "/report"); }};
  ASSERT_TRUE(target.BeginDoc(&job));
  EXPECT_STREQ(target.m_path, (folder + "/report.bmp").c_str());
  EXPECT_STREQ(CMMimageFilePrintTarget::s_folder, (folder + "/").c_str());
  // A4 is scaled by the smaller of 2048 / 420 and 2048 / 594, so the height fills its limit and
  // the width is 420 * 3.448 cut to 1448.
  EXPECT_EQ(job.m_printInfo.m_rectDraw, CRect(0, 0, int(420 * (2048.0 / 594)), 2048));
  EXPECT_FALSE(target.m_severalPages);

  // JPEG: the quality slider's Cancel writes nothing and keeps the quality.
  auto chooseJpeg = [&](HWND d) {
    SendMessageA(GetDlgItem(d, FILEDLG_TYPES), CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL sends no notification of its own, so the dialog would not learn of the new type
    // without this message.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(FILEDLG_TYPES, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(d, FILEDLG_TYPES)));
    type(d, folder + "/scan");
  };
  // Two dialogs follow each other: the file dialog, then the quality slider.
  steps = {chooseJpeg, [](HWND s) { SendMessageA(s, WM_COMMAND, IDCANCEL, 0); }};
  // The script starts again from its first step; without this the new steps would not run from the
  // beginning.
  next = 0;
  EXPECT_FALSE(target.ChooseFile());
  EXPECT_EQ(CMMimageFilePrintTarget::s_quality, 75);
  // The format too is still BMP, so the choice takes effect only once the quality has been
  // accepted.
  EXPECT_EQ(CMMimageFilePrintTarget::s_format, kMMfileBmp);
  steps = {chooseJpeg, [](HWND s) {
             // Moves the slider to its left end. The check below asks just for a quality other
             // than 75, not for a certain one.
             SendMessageA(s, WM_HSCROLL, SB_LEFT, 0);
             SendMessageA(s, WM_COMMAND, IDOK, 0);
           }};
  next = 0;
  ASSERT_TRUE(target.ChooseFile());
  EXPECT_STREQ(target.m_path, (folder + "/scan.jpg").c_str());
  EXPECT_EQ(CMMimageFilePrintTarget::s_format, kMMfileJpeg);
  EXPECT_NE(CMMimageFilePrintTarget::s_quality, 75);

  // Cancel in the file dialog.
  steps = {[](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }};
  next = 0;
  EXPECT_FALSE(target.ChooseFile());
}

TEST_F(PrintTargets, APrintedPageHasTheBitmapWhereLaidOut) {
  const std::string png = (root / "sheet.png").string();
  DEVMODEA mode{};
  ASSERT_TRUE(PrinterDefaultDevMode(PRINTER_FILE_NAME, &mode));
  mode.dmPrintQuality = 150;
  // A DEVMODE field counts only when its bit is set in dmFields, so the resolution above needs
  // this line.
  mode.dmFields |= DM_PRINTQUALITY;
  HDC dc = CreateDCA(nullptr, PRINTER_FILE_NAME, png.c_str(), &mode);
  ASSERT_NE(dc, nullptr);
  CMMwindowsPrintTarget target;
  CMMprintJob job(&target);
  job.Reset();
  job.m_printHeader = 1;
  job.m_headerText = "Header";
  // Four quadrants: red, green / blue, black.
  TestDib dib = makeDib(24, 40, -30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Pixels follow the 40-byte header, and a row is 40 * 3 = 120 bytes, a multiple of four, so
      // it has no padding.
      uint8_t *p = dib.packed.data() + 40 + size_t(y) * 120 + size_t(x) * 3;
      // Quadrant number: 2 for the lower half plus 1 for the right half. Pixel (25, 20) gives 3,
      // black. The rows run from the top down, so y = 0 is the top of the image.
      const int q = (y >= 15) * 2 + (x >= 20);
      const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}};
      std::memcpy(p, bgr[q], 3);
    }
  load(job, dib);
  ASSERT_TRUE(target.StartDocOn(&job, dc, nullptr));
  EXPECT_EQ(job.GetMonochrome(), 0);
  // The two offsets are given as 0, so the layout below places the image from the corner of the
  // printable area.
  const MMpageCaps caps{GetDeviceCaps(dc, HORZRES),
                        GetDeviceCaps(dc, VERTRES),
                        GetDeviceCaps(dc, LOGPIXELSX),
                        GetDeviceCaps(dc, LOGPIXELSY),
                        GetDeviceCaps(dc, PHYSICALWIDTH),
                        GetDeviceCaps(dc, PHYSICALHEIGHT),
                        0,
                        0};
  EXPECT_EQ(job.m_printInfo.m_rectDraw, CRect(0, 0, caps.horzRes, caps.vertRes));
  MMpageLayout l;
  // Computed from the same job and device as the printed page, so the pixel checks follow the
  // layout and hold no fixed positions.
  ASSERT_TRUE(MMlayoutPage(caps, job, 40, 30, &l));
  job.m_printInfo.m_nCurPage = 1;
  ASSERT_TRUE(target.PrintPage(&job));
  target.EndDoc(&job);
  // The test made the device context and deletes it, after EndDoc has finished the document.
  DeleteDC(dc);

  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra(png.c_str(), px, w, h));
  ASSERT_EQ(w, caps.horzRes);
  auto at = [&](int x, int y) {
    const uint8_t *p = px.data() + (size_t(y) * w + x) * 4;
    // Turns the stored blue, green, red order into 0xRRGGBB and drops alpha.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  // Quarter points are the centres of the quadrants, away from seams and edges where scaling could
  // mix colours.
  const int qx = l.width / 4, qy = l.height / 4;
  EXPECT_EQ(at(l.x + qx, l.y + qy), 0xFF0000u);
  EXPECT_EQ(at(l.x + 3 * qx, l.y + qy), 0x00FF00u);
  EXPECT_EQ(at(l.x + qx, l.y + 3 * qy), 0x0000FFu);
  EXPECT_EQ(at(l.x + 3 * qx, l.y + 3 * qy), 0x000000u);
  // Two pixels inside the corner must be red and three outside the image white, which pins its
  // position and size to a few pixels.
  EXPECT_EQ(at(l.x + 2, l.y + 2), 0xFF0000u);
  EXPECT_EQ(at(l.x - 3, l.y + qy), 0xFFFFFFu);
  EXPECT_EQ(at(l.x + l.width + 2, l.y + qy), 0xFFFFFFu);
  EXPECT_EQ(at(l.x + qx, l.y - 3), 0xFFFFFFu);
  // The header's text lies in the band above the image.
  bool ink = false;
  // Any pixel that is not white will do, since the exact glyphs depend on the font. The search
  // stops at the first one.
  for (int y = l.top; y < l.top + l.headerHeight && !ink; ++y)
    for (int x = l.left; x < l.left + 200 && !ink; ++x) ink = at(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(ink);
}

TEST_F(PrintTargets, AQueueHandsTheDocumentToLp) {
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  const fs::path record = root / "lp.args";
  {
    std::ofstream lp(bin / "lp");
    // The script writes its arguments one to a line. The empty loop leaves the last argument in
    // $last, which is the document's file, and copies it to job.pdf.
    lp << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\n"
       << "for last; do :; done\ncp \"$last\" '" << (root / "job.pdf").string() << "'\n";
  }
  fs::permissions(bin / "lp", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test's folder comes first, so its lp is found before an installed one.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  DEVMODEA mode{};
  ASSERT_TRUE(PrinterDefaultDevMode("ward3", &mode));
  mode.dmPrintQuality = 150;
  mode.dmColor = DMCOLOR_MONOCHROME;
  mode.dmFields |= DM_PRINTQUALITY | DM_COLOR;
  HDC dc = CreateDCA(nullptr, "ward3", nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  CMMwindowsPrintTarget target;
  CMMprintJob job(&target);
  job.m_title = "Chest";
  load(job, makeDib(24, 16, 16));
  ASSERT_TRUE(target.StartDocOn(&job, dc, nullptr));
  EXPECT_EQ(job.GetMonochrome(), 1) << "a two-colour device makes the job monochrome";
  job.m_printInfo.m_nCurPage = 1;
  EXPECT_TRUE(target.PrintPage(&job));
  target.EndDoc(&job);
  DeleteDC(dc);
  // Restored only after EndDoc and DeleteDC, so that the script is still the one found while the
  // document is handed over.
  setenv("PATH", oldPath.c_str(), 1);

  std::ifstream in(record);
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a);) args.push_back(a);
  // Guards the fixed indexes below. The queue must come first, but the title may stand anywhere
  // among the arguments.
  ASSERT_GE(args.size(), 6u);
  EXPECT_EQ(args[0], "-d");
  EXPECT_EQ(args[1], "ward3");
  EXPECT_NE(std::find(args.begin(), args.end(), "Chest"), args.end());
  const std::vector<uint8_t> pdf = readFile((root / "job.pdf").string());
  ASSERT_GT(pdf.size(), 4u);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
}

namespace {

// Stands in for the viewer and counts its calls, so a test can tell whether a print went through
// the view's own printing or through a rendered bitmap.
struct FakePrintView : CMMprintView {
  int standard = 0, redraws = 0, renders = 0;
  TestDib dib = makeDib(24, 10, 6, false, 0, 9);
  bool fails = false;
  void PrintStandard() override { ++standard; }
  HGLOBAL RenderToDib() override {
    ++renders;
    // Makes a new global block at each call, so dib itself stays unchanged between renders.
    return fails ? nullptr : toGlobal(dib.packed);
  }
  void Redraw() override { ++redraws; }
  CWnd *GetWindow() override { return nullptr; }
};

}  // namespace

TEST_F(PrintTargets, PrintCommandWithoutDicomTargetPrintsAsBefore) {
  FakePrintView view;
  MMprintCommand(view);
  // With no DICOM target in the list, the command goes straight to the view's own printing:
  // nothing is rendered and no target is asked for.
  EXPECT_EQ(view.standard, 1);
  EXPECT_EQ(view.renders, 0);
  EXPECT_EQ(next, 0u) << "no dialog opened";
  CMMprintTargetList list;
  ASSERT_TRUE(list.Init());
  EXPECT_EQ(MMprintOnTarget(list.m_targets[0], view), 1);
  EXPECT_EQ(view.standard, 2) << "the printer target prints through the view";
}

TEST_F(PrintTargets, PrintOnTheFileTargetWritesThePageAndKeepsTheTarget) {
  SetActiveWindow(owner);
  CMMprintTargetList list;
  ASSERT_TRUE(list.Init());
  FakePrintView view;
  const std::string path = (root / "printed").string();
  steps = {[&](HWND d) {
    HWND edit = GetDlgItem(d, FILEDLG_NAME);
    SetWindowTextA(edit, path.c_str());
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  }};
  EXPECT_EQ(MMprintOnTarget(list.m_targets[1], view), 1);
  EXPECT_EQ(view.redraws, 1);
  const std::vector<uint8_t> bmp = readFile(path + ".bmp");
  // 54 bytes are the file header of 14 and the info header of 40, so a larger file also has
  // pixels.
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  CString type;
  // The target just printed on was stored as the current one, without a call to SaveCurrent here.
  ASSERT_TRUE(user->GetString(kMMprinterConfigPath, kMMprinterCurrentType, type));
  EXPECT_STREQ(type, "BMP");

  // Cancel in the file dialog: nothing rendered, nothing written.
  steps = {[](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }};
  next = 0;
  EXPECT_EQ(MMprintOnTarget(list.m_targets[1], view), 0);
  // The count stays at the one render of the first print: the file is chosen before the view is
  // asked for a bitmap.
  EXPECT_EQ(view.renders, 1);
}

TEST_F(PrintTargets, TargetDialogShowsTheListAndNeedsAChoice) {
  CMMprintTargetList list;
  ASSERT_TRUE(list.Init());
  list.m_current = list.m_targets[1];
  CMMprintTargetDlg dlg(CWnd::FromHandle(owner));
  dlg.m_list = &list;
  steps = {[&](HWND d) {
             HWND lv = GetDlgItem(d, IDC_MM_PT_LIST);
             ASSERT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 2);
             // The search from -1 starts before the first row. Row 1 must be selected because the
             // list's current target is the second.
             EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
             EXPECT_NE(SendMessageA(lv, LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
             LVITEMA item{};
             item.mask = LVIF_IMAGE | LVIF_PARAM;
             item.iItem = 0;
             SendMessageA(lv, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
             // The row's icon index is the target's kind, and its lParam is the target itself,
             // which is how a selected row leads back to a target.
             EXPECT_EQ(item.iImage, kMMprinterWindows);
             EXPECT_EQ(reinterpret_cast<CMMprintTarget *>(item.lParam), list.m_targets[0]);
             // Nothing chosen: OK keeps the dialog open.
             LVITEMA none{};
             // A state of 0 under this mask clears the selection of row 1.
             none.stateMask = LVIS_SELECTED;
             SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&none));
             // Posted, not sent, so this step has returned before the dialog handles OK.
             PostMessageA(d, WM_COMMAND, IDOK, 0);
           },
           [&](HWND d) {
             HWND lv = GetDlgItem(d, IDC_MM_PT_LIST);
             LVITEMA pick{};
             pick.state = pick.stateMask = LVIS_SELECTED;
             SendMessageA(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&pick));
             SendMessageA(d, WM_COMMAND, IDOK, 0);
           }};
  SetActiveWindow(owner);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Both steps ran, so the first OK left the dialog open for the second.
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(dlg.m_chosen, list.m_targets[0]);
}

TEST_F(PrintTargets, PageMaximaFromAppConfigAreClamped) {
  // [PRINTING] WindowsMaxWidth .. FileMaxHeight, as read for this process.
  constexpr int kFirstEntry = 14;
  const int kValues[] = {100000, 3, 640, 16384};
  // The values go straight into the integer cache, where the targets' getters find them without a
  // configuration file.
  CAppConfig *config = GetAppConfig();
  for (int i = 0; i < 4; ++i)
    config->intCache.SetAt(config->MakeCacheKey(kFirstEntry + i, 0),
                           reinterpret_cast<void *>(static_cast<intptr_t>(kValues[i])));
  CMMwindowsPrintTarget printer;
  CMMimageFilePrintTarget file;
  // Limits are clamped to 16 to 16384: 100000 comes down, 3 goes up, and 640 passes unchanged.
  EXPECT_EQ(printer.GetMaxWidth(), 16384);
  EXPECT_EQ(printer.GetMaxHeight(), 16);
  EXPECT_EQ(file.GetMaxWidth(), 640);
  EXPECT_EQ(file.GetMaxHeight(), 16384);
  // The page's drawing rectangle: A4 portrait scaled by min(640 / 420, 16384 / 594).
  CMMprintJob job(&file);
  file.m_orientation = kMMlandscape;
  job.m_printInfo.SetMaxPage(3);
  steps = {[](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }};
  SetActiveWindow(owner);
  // The dialog is cancelled, yet the page range and drawing rectangle are set, so BeginDoc fills
  // them in before it asks for the file.
  EXPECT_FALSE(file.BeginDoc(&job));
  EXPECT_TRUE(file.m_severalPages);
  EXPECT_EQ(job.GetLastPage(), 3);
  // Landscape makes the page 594 wide and 420 high. The width limit decides: 640 / 594 = 1.077,
  // and 420 times that is cut to 452.
  EXPECT_EQ(job.m_printInfo.m_rectDraw, CRect(0, 0, 640, int(420 * (640.0 / 594))));
  // The cache belongs to the process, so entries left here would change the page limits in later
  // tests.
  for (int i = 0; i < 4; ++i) config->intCache.RemoveKey(config->MakeCacheKey(kFirstEntry + i, 0));
}
