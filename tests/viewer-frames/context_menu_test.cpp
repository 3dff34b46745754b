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
#include "viewer/render/MMwindowLevel.h"
#include "viewer/sync/MMdisplaySession.h"
#include "viewer/views/MMpatientNode.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/render/MMwlPresets.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include <cstring>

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
            "+*DOE, JOHN {~[ 01/01/00, HEAD ] | +*01/02/20, CHEST {~[ Bone ] | +*Axial | - | "
            "Open whole study} | ~#[ 03/04/21, SPINE ]} | ROE, JANE {06/05/19,  {SE | "
            "~[ 10:15:00 ] | - | Open whole study}}");
  // One patient, two studies: the studies directly, each a popup or bracketed.
  other->GetDocument()->RemoveView(other);
  EXPECT_EQ(
      tree(own),
      "~[ 01/01/00, HEAD ] | +*01/02/20, CHEST {~[ Bone ] | +*Axial | - | Open whole study} | "
      "~#[ 03/04/21, SPINE ]");
  // The MDI client's tree has no current entry.
  CQyUIMenuItemList list;
  ASSERT_TRUE(CMMnavTree::Build(nullptr, list));
  EXPECT_EQ(dumpPopup(list, "Navigate"),
            "~[ 01/01/00, HEAD ] | 01/02/20, CHEST {~[ Bone ] | Axial | - | Open whole study} | "
            "~#[ 03/04/21, SPINE ]");
}

// No series window: no tree.
TEST_F(MenuTest, NoTreeWithoutSeriesWindows) {
  makeMain(1);
  CQyUIMenuItemList list;
  EXPECT_FALSE(CMMnavTree::Build(nullptr, list));
  EXPECT_EQ(list.m_items.GetCount(), 0);
}

}  // namespace menutest

namespace menutest {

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

}  // namespace menutest

namespace menutest {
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

}  // namespace menutest
