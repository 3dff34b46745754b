// The viewer's shared interaction pieces: registered message ids, the
// display-mode name table and factory, the command-state recorders over
// targets with and without handlers, the mosaic state record, the colour-bar
// bitmap and the loading progress bar drawn into a memory DC and a paint DC.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "interact_fixture.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMcolorBarDib.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMprogressBar.h"
#include "viewer/startup/MMviewerStartup.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextLine.h"

using namespace harness;

namespace {

// ---- messages -------------------------------------------------------------------------

TEST(ViewerMessages, OneIdPerNameStableInAnyOrder) {
  // Another module registers a name first: the accessor gives its id.
  const UINT early = RegisterWindowMessageA("WM_QyW_Mosaic");
  EXPECT_EQ(MMgetMessage(kMMmsgMosaic), early);
  std::set<UINT> ids;
  // Counting down asks for the ids in the reverse of their declared order, so an id that depended
  // on the order of first use would show up here.
  for (int i = kMMmsgCount - 1; i >= 0; i--) {
    const UINT id = MMgetMessage(i);
    // RegisterWindowMessage hands out ids from 0xC000 to 0xFFFF; a lower value would be 0 for a
    // failure or an id from a fixed range.
    EXPECT_GE(id, 0xC000u) << MMmessageName(i);
    EXPECT_EQ(id, RegisterWindowMessageA(MMmessageName(i))) << MMmessageName(i);
    EXPECT_EQ(id, g_MMmessages[i]);
    ids.insert(id);
  }
  // The set drops duplicates, so a full count proves that no two names ended up with the same id.
  EXPECT_EQ(ids.size(), size_t(kMMmsgCount));
  // Registering after the ids were already fetched one by one must leave the accessor and the
  // array in agreement.
  MMregisterViewerMessages();
  for (int i = 0; i < kMMmsgCount; i++) EXPECT_EQ(MMgetMessage(i), g_MMmessages[i]);
  EXPECT_STREQ(MMmessageName(kMMmsgViewSetInfo), "WM_MMVIEWSETINFO");
  EXPECT_STREQ(MMmessageName(kMMmsgPixelReadState), "WM_BGNDpixelRead_MSG_STATE");
  // An index on either side of the table gives 0 for the id and null for the name, rather than a
  // read past the array.
  EXPECT_EQ(MMgetMessage(-1), 0u);
  EXPECT_EQ(MMgetMessage(kMMmsgCount), 0u);
  EXPECT_EQ(MMmessageName(kMMmsgCount), nullptr);
}

// ---- display modes ----------------------------------------------------------------------

// A stand-in for the concrete modes: remembers its view and which maker made it.
class StandInMode : public CMMdispMode {
 public:
  // Keeps the name pointer without copying it, which works because the makers below pass the
  // kMMdispMode constants.
  StandInMode(CMMview *view, const char *name) : view(view), name(name) {}
  int OnButtonDown(CPoint) override { return 1; }
  int OnMouseMove(CPoint) override { return 1; }
  int Finish(CPoint) override { return 1; }
  int Stop() override { return 1; }
  int IsActive() override { return 0; }
  int GetDragFlag() override { return 0; }
  // The index comes from the name table at the time of the call, so it is 0 while the name is
  // unregistered.
  int GetName() override { return FindName(name); }
  int GetActionIndex() override { return 0; }
  void DrawOverlay(CDC *, const RECT *, CPalette *) override {}
  CMMview *view;
  const char *name;
};

// The makers differ in nothing but the name they pass, and that name tells a test which one the
// factory called.
CMMdispMode *makeDWL(CMMview *v) { return new StandInMode(v, kMMdispModeDWL); }
CMMdispMode *makeZoom(CMMview *v) { return new StandInMode(v, kMMdispModeZoom); }
CMMdispMode *makeRoaming(CMMview *v) { return new StandInMode(v, kMMdispModeRoaming); }
CMMdispMode *makeStack(CMMview *v) { return new StandInMode(v, kMMdispModeStack); }
// Plays the maker that cannot build its mode.
CMMdispMode *makeNothing(CMMview *) { return nullptr; }

// The name table and the makers are shared by the whole process, so the fixture empties them
// around a test; indices in the tests below can then be counted from 1.
class DispModes : public ::testing::Test {
 protected:
  // A new run: an empty name table and no makers.
  void SetUp() override {
    // Exit comes first because the suite's environment has already started the table, and names
    // left by an earlier test would shift the indices.
    MMdispModeExit();
    ASSERT_TRUE(MMdispModeStartup());
  }
  void TearDown() override {
    // Leaves the table started but empty, since later tests expect a running viewer.
    MMdispModeExit();
    MMdispModeStartup();
  }
  // The name of the mode the factory makes for an index; "" for none.
  static std::string made(CMMdispModeFactory &f, int index) {
    CMMdispMode *m = f.Create(index);
    if (!m) return "";
    // The cast is valid because the makers these tests install return a StandInMode or null, and
    // null has been dealt with above.
    auto *s = static_cast<StandInMode *>(m);
    std::string n = s->name;
    EXPECT_EQ(s->view, f.GetView());
    // Ties the two directions together: the index used to create the mode must be the one its name
    // is found under.
    EXPECT_EQ(m->GetName(), index);
    // The caller owns the mode that Create returns; the name was copied into n beforehand.
    delete m;
    return n;
  }
};

TEST_F(DispModes, NamesGetIndicesInOrderOfFirstUse) {
  // Indices start at 1, which leaves 0 free to mean "no such name" in the lookups below.
  EXPECT_EQ(CMMdispMode::GetNameCount(), 0);
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeStack), 1);
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeDWL), 2);
  // Registering a known name again returns its old index and adds no entry, so the count stays at
  // 2.
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeStack), 1);
  EXPECT_EQ(CMMdispMode::GetNameCount(), 2);
  EXPECT_EQ(CMMdispMode::FindName("MM_DISPMODE_DWL"), 2);
  // The lookup is case-sensitive.
  EXPECT_EQ(CMMdispMode::FindName("mm_dispmode_dwl"), 0);
  EXPECT_EQ(CMMdispMode::FindName(kMMdispModeZoom), 0);
  EXPECT_EQ(CMMdispMode::FindName(nullptr), 0);
  EXPECT_EQ(CMMdispMode::RegisterName(nullptr), 0);
  // With two names registered the valid range is 1 to 2; the rows try both ends and one step past
  // them.
  struct {
    int index;
    bool valid;
  } rows[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}};
  for (auto r : rows) EXPECT_EQ(CMMdispMode::IsValidIndex(r.index), r.valid) << r.index;
}

TEST_F(DispModes, FactoryMakesTheModeOfARegisteredIndex) {
  // Makers are set before their names have an index, so a maker is bound to the name and not to a
  // position in the table.
  ASSERT_TRUE(MMsetDispModeMaker(kMMdispModeDWL, makeDWL));
  ASSERT_TRUE(MMsetDispModeMaker(kMMdispModeZoom, makeZoom));
  ASSERT_TRUE(MMsetDispModeMaker(kMMdispModeRoaming, makeRoaming));
  ASSERT_TRUE(MMsetDispModeMaker(kMMdispModeStack, makeStack));
  // A maker is refused for a name outside the known modes and for a null name.
  EXPECT_FALSE(MMsetDispModeMaker("MM_DISPMODE_OTHER", makeDWL));
  EXPECT_FALSE(MMsetDispModeMaker(nullptr, makeDWL));

  CMMdispModeFactory factory;
  auto *view = reinterpret_cast<CMMview *>(0x1000);
  EXPECT_EQ(made(factory, 1), "") << "no view yet";
  factory.SetView(view);
  // With only the stack registered, index 1 is the stack; nothing else exists.
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeStack), 1);
  EXPECT_EQ(made(factory, 1), kMMdispModeStack);
  // Zoom, DWL and roaming have makers but no index yet, so FindName gives 0 for them; a factory
  // that compared this with the requested 0 would build one of them.
  EXPECT_EQ(made(factory, 0), "") << "unregistered names must not match index 0";
  EXPECT_EQ(made(factory, 2), "") << "count + 1";
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeZoom), 2);
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeDWL), 3);
  EXPECT_EQ(CMMdispMode::RegisterName(kMMdispModeRoaming), 4);
  // Position i holds the mode registered as index i: the order of registration above, not the
  // order in which the makers were set. Index 0 and count + 1 = 5 give nothing.
  const char *expected[] = {
      "", kMMdispModeStack, kMMdispModeZoom, kMMdispModeDWL, kMMdispModeRoaming, ""};
  for (int i = 0; i <= 5; i++) EXPECT_EQ(made(factory, i), expected[i]) << i;
  EXPECT_EQ(made(factory, -3), "");

  // A maker that fails, and a name without maker.
  MMsetDispModeMaker(kMMdispModeZoom, makeNothing);
  // A null from the maker reaches the caller as null, which made() turns into an empty string.
  EXPECT_EQ(made(factory, 2), "");
  // Setting a null maker takes the earlier one away; the name keeps index 2 but can no longer be
  // built.
  MMsetDispModeMaker(kMMdispModeZoom, nullptr);
  EXPECT_EQ(made(factory, 2), "");
}

// name, type, hotspot, x, y, justification, lines.
struct BlockRow {
  std::string name;
  int32_t type, hotspot;
  float x, y;
  int32_t justification;
  std::vector<std::string> lines;
};

// Flattens the blocks into plain values so that a whole table can be compared in one expectation.
// The units and the localizer are checked on the way because they are the same for the blocks of
// these tables.
std::vector<BlockRow> rowsOf(const std::vector<CMMtextInfoBlock *> &table) {
  std::vector<BlockRow> rows;
  for (const CMMtextInfoBlock *b : table) {
    EXPECT_EQ(b->GetUnitX(), 0);
    EXPECT_EQ(b->GetUnitY(), 0);
    EXPECT_EQ(b->GetLocalizer(), nullptr);
    BlockRow r{b->GetName(),
               b->GetType(),
               b->GetHotspot(),
               b->GetPosX(),
               b->GetPosY(),
               b->GetJustification(),
               {}};
    for (int i = 0; i < b->GetLineCount(); i++) r.lines.push_back(b->GetLine(i)->GetText());
    rows.push_back(r);
  }
  return rows;
}

// Needed by the vector comparison in the expectations. The floats are compared exactly, which
// suits positions that are set to whole numbers and not computed.
bool operator==(const BlockRow &a, const BlockRow &b) {
  return a.name == b.name && a.type == b.type && a.hotspot == b.hotspot && a.x == b.x &&
         a.y == b.y && a.justification == b.justification && a.lines == b.lines;
}

// Lets a failed expectation print the names of the blocks instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const BlockRow &r) { return o << '"' << r.name << '"'; }

TEST(ViewerStartup, DefaultTextBlocksLiveFromStartupToExit) {
  // The tables end with a block that has an empty name and no lines; the empty table consists of
  // this block alone.
  const BlockRow end{"", 0, 0, 0, 0, 0, {}};
  const std::vector<BlockRow> tableA = {
      {"Study Information", 0, 0, 0.0f, 0.0f, 0, {"$VarImageTitle$", "$IoNstudyDate$"}}, end};
  const std::vector<BlockRow> tableB = {
      {"Image Information",
       0,
       2,
       0.0f,
       100.0f,
       0,
       {"$VarWindowLevels$", "Im $VarImageNumber$/$VarNumberOfImages$, #$VarDicomImageNumber$"}},
      {"Image Tag", 1, 3, 100.0f, 100.0f, 0, {}},
      end};
  // Relies on the viewer having been started before the test body runs.
  EXPECT_EQ(rowsOf(MMgetWindowDefaultBlocks()), tableA);
  EXPECT_EQ(rowsOf(MMgetImageDefaultBlocks()), tableB);
  EXPECT_EQ(rowsOf(MMgetEmptyBlocks()), std::vector<BlockRow>{end});
  // After exit the tables have no entries at all, not even the end block.
  MMviewerExit();
  EXPECT_TRUE(MMgetWindowDefaultBlocks().empty());
  EXPECT_TRUE(MMgetImageDefaultBlocks().empty());
  EXPECT_TRUE(MMgetEmptyBlocks().empty());
  CMMtextInfoConfig c;
  // Copying from an emptied table must work and give zero blocks, because a config can be filled
  // while the viewer is down.
  c.SetBlocks(MMgetImageDefaultBlocks());
  EXPECT_EQ(c.GetBlockCount(), 0) << "before start-up nothing to copy";
  // Besides testing the restart, this leaves the viewer running for the tests that follow.
  ASSERT_TRUE(MMviewerStartup());
  EXPECT_EQ(rowsOf(MMgetImageDefaultBlocks()), tableB);
}

TEST(ViewerStartup, ExitFreesAndStartupMakesAgain) {
  // The suite's environment started the viewer; a second start-up is a restart.
  ASSERT_TRUE(MMviewerStartup());
  // A count of exactly 1 after this shows that the restart above dropped the names registered
  // earlier.
  CMMdispMode::RegisterName(kMMdispModeZoom);
  ASSERT_EQ(CMMdispMode::GetNameCount(), 1);
  MMviewerExit();
  // A second exit in a row must do nothing.
  MMviewerExit();
  EXPECT_EQ(CMMdispMode::GetNameCount(), 0);
  ASSERT_TRUE(MMviewerStartup());
  EXPECT_EQ(CMMdispMode::GetNameCount(), 0);
}

// ---- command-state recorders ------------------------------------------------------------

enum : UINT {
  kCmdHandlerOnly = 38001,  // a command handler, no update handler
  kCmdChecked = 38002,      // update handler: enabled and checked
  kCmdNoHandler = 38003,    // neither
  kCmdDisabled = 38004,     // update handler disables, command handler exists
  kCmdRadio = 38005,        // update handler: enabled, radio off
};

// A single target covers the combinations of command and update handlers. It counts the commands
// run, so a test can show that asking for a state does not execute anything.
class CTarget : public CWnd {
 public:
  int executed = 0;

 protected:
  afx_msg void OnRun() { executed++; }
  afx_msg void OnUpdateChecked(CCmdUI *ui) {
    ui->Enable(TRUE);
    ui->SetCheck(1);
  }
  afx_msg void OnUpdateDisabled(CCmdUI *ui) { ui->Enable(FALSE); }
  afx_msg void OnUpdateRadio(CCmdUI *ui) {
    ui->Enable(TRUE);
    ui->SetRadio(FALSE);
  }
  afx_msg void OnUpdateMosaic(CCmdUI *ui) {
    // The cast holds because the map routes kMMcmdMosaicState here and the test sends that id with
    // a CMMmosaicNavState. The numbers are column 2, row 7, tile 3, 4 columns and 5 rows, all
    // different so that swapped fields would show.
    static_cast<CMMmosaicNavState *>(ui)->Set(this, 2, 7, 3, 4, 5);
    ui->Enable(TRUE);
  }
  DECLARE_MESSAGE_MAP()
};

// kCmdNoHandler is left out on purpose, kCmdHandlerOnly has no update entry, and kCmdRadio has an
// update entry but no command.
BEGIN_MESSAGE_MAP(CTarget, CWnd)
ON_COMMAND(kCmdHandlerOnly, &CTarget::OnRun)
ON_UPDATE_COMMAND_UI(kCmdChecked, &CTarget::OnUpdateChecked)
ON_COMMAND(kCmdChecked, &CTarget::OnRun)
ON_UPDATE_COMMAND_UI(kCmdDisabled, &CTarget::OnUpdateDisabled)
ON_COMMAND(kCmdDisabled, &CTarget::OnRun)
ON_UPDATE_COMMAND_UI(kCmdRadio, &CTarget::OnUpdateRadio)
ON_UPDATE_COMMAND_UI(kMMcmdMosaicState, &CTarget::OnUpdateMosaic)
END_MESSAGE_MAP()

TEST(CommandRecorders, AskTheTargetsHandlers) {
  CTarget target;
  struct Row {
    UINT id;
    BOOL enabled;
    int checked;
  } rows[] = {{kCmdHandlerOnly, TRUE, 0},
              {kCmdChecked, TRUE, 1},
              {kCmdNoHandler, FALSE, 0},
              {kCmdDisabled, FALSE, 0},
              {kCmdRadio, TRUE, 0}};
  for (const Row &r : rows) {
    CMMmenuCmdUI menu(r.id);
    // With TRUE, DoUpdate looks for a command handler when no update handler has set the state,
    // and enables or disables accordingly. That is why kCmdHandlerOnly comes out enabled and
    // kCmdNoHandler disabled.
    menu.DoUpdate(&target, TRUE);
    EXPECT_EQ(menu.m_enabled, r.enabled) << r.id;
    CMMcmdEnableProbe probe(r.id);
    probe.DoUpdate(&target, TRUE);
    EXPECT_EQ(probe.m_enabled, r.enabled) << r.id;
    EXPECT_EQ(probe.m_checked, r.checked) << r.id;
    // Without disabling, a target with no handler leaves the fresh state.
    CMMcmdEnableProbe asked(r.id);
    asked.DoUpdate(&target, FALSE);
    // A fresh probe starts disabled, and with FALSE just an update handler can change that. So
    // kCmdHandlerOnly, enabled above, stays disabled here.
    EXPECT_EQ(asked.m_enabled, r.id == kCmdChecked || r.id == kCmdRadio) << r.id;
  }
  EXPECT_EQ(target.executed, 0) << "asking runs no command";
  CMMmenuCmdUI checked(kCmdChecked);
  checked.DoUpdate(&target, TRUE);
  EXPECT_EQ(checked.m_checked, 1);
}

TEST(CommandRecorders, MosaicStateRecord) {
  CMMmosaicNavState fresh;
  EXPECT_EQ(fresh.m_nID, 6515u);
  EXPECT_EQ(fresh.m_view, nullptr);
  // -1 marks a position nobody has filled in, as 0 is a usable column or row.
  for (int32_t v : {fresh.m_column, fresh.m_row, fresh.m_tile, fresh.m_columns, fresh.m_rows})
    EXPECT_EQ(v, -1);
  EXPECT_FALSE(fresh.IsEnabled());

  CTarget target;
  CMMmosaicNavState state;
  // The record itself travels to OnUpdateMosaic as the CCmdUI, and the handler writes its answer
  // into it.
  state.DoUpdate(&target, TRUE);
  EXPECT_TRUE(state.IsEnabled());
  EXPECT_EQ(state.m_view, &target);
  // Starts with values that differ from the state's, so the comparison below proves that CopyFrom
  // replaced them.
  CMMmosaicNavState copy(0, 0, 1, 1, 1);
  EXPECT_EQ(copy.m_nID, 6515u);
  EXPECT_EQ(copy.m_tile, 1);
  copy.CopyFrom(state);
  EXPECT_EQ(copy.m_view, &target);
  EXPECT_EQ(
      (std::vector<int32_t>{copy.m_column, copy.m_row, copy.m_tile, copy.m_columns, copy.m_rows}),
      (std::vector<int32_t>{2, 7, 3, 4, 5}));
  EXPECT_FALSE(copy.IsEnabled()) << "the copy is of the position only";
  // A view without the handler disables the probe.
  CWnd plain;
  CMMmosaicNavState none;
  // Enabled first, so the disabled result has to come from DoUpdate and not from the initial
  // state.
  none.Enable(TRUE);
  none.DoUpdate(&plain, TRUE);
  EXPECT_FALSE(none.IsEnabled());
}

// ---- colour bar -------------------------------------------------------------------------

class Bar : public CMMcolorBarDib {
 public:
  // The byte at (x, memory row y).
  BYTE at(int x, int y) const {
    // Rows of a DIB are padded to a multiple of four bytes: a width of 6 has a stride of 8, a
    // width of 3 a stride of 4.
    const size_t stride = (size_t(GetSize().cx) + 3) & ~size_t(3);
    return m_bits[stride * size_t(y) + size_t(x)];
  }
  void clear(BYTE v) {
    const size_t stride = (size_t(GetSize().cx) + 3) & ~size_t(3);
    std::memset(m_bits, v, stride * size_t(GetSize().cy));
  }
};

TEST(ColorBar, FillsColumnsOrRows) {
  const uint8_t lut[4] = {10, 20, 30, 40};
  // With the full table these give 10, 40, 30, 40, 40, 20: 0x1234 and 7 lie past its end and take
  // the last entry. Without a table the low byte is stored, so 0x1234 becomes 0x34.
  const uint16_t values[6] = {0, 3, 2, 0x1234, 7, 1};
  struct Case {
    const char *what;
    // Orientation 0 runs the values along the width and 1 along the height. A negative height
    // makes a top-down bitmap; written is the smaller of count and the extent in that direction.
    int width, height, orientation, lutLength, count, written;
    std::vector<BYTE> lines;  // the value of each column or row written
  } cases[] = {
      {"along the width, table", 6, 3, 0, 4, 6, 6, {10, 40, 30, 40, 40, 20}},
      {"along the width, no table", 6, 2, 0, 0, 6, 6, {0, 3, 2, 0x34, 7, 1}},
      {"short table: past its end the last entry", 6, 1, 0, 2, 6, 6, {10, 20, 20, 20, 20, 20}},
      {"narrow section", 3, 2, 0, 4, 6, 3, {10, 40, 30}},
      {"along the height, table", 5, 6, 1, 4, 6, 6, {10, 40, 30, 40, 40, 20}},
      {"low section", 2, 4, 1, 0, 6, 4, {0, 3, 2, 0x34}},
      {"top-down rows in memory order", 3, -4, 1, 4, 2, 2, {10, 40}},
  };
  for (const Case &c : cases) {
    Bar bar;
    bar.SetOrientation(c.orientation);
    ASSERT_TRUE(bar.Create(c.width, c.height, 8, nullptr, nullptr)) << c.what;
    // 0xEE occurs in no expected line, so bytes that Fill leaves alone can be told from those it
    // writes.
    bar.clear(0xEE);
    EXPECT_EQ(bar.Fill(c.lutLength ? lut : nullptr, c.lutLength, values, c.count), c.written)
        << c.what;
    const int w = c.width, h = c.height < 0 ? -c.height : c.height;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Picks the value by column or by row; the other coordinate must make no difference, since
        // a value fills its whole line.
        const int j = c.orientation == 0 ? x : y;
        // In the last case two values meet four rows, so rows 2 and 3 must still hold 0xEE.
        const BYTE want = j < c.written ? c.lines[size_t(j)] : 0xEE;
        ASSERT_EQ(bar.at(x, y), want) << c.what << " at " << x << "," << y;
      }
  }
  Bar empty;
  // Without a bitmap there is nothing to write to, and Fill reports 0 instead of failing.
  EXPECT_EQ(empty.Fill(lut, 4, values, 6), 0);
  Bar deep;
  ASSERT_TRUE(deep.Create(4, 4, 24, nullptr, nullptr));
  EXPECT_EQ(deep.Fill(lut, 4, values, 6), 0) << "8 bits only";
  Bar small;
  ASSERT_TRUE(small.Create(4, 4, 8, nullptr, nullptr));
  EXPECT_EQ(small.Fill(lut, 4, nullptr, 6), 0);
  EXPECT_EQ(small.Fill(lut, 4, values, 0), 0);
  // Creating an array needs a default constructor; the last element shows that it sets the
  // orientation.
  CMMcolorBarDib *many = new CMMcolorBarDib[3];
  EXPECT_EQ(many[2].GetOrientation(), 0);
  delete[] many;
}

// ---- progress bar -----------------------------------------------------------------------

TEST(ProgressBar, CountsStatesAndTotals) {
  CMMprogressBar lone(nullptr);
  // Without a view Start returns 0 and does not begin a count, so the single Step below brings it
  // to 1 and not 2.
  EXPECT_EQ(lone.Start(4), 0);
  EXPECT_TRUE(lone.GetRect().IsRectEmpty());
  lone.Step();
  EXPECT_EQ(lone.GetCount(), 1);

  CWnd view;  // no window: the bar counts without invalidating
  CMMprogressBar bar(&view);
  EXPECT_EQ(bar.GetTotal(), 1);
  EXPECT_EQ(bar.GetState(), 0);
  EXPECT_EQ(bar.Start(4), 1);
  EXPECT_EQ(bar.GetState(), 1);
  // Start counts the first image as received, so three steps reach 4 of 4. The bar is then done
  // but still shown.
  for (int i = 0; i < 3; i++) bar.Step();
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetState(), 1);
  EXPECT_TRUE(bar.IsDone());
  // The step after the last image is the one that hides the bar.
  bar.Step();
  EXPECT_EQ(bar.GetState(), 0);

  bar.Start(10);
  bar.Step();
  // The count is 2 at this point, below the new total of 7, so the bar stays visible.
  bar.ReduceTotal(3);
  EXPECT_EQ(bar.GetTotal(), 7);
  EXPECT_EQ(bar.GetState(), 1);
  // Taking 20 from 7 stops at 0, and a zero total hides the bar.
  bar.ReduceTotal(20);
  EXPECT_EQ(bar.GetTotal(), 0);
  EXPECT_EQ(bar.GetState(), 0);

  bar.Start(INT32_MAX);
  bar.ReduceTotal(INT32_MIN);  // no overflow: the total stays within range
  EXPECT_EQ(bar.GetTotal(), INT32_MAX);
  bar.ReduceTotal(INT32_MAX);
  EXPECT_EQ(bar.GetTotal(), 0);

  // Start succeeds, as there is a view, yet the bar stays hidden and counts as done.
  EXPECT_EQ(bar.Start(0), 1);
  EXPECT_EQ(bar.GetState(), 0) << "nothing to load";
  EXPECT_TRUE(bar.IsDone());
  bar.Start(-5);
  EXPECT_EQ(bar.GetTotal(), 0);
  EXPECT_EQ(bar.GetState(), 0);
}

// A colour the bar does not use: a pixel that still has it was not drawn on.
constexpr COLORREF kCanary = RGB(1, 2, 3);
constexpr COLORREF kGreen = RGB(0, 255, 0), kYellow = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

class ProgressBarDrawing : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    // The view sits at the top window's origin, so the same coordinates work in both; the paint
    // test depends on this.
    top = make("Top", WS_POPUP | WS_VISIBLE, 0, 0, 420, 120);
    viewWnd = make("View", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 100, top);
    view.Attach(viewWnd);
    pump();
  }
  void TearDown() override {
    // Detached before the base class tears down, so the CWnd member does not outlive its window
    // while still holding the handle.
    view.Detach();
    viewertest::WindowTest::TearDown();
  }
  HWND top = nullptr, viewWnd = nullptr;
  CWnd view;
};

// The pixels of row y from x0 to x1 (inclusive) as runs "colour:count".
std::string runs(HDC dc, int y, int x0, int x1) {
  std::string out;
  // Starts with the first pixel's colour and a count of 0; the loop then counts that pixel itself,
  // so no empty run is written.
  COLORREF last = GetPixel(dc, x0, y);
  int n = 0;
  auto flush = [&] {
    char buf[32];
    // A COLORREF prints as blue, green, red: RGB(1, 2, 3) comes out as 030201. Each run ends in a
    // space, which expected strings must include.
    snprintf(buf, sizeof buf, "%06lX:%d ", static_cast<unsigned long>(last), n);
    out += buf;
  };
  for (int x = x0; x <= x1; x++) {
    COLORREF c = GetPixel(dc, x, y);
    if (c != last) {
      flush();
      last = c;
      n = 0;
    }
    n++;
  }
  // The loop writes a run when the colour changes, so the last one is still pending here.
  flush();
  return out;
}

// Uses the same format as runs(), so expected rows can be put together from it.
std::string hex(COLORREF c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(c));
  return buf;
}

// A 400 x 100 bitmap in a memory DC, the view's size.
struct MemoryDC {
  MemoryDC() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and a
    // compatible one would have no colours.
    bitmap = CreateCompatibleBitmap(screen, 400, 100);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
  }
  ~MemoryDC() {
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  MemoryDC(const MemoryDC &) = delete;
  MemoryDC &operator=(const MemoryDC &) = delete;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST_F(ProgressBarDrawing, PixelsInAMemoryDC) {
  CMMprogressBar bar(&view);
  // The box is 100 x 8 pixels in the lower right corner of the 400 x 100 view.
  EXPECT_EQ(bar.GetRect(), CRect(300, 92, 400, 100));
  MemoryDC canvas;
  HDC mem = canvas.dc;
  auto clear = [&] {
    SelectClipRgn(mem, nullptr);
    HBRUSH b = CreateSolidBrush(kCanary);
    RECT all{0, 0, 400, 100};
    FillRect(mem, &all, b);
    DeleteObject(b);
  };
  const std::string c = hex(kCanary), k = hex(kBlack), w = hex(kWhite);
  // Row 95 crosses the box: black at 300, white at 301, the band area from 302 to 397, white at
  // 398, black at 399. That area is 96 pixels, so 1 of 4 takes 24 of them: 22 in colour and 2 for
  // the white front.
  struct Case {
    int state, total, steps;
    COLORREF band;
    std::string bandRow;  // row 95 from x = 296 to 399
  } cases[] = {
      // 1 of 4: the band runs 302..325, its front (324, 325) white.
      {1, 4, 0, kGreen,
       c + ":4 " + k + ":1 " + w + ":1 " + hex(kGreen) + ":22 " + w + ":2 " + k + ":72 " + w +
           ":1 " + k + ":1 "},
      {2, 4, 0, kYellow,
       c + ":4 " + k + ":1 " + w + ":1 " + hex(kYellow) + ":22 " + w + ":2 " + k + ":72 " + w +
           ":1 " + k + ":1 "},
      // All received: the band fills the box, its front at 396, 397.
      {1, 4, 3, kGreen,
       c + ":4 " + k + ":1 " + w + ":1 " + hex(kGreen) + ":94 " + w + ":3 " + k + ":1 "},
  };
  for (const Case &t : cases) {
    clear();
    ASSERT_EQ(bar.Start(t.total), 1);
    for (int i = 0; i < t.steps; i++) bar.Step();
    // Set after Start, which puts the state back to 1; state 2 draws the band yellow.
    bar.SetState(t.state);
    IntersectClipRect(mem, 0, 0, 10, 10);  // the bar drops any clip region
    bar.Draw(CDC::FromHandle(mem));
    SelectClipRgn(mem, nullptr);  // pixels outside a clip region cannot be read
    EXPECT_EQ(runs(mem, 95, 296, 399), t.bandRow) << t.state << " " << t.steps;
    // Rows 92 and 99 are the black outer frame, 93 and 98 the white inner one.
    EXPECT_EQ(runs(mem, 92, 296, 399), c + ":4 " + k + ":100 ");
    EXPECT_EQ(runs(mem, 93, 296, 399), c + ":4 " + k + ":1 " + w + ":98 " + k + ":1 ");
    // x = 310 lies inside the band even at 1 of 4, so one column serves the three cases.
    for (int y : {94, 97}) EXPECT_EQ(GetPixel(mem, 310, y), t.band) << y;
    EXPECT_EQ(runs(mem, 98, 296, 399), c + ":4 " + k + ":1 " + w + ":98 " + k + ":1 ");
    EXPECT_EQ(runs(mem, 99, 296, 399), c + ":4 " + k + ":100 ");
    EXPECT_EQ(runs(mem, 91, 0, 399), c + ":400 ") << "above the box";
    EXPECT_EQ(runs(mem, 96, 0, 299), c + ":300 ") << "left of the box";
  }
  // Nothing drawn while hidden, for a zero total or without a view.
  for (int total : {0, -1}) {
    clear();
    bar.Start(total);
    bar.Draw(CDC::FromHandle(mem));
    EXPECT_EQ(runs(mem, 95, 0, 399), c + ":400 ") << total;
  }
  // A zero total while loading: all received, nothing divided by zero.
  clear();
  bar.Start(3);
  bar.ReduceTotal(3);
  // ReduceTotal has hidden the bar at total 0; setting the state by hand forces a draw with that
  // total.
  bar.SetState(1);
  bar.Draw(CDC::FromHandle(mem));
  SelectClipRgn(mem, nullptr);
  EXPECT_EQ(GetPixel(mem, 390, 95), kGreen);
}

// A long read steps the bar far more often than its front moves a pixel:
// a step asks for a paint only when the bar it would draw differs from the
// one last asked for, so the screen never keeps a bar the steps have passed.
TEST_F(ProgressBarDrawing, AStepPaintsOnlyWhatChanged) {
  CMMprogressBar bar(&view);
  MemoryDC canvas;
  HDC mem = canvas.dc;
  // Draws into the bitmap and not the window, so the view's update region is left untouched for
  // the next check.
  auto drawn = [&] {
    bar.Draw(CDC::FromHandle(mem));
    SelectClipRgn(mem, nullptr);
    return runs(mem, 95, 296, 399);
  };
  pump();
  // Empty at first, which no drawn row can equal, so the first step must find a pending paint.
  std::string asked;  // the bar as drawn when a paint was last asked for
  int paints = 0, steps = 0;
  auto step = [&] {
    bar.Step();
    ++steps;
    RECT update;
    // No messages are pumped between steps, so the update region holds just what was asked for
    // since the last ValidateRect.
    if (GetUpdateRect(viewWnd, &update, FALSE)) {
      // The invalid area must be the bar's box, or the images around it would be repainted too.
      EXPECT_EQ(CRect(update), bar.GetRect());
      ValidateRect(viewWnd, nullptr);
      asked = drawn();
      ++paints;
    } else {
      ASSERT_EQ(drawn(), asked) << "step " << steps << " left the bar behind";
    }
  };
  constexpr int kFrames = 2000;
  bar.Start(kFrames);
  // 1000 steps bring the count to 1001 of 2000. The total then drops to 1500, which moves the
  // front without a new image.
  for (int i = 0; i < kFrames / 2; ++i) step();
  bar.ReduceTotal(kFrames / 4);  // images that will not come
  for (int i = 0; i < kFrames / 8; ++i) step();
  bar.Start(kFrames);  // read again
  // Starting at 1, step 1999 completes the bar, step 2000 hides it and step 2001 runs on a hidden
  // bar.
  for (int i = 0; i < kFrames + 1; ++i) step();
  EXPECT_EQ(bar.GetState(), CMMprogressBar::Hidden);
  // The 3251 steps must ask for fewer than 650 paints; at 2000 images one pixel of the 96 stands
  // for about 20 steps.
  EXPECT_LT(paints, steps / 5);
}

TEST_F(ProgressBarDrawing, PaintDCKeepsToItsUpdateRegionAndOffTheChild) {
  // Covers x from 335 to 354 across the bar's box; the view has WS_CLIPCHILDREN, so its paint DC
  // leaves these pixels out.
  HWND child = make("Child", WS_CHILD | WS_VISIBLE, 335, 88, 20, 12, viewWnd);
  CMMprogressBar bar(&view);
  bar.Start(4);
  handle(viewWnd, WM_PAINT, [&](HWND wnd, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    // Keeps the default handling from validating the window a second time.
    handled = true;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    bar.Draw(CDC::FromHandle(dc));
    EndPaint(wnd, &ps);
    return 0;
  });
  pump();
  // Everything painted once; then only a part cutting the bar is redrawn
  // after the pixels were overwritten (through the top window, which covers
  // its children; the view sits at its origin).
  HDC screen = GetDC(top);
  HBRUSH b = CreateSolidBrush(kCanary);
  RECT all{0, 0, 420, 120};
  FillRect(screen, &all, b);
  DeleteObject(b);
  // The right edge is exclusive, so x = 349 is the last column to be repainted; this cuts both the
  // bar and the child.
  RECT part{0, 0, 350, 100};
  InvalidateRect(viewWnd, &part, FALSE);
  // Sends WM_PAINT at once, without going through the message queue.
  UpdateWindow(viewWnd);
  // The bar stands at 1 of 4, so 310 is in its band and 330 in the empty part. Pixels on the child
  // or from 350 on must keep the fill.
  struct Probe {
    int x, y;
    COLORREF want;
    const char *what;
  } probes[] = {
      {310, 95, kGreen, "band inside the region"},    {330, 95, kBlack, "box inside the region"},
      {301, 93, kWhite, "frame inside the region"},   {340, 95, kCanary, "on the child"},
      {354, 95, kCanary, "on the child, right edge"}, {360, 95, kCanary, "outside the region"},
      {398, 95, kCanary, "frame outside the region"}, {310, 91, kCanary, "above the box"},
  };
  for (const Probe &p : probes) EXPECT_EQ(GetPixel(screen, p.x, p.y), p.want) << p.what;
  ReleaseDC(top, screen);
  DestroyWindow(child);
}

}  // namespace
