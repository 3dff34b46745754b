// The whole program in process on a DICOMDIR medium (pydicom and dcmmkdir,
// tests/app/make_series_medium.py, made once per suite): series opened
// through the study list fill their tiles, and each tile, at zoom 1 with
// the corner texts off, read back from the screen equals DCMTK dcm2pnm's
// 8-bit rendering of its file in the file's window.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Sl/SLdesktop.h"
#include "Sl/SLentry.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLnode.h"
#include "Sl/SLrecords.h"
#include "app/QyLocalizerLines.h"
#include "app/QyMainFrame.h"
#include "Sl/SLconnection.h"
#include "app/QySplashWnd.h"
#include "platform/win/user/msgbox.h"
#include "app/QyWinDoc.h"
#include "app/QyWinView.h"
#include "app/QyWinViewRules.h"
#include "localizer_fixture.h"
#include "program_fixture.h"
#include "pump_until.h"
#include "ui/QyUITreeList.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextLine.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer/views/MMviewIds.h"
#include "support/files.h"
#include "support/generated_once.h"

namespace {

const char kGenerator[] = QY_SOURCE_DIR "/tests/app/make_series_medium.py";
// What it builds on.
const char kCtGenerator[] = QY_SOURCE_DIR "/tests/e2e/make_ct_medium.py";
// What the generator writes (see its usage).
const char *const kAxialFiles[] = {"AX01", "AX02", "AX03", "AX04", "AX05", "AX06"};
const char *const kMixedFiles[] = {"MX01", "MX02", "MX03"};
const char *const kRadiographFiles[] = {"CR01", "CR02"};
const char kAxialDescription[] = "AXIAL";
// The user's choices for the shipped "Default" text configuration.
const char kDefaultTextChoices[] = "Software\\KORVENT\\Qyvu\\TextInfoPreDefCfg\\Default";
constexpr int32_t kAxialSeries = 1, kScoutSeries = 2, kMixedSeries = 3, kRadiographSeries = 4;
constexpr int32_t kAxialSide = 256;
// The rule giving the axial series 3 x 2 tiles: with 256-pixel images the
// window fits to 780 x 520 at zoom 1.
constexpr int32_t kAxialColumns = 3, kAxialRows = 2;
constexpr SIZE kAxialClient{780, 520};
constexpr int kLevelTolerance = 1;
// Generous: the program under test is built with the sanitizers.
constexpr auto kOpenLimit = std::chrono::seconds(60);

// A grey picture: 8-bit levels, -1 where the screen shows a colour.
struct Grey {
  int32_t width = 0, height = 0;
  std::vector<int16_t> pixels;
  int at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

int run(const std::string &command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

// A binary PGM (dcm2pnm --write-raw-pnm) of 8-bit samples.
Grey readPgm(const std::string &path) {
  Grey g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> g.width >> g.height >> maxValue;
  in.get();
  if (magic != "P5" || maxValue != 255 || g.width <= 0 || g.height <= 0) return Grey{};
  std::vector<uint8_t> bytes(size_t(g.width) * g.height);
  in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!in) return Grey{};
  g.pixels.assign(bytes.begin(), bytes.end());
  return g;
}

// The medium and dcm2pnm's rendering of each file, made once.
struct Medium {
  std::string folder;  // empty when it could not be made
  std::string reason;
  std::map<std::string, Grey> references;
};

using support::readFile;

// Made by the first test process under a lock in a folder named by the
// generators' digest; later processes find it.
Medium makeMedium() {
  Medium m;
  if (run("command -v dcmmkdir && command -v dcm2pnm") != 0) {
    m.reason = "dcmtk (dcmmkdir, dcm2pnm) is not installed";
    return m;
  }
  if (run("/usr/bin/python3 -c 'import pydicom, numpy'") != 0) {
    m.reason = "/usr/bin/python3 with pydicom and numpy is not installed";
    return m;
  }
  std::vector<std::string> files(std::begin(kAxialFiles), std::end(kAxialFiles));
  files.insert(files.end(), std::begin(kMixedFiles), std::end(kMixedFiles));
  files.insert(files.end(), std::begin(kRadiographFiles), std::end(kRadiographFiles));
  const std::string root = testsupport::generatedOnce(
      "qy_series_medium", testsupport::digestOf(readFile(kGenerator) + readFile(kCtGenerator)),
      "done",
      [&files](const std::string &work) {
        std::filesystem::create_directories(work);
        bool made =
            run("/usr/bin/python3 " + std::string(kGenerator) + " " + work + "/medium") == 0;
        for (const std::string &file : files)
          made = made && run("dcm2pnm --use-window 1 --write-raw-pnm " + work + "/medium/" + file +
                             " " + work + "/" + file + ".pgm") == 0;
        made = made && std::ofstream(work + "/done").good();
        return made ? work : std::string();
      },
      &m.reason);
  if (root.empty()) return m;
  for (const std::string &file : files) m.references[file] = readPgm(root + "/" + file + ".pgm");
  m.folder = root + "/medium";
  return m;
}

class SeriesMedium : public apptest::ProgramInProcess {
 protected:
  static void SetUpTestSuite() { medium = new Medium(makeMedium()); }
  static void TearDownTestSuite() {
    delete medium;
    medium = nullptr;
  }
  void SetUp() override {
    ProgramInProcess::SetUp();
    if (medium->folder.empty()) GTEST_SKIP() << medium->reason;
    screens(1280, 1);
    // The display-session rule of the axial series.
    const std::string rule = std::string(kMMdisplaySessionPath) + "\\Config0";
    apptest::Hives::setString(HKEY_CURRENT_USER, rule.c_str(), "Modality", "CT");
    apptest::Hives::setString(HKEY_CURRENT_USER, rule.c_str(), "SeriesDescription",
                              std::string("^") + kAxialDescription);
    apptest::Hives::setDword(HKEY_CURRENT_USER, rule.c_str(), "Columns", kAxialColumns);
    apptest::Hives::setDword(HKEY_CURRENT_USER, rule.c_str(), "Rows", kAxialRows);
    apptest::Hives::setString(HKEY_CURRENT_USER, rule.c_str(), "Prescale", "Default");
    // The radiographs side by side in their own window.
    const std::string radiographs = std::string(kMMdisplaySessionPath) + "\\Config1";
    apptest::Hives::setString(HKEY_CURRENT_USER, radiographs.c_str(), "Modality", "CR");
    apptest::Hives::setDword(HKEY_CURRENT_USER, radiographs.c_str(), "Columns", 2);
    apptest::Hives::setDword(HKEY_CURRENT_USER, radiographs.c_str(), "Rows", 1);
    apptest::Hives::setString(HKEY_CURRENT_USER, radiographs.c_str(), "Prescale", "Default");
    apptest::Hives::setDword(HKEY_CURRENT_USER, kMMdisplaySessionPath, "Number", 2);
    // Screen 0 without a tile mode: a new window fits its first image.
    for (const char *name : {"TileModeRows_0", "TileModeColumns_0"})
      apptest::Hives::setDword(HKEY_CURRENT_USER, kMMdisplaySessionPath, name, DWORD(-1));
    configure();
    std::string folder = medium->folder;
    if (damage()) {
      folder = s.path("medium");
      std::filesystem::copy(medium->folder, folder);
      damage()(folder);
    }
    ASSERT_TRUE(start({"-DicomDir", folder.c_str()}));
    frame = dynamic_cast<CQyMainFrame *>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetStudyList(), nullptr);
    // The user clicks the start-up picture away.
    if (CSplashWindow *splash = CSplashWindow::Current()) splash->SendMessage(WM_LBUTTONDOWN);
    rules.Load();
    MMsetDisplaySessionRules(&rules);
    harness::pump();
  }
  void TearDown() override {
    finish();
    MMsetDisplaySessionRules(nullptr);
    rules.DeleteAll();
    ProgramInProcess::TearDown();
  }

  // What a test does to its own copy of the medium before the start (none:
  // the shared medium is used).
  virtual std::function<void(const std::string &folder)> damage() const { return nullptr; }
  // The user's settings a test adds before the start.
  virtual void configure() {}

  // Pumps the main thread (the reader's notices come as posted messages)
  // until done; false when the limit passed first.
  bool pumpUntil(const std::function<bool()> &done) { return apptest::pumpUntil(done, kOpenLimit); }

  // The study list's series node of that number (DICOMDIR series records
  // carry no description).
  CMMseriesNode *findSeries(int32_t number) {
    CSLmanager *list = frame->GetStudyList();
    CQyUITreeList *tree = list->GetDesktop()->GetTreeList();
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::vector<SLnode *> stack;
      for (BAcomposite *c = tree->GetFirstItem(); c; c = c->GetNextSibling())
        stack.push_back(static_cast<SLnode *>(c));
      while (!stack.empty()) {
        SLnode *n = stack.back();
        stack.pop_back();
        DBobject *r = n->GetRecord();
        if (r && r->objectType == DB_Series && SLgetIntField(r, IoNseriesNumber) == number)
          return dynamic_cast<CMMseriesNode *>(n);
        for (BAcomposite *c = n->GetFirstChild(); c; c = c->GetNextSibling())
          stack.push_back(static_cast<SLnode *>(c));
      }
      if (BAcomposite *patient = tree->GetFirstItem())
        SLmanagerShowNode(list, static_cast<SLnode *>(patient)->GetSerial());
      harness::pump();
    }
    return nullptr;
  }

  // Opens the series through the study list and waits for every frame.
  CQyWinView *openSeries(CMMseriesNode *series) {
    if (!series || !SLmanagerOpenNode(frame->GetStudyList(), series)) return nullptr;
    if (!pumpUntil([&] { return series->IsFullyLoaded() && series->GetDocument(); }))
      return nullptr;
    auto *doc = dynamic_cast<CQyWinDoc *>(series->GetDocument());
    POSITION p = doc ? doc->GetFirstViewPosition() : nullptr;
    return p ? dynamic_cast<CQyWinView *>(doc->GetNextView(p)) : nullptr;
  }

  static Medium *medium;
  CMMdisplaySessionList rules;
  CQyMainFrame *frame = nullptr;
};
Medium *SeriesMedium::medium = nullptr;

// Grey levels of the view's client read back from the screen.
Grey screenOf(CQyWinView *view) {
  CRect client;
  view->GetClientRect(&client);
  Grey g;
  g.width = client.Width();
  g.height = client.Height();
  for (uint32_t rgb : mosaictest::capture(view->m_hWnd, g.width, g.height)) {
    const int r = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    g.pixels.push_back(r == green && green == b ? int16_t(r) : int16_t(-1));
  }
  return g;
}

// Where the reference lies in the screen inside the tile's rectangle: the
// picture compared pixel by pixel where both overlap (the tile may clip a
// pixel of the image). Empty string when it matches within tolerance.
// same(x, y, level): whether the screen's pixel (x, y) shows the reference
// level.
using ShowsLevel = std::function<bool(int32_t x, int32_t y, int level)>;
std::string matchInTile(SIZE screen, RECT tile, const Grey &reference, const ShowsLevel &same) {
  if (reference.pixels.empty()) return "no reference";
  // The image is centred in its tile; look a few pixels around.
  const int32_t cx = (tile.left + tile.right - reference.width) / 2;
  const int32_t cy = (tile.top + tile.bottom - reference.height) / 2;
  constexpr int32_t kSlack = 4;
  int32_t bestBad = INT32_MAX, bestArea = 0;
  for (int32_t oy = cy - kSlack; oy <= cy + kSlack; ++oy)
    for (int32_t ox = cx - kSlack; ox <= cx + kSlack; ++ox) {
      int32_t bad = 0, area = 0;
      for (int32_t y = std::max(oy, int32_t(tile.top));
           y < std::min(oy + reference.height, int32_t(tile.bottom)) && y < screen.cy; ++y)
        for (int32_t x = std::max(ox, int32_t(tile.left));
             x < std::min(ox + reference.width, int32_t(tile.right)) && x < screen.cx; ++x) {
          ++area;
          if (!same(x, y, reference.at(x - ox, y - oy))) ++bad;
        }
      // A ramp along the diagonal matches itself shifted: the most overlap wins.
      if (bad < bestBad || (bad == bestBad && area > bestArea)) {
        bestBad = bad;
        bestArea = area;
      }
    }
  // All of the image but a clipped pixel on each side is compared.
  const int32_t whole = std::min<int32_t>(reference.width, tile.right - tile.left) *
                        std::min<int32_t>(reference.height, tile.bottom - tile.top);
  if (bestBad == 0 && bestArea * 100 >= whole * 97) return "";
  std::ostringstream s;
  s << bestBad << " of " << bestArea << " pixels differ (" << whole << " to compare)";
  return s.str();
}

// The screen's level within the tolerance of the reference's.
ShowsLevel showsWithinTolerance(const Grey &screen) {
  return [&screen](int32_t x, int32_t y, int level) {
    return screen.at(x, y) >= 0 && std::abs(screen.at(x, y) - level) <= kLevelTolerance;
  };
}

// Each tile of the view at zoom 1 shows its file as dcm2pnm renders it.
void expectTilesEqualReferences(CQyWinView *view, const Medium &m,
                                const std::vector<std::string> &files) {
  view->SetOverlaysShown(FALSE);
  view->SendMessage(WM_COMMAND, ID_MM_ZOOM_NATIVE);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  harness::pump();
  const std::vector<CIrc *> tiles = loctest::gridTiles(view);
  ASSERT_EQ(tiles.size(), files.size());
  const Grey screen = screenOf(view);
  CDIBlayout *layout = view->GetLayout();
  ASSERT_NE(layout, nullptr);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    EXPECT_FLOAT_EQ(tiles[k]->GetZoom(), 1.0f);
    const std::string mismatch =
        matchInTile(SIZE{screen.width, screen.height}, layout->GetTileRect(int32_t(k) + 1),
                    m.references.at(files[k]), showsWithinTolerance(screen));
    EXPECT_EQ(mismatch, "");
  }
}

#if defined(QY_ADDRESS_SANITIZER)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the heap holds now (the sanitizer's allocator when it is in).
size_t heapInUse() {
#if defined(QY_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A series opened and closed again and again keeps nothing: once the first
// cycles have filled what is made once, the heap stays where it was.
TEST_F(SeriesMedium, OpeningAndClosingASeriesKeepsNothing) {
  CMMseriesNode *series = findSeries(kAxialSeries);
  ASSERT_NE(series, nullptr);
  auto cycle = [&] {
    CQyWinView *view = openSeries(series);
    if (!view) return false;
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    harness::pump();
    const bool closed = pumpUntil([&] { return series->GetDocument() == nullptr; });
    // As the message loop does once the queue is empty: the temporary
    // wrappers of the handles go.
    for (LONG count = 0; app.OnIdle(count); ++count) {
    }
    return closed;
  };
  constexpr int kWarmUp = 5, kCycles = 40;
  for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(cycle());
  const size_t before = heapInUse();
  for (int i = 0; i < kCycles; ++i) ASSERT_TRUE(cycle());
  const ssize_t grown = ssize_t(heapInUse()) - ssize_t(before);
  // Within a kilobyte a cycle (a table that grows once stays in that); the
  // window icons each open loaded anew were 6 KB a cycle.
  EXPECT_LT(grown / kCycles, 1024) << grown << " bytes kept over " << kCycles << " cycles";
}

TEST_F(SeriesMedium, EveryTileOfTheOpenedSeriesEqualsDcm2pnm) {
  CMMseriesNode *series = findSeries(kAxialSeries);
  ASSERT_NE(series, nullptr);
  CQyWinView *view = openSeries(series);
  ASSERT_NE(view, nullptr);
  // The window fitted to the first image: 3 x 2 tiles of 256 at zoom 1.
  CRect client;
  view->GetClientRect(&client);
  const QyFitSize fit = QyFitClientSize(kAxialColumns, kAxialRows, SIZE{kAxialSide, kAxialSide},
                                        SIZE{kAxialSide, kAxialSide}, SIZE{1024, 768});
  EXPECT_TRUE(fit.zoomOne);
  EXPECT_EQ(fit.size.cx, kAxialClient.cx);
  EXPECT_EQ(fit.size.cy, kAxialClient.cy);
  EXPECT_EQ(client.Width(), kAxialClient.cx);
  EXPECT_EQ(client.Height(), kAxialClient.cy);
  expectTilesEqualReferences(
      view, *medium, std::vector<std::string>(std::begin(kAxialFiles), std::end(kAxialFiles)));
  // Storing the frames' own windows (the toolbar's route) asks nothing.
  UserResetPrompts();
  view->OnCmdMsg(ID_QY_STORE_OWN_WINDOWS, CN_COMMAND, nullptr, nullptr);
  harness::pump();
  EXPECT_TRUE(UserTakePrompts().empty());
}

// A colour table of the catalogue: 256 packed RGB entries read from its
// colour file (count line, then "red<TAB>green<TAB>blue" lines).
std::vector<uint32_t> readColourTable(const std::string &path) {
  std::ifstream in(path);
  int count = 0;
  in >> count;
  std::vector<uint32_t> table;
  for (int i = 0; i < count && in; ++i) {
    int r = -1, g = -1, b = -1;
    in >> r >> g >> b;
    if (in) table.push_back(uint32_t(r << 16 | g << 8 | b));
  }
  return table;
}

// The colour tables installed beside the program fill the pseudo-colour
// list, and choosing one colours every tile: each pixel shows the table's
// entry for dcm2pnm's grey level.
TEST_F(SeriesMedium, InstalledColourTablesColourTheTiles) {
  const char *const names[] = {"Grey", "Inverse Grey", "Hot Iron", "Rainbow"};
  // Read afresh from this test's installation, as a new process would (the
  // catalogue is read once and freed when a main frame closes).
  ASSERT_TRUE(MMloadLutCatalog());
  ASSERT_GE(MMlutCatalog.GetCount(), int(std::size(names)));
  for (int i = 0; i < int(std::size(names)); ++i) {
    EXPECT_EQ(MMlutCatalog.GetName(i), names[i]);
    const MMlutEntry *lut = MMlutCatalog.GetLut(i);
    ASSERT_NE(lut, nullptr) << names[i];
    EXPECT_EQ(lut->count, 256) << names[i];
  }
  CQyWinView *view = openSeries(findSeries(kAxialSeries));
  ASSERT_NE(view, nullptr);
  view->SetOverlaysShown(FALSE);
  view->SendMessage(WM_COMMAND, ID_MM_ZOOM_NATIVE);
  const std::vector<std::string> files(std::begin(kAxialFiles), std::end(kAxialFiles));
  const std::vector<CIrc *> tiles = loctest::gridTiles(view);
  ASSERT_EQ(tiles.size(), files.size());
  for (const int index : {3, 4}) {
    SCOPED_TRACE(names[index - 1]);
    const std::vector<uint32_t> table =
        readColourTable(MMlutCatalog.GetLut(index - 1) ? MMlutCatalog.GetLut(index - 1)->file : "");
    ASSERT_EQ(table.size(), 256u);
    view->SetLutIndexNotify(index);
    view->Invalidate(FALSE);
    view->UpdateWindow();
    harness::pump();
    EXPECT_EQ(tiles[0]->GetLutIndex(), index);
    // Each colour of the table stands for one level: the screen read back
    // as the levels its colours stand for.
    std::unordered_map<uint32_t, int16_t> levelOf;
    for (size_t l = 0; l < table.size(); ++l) levelOf.emplace(table[l], int16_t(l));
    ASSERT_EQ(levelOf.size(), table.size());
    CRect client;
    view->GetClientRect(&client);
    Grey shown;
    shown.width = client.Width();
    shown.height = client.Height();
    for (uint32_t rgb : mosaictest::capture(view->m_hWnd, shown.width, shown.height)) {
      const auto found = levelOf.find(rgb & 0xFFFFFF);
      shown.pixels.push_back(found == levelOf.end() ? int16_t(-1) : found->second);
    }
    CDIBlayout *layout = view->GetLayout();
    for (size_t k = 0; k < files.size(); ++k)
      EXPECT_EQ(matchInTile(SIZE{shown.width, shown.height}, layout->GetTileRect(int32_t(k) + 1),
                            medium->references.at(files[k]), showsWithinTolerance(shown)),
                "")
          << files[k];
  }
}

// The texts of a configuration's blocks for a tile, by block name.
std::map<std::string, std::string> blockTexts(CMMtextInfoConfig *config, CIrc *tile) {
  std::map<std::string, std::string> texts;
  CMMtextInfoContext context;
  context.SetTile(tile);
  for (int i = 0; config && i < config->GetBlockCount(); ++i) {
    const CMMtextInfoBlock *block = config->GetBlock(i);
    std::string text;
    block->Evaluate(context, text);
    texts[block->GetName()] = text;
  }
  return texts;
}

// A value of a file as dcmdump prints it (the text between its brackets,
// or the number of a binary element); empty when the file has none.
std::string dicomValue(const std::string &file, const char *keyword) {
  const std::string command = "dcmdump -q +P " + std::string(keyword) + " " + file;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[512] = "";
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!read) return "";
  std::string text = line;
  const size_t open = text.find('['), close = text.find(']');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return text.substr(open + 1, close - open - 1);
  // "(0020,0011) IS [1]" has brackets; "(0028,0010) US 256" has not.
  std::istringstream in(text.substr(std::min(text.find(')') + 1, text.size())));
  std::string vr, value;
  in >> vr >> value;
  return value == "(no" ? "" : value;
}

// 20261215 as 2026-12-15, the way the texts write dates.
std::string isoDate(const std::string &dicom) {
  if (dicom.size() != 8) return "";
  return dicom.substr(0, 4) + "-" + dicom.substr(4, 2) + "-" + dicom.substr(6, 2);
}

std::string format(const char *f, double v) {
  char text[64];
  snprintf(text, sizeof text, f, v);
  return text;
}

// A fresh user (no text information chosen) sees the "Default" texts of
// the file installed beside the program, each equal to the DICOM values
// of the tile's file; the menu offers the file's other configurations.
TEST_F(SeriesMedium, AFreshUserSeesTheDefaultTextsOfTheFiles) {
  CQyWinView *view = openSeries(findSeries(kAxialSeries));
  ASSERT_NE(view, nullptr);
  const std::vector<CIrc *> tiles = loctest::gridTiles(view);
  ASSERT_EQ(tiles.size(), std::size(kAxialFiles));
  CMMtextInfoConfigPair *pair = tiles[0]->GetTextInfoConfig();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetName(), "Default");
  EXPECT_TRUE(pair->m_predefined);
  for (const char *name : {"Default", "Anonymous", "Minimal"})
    EXPECT_GE(MMfindTextInfoConfigPair(MMgetTextInfoConfigs(), name, nullptr), 0) << name;
  // The view draws them: the window's corner changes when they are shown.
  view->SetOverlaysShown(FALSE);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  const Grey bare = screenOf(view);
  view->SetOverlaysShown(TRUE);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  const Grey shown = screenOf(view);
  ASSERT_EQ(bare.pixels.size(), shown.pixels.size());
  int32_t changed = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 120; ++x) changed += bare.at(x, y) != shown.at(x, y);
  EXPECT_GT(changed, 100) << "no text drawn in the top-left corner";

  // Identity and study, once for the window (the first file's).
  const std::string first = medium->folder + "/" + kAxialFiles[0];
  const std::string name = dicomValue(first, "PatientName");
  const size_t caret = name.find('^');
  const std::string time = dicomValue(first, "StudyTime");
  const std::string identity =
      name.substr(0, caret) + ", " + name.substr(caret + 1) + "\r\nID " +
      dicomValue(first, "PatientID") + "\r\nBorn " +
      isoDate(dicomValue(first, "PatientBirthDate")) + "  " + dicomValue(first, "PatientSex") +
      "\r\n" + dicomValue(first, "StudyDescription") + "\r\n" +
      isoDate(dicomValue(first, "StudyDate")) + " " + time.substr(0, 2) + ":" + time.substr(2, 2) +
      "\r\nAcc " + dicomValue(first, "AccessionNumber") + "\r\n" +
      dicomValue(first, "InstitutionName");
  EXPECT_EQ(blockTexts(pair->GetConfig(1), tiles[0])["Patient and study"], identity);

  // Series, image, slice and position; window, zoom, modality and matrix: per tile.
  for (size_t k = 0; k < tiles.size(); ++k) {
    const std::string file = medium->folder + "/" + kAxialFiles[k];
    SCOPED_TRACE(file);
    std::map<std::string, std::string> texts = blockTexts(pair->GetConfig(2), tiles[k]);
    const double location = atof(dicomValue(file, "SliceLocation").c_str());
    // The location's name and letter for an axial image; none at 0 mm.
    const std::string slice =
        location == 0 ? ""
                      : format(location > 0 ? "AX H %.1f mm" : "AX F %.1f mm", std::fabs(location));
    // Then the z of the image position (the third value): the file gives
    // it, so 0 mm is shown too.
    const std::string position = dicomValue(file, "ImagePositionPatient");
    const double z = atof(position.substr(position.rfind('\\') + 1).c_str());
    const std::string zLine = format("Z %.1f mm", z);
    EXPECT_EQ(texts["Series and image"],
              "Se " + dicomValue(file, "SeriesNumber") + "  " +
                  dicomValue(file, "SeriesDescription") + "\r\nIm " + std::to_string(k + 1) + "/" +
                  std::to_string(tiles.size()) + "  #" + dicomValue(file, "InstanceNumber") +
                  "\r\n" + slice + "\r\n" + zLine + "\r\n" +
                  format("Th %.1f mm", atof(dicomValue(file, "SliceThickness").c_str())));
    EXPECT_EQ(texts["Window and zoom"],
              format("W %g", atof(dicomValue(file, "WindowWidth").c_str())) +
                  format(" / C %g", atof(dicomValue(file, "WindowCenter").c_str())) + "\r\n" +
                  format("Zoom %.2f", tiles[k]->GetZoom()) + "\r\n" + dicomValue(file, "Modality") +
                  " " + dicomValue(file, "Columns") + "x" + dicomValue(file, "Rows"));
  }
}

// MONOCHROME1 radiographs: the smallest stored value is the brightest, as
// dcm2pnm shows them in their own window (a negative differs by up to 255).
TEST_F(SeriesMedium, MonochromeOneImagesShowBrightWhereTheirValuesAreLow) {
  CQyWinView *view = openSeries(findSeries(kRadiographSeries));
  ASSERT_NE(view, nullptr);
  expectTilesEqualReferences(
      view, *medium,
      std::vector<std::string>(std::begin(kRadiographFiles), std::end(kRadiographFiles)));
}

}  // namespace

// Images of different sizes in one series: the study list splits them
// into series nodes of equal images; every window that opens shows each of
// its images as dcm2pnm renders it, whatever its size.
TEST_F(SeriesMedium, ImagesOfDifferentSizesEachShowAsTheirFile) {
  CMMseriesNode *mixed = findSeries(kMixedSeries);
  ASSERT_NE(mixed, nullptr);
  SLnode *study = static_cast<SLnode *>(mixed->GetParent());
  ASSERT_TRUE(SLmanagerOpenNode(frame->GetStudyList(), mixed));
  std::vector<CQyWinView *> views;
  ASSERT_TRUE(pumpUntil([&] {
    views.clear();
    for (BAcomposite *c = study->GetFirstChild(); c; c = c->GetNextSibling()) {
      auto *series = dynamic_cast<CMMseriesNode *>(c);
      DBobject *r = series ? series->GetRecord() : nullptr;
      if (!r || SLgetIntField(r, IoNseriesNumber) != kMixedSeries) continue;
      if (!series->IsFullyLoaded()) return false;
      auto *doc = dynamic_cast<CQyWinDoc *>(series->GetDocument());
      POSITION p = doc ? doc->GetFirstViewPosition() : nullptr;
      if (auto *view = p ? dynamic_cast<CQyWinView *>(doc->GetNextView(p)) : nullptr)
        views.push_back(view);
    }
    return !views.empty();
  }));
  for (CQyWinView *view : views) {
    // Each group has a window of its own: the one compared is brought to the front.
    if (CFrameWnd *child = view->GetParentFrame()) {
      frame->MDIActivate(child);
      harness::pump();
    }
    std::vector<std::string> files;
    for (CIrc *tile : loctest::gridTiles(view))
      for (const char *name : kMixedFiles)
        if (medium->references.at(name).width == tile->GetImageWidth() &&
            std::find(files.begin(), files.end(), name) == files.end()) {
          files.push_back(name);
          break;
        }
    expectTilesEqualReferences(view, *medium, files);
  }
}

// Localizer geometry read from the files (Image Position and Orientation
// Patient, Pixel Spacing): each pair of opened images cut as the generator's
// geometry says, worked out here in double precision by where the other
// plane's signed distance changes sign along the target's edges. Parallel
// images and images without those tags (the radiographs) give no line and
// no fault.
TEST_F(SeriesMedium, FilesGeometryCutsAsTheGeneratorsPlanes) {
  CQyWinView *axialView = openSeries(findSeries(kAxialSeries));
  CQyWinView *scoutView = openSeries(findSeries(kScoutSeries));
  CQyWinView *crView = openSeries(findSeries(kRadiographSeries));
  ASSERT_TRUE(axialView && scoutView && crView);
  const std::vector<CIrc *> axial = loctest::gridTiles(axialView);
  ASSERT_EQ(axial.size(), std::size(kAxialFiles));
  CMMframe *scout = scoutView->GetCurrentTile()->GetFrame();
  CMMframe *radiograph = crView->GetCurrentTile()->GetFrame();

  // The generators' geometry (make_ct_medium.py, make_series_medium.py).
  struct Geometry {
    double origin[3], row[3], column[3];
    double width, height;  // millimetres
  };
  constexpr double kSpacing = 0.7, kSliceGap = 5.0;
  auto axialAt = [&](int k) {
    return Geometry{
        {0, 0, kSliceGap * k}, {1, 0, 0}, {0, 1, 0}, kAxialSide * kSpacing, kAxialSide * kSpacing};
  };
  const Geometry scoutGeometry{{0, 90, 60}, {1, 0, 0}, {0, 0, -1}, 128 * kSpacing, 96 * kSpacing};
  auto cut = [](const Geometry &t, const Geometry &o) {
    const double n[3] = {o.row[1] * o.column[2] - o.row[2] * o.column[1],
                         o.row[2] * o.column[0] - o.row[0] * o.column[2],
                         o.row[0] * o.column[1] - o.row[1] * o.column[0]};
    const double corners[4][2] = {{0, 0}, {t.width, 0}, {t.width, t.height}, {0, t.height}};
    auto distance = [&](const double *c) {
      double d = 0;
      for (int i = 0; i < 3; ++i)
        d += n[i] * (t.origin[i] + c[0] * t.row[i] + c[1] * t.column[i] - o.origin[i]);
      return d;
    };
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 4; ++i) {
      const double *a = corners[i], *b = corners[(i + 1) % 4];
      const double da = distance(a), db = distance(b);
      if ((da < 0) == (db < 0) || da == db) continue;
      const double s = da / (da - db);
      points.push_back({a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s});
    }
    std::sort(points.begin(), points.end());
    return points;
  };
  auto planeOf = [](CMMframe *f, CMMimagePlane &plane) {
    plane.SetFrame(f);
    plane.SetExtent(f->GetColumns() * double(f->GetSpacingX()),
                    f->GetRows() * double(f->GetSpacingY()));
  };
  struct Row {
    std::string what;
    CMMframe *target, *other;
    std::vector<std::pair<double, double>> want;  // empty: no line
  };
  std::vector<Row> rows;
  for (int k = 0; k < int(axial.size()); ++k) {
    rows.push_back({"axial " + std::to_string(k + 1) + " on the scout", scout, axial[k]->GetFrame(),
                    cut(scoutGeometry, axialAt(k))});
    rows.push_back({"the scout on axial " + std::to_string(k + 1), axial[k]->GetFrame(), scout,
                    cut(axialAt(k), scoutGeometry)});
  }
  rows.push_back({"axial 1 on axial 6 (parallel)", axial[5]->GetFrame(), axial[0]->GetFrame(), {}});
  rows.push_back({"a radiograph on axial 1", axial[0]->GetFrame(), radiograph, {}});
  rows.push_back({"axial 1 on a radiograph", radiograph, axial[0]->GetFrame(), {}});
  rows.push_back({"the scout on a radiograph", radiograph, scout, {}});
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.target && row.other);
    CMMimagePlane target, other;
    planeOf(row.target, target);
    planeOf(row.other, other);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const int32_t found = MMintersectPlanes(&target, &other, &x1, &y1, &x2, &y2);
    ASSERT_EQ(found, row.want.empty() ? 0 : 1);
    if (!found) continue;
    ASSERT_EQ(row.want.size(), 2u);
    std::vector<std::pair<double, double>> got = {{x1, y1}, {x2, y2}};
    std::sort(got.begin(), got.end());
    for (int i = 0; i < 2; ++i) {
      // Single-precision geometry from decimal strings: a hundredth of a
      // millimetre, far below a pixel.
      EXPECT_NEAR(got[i].first, row.want[i].first, 0.01);
      EXPECT_NEAR(got[i].second, row.want[i].second, 0.01);
    }
  }
}

// The scout image of the axial series, from its series window's localizer
// switch: the flags of its node as the study list left them, whatever the
// open did.
struct NodeFlags {
  bool directLoad, frameItems, seriesFrameItems, hasChildren;
  explicit NodeFlags(SLnode *n)
      : directLoad(n->IsDirectLoad()),
        frameItems(n->HasFrameItems()),
        seriesFrameItems(n->GetParent() && static_cast<SLnode *>(n->GetParent())->HasFrameItems()),
        hasChildren(n->HasChildren()) {}
  bool operator==(const NodeFlags &o) const {
    return directLoad == o.directLoad && frameItems == o.frameItems &&
           seriesFrameItems == o.seriesFrameItems && hasChildren == o.hasChildren;
  }
};

class ScoutImage : public SeriesMedium {
 protected:
  // The scout's image node under the scout series.
  CMMimageNode *scoutNode() {
    CMMseriesNode *series = findSeries(kScoutSeries);
    return series
               ? dynamic_cast<CMMimageNode *>(series->FindFirstChildOfType(CMMimageNode::kNodeKind))
               : nullptr;
  }
  // Turns the current-plane switch on with view's window active, its
  // current tile showing the localizer inset (as a text block with a
  // localizer asks).
  void switchOn(CQyWinView *view) {
    frame->MDIActivate(view->GetParentFrame());
    harness::pump();
    CMMlocalizerSettings inset;
    inset.m_visible = inset.m_showBounds = 1;
    view->GetCurrentTile()->SetLocalizerSettings(&inset);
    frame->ToggleLocalizerCurrent();
    harness::pump();
  }
  // The axial series open, and the scout's node found (not yet read).
  void openAxial() {
    axial = openSeries(findSeries(kAxialSeries));
    ASSERT_NE(axial, nullptr);
    scout = scoutNode();
    ASSERT_NE(scout, nullptr);
  }
  // The axial series open, and the scout series opening with its read held
  // in the reader's queue.
  void openWithScoutQueued() {
    axial = openSeries(findSeries(kAxialSeries));
    ASSERT_NE(axial, nullptr);
    MMgetPixelReader().SetPaused(true);
    scoutSeries = findSeries(kScoutSeries);
    ASSERT_TRUE(SLmanagerOpenNode(frame->GetStudyList(), scoutSeries));
    harness::pump();
    scout = scoutNode();
    ASSERT_NE(scout, nullptr);
    ASSERT_TRUE(scout->IsFrameReadQueued(0));
  }
  CMMimageNode *attachedScout(CQyWinView *view) {
    CIrc *tile = view->GetCurrentTile();
    CIrc *source = tile ? tile->GetLocalizerSource() : nullptr;
    auto *f = source ? dynamic_cast<CQyOriginalFrame *>(source->GetFrame()) : nullptr;
    return f ? f->GetNode() : nullptr;
  }

  CQyWinView *axial = nullptr;
  CMMseriesNode *scoutSeries = nullptr;
  CMMimageNode *scout = nullptr;
};

// A fresh user's texts hold an inset block: the axial window reads its
// scout as it opens, with the node's flags as the study list left them,
// and shows the inset only once asked (its context menu offers it now).
TEST_F(ScoutImage, TheWindowReadsItAsItOpensAndShowsItWhenAsked) {
  scout = scoutNode();
  ASSERT_NE(scout, nullptr);
  const NodeFlags before(scout);
  axial = openSeries(findSeries(kAxialSeries));
  ASSERT_NE(axial, nullptr);
  EXPECT_EQ(axial->GetLocalizerImageState(), CQyWinView::LocalizerAttached);
  EXPECT_EQ(attachedScout(axial), scout);
  EXPECT_TRUE(NodeFlags(scout) == before);
  CMMlocalizerState *state = axial->GetLocalizerState();
  ASSERT_TRUE(state && state->GetSettings());
  EXPECT_EQ(state->GetSettings()->m_visible, 0);
}

// The localizer blocks of the default texts switched off by the user: the
// axial window reads no scout at its open, only once the inset is asked
// for.
class ScoutOnRequest : public ScoutImage {
 protected:
  void configure() override {
    apptest::Hives::setDword(HKEY_CURRENT_USER, kDefaultTextChoices, "ShowLocalizer", 0);
  }
};

TEST_F(ScoutOnRequest, NotYetReadItIsOpenedThereAndThenWithTheFlagsKept) {
  ASSERT_NO_FATAL_FAILURE(openAxial());
  const NodeFlags before(scout);
  switchOn(axial);
  EXPECT_EQ(axial->GetLocalizerImageState(), CQyWinView::LocalizerAttached);
  EXPECT_EQ(attachedScout(axial), scout);
  EXPECT_TRUE(NodeFlags(scout) == before);
}

TEST_F(ScoutOnRequest, QueuedItWaitsForItsPixelsThenAttaches) {
  ASSERT_NO_FATAL_FAILURE(openWithScoutQueued());
  switchOn(axial);
  EXPECT_EQ(axial->GetLocalizerImageState(), CQyWinView::LocalizerReading);
  EXPECT_EQ(attachedScout(axial), nullptr);
  MMgetPixelReader().SetPaused(false);
  ASSERT_TRUE(
      pumpUntil([&] { return axial->GetLocalizerImageState() == CQyWinView::LocalizerAttached; }));
  EXPECT_EQ(attachedScout(axial), scout);
}

TEST_F(ScoutOnRequest, AWindowClosedWhileWaitingHearsNothingMore) {
  ASSERT_NO_FATAL_FAILURE(openWithScoutQueued());
  switchOn(axial);
  ASSERT_EQ(axial->GetLocalizerImageState(), CQyWinView::LocalizerReading);
  axial->GetParentFrame()->SendMessage(WM_CLOSE);
  harness::pump();
  MMgetPixelReader().SetPaused(false);
  ASSERT_TRUE(
      pumpUntil([&] { return scoutSeries->IsFullyLoaded() && scoutSeries->GetDocument(); }));
  // The scout's own window goes: nothing holds its pixels any more.
  auto *doc = dynamic_cast<CQyWinDoc *>(scoutSeries->GetDocument());
  POSITION p = doc->GetFirstViewPosition();
  doc->GetNextView(p)->GetParentFrame()->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(scout->GetPixelBuffers(), nullptr);
}

// The scout attached to the axial window, then opened in a window of its
// own: each window has frames of its own model, and whichever closes first
// leaves the other whole (its pixels kept, a redraw reading them), the
// second closing after it.
class SharedScout : public ScoutImage, public testing::WithParamInterface<bool> {};

TEST_P(SharedScout, EachWindowKeepsItsOwnFramesWhicheverClosesFirst) {
  const bool axialFirst = GetParam();
  ASSERT_NO_FATAL_FAILURE(openAxial());
  switchOn(axial);
  ASSERT_EQ(attachedScout(axial), scout);
  CQyWinView *own = openSeries(findSeries(kScoutSeries));
  ASSERT_NE(own, nullptr);
  CIrc *ownTile = own->GetCurrentTile();
  ASSERT_TRUE(ownTile && ownTile->GetFrame());
  CMMframe *inset = axial->GetCurrentTile()->GetLocalizerSource()->GetFrame();
  // The same image node, two frames: neither window owns the other's.
  EXPECT_NE(ownTile->GetFrame(), inset);
  EXPECT_NE(ownTile->GetFrame()->GetOwner(), inset->GetOwner());
  EXPECT_EQ(own->GetImageList()->GetCount(), 1);

  CQyWinView *first = axialFirst ? axial : own, *second = axialFirst ? own : axial;
  first->GetParentFrame()->SendMessage(WM_CLOSE);
  harness::pump();
  // The window left still reads the scout's pixels.
  ASSERT_NE(scout->GetPixelBuffers(), nullptr);
  EXPECT_NE(scout->GetFramePixels(0), nullptr);
  if (CMMlocalizerState *state = second->GetLocalizerState()) state->ResetInset();
  second->SetDisplayChanged(TRUE);
  second->Invalidate(FALSE);
  second->UpdateWindow();
  harness::pump();
  second->GetParentFrame()->SendMessage(WM_CLOSE);
  harness::pump();
  // Nothing holds the scout's pixels any more.
  EXPECT_EQ(scout->GetPixelBuffers(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scout, SharedScout, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &p) {
                           return p.param ? std::string("AxialClosesFirst")
                                          : std::string("ScoutClosesFirst");
                         });

// A scout whose file is cut short or gone: its open fails, nothing is
// attached, the node's flags are back as they were, and a later publish
// does not try again.
class DamagedScout : public ScoutOnRequest, public testing::WithParamInterface<bool> {
 protected:
  std::function<void(const std::string &)> damage() const override {
    const bool truncated = GetParam();
    return [truncated](const std::string &folder) {
      const std::string scout = folder + "/SC01";
      if (truncated)
        std::filesystem::resize_file(scout, 700);
      else
        std::filesystem::remove(scout);
    };
  }
};

TEST_P(DamagedScout, FailsOnceAndKeepsTheFlags) {
  ASSERT_NO_FATAL_FAILURE(openAxial());
  const NodeFlags before(scout);
  // The study list says once that the file cannot be read.
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  switchOn(axial);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_EQ(axial->GetLocalizerImageState(), CQyWinView::LocalizerFailed);
  EXPECT_EQ(attachedScout(axial), nullptr);
  EXPECT_TRUE(NodeFlags(scout) == before);
  axial->PublishLocalizerPlanes(nullptr);
  harness::pump();
  EXPECT_EQ(attachedScout(axial), nullptr);
  EXPECT_EQ(UserTakePrompts().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scout, DamagedScout, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &p) {
                           return p.param ? std::string("Truncated") : std::string("Missing");
                         });

// The synchronous open may run loops (here the box of the study list's
// error): a series window closed there is checked by its handle and the
// view, gone, goes no further.
TEST_P(DamagedScout, AWindowClosedDuringTheOpenGoesNoFurther) {
  ASSERT_NO_FATAL_FAILURE(openAxial());
  const NodeFlags before(scout);
  frame->MDIActivate(axial->GetParentFrame());
  harness::pump();
  CMMlocalizerSettings inset;
  inset.m_visible = 1;
  axial->GetCurrentTile()->SetLocalizerSettings(&inset);
  // While the box is up: the window closes, then the box is answered.
  const HWND window = axial->GetParentFrame()->GetSafeHwnd();
  HWND answer = harness::make("answer", WS_POPUP, 0, 0, 1, 1);
  harness::handle(answer, WM_USER, [](HWND, UINT, WPARAM, LPARAM, bool &handled) {
    handled = true;
    if (HWND box = ::GetActiveWindow()) ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    return LRESULT(0);
  });
  UserResetPrompts();
  UserShowMessageBoxes(TRUE);
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  ::PostMessageA(answer, WM_USER, 0, 0);
  frame->ToggleLocalizerCurrent();
  UserShowMessageBoxes(FALSE);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_TRUE(NodeFlags(scout) == before);
  harness::pump();
  ::DestroyWindow(answer);
  UserResetPrompts();
}
