// Study-list nodes on a headless two-pane tree-list: serials, icons after
// flag changes, status aggregation, compatibility, navigation, record
// ownership and datasets read from pydicom's sample files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLfields.h"
#include "Sl/SLnode.h"
#include "Sl/SLnodeSelectionEntry.h"
#include "Sl/SLrecords.h"
#include "Sl/SLselectionList.h"
#include "base/BAappConfig.h"
#include "connection_fixture.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"
#include "ui/QyUITreeList.h"
#include "support/pydicom_names.h"

using namespace sltest;

namespace {

// The first node made in this process, before any test runs.
const int32_t g_firstSerial = [] {
  // Runs during static initialisation, so the serial is taken before any fixture makes nodes. A
  // node made by an earlier static initialiser would make this value something other than 1 and
  // fail the serial test.
  auto *node = new SLnode;
  int32_t serial = node->GetSerial();
  node->Release();
  return serial;
}();

using testsupport::kTestFilesDir;
// The ids join two steps of SetUp: the list views are created with them as child window ids, and
// the tree then takes its panes by the same ids from the same parent window.
constexpr UINT kPaneId[2] = {1001, 1002};
constexpr const char *kSplitSeriesKey = "DISPLAY.SplitSeries";

// Nodes counted alive.
class CountedNode : public SLnode {
 public:
  // The set is a local static, so it exists from the first node on, whatever the order of
  // initialisation. The constructor inserts, the destructor erases, and TearDown expects the set
  // to be empty.
  static std::set<const SLnode *> &living() {
    static std::set<const SLnode *> nodes;
    return nodes;
  }
  CountedNode() { living().insert(this); }
  ~CountedNode() override { living().erase(this); }
};

// Only the making of a node is replaced. Attaching the pending record stays with the base factory,
// so the tests run that code with nodes that are counted.
class CountedFactory : public SLnodeFactory {
 public:
  SLnode *NewNode() override { return new CountedNode; }
};

// Keeps the unloaded nodes in the order they were reported, so a test can check both which nodes
// were reported and how often.
class Owner : public SLtreeListOwner {
 public:
  bool level2 = false;
  std::vector<SLnode *> unloaded;
  bool IsImageLevel2() override { return level2; }
  void OnNodeUnloaded(SLnode *node) override { unloaded.push_back(node); }
};

// Each test gets a visible window with two list panes, a tree that makes counted nodes, and a fake
// connection in the shared registry. Nodes made through add() belong to the tree, so tests delete
// them through the tree and hand back only their own references to the records. TearDown depends
// on this: a node that outlives the tree is reported as leaked.
class NodeTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    InitCommonControls();
    // Nodes leaked by an earlier test must not be counted against this one.
    CountedNode::living().clear();
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "Desk", WS_POPUP | WS_VISIBLE,
                                0, 0, 420, 300, nullptr, nullptr));
    for (int p = 0; p < 2; ++p)
      CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, p * 210, 0, 200, 300,
                      window.GetSafeHwnd(), reinterpret_cast<HMENU>(UINT_PTR{kPaneId[p]}), nullptr,
                      nullptr);
    tree = new CQyUITreeList;
    // The factory has to be in place before the first insertion, or the nodes would be neither
    // counted nor given their pending record.
    tree->SetItemFactory(&factory);
    tree->SetDetailPane(1);
    ASSERT_TRUE(tree->Create(kPaneId[0], &window, kPaneId[1], &window));
    sets[0] = tree->AddColumnSet(0);
    sets[0]->AddColumn("Patient", 140);
    sets[1] = tree->AddColumnSet(1);
    sets[1]->AddColumn("Name", 120);
    tree->RefreshPanes();
    registry = SLgetConnectionRegistry();
    // Paired with the Release in TearDown. It has to come before the connection is added, because
    // the registry is shared by the whole process and outlasts a single test.
    registry->AddUser();
    conn = static_cast<FakeConnection *>(registry->AddConnection(new FakeConnection));
    ASSERT_NE(conn, nullptr);
  }
  void TearDown() override {
    // The owners are locals of the test bodies and are already gone when TearDown runs. The tree
    // must drop its pointer to them before its deletion destroys the remaining nodes.
    SLsetTreeListOwner(tree, nullptr);
    delete tree;
    window.DestroyWindow();
    // Checked after the tree is deleted, since until then the tree rightly holds its nodes. A node
    // with a reference too many is still in the set here.
    EXPECT_TRUE(CountedNode::living().empty()) << CountedNode::living().size() << " nodes leaked";
    registry->Release();
    // The configuration is shared by the process, so a split setting left by the compatibility
    // test would change the result of later tests.
    GetAppConfig()->intCache.RemoveKey(kSplitSeriesKey);
    harness::UserTest::TearDown();
  }
  // A node over the record (the factory attaches it), under parent.
  SLnode *add(SLnode *parent, void *record) {
    // The record is handed over through the factory because InsertItem has no argument for it. It
    // serves the next node only, so it must be set right before each insertion. Top-level nodes
    // use the patient columns, and nodes under a parent use the second column set.
    factory.SetPendingRecord(static_cast<DBobject *>(record));
    auto *node =
        static_cast<SLnode *>(tree->InsertItem(parent, -1, -1, sets[parent ? 1 : 0], 0, TRUE));
    EXPECT_NE(node, nullptr);
    return node;
  }
  // patient > study > series > n images, each record with its parent link.
  SLnode *series(int images, const char *modality = "CT") {
    // The parent links are set before the nodes are inserted, so each node meets a record that
    // already knows its place. The frees give up the references from creation; each node holds its
    // own, so the records live as long as their nodes. With images = 2 the image UIDs are 1.1.1
    // and 1.1.2, numbered 1 and 2.
    patientOB *p = sltest::patient("P");
    studyOB *st = sltest::study("1");
    seriesOB *se = sltest::series("1.1", modality);
    st->patient = p;
    se->study = st;
    SLnode *pn = add(nullptr, p);
    SLnode *stn = add(pn, st);
    SLnode *sen = add(stn, se);
    for (int i = 0; i < images; ++i) {
      imageOB *im = sltest::image(("1.1." + std::to_string(i + 1)).c_str(), i + 1);
      im->series = se;
      add(sen, im);
      OBobjectFree(im);
    }
    OBobjectFree(se);
    OBobjectFree(st);
    OBobjectFree(p);
    return sen;
  }
  // Copies the child pointers in display order without taking references, so the result is good
  // only until the tree deletes those items.
  std::vector<SLnode *> children(SLnode *node) {
    std::vector<SLnode *> out;
    for (BAcomposite *c = node->GetFirstChild(); c; c = c->GetNextSibling())
      out.push_back(static_cast<SLnode *>(c));
    return out;
  }
  CWnd window;
  CQyUITreeList *tree = nullptr;
  CQyUITreeListColumnSet *sets[2] = {};
  CountedFactory factory;
  SLconnectionRegistry *registry = nullptr;
  FakeConnection *conn = nullptr;
};

TEST(NodeSerial, FirstIsOneAndNeverRepeats) {
  EXPECT_EQ(g_firstSerial, 1);
  auto *a = new SLnode;
  auto *b = new SLnode;
  EXPECT_GT(a->GetSerial(), g_firstSerial);
  // Serials are handed out one by one, so two nodes made in direct succession differ by exactly 1.
  // Releasing the first node of the process did not give its serial back.
  EXPECT_EQ(b->GetSerial(), a->GetSerial() + 1);
  EXPECT_TRUE(a->IsDirectLoad());
  EXPECT_TRUE(a->HasFrameItems());
  EXPECT_EQ(a->GetDisplayScreen(), -1);
  EXPECT_EQ(a->GetDisplayPosition(), -1);
  EXPECT_EQ(a->GetObjectType(), -1);
  EXPECT_EQ(a->GetIconIndex(), -1);
  EXPECT_EQ(a->GetConnection(), nullptr);
  // The setter returns the value it replaces: true from the default at first, then the false just
  // stored.
  EXPECT_TRUE(a->SetDirectLoad(false));
  EXPECT_FALSE(a->SetDirectLoad(true));
  a->Release();
  b->Release();
}

TEST_F(NodeTest, FactoryAttachesThePendingRecordOnce) {
  imageOB *im = sltest::image("1");
  RefCheck counts;
  counts.add(im);
  SLnode *n = add(nullptr, im);
  EXPECT_EQ(n->GetRecord(), im);
  // One reference is the test's own and one is the node's. Setting the same record again further
  // down must leave the count at 2, neither taking another reference nor dropping the only one the
  // node has.
  EXPECT_EQ(refs(im), 2);
  SLnode *empty = add(nullptr, nullptr);  // the pending record was used up
  EXPECT_EQ(empty->GetRecord(), nullptr);
  n->SetRecord(im);  // the same record again
  EXPECT_EQ(refs(im), 2);
  tree->DeleteAllItems();
  counts.check();
  OBobjectFree(im);
}

TEST_F(NodeTest, IconFollowsEachFlagChange) {
  SLnode *se = series(1);
  SLnode *im = children(se)[0];
  DBobject *r = im->GetRecord();
  // The steps act on one image in turn and build on each other: the second and the last can only
  // show that busy is cleared because the step before them set it. The expected icons come from
  // the settings, so the test checks which icon is chosen and not its number.
  struct Step {
    const char *name;
    std::function<void()> act;
    int icon;
  };
  const Step steps[] = {
      {"busy", [&] { im->SetBusy(true); }, SLdesktopSettings::GetBusyIcon(r)},
      {"has children clears busy", [&] { im->SetHasChildren(true); },
       SLdesktopSettings::GetIcon(r, true)},
      {"no children", [&] { im->SetHasChildren(false); }, SLdesktopSettings::GetIcon(r, false)},
      {"busy again", [&] { im->SetBusy(true); }, SLdesktopSettings::GetBusyIcon(r)},
      {"failed clears busy", [&] { im->SetFailed(true); }, SLdesktopSettings::GetFailedIcon(r)},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    // Set anew for each step because SetHasChildren clears it. The last step is SetFailed, so the
    // flag is still set after the loop and the checks there can tell the two setters apart.
    im->SetReadPending(true);
    s.act();
    EXPECT_EQ(im->m_icon, s.icon);
    // The series' row follows its children through its own refresh.
    se->RefreshIcon();
    // m_icon is the icon last stored for the row, while GetIconIndex works it out from the present
    // state. RefreshIcon has to bring the two together.
    EXPECT_EQ(se->m_icon, se->GetIconIndex());
  }
  EXPECT_FALSE(im->IsBusy());
  im->SetFailed(false);
  EXPECT_FALSE(im->IsFailed());
  EXPECT_TRUE(im->IsReadPending());  // only SetHasChildren clears it
  im->SetHasChildren(true);
  EXPECT_FALSE(im->IsReadPending());
}

TEST_F(NodeTest, SeriesIconRule) {
  // Per child: 'r' read, 'b' busy, 'f' failed, '-' nothing.
  struct Row {
    // The rows give an order of precedence. A busy child or a busy series gives 24 whatever else
    // is there. Without that, all children read gives 17, some read gives 18, and failures with
    // none read give 19. With no mark at all the icon is 10, or 11 when the row is expanded. So
    // "rf" is 18, but "fb" is 24.
    const char *children;
    bool ownBusy;
    bool expanded;
    int icon;
  };
  const Row rows[] = {
      {"rr", false, false, 17}, {"r-", false, false, 18}, {"rf", false, false, 18},
      {"br", false, false, 24}, {"fb", false, false, 24}, {"f-", false, false, 19},
      {"--", false, false, 10}, {"--", false, true, 11},  {"", true, false, 24},
      {"", false, false, 10},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.children);
    // One image is made per letter, so the empty string gives a series without images, whose icon
    // can only come from its own flags.
    SLnode *se = series(static_cast<int>(strlen(row.children)));
    std::vector<SLnode *> kids = children(se);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (row.children[i] == 'r') kids[i]->SetHasChildren(true);
      if (row.children[i] == 'b') kids[i]->SetBusy(true);
      if (row.children[i] == 'f') kids[i]->SetFailed(true);
    }
    se->SetBusy(row.ownBusy);
    if (row.expanded) tree->ExpandItem(se);
    EXPECT_EQ(se->GetIconIndex(), row.icon);
    tree->DeleteAllItems();
  }
}

// A series window's close unloads its images (they are not read any more)
// but leaves the refusals it met: the row says what the user saw of it.
TEST_F(NodeTest, SeriesIconAfterItsWindowClosed) {
  Owner owner;
  // An owner is needed here: without one, Unload leaves the flags as they are and the close would
  // not be played through.
  SLsetTreeListOwner(tree, &owner);
  // Per image as the read left it: 'r' read and shown, 'f' refused, '-' not
  // reached when the window closed (still in the series' read).
  struct Row {
    // A refusal decides whether the closed row keeps a mark, and a shown image decides which one.
    // "frr" gives 18 although its pixels are gone, "ff" gives 19 as nothing was shown, and "rr-"
    // falls back to 10 since nothing was refused.
    const char *images;
    int icon;
  };
  const Row rows[] = {
      {"frr", 18},  // one refused of three, two shown
      {"fr-", 18},  // closed during its read
      {"rr-", 10},  // closed during its read, nothing refused
      {"ff", 19},   // none shown
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.images);
    SLnode *se = series(static_cast<int>(strlen(row.images)));
    std::vector<SLnode *> kids = children(se);
    auto *list = new SLselectionList(static_cast<seriesOB *>(se->GetRecord()));
    for (size_t i = 0; i < kids.size(); ++i) {
      // All images start as queued, busy and waiting for their read. The loop below then answers
      // some of them, so a '-' image enters the close still waiting.
      list->Append(new SLnodeSelectionEntry(kids[i]));
      kids[i]->SetBusy(true);
      kids[i]->SetReadPending(true);
    }
    se->SetSelectionList(list);
    se->SetBusy(true);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (row.images[i] == '-') continue;
      list->MarkProcessed();
      kids[i]->SetDetailed(true);  // as the read's answer comes back
      if (row.images[i] == 'f') kids[i]->SetFailed(true);
      if (row.images[i] == 'r') kids[i]->SetHasChildren(true);
    }
    // Gives up the test's reference only; the series was given the list above and still has it
    // when it unloads.
    list->Release();
    // The window's close: the images' pixels go, then the series unloads.
    for (SLnode *image : kids) image->ShowChildren();
    se->Unload();
    for (size_t i = 0; i < kids.size(); ++i)
      if (row.images[i] == '-') {
        // An image the read never reached must not stay busy or waiting after the close, or the
        // series' icon would remain 24.
        EXPECT_FALSE(kids[i]->IsBusy() || kids[i]->IsReadPending());
      }
    EXPECT_EQ(se->GetIconIndex(), row.icon);
    tree->DeleteAllItems();
  }
}

TEST_F(NodeTest, StatusAggregatesChildrenUnlessTheNodeStandsAlone) {
  SLnode *se = series(3);
  SLnode *st = static_cast<SLnode *>(se->GetParentItem());
  std::vector<SLnode *> kids = children(se);
  // The children's flags are joined bit by bit: 0x1 | 0x4 | 0x10 = 0x15. The 0x2 of the series
  // itself is left out, and the study gets the same 0x15 by asking its series in turn.
  conn->statusFlags[kids[0]->GetRecord()] = 0x1;
  conn->statusFlags[kids[1]->GetRecord()] = 0x4;
  conn->statusFlags[kids[2]->GetRecord()] = 0x10;
  conn->statusFlags[se->GetRecord()] = 0x2;  // not part of the OR
  EXPECT_EQ(se->GetStatusFlags(), 0x15);
  EXPECT_EQ(st->GetStatusFlags(), 0x15);  // through its series
  EXPECT_EQ(kids[1]->GetStatusIndex(), SLdesktopSettings::GetStatusImage(0x4));
  EXPECT_EQ(kids[1]->GetColumnImage(0), kids[1]->GetStatusIndex());  // the status column
  // With 0x40 among its own flags the series answers for itself: 0x40 | 0x2 = 0x42, and the 0x15
  // of its images no longer shows.
  conn->statusFlags[se->GetRecord()] = 0x40 | 0x2;
  EXPECT_EQ(se->GetStatusFlags(), 0x42);
  // These values also make a node answer for itself, but as the next check shows for 128, the
  // value has to stand alone: 128 | 1 sends the study back to its series, which gives 0x42.
  for (int32_t own : {128, 256, 8192}) {
    conn->statusFlags[st->GetRecord()] = own;
    EXPECT_EQ(st->GetStatusFlags(), own);
  }
  conn->statusFlags[st->GetRecord()] = 128 | 1;
  EXPECT_EQ(st->GetStatusFlags(), 0x42);
  SLnode *leaf = kids[0];
  EXPECT_EQ(leaf->GetStatusFlags(), 0x1);
}

// Geometry and type of an image for the compatibility table.
struct Geometry {
  // The defaults describe the image that becomes the representative. Each row of the table departs
  // from them in one field at most, so a failing row points to the one rule it tests.
  int frames = 1, lines = 512, columns = 512, bits = 16, samples = 1;
  const char *photometric = "MONOCHROME2";
  const char *typePixel = "AAAAXYBB";
};

// strncpy fills the rest of the copied range with zeros, so a shorter text leaves nothing of a
// longer one behind. The last byte of each field is not written and keeps what the record had.
void shape(imageOB *im, const Geometry &g) {
  im->numberOfFrames = g.frames;
  im->lines = g.lines;
  im->columns = g.columns;
  im->bitsAllocated = g.bits;
  im->samplesPerPixel = g.samples;
  strncpy(im->photometricInterpretation, g.photometric, sizeof im->photometricInterpretation - 1);
  strncpy(im->imageTypePixel, g.typePixel, sizeof im->imageTypePixel - 1);
}

TEST_F(NodeTest, CompatibleImagesOfASeries) {
  // An image fits when its frames, size, bits, samples and photometric text suit the
  // representative. For CT and MR, characters 5 and 6 of the pixel type must agree as well:
  // "AAAAXYCC" fits "AAAAXYBB", "AAAAZZBB" does not, and the same difference is ignored for US. A
  // split setting of 1 keeps even equal images apart, while 2 does not.
  struct Row {
    const char *name;
    const char *modality;
    Geometry other;
    int split;  // "SplitSeries"
    bool compatible;
  };
  Geometry same;
  Geometry key = same;
  key.typePixel = "AAAAZZBB";  // positions 5 and 6 differ
  Geometry tail = same;
  tail.typePixel = "AAAAXYCC";  // beyond position 6 only
  Geometry shortKey = same;
  // Five characters end just before position 6, so the key cannot be compared in full and the
  // image counts as different.
  shortKey.typePixel = "AAAAX";
  Geometry frames = same;
  frames.frames = 2;
  Geometry rgb = same;
  rgb.samples = 3;
  Geometry zeroSamples = same;
  zeroSamples.samples = 0;  // counts as 1
  Geometry palette = same;
  palette.photometric = "PALETTE COLOR";
  Geometry wide = same;
  wide.columns = 256;
  Geometry bits = same;
  bits.bits = 8;
  const Row rows[] = {
      {"equal CT", "CT", same, 0, true},
      {"key differs CT", "CT", key, 0, false},
      {"key differs MR", "MR", key, 0, false},
      {"key differs US", "US", key, 0, true},
      {"past the key", "CT", tail, 0, true},
      {"short key", "CT", shortKey, 0, false},
      {"multi-frame", "US", frames, 0, false},
      {"samples", "CT", rgb, 0, false},
      {"zero samples", "CT", zeroSamples, 0, true},
      {"photometric", "US", palette, 0, false},
      {"columns", "MR", wide, 0, false},
      {"bits", "MR", bits, 0, false},
      {"split series", "CT", same, 1, false},
      {"split 2", "CT", same, 2, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The cache stores integers in the pointer itself, so nothing is allocated and overwriting the
    // entry for the next row frees nothing.
    GetAppConfig()->intCache.SetAt(kSplitSeriesKey, reinterpret_cast<void *>(intptr_t{row.split}));
    SLnode *se = series(3, row.modality);
    std::vector<SLnode *> kids = children(se);
    shape(static_cast<imageOB *>(kids[0]->GetRecord()), Geometry{});
    shape(static_cast<imageOB *>(kids[1]->GetRecord()), row.other);
    // Until a representative is set, any image of the series is accepted, even one that the row
    // refuses a moment later. It would be the first to set the measure.
    EXPECT_TRUE(se->IsCompatibleImage(kids[1]));  // no representative yet
    se->SetRepresentative(kids[0]);
    EXPECT_EQ(se->IsCompatibleImage(kids[1]), row.compatible);
    EXPECT_TRUE(se->IsCompatibleImage(kids[0]));        // the representative's own image
    EXPECT_FALSE(kids[0]->IsCompatibleImage(kids[1]));  // not a series
    EXPECT_FALSE(se->IsCompatibleImage(se));
    tree->DeleteAllItems();
  }
  // Another series' image.
  SLnode *a = series(1);
  SLnode *b = series(1);
  // Series a has no representative and the last row left the split setting at 2, so neither can
  // cause the refusal. It comes from the image lying under another series.
  EXPECT_FALSE(a->IsCompatibleImage(children(b)[0]));
}

TEST_F(NodeTest, RepresentativeAndDisplayable) {
  SLnode *se = series(2);
  SLnode *im = children(se)[0];
  EXPECT_FALSE(se->IsDisplayable());
  EXPECT_FALSE(im->IsDisplayable());
  shape(static_cast<imageOB *>(im->GetRecord()), Geometry{});
  EXPECT_TRUE(im->IsDisplayable());
  // A negative sample count alone is enough to refuse the image, with every other field still
  // good.
  static_cast<imageOB *>(im->GetRecord())->samplesPerPixel = -1;
  EXPECT_FALSE(im->IsDisplayable());
  // The series becomes displayable through having a representative, although that image was just
  // made undisplayable. Setting it also copies the image's lines and columns into the series
  // record.
  se->SetRepresentative(im);
  EXPECT_TRUE(se->IsDisplayable());
  auto *record = static_cast<seriesOB *>(se->GetRecord());
  EXPECT_EQ(record->lines, 512);
  EXPECT_EQ(record->columns, 512);
  EXPECT_FALSE(static_cast<SLnode *>(se->GetParentItem())->IsDisplayable());
}

TEST_F(NodeTest, NavigationAndSearches) {
  // The tree is one patient with studies S0 and S1, each holding a text followed by two series of
  // one image. The vectors fill in that order, so index 2 is the first series of the second study:
  // UID S1.0, image I10, file /media/IM10.
  patientOB *p = sltest::patient("P");
  SLnode *pn = add(nullptr, p);
  std::vector<SLnode *> seriesNodes, imageNodes;
  for (int s = 0; s < 2; ++s) {
    studyOB *st = sltest::study(("S" + std::to_string(s)).c_str());
    st->patient = p;
    SLnode *stn = add(pn, st);
    textOB *text;
    {
      SourceScope scope;
      text = static_cast<textOB *>(DBcreateObject(DB_Text));
    }
    // The text goes in before the series, so a search for the first series has to step over a
    // sibling of another type.
    add(stn, text);
    for (int k = 0; k < 2; ++k) {
      seriesOB *se = sltest::series(("S" + std::to_string(s) + "." + std::to_string(k)).c_str());
      se->study = st;
      SLnode *sen = add(stn, se);
      seriesNodes.push_back(sen);
      imageOB *im = sltest::image(("I" + std::to_string(s) + std::to_string(k)).c_str());
      im->series = se;
      SLsetImageFilePath(im, ("/media/IM" + std::to_string(s) + std::to_string(k)).c_str());
      imageNodes.push_back(add(sen, im));
      // Only the second series of each study gets an image with children, which is why the frame
      // counts below are 1 and 0.
      imageNodes.back()->SetHasChildren(k == 1);
      OBobjectFree(im);
      OBobjectFree(se);
    }
    OBobjectFree(text);
    OBobjectFree(st);
  }
  OBobjectFree(p);
  CPtrList found;
  pn->CollectOfType(DB_Series, found);
  ASSERT_EQ(found.GetCount(), 4);
  POSITION pos = found.GetHeadPosition();
  // The nodes come back in tree order, with all series of the first study before those of the
  // second.
  for (SLnode *expected : seriesNodes) EXPECT_EQ(found.GetNext(pos), expected);
  found.RemoveAll();
  pn->CollectOfType(DB_Image, found);
  EXPECT_EQ(found.GetCount(), 4);

  SLnode *study0 = static_cast<SLnode *>(pn->GetFirstChild());
  EXPECT_EQ(study0->FindFirstChildOfType(DB_Series), seriesNodes[0]);
  EXPECT_EQ(study0->FindFirstChildOfType(DB_Text), study0->GetFirstChild());
  EXPECT_EQ(seriesNodes[0]->GetNextOfSameType(), seriesNodes[1]);
  EXPECT_EQ(seriesNodes[1]->GetNextOfSameType(), nullptr);
  EXPECT_EQ(seriesNodes[1]->GetPrevOfSameType(), seriesNodes[0]);
  EXPECT_EQ(seriesNodes[0]->GetPrevOfSameType(), nullptr);
  EXPECT_EQ(seriesNodes[0]->FindPrevSiblingOfType(DB_Text), study0->GetFirstChild());
  EXPECT_EQ(seriesNodes[1]->CountFrameItemImages(), 1);
  EXPECT_EQ(seriesNodes[0]->CountFrameItemImages(), 0);

  EXPECT_EQ(pn->FindBySerial(imageNodes[3]->GetSerial()), imageNodes[3]);
  EXPECT_EQ(pn->FindBySerial(pn->GetSerial()), pn);
  EXPECT_EQ(pn->FindBySerial(-5), nullptr);
  EXPECT_EQ(pn->FindByUid("S1.0", DB_Series), seriesNodes[2]);
  // A type of -1 accepts a node of any type, while a given type must match along with the UID.
  EXPECT_EQ(pn->FindByUid("S1.0", -1), seriesNodes[2]);
  EXPECT_EQ(pn->FindByUid("S1.0", DB_Image), nullptr);
  EXPECT_EQ(pn->FindByUid("s1.0", -1), nullptr);  // case-sensitive
  EXPECT_EQ(pn->FindByUid("", -1), nullptr);      // empty UIDs never match
  EXPECT_EQ(pn->FindByUid("S1", DB_Study), study0->GetNextSibling());
  EXPECT_EQ(pn->FindImageByKeyText("/media/IM10"), imageNodes[2]);
  // This is the beginning of two stored paths, IM10 and IM11, and must match neither, because the
  // whole text is compared.
  EXPECT_EQ(pn->FindImageByKeyText("/media/IM1"), nullptr);
  // Key texts longer than 260 characters compare whole.
  const std::string longPath = "/media/" + std::string(300, 'd') + "/IM";
  ASSERT_EQ(
      SLsetImageFilePath(static_cast<imageOB *>(imageNodes[1]->GetRecord()), longPath.c_str()), 0);
  EXPECT_EQ(pn->FindImageByKeyText(longPath.c_str()), imageNodes[1]);
  // 259 characters are what a buffer of 260 holds beside its terminator. The path has 310, so a
  // comparison cut to such a buffer would wrongly find the image here.
  EXPECT_EQ(pn->FindImageByKeyText(longPath.substr(0, 259).c_str()), nullptr);
  EXPECT_EQ(pn->FindImageByKeyText(longPath.substr(0, longPath.size() - 1).c_str()), nullptr);
  EXPECT_EQ(imageNodes[1]->GetConnection(), conn);
  char text[8];
  // The buffer of 8 takes 7 characters and the terminator, and "/media/" is exactly 7 long. "Own
  // text" loses its last letter below for the same reason.
  EXPECT_STREQ(imageNodes[2]->GetText(text, sizeof text), "/media/");  // cut
  EXPECT_STREQ(pn->GetText(text, sizeof text), "");
  EXPECT_TRUE(pn->SetText("Own text"));
  EXPECT_STREQ(pn->GetText(text, sizeof text), "Own tex");
  CString cell;
  EXPECT_TRUE(pn->GetColumnText(0, cell));
  EXPECT_FALSE(cell.IsEmpty());
}

TEST_F(NodeTest, KeyImageNoteHoldsNoteAndSeries) {
  seriesOB *se = sltest::series("1");
  keyImageNoteOB *note;
  {
    SourceScope scope;
    note = static_cast<keyImageNoteOB *>(DBallocObject(DB_KeyImageNote));
  }
  ASSERT_NE(note, nullptr);
  note->sourceId = kSource;
  note->series = se;
  RefCheck counts;
  counts.add(se);
  counts.add(note);
  SLnode *n = add(nullptr, note);
  EXPECT_EQ(refs(note), 2);
  // The node takes a reference to the note's series as well as to the note, and clearing the
  // record must give back both. The record is then set once more so that deleting the node is seen
  // to do the same.
  EXPECT_EQ(refs(se), 2);
  n->SetRecord(nullptr);
  EXPECT_EQ(refs(note), 1);
  EXPECT_EQ(refs(se), 1);
  n->SetRecord(note);
  tree->DeleteItem(n, TRUE);
  counts.check();
  OBobjectFree(note);
  OBobjectFree(se);
}

TEST_F(NodeTest, DestroyedImageLeavesTheOtherRecordsListed) {
  seriesOB *se = sltest::series("1");
  SLnode *sen = add(nullptr, se);
  std::vector<imageOB *> images;
  std::vector<SLnode *> nodes;
  for (int i = 0; i < 3; ++i) {
    imageOB *im = sltest::image(std::to_string(i).c_str());
    im->series = se;
    images.push_back(im);  // the list's reference
    nodes.push_back(add(sen, im));
  }
  // Links the three records through next and previous and hangs them on the series. The references
  // from creation pass to this list, so the test does not free the images one by one.
  SLmakeRecordList(reinterpret_cast<DBobject **>(&se->images),
                   reinterpret_cast<DBobject *const *>(images.data()), 3);
  RefCheck counts;
  // The middle image is not counted because its record may go with its node. Its neighbours must
  // be joined to each other and keep their counts.
  counts.add(images[0]);
  counts.add(images[2]);
  tree->DeleteItem(nodes[1], TRUE);
  EXPECT_EQ(se->images, images[0]);
  EXPECT_EQ(images[0]->next, images[2]);
  EXPECT_EQ(images[2]->previous, images[0]);
  counts.check();
  // The series node empties its own list before its record goes.
  DBaddReference(images[0]);
  tree->DeleteItem(sen, TRUE);
  EXPECT_EQ(se->images, nullptr);
  // The one reference left is the one added just before the deletion. The node's and the list's
  // are both gone, and without the added one the record could not be looked at here.
  EXPECT_EQ(refs(images[0]), 1);
  OBobjectFree(images[0]);
  OBobjectFree(se);
}

TEST_F(NodeTest, SelectionListsCountPendingImages) {
  SLnode *se = series(2);
  std::vector<SLnode *> kids = children(se);
  auto *list = new SLselectionList(static_cast<seriesOB *>(se->GetRecord()));
  RefCheck counts;
  counts.add(list);
  kids[0]->SetSelectionList(list);
  kids[1]->SetSelectionList(list);
  // Each image holding a list counts once on its series. Setting the same list again keeps the
  // count at 2, clearing the first image brings it to 1, and unloading the second brings it to 0.
  EXPECT_EQ(se->GetPendingImages(), 2);
  kids[0]->SetSelectionList(list);  // the same list again
  EXPECT_EQ(se->GetPendingImages(), 2);
  kids[0]->SetSelectionList(nullptr);
  kids[1]->Unload();  // no owner: the list goes, nothing else
  EXPECT_EQ(se->GetPendingImages(), 0);
  kids[1]->SetSelectionList(nullptr);
  EXPECT_EQ(se->GetPendingImages(), 0);  // never below 0
  kids[0]->SetSelectionList(list);
  // The image is deleted while it still holds the list, so its destruction has to give up that
  // reference for the counts to agree.
  tree->DeleteItem(kids[0], TRUE);  // released on destruction
  counts.check();
  list->Release();
}

// A closed series' rows stay as the user left them: its image rows, pushed
// in under it, would take the next double click meant for a series.
TEST_F(NodeTest, UnloadTellsTheOwner) {
  SLnode *se = series(1);
  se->SetHasChildren(true);
  se->SetBusy(true);
  se->Unload();  // no owner: nothing
  EXPECT_TRUE(se->IsBusy());
  Owner owner;
  SLsetTreeListOwner(tree, &owner);
  // The row must be closed beforehand, or the later check could not show that Unload leaves it
  // closed.
  ASSERT_FALSE(se->IsExpanded());
  se->Unload();
  EXPECT_FALSE(se->IsBusy());
  EXPECT_FALSE(se->HasChildren());
  EXPECT_FALSE(se->IsExpanded());
  EXPECT_EQ(owner.unloaded, std::vector<SLnode *>{se});
  EXPECT_EQ(se->m_icon, se->GetIconIndex());
  children(se)[0]->Unload();  // an image: not the owner's
  EXPECT_EQ(owner.unloaded.size(), 1u);
}

TEST_F(NodeTest, SameRecordAndOrder) {
  patientOB *a = sltest::patient("A", "ADAMS"), *a2 = sltest::patient("A", "ADAMS");
  patientOB *b = sltest::patient("B", "BAKER");
  // a2 is another object with the same number as a, so the match with na shows that records are
  // compared by their keys and not by address.
  a2->number = a->number;
  b->number = 99;
  SLnode *na = add(nullptr, a);
  SLnode *nb = add(nullptr, b);
  EXPECT_TRUE(na->IsSameRecord(a2));
  EXPECT_FALSE(na->IsSameRecord(b));
  EXPECT_FALSE(na->IsSameRecord(nullptr));
  EXPECT_FALSE(na->IsSameNode(nb));
  EXPECT_LT(na->Compare(nb), 0);
  // CompareKey takes a bare record in place of a node and has to agree with Compare: BAKER comes
  // after ADAMS either way.
  EXPECT_GT(nb->CompareKey(a), 0);
  for (patientOB *p : {a, a2, b}) OBobjectFree(p);
}

// --- datasets ---------------------------------------------------------------------------

TEST_F(NodeTest, DatasetsFromFilesAndBrokenFiles) {
  const std::string ct = std::string(kTestFilesDir) + "CT_small.dcm";
  if (!std::filesystem::exists(ct)) GTEST_SKIP() << "python3-pydicom sample files not installed";
  char tmpl[] = "/tmp/qyslnodeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  const std::string cut = folder + "/cut.dcm";
  std::filesystem::copy_file(ct, cut);
  // A DICOM file starts with a 128-byte preamble and the 4 letters DICM, so 200 bytes leave only
  // 68 of the header that follows. The file looks like DICOM at its start and breaks off within
  // its elements.
  std::filesystem::resize_file(cut, 200);
  const std::string garbage = folder + "/garbage.dcm";
  std::ofstream(garbage) << std::string(4000, '\xff');
  struct Row {
    std::string path;
    bool read;
  };
  const Row rows[] = {
      {ct, true},
      {std::string(kTestFilesDir) + "MR_small.dcm", true},
      {std::string(kTestFilesDir) + "rtplan.dcm", true},
      {folder + "/missing.dcm", false},
      {cut, false},
      {garbage, false},
      {folder, false},
      {"", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    imageOB *im = sltest::image("1");
    // The row with the empty path leaves the image without any file set, which must give no
    // dataset, just like a missing file or a folder.
    if (!row.path.empty()) {
      ASSERT_EQ(SLsetImageFilePath(im, row.path.c_str()), 0);
    }
    SLnode *n = add(nullptr, im);
    DCdata *d = n->GetDataset();
    EXPECT_EQ(d != nullptr, row.read);
    EXPECT_EQ(n->GetKeptDataset(), d);
    if (d) {
      // The second call must return the same pointer, which shows that the dataset is kept on the
      // node and not read again.
      EXPECT_EQ(n->GetDataset(), d);  // kept
      // Detaching makes the node forget the dataset without destroying it, so d can be given back.
      // After SetDataset the node holds it again, and the test has nothing to free itself.
      n->DetachDataset();
      EXPECT_EQ(n->GetKeptDataset(), nullptr);
      n->SetDataset(d);
    }
    tree->DeleteItem(n, TRUE);
    OBobjectFree(im);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
