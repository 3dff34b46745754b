// The selection window and its desktop, driven headless by injected input
// over a scripted connection.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <strings.h>
#include <unistd.h>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBstatus.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLwindowIds.h"
#include "support/golden.h"
#include "support/pump_translated.h"
#include "support/dicomdir_media.h"
#include "ui/MultiMon.h"
#include "window_fixture.h"

namespace sltest {
namespace {

// --- the window ----------------------------------------------------------------------

// The fake connection holds a DICOMDIR source id the process could hand out
// first; the registry refuses a second connection with it: the ids up to it
// are taken before a real DICOMDIR connection is opened.
void passTheFakeSourceId() {
  int16_t handedOut = 0;
  while (DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &handedOut) == DB_OK && handedOut >= kSource) {
  }
}

TEST_F(WindowTest, WindowShowsTheDesktopTabAloneAndKeepsItSelected) {
  open();
  CTabCtrl &tab = window->GetTabControl();
  ASSERT_EQ(tab.GetItemCount(), 1);
  EXPECT_EQ(window->GetTabKind(0), CSLmanager::kTabDesktop);
  EXPECT_EQ(window->GetTabKind(5), CSLmanager::kTabDesktop);
  EXPECT_EQ(::GetMenu(window->GetSafeHwnd()), nullptr);  // handed to the icon menu
  // A click on the tab row, and a selection change the control reports.
  RECT item{};
  tab.GetItemRect(0, &item);
  POINT pt{item.left + 5, item.top + 5};
  ClientToScreen(tab.GetSafeHwnd(), &pt);
  harness::click(pt.x, pt.y);
  NMHDR nm{tab.GetSafeHwnd(), IDC_SL_TAB, static_cast<UINT>(TCN_SELCHANGE)};
  window->SendMessage(WM_NOTIFY, IDC_SL_TAB, reinterpret_cast<LPARAM>(&nm));
  harness::pump();
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_TRUE(desktop->IsWindowVisible());
}

// Escape in a list, the close box and Alt+F4 hide the whole window (never
// its inner desktop alone); showing it again shows the lists.
TEST_F(WindowTest, EscapeCloseBoxAndAltF4HideTheWindowWithItsLists) {
  open();
  const auto shownAgain = [&] {
    ASSERT_TRUE(SLmanagerShow(window));
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(desktop->GetStyle() & WS_VISIBLE);
  };
  ASSERT_TRUE(window->IsVisible());
  ::SetFocus(tree->GetPane(1)->GetSafeHwnd());
  harness::key(VK_ESCAPE);
  support::pumpTranslated();
  EXPECT_FALSE(window->IsVisible());
  shownAgain();
  window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  support::pumpTranslated();
  EXPECT_FALSE(window->IsVisible());
  shownAgain();
  ::SetFocus(tree->GetPane(0)->GetSafeHwnd());
  harness::keyDown(VK_MENU);
  harness::key(VK_F4);
  harness::keyUp(VK_MENU);
  support::pumpTranslated();
  EXPECT_FALSE(window->IsVisible());
  shownAgain();
  EXPECT_TRUE(::IsWindow(main));
}

TEST_F(WindowTest, DialogSizeIsClampedAndFallsBack) {
  RECT area{};
  MultiMonGetWorkArea(&area, FALSE);
  const int w = area.right - area.left, h = area.bottom - area.top;
  struct Case {
    const char *text;  // null: no value
    int width, height;
  } cases[] = {
      {"600^800", std::min(800, w), std::min(600, h)},
      {"600800", 450, 350},
      {"600^abc", 450, 350},
      {"1^2^3", 450, 350},
      {"50^60", 200, 200},
      {"99999^99999", w, h},
      {nullptr, w * 3 / 4, h * 3 / 4},
  };
  for (const Case &c : cases) {
    clearSettings();
    if (c.text) setSetting("Dialog Size", c.text);
    const SIZE s = CSLmanager::ReadDialogSize(area);
    EXPECT_EQ(s.cx, c.width) << (c.text ? c.text : "missing");
    EXPECT_EQ(s.cy, c.height) << (c.text ? c.text : "missing");
  }
  clearSettings();
  setSetting("Dialog Size", "300^400");
  create();
  RECT r;
  window->GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(WindowTest, ImageLevelAcceptsOneTwoAndFourOnly) {
  const std::pair<DWORD, int32_t> cases[] = {{1, 1}, {2, 2}, {4, 4}, {0, 1},
                                             {3, 1}, {7, 1}, {8, 1}};
  for (auto [stored, level] : cases) {
    setSetting("Image Level", stored);
    EXPECT_EQ(CSLmanager::ReadImageLevel(), level) << stored;
  }
  clearSettings();
  EXPECT_EQ(CSLmanager::ReadImageLevel(), 1);
  create();
  EXPECT_TRUE(window->IsLevel1());
  EXPECT_FALSE(SLmanagerIsOptionalModeEnabled(window));
  window->SendMessage(WM_COMMAND, ID_SL_LEVEL_4);
  EXPECT_TRUE(window->IsLevel4());
  EXPECT_TRUE(SLmanagerIsOptionalModeEnabled(window));
  EXPECT_EQ(CSLmanager::ReadImageLevel(), 4);
  window->SendMessage(WM_COMMAND, ID_SL_LEVEL_2);
  EXPECT_TRUE(window->IsLevel2());
  EXPECT_EQ(CSLmanager::ReadImageLevel(), 2);
}

TEST_F(WindowTest, EntryFunctionsForwardAndOpenFailureKeepsTheConnection) {
  open();
  EXPECT_EQ(opened, Strings{"/media/cd"});
  EXPECT_EQ(window->GetCurrentConnection(), connection);
  EXPECT_TRUE(SLmanagerIsVisible(window));
  EXPECT_TRUE(SLmanagerHide(window));
  EXPECT_FALSE(SLmanagerIsVisible(window));
  EXPECT_TRUE(SLmanagerShow(window));
  EXPECT_TRUE(SLmanagerIsVisible(window));
  EXPECT_FALSE(SLmanagerIsExtraCommandEnabled(window));
  EXPECT_EQ(SLmanagerOpenFile(window, "/x.dcm", 1), -1);
  EXPECT_TRUE(SLmanagerDeleteSeries(window, reinterpret_cast<seriesOB *>(1)));
  EXPECT_FALSE(SLmanagerDeleteSeries(window, nullptr));
  // A folder that cannot be opened keeps the current connection.
  SLsetDicomConnectionOpener([](const char *, HWND) -> SLconnection * { return nullptr; });
  EXPECT_FALSE(SLmanagerOpenDicomDir(window, "/nowhere"));
  EXPECT_EQ(window->GetCurrentConnection(), connection);
  // Refresh lists the current connection's patients again, once each.
  EXPECT_TRUE(SLmanagerRefresh(window, 1));
  EXPECT_EQ(rows(0), (Strings{"P1", "P2"}));
}

// --- loading --------------------------------------------------------------------------

// Without an opener the window opens a DICOMDIR folder through the
// registry's DICOM connection and lists its patients.
TEST_F(WindowTest, ADicomDirFolderOpensThroughTheRegistry) {
  const testsupport::DicomdirMedia &media = testsupport::dicomdirMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  open();
  SLsetDicomConnectionOpener(nullptr);
  passTheFakeSourceId();
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, (media / "many").c_str()));
  SLconnection *current = window->GetCurrentConnection();
  ASSERT_NE(current, connection);
  EXPECT_EQ(current->GetKind(), SL_CONNECTION_DICOMDIR);
  EXPECT_EQ(tree->GetPaneItemCount(0), 11);
}

// An empty or unreadable DICOMDIR opens no box (a start may have no one at
// the screen); the open answers false for the caller to tell.
TEST_F(WindowTest, AnUnreadableDicomDirIsToldToTheCallerWithoutABox) {
  open();
  SLsetDicomConnectionOpener(nullptr);
  passTheFakeSourceId();
  char pattern[] = "/tmp/qy-unreadable-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  for (const char *bytes : {"", "not a DICOMDIR at all"}) {
    SCOPED_TRACE(bytes);
    std::ofstream(folder + "/DICOMDIR") << bytes;
    UserResetPrompts();
    EXPECT_FALSE(SLmanagerOpenDicomDir(window, folder.c_str()));
    EXPECT_TRUE(UserTakePrompts().empty());
    EXPECT_EQ(tree->GetPaneItemCount(0), 0);
  }
  std::remove((folder + "/DICOMDIR").c_str());
  rmdir(folder.c_str());
}

// A medium of more patients than the list takes: the list's caption says so
// while the list is cut, after the box that says it once (a refresh's; an
// open hands it to its caller); a medium listed whole takes it away.
TEST_F(WindowTest, TheCaptionSaysWhileTheListIsCut) {
  script();
  create();
  auto caption = [&] {
    char text[512] = "";
    GetWindowTextA(window->GetSafeHwnd(), text, sizeof text);
    return std::string(text);
  };
  const std::string plain = "Selection Window - Desktop";
  const std::string cut =
      "Only the first 25000 patients of this medium are listed (250000 in all).";
  connection->morePatients = 250000 - 2;
  UserResetPrompts();
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
  harness::pump();
  EXPECT_EQ(static_cast<const char *>(SLmanagerGetOpenMessage(window)), cut);
  EXPECT_EQ(caption(), plain + " - " + cut);
  UserScriptMessageBox(IDOK);
  ASSERT_TRUE(SLmanagerRefresh(window, 1));
  harness::pump();
  const std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, cut);
  EXPECT_EQ(caption(), plain + " - " + cut);
  connection->morePatients = 0;
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/other"));
  harness::pump();
  EXPECT_EQ(caption(), plain);
}

// Another DICOMDIR opened over a list: its patients show before the old
// nodes do their removal work (the viewer closes an open series and frees
// its frames there), and those nodes are whole until then.
TEST_F(WindowTest, ANewListShowsBeforeTheOldNodesAreRemoved) {
  open();
  ASSERT_EQ(rows(0), (Strings{"P1", "P2"}));
  connection->patients = {{DB_Patient, "Q1", "GAMMA"}};
  connection->children.clear();
  std::vector<Strings> shown;
  Strings removed;
  ViewerNode::onRemoving() = [&](SLnode *node) {
    shown.push_back(rows(0));
    removed.push_back(keyOf(node));
  };
  const bool opened = SLmanagerOpenDicomDir(window, "/media/other");
  ViewerNode::onRemoving() = nullptr;
  ASSERT_TRUE(opened);
  EXPECT_EQ(rows(0), Strings{"Q1"});
  // Children before their parent, as they left the tree.
  EXPECT_EQ(removed, (Strings{"1.2", "1.1", "P1", "2.1", "P2"}));
  for (const Strings &rowsThen : shown) EXPECT_EQ(rowsThen, Strings{"Q1"});
}

TEST_F(WindowTest, PatientsOfAConnectionAreListedAndLoadedLevelByLevel) {
  open();
  EXPECT_EQ(rows(0), (Strings{"P1", "P2"}));
  // Each patient was added with its studies, series and images loaded; the
  // last one added is the open patient.
  SLnode *p1 = top(0);
  ASSERT_EQ(childCount(p1), 2);
  SLnode *s11 = child(p1, 0);
  EXPECT_EQ(keyOf(s11), "1.1");
  EXPECT_TRUE(s11->IsLoaded());
  // The "KO" series is no series node: its key image note sits under the study.
  ASSERT_EQ(childCount(s11), 2);
  EXPECT_EQ(keyOf(child(s11, 0)), "1.1.1");
  EXPECT_EQ(keyOf(child(s11, 1)), "KIN");
  EXPECT_FALSE(child(s11, 1)->Has(CQyUITreeListItem::kExpandable));
  EXPECT_EQ(childCount(child(s11, 0)), 3);
  EXPECT_TRUE(child(s11, 0)->IsLoaded());
  // Texts are off: none fetched.
  EXPECT_EQ(connection->count("DoGetTexts"), 0);
  EXPECT_EQ(connection->count("DoGetKeyImageNotes"), 1);
  // Marks of a first load are cleared.
  EXPECT_FALSE(s11->IsNew());
  EXPECT_FALSE(s11->IsFoundAgain());
  // One patient open at a time: P2 was added last.
  EXPECT_FALSE(top(0)->Has(CQyUITreeListItem::kSelected));
  EXPECT_TRUE(top(1)->Has(CQyUITreeListItem::kSelected));
  EXPECT_EQ(rows(1), (Strings{"2.1", "2.1.1"}));
}

// Everything a listing leaves that the user or the viewer meets: each pane's
// rows (key, indent, icon, selection drawn and the control's row state),
// every node's state bits, flags and icon, the lower pane's owner and
// header, and the hooks called on the way.
std::string listingState(CQyUITreeList *tree, const std::function<std::string(SLnode *)> &keyOf) {
  std::ostringstream out;
  for (int pane = 0; pane < 2; ++pane) {
    CQyUITreeListPane *p = tree->GetPane(pane);
    out << "pane " << pane << " top " << p->GetTopIndex() << ":";
    for (int r = 0; r < tree->GetPaneItemCount(pane); ++r) {
      auto *n = static_cast<SLnode *>(tree->GetPaneItem(r, pane));
      out << " " << keyOf(n) << "/" << n->GetIndentLevel() << "/" << n->m_icon << "/"
          << n->Has(CQyUITreeListItem::kSelected) << "/" << p->GetItemState(r, 0xFFFF);
    }
    out << "\n";
  }
  std::function<void(BAcomposite *, int)> walk = [&](BAcomposite *c, int depth) {
    for (; c; c = c->GetNextSibling()) {
      auto *n = static_cast<SLnode *>(c);
      out << std::string(size_t(depth) * 2, ' ') << keyOf(n) << " state " << n->m_state << " flags "
          << n->m_extensionFlags << " icon " << n->m_icon << "\n";
      walk(c->GetFirstChild(), depth + 1);
    }
  };
  walk(tree->GetFirstItem(), 0);
  out << "owner " << keyOf(static_cast<SLnode *>(tree->GetDetailOwner())) << " header first "
      << (tree->GetPane(1)->GetLayout().GetCurrentSet() == tree->GetColumnSet(1)) << "\n";
  for (const std::string &h : ViewerNode::hooks()) out << h << " ";
  return out.str();
}

// A listing holds the lower pane's rows until its breaks; it ends as the same
// patients added one by one do (each fills and empties the lower pane), at
// both image levels: the last patient open with its studies' rows.
TEST_F(WindowTest, AListingEndsAsThePatientsAddedOneByOne) {
  for (DWORD level : {1u, 2u}) {
    SCOPED_TRACE(level);
    setSetting("Image Level", level);
    script();
    // More patients: the first one twice (listed again, forced), one
    // without studies, one with a study without series.
    connection->patients.push_back({DB_Patient, "P3", "CHARLIE"});
    connection->patients.push_back({DB_Patient, "P4", "DELTA"});
    connection->patients.push_back({DB_Patient, "P1", "ALPHA"});
    connection->children["P4"] = {{DB_Study, "4.1", "", "01-JAN-2020"},
                                  {DB_Study, "4.2", "", "01-FEB-2020"}};
    connection->children["4.2"] = {{DB_Series, "4.2.1", "MR"}, {DB_Series, "4.2.2", "CT"}};
    connection->children["4.2.1"] = {{DB_Image, "4.2.1.1", "1"}};
    connection->children["4.2.2"] = {{DB_Image, "4.2.2.2", "2"}, {DB_Image, "4.2.2.1", "1"}};
    auto key = [](SLnode *n) { return keyOf(n); };

    ViewerNode::hooks().clear();
    create();
    ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
    harness::pump();
    const std::string listed = listingState(tree, key);
    // The held rows came: the last patient's studies, their series and at
    // level 2 their images.
    EXPECT_EQ(rows(0), (Strings{"P1", "P2", "P3", "P4"}));
    const Strings lower =
        level == 1 ? Strings{"4.2", "4.2.1", "4.2.2", "4.1"}
                   : Strings{"4.2", "4.2.1", "4.2.1.1", "4.2.2", "4.2.2.1", "4.2.2.2", "4.1"};
    EXPECT_EQ(rows(1), lower);
    EXPECT_EQ(tree->GetDetailOwner(), top(3));
    EXPECT_TRUE(top(3)->Has(CQyUITreeListItem::kSelected));
    SLmanagerDestroy(window);
    window = nullptr;

    ViewerNode::hooks().clear();
    create();
    DBobject *list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(connection->SearchPatients(nullptr, &list, &count, nullptr), 0);
    while (DBobject *record = list) {
      list = record->next;
      if (list) list->previous = nullptr;
      record->next = record->previous = nullptr;
      patientOB *cached = SLcachePatient(static_cast<patientOB *>(record));
      ASSERT_NE(cached, nullptr);
      window->AddPatient(cached, true);
      DBfreeObject(cached);
    }
    harness::pump();
    EXPECT_EQ(listed, listingState(tree, key));
    SLmanagerDestroy(window);
    window = nullptr;
  }
}

TEST_F(WindowTest, LoadingTwiceFetchesOnceAndForcedReloadKeepsNodes) {
  open();
  SLnode *p1 = top(0);
  const int studies = connection->count("DoGetStudies");
  ASSERT_TRUE(desktop->LoadNode(p1, false, nullptr));
  EXPECT_EQ(connection->count("DoGetStudies"), studies);
  SLnode *s11 = child(p1, 0), *s12 = child(p1, 1);
  // A new study appears; the window adds the patient again (forced).
  connection->children["P1"].push_back({DB_Study, "1.3", "", "03-JAN-2024"});
  connection->children["1.3"] = {};
  const int series = connection->count("DoGetSeries");
  DBobject *record = p1->GetRecord();
  EXPECT_TRUE(window->AddPatient(record, false));
  EXPECT_EQ(connection->count("DoGetStudies"), studies + 1);
  ASSERT_EQ(childCount(p1), 3);
  // The nodes that stayed are the same; found-again studies were reloaded.
  EXPECT_TRUE(child(p1, 0) == s11 || child(p1, 1) == s11 || child(p1, 2) == s11);
  EXPECT_TRUE(child(p1, 0) == s12 || child(p1, 1) == s12 || child(p1, 2) == s12);
  EXPECT_GE(connection->count("DoGetSeries"), series + 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(child(p1, i)->IsFoundAgain());
    EXPECT_FALSE(child(p1, i)->IsNew());
  }
  // No duplicate series or images under the reloaded study.
  EXPECT_EQ(childCount(s11), 2);
  EXPECT_EQ(childCount(child(s11, 0)), 3);
}

TEST_F(WindowTest, TextsAreListedWhenSwitchedOn) {
  script();
  create();
  desktop->SetShowTexts(true);
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
  SLnode *s11 = child(top(0), 0);
  ASSERT_EQ(childCount(s11), 3);
  EXPECT_EQ(keyOf(child(s11, 2)), "TEXT");
  EXPECT_FALSE(child(s11, 2)->Has(CQyUITreeListItem::kExpandable));
}

TEST_F(WindowTest, RefreshRefetchesLoadedSeriesOnly) {
  connection->patients = {{DB_Patient, "P1", "ALPHA"}};
  connection->children["P1"] = {{DB_Study, "1.1", "", "02-JAN-2024"}};
  connection->children["1.1"] = {{DB_Series, "1.1.1", "CT"}, {DB_Series, "1.1.2", "MR"}};
  connection->children["1.1.1"] = {{DB_Image, "1.1.1.1", "1"}};
  connection->children["1.1.2"] = {{DB_Image, "1.1.2.1", "1"}};
  create();
  SLmanagerShow(window);
  // Added as from a patient list: the study stays unloaded until asked.
  DBobject *list = nullptr;
  int32_t count = 0;
  connection->SearchPatients(nullptr, &list, &count, nullptr);
  patientOB *p = SLcachePatient(static_cast<patientOB *>(list));
  ASSERT_TRUE(window->AddPatient(p, false));
  DBfreeObject(p);
  SLnode *study = child(top(0), 0);
  ASSERT_FALSE(study->IsLoaded());
  // Plus on the study loads series and lists their images.
  EXPECT_EQ(rows(1), Strings{"1.1"});
  clickRow(0, 1);
  press(VK_ADD, 1);
  ASSERT_TRUE(study->IsLoaded());
  EXPECT_EQ(rows(1), (Strings{"1.1", "1.1.1", "1.1.2"}));
  SLnode *ct = child(study, 0), *mr = child(study, 1);
  ct->SetLoaded(true);
  mr->SetLoaded(false);
  connection->children["1.1.1"].push_back({DB_Image, "1.1.1.2", "2"});
  connection->children["1.1.2"].push_back({DB_Image, "1.1.2.2", "2"});
  const int images = connection->count("DoGetImages");
  clickRow(0, 1);
  press(VK_F5, 1);
  EXPECT_EQ(connection->reopens, 1);
  EXPECT_EQ(connection->count("DoGetImages"), images + 1);  // the loaded CT only
  EXPECT_EQ(childCount(ct), 2);
  EXPECT_EQ(childCount(mr), 1);
  EXPECT_EQ(child(study, 0), ct);
  // A refused reopen changes nothing.
  connection->reopenCode = -1;
  press(VK_F5, 1);
  EXPECT_EQ(connection->count("DoGetImages"), images + 1);
}

TEST_F(WindowTest, PlusAndMinusOpenAndCloseAStudy) {
  open();
  ASSERT_TRUE(SLmanagerShowNode(window, top(0)->GetSerial()));  // P1 opens
  EXPECT_TRUE(top(0)->Has(CQyUITreeListItem::kSelected));
  EXPECT_FALSE(top(1)->Has(CQyUITreeListItem::kSelected));  // one patient open at a time
  EXPECT_EQ(rows(1).front(), "1.1");
  SLnode *study = child(top(0), 0);
  ASSERT_TRUE(study->IsExpanded());
  clickRow(0, 1);
  for (UINT minus : {(UINT)VK_SUBTRACT, (UINT)VK_OEM_MINUS}) {
    press(minus, 1);
    EXPECT_FALSE(study->IsExpanded()) << minus;
    EXPECT_EQ(rows(1), (Strings{"1.1", "1.2", "1.2.1"}));
    for (UINT plus : {(UINT)VK_ADD, (UINT)VK_OEM_PLUS}) {
      press(plus, 1);
      EXPECT_TRUE(study->IsExpanded()) << plus;
      press(minus, 1);
    }
  }
  // The glyph: a click left of the label toggles.
  POINT glyph = rowPoint(0, 1, 22);  // behind the status column
  harness::click(glyph.x, glyph.y);
  harness::pump();
  EXPECT_TRUE(study->IsExpanded());
  harness::advance(1000);  // not a double click
  harness::click(glyph.x, glyph.y);
  harness::pump();
  EXPECT_FALSE(study->IsExpanded());
  // Hooks saw the selection changes.
  EXPECT_FALSE(ViewerNode::hooks().empty());
}

TEST_F(WindowTest, ANodeRemovedDuringALoadIsSkipped) {
  script();
  create();
  bool removed = false;
  connection->during = [&](const std::string &op, const std::string &parent) {
    // While the first study's series are fetched, the second study goes.
    if (op == "DoGetSeries" && parent == "1.1" && !removed) {
      removed = true;
      SLnode *p1 = top(0);
      ASSERT_NE(p1, nullptr);
      EXPECT_TRUE(desktop->RemoveNode(child(p1, 1)));
    }
  };
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
  EXPECT_TRUE(removed);
  EXPECT_EQ(childCount(top(0)), 1);
  EXPECT_EQ(connection->count("DoGetSeries"), 2);  // 1.1 and P2's 2.1, never 1.2
}

TEST_F(WindowTest, FindShowAndKeyTextLookups) {
  open();
  SLnode *image = child(child(child(top(0), 0), 0), 1);
  ASSERT_EQ(keyOf(image), "1.1.1.2");
  EXPECT_EQ(SLmanagerFindNode(window, image->GetSerial()), image);
  EXPECT_EQ(SLmanagerFindNode(window, -12345), nullptr);
  EXPECT_FALSE(SLmanagerShowNode(window, -12345));
  EXPECT_TRUE(SLmanagerShowNode(window, image->GetSerial()));
  EXPECT_TRUE(top(0)->Has(CQyUITreeListItem::kSelected));
  EXPECT_TRUE(image->Has(CQyUITreeListItem::kSelected));
  const CString key = SLgetObjectKeyText(image->GetRecord());
  EXPECT_EQ(window->ShowImageByKeyText(key, SLdesktop::kAnySource), image);
  EXPECT_EQ(window->ShowImageByKeyText(key, kSource), image);
  EXPECT_EQ(window->ShowImageByKeyText(key, 77), nullptr);
  EXPECT_EQ(window->ShowImageByKeyText("nothing", SLdesktop::kAnySource), nullptr);
  EXPECT_TRUE(SLmanagerRefreshNode(window, image));
  // Removing a series takes its images; the study's glyph follows.
  SLnode *study = child(top(1), 0);
  EXPECT_TRUE(SLmanagerRemoveNode(window, child(study, 0)));
  EXPECT_EQ(childCount(study), 0);
  EXPECT_FALSE(study->Has(CQyUITreeListItem::kExpandable));
  EXPECT_FALSE(SLmanagerRemoveNode(window, nullptr));
}

// The active window's series is shown as the user left the list: its row
// selected, its images listed only when the user had opened it.
TEST_F(WindowTest, ShowingASeriesKeepsItsImagesAsTheUserLeftThem) {
  open();
  SLnode *series = child(child(top(0), 0), 0);
  SLnode *image = child(series, 0);
  ASSERT_NE(image, nullptr);
  tree->CollapseItem(series);
  ASSERT_FALSE(series->IsExpanded());
  EXPECT_TRUE(SLmanagerShowNode(window, series->GetSerial()));
  EXPECT_TRUE(series->Has(CQyUITreeListItem::kSelected));
  EXPECT_GE(series->GetRowIndex(-1, 1), 0);
  EXPECT_FALSE(series->IsExpanded());
  EXPECT_LT(image->GetRowIndex(-1, 1), 0);
  tree->ExpandItem(series);
  EXPECT_TRUE(SLmanagerShowNode(window, series->GetSerial()));
  EXPECT_TRUE(series->IsExpanded());
  EXPECT_GE(image->GetRowIndex(-1, 1), 0);
}

// A pixel notice names its node by serial: finding the 2n-th image of a
// long series costs no more steps than finding the n-th, and only nodes
// linked into the tree answer, as the links stand after moves and removals.
TEST_F(WindowTest, FindingANodeBySerialCostsTheSameHoweverLargeTheTree) {
  constexpr int kImages = 400;
  open();
  SLnode *series = child(child(top(0), 0), 0);
  SLnode *other = child(child(top(0), 1), 0);
  ASSERT_NE(series, nullptr);
  ASSERT_NE(other, nullptr);
  CQyUITreeListColumnSet *set = child(series, 0)->m_columnSet;
  std::vector<SLnode *> added;
  std::vector<int64_t> cost;
  for (int k = 0; k < 2 * kImages; ++k) {
    added.push_back(
        static_cast<SLnode *>(tree->InsertItem(series, CQyUITreeList::kAppend, -1, set, 0, FALSE)));
    const int64_t before = SLnodeSerialSteps();
    EXPECT_EQ(desktop->FindNode(added.back()->GetSerial()), added.back());
    cost.push_back(SLnodeSerialSteps() - before);
  }
  EXPECT_LE(cost[2 * kImages - 1], cost[kImages - 1]);

  SLnode *moved = added[3];
  ASSERT_TRUE(tree->MoveItem(moved, other, CQyUITreeList::kAppend, FALSE));
  EXPECT_EQ(desktop->FindNode(moved->GetSerial()), moved);
  // A deleted node still held elsewhere is no longer in the tree.
  SLnode *held = added[5];
  held->AddReference();
  tree->DeleteItem(held, TRUE);
  EXPECT_EQ(desktop->FindNode(held->GetSerial()), nullptr);
  held->Release();
  // Removed by its parent's list alone: it keeps its parent pointer.
  held = added[9];
  held->AddReference();
  held->Remove();
  EXPECT_EQ(desktop->FindNode(held->GetSerial()), nullptr);
  held->Release();
  // A subtree taken out: its nodes keep their links to each other but not to the tree.
  SLnode *study = static_cast<SLnode *>(series->GetParent());
  series->Detach();
  EXPECT_EQ(desktop->FindNode(series->GetSerial()), nullptr);
  EXPECT_EQ(desktop->FindNode(added[7]->GetSerial()), nullptr);
  series->SetParent(study);
  tree->AttachItem(study, series, CQyUITreeList::kAppend, FALSE);
  EXPECT_EQ(desktop->FindNode(added[7]->GetSerial()), added[7]);
  EXPECT_EQ(desktop->FindNode(top(1)->GetSerial()), top(1));
  EXPECT_EQ(desktop->FindNode(-12345), nullptr);
}

TEST_F(WindowTest, MarkFailedRecountsTheSeries) {
  open();
  SLnode *series = child(child(top(0), 0), 0);
  SLnode *a = child(series, 0), *b = child(series, 1);
  a->SetHasChildren(true);
  b->SetHasChildren(true);
  series->SetHasChildren(true);
  EXPECT_TRUE(SLmanagerMarkNodeFailed(window, a, 1));
  EXPECT_TRUE(a->IsFailed());
  EXPECT_TRUE(series->HasChildren());
  SLmanagerMarkNodeFailed(window, b, 0);
  EXPECT_FALSE(series->HasChildren());
}

// --- splitter ---------------------------------------------------------------------------

TEST_F(WindowTest, SplitterDragsStopAtBothLimits) {
  open();
  RECT upper, lower;
  tree->GetPaneRect(&upper, 0);
  tree->GetPaneRect(&lower, 1);
  ASSERT_EQ(lower.top - upper.bottom, 4);
  const int top0 = upper.top, bottom1 = lower.bottom;
  // Pane rectangles are in screen coordinates.
  auto toScreen = [&](int x, int y) { return POINT{x, y}; };
  POINT grip = toScreen(upper.left + 20, upper.bottom + 2);
  harness::down(grip.x, grip.y);
  harness::pump();
  EXPECT_TRUE(desktop->IsSplitting());
  POINT high = toScreen(upper.left + 20, -500);
  harness::move(high.x, high.y);
  harness::up(high.x, high.y);
  harness::pump();
  EXPECT_FALSE(desktop->IsSplitting());
  tree->GetPaneRect(&upper, 0);
  tree->GetPaneRect(&lower, 1);
  EXPECT_EQ(upper.bottom, top0 + 10 - 2);
  EXPECT_EQ(lower.top - upper.bottom, 4);
  grip = toScreen(upper.left + 20, upper.bottom + 2);
  harness::advance(1000);
  harness::down(grip.x, grip.y);
  POINT low = toScreen(upper.left + 20, 5000);
  harness::move(low.x, low.y);
  harness::up(low.x, low.y);
  harness::pump();
  tree->GetPaneRect(&upper, 0);
  tree->GetPaneRect(&lower, 1);
  EXPECT_EQ(lower.top, bottom1 - 10 + 2);
  EXPECT_EQ(lower.top - upper.bottom, 4);
}

// The patient pane grows with the window until the splitter is dragged:
// more than a few patient rows in a window sized to the screen; once the
// user placed the splitter, the pane keeps the height chosen.
TEST_F(WindowTest, ThePatientPaneKeepsItsShareOfTheHeightUntilTheSplitterIsDragged) {
  setSetting("Dialog Size", "600^800");
  open();
  const auto heights = [&] {
    RECT upper, lower;
    tree->GetPaneRect(&upper, 0);
    tree->GetPaneRect(&lower, 1);
    EXPECT_EQ(lower.top - upper.bottom, 4);
    return std::make_pair(int(upper.bottom - upper.top), int(lower.bottom - upper.top));
  };
  const auto rowsShown = [&] {
    return int(::SendMessageA(tree->GetPane(0)->GetSafeHwnd(), LVM_GETCOUNTPERPAGE, 0, 0));
  };
  const auto [small, smallBelow] = heights();
  EXPECT_GE(rowsShown(), 6);
  window->SetWindowPos(nullptr, 0, 0, 800, 900, SWP_NOZORDER | SWP_NOMOVE);
  harness::pump();
  const auto [tall, tallBelow] = heights();
  EXPECT_GT(tall, small + (tallBelow - smallBelow) / 4);
  EXPECT_NEAR(double(tall) / tallBelow, double(small) / smallBelow, 0.01);
  EXPECT_GE(rowsShown(), 10);
  // The splitter dragged 30 pixels up: a resize keeps that height.
  RECT upper;
  tree->GetPaneRect(&upper, 0);
  harness::down(upper.left + 20, upper.bottom + 2);
  harness::move(upper.left + 20, upper.bottom - 28);
  harness::up(upper.left + 20, upper.bottom - 28);
  harness::pump();
  const int chosen = heights().first;
  EXPECT_EQ(chosen, tall - 30);
  window->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
  harness::pump();
  EXPECT_EQ(heights().first, chosen);
}

// --- picking ----------------------------------------------------------------------------

TEST_F(WindowTest, SelectStudyCancelledRunsModallyAndChangesNoCounts) {
  open();
  SLnode *study = child(top(0), 0);
  RefCheck refs;
  refs.add(study->GetRecord());
  refs.add(top(0)->GetRecord());
  bool ownerDisabled = false, modal = false;
  HWND helper = harness::make("Helper", WS_POPUP, 0, 0, 10, 10);
  harness::handle(helper, WM_APP, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    ownerDisabled = !::IsWindowEnabled(main);
    modal = window->IsModal();
    window->SendMessage(WM_COMMAND, ID_SL_CLOSE);
    return 0;
  });
  ::PostMessageA(helper, WM_APP, 0, 0);
  studyOB *picked = reinterpret_cast<studyOB *>(1);
  EXPECT_FALSE(SLmanagerSelectStudy(window, &picked));
  EXPECT_EQ(picked, nullptr);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(::IsWindowEnabled(main));
  EXPECT_FALSE(window->IsModal());
  EXPECT_FALSE(window->IsVisible());
  harness::handle(helper, WM_APP, nullptr);
}

TEST_F(WindowTest, SelectStudyEndedByThePickAddsOneReferenceEach) {
  open();
  SLnode *study = child(top(0), 0);
  auto *record = static_cast<studyOB *>(study->GetRecord());
  const int studyRefs = refs(record), patientRefs = refs(record->patient);
  ASSERT_TRUE(SLmanagerShowNode(window, top(0)->GetSerial()));
  clickRow(0, 1);                          // the study is selected
  EXPECT_FALSE(desktop->TakePick(study));  // not picking
  HWND helper = harness::make("Helper", WS_POPUP, 0, 0, 10, 10);
  harness::handle(helper, WM_APP, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    if (!desktop->TakePick(study)) {
      ADD_FAILURE() << "the pick was refused";
      window->SendMessage(WM_COMMAND, ID_SL_CLOSE);
    }
    return 0;
  });
  ::PostMessageA(helper, WM_APP, 0, 0);
  studyOB *picked = nullptr;
  ASSERT_TRUE(SLmanagerSelectStudy(window, &picked));
  EXPECT_EQ(picked, record);
  EXPECT_EQ(refs(record), studyRefs + 1);
  EXPECT_EQ(refs(record->patient), patientRefs + 1);
  DBfreeObject(record->patient);
  DBfreeObject(record);
  harness::handle(helper, WM_APP, nullptr);
}

// --- media ------------------------------------------------------------------------------

class MediaTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char pattern[] = "/tmp/slmediaXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    SLsetMediaEnumerator([this] { return media; });
  }
  void TearDown() override {
    std::system(("rm -rf '" + root + "'").c_str());
    WindowTest::TearDown();
  }
  std::string folder(const std::string &name, const char *dicomdir, const std::string &content) {
    const std::string f = root + "/" + name;
    mkdir(f.c_str(), 0755);
    if (dicomdir) std::ofstream(f + "/" + dicomdir) << content;
    return f;
  }
  std::string root;
  std::vector<std::string> media;
};

TEST_F(MediaTest, NoDicomDirGivesTheWarning) {
  create();
  media = {folder("empty", nullptr, ""), root + "/missing"};
  UserScriptMessageBox(IDOK);
  EXPECT_FALSE(SLmanagerScanMedia(window));
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, std::string(SLloadString(IDS_SL_NO_MEDIUM)));
  EXPECT_TRUE(prompts[0].type & MB_ICONWARNING);
  EXPECT_TRUE(window->GetMedia().empty());
}

TEST_F(MediaTest, ScanningTwiceListsOnceAndAChangedDiscReopens) {
  script();
  create();
  media = {folder("cd", "dicomdir;1", "first"), folder("usb", nullptr, "")};
  ASSERT_TRUE(SLmanagerScanMedia(window));
  ASSERT_EQ(window->GetMedia().size(), 1u);
  EXPECT_EQ(opened, Strings{root + "/cd"});
  EXPECT_EQ(rows(0), (Strings{"P1", "P2"}));
  const int searches = connection->count("DoSearchPatients");
  ASSERT_TRUE(SLmanagerScanMedia(window));
  EXPECT_EQ(connection->count("DoSearchPatients"), searches);
  EXPECT_EQ(connection->reopens, 0);
  EXPECT_EQ(window->GetMedia().size(), 1u);
  // The identity is the MD5 of the DICOMDIR, as md5sum reads it.
  std::string expected;
  if (FILE *pipe = popen(("md5sum '" + root + "/cd/dicomdir;1'").c_str(), "r")) {
    char digest[33] = {};
    if (std::fread(digest, 1, 32, pipe) == 32) expected = digest;
    pclose(pipe);
  }
  ASSERT_EQ(expected.size(), 32u);
  std::string identity = window->GetMedia()[0].identity;
  for (char &c : identity) c = static_cast<char>(std::tolower(c));
  EXPECT_EQ(identity, expected);
  // Another disc: reopened, its patients listed.
  std::ofstream(root + "/cd/dicomdir;1") << "second disc";
  connection->patients.push_back({DB_Patient, "P3", "GAMMA"});
  connection->children["P3"] = {};
  ASSERT_TRUE(SLmanagerScanMedia(window));
  EXPECT_EQ(connection->reopens, 1);
  EXPECT_EQ(connection->count("DoSearchPatients"), searches + 1);
  EXPECT_EQ(rows(0), (Strings{"P1", "P2", "P3"}));
  EXPECT_EQ(opened.size(), 1u);
}

// Several media in the list: one listed whole after one cut leaves the
// caption saying the first is cut.
TEST_F(MediaTest, TheCaptionKeepsACutMediumAmongSeveral) {
  script();
  create();
  auto *whole = new TreeConnection(kSource + 1);
  whole->patients = {{DB_Patient, "P9", "OMEGA"}};
  whole->children["P9"] = {};
  ASSERT_EQ(registry->AddConnection(whole), whole);
  SLsetDicomConnectionOpener([&](const char *folder, HWND) -> SLconnection * {
    opened.push_back(folder);
    return std::string(folder) == root + "/cd" ? static_cast<SLconnection *>(connection) : whole;
  });
  connection->morePatients = 250000 - 2;
  media = {folder("cd", "DICOMDIR", "cut"), folder("usb", "DICOMDIR", "whole")};
  UserScriptMessageBox(IDOK);
  ASSERT_TRUE(SLmanagerScanMedia(window));
  harness::pump();
  ASSERT_EQ(window->GetMedia().size(), 2u);
  char text[512] = "";
  GetWindowTextA(window->GetSafeHwnd(), text, sizeof text);
  EXPECT_EQ(std::string(text),
            "Selection Window - Desktop - Only the first 25000 patients of this medium are "
            "listed (250000 in all).");
}

TEST_F(MediaTest, AMediumThatCannotBeOpenedEndsTheScan) {
  create();
  media = {folder("a", "DICOMDIR", "x")};
  SLsetDicomConnectionOpener([](const char *, HWND) -> SLconnection * { return nullptr; });
  EXPECT_FALSE(SLmanagerScanMedia(window));
  EXPECT_TRUE(window->GetMedia().empty());
}

TEST_F(MediaTest, DicomDirNamesAndRemovableMounts) {
  const struct {
    const char *name;
    bool found;
  } names[] = {{"DICOMDIR", true},   {"dicomdir", true},   {"DicomDir;1", true},
               {"DICOMDIR.", true},  {"DICOMDIR;", false}, {"DICOMDIR;x", false},
               {"DICOMDIR2", false}, {"DICOM", false}};
  for (const auto &n : names) {
    const std::string f = folder(std::string("n") + std::to_string(&n - names), n.name, "x");
    EXPECT_EQ(!SLfindDicomDir(f.c_str()).empty(), n.found) << n.name;
  }
  EXPECT_TRUE(SLfindDicomDir(nullptr).empty());
  // A fake /sys/block: a USB stick, a fixed disk, a CD drive, a floppy.
  const std::string sys = root + "/sys";
  for (const char *d : {"sda", "sdb", "sr0", "fd0"}) {
    mkdir((sys).c_str(), 0755);
    mkdir((sys + "/" + d).c_str(), 0755);
    mkdir((sys + "/" + d + "/device").c_str(), 0755);
  }
  std::ofstream(sys + "/sda/removable") << "0\n";
  std::ofstream(sys + "/sdb/removable") << "1\n";
  std::ofstream(sys + "/sr0/removable") << "1\n";
  std::ofstream(sys + "/fd0/removable") << "1\n";
  const std::string info = root + "/mountinfo";
  std::ofstream(info) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "40 21 8:17 / /media/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                         "41 21 2:0 / /media/floppy rw - vfat /dev/fd0 rw\n"
                         "42 21 11:0 / /media/cdrom ro shared:5 - iso9660 /dev/sr0 ro\n"
                         "43 21 0:5 / /proc rw - proc proc rw\n"
                         "garbage\n";
  EXPECT_EQ(SLlistRemovableMounts(info.c_str(), sys.c_str()),
            (Strings{"/media/USB STICK", "/media/cdrom"}));
  EXPECT_TRUE(SLlistRemovableMounts((root + "/none").c_str(), sys.c_str()).empty());
}

// --- sorted desktop -----------------------------------------------------------------------

class SortedWindowTest : public WindowTest {
 protected:
  bool sorted() const override { return true; }
  // Clicks a header item of the upper pane.
  void clickHeader(int column) {
    HWND header = reinterpret_cast<HWND>(
        ::SendMessageA(tree->GetPane(0)->GetSafeHwnd(), LVM_GETHEADER, 0, 0));
    RECT r{};
    ::SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(header, &pt);
    harness::advance(1000);  // not a double click
    harness::click(pt.x, pt.y);
    harness::pump();
  }
};

TEST_F(SortedWindowTest, HeaderClicksSortThePatientsStably) {
  connection->patients = {{DB_Patient, "P2", "BETA"},
                          {DB_Patient, "P1", "alpha"},
                          {DB_Patient, "P3", "beta"},
                          {DB_Patient, "P4", "ALPHA"}};
  for (const char *p : {"P1", "P2", "P3", "P4"}) connection->children[p] = {};
  create();
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, "/media/cd"));
  CQyUITreeListColumnSet *set = desktop->GetPatientColumns();
  // The first column (the name) sorts ascending from the start; equal names
  // (in any letter case) keep the order they had.
  EXPECT_EQ(set->GetAt(0)->m_sortState, 1);
  auto names = [&] {
    Strings out;
    for (const std::string &key : rows(0))
      for (const Entry &e : connection->patients)
        if (e.key == key) out.push_back(e.key + ":" + e.text);
    return out;
  };
  // The stable sort keeps equal names in the order the rows had.
  Strings before = names();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(strcasecmp(before[0].substr(3).c_str(), "alpha"), 0);
  EXPECT_EQ(strcasecmp(before[1].substr(3).c_str(), "alpha"), 0);
  clickHeader(0);
  EXPECT_EQ(set->GetAt(0)->m_sortState, 2);
  Strings after = names();
  EXPECT_EQ(strcasecmp(after[0].substr(3).c_str(), "beta"), 0);
  EXPECT_EQ(strcasecmp(after[1].substr(3).c_str(), "beta"), 0);
  EXPECT_EQ(after[0], before[2]);
  EXPECT_EQ(after[1], before[3]);
  clickHeader(0);
  EXPECT_EQ(set->GetAt(0)->m_sortState, 1);
  // By patient id, descending like the other sorted column.
  clickHeader(1);
  EXPECT_EQ(set->GetAt(0)->m_sortState, 0);
  EXPECT_EQ(set->GetAt(1)->m_sortState, 1);
  EXPECT_EQ(rows(0), (Strings{"P1", "P2", "P3", "P4"}));
  clickHeader(1);
  EXPECT_EQ(rows(0), (Strings{"P4", "P3", "P2", "P1"}));
  // A click off the header items names column -1: nothing changes.
  CQyUITreeListEvent off;
  off.code = CQyUITreeList::kEventHeaderClick;
  off.columnSet = set;
  off.columnIndex = -1;
  desktop->OnHeaderClick(&off);
  EXPECT_EQ(rows(0), (Strings{"P4", "P3", "P2", "P1"}));
}

TEST_F(SortedWindowTest, ColumnSetsFollowTheLayoutsAndStoredWidths) {
  create();
  CQyUITreeListColumnSet *set = tree->AddColumnSet(1);
  SLcolumnLayout layout(SLCOL_SERIES_SIZE, SL_SORT_DESCENDING,
                        {SLCOL_SERIES_MODALITY, SLCOL_SERIES_SIZE});
  const int32_t widths[] = {16, 77};
  ASSERT_TRUE(SLfillColumnSet(&layout, set, widths, 2, 1));
  ASSERT_EQ(set->GetCount(), 2);
  EXPECT_EQ(set->GetAt(0)->m_width, 77);
  EXPECT_EQ(set->GetAt(1)->m_width, SLgetColumnDefs()[SLCOL_SERIES_SIZE].width);
  EXPECT_EQ(set->GetAt(0)->m_sortState, 0);
  EXPECT_EQ(set->GetAt(1)->m_sortState, 2);
  EXPECT_FALSE(SLfillColumnSet(nullptr, set, widths, 2, 0));
  // The lower pane's study set starts with the status column.
  CQyUITreeListColumnSet *study = tree->AddColumnSet(1);
  ASSERT_TRUE(SLbuildStudyColumns(study));
  EXPECT_EQ(study->GetAt(0)->m_kind, CQyUITreeListColumn::kImage);
  EXPECT_EQ(study->GetAt(0)->m_width, 16);
  EXPECT_EQ(study->GetCount(), 1 + SLgetLayout(SL_LAYOUT_STUDY).count);
}

}  // namespace
}  // namespace sltest

namespace sltest {
namespace {

// The window at 800 x 600 over the scripted media: patient rows, the open
// patient's studies with series rows and glyphs, the splitter gap.
TEST_F(WindowTest, WindowPictureMatchesTheGolden) {
  setSetting("Dialog Size", "600^800");
  open();
  ASSERT_TRUE(SLmanagerShowNode(window, top(0)->GetSerial()));
  window->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  window->SetWindowText("Selection Window");
  tree->InvalidatePanes();
  harness::move(799, 599);
  harness::pump();
  auto screen = display::current().compose();
  constexpr int kWidth = 800, kHeight = 600;
  std::vector<uint32_t> crop(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      crop[static_cast<size_t>(y) * kWidth + x] =
          screen->pixels[static_cast<size_t>(y) * screen->width + x];
  testsupport::expectGolden(crop.data(), kWidth, kHeight,
                            std::string(QY_TEST_DATA) + "/Sl/window_800x600.png",
                            "window_800x600.png");
}

}  // namespace
}  // namespace sltest

namespace sltest {
namespace {

// The captions of the sheets shown over the selection window, each closed
// as soon as it waits for input.
std::vector<std::string> gSheetCaptions;
WNDPROC gManagerProc = nullptr;
LRESULT CALLBACK closeSheets(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && lp) {
    HWND sheet = reinterpret_cast<HWND>(lp);
    char caption[256] = "";
    GetWindowTextA(sheet, caption, sizeof caption);
    gSheetCaptions.push_back(caption);
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
  }
  return CallWindowProcA(gManagerProc, wnd, msg, wp, lp);
}

// F5 on a patient refetches its studies and reloads the loaded ones; Alt+Enter
// shows the patient's sheet and gives the focus back to the pane.
TEST_F(WindowTest, RefreshKeyOnAPatientAndAltEnter) {
  open();
  SLnode *p2 = top(1);
  const int studies = connection->count("DoGetStudies");
  const int series = connection->count("DoGetSeries");
  clickRow(1, 0);
  press(VK_F5, 0);
  EXPECT_EQ(tree->GetFocusItem(), p2);
  EXPECT_EQ(connection->reopens, 1);
  EXPECT_EQ(connection->count("DoGetStudies"), studies + 1);
  EXPECT_EQ(connection->count("DoGetSeries"), series + 1);  // the loaded study 2.1
  EXPECT_EQ(childCount(p2), 1);
  EXPECT_FALSE(child(p2, 0)->IsFoundAgain());
  gSheetCaptions.clear();
  gManagerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&closeSheets)));
  // Alt+Enter on the patient, then on its study.
  const auto altEnter = [&] {
    harness::keyDown(VK_MENU);
    harness::key(VK_RETURN);
    harness::keyUp(VK_MENU);
    support::pumpTranslated();
  };
  altEnter();
  clickRow(0, 1);
  altEnter();
  SetWindowLongPtrA(window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gManagerProc));
  EXPECT_EQ(gSheetCaptions, (Strings{"Patient ()", "Study ()"}));
  EXPECT_EQ(GetFocus(), tree->GetPane(1)->GetSafeHwnd());
  EXPECT_EQ(connection->reopens, 1);
  EXPECT_EQ(rows(0), (Strings{"P1", "P2"}));
}

// The patient's context menu: its information item opens the same sheet.
TEST_F(WindowTest, PatientMenuInformationOpensTheSheet) {
  open();
  SLnode *p2 = top(1);
  clickRow(1, 0);
  gSheetCaptions.clear();
  gManagerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&closeSheets)));
  CQyUITreeListEvent event;
  event.treeList = tree;
  event.code = CQyUITreeList::kEventContextMenu;
  event.item = p2;
  event.x = 20;
  event.y = 5;
  // The menu runs with what is queued: its first item, then Enter.
  harness::key(VK_DOWN);
  harness::key(VK_RETURN);
  EXPECT_EQ(desktop->OnItemContextMenu(&event), 1);
  harness::pump();
  SetWindowLongPtrA(window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gManagerProc));
  EXPECT_EQ(gSheetCaptions, (Strings{"Patient ()"}));
}

// The context menu of a row by a right click, Shift+F10 and the Menu key
// (the focused row): its first item, information, opens the sheet.
TEST_F(WindowTest, ContextMenuByRightClickShiftF10AndTheMenuKey) {
  open();
  gSheetCaptions.clear();
  gManagerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&closeSheets)));
  const auto chooseFirst = [] {
    harness::key(VK_DOWN);
    harness::key(VK_RETURN);
    support::pumpTranslated();
  };
  const POINT at = rowPoint(1, 0);
  harness::advance(1000);
  harness::click(at.x, at.y, display::MouseButton::Right);
  chooseFirst();
  EXPECT_EQ(tree->GetFocusItem(), top(1));
  ::SetFocus(tree->GetPane(0)->GetSafeHwnd());
  harness::keyDown(VK_SHIFT);
  harness::key(VK_F10);
  harness::keyUp(VK_SHIFT);
  chooseFirst();
  harness::key(VK_APPS);
  chooseFirst();
  SetWindowLongPtrA(window->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gManagerProc));
  EXPECT_EQ(gSheetCaptions, (Strings{"Patient ()", "Patient ()", "Patient ()"}));
}

// The wheel over the patient pane scrolls it, whichever pane has the focus.
TEST_F(WindowTest, TheWheelScrollsThePatientPane) {
  const testsupport::DicomdirMedia &media = testsupport::dicomdirMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  open();
  SLsetDicomConnectionOpener(nullptr);
  passTheFakeSourceId();
  ASSERT_TRUE(SLmanagerOpenDicomDir(window, (media / "many").c_str()));
  harness::pump();
  CQyUITreeListPane *patients = tree->GetPane(0);
  const int visible = static_cast<int>(patients->SendMessage(LVM_GETCOUNTPERPAGE));
  ASSERT_LT(visible, tree->GetPaneItemCount(0));
  const auto topRow = [&] { return static_cast<int>(patients->SendMessage(LVM_GETTOPINDEX)); };
  patients->SendMessage(LVM_ENSUREVISIBLE, 0, FALSE);
  ASSERT_EQ(topRow(), 0);
  const POINT over = rowPoint(0, 0);
  ::SetFocus(tree->GetPane(1)->GetSafeHwnd());
  harness::wheel(over.x, over.y, -WHEEL_DELTA);
  support::pumpTranslated();
  EXPECT_GT(topRow(), 0);
  ::SetFocus(patients->GetSafeHwnd());
  harness::wheel(over.x, over.y, WHEEL_DELTA);
  support::pumpTranslated();
  EXPECT_EQ(topRow(), 0);
}

}  // namespace
}  // namespace sltest
