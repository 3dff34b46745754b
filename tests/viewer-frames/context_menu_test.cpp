// The viewer's context menus: the navigation tree over study trees, the
// view's menu by condition, and choices made by injected input on a view
// whose right click opens it.
#include <gtest/gtest.h>

#include "Sl/SLfields.h"
#include "Sl/sl_fixture.h"
#include "context_menu_fixture.h"
#include "dicom/DCODpresentationState.h"
#include "ui/MultiMon.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMpatientNode.h"
#include "platform/win/display/display.h"
#include "support/golden.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include <cstdio>
#include <cstring>
#include <fstream>

namespace menutest {
namespace {

// The view's menu as built (not tracked).
std::string built(CWnd *owner, int screen = 0, int screens = 1, bool layout = false,
                  bool full = true) {
  CMMcontextMenu menu(owner);
  menu.SetScreens(screen, screens);
  menu.SetTileLayout(layout);
  menu.SetFullMenu(full);
  menu.Build();
  return dump(menu.m_items);
}

std::string tree(CWnd *owner) {
  CMMcontextMenu menu(owner);
  menu.Build();
  return dumpPopup(menu.m_items, "Navigate");
}

void setSeriesField(CMMseriesNode *node, int32_t field, const char *value) {
  sltest::SourceScope s;
  OBseriesVaSet(reinterpret_cast<seriesOB *>(node->GetRecord()), field, value, 0);
}

}  // namespace

// Windows of one series are numbered in template, document and view order;
// a lone window is not; one patient and one study show the series directly.
TEST_F(MenuTest, TreeNumbersWindowsInTemplateOrder) {
  makeMain(1);
  auto *p = addPatient("P1", "DOE", "JOHN");
  auto *s = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
  auto *ax = addSeries(s, "1.1.1", "Axial");
  auto *sag = addSeries(s, "1.1.2", "Sagittal");
  addSeries(s, "1.1.3", "Coronal");
  CDocTemplate *first = addTemplate(129), *second = addTemplate(131);
  AppView *a = addView(second, ax);  // made first, enumerated third
  AppView *b = addView(first, ax);
  AppView *c = addView(first, ax, RECT{0, 0, 200, 160}, b->GetDocument());
  addView(second, sag);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(tree(c),
            "Axial :1 | +*Axial :2 | Axial :3 | Sagittal | ~[ Coronal ] | - | Open whole study");
  EXPECT_EQ(tree(a),
            "Axial :1 | Axial :2 | +*Axial :3 | Sagittal | ~[ Coronal ] | - | Open whole study");
}

// Two patients: every patient and study a popup; sibling studies in
// brackets, a loaded one without series grayed; order by sibling position;
// dates from the field or the record's header, series texts by fallback.
TEST_F(MenuTest, TreeOfTwoPatientsWithSiblings) {
  makeMain(1);
  auto *p = addPatient("P1", "DOE", "JOHN");
  auto *head = addStudy(p, "1.0", "", "HEAD");
  auto *chest = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
  auto *spine = addStudy(p, "1.2", "04-MAR-2021", "SPINE");
  spine->SetLoaded(true);
  auto *bone = addSeries(chest, "1.1.0", "Bone");
  auto *axial = addSeries(chest, "1.1.1", "Axial");
  auto *q = addPatient("P2", "ROE", "JANE");
  auto *ct = addStudy(q, "2.1", "05-JUN-2019", "");
  auto *x = addSeries(ct, "2.1.1", "");
  setSeriesField(x, IoNseriesScanningSequence, "SE");
  auto *y = addSeries(ct, "2.1.2", "");
  setSeriesField(y, IoNseriesTime, "10:15:00");
  (void)head, (void)bone;
  CDocTemplate *t = addTemplate(129);
  AppView *own = addView(t, axial);
  AppView *other = addView(t, x);
  ASSERT_TRUE(own && other);
  EXPECT_EQ(tree(own),
            "+*DOE, JOHN {~[ 01/01/2000, HEAD ] | +*01/02/2020, CHEST {~[ Bone ] | +*Axial | - | "
            "Open whole study} | ~#[ 03/04/2021, SPINE ]} | ROE, JANE {06/05/2019,  {SE | "
            "~[ 10:15:00 ] | - | Open whole study}}");
  // One patient, two studies: the studies directly, each a popup or bracketed.
  other->GetDocument()->RemoveView(other);
  EXPECT_EQ(
      tree(own),
      "~[ 01/01/2000, HEAD ] | +*01/02/2020, CHEST {~[ Bone ] | +*Axial | - | Open whole study} | "
      "~#[ 03/04/2021, SPINE ]");
  // The MDI client's tree has no current entry.
  CQyUIMenuItemList list;
  ASSERT_TRUE(CMMnavTree::Build(nullptr, list));
  EXPECT_EQ(
      dumpPopup(list, "Navigate"),
      "~[ 01/01/2000, HEAD ] | 01/02/2020, CHEST {~[ Bone ] | Axial | - | Open whole study} | "
      "~#[ 03/04/2021, SPINE ]");
}

// No series window: no tree.
TEST_F(MenuTest, NoTreeWithoutSeriesWindows) {
  makeMain(1);
  CQyUIMenuItemList list;
  EXPECT_FALSE(CMMnavTree::Build(nullptr, list));
  EXPECT_EQ(list.m_items.GetCount(), 0);
}

// The view's menu: each popup present or absent by its conditions.
TEST_F(MenuTest, ViewMenuPopupsByCondition) {
  makeMain(3);
  auto *p = addPatient("P1", "DOE", "JOHN");
  auto *s = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
  auto *ax = addSeries(s, "1.1.1", "Axial");
  auto *sag = addSeries(s, "1.1.2", "Sagittal");
  CDocTemplate *t = addTemplate(129);
  AppView *v = addView(t, ax);
  AppView *w = addView(t, sag);
  ASSERT_TRUE(v && w);
  open(ax, v);
  showImages(v);
  const std::string tree = "Navigate {+*Axial | Sagittal | - | Open whole study}";
  const std::string tail = " | - | Copy image | - | Close {Close this window}";
  // A tile: text information, colour bar (full menu); no screens popup
  // with one screen or without the first screen's tile layout.
  EXPECT_EQ(built(v),
            "Text information {+None} | Interpolation... | " + tree + " | - | Color bar" + tail);
  EXPECT_EQ(built(v, 0, 2, false), built(v));
  EXPECT_EQ(built(v, 0, 1, true), built(v));
  // Without the full menu: no colour bar (nor presets, nor pseudo-colours).
  EXPECT_EQ(built(v, 0, 1, false, false),
            "Text information {+None} | Interpolation... | " + tree + tail);
  // Two screens, the view on the second: both items move to the first.
  {
    CMMcontextMenu menu(v);
    menu.SetScreens(1, 2);
    menu.SetTileLayout(TRUE);
    menu.Build();
    EXPECT_EQ(dumpPopup(menu.m_items, "Screen 1"),
              "Move window to screen =0 | Move study to screen =0");
  }
  // Three screens: one popup per kind, the study's only with several open series.
  {
    CMMcontextMenu menu(v);
    menu.SetScreens(2, 3);
    menu.SetTileLayout(TRUE);
    menu.Build();
    EXPECT_EQ(dumpPopup(menu.m_items, "Screen "), "Move window to screen  {1=0 | 2=1 | +3=2}");
  }
  open(sag, w);
  {
    CMMcontextMenu menu(v);
    menu.SetScreens(0, 3);
    menu.SetTileLayout(TRUE);
    menu.Build();
    EXPECT_EQ(dumpPopup(menu.m_items, "Screen "),
              "Move window to screen  {+1=0 | 2=1 | 3=2} | Move study to screen  {+1=0 | 2=1 | "
              "3=2}");
  }
  // No tile: no text information, no colour bar.
  EXPECT_EQ(built(w),
            "Interpolation... | Navigate {Axial | +*Sagittal | - | Open whole study} | - "
            "| Copy image | - | Close {Close this window | Close this study | Close all "
            "other windows}");
  // Not the application's view: no tree entry of its own, no screens, only
  // the window's own close.
  auto *plainFrame = addFrame("Plain", RECT{0, 0, 100, 100}, 0);
  auto *plain = new CMMviewMosaic;
  plain->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 80, 80}, plainFrame,
                AFX_IDW_PANE_FIRST);
  EXPECT_EQ(built(plain, 0, 3, true),
            "Interpolation... | Navigate {Axial | Sagittal | - | Open whole study} | - | Copy "
            "image | - | Close {Close this window}");
}

// The close popup grows with what else is open: this study, other studies,
// other patients.
TEST_F(MenuTest, ClosePopupVariants) {
  makeMain(1);
  auto *p = addPatient("P1", "DOE", "JOHN");
  auto *s = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
  auto *other = addStudy(p, "1.2", "03-JAN-2020", "HEAD");
  auto *q = addPatient("P2", "ROE", "JANE");
  auto *qs = addStudy(q, "2.1", "03-JAN-2020", "KNEE");
  auto *ax = addSeries(s, "1.1.1", "Axial");
  auto *sag = addSeries(s, "1.1.2", "Sagittal");
  auto *head = addSeries(other, "1.2.1", "Head");
  auto *knee = addSeries(qs, "2.1.1", "Knee");
  AppView *v = addView(addTemplate(129), ax);
  open(ax, v);
  auto closeMenu = [&] {
    CMMcontextMenu menu(v);
    menu.Build();
    return dumpPopup(menu.m_items, "Close");
  };
  EXPECT_EQ(closeMenu(), "Close this window");
  open(sag, nullptr);
  EXPECT_EQ(closeMenu(), "Close this window | Close this study | Close all other windows");
  open(head, nullptr);
  EXPECT_EQ(closeMenu(),
            "Close this window | Close this study | Close all other windows | Close other studies");
  open(knee, nullptr);
  EXPECT_EQ(closeMenu(),
            "Close this window | Close this study | Close this patient | Close all other windows "
            "| Close other studies | Close other patients");
}

namespace {

CMMwindowLevel *preset(const char *name, int32_t type, float min, float max) {
  auto *w = new CMMwindowLevel;
  w->SetName(name);
  w->SetDataRange(0, float(mosaictest::kStoredMax));
  w->SetWindowRaw(min, max);
  w->SetType(type);
  return w;
}

}  // namespace

// Check marks: the first preset matching (by window, full range by type,
// type 4 by name), the tile's presentation state or none, the tile's text
// information, the localizer flags.
TEST_F(MenuTest, ChecksOfPresetsStatesTextsAndLocalizer) {
  makeMain(1);
  auto *p = addPatient("P1", "DOE", "JOHN");
  auto *s = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
  auto *ax = addSeries(s, "1.1.1", "Axial");
  AppView *v = addView(addTemplate(129), ax);
  open(ax, v);
  showImages(v);
  CIrc *tile = v->GetCurrentTile();
  ASSERT_NE(tile, nullptr);
  auto *own = new CMMwlPresetList;
  own->Add(preset("Soft", CMMwindowLevel::TypeCustom, 100, 500));
  own->Add(preset("Same", CMMwindowLevel::TypeCustom, 100, 500));
  own->Add(preset("VOI2", CMMwindowLevel::TypeVoiLut, 0, 50));
  tile->GetFrame()->SetWindowPresets(own);
  own->Release();
  CMMwindowLevel *current = tile->GetWindowLevel();
  auto presets = [&] {
    CMMcontextMenu menu(v);
    menu.Build();
    return dumpPopup(menu.m_items, "Window presets");
  };
  struct Row {
    int32_t type;
    const char *name;
    float min, max;
    const char *menu;
  } rows[] = {
      {CMMwindowLevel::TypeCustom, "", 100, 500, "100% | - | +Soft | Same | VOI2"},
      {CMMwindowLevel::TypeCustom, "", 0, 1000, "+100% | - | Soft | Same | VOI2"},
      {CMMwindowLevel::TypeVoiLut, "VOI2", 100, 500, "100% | - | Soft | Same | +VOI2"},
      {CMMwindowLevel::TypeVoiLut, "VOI3", 0, 50, "100% | - | Soft | Same | VOI2"},
      {CMMwindowLevel::TypeCustom, "", 200, 300, "100% | - | Soft | Same | VOI2"},
  };
  for (const Row &r : rows) {
    current->SetWindowRaw(r.min, r.max);
    current->SetType(r.type);
    current->SetName(r.name);
    EXPECT_EQ(presets(), r.menu) << r.name << " " << r.min;
  }

  // Presentation states: the tile's checked, else the item without one.
  auto *states = new DCODpresentationStateList;
  auto *arterial = new DCODpresentationState, *venous = new DCODpresentationState,
       *elsewhere = new DCODpresentationState;
  std::strcpy(arterial->label, "Arterial");
  std::strcpy(venous->label, "Venous");
  states->Append(arterial);
  states->Append(venous);
  v->states = states;
  auto stateMenu = [&] {
    CMMcontextMenu menu(v);
    menu.Build();
    return dumpPopup(menu.m_items, "Presentation states");
  };
  auto *ref = new CMMpresentationStateRef(venous);
  tile->SetPresentationStateRef(ref);
  ref->Release();
  EXPECT_EQ(stateMenu(), "Arterial | +Venous | - | None");
  tile->SetPresentationState(elsewhere);
  EXPECT_EQ(stateMenu(), "Arterial | Venous | - | +None");
  v->ignorePState = 1;
  EXPECT_EQ(stateMenu(), "");
  v->ignorePState = 0;
  v->states = new DCODpresentationStateList;
  EXPECT_EQ(stateMenu(), "");
  RefObjectRelease(v->states);
  v->states = nullptr;
  tile->SetPresentationState(nullptr);
  RefObjectRelease(states);
  for (auto *state : {arterial, venous, elsewhere}) EXPECT_EQ(RefObjectRelease(state), 0);

  // Text information: the tile's pair checked; a pair of the predefined
  // file ends with the item that opens its dialog.
  auto *ct = new CMMtextInfoConfigPair, *mr = new CMMtextInfoConfigPair;
  ct->SetName("CT");
  mr->SetName("MR");
  mr->m_predefined = 1;
  MMgetTextInfoConfigs()->Add(ct);
  MMgetTextInfoConfigs()->Add(mr);
  auto textMenu = [&] {
    CMMcontextMenu menu(v);
    menu.Build();
    return dumpPopup(menu.m_items, "Text information");
  };
  EXPECT_EQ(textMenu(), "+None | - | CT | MR");
  v->SetTextInfoConfig(ct);
  EXPECT_EQ(textMenu(), "None | - | +CT | MR");
  v->SetTextInfoConfig(mr);
  EXPECT_EQ(textMenu(), "None | - | CT | +MR | - | Choose texts...");
  v->SetTextInfoConfig(nullptr);
  MMgetTextInfoConfigs()->RemoveAll();

  // The localizer popup with a localizer source, checked by its flags.
  {
    CMMcontextMenu menu(v);
    menu.Build();
    EXPECT_EQ(dumpPopup(menu.m_items, "Localizer"), "") << "no localizer source";
  }
  CIrc *source = irctest::tileOn(tile->GetFrame(), 32, 32);
  tile->GetDisplaySettings()->SetLocalizerSource(source);
  source->Release();
  auto *state = new CMMlocalizerState;
  CMMlocalizerSettings settings;
  settings.m_visible = 1;
  settings.m_showOrientation = 1;
  state->SetSettings(&settings);
  tile->GetDisplaySettings()->SetLocalizerState(state);
  state->Release();
  {
    CMMcontextMenu menu(v);
    menu.Build();
    EXPECT_EQ(dumpPopup(menu.m_items, "Localizer"),
              "+Show localizer | Image bounds | Frame number | +Orientation");
  }
  tile->GetDisplaySettings()->SetLocalizerSource(nullptr);
  tile->GetDisplaySettings()->SetLocalizerState(nullptr);
}

namespace {

// Chooses the item at path (positions, level by level) of menu by keys,
// one per idle turn of the menu: arrows over the items that are no
// separators (none is selected in a level tracked, the first in one opened
// by the right arrow), right into a popup, Enter.
void pick(HMENU menu, std::vector<int> path) {
  std::vector<UINT> keys;
  for (size_t level = 0; level < path.size(); ++level) {
    for (int i = level == 0 ? 0 : 1; i <= path[level]; ++i)
      if (!(::GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR)) keys.push_back(VK_DOWN);
    if (level + 1 == path.size()) {
      keys.push_back(VK_RETURN);
    } else {
      keys.push_back(VK_RIGHT);
      menu = ::GetSubMenu(menu, path[level]);
    }
  }
  harness::key(keys.front());
  std::vector<std::function<void()>> rest;
  for (size_t i = 1; i < keys.size(); ++i) rest.push_back(press(keys[i]));
  MenuScript::Current()->PushFront(rest);
}

HMENU shownMenu(CMMview *view) {
  return view->GetPopupMenu() ? view->GetPopupMenu()->GetSafeHmenu() : nullptr;
}

// Root positions of the full menu of a view with a tile on one screen.
enum : int { kTextInfo = 0, kTree = 2, kPresets = 5, kCloseLast = 9 };

}  // namespace

class DispatchTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    makeMain(2);
    p = addPatient("P1", "DOE", "JOHN");
    head = addStudy(p, "1.0", "01-JAN-2020", "HEAD");
    chest = addStudy(p, "1.1", "02-JAN-2020", "CHEST");
    ax = addSeries(chest, "1.1.1", "Axial");
    sag = addSeries(chest, "1.1.2", "Sagittal");
    cor = addSeries(chest, "1.1.3", "Coronal");
    tmpl = addTemplate(129);
    MMsetTileMode(2, 1, 0);
    v = addView(tmpl, ax);
    w = addView(tmpl, sag);
    axDoc = open(ax, v);
    sagDoc = open(sag, w);
    frameOf(v)->MoveToTileCell(0, 0, 1, 2);
    frameOf(w)->MoveToTileCell(1, 0, 1, 2);
    showImages(v);
    harness::pump();
    calls().log.clear();
  }
  static CMMchildWnd *frameOf(CView *view) {
    return dynamic_cast<CMMchildWnd *>(view->GetParentFrame());
  }
  // The position of the item of that text in the root menu of view.
  static int position(CMMview *view, const char *text) {
    HMENU root = shownMenu(view);
    for (int i = 0; i < ::GetMenuItemCount(root); ++i) {
      CString item;
      if (view->GetPopupMenu()->GetItemText(i, item, TRUE) && item == text) return i;
    }
    ADD_FAILURE() << "no " << text;
    return 0;
  }
  int treePosition() { return position(v, "Navigate"); }
  // The current tile of v, its frame carrying the preset "Soft" (100 to 500).
  CIrc *withSoftPreset() {
    CIrc *tile = v->GetCurrentTile();
    if (!tile) return nullptr;
    auto *own = new CMMwlPresetList;
    own->Add(preset("Soft", CMMwindowLevel::TypeCustom, 100, 500));
    tile->GetFrame()->SetWindowPresets(own);
    own->Release();
    return tile;
  }
  // Right click on view, then the item at path below the root item of text.
  void choose(CMMview *view, const char *text, std::vector<int> path) {
    rightClick(view, at, {[view, text, path] {
                 std::vector<int> full{position(view, text)};
                 full.insert(full.end(), path.begin(), path.end());
                 pick(shownMenu(view), full);
               }});
  }
  std::vector<std::string> &log() { return calls().log; }
  const POINT at{40, 40};

  CMMpatientNode *p = nullptr;
  CMMstudyNode *head = nullptr, *chest = nullptr;
  CMMseriesNode *ax = nullptr, *sag = nullptr, *cor = nullptr;
  CDocTemplate *tmpl = nullptr;
  AppView *v = nullptr, *w = nullptr;
  Document *axDoc = nullptr, *sagDoc = nullptr;
};

// Tree choices: a series without window opens (posted) in the owner's
// cell; another window moves into the owner's cell; the owner's own series
// does nothing; the whole study opens series by series.
TEST_F(DispatchTest, TreeChoicesReachTheStudyListAndTheMainFrame) {
  // Tree: [ HEAD ] | CHEST { Axial | Sagittal | [ Coronal ] | - | Open whole study }.
  rightClick(v, at, {[&] { pick(shownMenu(v), {treePosition(), 1, 2}); }});
  EXPECT_EQ(log(), std::vector<std::string>{"open 1.1.3"});
  EXPECT_EQ(cor->GetDisplayScreen(), 0);
  EXPECT_EQ(cor->GetDisplayPosition(), 0);

  log().clear();
  rightClick(v, at, {[&] { pick(shownMenu(v), {treePosition(), 1, 1}); }});
  EXPECT_EQ(log(), std::vector<std::string>{"tile 0 0"});
  EXPECT_EQ(frameOf(w)->IsTiled(), 0) << "the chosen window left its cell";

  log().clear();
  rightClick(v, at, {[&] { pick(shownMenu(v), {treePosition(), 1, 0}); }});
  EXPECT_TRUE(log().empty()) << "the owner's own series";

  rightClick(v, at, {[&] { pick(shownMenu(v), {treePosition(), 1, 4}); }});
  EXPECT_EQ(log(), (std::vector<std::string>{"open 1.1.1", "open 1.1.2", "open 1.1.3"}));
}

// A study whose series are not known loads while the menu is open; its
// level is tracked again, where a series is chosen and opened. Escape there
// returns 0 and opens nothing.
TEST_F(DispatchTest, AStudyLoadsAndItsLevelIsTrackedAgain) {
  calls().onLoad = [this](SLnode *study) {
    if (study == head) addSeries(head, "1.0.1", "Skull");
  };
  HMENU level = nullptr;
  RECT shownAt{0, 0, 0, 0};
  UINT chosen = 1;
  {
    MenuScript script(v->m_hWnd);
    script.Set({[&] {
                  level = ::GetSubMenu(shownMenu(v), treePosition());
                  pick(shownMenu(v), {treePosition(), 0});
                },
                [&] {
                  EXPECT_EQ(log(), (std::vector<std::string>{"batch on", "load 1.0", "batch off"}));
                  HMENU series = ::GetSubMenu(level, 0);
                  ASSERT_NE(series, nullptr) << "the study's item became a popup";
                  EXPECT_EQ(::GetMenuItemCount(series), 3);
                  if (HWND shown = ::FindWindowA("#32768", nullptr))  // the menu's window
                    ::GetWindowRect(shown, &shownAt);
                  pick(level, {0, 0});
                }});
    POINT screenAt = at;
    v->ClientToScreen(&screenAt);
    chosen = MMshowViewContextMenu(v, screenAt);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shownAt.left, screenAt.x + CMMnavTree::kRetrackDx);
    EXPECT_EQ(shownAt.top, screenAt.y + CMMnavTree::kRetrackDy);
  }
  EXPECT_NE(chosen, 0u);
  EXPECT_TRUE(head->IsLoaded());
  harness::pump();
  EXPECT_EQ(log().back(), "open 1.0.1");

  // Escape in the re-tracked level of another study: 0, nothing opened.
  auto *knee = addStudy(p, "1.2", "03-JAN-2020", "KNEE");
  calls().onLoad = [&](SLnode *study) {
    if (study == knee) addSeries(knee, "1.2.1", "Knee");
  };
  log().clear();
  {
    MenuScript script(v->m_hWnd);
    script.Set({[&] {
                  // [ HEAD ] is a popup now: the knee study is the third entry.
                  pick(shownMenu(v), {treePosition(), 2});
                },
                press(VK_ESCAPE)});
    POINT screenAt = at;
    v->ClientToScreen(&screenAt);
    EXPECT_EQ(MMshowViewContextMenu(v, screenAt), 0u);
  }
  harness::pump();
  EXPECT_EQ(log(), (std::vector<std::string>{"batch on", "load 1.2", "batch off"}));
}

// A study that loads without series turns grey and the menu stays open.
TEST_F(DispatchTest, AStudyWithoutSeriesTurnsGrey) {
  UINT grey = 0;
  {
    MenuScript script(v->m_hWnd);
    HMENU level = nullptr;
    script.Set({[&] {
                  level = ::GetSubMenu(shownMenu(v), treePosition());
                  pick(shownMenu(v), {treePosition(), 0});
                },
                [&] {
                  grey = ::GetMenuState(level, 0, MF_BYPOSITION) & MF_GRAYED;
                  harness::key(VK_ESCAPE);
                }});
    POINT screenAt = at;
    v->ClientToScreen(&screenAt);
    EXPECT_EQ(MMshowViewContextMenu(v, screenAt), 0u);
    EXPECT_TRUE(script.Done());
  }
  EXPECT_NE(grey, 0u);
  EXPECT_EQ(log(), (std::vector<std::string>{"batch on", "load 1.0", "batch off"}));
}

// Escape at the root and in a nested level: 0, nothing changes.
TEST_F(DispatchTest, EscapeChangesNothing) {
  for (auto steps : std::vector<std::vector<std::function<void()>>>{
           {press(VK_ESCAPE)},
           {[&] {
             pick(shownMenu(v), {treePosition()});
             harness::key(VK_ESCAPE);
             harness::key(VK_ESCAPE);
           }},
       }) {
    MenuScript script(v->m_hWnd);
    script.Set(steps);
    POINT screenAt = at;
    v->ClientToScreen(&screenAt);
    EXPECT_EQ(MMshowViewContextMenu(v, screenAt), 0u);
  }
  harness::pump();
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(v->setInfo.empty());
  EXPECT_EQ(frameOf(w)->IsTiled(), 1);
}

// Presets, presentation states, text information, moves: each reaches the
// tile, the view or the main frame with its arguments.
TEST_F(DispatchTest, KindsReachTheirReceivers) {
  CIrc *tile = withSoftPreset();
  ASSERT_NE(tile, nullptr);
  choose(v, "Window presets", {2});
  EXPECT_EQ(tile->GetWindowLevel()->GetWindowMin(), 100.0f);
  EXPECT_EQ(tile->GetWindowLevel()->GetWindowMax(), 500.0f);
  ASSERT_EQ(v->setInfo.size(), 1u);
  EXPECT_EQ(v->setInfo[0], std::make_pair(WPARAM(1), LPARAM(0)));

  auto *states = new DCODpresentationStateList;
  auto *arterial = new DCODpresentationState;
  std::strcpy(arterial->label, "Arterial");
  states->Append(arterial);
  v->states = states;
  choose(v, "Presentation states", {0});
  ASSERT_EQ(v->setInfo.size(), 2u);
  EXPECT_EQ(v->setInfo[1], std::make_pair(WPARAM(8), reinterpret_cast<LPARAM>(arterial)));
  v->states = nullptr;
  RefObjectRelease(states);
  EXPECT_EQ(RefObjectRelease(arterial), 0) << "the menu gave its reference back";

  auto *ct = new CMMtextInfoConfigPair;
  ct->SetName("CT");
  MMgetTextInfoConfigs()->Add(ct);
  choose(v, "Text information", {2});
  EXPECT_EQ(tile->GetTextInfoConfig(), ct);
  v->SetTextInfoConfig(nullptr);
  MMgetTextInfoConfigs()->RemoveAll();

  // Two screens: this window, then the study's windows, to the other one.
  choose(v, "Screen 2", {0});
  EXPECT_EQ(log(), std::vector<std::string>{"tile 1 -1"});
  EXPECT_EQ(frameOf(v)->IsTiled(), 0);
  log().clear();
  choose(v, "Screen 2", {1});
  EXPECT_EQ(log(), (std::vector<std::string>{"move 1.1.1 to 1", "move 1.1.2 to 1"}));
}

// Pseudo-colours (full menu only): grey scale, then the catalogue's tables,
// the one the current tile shows checked; a choice sends its 1-based index.
TEST_F(DispatchTest, PseudoColoursOfTheCatalogue) {
  const std::string config = std::string(getenv("KORVENT_MM_ROOT_FOLDER")) + "/config/";
  auto write = [&](const char *name, const std::string &bytes) {
    std::ofstream(config + name, std::ios::binary) << bytes;
  };
  write("lut.ini",
        "[PseudoColors]\nNbLuts=2\nLut.0.Name=Hot\nLut.0.File=hot.txt\n"
        "Lut.1.Name=Ramp\nLut.1.File=ramp.txt\n");
  write("hot.txt", "2\n255\t0\t0\n255\t255\t0\n");
  write("ramp.txt", "2\n0\t0\t0\n255\t255\t255\n");
  MMresetLutCatalog();
  releases.push_back([config] {
    for (const char *f : {"lut.ini", "hot.txt", "ramp.txt"}) std::remove((config + f).c_str());
    MMresetLutCatalog();
  });
  CIrc *tile = v->GetCurrentTile();
  ASSERT_NE(tile, nullptr);
  tile->SetLutIndex(2);
  auto pseudo = [&](bool full) {
    CMMcontextMenu menu(v);
    menu.SetFullMenu(full);
    menu.Build();
    return dumpPopup(menu.m_items, "Pseudo colors");
  };
  EXPECT_EQ(pseudo(true), "Grey scale | - | Hot | +Ramp");
  EXPECT_EQ(built(v, 0, 1, false, false).find("Pseudo"), std::string::npos)
      << "not in the short menu";
  choose(v, "Pseudo colors", {2});
  ASSERT_EQ(v->setInfo.size(), 1u);
  EXPECT_EQ(v->setInfo[0], std::make_pair(WPARAM(kMMsetInfoPseudoColor), LPARAM(1)));
}

// Closing the owner's own study, then its own patient, from its menu: the
// closes run after the menu has returned, the owner's frame among them.
TEST_F(DispatchTest, ClosingTheOwnersStudyAndPatient) {
  auto *q = addPatient("P2", "ROE", "JANE");
  auto *knee = addSeries(addStudy(q, "2.1", "03-JAN-2020", "KNEE"), "2.1.1", "Knee");
  AppView *k = addView(tmpl, knee);
  open(knee, k);
  const HWND own = frameOf(v)->m_hWnd, other = frameOf(w)->m_hWnd, third = frameOf(k)->m_hWnd;
  // Close this window | this study | this patient | all other windows |
  // other studies | other patients.
  choose(v, "Close", {1});
  EXPECT_EQ(log(), (std::vector<std::string>{"close 1.1.1", "close 1.1.2"}));
  EXPECT_FALSE(::IsWindow(own));
  EXPECT_FALSE(::IsWindow(other));
  EXPECT_TRUE(::IsWindow(third));

  // The other patient's own patient, from its menu.
  w = addView(tmpl, sag);
  open(sag, w);
  log().clear();
  choose(k, "Close", {2});
  EXPECT_EQ(log(), std::vector<std::string>{"close 2.1.1"});
  EXPECT_FALSE(::IsWindow(third));
  EXPECT_EQ(p->GetCloseState(), CMMpatientNode::kNotAsked);
}

// Closing the other patients' windows, and the owner's close posted while
// its menu is open: the frame closes once the menu has returned.
TEST_F(DispatchTest, CloseOthersAndACloseWhileTheMenuIsOpen) {
  auto *q = addPatient("P2", "ROE", "JANE");
  auto *knee = addSeries(addStudy(q, "2.1", "03-JAN-2020", "KNEE"), "2.1.1", "Knee");
  AppView *k = addView(tmpl, knee);
  open(knee, k);
  const HWND kneeFrame = frameOf(k)->m_hWnd;
  choose(v, "Close", {5});
  EXPECT_EQ(log(), std::vector<std::string>{"close 2.1.1"});
  EXPECT_FALSE(::IsWindow(kneeFrame));

  const HWND own = frameOf(v)->m_hWnd;
  bool aliveWhileOpen = false;
  rightClick(v, at,
             {[&] {
                ::PostMessageA(own, WM_CLOSE, 0, 0);
                harness::key(VK_DOWN);
              },
              [&] {
                aliveWhileOpen = ::IsWindow(own) != FALSE;
                harness::key(VK_ESCAPE);
              }});
  EXPECT_TRUE(aliveWhileOpen) << "the close waits for the menu";
  EXPECT_FALSE(::IsWindow(own));
}

// The MDI client's background menu: a layout item sets the clicked screen's
// layout, the custom one opens the grid picker at the cursor; a tree entry
// takes the tile cell under the click.
TEST_F(DispatchTest, BackgroundMenuOfTheClient) {
  auto clientMenu = [&](POINT at, std::vector<int> path) {
    MenuScript script(client.m_hWnd);
    script.Set({[path, this] { pick(client.GetPopupMenu()->GetSafeHmenu(), path); }});
    harness::click(at.x, at.y, display::MouseButton::Right);
    harness::pump();
    EXPECT_TRUE(script.Done());
  };
  // Screen 1 holds no window: layouts only.
  const POINT empty{450, 200};
  clientMenu(empty, {0, 1});
  EXPECT_EQ(log(), (std::vector<std::string>{"layout 1 2x1", "tile 1 -1"}));
  log().clear();
  clientMenu(empty, {0, 6});
  EXPECT_EQ(log(), (std::vector<std::string>{"layout 1 0x0", "tile 1 -1"}));
  log().clear();
  clientMenu(empty, {0, 5});
  EXPECT_EQ(log(), std::vector<std::string>{"picker 450,200"});

  // One window in the upper cell of screen 1; the click on the lower one.
  MMsetTileMode(1, 2, 1);
  auto *oblique = addSeries(chest, "1.1.4", "Oblique");
  AppView *k = addView(tmpl, oblique, RECT{300, 0, 500, 160});
  open(oblique, k);
  frameOf(k)->MoveToTileCell(0, 1, 2, 1);
  harness::pump();
  log().clear();
  const POINT lower{450, 300};
  // Tree: [ HEAD ] | CHEST { Axial | Sagittal | [ Coronal ] | Oblique | - | Open whole study }.
  clientMenu(lower, {1, 1, 2});
  EXPECT_EQ(log(), std::vector<std::string>{"open 1.1.3"});
  EXPECT_EQ(cor->GetDisplayScreen(), 1);
  EXPECT_EQ(cor->GetDisplayPosition(), 1);
  log().clear();
  clientMenu(lower, {1, 1, 1});
  EXPECT_EQ(log(), std::vector<std::string>{"tile 1 1"});
  EXPECT_EQ(frameOf(w)->IsTiled(), 0);
  log().clear();
  clientMenu(lower, {1, 1, 5});
  EXPECT_EQ(log(),
            (std::vector<std::string>{"open 1.1.1", "open 1.1.2", "open 1.1.3", "open 1.1.4"}));
}

// The full menu with the tree open, as drawn.
TEST_F(DispatchTest, FullMenuMatchesGolden) {
  CIrc *tile = withSoftPreset();
  ASSERT_NE(tile, nullptr);
  RECT box{0, 0, 0, 0};
  // The menu's window shown last (the deepest level) grows the box.
  auto grow = [&box] {
    RECT r;
    HWND shown = ::FindWindowA("#32768", nullptr);
    if (!shown) return;
    ::GetWindowRect(shown, &r);
    if (box.right == 0) box = r;
    ::UnionRect(&box, &box, &r);
  };
  std::vector<uint32_t> picture;
  int width = 0, height = 0;
  rightClick(v, at, {[&] {
               grow();
               std::vector<std::function<void()>> keys;
               HMENU root = shownMenu(v);
               for (int i = 0; i <= treePosition(); ++i)
                 if (!(::GetMenuState(root, i, MF_BYPOSITION) & MF_SEPARATOR))
                   keys.push_back(press(VK_DOWN));
               keys.push_back(press(VK_RIGHT));
               keys.push_back([&] {
                 grow();
                 auto screen = display::current().compose();
                 width = box.right - box.left;
                 height = box.bottom - box.top;
                 for (int y = box.top; y < box.bottom; ++y)
                   for (int x = box.left; x < box.right; ++x)
                     picture.push_back(screen->pixels[size_t(y) * screen->width + x]);
                 harness::key(VK_ESCAPE);
               });
               keys.push_back(press(VK_ESCAPE));
               keys.front()();
               keys.erase(keys.begin());
               MenuScript::Current()->PushFront(keys);
             }});
  ASSERT_GT(width, 0);
  testsupport::expectGolden(picture.data(), width, height,
                            std::string(QY_TEST_DATA) + "/viewer/context-menu-full.png",
                            "context-menu-full.png");
}

}  // namespace menutest
